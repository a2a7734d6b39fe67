#include "Core/TaskKernel.h"

#include "Core/ConfigRegistry.h"
#include "Core/MessageSource.h"
#include "Core/Timer.h"

#include <algorithm>
#include <utility>

bool g_appActive = true;

namespace {

TaskKernel* g_taskKernel = nullptr;

std::function<void()>& ClearBatchListsHook()
{
    static std::function<void()> hook;
    return hook;
}

/// Read at every pass: a plain pointer, set once before the loop.
void (*g_passBeginHook)() = nullptr;

} // namespace

void TaskKernel::SetPassBeginHook(void (*hook)())
{
    g_passBeginHook = hook;
}

TaskKernel::TaskKernel() : m_registration(&g_taskKernel, this, "TaskKernel") {}

TaskKernel::~TaskKernel()
{
    m_suspended.clear();
    m_running.clear();
}

TaskKernel* GetTaskKernel()
{
    return g_taskKernel;
}

void TaskKernel::SetClearBatchListsHook(std::function<void()> hook)
{
    ClearBatchListsHook() = std::move(hook);
}

bool TaskKernel::AddTask(const CountedPtr<IPRunnable>& task)
{
    if (!task || !task->Start())
        return false;
    // A task stopped but not yet dropped (stopped and added again within one pass) would otherwise be
    // listed twice and updated twice per pass.
    IPRunnable* raw = task.Get();
    EraseAll(m_running, raw);
    EraseAll(m_suspended, raw);
    InsertByPriority(CountedPtr<IPRunnable>(raw));
    return true;
}

void TaskKernel::SuspendTask(const CountedPtr<IPRunnable>& task)
{
    if (!task || std::find(m_running.begin(), m_running.end(), task) == m_running.end())
        return;
    // Work on the raw pointer: the argument may be one of the nodes about to be erased.
    IPRunnable* raw = task.Get();
    raw->Suspend();
    EraseAll(m_running, raw);
    m_suspended.push_back(CountedPtr<IPRunnable>(raw));
}

void TaskKernel::ResumeTask(const CountedPtr<IPRunnable>& task)
{
    if (!task || std::find(m_suspended.begin(), m_suspended.end(), task) == m_suspended.end())
        return;
    IPRunnable* raw = task.Get();
    raw->Resume();
    EraseAll(m_suspended, raw);
    InsertByPriority(CountedPtr<IPRunnable>(raw));
}

void TaskKernel::RemoveTask(const CountedPtr<IPRunnable>& task)
{
    if (!task)
        return;
    IPRunnable* raw = task.Get();
    EraseAll(m_running, raw);
    EraseAll(m_suspended, raw);
}

void TaskKernel::KillAllTasks()
{
    for (const auto& task : m_running)
        task->SetKilled(true);
}

std::vector<IPRunnable*> TaskKernel::RunningTasks() const
{
    std::vector<IPRunnable*> tasks;
    for (const auto& task : m_running)
        tasks.push_back(task.Get());
    return tasks;
}

std::vector<IPRunnable*> TaskKernel::SuspendedTasks() const
{
    std::vector<IPRunnable*> tasks;
    for (const auto& task : m_suspended)
        tasks.push_back(task.Get());
    return tasks;
}

void TaskKernel::InsertByPriority(const CountedPtr<IPRunnable>& task)
{
    // Behind every task of equal priority: tasks of one priority run in the order they entered.
    auto node = m_running.begin();
    while (node != m_running.end() && (*node)->Priority() <= task->Priority())
        ++node;
    m_running.insert(node, task);
}

void TaskKernel::EraseRunning(TaskList::iterator node)
{
    // The visit goes on with the node that follows the visited one when its Update returns, so erasing
    // the visited node moves the cursor on instead of leaving it dangling.
    if (m_visiting && node == m_cursor) {
        m_cursor = m_running.erase(node);
        m_cursorMoved = true;
    } else {
        m_running.erase(node);
    }
}

void TaskKernel::EraseAll(TaskList& list, IPRunnable* task)
{
    for (auto node = list.begin(); node != list.end();) {
        auto next = std::next(node);
        if (node->Get() == task) {
            if (&list == &m_running)
                EraseRunning(node);
            else
                list.erase(node);
        }
        node = next;
    }
}

void TaskKernel::Visit(bool updateTasks)
{
    m_visiting = true;
    m_cursor = m_running.begin();
    while (m_cursor != m_running.end()) {
        // A raw pointer, not a node reference: the task may remove its own node while it runs.
        IPRunnable* task = m_cursor->Get();
        m_cursorMoved = false;
        if (task->IsKilled()) {
            task->Stop();
            if (!m_cursorMoved)
                EraseRunning(m_cursor);
        } else if (updateTasks) {
            task->Update();
            if (!m_cursorMoved)
                ++m_cursor;
        } else {
            ++m_cursor;
        }
    }
    m_visiting = false;
}

bool TaskKernel::Pass()
{
    if (m_running.empty() && m_quitSeen)
        return false;

    // After the quit message no further message is fetched: the loop only winds down.
    if (!m_quitSeen && m_messages && m_messages->Peek()) {
        if (m_messages->Take())
            m_quitSeen = true;
        m_messages->Dispatch();
    }

    if (g_appActive) {
        if (m_running.empty())
            return false;
        if (g_passBeginHook)
            g_passBeginHook();
        Visit(true);
    } else {
        g_frameTime = 0.0f;
        // A window closed while minimised: no message comes any more that could make the application active,
        // so the killed tasks are stopped and dropped here (nothing is updated) and the loop can end.
        if (m_quitSeen)
            Visit(false);
    }
    CollectGarbage();
    return true;
}

int TaskKernel::Run()
{
    m_quitSeen = false;
    while (Pass()) {
    }
    if (auto& hook = ClearBatchListsHook())
        hook();
    if (ConfigRegistry* registry = GetConfigRegistry())
        registry->ReleaseBindings();
    return 0;
}
