#pragma once
// Recording fakes for the application's tests: a service table whose singletons and tasks write what happens to
// them into one event list, a window system whose messages are scripted (one taken per pass of the loop), and a
// game folder written by the test. The singletons are made through the program's own EngineSingletons; at teardown
// it deletes what the run left behind, and the live-object registry must hold what it held before.

#include "App/AppPlatform.h"
#include "App/AppServices.h"
#include "App/Application.h"
#include "App/EngineSingletons.h"
#include "Platform/Dialogs/DialogModel.h"
#include "Core/ConfigRegistry.h"
#include "Base/Log.h"
#include "Core/PackArchive.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Script/LuaScript.h"
#include "Script/ScriptManager.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct Recorder {
    std::vector<std::string> events;
    std::map<std::string, std::function<void()>> hooks; ///< run right after the event of that name

    void Add(const std::string& event)
    {
        events.push_back(event);
        if (const auto it = hooks.find(event); it != hooks.end())
            it->second();
    }
    bool Has(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

class FakeTask final : public IPRunnable {
public:
    FakeTask(Recorder& recorder, std::string name, int32_t kind, bool refuseStart)
        : m_recorder(recorder), m_name(std::move(name)), m_kind(kind), m_refuseStart(refuseStart)
    {
    }
    bool Start() override
    {
        m_recorder.Add("start " + m_name + " " + std::to_string(Priority()));
        return !m_refuseStart && IPRunnable::Start();
    }
    void Update() override { ++updates; }
    void Stop() override
    {
        m_recorder.Add("stop " + m_name);
        IPRunnable::Stop();
    }
    int32_t TaskKind() const override { return m_kind; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return m_name; }

    int updates = 0;

private:
    Recorder& m_recorder;
    std::string m_name;
    int32_t m_kind;
    bool m_refuseStart;
};

/// A service table of recording fakes. A singleton's deletion is recorded only while it exists.
class FakeServices {
public:
    explicit FakeServices(Recorder& recorder) : m_recorder(recorder) {}

    bool refuseRenderer = false;
    bool refuseInput = false;
    bool withShotPool = false; ///< the table's optional shot pool, a task "CPShotPool"
    ActionTable actions; ///< what the input task hands to the Actions.cfg writer

    FakeTask* Task(const std::string& name) const
    {
        for (const auto& task : m_tasks)
            if (task->TypeName() == name)
                return task.get();
        return nullptr;
    }

    AppServices Table()
    {
        AppServices s;
        s.materialManager = Singleton("MaterialManager");
        s.descriptionManager = Singleton("DescriptionManager");
        s.soundSystem = Singleton("SoundSystem");
        s.animationCache = Singleton("AnimationCache");
        s.gameData = Singleton("CPGameData");
        s.loadStrings = [this] { m_recorder.Add("load strings"); };
        s.createMusic = MakeTask("CPMusic", 3, nullptr);
        s.createRenderer = MakeTask("CPRender", 3, &refuseRenderer);
        s.createParticles = MakeTask("CPParticlesManager", 1, nullptr);
        s.createInput = MakeTask("CNInput", 3, &refuseInput);
        s.initSound = [this](void* window) { m_recorder.Add(window ? "init sound" : "init sound without window"); };
        s.drawLoadingScreen = [this](int percent) {
            m_recorder.Add("loading " + std::to_string(percent) + " (" +
                           std::to_string(GetTaskKernel()->RunningTasks().size()) + " tasks)");
        };
        s.resetDevice = [this] { m_recorder.Add("reset device"); };
        s.inputActions = [this] {
            m_recorder.Add("input actions");
            return actions;
        };
        s.computerCars = Singleton("AI_Task");
        s.physics = Singleton("CPPhysics");
        s.fontManager = Singleton("FontManager");
        s.loadFonts = [this] { m_recorder.Add("load fonts"); };
        s.clearSounds = [this] { m_recorder.Add("clear sounds"); };
        s.releaseTasks = [] {}; // the tasks live as long as this table
        if (withShotPool)
            s.shotPool = {MakeTask("CPShotPool", 1, nullptr), [this] { m_recorder.Add("delete CPShotPool"); }};
        return s;
    }

private:
    SingletonService Singleton(const std::string& name)
    {
        return {[this, name] {
                    m_alive.insert(name);
                    m_recorder.Add("create " + name);
                },
                [this, name] {
                    if (m_alive.erase(name))
                        m_recorder.Add("delete " + name);
                }};
    }
    /// `refuse`: the flag, read when the task is made, that makes its Start refuse; null for never.
    std::function<CountedPtr<IPRunnable>()> MakeTask(const std::string& name, int32_t kind, const bool* refuse)
    {
        return [this, name, kind, refuse] {
            m_tasks.push_back(std::make_unique<FakeTask>(m_recorder, name, kind, refuse && *refuse));
            return CountedPtr<IPRunnable>(m_tasks.back().get());
        };
    }

    Recorder& m_recorder;
    std::set<std::string> m_alive;
    std::vector<std::unique_ptr<FakeTask>> m_tasks;
};

/// A window system whose messages are scripted. When the script is used up it closes the window itself a few
/// passes later, as a player would, so that every run ends.
class FakePlatform final : public AppPlatform {
public:
    explicit FakePlatform(Recorder& recorder) : m_recorder(recorder) {}

    std::optional<int> launcherChoice = 1000;
    bool windowFails = false;
    std::deque<WindowMessage> messages;
    int closeAfterPasses = 3; ///< passes without a scripted message before the fake closes the window; -1 never
    std::function<void()> eachPass; ///< called at the start of every pass that looks for a message

    std::optional<int> ShowLauncher(DialogModel& launcher) override
    {
        m_recorder.Add("launcher " + launcher.Title());
        return launcherChoice;
    }
    void* CreateMainWindow(const std::string& name, int width, int height, bool windowed) override
    {
        m_recorder.Add("window " + name + " " + std::to_string(width) + "x" + std::to_string(height) +
                       (windowed ? " windowed" : " borderless"));
        return windowFails ? nullptr : this;
    }
    bool PeekMessage() override
    {
        if (eachPass)
            eachPass();
        if (messages.empty() && closeAfterPasses >= 0 && ++m_idlePasses > closeAfterPasses) {
            messages.push_back(Message(WindowMessageKind::Close));
            closeAfterPasses = -1;
        }
        return !messages.empty();
    }
    WindowMessage TakeMessage() override
    {
        const WindowMessage message = messages.front();
        messages.pop_front();
        return message;
    }
    void PostQuit() override
    {
        m_recorder.Add("post quit");
        messages.push_back(Message(WindowMessageKind::Quit));
    }
    void Shutdown() override { m_recorder.Add("window system shut down"); }

    static WindowMessage Message(WindowMessageKind kind, bool minimized = false, bool active = false,
                                 uint8_t character = 0)
    {
        WindowMessage message;
        message.kind = kind;
        message.minimized = minimized;
        message.active = active;
        message.character = character;
        return message;
    }

private:
    Recorder& m_recorder;
    int m_idlePasses = 0;
};

/// A script that does nothing but keep running.
constexpr const char* kIdleScript = "while true do Update() end\n";

/// A script that appends each command it reads, as "name params,...", to seen.txt in the game folder.
constexpr const char* kCommandWriter = R"(
while true do
    while SetNextCommand(globalObject) do
        local f = io.open("seen.txt", "a")
        f:write(GetCurrentCommand(globalObject), " ", table.concat({GetCurrentParams(globalObject)}, ","), "\n")
        f:close()
    end
    Update()
end
)";

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallScriptHost();
        m_folder = std::make_unique<TempDir>();
        m_recorder = Recorder{};
        m_services = std::make_unique<FakeServices>(m_recorder);
        m_platform = std::make_unique<FakePlatform>(m_recorder);
        m_liveBefore = LiveObjects();
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder->Path());
        m_savedSettings = {Config::screenWidth, Config::screenHeight, Config::fullScreen, Config::startmenu};
        WriteGame("startmenu = 0\r\nscreenWidth = 800\r\nscreenHeight = 600\r\nfullScreen = 0\r\n", kIdleScript);
    }

    void TearDown() override
    {
        // Whatever the run left alive (a launcher "Exit" or a short teardown deletes only some singletons).
        m_engine.reset();
        m_table = {};
        m_services.reset();
        for (CPLuaScript* script : MadeByTest<CPLuaScript>())
            delete script;
        g_ending = false;
        g_appActive = true;
        std::tie(Config::screenWidth, Config::screenHeight, Config::fullScreen, Config::startmenu) = m_savedSettings;
        ClearPackArchives();
        GetPathResolver().SetRoot(m_oldRoot);
        m_folder.reset();

        std::string leftover;
        for (IPObject* object : LiveObjects())
            if (std::find(m_liveBefore.begin(), m_liveBefore.end(), object) == m_liveBefore.end())
                leftover += object->TypeName() + "; ";
        EXPECT_EQ(leftover, "") << "engine objects still alive after the test";
    }

    /// A game folder: config.cfg, the script list ("main" in the group "interface") and main.lua.
    void WriteGame(const std::string& config, const std::string& mainScript,
                   const std::string& list = "main t_system interface\n")
    {
        m_folder->Write("config.cfg", config);
        m_folder->Write("Data/Scripts/list.dat", list);
        m_folder->Write("Data/Scripts/main.lua", mainScript);
        GetPathResolver().ClearCache();
    }

    /// The singletons' owner over a fresh table of fakes; it lives until teardown.
    EngineSingletons& Engine()
    {
        m_table = m_services->Table();
        m_engine = std::make_unique<EngineSingletons>(m_table);
        return *m_engine;
    }

    /// Runs the application over the fakes; its exit status.
    int Run()
    {
        CPApplication application(Engine(), *m_platform);
        return application.Run();
    }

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

    bool TimerSuspended() const
    {
        if (!GetTaskKernel() || !GetGlobalTimer())
            return false;
        const auto suspended = GetTaskKernel()->SuspendedTasks();
        return std::find(suspended.begin(), suspended.end(), GetGlobalTimer()) != suspended.end();
    }

    std::unique_ptr<TempDir> m_folder;
    Recorder m_recorder;
    std::unique_ptr<FakeServices> m_services;
    AppServices m_table;
    std::unique_ptr<EngineSingletons> m_engine;
    std::unique_ptr<FakePlatform> m_platform;

private:
    std::vector<IPObject*> m_liveBefore;
    std::filesystem::path m_oldRoot;
    std::tuple<int32_t, int32_t, int32_t, int32_t> m_savedSettings;
};
