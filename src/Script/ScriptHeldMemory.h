#pragma once
// What the engine holds because scripts asked for it (screens and their texts, copies and loads of game objects,
// shots, bolts, bonus entries, names the engine remembers) lies outside each script's heap and its cap. It is
// counted in one account with a cap of its own, shared by every script: a thing made for a script carries a share
// that charges the account with the bytes the thing holds and gives them back when the thing goes.
//
// A script function that makes a new thing asks for room first: without it the making fails as a script error and
// nothing is made. One that changes what a thing holds (a text, a remembered name) is checked after the change:
// when it grew the account past its cap, it is a script error. So a call that adds nothing never fails, even with
// the account full, and what one call adds past the cap is bounded by that call.

#include <cstddef>

struct lua_State;

/// Bytes the engine may hold for all scripts together. The sample game holds well under a tenth of it.
constexpr size_t kScriptHeldMemoryLimit = size_t(64) << 20;

/// One thing's part of the account; it moves with the thing, and gives its bytes back when it goes.
class ScriptHeldShare {
public:
    ScriptHeldShare() = default;
    ScriptHeldShare(const ScriptHeldShare&) = delete;
    ScriptHeldShare& operator=(const ScriptHeldShare&) = delete;
    ScriptHeldShare(ScriptHeldShare&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
    ScriptHeldShare& operator=(ScriptHeldShare&& other) noexcept;
    ~ScriptHeldShare() { Set(0); }

    /// The thing now holds `bytes`: the account takes the difference. Never refused: RequireScriptHeldRoom is
    /// asked before the making, which may then take the account past its cap by that one thing.
    void Set(size_t bytes);
    size_t Bytes() const { return m_bytes; }

private:
    size_t m_bytes = 0;
};

/// Bytes the account holds now.
size_t ScriptHeldBytes();

/// For the script function `function`, about to make something of at least `bytes`: a script error when the
/// account would then hold more than its cap. Both checks leave by longjmp, so the caller calls them while no C++
/// object with a destructor lives in its frame.
void RequireScriptHeldRoom(lua_State* L, size_t bytes, const char* function);
/// For the script function `function`, after a change, with the account's bytes before it: a script error when the
/// change grew the account and it is now past its cap.
void RefuseScriptHeldGrowth(lua_State* L, size_t before, const char* function);
