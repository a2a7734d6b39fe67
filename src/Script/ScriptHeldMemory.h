#pragma once
// What the engine holds because scripts asked for it (screens and their texts, copies and loads of game objects,
// shots, bolts, bonus entries, names the engine remembers) lies outside each script's heap and its cap. Each script
// state has an account of its own for it, as it has a heap of its own: a script that hoards fills its own account
// and fails, and every other script goes on making what it needs. A thing made for a script carries a share that
// charges the account of the script whose pass grew it and gives the bytes back when the thing shrinks or goes.
// Accounts are counted: one lives as long as its state or anything charged to it, so a thing that outlives the
// script that made it still gives back to a live account.
//
// The accounts are capped together too, so that no game folder (a list of a thousand scripts) makes the engine hold
// without bound: each account's share is kScriptHeldMemoryLimit, or an even part of kScriptHeldMemoryCeiling when
// more scripts than kScriptHeldMemoryCeiling / kScriptHeldMemoryLimit can still run. No share is more than an even
// part of the ceiling, so the shares keep it: a script within its share is never held back for what the others
// hold, and a hoarder meets its own share long before the ceiling. A script that has ended (an error, or its state
// let go) retires its account: what it made keeps its bytes there and off the ceiling that the running scripts
// share, but as it can grow nothing more it takes no even part of it, so scripts that ended one after another never
// shrink the others' shares by their number, and what they left behind still counts toward the ceiling. The script
// that runs the menus and the game (`main`) has a reserved account beside the ceiling, its own
// kScriptHeldMemoryLimit: whatever the others hold or left behind, `main` can make its screens.

// A script function asks for the room of what it will add before it changes anything (the growth is known before:
// the new size less the old): without the room the call fails as a script error and nothing is made or changed, so
// a refused call leaves nothing behind. A call that adds nothing never fails, even with the account full. What a
// thing holds is charged as it stands after each change: a text set back to "" gives its bytes back.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

struct lua_State;

/// Bytes the engine may hold for one script: the sample's scripts hold well under a tenth of it each.
constexpr size_t kScriptHeldMemoryLimit = size_t(64) << 20;
/// Bytes the engine may hold for all scripts together, whatever the game folder lists.
constexpr size_t kScriptHeldMemoryCeiling = size_t(128) << 20;

/// What one script state (or the host, for calls made outside every script's pass) has the engine hold. Made only
/// by std::make_shared: a charge takes its counted reference from the account itself.
class ScriptHeldAccount : public std::enable_shared_from_this<ScriptHeldAccount> {
public:
    ScriptHeldAccount();
    ~ScriptHeldAccount();
    ScriptHeldAccount(const ScriptHeldAccount&) = delete;
    ScriptHeldAccount& operator=(const ScriptHeldAccount&) = delete;

    size_t Bytes() const { return m_bytes; }
    /// The script can charge nothing more: the account no longer takes an even part of the ceiling, but what it
    /// holds stays counted against it. Once; it stays retired.
    void Retire();
    /// The account is `main`'s: its share is kScriptHeldMemoryLimit beside the ceiling. Called once, when it is made.
    void Reserve();
    bool IsReserved() const { return m_reserved; }

private:
    friend class ScriptHeldShare;
    size_t m_bytes = 0;
    bool m_retired = false;
    bool m_reserved = false;
};

/// Makes the makings of a script's pass charge `account` while it lives (the previous one again after it). Outside
/// every such scope they charge the host's account. Every script pass makes one, so it only swaps a plain pointer:
/// the caller keeps the account alive for the scope's life, and only a charge takes a counted reference to it.
/// A scope given an account nobody else keeps (a temporary) keeps it itself.
class ScriptHeldAccountScope {
public:
    explicit ScriptHeldAccountScope(const std::shared_ptr<ScriptHeldAccount>& account);
    explicit ScriptHeldAccountScope(std::shared_ptr<ScriptHeldAccount>&& account);
    ~ScriptHeldAccountScope();
    ScriptHeldAccountScope(const ScriptHeldAccountScope&) = delete;
    ScriptHeldAccountScope& operator=(const ScriptHeldAccountScope&) = delete;

private:
    std::shared_ptr<ScriptHeldAccount> m_kept; ///< only for an account the caller does not keep (a temporary)
    ScriptHeldAccount* m_outer;
};

/// One thing's part of the accounts; it moves with the thing, and gives its bytes back when it goes. Growth is
/// charged to the script whose pass grew the thing, never to the one that made it: a script that fills another's
/// screen with text pays for the text, and the screen's maker does not. A shrink gives back the running script's
/// part first, then the others', newest first.
class ScriptHeldShare {
public:
    ScriptHeldShare() = default;
    ScriptHeldShare(const ScriptHeldShare&) = delete;
    ScriptHeldShare& operator=(const ScriptHeldShare&) = delete;
    ScriptHeldShare(ScriptHeldShare&& other) noexcept;
    ScriptHeldShare& operator=(ScriptHeldShare&& other) noexcept;
    ~ScriptHeldShare() { Set(0); }

    /// The thing now holds `bytes`. Never refused: RequireScriptHeldRoom is asked before the making, which may then
    /// take the account past its share by that one thing.
    void Set(size_t bytes);
    size_t Bytes() const { return m_bytes; }
    /// The bytes of it that the running script's account carries.
    size_t RunningPart() const;

private:
    using Part = std::pair<std::shared_ptr<ScriptHeldAccount>, size_t>;
    void Give(std::vector<Part>::iterator part, size_t& bytes);

    std::vector<Part> m_parts;
    size_t m_bytes = 0;
};

/// Bytes the running script's account holds now (the host's outside every script's pass).
size_t ScriptHeldBytes();
/// Bytes all accounts hold together.
size_t ScriptHeldTotalBytes();
/// Bytes the running script's account may hold now.
size_t ScriptHeldShareLimit();

/// Bytes the running script's account may still be charged before it passes its share.
size_t ScriptHeldRoom();
/// For the script function `function`, about to make or grow something by `bytes`: a script error when the running
/// script's account would then pass its share; nothing when `bytes` is 0. It leaves by longjmp, so the caller calls
/// it while no C++ object with a destructor lives in its frame.
void RequireScriptHeldRoom(lua_State* L, size_t bytes, const char* function);
