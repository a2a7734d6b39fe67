#pragma once
// How script functions read their arguments and push their results, so that the game's functions need no
// interpreter header. A "required" argument of the wrong type raises a script error, which leaves the host
// function by longjmp and kills the calling script: every host function therefore reads and checks all its
// arguments before it builds any C++ object, and keeps C++ work that may throw inside RunGuarded.

#include "Core/Object.h"
#include "Script/ScriptSandbox.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct lua_State;

/// How many arguments the script passed.
int ArgCount(lua_State* L);
/// True for a string or a number (a number reads as its text).
bool ArgIsText(lua_State* L, int index);
/// True for a number value only; a numeric string is not one.
bool ArgIsNumber(lua_State* L, int index);
/// True for a number or a string that reads as one (what ArgNumber reads as its value rather than as 0).
bool ArgIsNumeric(lua_State* L, int index);
/// True for a boolean value (true or false), as opposed to nil, a number or anything else.
bool ArgIsFlag(lua_State* L, int index);
/// True for nil and for an argument past the last one passed.
bool ArgIsMissing(lua_State* L, int index);

/// The address an object argument holds (a light userdata); null for any other value, without an error.
const void* ArgHandle(lua_State* L, int index);
/// An object argument: the live engine object of class T that the handle names. Null for a stale, forged or
/// wrong-class handle and for any value that is not a handle, without an error.
template <class T>
T* ArgObject(lua_State* L, int index)
{
    return LookupObject<T>(ArgHandle(L, index));
}

/// Required text: a string, or a number (converted to text in place); anything else is a script error.
std::string_view ArgRequiredText(lua_State* L, int index);
/// Text without a check: "" for anything that is not a string or a number.
std::string_view ArgText(lua_State* L, int index);
/// A number; a missing or non-numeric value reads as 0.
double ArgNumber(lua_State* L, int index);
/// Required number: a number or a numeric string, else a script error.
double ArgRequiredNumber(lua_State* L, int index);
/// A flag: nil and false are false, everything else (0 included) is true.
bool ArgFlag(lua_State* L, int index);

/// Results, pushed in order; a host function returns how many it pushed. Each returns 1, the count it pushed,
/// so that a function with one result can end with `return PushNumber(L, x);`.
int PushNumber(lua_State* L, double value);
int PushFlag(lua_State* L, bool value);
/// The text is copied, so the script's value outlives the caller's buffer.
int PushText(lua_State* L, std::string_view text);
/// Pushes a handle: a light userdata holding the object's IPObject address, null (which is not nil) for none.
int PushObject(lua_State* L, const IPObject* object);

/// The handle that a text names (the inverse of ObjectHandleText): its leading integer read as atoi reads one
/// (leading blanks, an optional sign, decimal digits; 0 when there are none), in 64 bits, saturating. Unchecked:
/// a stale or forged number comes back as it is, and ArgObject turns it into none.
const void* TextToHandle(const char* text);

/// Makes room for `count` results and charges them to the script's budget (a budget spent so ends the script at its
/// next instruction); a count the stack cannot hold is a script error, never an overrun.
void CheckResultRoom(lua_State* L, size_t count, const char* function);

/// A list result: the count, then a table holding the items under 1 to count. The table is filled at the stack's
/// top, so arguments a caller passed along stay where they are and change nothing.
void PushTextList(lua_State* L, const std::vector<std::string>& items);

/// One value of a table result.
using ScriptValue = std::variant<double, std::string, bool, const IPObject*>;
/// Pushes the values as that many results, after making room for them; returns their count.
int PushValues(lua_State* L, const std::vector<ScriptValue>& values, const char* function);
/// A table holding the values under 1 to count.
void PushValueTable(lua_State* L, const std::vector<ScriptValue>& values);
/// A table of records: each record a table of its values under 1, 2, ...; the outer table keyed 1 to count.
void PushRecordTable(lua_State* L, const std::vector<std::vector<ScriptValue>>& records);

/// Raises a script error: the calling script's position, then the message (the interpreter's formats: %s, %d,
/// %f, %p, %c, %%). Leaves by longjmp, skipping every C++ destructor on the way.
void RaiseScriptError(lua_State* L, const char* format, ...);

/// Runs C++ work that may throw. An exception becomes a script error, raised only after the work has returned,
/// so that no C++ object is skipped by the longjmp.
template <class Work>
void RunGuarded(lua_State* L, const char* function, Work&& work)
{
    bool failed = false;
    try {
        work();
    } catch (...) {
        failed = true;
    }
    if (failed)
        RaiseScriptError(L, "%s: out of memory", function);
}

/// Runs engine work that is long by its nature (a level, texture, model or screen load) as RunGuarded runs work. Its
/// time is left out of the pass's deadline (the longest call of a pass whole, as a loaded machine may take seconds
/// over an honest level load, the others up to kLongWorkAllowance together; ScriptSandbox.h). Afterwards it pays the
/// budget for what it read (the bytes and the files it opened): a failed or small load costs little, and a loop of
/// loads ends by the budget or, when the files are slow for their size, by the clock.
template <class Work>
void RunLongWork(lua_State* L, const char* function, Work&& work)
{
    const LongWorkMark mark = BeginLongWork(L);
    bool failed = false;
    try {
        work();
    } catch (...) {
        failed = true;
    }
    EndLongWork(L, mark, function);
    if (failed)
        RaiseScriptError(L, "%s: out of memory", function);
}
