#include "App/Application.h"

#include "Core/ConfigRegistry.h"
#include "Core/LauncherModel.h"
#include "Base/Log.h"
#include "Core/OptionsModel.h"
#include "Core/PackArchive.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/AtomicWrite.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Process/StopSignals.h"
#include "Script/ScriptManager.h"

#include <algorithm>
#include <cstdio>

bool g_ending = false;

namespace {

enum : int32_t {
    kMusicPriority = 12,
    kRendererPriority = 10000,
    kTimerPriority = 10,
    kMainScriptPriority = 20,
    kParticlesPriority = 9000,
    kInputPriority = 12,
    kShotPoolPriority = 550,
};

bool AddTask(const CountedPtr<IPRunnable>& task, int32_t priority)
{
    if (task)
        task->SetPriority(priority);
    return GetTaskKernel()->AddTask(task);
}

/// A save killed mid-write leaves its temporary file beside the target; only those of the files this program
/// writes, in the folders it writes them to, are removed.
void RemoveStaleSaveTemporaries()
{
    const struct {
        const char* folder;
        const char* target;
    } written[] = {
        {"", "config.cfg"}, {"", "Actions.cfg"}, {"Data", "scores.dat"}, {"Data\\Saves", "save?.sav"},
    };
    for (const auto& w : written)
        RemoveStaleTemporaries(w.folder, w.target);
}

/// A running task that nothing has marked to stop: the run is not winding down.
bool AnyTaskRunsOn(const TaskKernel& kernel)
{
    const std::vector<IPRunnable*> running = kernel.RunningTasks();
    return std::any_of(running.begin(), running.end(), [](const IPRunnable* task) { return !task->IsKilled(); });
}

} // namespace

CPApplication::CPApplication(EngineSingletons& engine, AppPlatform& platform)
    : m_engine(engine), m_services(engine.Services()), m_platform(platform)
{
}

CPApplication::~CPApplication() = default;

bool CPApplication::Messages::Peek()
{
    NoteProgress();
    m_app.KeepLastWords();
    m_app.EndIfMainStopped();
    // A stop signal ends the run as the window's close box does.
    return (StopRequested() && !m_stopTaken) || m_app.m_platform.PeekMessage();
}

bool CPApplication::Messages::Take()
{
    if (StopRequested() && !m_stopTaken) {
        m_stopTaken = true;
        m_current = WindowMessage{};
        m_current.kind = WindowMessageKind::Close;
        return false;
    }
    m_current = m_app.m_platform.TakeMessage();
    return m_current.kind == WindowMessageKind::Quit;
}

