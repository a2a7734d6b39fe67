#include "Script/ScriptSandbox.h"
#include "Core/DataFileLimits.h"

#include "Base/Log.h"

#include "Platform/FileSystem/PathResolver.h"
#include "Platform/FileSystem/ReadOnlyFile.h"
#include "Platform/Process/MeteredCollation.h"
#include "Script/BoundedSort.h"
#include "Script/LibraryCharge.h"
#include "Script/PassWatch.h"
#include "Script/SandboxCoroutines.h"
#include "Script/ScriptOutput.h"
#include "Script/ScriptFunctions.h"
#include "Script/StringMatchBudget.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

// Every function here runs as a Lua host function, where an error leaves by longjmp: none of them keeps a C++
// object with a destructor alive across a Lua call that can raise an error.

namespace {

/// The count hook fires after this many instructions; the budget is checked in steps of it.
constexpr int kHookPeriod = 1000;
/// A resumption's first count comes after this many instructions: from there on calls are charged (the watch holds
/// every pass to the deadline from its first instruction). Most passes (a few dozen instructions up to Update)
/// never get there.
constexpr int kFirstPeriod = 100;
constexpr int kBudgetEvents = LUA_MASKCOUNT | LUA_MASKCALL;
constexpr size_t kPathBuffer = 4096;

/// What the shared heaps hold together, and what they hold or keep (each its use or its floor, the larger), which
/// kScriptHeapsLimit bounds. States live and allocate on the scripts' thread, but a test may run one elsewhere: the
/// counts are atomic, and the bound is checked before the growth is added, so two threads growing at once could
/// pass it by one block each.
std::atomic<size_t> g_sharedHeapBytes{0};
std::atomic<size_t> g_setAsideHeapBytes{0};

/// What a shared heap of `used` bytes holds or keeps of kScriptHeapsLimit.
size_t SetAsideAt(const ScriptStateInfo& info, size_t used)
{
    return std::max(used, info.floor);
}

/// Growth of a shared heap to `used` bytes would leave the others less than what they hold or keep. Growth within
/// the floor never does, and costs no look at the others.
bool SharedHeapsHaveNoRoom(const ScriptStateInfo& info, size_t used)
{
    if (!info.sharesHeaps)
        return false;
    const size_t more = SetAsideAt(info, used) - SetAsideAt(info, info.used);
    return more != 0 && more > kScriptHeapsLimit - std::min(kScriptHeapsLimit, SetAsideScriptHeapBytes());
}

/// Growth of the state's heap to `used` bytes that passes its cap or the shared heaps' room: refused, and a refusal
/// for want of shared room said once for the state, in the script's name.
bool RefuseHeapGrowth(ScriptStateInfo& info, size_t used)
{
    if (used > info.limit)
        return true;
    if (!SharedHeapsHaveNoRoom(info, used))
        return false;
    if (!info.heapsRefusalLogged) {
        const size_t setAside = SetAsideScriptHeapBytes();
        info.heapsRefusalLogged = true;
        LogError("Script %s: its heap cannot grow by %zu bytes: the scripts' heaps hold %zu MB together and may "
                 "hold %zu MB, of which the other scripts hold or keep %zu MB (the script meets a memory error)",
                 info.name, used - info.used, SharedScriptHeapBytes() >> 20, kScriptHeapsLimit >> 20,
                 (setAside - std::min(setAside, SetAsideAt(info, info.used))) >> 20);
    }
    return true;
}

/// A shared heap goes from `oldUsed` to `newUsed` bytes. What it keeps changes only past its floor, so most
/// allocations of an honest script touch one count.
void CountHeapChange(const ScriptStateInfo& info, size_t oldUsed, size_t newUsed)
{
    if (!info.sharesHeaps)
        return;
    const size_t oldSetAside = SetAsideAt(info, oldUsed), newSetAside = SetAsideAt(info, newUsed);
    if (newUsed > oldUsed) {
        g_sharedHeapBytes.fetch_add(newUsed - oldUsed, std::memory_order_relaxed);
        if (newSetAside != oldSetAside)
            g_setAsideHeapBytes.fetch_add(newSetAside - oldSetAside, std::memory_order_relaxed);
    } else {
        g_sharedHeapBytes.fetch_sub(oldUsed - newUsed, std::memory_order_relaxed);
        if (newSetAside != oldSetAside)
            g_setAsideHeapBytes.fetch_sub(oldSetAside - newSetAside, std::memory_order_relaxed);
    }
}

/// Growth costs budget: a concatenation or a table filled by one instruction does work in proportion to it. So does
/// each system call a large block costs (a mapping made, resized or given back, and its fresh pages), which takes
/// far longer than copying the block: a script making thousands of distinct large strings a pass would otherwise
/// take seconds of system time within its budget. The allocator cannot raise an error, so the charge is for the
/// hook, which it calls before the next instruction once the budget is spent (a loop of calls that allocate
/// megabytes each must not wait for the next count).
void ChargeAllocation(ScriptStateInfo& info, size_t grownBytes, size_t systemCalls)
{
    if (!info.charging || (grownBytes == 0 && systemCalls == 0))
        return;
    info.unchargedBytes += grownBytes;
    info.instructions += info.unchargedBytes / kBytesPerInstruction + systemCalls * kSystemCallCost;
    info.unchargedBytes %= kBytesPerInstruction;
    if (info.instructions >= kScriptInstructionBudget)
        NudgeWatchedThread();
}

void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize)
{
    auto* info = static_cast<ScriptStateInfo*>(ud);
    // The state's count is what its arena holds (whole pages), not what the interpreter asked for: a heap fragmented
    // to a page per live block meets its cap at what it keeps resident.
    const size_t systemCalls = info->heap.SystemCalls();
    if (newSize == 0) {
        info->heap.Free(block, oldSize);
        ChargeAllocation(*info, 0, info->heap.SystemCalls() - systemCalls);
        const size_t used = info->heap.HeldBytes();
        CountHeapChange(*info, info->used, used);
        info->used = used;
        // The state's own block goes last when it closes, and its page with it: nothing is left to keep a floor for.
        if (used == 0)
            ReleaseScriptHeapFloor(*info);
        return nullptr;
    }
    // Only growth is refused: the interpreter assumes that shrinking a block always succeeds (a large block that
    // shrinks into a page may take a new page past the cap). Growth that fits the block's slot or a free slot
    // holds nothing more and is never refused. The freed large blocks' pages kept for reuse go back before any is.
    if (newSize > oldSize) {
        size_t grown = info->used + info->heap.GrowthFor(block, oldSize, newSize);
        if (grown > info->used && (grown > info->limit || SharedHeapsHaveNoRoom(*info, grown)) &&
            info->heap.GiveBackKept()) {
            const size_t used = info->heap.HeldBytes();
            CountHeapChange(*info, info->used, used);
            info->used = used;
            grown = info->used + info->heap.GrowthFor(block, oldSize, newSize);
        }
        if (grown > info->used && RefuseHeapGrowth(*info, grown))
            return nullptr;
    }
    void* moved = info->heap.Reallocate(block, oldSize, newSize);
    if (!moved)
        return nullptr;
    const size_t used = info->heap.HeldBytes();
    CountHeapChange(*info, info->used, used);
    info->used = used;
    ChargeAllocation(*info, newSize > oldSize ? newSize - oldSize : 0, info->heap.SystemCalls() - systemCalls);
    return moved;
}

