#include "Script/LuaScript.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Script/ScriptFunctions.h"

#include <lua.hpp>


namespace {

/// Registry key of the coroutine: anchored there, it lives as long as the state and is never collected.
constexpr const char* kThreadKey = "vortaxa.thread";

/// The script function Update: ends the script's work for this pass; the kernel resumes it in the next one.
/// The 7 is what tells this yield from any other (a bare coroutine.yield finishes the script). The script's own
/// coroutine only flags it, as nothing but the host sees what that coroutine yields; a coroutine the script made
/// hands the 7 to its resumer, as ever.
int HostUpdate(lua_State* L)
{
    ScriptStateInfo* info = GetScriptStateInfo(L);
    if (info && L == info->thread) {
        // Flagged once the yield is certain: inside a protected call it raises an error instead.
        const int results = lua_yield(L, 0);
        info->updateYield = true;
        return results;
    }
    lua_pushnumber(L, 7);
    return lua_yield(L, 1);
}

/// Reached only by an error outside any protected call; the interpreter ends the program when this returns.
int Panic(lua_State* L)
{
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(the error value is not a text)";
    GetLogFile()->Print(0, "\nScript Error!\n%s\n", message);
    return 0;
}

struct SetUp {
    lua_State* thread = nullptr;
};

/// Everything that builds the state runs protected, so that a failure during set-up cannot panic.
int SetUpState(lua_State* L)
{
    auto* setUp = static_cast<SetUp*>(lua_touserdata(L, 1));
    OpenSandboxedLibraries(L);
    lua_register(L, "Update", HostUpdate);
    RegisterScriptFunctions(L);
    lua_State* thread = lua_newthread(L);
    InstallInstructionBudget(thread);
    lua_setfield(L, LUA_REGISTRYINDEX, kThreadKey);
    setUp->thread = thread;
    return 0;
}

int SetGlobalObject(lua_State* L)
{
    lua_pushvalue(L, 1);
    lua_setglobal(L, "globalObject");
    return 0;
}

/// Whether a resumption's first value says "call me again next pass": a number (or numeric text) that truncates
/// to 7, that is one in [7, 8). One call answers it, as this runs every pass of every script: the interpreter
/// gives 0 for an empty stack and for anything that is not a number. The comparison stays in double: a script
/// yielding 1e300 or NaN must not reach an undefined conversion to an integer.
bool AsksForNextPass(lua_State* thread)
{
    const lua_Number first = lua_tonumber(thread, 1);
    return first >= 7.0 && first < 8.0;
}

} // namespace

CPLuaScript::CPLuaScript() = default;

CPLuaScript::~CPLuaScript()
{
    CloseState();
}

bool CPLuaScript::Start()
{
    if (!IPRunnable::Start())
        return false;
    m_finished = false;
    if (m_state)
        KeepScriptHeapFloor(m_stateInfo);
    return true;
}

void CPLuaScript::Update()
{
    if (m_finished || m_resuming)
        return;
    // Both looked at before the thread: the state of a body that can never run is let go, and a new start of its
    // script is still killed with the reason.
    if (m_loadFailed) {
        Finish(true, "did not compile", m_loadError.c_str());
        LetEndedStateGo();
        return;
    }
    if (m_bodyEnded) {
        // The interpreter would resume a returned body as if it were new; the script is dead instead.
        Finish(true, "cannot resume dead coroutine", "");
        return;
    }
    if (!m_thread)
        return;
    const ScriptHeldAccountScope held(m_held);
    lua_State* outer = BeginBudgetedPass(m_stateInfo, m_thread);
    // Before the script runs, and on the pass's clock: a long collection of a large heap is the script's own time.
    KeepScriptHeapWithinRoom(m_state, m_stateInfo);
    m_resuming = true;
    const int status = lua_resume(m_thread, 0);
    m_resuming = false;
    EndBudgetedPass(m_stateInfo, outer);
    if (status == LUA_YIELD || status == 0) {
        m_bodyEnded = status == 0;
        m_finished = !(status == LUA_YIELD && m_stateInfo.updateYield) && !AsksForNextPass(m_thread);
    } else {
        m_bodyEnded = true;
        // The error value is at the top of the thread's stack. Only a text kills the task; any other value
        // just finishes it.
        if (lua_type(m_thread, -1) == LUA_TSTRING)
            Finish(true, "failed", lua_tostring(m_thread, -1));
        else
            Finish(false, "failed with an error value that is not a text", "");
    }
    lua_settop(m_thread, 0);
    if (m_bodyEnded) {
        // A body that has returned never runs again: its floor and its heap go back to the others.
        ReleaseScriptHeapFloor(m_stateInfo);
        LetEndedStateGo();
    }
}

HRESULT CPLuaScript::Load(const std::string& name)
{
    m_name = name;
    std::string code;
    if (Failed(ReadSource(name, code)))
        return E_FAIL;
    return LoadCode(name, code);
}

HRESULT CPLuaScript::ReadSource(const std::string& name, std::string& code)
{
    DataFile file("Data\\Scripts\\" + name + ".lua", kScriptFileLimit);
    if (Failed(file.Load())) {
        LogError("Script %s: cannot load %s", name.c_str(), file.GetPath().c_str());
        return E_FAIL;
    }
    code.assign(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetLength()));
    return S_OK;
}

