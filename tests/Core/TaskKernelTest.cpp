#include "Core/ConfigRegistry.h"
#include "Core/MessageSource.h"
#include "Core/ObjUpdater.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

/// A task that writes its name to a shared log on every operation the kernel calls.
struct Probe : IPRunnable {
    Probe(Log& log, std::string name, int32_t priority) : log(log), name(std::move(name)) { SetPriority(priority); }

    void Update() override
    {
        log.push_back(name);
        if (onUpdate)
            onUpdate(*this);
    }
    void Stop() override
    {
        log.push_back(name + ":stop");
        IPRunnable::Stop();
    }
    void Suspend() override { log.push_back(name + ":suspend"); }
    void Resume() override { log.push_back(name + ":resume"); }
    int32_t TaskKind() const override { return 1; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Probe"; }

    Log& log;
    std::string name;
    std::function<void(Probe&)> onUpdate;
};

/// Window messages fed from a queue; "quit" is the quit message, anything else is dispatched through onDispatch.
struct FakeMessages : MessageSource {
    bool Peek() override { return !queue.empty(); }
    bool Take() override
    {
        taken.push_back(queue.front());
        queue.pop_front();
        return taken.back() == "quit";
    }
    void Dispatch() override
    {
        if (onDispatch)
            onDispatch(taken.back());
    }

    std::deque<std::string> queue;
    Log taken;
    std::function<void(const std::string&)> onDispatch;
};

class TaskKernelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_appActive = true;
        g_frameTime = 0.0f;
    }
    void TearDown() override
    {
        g_appActive = true;
        TaskKernel::SetClearBatchListsHook({});
    }

    Probe& Make(const std::string& name, int32_t priority)
    {
        probes.push_back(std::make_unique<Probe>(log, name, priority));
        return *probes.back();
    }
    Probe& Add(const std::string& name, int32_t priority)
    {
        Probe& probe = Make(name, priority);
        EXPECT_TRUE(kernel.AddTask(&probe));
        return probe;
    }
    /// The log of one pass.
    Log Pass()
    {
        log.clear();
        EXPECT_TRUE(kernel.Pass());
        return log;
    }
    std::vector<std::string> NamesOf(const std::vector<IPRunnable*>& tasks)
    {
        std::vector<std::string> names;
        for (IPRunnable* task : tasks)
            names.push_back(static_cast<Probe*>(task)->name);
        return names;
    }
    /// Passes until the loop ends; the count, or -1 when it is still going after `limit` passes.
    int PassesUntilEnd(int limit = 20)
    {
        for (int i = 0; i < limit; ++i)
            if (!kernel.Pass())
                return i;
        return -1;
    }

    Log log;
    std::vector<std::unique_ptr<Probe>> probes; // declared before the kernel: tasks outlive its lists
    TaskKernel kernel;
};

using Names = std::vector<std::string>;

TEST_F(TaskKernelTest, TasksRunInPriorityOrderAndEqualPrioritiesInOrderOfEntry)
{
    EXPECT_EQ(GetTaskKernel(), &kernel);
    Probe& a = Add("20a", 20);
    Add("10", 10);
    Add("20b", 20);
    EXPECT_EQ(Pass(), (Names{"10", "20a", "20b"}));

    // Already running: Start refuses, nothing is inserted.
    EXPECT_FALSE(kernel.AddTask(&a));
    EXPECT_FALSE(kernel.AddTask(CountedPtr<IPRunnable>()));
    EXPECT_EQ(NamesOf(kernel.RunningTasks()), (Names{"10", "20a", "20b"}));
}