int CPApplication::Run()
{
    if (const char* missing = MissingEntry(m_services)) {
        LogError("Application: the service table has no entry \"%s\"; the game cannot start\n", missing);
        return 1;
    }
    LoadPackArchives();
    GetLogFile()->Start();
    RemoveStaleSaveTemporaries();

    m_engine.CreateThrough(Singleton::GameData);

    GetScriptManager()->LoadList();
    GetConfigRegistry()->ReadFile("config.cfg");
    m_services.loadStrings();

    if (Config::startmenu != 0) {
        OptionsModel options;
        LauncherModel launcher(options);
        std::optional<int> choice = m_platform.ShowLauncher(launcher);
        if (!choice) {
            LogError("Application: the launcher cannot be shown; starting the game\n");
            choice = LauncherModel::kStartGame;
        }
        // Leaving the launcher ends the program before anything is written; options changed there are lost.
        if (*choice != LauncherModel::kStartGame)
            return 0;
    }

    void* window = nullptr;
    if (Failed(CreateMainWindow(&window, Config::fullScreen == 0, Config::screenWidth, Config::screenHeight,
                                "Vortaxa"))) {
        LogError("Application: the main window cannot be made; nothing is written\n");
        ShortTeardown();
        return 1;
    }

    TaskKernel* kernel = GetTaskKernel();
    m_music = m_services.createMusic();
    AddTask(m_music, kMusicPriority);
    m_services.initSound(window);
    kernel->SetWindowHandle(window);
    kernel->SetMessageSource(&m_messages);

    m_renderer = m_services.createRenderer();
    if (!AddTask(m_renderer, kRendererPriority)) {
        LogError("Application: the renderer did not start; nothing is written\n");
        ShortTeardown();
        return 1;
    }
    m_services.drawLoadingScreen(10);
    // From here every end of the run writes the settings; one that a stop signal cannot reach writes them too.
    KeepLastWords();

    m_timerObject = std::make_unique<CPGlobalTimer>(m_services.timerClock);
    m_timer = m_timerObject.get();
    AddTask(m_timer, kTimerPriority);
    m_services.drawLoadingScreen(20);

    CountedPtr<CPLuaScript> mainScript = GetScriptManager()->GetScript("main");
    m_mainScript = mainScript.Get();
    m_main = mainScript.Get();
    if (m_main)
        AddTask(m_main, kMainScriptPriority);
    else
        LogError("Application: the script list has no script \"main\"; the game cannot run\n");
    m_services.drawLoadingScreen(45);

    m_particles = m_services.createParticles();
    AddTask(m_particles, kParticlesPriority);
    if (m_services.shotPool.create) {
        m_shotPool = m_services.shotPool.create();
        AddTask(m_shotPool, kShotPoolPriority);
    }
    m_services.drawLoadingScreen(60);

    m_input = m_services.createInput();
    m_engine.CreateThrough(Singleton::Physics); // the computer cars and the physics world
    m_inputStarted = AddTask(m_input, kInputPriority);
    if (!m_inputStarted) {
        LogError("Application: the input task did not start (Actions.cfg missing or unreadable)\n");
        Shutdown(4);
        return 1;
    }

    m_services.drawLoadingScreen(85);
    m_engine.CreateThrough(Singleton::FontManager);
    m_services.loadFonts();
    m_services.drawLoadingScreen(100);

    const bool playable = static_cast<bool>(m_main);
    if (playable)
        kernel->Run();
    Shutdown(1);
    return playable && !m_mainStopped ? 0 : 1;
}

void CPApplication::EndIfMainStopped()
{
    if (m_mainStopped || !m_mainScript)
        return;
    TaskKernel* kernel = GetTaskKernel();
    const char* how = nullptr;
    if (m_mainScript->IsFinished())
        how = "has stopped";
    // The kernel stopped it while the other tasks run on unmarked: it was stopped alone (StopScript), not with
    // everything else at the end of the run.
    else if (!m_mainScript->IsRunning() && kernel && AnyTaskRunsOn(*kernel))
        how = "was stopped (StopScript)";
    if (!how)
        return;
    m_mainStopped = true;
    LogError("Application: the script \"main\" %s; nothing is left to end the run, so it ends here\n", how);
    if (kernel)
        kernel->KillAllTasks();
}

void CPApplication::WriteSettings()
{
    // Without a started input task the action list is empty: writing it would wipe the player's bindings.
    if (m_inputStarted) {
        if (Failed(WriteActionFile("Actions.cfg", m_services.inputActions())))
            LogError("Application: the key bindings were not saved\n");
    } else {
        LogError("Application: Actions.cfg is left as it was, as the input task did not start\n");
    }
    if (Failed(GetConfigRegistry()->WriteFile("config.cfg")))
        LogError("Application: the settings were not saved\n");
}

void CPApplication::KeepLastWords()
{
    ConfigRegistry* registry = GetConfigRegistry();
    std::string settings = registry ? registry->FileBytes() : std::string();
    // An empty list is never written: it would wipe the player's bindings.
    std::string actions = m_inputStarted ? FormatActionFile(m_services.inputActions()) : std::string();
    if (m_lastWordsKept && settings == m_keptSettings && actions == m_keptActions)
        return;
    LastWords words;
    words.note = "Application: the settings as they stood at the last pass are written before the forced end\n";
    const std::pair<const char*, const std::string*> files[] = {{"Actions.cfg", &actions}, {"config.cfg", &settings}};
    for (const auto& [name, bytes] : files) {
        if (bytes->empty())
            continue;
        // Resolved here: the watchdog must not walk the resolver's cache while this thread may be filling it.
        if (std::optional<std::filesystem::path> target = GetPathResolver().ResolveForWrite(name))
            words.files.push_back({std::move(*target), *bytes});
    }
    SetLastWords(words);
    m_keptSettings = std::move(settings);
    m_keptActions = std::move(actions);
    m_lastWordsKept = true;
}