// When a heap is collected whole between the script's passes. What a running script may count on, whatever the
// others do, is its floor (its own cap for the heap that shares nothing, and what it already holds): the room past it
// that the others leave now may be gone within the same frame, hoarders taking it, and the interpreter has no
// collection of its own for a refused block (it starts a cycle only once the heap is twice what its last cycle
// left). So below that assured size the heap is collected once it has grown by half of what is left of it since
// the last such collection: the next stretch of work then starts with the garbage gone and half the assured room
// free, and a script that keeps even most of its floor live lives on its garbage beside hoarders. A heap past its
// floor holds only what it has taken: it is collected once it has grown by a quarter of what the last collection
// left, so that a collection, which costs about what the heap holds live, stays a small part of the allocations
// that led to it (which the budget charges). Either way a heap is collected at most once a pass, on the pass's own
// clock.
//
// The interpreter's own collector starts a cycle once its heap is twice what its last cycle left (its pause), so
// garbage made within one pass, or within one call (a text joined from thousands of lines, whose pieces are garbage
// the moment they are joined), piles up to that before it collects anything: a script keeping a third of its floor
// live passes its floor within the pass. So the collection of a shared heap that lives within its floor leaves the
// collector without a pause: a cycle starts as soon as one ends, its steps paced by what the script allocates, and
// garbage goes about as it is made, at a cost in proportion to it. A heap past its floor, and the heap that shares
// nothing, keep the default pause: what they hold past the floor is theirs to spend.
//
// The rule is one compare with collectAbove, the size at which it is due, so a pass that is far from its room pays
// nothing more.
constexpr int kDefaultPause = 200, kPauseWithinFloor = 100;

