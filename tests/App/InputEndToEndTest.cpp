// The input task in a running application: SDL events pushed between passes of the main loop reach the scripts
// as the player's actions, through the real window, message queue and input hook (SDL's offscreen driver).

#include "AppTestSupport.h"

#include "App/SdlAppPlatform.h"
#include "App/ScriptTables.h"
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

/// Runs the application over `table` with a real input task and the pushing platform; its exit status.
int RunWithInput(AppServices table, PushingPlatform& platform)
{
    std::unique_ptr<CNInput> input;
    table.createInput = [&input] {
        input = std::make_unique<CNInput>();
        return CountedPtr<IPRunnable>(input.get());
    };
    table.inputActions = [&input] { return input ? input->Actions() : ActionTable{}; };
    int status = -1;
    {
        EngineSingletons engine(table);
        CPApplication application(engine, platform);
        status = application.Run();
    }
    platform.Shutdown();
    return status;
}

} // namespace

TEST_F(AppTest, SdlEventsReachTheScriptsAsActions)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WriteGame("startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\n", kCommandWriter,
              "main t_system action_listener\n");
    m_folder->Write("Actions.cfg", "fire;Fire;Space;false\r\n");
    GetPathResolver().ClearCache();

    m_table = m_services->Table();

    PushingPlatform platform;
    platform.events = {
        Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE),          Key(SDL_KEYUP, SDL_SCANCODE_SPACE),
        Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT),
        Wheel(1),                                      Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN),
        Key(SDL_KEYUP, SDL_SCANCODE_RETURN),
    };
    EXPECT_EQ(RunWithInput(m_table, platform), 0);

    EXPECT_EQ(m_folder->Read("seen.txt"), "key_action fire,1\nkey_action fire,0\nany_key \nkey_action mouse1,0\n"
                                          "key_action mouse1,1\nkey_action prev_weapon,0\nstandart_action enter,1\n"
                                          "standart_action enter,0\nany_key \nrelease_all \n");
    EXPECT_EQ(m_folder->Read("Actions.cfg"), "fire;Fire;Space;false\r\n") << "the bindings are written back";
}

// Rebinding as the options screen does it: key assignment reports the next key released, the script rebinds the
// action to it, saves and reads the bindings back, and the same key then fires. The key's former action loses it;
// the other lines keep their text and quoting.
TEST_F(AppTest, AnAssignedKeyFiresAfterSaving)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    InstallScriptTables();
    WriteGame("startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\nfullScreen = 0\r\n", R"(
SetAssignKey()
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = { GetCurrentParams(globalObject) }
        local f = io.open("seen.txt", "a")
        f:write(command, " ", table.concat(params, ","), "\n")
        f:close()
        if command == "key_assign" then
            SetAction("Fire", params[1], false)
            SaveActions()
            LoadActions("Actions.cfg")
        end
    end
    Update()
end
)",
              "main t_system action_listener interface\n");
    m_folder->Write("Actions.cfg", "up;Accelerate;Up;false\r\nfire;Fire;Space;false\r\nlook;\"Look; around\";F;false\r\n");
    GetPathResolver().ClearCache();

    m_table = m_services->Table();

    SDL_Event idle{};
    idle.type = SDL_USEREVENT;
    PushingPlatform platform;
    platform.events = {idle,
                       idle,
                       Key(SDL_KEYDOWN, SDL_SCANCODE_F),
                       Key(SDL_KEYUP, SDL_SCANCODE_F),
                       Key(SDL_KEYDOWN, SDL_SCANCODE_F),
                       Key(SDL_KEYUP, SDL_SCANCODE_F),
                       Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE),
                       Key(SDL_KEYUP, SDL_SCANCODE_SPACE)};
    EXPECT_EQ(RunWithInput(m_table, platform), 0);

    EXPECT_EQ(m_folder->Read("seen.txt"), "key_action look,1\nkey_assign F,false\nkey_action look,0\nany_key \n"
                                          "key_action fire,1\nkey_action fire,0\nany_key \nany_key \nrelease_all \n");
    EXPECT_EQ(m_folder->Read("Actions.cfg"),
              "up;Accelerate;Up;false\r\nfire;Fire;F;false\r\nlook;\"Look; around\";undefined key;false\r\n");
}
