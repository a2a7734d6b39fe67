#pragma once
// The one road by which the program talks to scripts: creates every script of "Data\Scripts\list.dat", keeps them
// by name and by group, and queues named commands on one script, on a group, or on a game object's script.
// One instance, reached through GetScriptManager().

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"
#include "Script/LuaScript.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// What became of a sent command. Sent also covers a command dropped for a script that is not running.
enum class SendOutcome { Sent, TooLarge, QueueFull };

class ScriptManager {
public:
    ScriptManager();
    /// Queues "release_all" on every script by name (in byte order of the names) and resumes each once more;
    /// then forgets them all. No script is deleted: tasks and game objects may still name them.
    virtual ~ScriptManager();
    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;

    /// Creates the scripts of the list; false (logged) when the list is missing or a listed script cannot be
    /// loaded, which also ends the list at that line. Lines past the first kMaxListedScripts that name a script are
    /// not started (one logged line), nor is a script whose source would take the listed scripts' sources past
    /// kMaxListedSource together (one logged line for all of them).
    bool LoadList();

    /// The scripts a list may name: each has a state of its own, and each may run in every frame, where a runaway
    /// one past the frame's deadline still takes its slice (kScriptFrameSlice). Well above what a game needs (the
    /// sample names a dozen).
    static constexpr size_t kMaxListedScripts = 32;
    static_assert(kMaxListedScripts * kScriptHeapFloor <= kScriptHeapsLimit / 4 * 3,
                  "the floors of all the listed scripts leave a quarter of the shared heaps to share");
    /// The bytes of source the listed scripts may bring together: each is compiled at start-up, in a state whose
    /// heap the compiled code fills (about a dozen times the source), while the game stands still. Room for two
    /// scripts at the script file limit; the sample's come to well under a tenth of a megabyte.
    static constexpr size_t kMaxListedSource = size_t(8) << 20;

    /// The script of that name (compared exactly: callers use lower case), or empty.
    CountedPtr<CPLuaScript> GetScript(std::string_view name) const;
    /// The scripts of a group in list order, or null for an unknown group.
    const std::vector<CountedPtr<CPLuaScript>>* GetGroup(std::string_view group) const;

    /// The sends queue the command on each addressed script whose running flag is set; the rest drop it. A command
    /// beyond kMaxCommandText or kMaxCommandParams is refused before it is split; a script whose queue is full of
    /// bytes refuses it (QueueFull when any addressed script did). The first refusal of each kind is logged.
    SendOutcome SendCommandByName(std::string_view script, std::string_view command, std::string_view params);
    SendOutcome SendCommandByCategory(std::string_view group, std::string_view command, std::string_view params);
    SendOutcome SendCommandByObject(CountedPtr<CPLuaScript> script, std::string_view command,
                                    std::string_view params);

    /// Forgets every script without "release_all" or a last resumption, for a teardown that no pass of the main
    /// loop came before: resuming a started script there would run its body for the first time.
    void ForgetWithoutResuming();

    /// The shutdown step for one script: "release_all" whatever its running flag, then one Update if it has a
    /// coroutine (an unfinished script is resumed one last time and can read it).
    void PostReleaseAll(CPLuaScript* script);

private:
    /// The command of a send, or nothing (logged the first time) when its parameters are too large.
    std::optional<ScriptCommand> MakeCommand(std::string_view command, std::string_view params);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using ScriptList = std::vector<CountedPtr<CPLuaScript>>;

    std::unordered_map<std::string, CountedPtr<CPLuaScript>, Hash, std::equal_to<>> m_byName;
    std::unordered_map<std::string, ScriptList, Hash, std::equal_to<>> m_byGroup;
    bool m_tooLargeLogged = false;
    ScopedRegistration<ScriptManager> m_registration; ///< last: set after the other members, cleared before
};

/// The script manager, or null when none exists.
ScriptManager* GetScriptManager();

/// A send through the script manager that exists now, for a caller that goes on whether or not a script took
/// the command; without a manager the command goes nowhere.
void SendToNamedScript(std::string_view script, std::string_view command, std::string_view params = {});
void SendToScriptGroup(std::string_view group, std::string_view command, std::string_view params = {});

/// Assigns the script command sink of the layers below (Core/ScriptCommandSink.h): commands go to the script
/// manager that exists at the time, nowhere without one. Installing again changes nothing. Called once from the
/// application's service table; tests that send commands through game objects call it in their set-up.
void InstallScriptHost();
