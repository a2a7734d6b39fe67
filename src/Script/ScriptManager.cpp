/*
 * Reads the script list at start-up, creates one script per listed line and keeps each by its
 * lower-cased name and under every group the line names. Sends build one command (refused when its
 * parameters are too large) and queue it on each addressed script whose running flag is set. The
 * registration member points g_scriptManager at the single instance, which the free send functions
 * and the command sink installed by InstallScriptHost look up at each call. Teardown queues
 * "release_all" on every script in name order and resumes each once more before both maps are
 * cleared.
 */
#include "Script/ScriptManager.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/ScriptCommandSink.h"
#include "Core/StringUtil.h"
#include "Core/TextReader.h"
#include "Core/TaskKernel.h"
#include "Script/PassWatch.h"

#include <algorithm>
#include <memory>

namespace {

ScriptManager* g_scriptManager = nullptr;

constexpr const char* kListPath = "Data\\Scripts\\list.dat";

// Maps the line's second field to a kind: "t_level" gives 1, "t_interface" 2, "t_system" 3, and
// any other word, or a missing field, 0.
int32_t KindOf(const std::string& word)
{
    if (word == "t_level")
        return 1;
    if (word == "t_interface")
        return 2;
    if (word == "t_system")
        return 3;
    return 0; // nothing reads the kind, so an unknown word is not an error
}

/// The fields of one list line. Runs of blanks count as one separator, so that aligned columns do not turn into
/// empty kinds and groups.
std::vector<std::string> SplitListLine(const std::string& line)
{
    std::vector<std::string> fields;
    // Empty tokens and tokens that are a single blank are dropped, so "hero   t_level  heroes"
    // gives the three fields hero, t_level and heroes.
    StringTokenizer tokenizer(line, " ", true);
    std::string field;
    while (tokenizer.NextToken(field))
        if (!field.empty() && field != " ")
            fields.push_back(field);
    return fields;
}

} // namespace

// The count is checked before each push, so with maxParams 2 the text "a,b" gives two parameters
// and "a,b,c" fails on its third.
std::optional<std::vector<std::string>> SplitParameters(std::string_view text, size_t maxParams)
{
    std::vector<std::string> params;
    StringTokenizer tokenizer(text, ",", true);
    std::string param;
    while (tokenizer.NextToken(param)) {
        if (params.size() == maxParams)
            return std::nullopt;
        params.push_back(param);
    }
    return params;
}

void InstallScriptHost()
{
    // The scripts of one kernel pass share one deadline: the watch learns where each pass begins.
    TaskKernel::SetPassBeginHook(BeginWatchedFrame);
    // Game objects sit below the script host and send their commands through this sink.
    SetScriptCommandSink([](IPRunnable* script, const std::string& command, const std::string& params) {
        // Both are looked up at each command, so a manager made or destroyed after the hook is
        // installed is still honoured, and an object that is not a script drops the command.
        ScriptManager* manager = GetScriptManager();
        CPLuaScript* target = LookupObject<CPLuaScript>(script);
        if (manager && target)
            manager->SendCommandByObject(target, command, params);
    });
}

ScriptManager::ScriptManager() : m_registration(&g_scriptManager, this, "ScriptManager") {}

ScriptManager::~ScriptManager()
{
    // A copy, in byte order of the names: the last resumptions run script code, which must not see the maps
    // change under it.
    std::vector<std::pair<std::string, CountedPtr<CPLuaScript>>> scripts(m_byName.begin(), m_byName.end());
    std::sort(scripts.begin(), scripts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : scripts)
        PostReleaseAll(entry.second.Get());
    // The copy is emptied first so that its counted references go before those of the maps.
    scripts.clear();
    m_byGroup.clear();
    m_byName.clear();
}

void ScriptManager::ForgetWithoutResuming()
{
    m_byGroup.clear();
    m_byName.clear();
}