void CPApplication::Shutdown(int firstStep)
{
    NoteProgress();
    if (firstStep <= 2)
        m_engine.Destroy(TeardownStage::Scripts);
    NoteProgress();
    if (firstStep <= 3) {
        m_services.clearSounds();
        CollectGarbage();
    }
    {
        const auto claim = ClaimLastWords();
        WriteSettings();
    }
    NoteProgress();

    if (m_shotPool && GetTaskKernel()) {
        GetTaskKernel()->RemoveTask(m_shotPool);
    }
    m_shotPool = nullptr;
    if (m_services.shotPool.destroy)
        m_services.shotPool.destroy();
    m_engine.Destroy(TeardownStage::World);
    m_input = nullptr;

    m_engine.Destroy(TeardownStage::Scene);
    CollectGarbage();

    m_particles = nullptr;
    m_main = nullptr;
    m_mainScript = nullptr;
    m_timer = nullptr;
    m_music = nullptr;

    m_engine.Destroy(TeardownStage::Engine);
    m_renderer = nullptr;
}

void CPApplication::ShortTeardown()
{
    m_music = nullptr;
    m_engine.Destroy(TeardownStage::Engine);
    m_renderer = nullptr;
}

HRESULT CPApplication::CreateMainWindow(void** window, bool windowed, int width, int height, const std::string& name)
{
    *window = m_platform.CreateMainWindow(name, width, height, windowed);
    if (!*window)
        return E_FAIL;
    // A new window receives its first size message while it is being created, before any task exists.
    WindowMessage created;
    created.kind = WindowMessageKind::Size;
    WindowProc(created);
    return S_OK;
}

void CPApplication::ResumeTimer()
{
    if (TaskKernel* kernel = GetTaskKernel(); kernel && GetGlobalTimer())
        kernel->ResumeTask(CountedPtr<IPRunnable>(GetGlobalTimer()));
}

void CPApplication::SuspendTimer()
{
    if (TaskKernel* kernel = GetTaskKernel(); kernel && GetGlobalTimer())
        kernel->SuspendTask(CountedPtr<IPRunnable>(GetGlobalTimer()));
}

void CPApplication::WindowProc(const WindowMessage& message)
{
    switch (message.kind) {
    case WindowMessageKind::Close:
        // The window stays; the loop ends once every task has stopped.
        m_platform.PostQuit();
        if (TaskKernel* kernel = GetTaskKernel())
            kernel->KillAllTasks();
        break;
    case WindowMessageKind::Size:
        if (message.minimized) {
            SuspendTimer();
            g_appActive = false;
        } else {
            if (m_renderer)
                m_services.resetDevice();
            ResumeTimer();
            g_appActive = true;
        }
        break;
    case WindowMessageKind::Activate:
        // A window gains and loses focus freely; only a full-screen game pauses with it.
        if (g_ending || Config::fullScreen == 0)
            break;
        if (message.active && !message.minimized) {
            ResumeTimer();
            if (m_renderer)
                m_services.resetDevice();
            g_appActive = true;
        } else {
            SuspendTimer();
            g_appActive = false;
        }
        break;
    case WindowMessageKind::Character: {
        char code[4];
        std::snprintf(code, sizeof(code), "%u", static_cast<unsigned>(message.character));
        if (ScriptManager* scripts = GetScriptManager())
            scripts->SendCommandByCategory("interface", "key", code);
        break;
    }
    case WindowMessageKind::Quit:
        break;
    }
}
