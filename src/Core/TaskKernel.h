#pragma once
// The scheduler and owner of the main loop: running tasks are kept in ascending priority and updated once
// per pass. One instance, reached through GetTaskKernel(); it never deletes a task.

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

class MessageSource;

/// True while the application is active (the window procedure clears it while minimised); tasks run only then.
extern bool g_appActive;

class TaskKernel {
public:
    TaskKernel();
    virtual ~TaskKernel();
    TaskKernel(const TaskKernel&) = delete;
    TaskKernel& operator=(const TaskKernel&) = delete;

    /// Starts the task and inserts it behind every task of the same or lower priority.
    /// False for an empty pointer or a refused Start. A stale entry of the same task is dropped first.
    bool AddTask(const CountedPtr<IPRunnable>& task);
    /// Moves a running task to the end of the suspended list (calling its Suspend); others are ignored.
    void SuspendTask(const CountedPtr<IPRunnable>& task);
    /// Moves a suspended task back to its priority place (calling its Resume, not Start); others are ignored.
    void ResumeTask(const CountedPtr<IPRunnable>& task);
    /// Drops the task from both lists without calling any of its operations (before its owner deletes it).
    void RemoveTask(const CountedPtr<IPRunnable>& task);
    /// Marks every running task killed; the next pass stops and drops them. Suspended tasks are left alone.
    void KillAllTasks();

    /// The main loop: passes until no task is left, then the end-of-loop work. Returns 0.
    int Run();
    /// One pass of the main loop; false when the loop ends instead (no pass work is done then).
    bool Pass();

    /// Where the loop takes its messages from; none by default. Not owned.
    void SetMessageSource(MessageSource* source) { m_messages = source; }
    /// The main window's handle as the shell defines it; the renderer and the input task read it.
    void SetWindowHandle(void* window) { m_window = window; }
    void* WindowHandle() const { return m_window; }

    /// Called once after the loop, before the settings release their bindings, to empty every material's batch
    /// list. Filled by InstallRenderServices (Render/RenderInstaller.h); empty (nothing called) until then.
    static void SetClearBatchListsHook(std::function<void()> hook);
    /// Called at the start of every pass that updates the tasks, before the first of them: the scripts that run in
    /// one pass share one deadline, and their watch learns here where a pass begins. Filled by InstallScriptHost
    /// (Script/ScriptManager.h); null (nothing called) until then.
    static void SetPassBeginHook(void (*hook)());

    std::vector<IPRunnable*> RunningTasks() const;
    std::vector<IPRunnable*> SuspendedTasks() const;

private:
    using TaskList = std::list<CountedPtr<IPRunnable>>;

    void InsertByPriority(const CountedPtr<IPRunnable>& task);
    void EraseRunning(TaskList::iterator node);
    void EraseAll(TaskList& list, IPRunnable* task);
    void Visit(bool updateTasks);

    TaskList m_running;                   ///< ascending priority; equal priorities in order of entry
    TaskList m_suspended;                 ///< in order of suspension
    MessageSource* m_messages = nullptr;
    void* m_window = nullptr;
    bool m_quitSeen = false;              ///< the quit message was taken in this run
    bool m_visiting = false;              ///< a visit of the running list is in progress
    bool m_cursorMoved = false;           ///< the visited node was erased and the cursor already follows it
    TaskList::iterator m_cursor;          ///< the visited node while m_visiting
    ScopedRegistration<TaskKernel> m_registration; ///< last: set after the other members, cleared before
};

/// The kernel, or null when none exists.
TaskKernel* GetTaskKernel();
