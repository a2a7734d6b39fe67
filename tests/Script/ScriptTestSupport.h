#pragma once
// A game folder, a task kernel and scripts made from code for the script tests. At teardown the kernel goes
// first, then every object the test handed to the fixture; the live-object registry must then hold exactly what
// it held before the test (a leaked engine object stays reachable through the registry, so LeakSanitizer could
// not see it).

#include "Base/Log.h"
#include "Core/Object.h"
#include "Core/TaskKernel.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Script/LuaScript.h"
#include "Script/PassWatch.h"
#include "Script/ScriptManager.h"
#include "TestSupport/KeptEndedScriptStates.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// Ends the test program with a message when a case runs far longer than any bounded pass may, so that a hang
/// fails the run instead of stalling it.
class Watchdog {
public:
    explicit Watchdog(std::string what)
        : m_thread([this, what = std::move(what)] {
              std::unique_lock lock(m_mutex);
              if (!m_stopped.wait_for(lock, std::chrono::minutes(2), [this] { return m_done; })) {
                  std::fprintf(stderr, "watchdog: still running after 2 minutes: %s\n", what.c_str());
                  std::_Exit(1);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stopped.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_done = false;
    std::thread m_thread;
};

/// Holds the pass watch's time while it lives: nothing moves it but the test, so that a test of the instruction
/// budget never meets a deadline, and a test of a deadline meets it after the time the test gave, on any machine.
class HeldPassClock {
public:
    HeldPassClock() { SetPassWatchClock(Read); }
    ~HeldPassClock() { SetPassWatchClock(nullptr); }
    HeldPassClock(const HeldPassClock&) = delete;
    HeldPassClock& operator=(const HeldPassClock&) = delete;

    /// Moves the time on, then lets the watch look at it before returning: the watch has seen the new time then,
    /// whatever the machine's speed.
    static void Advance(std::chrono::nanoseconds step)
    {
        s_now.fetch_add(step.count());
        WaitForPassWatchLook();
    }
    static std::chrono::nanoseconds Now() { return std::chrono::nanoseconds(s_now.load()); }

    /// Engine functions a test registers for scripts: Tick(ms) moves the time on as a call of that length would.
    static int Tick(lua_State* L)
    {
        Advance(std::chrono::milliseconds(int64_t(luaL_checknumber(L, 1))));
        return 0;
    }

private:
    static int64_t Read() { return s_now.load(); }
    static inline std::atomic<int64_t> s_now{int64_t(1) << 40};
};

/// While it lives, moves the held time on by `step` at every look of the watch (the watch looks on its own every
/// few dozen milliseconds): for a pass whose work no engine call of the test's sees, and that only the deadline can
/// end. It moves the time `upTo` at most and then holds it still: how long one call under way takes on the machine
/// is no part of what such a test bounds, so the time stops short of the test's bound and the pass must end there.
class PassClockTicker {
public:
    PassClockTicker(std::chrono::milliseconds step, std::chrono::nanoseconds upTo)
        : m_thread([this, step, upTo] {
              const std::chrono::nanoseconds start = HeldPassClock::Now();
              while (!m_stop.load()) {
                  if (HeldPassClock::Now() - start + step <= upTo)
                      HeldPassClock::Advance(step);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~PassClockTicker()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

/// A script that records every command it reads as name(param|param) in its global `log`.
inline constexpr const char* kCommandLogScript = R"(
    log = ''
    while true do
        while SetNextCommand(globalObject) do
            log = log .. GetCurrentCommand(globalObject) .. '(' .. table.concat({ GetCurrentParams(globalObject) }, '|') .. ') '
        end
        Update()
    end
)";

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallScriptHost();
        m_liveBefore = LiveObjects();
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
        m_kernel = std::make_unique<TaskKernel>();
    }

    void TearDown() override
    {
        m_kernel.reset();
        for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it)
            delete *it;
        m_owned.clear();
        GetPathResolver().SetRoot(m_oldRoot);
        std::vector<IPObject*> left = LiveObjects();
        std::string leftover;
        for (IPObject* object : left)
            if (std::find(m_liveBefore.begin(), m_liveBefore.end(), object) == m_liveBefore.end())
                leftover += object->TypeName() + "; ";
        EXPECT_EQ(leftover, "") << "engine objects still alive after the test";
    }

    /// The fixture deletes the object at teardown, after the kernel.
    template <class T>
    T* Own(T* object)
    {
        m_owned.push_back(object);
        return object;
    }

    /// Takes an owned script out of the kernel and deletes it now, with its state: a loop of rows whose ended
    /// scripts the fixture keeps would otherwise fill the scripts' shared heaps.
    void Discard(CPLuaScript* script)
    {
        m_kernel->RemoveTask(CountedPtr<IPRunnable>(script));
        std::erase(m_owned, script);
        delete script;
    }

    /// A loaded script (not started).
    CPLuaScript* NewScript(const std::string& name, const std::string& code)
    {
        auto* script = Own(new CPLuaScript);
        EXPECT_EQ(script->LoadCode(name, code), S_OK);
        return script;
    }

    /// A loaded script added to the kernel.
    CPLuaScript* StartScript(const std::string& name, const std::string& code, int32_t priority = 5000)
    {
        CPLuaScript* script = NewScript(name, code);
        script->SetPriority(priority);
        EXPECT_TRUE(m_kernel->AddTask(script));
        return script;
    }

    /// A script "test" of `code` with the given objects as globals, started and run for one pass.
    CPLuaScript* Run(const std::string& code,
                     std::initializer_list<std::pair<const char*, const IPObject*>> objects = {})
    {
        CPLuaScript* script = NewScript("test", code);
        for (const auto& [name, object] : objects)
            SetGlobalObject(script, name, object);
        EXPECT_TRUE(m_kernel->AddTask(script));
        RunPasses(1);
        return script;
    }

    void RunPasses(int passes)
    {
        for (int i = 0; i < passes; ++i)
            m_kernel->Pass();
    }

    bool InKernel(IPRunnable* task) const
    {
        const auto running = m_kernel->RunningTasks();
        return std::find(running.begin(), running.end(), task) != running.end();
    }

    /// A global of the script's state as Lua's tostring shows it ("nil" when unset).
    static std::string Global(CPLuaScript* script, const char* name)
    {
        lua_State* L = script->GetState();
        lua_getglobal(L, "tostring");
        lua_getglobal(L, name);
        lua_call(L, 1, 1);
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    /// The body of a function that returns a text runs in a plain interpreter with all its libraries and in a
    /// script: both must give the same text.
    void ExpectTheLibrarysResults(const char* body)
    {
        // The same chunk name and lines in both, so that errors that name a place read the same. The body may call
        // show(...), which gives its values as one text, each as tostring makes it.
        const std::string code = std::string("results = (function() local function show(...) local all = { ... } "
                                             "for i = 1, select('#', ...) do all[i] = tostring(all[i]) end "
                                             "return table.concat(all, ' ') end ") +
                                 body + " end)()";
        lua_State* plain = luaL_newstate();
        luaL_openlibs(plain);
        ASSERT_EQ(luaL_loadbuffer(plain, code.data(), code.size(), "cases") || lua_pcall(plain, 0, 0, 0), 0)
            << lua_tostring(plain, -1);
        lua_getglobal(plain, "results");
        const std::string expected = lua_tostring(plain, -1);
        lua_close(plain);

        CPLuaScript* script = StartScript("cases", code);
        RunPasses(1);
        ASSERT_FALSE(script->IsKilled());
        EXPECT_EQ(Global(script, "results"), expected);
    }

    /// Hands a script an object handle as the global `name`, as the engine's functions push handles.
    static void SetGlobalObject(CPLuaScript* script, const char* name, const IPObject* object)
    {
        lua_pushlightuserdata(script->GetState(), const_cast<IPObject*>(object));
        lua_setglobal(script->GetState(), name);
    }

    static void SetGlobalText(CPLuaScript* script, const char* name, const std::string& text)
    {
        lua_pushlstring(script->GetState(), text.data(), text.size());
        lua_setglobal(script->GetState(), name);
    }

    /// Engine objects of class T that the test made and that still live.
    template <class T>
    std::vector<T*> MadeByTest() const
    {
        std::vector<T*> made;
        for (IPObject* object : LiveObjects())
            if (auto* typed = dynamic_cast<T*>(object))
                if (std::find(m_liveBefore.begin(), m_liveBefore.end(), object) == m_liveBefore.end())
                    made.push_back(typed);
        return made;
    }

    bool IsOwned(const IPObject* object) const
    {
        return std::find(m_owned.begin(), m_owned.end(), object) != m_owned.end();
    }

    TempDir m_folder;
    std::unique_ptr<TaskKernel> m_kernel;

private:
    /// The tests read what scripts left in their globals once they have ended.
    KeptEndedScriptStates m_keptStates;
    std::vector<IPObject*> m_liveBefore;
    std::vector<IPObject*> m_owned;
    std::filesystem::path m_oldRoot;
};
