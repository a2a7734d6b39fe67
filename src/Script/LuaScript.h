#pragma once
// One game script: a task that runs one Lua chunk as a coroutine in a sandboxed Lua state of its own. The kernel
// resumes it once per pass; the script gives the rest of the pass back by calling the script function Update.
// Other parts of the engine talk to it through its queue of commands (see ScriptManager).

#include "Core/Object.h"
#include "Base/Result.h"
#include "Script/ScriptCommand.h"
#include "Script/ScriptHeldMemory.h"
#include "Script/ScriptSandbox.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

struct lua_State;

class CPLuaScript : public IPRunnable {
public:
    CPLuaScript();
    /// Closes the Lua state.
    ~CPLuaScript() override;
    CPLuaScript(const CPLuaScript&) = delete;
    CPLuaScript& operator=(const CPLuaScript&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPLuaScript-" + m_name; }
    /// Refused while running; otherwise also clears finished, so the coroutine is resumed again.
    bool Start() override;
    /// Resumes the coroutine until it yields; see the .cpp for how the outcome is read.
    void Update() override;
    int32_t TaskKind() const override { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }

    /// Loads "Data\Scripts\<name>.lua" through the data files (disk first, then the packs). E_FAIL (logged) when
    /// the file cannot be read; a chunk that does not compile still loads and is killed at its first Update.
    HRESULT Load(const std::string& name);
    /// The same with the script's code given instead of read.
    HRESULT LoadCode(const std::string& name, std::string_view code);
    /// Reads the file that Load would into `code`, compiling nothing: E_FAIL (logged) when it cannot be read.
    static HRESULT ReadSource(const std::string& name, std::string& code);

    const std::string& GetName() const { return m_name; }
    bool IsFinished() const { return m_finished; }
    /// Whether the state of a body that has ended (returned, failed, or never compiled) stays, for a host that reads
    /// what scripts left in their globals, such as a test driver: it then stays, and its heap counted, until its
    /// script is loaded anew or deleted. The game never sets it: a state closes as soon as its body can never run
    /// again, so that its heap goes back to the other scripts at once, and what the script made in the engine stays.
    static void SetKeepEndedStates(bool keep) { s_keepEndedStates = keep; }
    bool HasThread() const { return m_thread != nullptr; }
    /// Null once the body has ended and its state has closed (SetKeepEndedStates).
    lua_State* GetState() const { return m_state; }

    /// Queues a command at the front; the script takes commands from the back, so it reads them oldest first.
    /// False (the first time until the queue empties, logged) when its bytes would take the queue past
    /// kMaxQueuedBytes; the command is then dropped.
    bool PushCommand(ScriptCommand command);
    /// Drops the current command (the back one) if any, then makes the new back command current;
    /// false when none is left.
    bool NextCommand();
    /// The command the script is working on, or null.
    const ScriptCommand* GetCurrentCommand() const { return m_hasCurrent ? &m_commands.back() : nullptr; }
    size_t QueuedCommands() const { return m_commands.size(); }
    size_t QueuedBytes() const { return m_queuedBytes; }

    /// A queue this long drops its oldest unread command for each new one: a script that never reads its
    /// commands (one that has finished keeps its running flag) would otherwise grow without end.
    static constexpr size_t kMaxQueuedCommands = 4096;
    /// The queue's bytes are bounded too: commands live outside the script's memory limit, and a few huge ones
    /// would otherwise take the process's memory long before their count is reached.
    static constexpr size_t kMaxQueuedBytes = size_t(4) << 20;

private:
    bool CreateState();
    void CloseState();
    void LetEndedStateGo();
    void Finish(bool kill, const char* why, const char* message);

    int32_t m_kind = 0;              ///< 1 level, 2 interface, 3 system, 0 for any other word of the list
    std::string m_name;
    std::string m_code;              ///< the script file's bytes
    lua_State* m_state = nullptr;
    lua_State* m_thread = nullptr;   ///< the coroutine, anchored in the state's registry
    ScriptStateInfo m_stateInfo;     ///< the state's allocation total and instruction count
    /// What the engine holds for the state; made with the state, and alive after it while anything is charged to it.
    std::shared_ptr<ScriptHeldAccount> m_held;
    bool m_finished = true;          ///< while set, Update does nothing
    bool m_loadFailed = false;       ///< the chunk did not compile: killed at the first Update
    bool m_bodyEnded = false;        ///< the coroutine returned or failed: it can never be resumed again
    bool m_resuming = false;         ///< inside lua_resume: a nested Update must not touch the running thread
    std::string m_loadError;         ///< why the chunk did not compile
    std::deque<ScriptCommand> m_commands;
    bool m_hasCurrent = false;       ///< the back command is the current one
    bool m_overflowLogged = false;
    size_t m_queuedBytes = 0;        ///< the Bytes() of every queued command, the current one included
    bool m_fullLogged = false;       ///< a refusal for bytes was logged since the queue was last empty
    static inline bool s_keepEndedStates = false;
};