size_t CollectionThreshold(const ScriptStateInfo& info)
{
    const size_t live = info.collectedAt;
    const size_t assured = info.sharesHeaps ? std::min(info.limit, std::max(kScriptHeapFloor, live)) : info.limit;
    constexpr size_t kLeast = size_t(16) << 10; // below it a collection would free too little to be worth its cost
    if (live < assured)
        return live + std::max(kLeast, (assured - live) / 2);
    return live + std::max(kLeast, live / 4);
}

int CollectWhole(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

/// The instructions' worth of the bytes that string comparisons read since the last look (MeteredCollation.h).
uint64_t ChargeCollatedBytes(ScriptStateInfo& info)
{
    const uint64_t read = CollatedBytes() - info.collatedMark;
    info.collatedMark += read - read % kBytesPerInstruction;
    return read / kBytesPerInstruction;
}

/// Comparisons run no instruction while they read (a sort with the default order, or `<` in a loop that the next
/// count sees a thousand instructions later): each megabyte they read calls the hook, which charges it.
constexpr uint64_t kCollationAlarmBytes = uint64_t(1) << 20;

/// The bytes of the texts among the arguments of the host function being called (its frame is the hook's).
uint64_t TextArgumentBytes(lua_State* L)
{
    uint64_t bytes = 0;
    for (int i = lua_gettop(L); i > 0; --i)
        if (lua_type(L, i) == LUA_TSTRING)
            bytes += lua_objlen(L, i);
    return bytes;
}

/// The budget's hook: after kFirstPeriod instructions, then every kHookPeriod, at every call once a resumption has
/// run its first period, and before the next instruction when the pass watch, the allocator or a comparison calls
/// it early. The call of a host function is charged here rather than by a stand-in, so that the engine's functions
/// stay bound as they were registered. A call hook costs every call its own time, so a light pass runs without it:
/// the calls of a first period are a bounded few, and the watch times them all the same.
void CountInstructions(lua_State* L, lua_Debug* event)
{
    ScriptStateInfo* info = GetScriptStateInfo(L);
    if (event->event == LUA_HOOKCALL) {
        // "f" only pushes the called function: "S" would also format its source's name, at every call.
        lua_getinfo(L, "f", event);
        const lua_CFunction function = lua_tocfunction(L, -1);
        lua_pop(L, 1);
        if (!function)
            return;
        // The library's stand-ins charge their own work. The engine's functions, known by their registration, are
        // charged the texts handed to them, as what they do with a text (split it, copy it, show it) grows with it.
        const bool engine = IsEngineScriptFunction(function);
        ChargeBudget(L, kHostCallCost + (engine ? TextArgumentBytes(L) / kBytesPerInstruction : 0), "host call");
        return;
    }
    if (event->event != LUA_HOOKCOUNT)
        return;
    // The period this thread counted in: the first one, the steady one, or one (once the budget is spent, or when
    // the hook was called early).
    info->instructions += uint64_t(lua_gethookcount(L)) + ChargeCollatedBytes(*info);
    if (info->instructions >= kScriptInstructionBudget) {
        SpendBudget(L);
        luaL_error(L, "the script ran %d instructions without yielding", int(kScriptInstructionBudget));
    }
    if (WatchedPassIsOverTime()) {
        SpendBudget(L);
        if (WatchedFrameIsSpent())
            luaL_error(L, "the script ran past its %d ms slice without yielding, after the scripts of this frame had "
                          "run for %d ms",
                       int(kScriptFrameSlice.count()), int(kScriptFrameDeadline.count()));
        luaL_error(L, "the script ran for more than %d ms without yielding", int(kScriptPassDeadline.count()));
    }
    if (lua_gethookmask(L) != kBudgetEvents || lua_gethookcount(L) != kHookPeriod)
        lua_sethook(L, CountInstructions, kBudgetEvents, kHookPeriod);
}

/// What the pass watch and the early callers do: the hook's fields only, and nothing the hook would not restore.
void CallHookNext(lua_State* thread)
{
    lua_sethook(thread, CountInstructions, kBudgetEvents, 1);
}

/// The error handler that xpcall puts in place of the script's own (upvalue 1). The budget raises its error from
/// inside the count hook, and the interpreter calls no hook while one runs, so a handler called for that error would
/// run out of the budget's reach: a loop in it would never end. The budget is spent then, and a handler could not
/// run one instruction under it, so the message passes unchanged. Any other error runs the handler with the hook on.
int BudgetedErrorHandler(lua_State* L)
{
    if (GetScriptStateInfo(L)->instructions >= kScriptInstructionBudget)
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

/// xpcall as the library has it, with a function handler wrapped in BudgetedErrorHandler. Anything else stays as
/// given, so that the interpreter's own "error in error handling" still answers it.
int SandboxXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    if (lua_isfunction(L, 2))
        lua_pushcclosure(L, BudgetedErrorHandler, 1);
    lua_insert(L, 1); // the handler under the function to call
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

/// The disk path of a game path, copied into `out`; false when the resolver refuses it or (for reading) it is
/// missing. The resolver's own objects live only inside this function, never across a Lua call.
bool ResolveGamePath(const char* gamePath, size_t length, bool forWrite, char (&out)[kPathBuffer]) noexcept
{
    try {
        PathResolver& resolver = GetPathResolver();
        const std::string_view path(gamePath, length);
        const auto disk = forWrite ? resolver.ResolveForWrite(path) : resolver.Resolve(path);
        if (!disk)
            return false;
        const std::string& text = disk->native();
        if (text.size() >= kPathBuffer)
            return false;
        std::memcpy(out, text.c_str(), text.size() + 1);
        return true;
    } catch (...) {
        return false;
    }
}

/// The size of the regular file at a disk path; nothing when it is missing or no regular file. The file is closed
/// again before the caller makes any Lua call.
std::optional<int64_t> RegularFileSize(const char* disk) noexcept
{
    try {
        ReadOnlyFile file(disk);
        const std::optional<FileStatus> status = file.Status();
        if (!status || !status->regular)
            return std::nullopt;
        return status->size;
    } catch (...) {
        return std::nullopt;
    }
}

/// Reads the whole regular file at a disk path into `out`; false unless it is still exactly `size` bytes long.
bool ReadWholeFile(const char* disk, char* out, size_t size) noexcept
{
    try {
        ReadOnlyFile file(disk);
        const std::optional<FileStatus> status = file.Status();
        return status && status->regular && uint64_t(status->size) == size &&
               file.ReadAt(reinterpret_cast<uint8_t*>(out), size, 0) == size;
    } catch (...) {
        return false;
    }
}

/// What a disk path names, read without opening it: an open of a pipe (either way) waits for its other end, and a
/// device or socket is no file of the game.
enum class DiskEntry { Missing, RegularFile, Other };

DiskEntry EntryAt(const char* disk) noexcept
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(disk, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return DiskEntry::Missing;
    return status.type() == std::filesystem::file_type::regular ? DiskEntry::RegularFile : DiskEntry::Other;
}

bool IsWriteMode(const char* mode)
{
    return std::strpbrk(mode, "wa+") != nullptr;
}

int PushRefusal(lua_State* L, const char* gamePath)
{
    lua_pushnil(L);
    lua_pushfstring(L, "%s: no such file inside the game folder", gamePath);
    return 2;
}

/// Scripts reach regular files only: an open for writing may also make a new one.
int PushNotAFile(lua_State* L, const char* gamePath)
{
    lua_pushnil(L);
    lua_pushfstring(L, "%s: not a regular file (scripts open files only)", gamePath);
    return 2;
}

/// Calls the library's own function (upvalue 1) with all the arguments.
int CallOriginal(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

/// Replaces argument 1, a game path, by its disk path and calls the library's own function; nil and a message
/// when the path is refused. Numbers count as names, as the library would open them.
int CallWithDiskPath(lua_State* L, bool forWrite)
{
    size_t length = 0;
    const char* gamePath = luaL_checklstring(L, 1, &length);
    char disk[kPathBuffer];
    if (!ResolveGamePath(gamePath, length, forWrite, disk))
        return PushRefusal(L, gamePath);
    const DiskEntry entry = EntryAt(disk);
    if (entry == DiskEntry::Other || (entry == DiskEntry::Missing && !forWrite))
        return PushNotAFile(L, gamePath);
    lua_pushstring(L, disk);
    lua_replace(L, 1);
    return CallOriginal(L);
}

int SandboxOpen(lua_State* L)
{
    return CallWithDiskPath(L, IsWriteMode(luaL_optstring(L, 2, "r")));
}

int SandboxLines(lua_State* L)
{
    return lua_isnoneornil(L, 1) ? CallOriginal(L) : CallWithDiskPath(L, false);
}

int SandboxInput(lua_State* L)
{
    return lua_isstring(L, 1) ? CallWithDiskPath(L, false) : CallOriginal(L);
}

int SandboxOutput(lua_State* L)
{
    return lua_isstring(L, 1) ? CallWithDiskPath(L, true) : CallOriginal(L);
}

/// Pushes the chunk of a script file inside the game folder and returns 0, or pushes a message and returns an
/// error code. The file's bytes go into memory of the state, so they count against its limit.
int LoadGameFile(lua_State* L, const char* gamePath, size_t length)
{
    lua_pushfstring(L, "@%s", gamePath); // the chunk name, anchored on the stack while the chunk loads
    char disk[kPathBuffer];
    std::optional<int64_t> fileSize;
    if (ResolveGamePath(gamePath, length, false, disk))
        fileSize = RegularFileSize(disk);
    if (!fileSize) {
        lua_pop(L, 1);
        lua_pushfstring(L, "%s: no such file inside the game folder", gamePath);
        return LUA_ERRFILE;
    }
    if (*fileSize > kScriptFileLimit.bytes) {
        lua_pop(L, 1);
        lua_pushfstring(L, "%s: %f bytes, over the %f bytes a file of its kind (%s) may hold", gamePath,
                        lua_Number(*fileSize), lua_Number(kScriptFileLimit.bytes), kScriptFileLimit.kind);
        return LUA_ERRFILE;
    }
    const size_t size = size_t(*fileSize);
    char* bytes = static_cast<char*>(lua_newuserdata(L, size > 0 ? size : 1));
    if (!ReadWholeFile(disk, bytes, size)) {
        lua_pop(L, 2);
        lua_pushfstring(L, "%s: cannot be read", gamePath);
        return LUA_ERRFILE;
    }
    if (IsPrecompiledChunk(std::string_view(bytes, size))) {
        lua_pop(L, 2);
        lua_pushfstring(L, "%s: precompiled chunks are refused", gamePath);
        return LUA_ERRSYNTAX;
    }
    const int result = luaL_loadbuffer(L, bytes, size, lua_tostring(L, -2));
    lua_replace(L, -3); // the chunk (or the message) takes the name's place; the bytes go
    lua_pop(L, 1);
    return result;
}

/// True when a game path names a regular file inside the game folder.
bool IsGameFile(const char* gamePath, size_t length)
{
    char disk[kPathBuffer];
    return ResolveGamePath(gamePath, length, false, disk) && RegularFileSize(disk).has_value();
}

// Distinct addresses: the registry key of the loaded-modules table, and the mark of a module still loading.
char g_loadedModulesKey;
char g_loadingMark;

/// Pushes the state's table of loaded modules, made on first use.
void PushLoadedModules(lua_State* L)
{
    lua_pushlightuserdata(L, &g_loadedModulesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &g_loadedModulesKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

/// A module name stays a relative name inside the game folder: no "..", no root, no drive, no NUL.
bool IsAcceptableModuleName(const char* name, size_t length)
{
    return length > 0 && name[0] != '/' && name[0] != '\\' && std::memchr(name, ':', length) == nullptr &&
           std::memchr(name, '\0', length) == nullptr && std::strstr(name, "..") == nullptr;
}

/// Loads a module of the game folder once per state: the name's dots are folder separators, and `name` then
/// `name.lua` are tried. Its result (or true) is kept, so later calls return the same value.
int SandboxRequire(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
        return luaL_typerror(L, 1, "string");
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    lua_settop(L, 1);
    PushLoadedModules(L); // 2
    lua_getfield(L, 2, name);
    if (lua_touserdata(L, -1) == &g_loadingMark)
        return luaL_error(L, "module '%s' is required again while it loads (a loop)", name);
    if (lua_toboolean(L, -1))
        return 1;
    lua_pop(L, 1);
    if (!IsAcceptableModuleName(name, length))
        return luaL_error(L, "module '%s' refused: module names stay inside the game folder", name);
    const char* path = luaL_gsub(L, name, ".", "/"); // 3
    lua_pushfstring(L, "%s.lua", path);              // 4
    int found = 0;
    for (int candidate = 3; candidate <= 4 && !found; ++candidate) {
        size_t candidateLength = 0;
        const char* gamePath = lua_tolstring(L, candidate, &candidateLength);
        if (IsGameFile(gamePath, candidateLength))
            found = candidate;
    }
    if (!found)
        return luaL_error(L, "module '%s' not found inside the game folder (tried %s, %s)", name, lua_tostring(L, 3),
                          lua_tostring(L, 4));
    lua_pushlightuserdata(L, &g_loadingMark);
    lua_setfield(L, 2, name);
    size_t foundLength = 0;
    const char* gamePath = lua_tolstring(L, found, &foundLength);
    int result = LoadGameFile(L, gamePath, foundLength); // 5: the chunk or a message
    if (result == 0) {
        lua_pushvalue(L, 1);
        result = lua_pcall(L, 1, 1, 0);
    }
    if (result != 0) {
        // A module that failed leaves no entry, so a later require tries again.
        lua_pushnil(L);
        lua_setfield(L, 2, name);
        return lua_error(L);
    }
    if (!lua_isnil(L, 5)) {
        lua_setfield(L, 2, name);
    } else {
        lua_pushboolean(L, 1);
        lua_setfield(L, 2, name);
    }
    lua_getfield(L, 2, name);
    return 1;
}

int SandboxLoadfile(lua_State* L)
{
    if (lua_isnoneornil(L, 1)) {
        lua_pushnil(L);
        lua_pushliteral(L, "loadfile: scripts cannot read standard input");
        return 2;
    }
    size_t length = 0;
    const char* gamePath = luaL_checklstring(L, 1, &length);
    if (LoadGameFile(L, gamePath, length) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int SandboxDofile(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return luaL_error(L, "dofile: scripts cannot read standard input");
    size_t length = 0;
    const char* gamePath = luaL_checklstring(L, 1, &length);
    lua_settop(L, 1);
    if (LoadGameFile(L, gamePath, length) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

int SandboxLoadstring(lua_State* L)
{
    size_t length = 0;
    const char* code = luaL_checklstring(L, 1, &length);
    const char* chunkName = luaL_optstring(L, 2, code);
    if (IsPrecompiledChunk(std::string_view(code, length))) {
        lua_pushnil(L);
        lua_pushliteral(L, "loadstring: precompiled chunks are refused");
        return 2;
    }
    if (luaL_loadbuffer(L, code, length, chunkName) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

struct FragmentReader {
    bool firstFragment = true;
    bool precompiled = false;
};

/// Hands the loader the fragments that the script's function returns (argument 1); the first fragment decides whether
/// the chunk is precompiled, and then the loader sees an empty stream instead.
const char* ReadFragment(lua_State* L, void* data, size_t* size)
{
    auto* reader = static_cast<FragmentReader*>(data);
    *size = 0;
    if (reader->precompiled)
        return nullptr;
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1))
        return nullptr;
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, 3); // keeps the fragment alive until the next one is asked for
    const char* fragment = lua_tolstring(L, 3, size);
    if (reader->firstFragment && *size > 0) {
        reader->firstFragment = false;
        if (IsPrecompiledChunk(std::string_view(fragment, *size))) {
            reader->precompiled = true;
            *size = 0;
            return nullptr;
        }
    }
    return fragment;
}

int SandboxLoad(lua_State* L)
{
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3); // the function, the name and a slot that holds the current fragment
    FragmentReader reader;
    const int result = lua_load(L, ReadFragment, &reader, chunkName);
    if (reader.precompiled) {
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_pushliteral(L, "load: precompiled chunks are refused");
        return 2;
    }
    if (result == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

/// Standard input is not the scripts': a read there would wait for the terminal for ever. The default input and
/// io.stdin become an empty stream instead (the io table on top of the stack), so that a read finds nothing at once.
void ReplaceStandardInput(lua_State* L)
{
    lua_getfield(L, -1, "open");
    lua_pushliteral(L, "/dev/null");
    lua_call(L, 1, 2);
    if (lua_isnil(L, -2))
        luaL_error(L, "no empty input for scripts: %s", lua_tostring(L, -1));
    lua_pop(L, 1);
    lua_getfield(L, -2, "input");
    lua_pushvalue(L, -2);
    lua_call(L, 1, 0);
    lua_setfield(L, -2, "stdin");
}

/// Files look their methods up through their metatable's __index, which the library makes the metatable itself:
/// `f.__index` would hand a script the metatable, and with it a finaliser. The methods move to a table of their
/// own, which holds no metamethod, and getmetatable answers false.
void HideFileMetatable(lua_State* L)
{
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, -3)) {
        const bool method = lua_type(L, -2) == LUA_TSTRING && std::strncmp(lua_tostring(L, -2), "__", 2) != 0;
        if (method) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -4);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_setfield(L, -2, "__index");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

void OpenLibrary(lua_State* L, const char* name, lua_CFunction open)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

/// Replaces table[name] (the table on top of the stack) by `guard`, which keeps the original as its upvalue.
void Guard(lua_State* L, const char* name, lua_CFunction guard)
{
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, guard, 1);
    lua_setfield(L, -2, name);
}

void Remove(lua_State* L, const char* name)
{
    lua_pushnil(L);
    lua_setfield(L, -2, name);
}

} // namespace

size_t SharedScriptHeapBytes()
{
    return g_sharedHeapBytes.load(std::memory_order_relaxed);
}

size_t SetAsideScriptHeapBytes()
{
    return g_setAsideHeapBytes.load(std::memory_order_relaxed);
}

size_t ScriptHeapRoom(const ScriptStateInfo& info)
{
    const size_t own = info.limit - std::min(info.limit, info.used);
    if (!info.sharesHeaps)
        return own;
    const size_t setAside = SetAsideScriptHeapBytes();
    const size_t others = setAside - std::min(setAside, SetAsideAt(info, info.used));
    const size_t reach = std::max(info.floor, kScriptHeapsLimit - std::min(kScriptHeapsLimit, others));
    return std::min(own, reach - std::min(reach, info.used));
}

void CollectScriptHeapWhenDue(lua_State* L, ScriptStateInfo& info)
{
    // The interpreter's own collector may have brought the heap lower since.
    info.collectedAt = std::min(info.collectedAt, info.used);
    if (info.used >= CollectionThreshold(info)) {
        const bool withinFloor = info.sharesHeaps && info.collectedAt < std::max(kScriptHeapFloor, info.floor);
        lua_gc(L, LUA_GCSETPAUSE, withinFloor ? kPauseWithinFloor : kDefaultPause);
        // Protected: a collection makes a smaller string table, and that block too may be refused. It then fails
        // whole, and the script meets its memory error in its own pass.
        if (lua_cpcall(L, CollectWhole, nullptr) != 0)
            lua_pop(L, 1);
        info.collectedAt = info.used;
    }
    info.collectAbove = CollectionThreshold(info);
}

void ReleaseScriptHeapFloor(ScriptStateInfo& info)
{
    const size_t kept = SetAsideAt(info, info.used) - info.used;
    info.floor = 0;
    if (kept != 0)
        g_setAsideHeapBytes.fetch_sub(kept, std::memory_order_relaxed);
}

void KeepScriptHeapFloor(ScriptStateInfo& info)
{
    if (!info.sharesHeaps || info.floor != 0)
        return;
    const size_t before = SetAsideAt(info, info.used);
    info.floor = kScriptHeapFloor;
    g_setAsideHeapBytes.fetch_add(SetAsideAt(info, info.used) - before, std::memory_order_relaxed);
}

lua_State* NewScriptState(ScriptStateInfo* info)
{
    info->used = 0;
    info->heapsRefusalLogged = false;
    info->limit = kScriptMemoryLimit;
    info->instructions = 0;
    info->floor = 0;
    info->collectedAt = 0;
    info->collectAbove = CollectionThreshold(*info);
    return lua_newstate(Allocate, info);
}

ScriptStateInfo* GetScriptStateInfo(lua_State* L)
{
    void* data = nullptr;
    return lua_getallocf(L, &data) == Allocate ? static_cast<ScriptStateInfo*>(data) : nullptr;
}

uint64_t BudgetLeft(lua_State* L)
{
    const ScriptStateInfo* info = GetScriptStateInfo(L);
    if (!info || !info->charging)
        return kScriptInstructionBudget;
    return info->instructions >= kScriptInstructionBudget ? 0 : kScriptInstructionBudget - info->instructions;
}

void ChargeBudget(lua_State* L, uint64_t instructions, const char* function)
{
    ScriptStateInfo* info = GetScriptStateInfo(L);
    if (!info || !info->charging)
        return;
    // In a spent frame's pass a call may take no more than the slice's share at once: what its slice of processor
    // time cannot cut short (one long call) is refused before it starts.
    const bool pastSlice = info->sliced && instructions > kScriptFrameSliceBudget;
    if (!pastSlice && info->instructions < kScriptInstructionBudget &&
        instructions < kScriptInstructionBudget - info->instructions) {
        info->instructions += instructions;
        return;
    }
    SpendBudget(L);
    if (pastSlice)
        luaL_error(L, "%s: the call needs more than the %d instructions that one call may take in the script's slice, after "
                      "the scripts of this frame had run for %d ms",
                   function, int(kScriptFrameSliceBudget), int(kScriptFrameDeadline.count()));
    luaL_error(L, "%s: the call needs more than what is left of the script's budget of %d instructions without "
                  "yielding",
               function, int(kScriptInstructionBudget));
}

void ChargeBudgetAtNextInstruction(lua_State* L, uint64_t instructions)
{
    ScriptStateInfo* info = GetScriptStateInfo(L);
    if (!info || !info->charging)
        return;
    info->instructions += std::min(instructions, kScriptInstructionBudget);
    if (info->instructions >= kScriptInstructionBudget)
        NudgeWatchedThread();
}

void SpendBudget(lua_State* L)
{
    ScriptStateInfo* info = GetScriptStateInfo(L);
    info->instructions = std::max(info->instructions, kScriptInstructionBudget);
    // From now on every instruction of this thread fails, so a pcall around the loop cannot swallow the error
    // and go on spinning: each enclosing level fails at its next instruction until the resumption ends.
    if (lua_gethook(L) == CountInstructions)
        lua_sethook(L, CountInstructions, kBudgetEvents, 1);
}

void OpenSandboxedLibraries(lua_State* L)
{
    // Opened one by one rather than all at once, so that package (its search paths, C modules) and debug never
    // exist; require is our own, bound to the game folder.
    OpenLibrary(L, "", luaopen_base);
    OpenLibrary(L, LUA_TABLIBNAME, luaopen_table);
    OpenLibrary(L, LUA_IOLIBNAME, luaopen_io);
    OpenLibrary(L, LUA_OSLIBNAME, luaopen_os);
    OpenLibrary(L, LUA_STRLIBNAME, luaopen_string);
    OpenLibrary(L, LUA_MATHLIBNAME, luaopen_math);

    lua_register(L, "dofile", SandboxDofile);
    lua_register(L, "loadfile", SandboxLoadfile);
    lua_register(L, "loadstring", SandboxLoadstring);
    lua_register(L, "load", SandboxLoad);
    lua_register(L, "require", SandboxRequire);
    lua_register(L, "xpcall", SandboxXpcall);
    // The library runs finalisers with hooks off, out of the budget's reach: scripts get no userdata with a
    // finaliser of their own (newproxy), and cannot reach the one metatable with a finaliser, that of files.
    lua_pushnil(L);
    lua_setglobal(L, "newproxy");
    HideFileMetatable(L);
    BoundStringMatching(L);
    BoundSorting(L);
    TrackCoroutines(L);

    lua_getglobal(L, LUA_IOLIBNAME);
    ReplaceStandardInput(L);
    ReplaceStandardOutput(L);
    Guard(L, "open", SandboxOpen);
    Guard(L, "lines", SandboxLines);
    Guard(L, "input", SandboxInput);
    Guard(L, "output", SandboxOutput);
    Remove(L, "popen");
    Remove(L, "tmpfile"); // a file outside the game folder
    lua_pop(L, 1);

    lua_getglobal(L, LUA_OSLIBNAME);
    for (const char* name : {"execute", "exit", "getenv", "remove", "rename", "tmpname"})
        Remove(L, name);
    // The locale belongs to the whole process: changing it would move every number the engine reads and writes
    // off the "C" format.
    Remove(L, "setlocale");
    lua_pop(L, 1);

    ChargeHostFunctions(L);
    SetCollationAlarm(kCollationAlarmBytes, NudgeWatchedThread);
}

void InstallInstructionBudget(lua_State* thread)
{
    // Coroutines that the script creates later inherit the hook, and all of them charge the same budget.
    lua_sethook(thread, CountInstructions, LUA_MASKCOUNT, kFirstPeriod);
}

lua_State* BeginBudgetedPass(ScriptStateInfo& info, lua_State* thread)
{
    // A pass of a spent frame keeps the whole budget, as its slice of processor time bounds its many short steps (a
    // screen script working through the commands a runaway one queued for it is honest), but no one call of it may
    // cost more than the slice's share.
    info.sliced = WatchedFrameTimeIsSpent();
    info.instructions = 0;
    info.updateYield = false;
    info.collatedMark = CollatedBytes();
    InstallInstructionBudget(thread);
    lua_State* outer = BeginWatchedPass(thread);
    info.charging = true;
    return outer;
}

void EndBudgetedPass(ScriptStateInfo& info, lua_State* outer)
{
    info.charging = false;
    EndWatchedPass(outer);
}

void ForgetBudgetedState(lua_State* L)
{
    ForgetWatchedState(GetScriptStateInfo(L));
}

bool StartPassWatch()
{
    return ConfigurePassWatch(CallHookNext,
                              {kScriptPassDeadline, kLongWorkAllowance, kScriptFrameDeadline, kScriptFrameSlice,
                               kScriptFrameLongWorkCounted});
}

LongWorkMark BeginLongWork(lua_State* L)
{
    const ScriptStateInfo* info = GetScriptStateInfo(L);
    const bool paused = info && info->charging;
    if (paused)
        PauseWatchedPass();
    return {ThreadFileReads(), paused};
}

void EndLongWork(lua_State* L, const LongWorkMark& mark, const char* function)
{
    if (!mark.paused)
        return;
    ResumeWatchedPass();
    const FileReadTally reads = ThreadFileReads();
    ChargeBudget(L, (reads.bytes - mark.reads.bytes) / kBytesPerInstruction +
                        (reads.opens - mark.reads.opens) * kFileOpenCost,
                 function);
}
