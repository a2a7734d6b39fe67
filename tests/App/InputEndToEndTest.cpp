// The input task in a running application: SDL events pushed between passes of the main loop reach the scripts
// as the player's actions, through the real window, message queue and input hook (SDL's offscreen driver).

#include "AppTestSupport.h"

#include "App/SdlAppPlatform.h"
#include "Input/Input.h"

#include <SDL.h>

#include <cstdlib>

namespace {

/// The real window system; before each pass looks for a message it pushes the next scripted event, and once they
/// are used up it asks the program to end.
class PushingPlatform final : public AppPlatform {
public:
    std::deque<SDL_Event> events;

    std::optional<int> ShowLauncher(DialogModel& launcher) override { return m_real.ShowLauncher(launcher); }
    void* CreateMainWindow(const std::string& name, int width, int height, bool windowed) override
    {
        return m_real.CreateMainWindow(name, width, height, windowed);
    }
    bool PeekMessage() override
    {
        // One event per pass, so that the input task sees every press and release on its own pass.
        if (!m_pushedThisPass) {
            m_pushedThisPass = true;
            if (!events.empty()) {
                SDL_PushEvent(&events.front());
                events.pop_front();
            } else if (++m_idlePasses == 3) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        }
        const bool waiting = m_real.PeekMessage();
        if (!waiting)
            m_pushedThisPass = false;
        return waiting;
    }
    WindowMessage TakeMessage() override
    {
        m_pushedThisPass = false;
        return m_real.TakeMessage();
    }
    void PostQuit() override { m_real.PostQuit(); }
    void Shutdown() override { m_real.Shutdown(); }

private:
    SdlAppPlatform m_real;
    bool m_pushedThisPass = false;
    int m_idlePasses = 0;
};

SDL_Event Key(Uint32 type, SDL_Scancode scancode)
{
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event Button(Uint32 type, Uint8 button)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event Wheel(Sint32 y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return event;
}

} // namespace

TEST_F(AppTest, SdlEventsReachTheScriptsAsActions)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WriteGame("startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\n", kCommandWriter,
              "main t_system action_listener\n");
    m_folder->Write("Actions.cfg", "fire;Fire;Space;false\r\n");
    GetPathResolver().ClearCache();

    std::unique_ptr<CNInput> input;
    m_table = m_services->Table();
    m_table.createInput = [&input] {
        input = std::make_unique<CNInput>();
        return CountedPtr<IPRunnable>(input.get());
    };
    m_table.inputActions = [&input] { return input ? input->Actions() : ActionTable{}; };

    PushingPlatform platform;
    platform.events = {
        Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE),          Key(SDL_KEYUP, SDL_SCANCODE_SPACE),
        Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT),
        Wheel(1),                                      Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN),
        Key(SDL_KEYUP, SDL_SCANCODE_RETURN),
    };
    {
        CPApplication application(m_table, platform);
        EXPECT_EQ(application.Run(), 0);
    }
    platform.Shutdown();
    input.reset();

    EXPECT_EQ(m_folder->Read("seen.txt"), "key_action fire,1\nkey_action fire,0\nany_key \nkey_action mouse1,0\n"
                                          "key_action mouse1,1\nkey_action prev_weapon,0\nstandart_action enter,1\n"
                                          "standart_action enter,0\nany_key \nrelease_all \n");
    EXPECT_EQ(m_folder->Read("Actions.cfg"), "fire;Fire;Space;false\r\n") << "the bindings are written back";
}