TEST_F(TaskKernelTest, SuspendAndResume)
{
    Probe& a = Add("a", 20);
    Add("b", 20);
    Add("c", 30);
    Probe& stray = Make("stray", 20);

    // Tasks not in the expected list are ignored without calling them.
    kernel.SuspendTask(&stray);
    kernel.ResumeTask(&a);
    kernel.ResumeTask(CountedPtr<IPRunnable>());
    EXPECT_TRUE(log.empty());

    kernel.SuspendTask(&a);
    EXPECT_EQ(log, (Names{"a:suspend"}));
    EXPECT_EQ(NamesOf(kernel.SuspendedTasks()), (Names{"a"}));
    EXPECT_EQ(Pass(), (Names{"b", "c"}));

    // Back behind the task of equal priority that stayed.
    log.clear();
    kernel.ResumeTask(&a);
    EXPECT_EQ(log, (Names{"a:resume"}));
    EXPECT_TRUE(kernel.SuspendedTasks().empty());
    EXPECT_TRUE(a.IsRunning());
    EXPECT_EQ(Pass(), (Names{"b", "a", "c"}));
}

TEST_F(TaskKernelTest, TaskAddedByAnUpdateRunsThisPassWhenBehindTheVisitedTask)
{
    struct Case {
        int32_t priority;
        Names firstPass, secondPass;
    };
    const Case cases[] = {
        {30, {"adder", "new"}, {"adder", "new"}},
        {20, {"adder", "new"}, {"adder", "new"}}, // equal priority goes behind
        {10, {"adder"}, {"new", "adder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        log.clear();
        Probe adder(log, "adder", 20);
        Probe added(log, "new", c.priority);
        TaskKernel k; // after the tasks: its lists release them when it goes
        adder.onUpdate = [&](Probe&) {
            if (!added.IsRunning())
                k.AddTask(&added);
        };
        k.AddTask(&adder);
        ASSERT_TRUE(k.Pass());
        EXPECT_EQ(log, c.firstPass);
        log.clear();
        ASSERT_TRUE(k.Pass());
        EXPECT_EQ(log, c.secondPass);
    }
}

TEST_F(TaskKernelTest, AnUpdateMayChangeItselfOrItsFollowerAndTheVisitGoesOn)
{
    struct Case {
        const char* name;
        std::function<void(TaskKernel&, Probe& self, Probe& follower)> act;
        Names firstPass, secondPass, running, suspended;
    };
    const Case cases[] = {
        {"suspend itself", [](TaskKernel& k, Probe& self, Probe&) { k.SuspendTask(&self); },
         {"a", "b", "b:suspend", "c", "d"}, {"a", "c", "d"}, {"a", "c", "d"}, {"b"}},
        {"remove itself", [](TaskKernel& k, Probe& self, Probe&) { k.RemoveTask(&self); },
         {"a", "b", "c", "d"}, {"a", "c", "d"}, {"a", "c", "d"}, {}},
        // The visit has passed it: stopped and dropped on the next pass.
        {"kill itself", [](TaskKernel&, Probe& self, Probe&) { self.SetKilled(true); },
         {"a", "b", "c", "d"}, {"a", "b:stop", "c", "d"}, {"a", "c", "d"}, {}},
        // Not yet visited: stopped in the same pass.
        {"kill its follower", [](TaskKernel&, Probe&, Probe& follower) { follower.SetKilled(true); },
         {"a", "b", "c:stop", "d"}, {"a", "b", "d"}, {"a", "b", "d"}, {}},
        {"remove its follower", [](TaskKernel& k, Probe&, Probe& follower) { k.RemoveTask(&follower); },
         {"a", "b", "d"}, {"a", "b", "d"}, {"a", "b", "d"}, {}},
        {"suspend its follower", [](TaskKernel& k, Probe&, Probe& follower) { k.SuspendTask(&follower); },
         {"a", "b", "c:suspend", "d"}, {"a", "b", "d"}, {"a", "b", "d"}, {"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Probe a(log, "a", 10), b(log, "b", 20), follower(log, "c", 30), d(log, "d", 40);
        TaskKernel k;
        bool acted = false;
        b.onUpdate = [&](Probe& self) {
            if (!acted)
                c.act(k, self, follower);
            acted = true;
        };
        for (Probe* p : {&a, &b, &follower, &d})
            k.AddTask(p);
        ASSERT_TRUE(k.Pass());
        EXPECT_EQ(log, c.firstPass);
        log.clear();
        ASSERT_TRUE(k.Pass());
        EXPECT_EQ(log, c.secondPass);
        EXPECT_EQ(NamesOf(k.RunningTasks()), c.running);
        EXPECT_EQ(NamesOf(k.SuspendedTasks()), c.suspended);
    }
}

TEST_F(TaskKernelTest, KillAllTasksThenOnePassEmptiesTheListAndTheNextPassEndsTheLoop)
{
    Add("a", 10);
    Add("b", 20);
    Probe& held = Add("held", 30);
    kernel.SuspendTask(&held);
    log.clear();

    kernel.KillAllTasks();
    EXPECT_EQ(Pass(), (Names{"a:stop", "b:stop"}));
    EXPECT_TRUE(kernel.RunningTasks().empty());
    EXPECT_FALSE(held.IsKilled()); // suspended tasks are not marked
    EXPECT_EQ(NamesOf(kernel.SuspendedTasks()), (Names{"held"}));
    EXPECT_FALSE(kernel.Pass());
}

TEST_F(TaskKernelTest, RunEndsWhenTheLastTaskIsDroppedThenEmptiesTheBatchListsAndReleasesTheSettings)
{
    ConfigRegistry settings;
    CPDator* bloom = settings.Find("bloom");
    ASSERT_NE(bloom, nullptr);
    bloom->AddRef(); // a mark: releasing the setting's holder zeroes the count
    int hookCalls = 0;
    TaskKernel::SetClearBatchListsHook([&] {
        ++hookCalls;
        log.push_back("clear batches");
        EXPECT_GT(bloom->UseCount(), 0); // the bindings are released only after the batches
    });
    Probe& a = Add("a", 10);
    Add("b", 20);
    int passes = 0;
    a.onUpdate = [&](Probe&) {
        if (++passes == 3)
            kernel.KillAllTasks();
    };
    EXPECT_EQ(kernel.Run(), 0);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(bloom->UseCount(), 0);
    EXPECT_NE(settings.Find("bloom"), nullptr); // still reachable by name for writing the file
    // Killed during the third pass: b, not yet visited, stops in that pass, a in the next.
    EXPECT_EQ(Log(log.end() - 4, log.end()), (Names{"a", "b:stop", "a:stop", "clear batches"}));

    // Without a hook the loop ends all the same.
    TaskKernel::SetClearBatchListsHook({});
    EXPECT_EQ(kernel.Run(), 0);
}

TEST_F(TaskKernelTest, WhileInactiveNothingRunsTheFrameTimeIsZeroAndTheLoopGoesOn)
{
    Probe& a = Add("a", 10);
    g_appActive = false;
    g_frameTime = 0.25f;
    a.SetKilled(true);
    EXPECT_TRUE(Pass().empty()); // neither Update nor Stop
    EXPECT_EQ(g_frameTime, 0.0f);

    kernel.RemoveTask(&a);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(kernel.Pass()); // an empty list does not end an inactive loop

    g_appActive = true;
    EXPECT_FALSE(kernel.Pass());
}

TEST_F(TaskKernelTest, OneMessagePerPassAndNoneAfterTheQuit)
{
    FakeMessages messages;
    messages.queue = {"one", "two", "quit", "late"};
    Log dispatched;
    messages.onDispatch = [&](const std::string& m) { dispatched.push_back(m); };
    kernel.SetMessageSource(&messages);
    Probe& a = Add("a", 10);

    EXPECT_EQ(Pass(), (Names{"a"}));
    EXPECT_EQ(dispatched, (Names{"one"}));
    Pass();
    Pass();
    EXPECT_EQ(dispatched, (Names{"one", "two", "quit"})); // the quit is dispatched too
    // The task still runs after the quit; the loop ends once it is gone.
    EXPECT_EQ(Pass(), (Names{"a"}));
    EXPECT_EQ(messages.taken, (Names{"one", "two", "quit"}));
    a.SetKilled(true);
    EXPECT_EQ(Pass(), (Names{"a:stop"}));
    EXPECT_FALSE(kernel.Pass());
    EXPECT_EQ(messages.queue, std::deque<std::string>{"late"});
}

TEST_F(TaskKernelTest, AWindowClosedWhileMinimisedEndsTheLoop)
{
    FakeMessages messages;
    kernel.SetMessageSource(&messages);
    Probe& timer = Add("timer", 10);
    Add("script", 20);
    Add("render", 10000);
    // What the window procedure does: minimising suspends the timer and deactivates; closing posts the
    // quit (taken on a later pass) and kills every running task.
    messages.onDispatch = [&](const std::string& m) {
        if (m == "minimise") {
            kernel.SuspendTask(&timer);
            g_appActive = false;
        } else if (m == "close") {
            messages.queue.push_back("quit");
            kernel.KillAllTasks();
        }
    };
    messages.queue = {"minimise", "close"};
    log.clear();
    EXPECT_EQ(PassesUntilEnd(), 3);
    EXPECT_EQ(log, (Names{"timer:suspend", "script:stop", "render:stop"}));
    EXPECT_TRUE(kernel.RunningTasks().empty());
    EXPECT_FALSE(g_appActive);
}

TEST_F(TaskKernelTest, StoppedAndAddedAgainWithinAPassIsListedOnce)
{
    // A script pauses and restarts the timer in one update: the stale entry must not make it run twice.
    Probe& timer = Add("timer", 10);
    Probe& script = Add("script", 20);
    script.onUpdate = [&](Probe&) {
        timer.Stop();
        kernel.AddTask(&timer);
    };
    Pass();
    script.onUpdate = nullptr;
    EXPECT_EQ(Pass(), (Names{"timer", "script"}));

    // The same for a task stopped while suspended.
    kernel.SuspendTask(&timer);
    timer.Stop();
    EXPECT_TRUE(kernel.AddTask(&timer));
    EXPECT_TRUE(kernel.SuspendedTasks().empty());
    EXPECT_EQ(Pass(), (Names{"timer", "script"}));
}

TEST_F(TaskKernelTest, DestructionDropsTheTasksWithoutStoppingThem)
{
    Probe& a = Make("a", 10);
    {
        TaskKernel other;
        EXPECT_EQ(GetTaskKernel(), &other);
        other.AddTask(&a);
    }
    EXPECT_EQ(GetTaskKernel(), nullptr);
    EXPECT_TRUE(a.IsRunning());
    EXPECT_TRUE(log.empty());
}

struct Level : IPObject {
    void FrameUpdate() { ++updates; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Level"; }
    int updates = 0;
};

TEST_F(TaskKernelTest, ObjectUpdaterCallsItsMemberFunctionEachPass)
{
    Level level;
    CPObjUpdater updater(0, &level, &Level::FrameUpdate);
    updater.SetPriority(500);
    EXPECT_EQ(updater.TaskKind(), 0);
    EXPECT_EQ(updater.TypeName(), "CPObjUpdater");
    EXPECT_EQ(updater.Target(), &level);
    EXPECT_FALSE(updater.Clone());
    EXPECT_TRUE(kernel.AddTask(&updater));
    kernel.Pass();
    kernel.Pass();
    EXPECT_EQ(level.updates, 2);
    kernel.RemoveTask(&updater); // the kernel must not keep a pointer to a task about to be destroyed

    CPObjUpdater idle(7, static_cast<Level*>(nullptr), &Level::FrameUpdate);
    EXPECT_EQ(idle.TaskKind(), 7);
    idle.Update(); // no target: nothing to call
}

} // namespace
