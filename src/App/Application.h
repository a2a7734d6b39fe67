#pragma once
// The program's start-up and shutdown: the singletons and first tasks in a fixed order, the main window and its
// window procedure, the hand-over to the kernel's loop, and the shutdown that writes the bindings and settings back
// between the stages in which it has the singletons destroyed. The singletons belong to an EngineSingletons that
// outlives the run and keeps their order.

#include "App/AppPlatform.h"
#include "App/AppServices.h"
#include "App/EngineSingletons.h"
#include "Core/MessageSource.h"
#include "Base/Result.h"

#include <memory>
#include <string>

class CPGlobalTimer;
class CPLuaScript;

/// Set by the entry point once the run is over; the window procedure then ignores activation.
extern bool g_ending;

class CPApplication {
public:
    CPApplication(EngineSingletons& engine, AppPlatform& platform);
    virtual ~CPApplication();
    CPApplication(const CPApplication&) = delete;
    CPApplication& operator=(const CPApplication&) = delete;

    /// Start-up, the main loop, shutdown. The exit status: 0 after a normal run or the launcher's "Exit", 1 after a
    /// start-up that failed (a service entry missing, no window, renderer or input refused, no script "main") or a
    /// run whose script "main" stopped by itself (an error, the instruction budget) or was stopped by StopScript,
    /// each logged.
    int Run();

    /// Opens the main window and at once dispatches the "size, restored" message that a new window receives.
    HRESULT CreateMainWindow(void** window, bool windowed, int width, int height, const std::string& name);

    /// Handles one window message.
    void WindowProc(const WindowMessage& message);

private:
    class Messages final : public MessageSource {
    public:
        explicit Messages(CPApplication& app) : m_app(app) {}
        bool Peek() override;
        bool Take() override;
        void Dispatch() override { m_app.WindowProc(m_current); }

    private:
        CPApplication& m_app;
        WindowMessage m_current;
        bool m_stopTaken = false; ///< the stop signal has been handed over as a close message
    };

    /// Shutdown steps `firstStep` to 10. The input task's refusal enters at step 4: no script has had a pass, and
    /// the scripts go with the singletons' owner without their last resumption.
    void Shutdown(int firstStep);
    /// Only the last stage of the teardown: what else the start-up made goes with the singletons' owner.
    void ShortTeardown();
    /// Actions.cfg (only after the input task started) and config.cfg.
    void WriteSettings();
    /// The last words of a run that a stop signal cannot end: the bytes WriteSettings would write, handed to the
    /// watchdog at points where nothing is changing them (start-up, then the start of each pass) whenever they
    /// differ from those handed over before.
    void KeepLastWords();
    /// Once per pass: a script "main" that has stopped by itself, or that a script stopped (StopScript), leaves
    /// nothing that could end the run, so the run ends here.
    void EndIfMainStopped();
    void ResumeTimer();
    void SuspendTimer();

    EngineSingletons& m_engine;
    AppServices& m_services;
    AppPlatform& m_platform;
    Messages m_messages{*this};
    bool m_inputStarted = false;
    bool m_mainStopped = false;
    bool m_lastWordsKept = false;
    std::string m_keptActions;  ///< Actions.cfg's bytes as last handed to the watchdog; empty: not to be written
    std::string m_keptSettings; ///< config.cfg's

    CountedPtr<IPRunnable> m_music;
    CountedPtr<IPRunnable> m_renderer;
    CountedPtr<IPRunnable> m_timer;
    CountedPtr<IPRunnable> m_main;
    CPLuaScript* m_mainScript = nullptr; ///< the script behind m_main while the run holds it
    CountedPtr<IPRunnable> m_particles;
    CountedPtr<IPRunnable> m_shotPool;
    CountedPtr<IPRunnable> m_input;
    std::unique_ptr<CPGlobalTimer> m_timerObject; ///< released at shutdown, deleted only with the application
};