HRESULT CPLuaScript::LoadCode(const std::string& name, std::string_view code)
{
    m_name = name;
    m_code.assign(code);
    CloseState();
    m_loadFailed = false;
    m_bodyEnded = false;
    m_loadError.clear();
    if (!CreateState())
        return E_FAIL;
    if (IsPrecompiledChunk(m_code)) {
        m_loadFailed = true;
        m_loadError = "precompiled chunks are refused";
        return S_OK;
    }
    if (luaL_loadbuffer(m_thread, m_code.data(), m_code.size(), m_name.c_str()) != 0) {
        m_loadFailed = true;
        m_loadError = lua_type(m_thread, -1) == LUA_TSTRING ? lua_tostring(m_thread, -1) : "";
        lua_settop(m_thread, 0);
        return S_OK;
    }
    // Scripts name their own task through this global; it always holds the IPObject address, as every handle.
    if (lua_cpcall(m_state, SetGlobalObject, static_cast<IPObject*>(this)) != 0) {
        m_loadFailed = true;
        m_loadError = "out of memory";
        lua_settop(m_state, 0);
    }
    return S_OK;
}

bool CPLuaScript::PushCommand(ScriptCommand command)
{
    const size_t bytes = command.Bytes();
    if (bytes > kMaxQueuedBytes - m_queuedBytes) {
        if (!m_fullLogged)
            LogError("Script %s: command \"%s\" refused: the queue holds %zu bytes of unread commands and may hold "
                     "%zu",
                     m_name.c_str(), Excerpt(command.name).c_str(), m_queuedBytes, kMaxQueuedBytes);
        m_fullLogged = true;
        return false;
    }
    if (m_commands.size() >= kMaxQueuedCommands) {
        // The oldest unread command is the back one, or the one in front of it while the back one is current.
        const auto oldest = m_hasCurrent ? m_commands.end() - 2 : m_commands.end() - 1;
        m_queuedBytes -= oldest->Bytes();
        m_commands.erase(oldest);
        if (!m_overflowLogged) {
            LogError("Script %s: more than %zu commands queued; dropping the oldest unread ones", m_name.c_str(),
                     kMaxQueuedCommands);
            m_overflowLogged = true;
        }
    }
    m_queuedBytes += bytes;
    m_commands.push_front(std::move(command));
    return true;
}

bool CPLuaScript::NextCommand()
{
    if (m_commands.empty())
        return false;
    if (m_hasCurrent) {
        m_queuedBytes -= m_commands.back().Bytes();
        m_commands.pop_back();
    }
    m_hasCurrent = !m_commands.empty();
    if (!m_hasCurrent)
        m_fullLogged = false;
    return m_hasCurrent;
}

bool CPLuaScript::CreateState()
{
    // No pass of a script may run untimed.
    if (!StartPassWatch()) {
        LogError("Script %s: the thread that times the scripts' passes cannot start", m_name.c_str());
        return false;
    }
    if (m_held)
        m_held->Retire();
    m_held = std::make_shared<ScriptHeldAccount>();
    m_stateInfo.name = m_name.c_str();
    m_stateInfo.sharesHeaps = m_name != kReservedHeapScript;
    if (!m_stateInfo.sharesHeaps)
        m_held->Reserve(); // the menus' and the game's script makes its screens whatever the others hold
    m_state = NewScriptState(&m_stateInfo);
    if (!m_state) {
        LogError("Script %s: cannot create a Lua state", m_name.c_str());
        return false;
    }
    lua_atpanic(m_state, Panic);
    SetUp setUp;
    if (lua_cpcall(m_state, SetUpState, &setUp) != 0) {
        LogError("Script %s: cannot set up its Lua state: %s", m_name.c_str(),
                 lua_type(m_state, -1) == LUA_TSTRING ? lua_tostring(m_state, -1) : "");
        CloseState();
        return false;
    }
    m_thread = setUp.thread;
    m_stateInfo.thread = m_thread;
    return true;
}

void CPLuaScript::CloseState()
{
    if (m_state) {
        ForgetBudgetedState(m_state);
        lua_close(m_state);
    }
    m_state = nullptr;
    m_thread = nullptr;
    m_stateInfo.thread = nullptr;
    if (m_held)
        m_held->Retire();
    m_held.reset();
}

void CPLuaScript::LetEndedStateGo()
{
    // Nothing outside this object reaches into the state: the engine talks to the script through its queue, which
    // lives here, and holds no reference into the heap. Only a host that reads the globals it left keeps it.
    if (!s_keepEndedStates)
        CloseState();
}

void CPLuaScript::Finish(bool kill, const char* why, const char* message)
{
    m_finished = true;
    // Ended by an error: the script makes nothing more until a new start gives it a new account and a new floor.
    if (m_held)
        m_held->Retire();
    ReleaseScriptHeapFloor(m_stateInfo);
    if (kill)
        SetKilled(true);
    LogError("Script %s %s%s%s", m_name.c_str(), why, *message ? ": " : "", Excerpt(message).c_str());
}
