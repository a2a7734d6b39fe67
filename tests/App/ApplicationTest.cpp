// Start-up and shutdown order, the failed start-ups, and the window procedure, over recording fakes.

#include "AppTestSupport.h"

#include "App/EntryPoint.h"
#include "Input/Input.h"
#include "Platform/Process/ProcessSpawner.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The events of a normal start-up up to the main loop, with the window of the default test folder.
const std::vector<std::string> kStartUp = {
    "create MaterialManager",
    "create DescriptionManager",
    "create SoundSystem",
    "create AnimationCache",
    "create CPGameData",
    "load strings",
    "window Vortaxa 800x600 windowed",
    "start CPMusic 12",
    "init sound",
    "start CPRender 10000",
    "loading 10 (2 tasks)",
    "loading 20 (3 tasks)", // the timer
    "loading 45 (4 tasks)", // the script "main"
    "start CPParticlesManager 9000",
    "loading 60 (5 tasks)",
    "create AI_Task",
    "create CPPhysics",
    "start CNInput 12",
    "loading 85 (6 tasks)",
    "create FontManager",
    "load fonts",
    "loading 100 (6 tasks)",
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(AppTest, StartUpAndShutdownRunInTheirFixedOrder)
{
    m_folder->Write("config.cfg", "startmenu = 0\r\nscreenWidth = 800\r\nscreenHeight = 600\r\nmyOwnKey = 5\r\n");
    m_services->actions.names = {"fire"};
    m_services->actions.bindings["fire"] = ActionBinding("Space", "Fire", false);

    // The running list once the loop has begun: priorities, and equal priorities in the order they were added.
    std::vector<std::string> running;
    m_platform->eachPass = [&] {
        if (running.empty())
            for (IPRunnable* task : GetTaskKernel()->RunningTasks())
                running.push_back(task->TypeName() + " " + std::to_string(task->Priority()));
    };
    // What is gone and what is written at each step of the shutdown.
    m_recorder.hooks["clear sounds"] = [&] {
        EXPECT_EQ(GetScriptManager(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(m_folder->Path() / "Actions.cfg"));
    };
    m_recorder.hooks["input actions"] = [&] {
        EXPECT_EQ(m_folder->Read("config.cfg").find("screenBPP"), std::string::npos) << "config.cfg written early";
    };
    m_recorder.hooks["delete CPPhysics"] = [&] {
        EXPECT_EQ(m_folder->Read("Actions.cfg"), "fire;Fire;Space;false\r\n");
        EXPECT_NE(m_folder->Read("config.cfg").find("screenBPP = 16\r\n"), std::string::npos);
    };
    m_recorder.hooks["delete MaterialManager"] = [] { EXPECT_NE(GetTaskKernel(), nullptr); };
    m_recorder.hooks["delete SoundSystem"] = [] {
        EXPECT_EQ(GetTaskKernel(), nullptr);
        EXPECT_EQ(GetConfigRegistry(), nullptr);
    };

    EXPECT_EQ(Run(), 0);

    EXPECT_EQ(m_recorder.events, Concat(kStartUp, {
                                                      // each pass that looks for a message keeps the bindings
                                                      // for an end the main thread would not come back from
                                                      "input actions",
                                                      "input actions",
                                                      "input actions",
                                                      "input actions", // the fake closes the window
                                                      "post quit",
                                                      "stop CPMusic",
                                                      "stop CNInput",
                                                      "stop CPParticlesManager",
                                                      "stop CPRender",
                                                      "input actions", // the pass that takes the quit
                                                      "delete FontManager",
                                                      "clear sounds",
                                                      "input actions",
                                                      "delete CPPhysics",
                                                      "delete AI_Task",
                                                      "delete DescriptionManager",
                                                      "delete CPGameData",
                                                      "delete AnimationCache",
                                                      "delete MaterialManager",
                                                      "delete SoundSystem",
                                                  }));
    EXPECT_EQ(running, (std::vector<std::string>{"CPGlobalTimer 10", "CPMusic 12", "CNInput 12", "CPLuaScript-main 20",
                                                 "CPParticlesManager 9000", "CPRender 10000"}));
    EXPECT_GT(m_services->Task("CPRender")->updates, 0);

    // 32 settings, then the key the file brought along, each "name = value" with CR LF.
    const std::vector<std::string> config = Lines(m_folder->Read("config.cfg"));
    ASSERT_EQ(config.size(), 33u);
    for (const std::string& line : config)
        EXPECT_TRUE(line.size() > 4 && line.find(" = ") != std::string::npos && line.back() == '\r') << line;
    EXPECT_EQ(config.back(), "myOwnKey = 5\r");
}

TEST_F(AppTest, ShotPoolRunsFromRightAfterTheParticlesToBesideThePhysicsWorld)
{
    m_services->withShotPool = true;
    std::vector<std::string> running;
    m_platform->eachPass = [&] {
        if (running.empty())
            for (IPRunnable* task : GetTaskKernel()->RunningTasks())
                running.push_back(task->TypeName() + " " + std::to_string(task->Priority()));
    };
    // Deleted out of the task kernel's lists: the kernel still exists, and never reaches the pool again.
    m_recorder.hooks["delete CPShotPool"] = [] {
        ASSERT_NE(GetTaskKernel(), nullptr);
        for (IPRunnable* task : GetTaskKernel()->RunningTasks())
            EXPECT_NE(task->TypeName(), "CPShotPool");
    };

    EXPECT_EQ(Run(), 0);

    const auto& events = m_recorder.events;
    const auto particles = std::find(events.begin(), events.end(), "start CPParticlesManager 9000");
    ASSERT_NE(particles, events.end());
    EXPECT_EQ(*(particles + 1), "start CPShotPool 550");
    const auto pool = std::find(events.begin(), events.end(), "delete CPShotPool");
    ASSERT_NE(pool, events.end());
    EXPECT_EQ(*(pool + 1), "delete CPPhysics");
    EXPECT_EQ(running, (std::vector<std::string>{"CPGlobalTimer 10", "CPMusic 12", "CNInput 12", "CPLuaScript-main 20",
                                                 "CPShotPool 550", "CPParticlesManager 9000", "CPRender 10000"}));
    EXPECT_GT(m_services->Task("CPShotPool")->updates, 0);
}

TEST_F(AppTest, ATableWithAnEntryLeftEmptyIsRefusedBeforeAnythingStarts)
{
    EXPECT_EQ(MissingEntry(m_services->Table()), nullptr);
    struct Case {
        const char* entry;
        std::function<void(AppServices&)> empty;
    };
    const Case cases[] = {
        {"materialManager", [](AppServices& s) { s.materialManager.destroy = nullptr; }},
        {"drawLoadingScreen", [](AppServices& s) { s.drawLoadingScreen = nullptr; }},
        {"shotPool", [](AppServices& s) { s.shotPool.create = [] { return CountedPtr<IPRunnable>(); }; }},
        {"fontManager", [](AppServices& s) { s.fontManager.create = nullptr; }},
        {"releaseTasks", [](AppServices& s) { s.releaseTasks = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        TearDown();
        SetUp();
        CPApplication application(Engine(), *m_platform);
        c.empty(m_table);
        LogCapture log;
        EXPECT_EQ(application.Run(), 1);
        EXPECT_TRUE(log.Contains(std::string("no entry \"") + c.entry + "\"")) << log.Text();
        EXPECT_EQ(m_recorder.events, std::vector<std::string>{});
        EXPECT_EQ(GetTaskKernel(), nullptr);
        EXPECT_EQ(m_folder->Read("config.cfg"),
                  "startmenu = 0\r\nscreenWidth = 800\r\nscreenHeight = 600\r\nfullScreen = 0\r\n");
    }
}

TEST_F(AppTest, Launcher)
{
    struct Case {
        int startmenu;
        std::optional<int> choice;
        bool launcherShown, windowOpened;
        int status;
    };
    const Case cases[] = {
        {0, 1002, false, true, 0},
        {1, 1000, true, true, 0},
        {2, 1000, true, true, 0},
        {1, std::nullopt, true, true, 0}, // no display: logged, and the game starts
        {1, 1002, true, false, 0},        // "Exit" or the close box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("startmenu " + std::to_string(c.startmenu) + ", choice " + std::to_string(c.choice.value_or(-1)));
        TearDown();
        SetUp();
        WriteGame("startmenu = " + std::to_string(c.startmenu) + "\r\n", kIdleScript);
        m_platform->launcherChoice = c.choice;
        LogCapture log;
        EXPECT_EQ(Run(), c.status);
        EXPECT_EQ(m_recorder.Has("launcher Demo"), c.launcherShown);
        EXPECT_EQ(m_recorder.Has("window Vortaxa 640x480 windowed"), c.windowOpened);
        if (!c.choice) {
            EXPECT_TRUE(log.Contains("launcher cannot be shown"));
        }
    }

    // After "Exit": no window, no file written, no singleton deleted.
    EXPECT_FALSE(std::filesystem::exists(m_folder->Path() / "Actions.cfg"));
    EXPECT_EQ(m_folder->Read("config.cfg"), "startmenu = 1\r\n");
    EXPECT_NE(GetTaskKernel(), nullptr);
    EXPECT_NE(GetConfigRegistry(), nullptr);
    EXPECT_NE(GetScriptManager(), nullptr);
    for (const std::string& event : m_recorder.events)
        EXPECT_NE(event.rfind("delete ", 0), 0u) << event;
}

TEST_F(AppTest, FailedStartUpsExitOneAndTearDownInTheirOwnWay)
{
    const std::string settings = "startmenu = 0\r\nscreenWidth = 800\r\nscreenHeight = 600\r\nfullScreen = 0\r\n";
    const std::string bindings = "fire;Fire;Space;false\r\n";
    auto startUpTo = [](size_t events) {
        return std::vector<std::string>(kStartUp.begin(), kStartUp.begin() + static_cast<ptrdiff_t>(events));
    };
    const std::vector<std::string> shortTeardown = {"delete MaterialManager", "delete SoundSystem"};
    // After the game data, without the main loop's stops.
    const std::vector<std::string> fullTeardown = {"delete CPPhysics",   "delete AI_Task",        "delete DescriptionManager",
                                                   "delete CPGameData",  "delete AnimationCache", "delete MaterialManager",
                                                   "delete SoundSystem"};
    // Without "main" every loading step from the script's on counts one task fewer.
    const std::vector<std::string> withoutMain = Concat(
        Concat(startUpTo(12), {"loading 45 (3 tasks)", "start CPParticlesManager 9000", "loading 60 (4 tasks)",
                               "create AI_Task", "create CPPhysics", "start CNInput 12", "loading 85 (5 tasks)",
                               "create FontManager", "load fonts", "loading 100 (5 tasks)", "delete FontManager",
                               "clear sounds", "input actions"}),
        fullTeardown);
    struct Case {
        const char* name;
        std::function<void()> trigger;
        std::vector<const char*> logs;
        std::vector<std::string> events;
        bool settingsWritten; ///< the full teardown writes config.cfg; the short one leaves it as it was
        bool bindingsKept;    ///< Actions.cfg as it was (the fake input task hands over its own bindings when they are written)
    };
    const Case cases[] = {
        {"window", [&] { m_platform->windowFails = true; }, {"main window cannot be made"},
         Concat(startUpTo(7), shortTeardown), false, true},
        {"renderer", [&] { m_services->refuseRenderer = true; }, {"renderer did not start"},
         Concat(startUpTo(10), shortTeardown), false, true},
        // A bindings file that exists but could not be read must not be replaced by an empty one.
        {"input", [&] { m_services->refuseInput = true; },
         {"input task did not start", "Actions.cfg is left as it was"}, Concat(startUpTo(18), fullTeardown), true,
         true},
        {"no main in the list", [&] { WriteGame(settings, kIdleScript, "other t_system\n"); },
         {"no script \"main\""}, withoutMain, true, false},
        {"empty list", [&] { WriteGame(settings, kIdleScript, ""); }, {"no script \"main\""}, withoutMain, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_folder->Write("Actions.cfg", bindings);
        m_folder->Write("Data/Scripts/other.lua", kIdleScript);
        // "main" is started before the input task; a start-up that fails runs no pass, so no script runs at all.
        m_folder->Write("Data/Scripts/main.lua",
                        std::string("io.open(\"ran.txt\", \"w\"):close()\n") + kIdleScript);
        c.trigger();
        LogCapture log;
        EXPECT_EQ(Run(), 1);
        for (const char* text : c.logs)
            EXPECT_TRUE(log.Contains(text)) << text;
        EXPECT_EQ(m_recorder.events, c.events);
        if (FakeTask* renderer = m_services->Task("CPRender")) {
            EXPECT_EQ(renderer->updates, 0);
        }
        EXPECT_EQ(GetTaskKernel(), nullptr);
        EXPECT_EQ(GetConfigRegistry(), nullptr);
        if (c.bindingsKept) {
            EXPECT_EQ(m_folder->Read("Actions.cfg"), bindings);
        }
        if (c.settingsWritten) {
            EXPECT_NE(m_folder->Read("config.cfg").find("screenBPP = 16\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(m_folder->Read("config.cfg"), settings);
        }
        m_engine.reset(); // the owner deletes what the run left
        EXPECT_FALSE(std::filesystem::exists(m_folder->Path() / "ran.txt")) << "a script ran";
    }
}

TEST_F(AppTest, WindowMessagesDuringARun)
{
    WriteGame("startmenu = 0\r\nfullScreen = 0\r\n", kCommandWriter);
    using K = WindowMessageKind;
    m_platform->messages = {
        FakePlatform::Message(K::Size, true),            // minimised
        FakePlatform::Message(K::Size),                  // restored
        FakePlatform::Message(K::Activate, false, false), // focus lost: windowed, so nothing changes
        FakePlatform::Message(K::Character, false, false, 'a'),
        FakePlatform::Message(K::Character, false, false, 8),
        FakePlatform::Message(K::Character, false, false, 27),
        FakePlatform::Message(K::Character, false, false, 233),
    };
    // The state that each message left, seen at the start of the next pass.
    std::vector<std::string> states;
    m_platform->eachPass = [&] {
        states.push_back(std::string(g_appActive ? "active" : "inactive") + (TimerSuspended() ? " paused" : ""));
    };

    EXPECT_EQ(Run(), 0);
    ASSERT_GE(states.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 5),
              (std::vector<std::string>{"active", "inactive paused", "active", "active", "active"}));
    EXPECT_EQ(std::count(m_recorder.events.begin(), m_recorder.events.end(), "reset device"), 1);
    EXPECT_EQ(m_folder->Read("seen.txt"), "key 97\nkey 8\nkey 27\nkey 233\nrelease_all \n");
}

TEST_F(AppTest, ActivationCountsOnlyInFullScreen)
{
    WriteGame("startmenu = 0\r\nfullScreen = 1\r\n", kIdleScript);
    using K = WindowMessageKind;
    m_platform->messages = {
        FakePlatform::Message(K::Activate, false, false), // focus lost
        FakePlatform::Message(K::Activate, true, true),   // gained while minimised: still paused
        FakePlatform::Message(K::Activate, false, true),  // gained
    };
    std::vector<std::string> states;
    m_platform->eachPass = [&] {
        states.push_back(std::string(g_appActive ? "active" : "inactive") + (TimerSuspended() ? " paused" : ""));
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(m_recorder.Has("window Vortaxa 640x480 borderless"));
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + 4),
              (std::vector<std::string>{"active", "inactive paused", "inactive paused", "active"}));
    EXPECT_EQ(std::count(m_recorder.events.begin(), m_recorder.events.end(), "reset device"), 1);
}

TEST_F(AppTest, CloseWhileMinimisedEndsTheRun)
{
    using K = WindowMessageKind;
    m_platform->messages = {FakePlatform::Message(K::Size, true), FakePlatform::Message(K::Close)};
    m_platform->closeAfterPasses = -1;
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(m_recorder.Has("stop CPRender"));
    EXPECT_TRUE(m_recorder.Has("delete SoundSystem"));
    EXPECT_NE(m_folder->Read("config.cfg").find("screenBPP = 16\r\n"), std::string::npos);
}

TEST_F(AppTest, AMainStoppedByAScriptEndsTheRunAsOneThatStopsByItself)
{
    // What StopScript does: the script is only marked, and the kernel stops it alone at its next pass while every
    // other task runs on. A player would close the window at last; the run must not wait for that.
    m_platform->closeAfterPasses = 50;
    int passes = 0;
    m_platform->eachPass = [&] {
        if (++passes == 3)
            GetScriptManager()->GetScript("main")->SetKilled(true);
    };
    LogCapture log;
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(log.Contains("\"main\" was stopped")) << log.Text();
    EXPECT_FALSE(m_recorder.Has("post quit"));
    EXPECT_LT(passes, 10);
    EXPECT_TRUE(m_recorder.Has("delete SoundSystem"));
    EXPECT_NE(m_folder->Read("config.cfg").find("screenBPP = 16\r\n"), std::string::npos);
}

TEST_F(AppTest, WhatARunLeavesAliveGoesWithTheOwnerInTheShutdownsOrder)
{
    Engine().CreateThrough(Singleton::FontManager);
    m_recorder.events.clear();
    m_recorder.hooks["delete CPPhysics"] = [] { EXPECT_EQ(GetScriptManager(), nullptr); };
    m_recorder.hooks["delete MaterialManager"] = [] { EXPECT_NE(GetTaskKernel(), nullptr); };
    m_recorder.hooks["delete SoundSystem"] = [] {
        EXPECT_EQ(GetTaskKernel(), nullptr);
        EXPECT_EQ(GetConfigRegistry(), nullptr);
    };

    m_engine.reset();

    EXPECT_EQ(m_recorder.events,
              (std::vector<std::string>{"delete FontManager", "delete CPPhysics", "delete AI_Task",
                                        "delete DescriptionManager", "delete CPGameData", "delete AnimationCache",
                                        "delete MaterialManager", "delete SoundSystem"}));
}

TEST_F(AppTest, WindowProcedureOutsideARun)
{
    // The singletons that a run would have made, with a running timer and a running script of the group.
    EngineSingletons& engine = Engine();
    engine.CreateThrough(Singleton::ScriptManager);
    TaskKernel* kernel = GetTaskKernel();
    ScriptManager* scripts = GetScriptManager();
    ASSERT_TRUE(scripts->LoadList());
    CountedPtr<CPLuaScript> main = scripts->GetScript("main");
    ASSERT_TRUE(kernel->AddTask(main));
    CPGlobalTimer timer;
    ASSERT_TRUE(kernel->AddTask(CountedPtr<IPRunnable>(&timer)));

    CPApplication app(engine, *m_platform);
    using K = WindowMessageKind;

    // The size message of a new window finds no renderer: it only sets the active flag.
    g_appActive = false;
    void* window = nullptr;
    ASSERT_EQ(app.CreateMainWindow(&window, true, 640, 480, "Vortaxa"), S_OK);
    EXPECT_TRUE(g_appActive);
    EXPECT_FALSE(m_recorder.Has("reset device"));

    // Activation: ignored in a window, and in full screen once the run is over.
    Config::fullScreen = 0;
    app.WindowProc(FakePlatform::Message(K::Activate, false, false));
    EXPECT_TRUE(g_appActive);
    EXPECT_FALSE(TimerSuspended());
    Config::fullScreen = 1;
    g_ending = true;
    app.WindowProc(FakePlatform::Message(K::Activate, false, false));
    EXPECT_TRUE(g_appActive);
    EXPECT_FALSE(TimerSuspended());
    g_ending = false;
    app.WindowProc(FakePlatform::Message(K::Activate, false, false));
    EXPECT_FALSE(g_appActive);
    EXPECT_TRUE(TimerSuspended());
    app.WindowProc(FakePlatform::Message(K::Activate, false, true));
    EXPECT_TRUE(g_appActive);
    EXPECT_FALSE(TimerSuspended());

    // A typed character reaches the group "interface" as "key" with its code.
    app.WindowProc(FakePlatform::Message(K::Character, false, false, 'a'));
    ASSERT_TRUE(main->NextCommand());
    EXPECT_EQ(main->GetCurrentCommand()->name, "key");
    EXPECT_EQ(main->GetCurrentCommand()->params, std::vector<std::string>{"97"});

    // Close: the quit is posted, every running task is killed, and the loop ends.
    app.WindowProc(FakePlatform::Message(K::Close));
    EXPECT_EQ(m_recorder.events.back(), "post quit");
    EXPECT_TRUE(main->IsKilled());
    EXPECT_TRUE(timer.IsKilled());
    EXPECT_EQ(kernel->Run(), 0);
    EXPECT_TRUE(kernel->RunningTasks().empty());
    m_engine.reset(); // the kernel goes before the timer it lists
}

namespace {

/// Input devices on which nothing is ever pressed.
class StillInput final : public InputSource {
public:
    void SetAcquired(bool) override {}
    void SetRelativeMotion(bool) override {}
    MouseState ReadMouse() override { return {}; }
    void ReadKeyboard(KeyStates& keys) override { keys.fill(0); }
};

} // namespace

TEST_F(AppTest, TheInputTaskCarriesTheBindingsThroughARun)
{
    // The input task reads the bindings when it starts, and the application writes them back unchanged.
    const std::string bindings = "fire;Fire;Space;false\r\nlook;\"Look; around\";3;true\r\n";
    m_folder->Write("Actions.cfg", bindings);
    AppServices services = m_services->Table();
    std::unique_ptr<CNInput> input;
    services.createInput = [&input] {
        input = std::make_unique<CNInput>([] { return std::make_unique<StillInput>(); });
        return CountedPtr<IPRunnable>(input.get());
    };
    services.inputActions = [&input] { return input ? input->Actions() : ActionTable{}; };
    {
        EngineSingletons engine(services);
        CPApplication application(engine, *m_platform);
        EXPECT_EQ(application.Run(), 0);
    }
    EXPECT_EQ(m_folder->Read("Actions.cfg"), bindings);

    // Without the file the input task refuses to start, and nothing is written in its place.
    std::filesystem::remove(m_folder->Path() / "Actions.cfg");
    GetPathResolver().ClearCache();
    FakePlatform platform(m_recorder);
    {
        EngineSingletons engine(services);
        CPApplication application(engine, platform);
        EXPECT_EQ(application.Run(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder->Path() / "Actions.cfg"));
}

namespace {

class RecordingSpawner final : public ProcessSpawner {
public:
    explicit RecordingSpawner(Recorder& recorder) : m_recorder(recorder) {}
    bool Spawn(const SpawnRequest& request) override
    {
        m_recorder.Add("spawn " + request.arguments.at(0));
        return true;
    }

private:
    Recorder& m_recorder;
};

} // namespace

TEST_F(AppTest, EntryPointEndsTheWindowSystemBeforeTheLaunches)
{
    m_folder->Write("play.url", "URL=https://example.org/\r\n");
    const auto program = m_folder->Write("fscommand/kalmo.exe", "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    RecordingSpawner spawner(m_recorder);

    for (const bool refuseRenderer : {false, true}) {
        m_recorder.events.clear();
        m_services->refuseRenderer = refuseRenderer;
        m_table = m_services->Table();
        g_ending = false;
        EXPECT_EQ(RunProgram(m_table, *m_platform, spawner), refuseRenderer ? 1 : 0);
        EXPECT_TRUE(g_ending);
        EXPECT_EQ(std::vector<std::string>(m_recorder.events.end() - 3, m_recorder.events.end()),
                  (std::vector<std::string>{"window system shut down", "spawn xdg-open", "spawn kalmo.exe"}));
    }
}