bool ScriptManager::LoadList()
{
    DataFile file(kListPath, kScriptListFileLimit);
    if (Failed(file.Load())) {
        LogError("Script list %s cannot be loaded: there are no scripts", kListPath);
        return false;
    }
    TextReader reader(file.GetData(), file.GetLength());
    std::string line;
    size_t scripts = 0;
    size_t named = 0; ///< lines that name a script, started or not
    size_t sourceBytes = 0; ///< the sources of the scripts started
    size_t tooLarge = 0;    ///< scripts not started for their sources' total
    std::string firstTooLarge;
    std::string code;
    while (reader.ReadLine(line)) {
        std::vector<std::string> fields = SplitListLine(line);
        if (fields.empty())
            continue;
        // Lines past the limit are still counted so that the log can report them: 40 naming lines
        // leave 8 unstarted past 32.
        if (++named > kMaxListedScripts)
            continue;
        std::string name = fields[0];
        ToLower(name);
        // A script that cannot be read ends the list and returns false; the scripts made before it
        // stay in the maps.
        if (Failed(CPLuaScript::ReadSource(name, code))) {
            LogError("Script list %s: the script of the line \"%s\" cannot be loaded; the list ends there", kListPath,
                     Excerpt(line).c_str());
            return false;
        }
        // Read but not compiled: the compiling is what takes the time and the memory.
        if (code.size() > kMaxListedSource - sourceBytes) {
            if (tooLarge++ == 0)
                firstTooLarge = name;
            continue;
        }
        sourceBytes += code.size();
        auto script = std::make_unique<CPLuaScript>();
        script->SetKind(fields.size() > 1 ? KindOf(fields[1]) : 0);
        if (Failed(script->LoadCode(name, code))) {
            LogError("Script list %s: the script of the line \"%s\" cannot be loaded; the list ends there", kListPath,
                     Excerpt(line).c_str());
            return false;
        }
        // From here the manager's counted pointers hold the script; like every task it is never deleted while
        // the program runs.
        CountedPtr<CPLuaScript> entry(script.release());
        // A repeated name replaces the map entry only; the first script stays in every group its
        // own line named.
        auto& slot = m_byName[name];
        if (slot)
            LogError("Script list %s: a second script \"%s\" replaces the first by name", kListPath,
                     Excerpt(name).c_str());
        slot = entry;
        // Every field from the third on is a group; a group repeated on one line lists the script
        // twice.
        for (size_t i = 2; i < fields.size(); ++i) {
            std::string group = fields[i];
            ToLower(group);
            m_byGroup[group].push_back(entry);
        }
        ++scripts;
    }
    if (tooLarge > 0)
        LogError("Script list %s: the sources of its scripts may come to %zu bytes together: %zu scripts past that "
                 "are not started (the first is \"%s\")",
                 kListPath, kMaxListedSource, tooLarge, Excerpt(firstTooLarge).c_str());
    if (named > kMaxListedScripts)
        LogError("Script list %s names %zu scripts and may name at most %zu: the %zu past them are not started",
                 kListPath, named, kMaxListedScripts, named - kMaxListedScripts);
    if (scripts == 0)
        LogError("Script list %s lists no scripts", kListPath);
    // True even when no script or only some were started: only a missing list or an unloadable
    // script fails.
    return true;
}

CountedPtr<CPLuaScript> ScriptManager::GetScript(std::string_view name) const
{
    // The transparent hash and std::equal_to<> let a string_view be looked up without building a
    // std::string.
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? CountedPtr<CPLuaScript>() : found->second;
}

const std::vector<CountedPtr<CPLuaScript>>* ScriptManager::GetGroup(std::string_view group) const
{
    const auto found = m_byGroup.find(group);
    return found == m_byGroup.end() ? nullptr : &found->second;
}

std::optional<ScriptCommand> ScriptManager::MakeCommand(std::string_view command, std::string_view params)
{
    std::optional<std::vector<std::string>> split;
    // Text past kMaxCommandText is refused before it is split, and too many parameters fail inside
    // the split; both give the same single logged line for the manager's life.
    if (params.size() <= kMaxCommandText)
        split = SplitParameters(params);
    if (!split) {
        if (!m_tooLargeLogged)
            LogError("Script command \"%s\" refused: its parameters are too large (%zu bytes; at most %zu bytes "
                     "and %zu parameters)",
                     Excerpt(command).c_str(), params.size(), kMaxCommandText, kMaxCommandParams);
        m_tooLargeLogged = true;
        return std::nullopt;
    }
    return ScriptCommand{std::string(command), std::move(*split)};
}

SendOutcome ScriptManager::SendCommandByName(std::string_view script, std::string_view command,
                                             std::string_view params)
{
    const auto found = m_byName.find(script);
    // An unknown name counts as Sent, as a script that is not running does.
    if (found == m_byName.end())
        return SendOutcome::Sent;
    return SendCommandByObject(found->second, command, params);
}

SendOutcome ScriptManager::SendCommandByCategory(std::string_view group, std::string_view command,
                                                 std::string_view params)
{
    const auto found = m_byGroup.find(group);
    if (found == m_byGroup.end())
        return SendOutcome::Sent;
    // The command is built once for the whole group; a script with a full queue makes the outcome
    // QueueFull, while the others still receive it.
    const std::optional<ScriptCommand> queued = MakeCommand(command, params);
    if (!queued)
        return SendOutcome::TooLarge;
    SendOutcome outcome = SendOutcome::Sent;
    for (const auto& script : found->second)
        if (script && script->IsRunning() && !script->PushCommand(*queued))
            outcome = SendOutcome::QueueFull;
    return outcome;
}

SendOutcome ScriptManager::SendCommandByObject(CountedPtr<CPLuaScript> script, std::string_view command,
                                               std::string_view params)
{
    if (!script || !script->IsRunning())
        return SendOutcome::Sent;
    std::optional<ScriptCommand> queued = MakeCommand(command, params);
    if (!queued)
        return SendOutcome::TooLarge;
    return script->PushCommand(std::move(*queued)) ? SendOutcome::Sent : SendOutcome::QueueFull;
}

void ScriptManager::PostReleaseAll(CPLuaScript* script)
{
    if (!script)
        return;
    // Pushed whatever the running flag, and the push's result is not looked at.
    script->PushCommand(ScriptCommand{"release_all", {}});
    if (script->HasThread())
        script->Update();
}

ScriptManager* GetScriptManager()
{
    // Null before the first manager is constructed and after it is destroyed.
    return g_scriptManager;
}

void SendToNamedScript(std::string_view script, std::string_view command, std::string_view params)
{
    if (g_scriptManager)
        g_scriptManager->SendCommandByName(script, command, params);
}

void SendToScriptGroup(std::string_view group, std::string_view command, std::string_view params)
{
    if (g_scriptManager)
        g_scriptManager->SendCommandByCategory(group, command, params);
}
