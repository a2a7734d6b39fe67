// The input task's pass: bound actions, the standard keys, mouse buttons, wheel and cursor, and what reaches the
// interface screens, in order.

#include "InputTestSupport.h"

#include "Core/ConfigRegistry.h"
#include "Core/TaskKernel.h"
#include "Input/Input.h"
#include "Input/InputScripts.h"

#include <cmath>

namespace {

// Runs a CNInput against a FakeInputSource that shares FakeDevices with the fixture. A test sets
// key, button and mouse fields on m_devices, calls Update for one pass, and reads what the pass
// sent through Log. The fixture fixes the screen at 800 by 600 and the mouse setting at 0, and
// writes three bindings: fire on Space, turbo on Q and a numeric look on 3. It restores the saved
// settings at teardown.
class InputTask : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        m_saved = {Config::screenWidth, Config::screenHeight, Config::mouse};
        Config::screenWidth = 800;
        Config::screenHeight = 600;
        Config::mouse = 0;
        m_folder.Write("Actions.cfg", "fire;Fire;Space;false\r\nturbo;Turbo;Q;false\r\nlook;Look;3;true\r\n");
        GetPathResolver().ClearCache();
        // The source factory counts its calls, so a test can tell whether Start made a device.
        // Every source it makes shares m_devices with the fixture.
        m_input = std::make_unique<CNInput>([this] {
            ++m_sourcesMade;
            return std::make_unique<FakeInputSource>(m_devices);
        });
    }

    void TearDown() override
    {
        // The task is destroyed before the settings it reads are put back.
        m_input.reset();
        Config::screenWidth = m_saved.width;
        Config::screenHeight = m_saved.height;
        Config::mouse = m_saved.mouse;
        // One test marks the application inactive, so the flag is set again for the next test.
        g_appActive = true;
        InputTest::TearDown();
    }

    void Start()
    {
        ASSERT_TRUE(m_input->Start());
        // Log returns the text gathered since its last call and starts afresh, so this call drops
        // whatever starting produced.
        Log();
    }

    /// Sets a key down or up and runs one pass of the task.
    void Key(int code, bool down)
    {
        // 0x80 marks the key down and 0 up; the next pass sees the array as it stands at that
        // moment.
        m_devices->keys[static_cast<size_t>(code)] = down ? 0x80 : 0;
        m_input->Update();
    }
    void Button(int button, bool down)
    {
        m_devices->mouse.buttons[static_cast<size_t>(button)] = down ? 0x80 : 0;
        m_input->Update();
    }
    void Move(int dx, int dy)
    {
        m_devices->mouse.dx = dx;
        m_devices->mouse.dy = dy;
        m_input->Update();
    }
    std::string Cursor() const
    {
        int32_t x = 0, y = 0;
        // GetCursor fills integer coordinates, so a fractional position shows truncated.
        m_input->GetCursor(x, y);
        return std::to_string(x) + "," + std::to_string(y);
    }

    struct Saved {
        int32_t width, height;
        float mouse;
    } m_saved{};
    std::shared_ptr<FakeDevices> m_devices = std::make_shared<FakeDevices>();
    std::unique_ptr<CNInput> m_input;
    int m_sourcesMade = 0;
};

} // namespace

// With Actions.cfg gone, Start fails before the factory is ever called, and the task does not run.
TEST_F(InputTask, StartIsRefusedWithoutTheBindingsAndMakesNoDevice)
{
    std::filesystem::remove(m_folder.Path() / "Actions.cfg");
    GetPathResolver().ClearCache();
    EXPECT_FALSE(m_input->Start());
    EXPECT_EQ(m_sourcesMade, 0);
    EXPECT_FALSE(m_input->IsRunning());
}

TEST_F(InputTask, TheTaskIsOneSingletonWithItsName)
{
    // GetInput returns the live task; once the task is destroyed it returns null.
    EXPECT_EQ(GetInput(), m_input.get());
    EXPECT_EQ(m_input->TypeName(), "CNInput");
    EXPECT_EQ(m_input->TaskKind(), 3);
    m_input.reset();
    EXPECT_EQ(GetInput(), nullptr);
}

TEST_F(InputTask, ABoundKeySendsItsActionOnceOnPressAndOnceOnRelease)
{
    Start();
    // A press sends the action with 1 once, and further passes with the key held send nothing. The
    // release sends main:any_key before the action with 0.
    Key(57, true);
    EXPECT_EQ(Log(), "listener:key_action(fire,1) ");
    Key(57, true);
    Key(57, true);
    EXPECT_EQ(Log(), "");
    Key(57, false);
    EXPECT_EQ(Log(), "main:any_key() listener:key_action(fire,0) ");
}

TEST_F(InputTask, AKeyPressedAndReleasedBetweenPassesProducesNothing)
{
    Start();
    // Both writes happen before any pass, so the pass finds the key up, as it was, and sends
    // nothing.
    m_devices->keys[57] = 0x80;
    m_devices->keys[57] = 0;
    m_input->Update();
    EXPECT_EQ(Log(), "");
}

TEST_F(InputTask, TwoKeysReleasedInOnePassSendOneAnyKey)
{
    Start();
    // Key 30 has no binding. Releasing both keys in one pass sends any_key once and only fire's
    // action.
    m_devices->keys[57] = m_devices->keys[30] = 0x80;
    m_input->Update();
    Log();
    m_devices->keys[57] = m_devices->keys[30] = 0;
    m_input->Update();
    EXPECT_EQ(Log(), "main:any_key() listener:key_action(fire,0) ");
}

TEST_F(InputTask, WithActionsDisabledOnlyBoundActionsAreSilenced)
{
    Start();
    // With actions off, the Space press sends nothing. Escape still sends its standard action,
    // assign mode still names Space on release, and mouse button 1 and the wheel still send their
    // key_action commands.
    m_input->SetActionsEnabled(false);
    m_input->SetAssignKey(true);
    Key(57, true);
    EXPECT_EQ(Log(), "");
    Key(1, true);
    EXPECT_EQ(Log(), "listener:standart_action(escape,1) ");
    Key(57, false);
    EXPECT_EQ(Log(), "main:any_key() ui:key_assign(Space,false) ");
    Key(1, false);
    EXPECT_EQ(Log(), "main:any_key() listener:standart_action(escape,0) ");
    Button(1, true);
    EXPECT_EQ(Log(), "MouseDown(1,0,0) listener:key_action(mouse1,0) ");
    m_devices->mouse.wheel = 120;
    m_input->Update();
    EXPECT_EQ(Log(), "listener:key_action(prev_weapon,0) ");
}

TEST_F(InputTask, KeysHeldWhenActionsAreEnabledCountAsPressedAtTheNextPass)
{
    // Space (fire) held through a race's loading, with the actions off and with them on already: enabling them
    // tells the listeners once. Esc (no binding) and 3 (only a numeric binding) are held too and tell nothing;
    // Q (turbo), pressed in that very pass, is told once by its press.
    Start();
    // Each round releases every held key at its end, so the second round starts with nothing down.
    for (const bool enabledBefore : {false, true}) {
        SCOPED_TRACE(enabledBefore);
        m_input->SetActionsEnabled(enabledBefore);
        for (const int code : {57, 1, 4})
            Key(code, true);
        Log();
        m_input->SetActionsEnabled(true);
        // The held Space is reported by the same pass that reports Q's own press, and the pass
        // after reports nothing more.
        Key(16, true);
        EXPECT_EQ(Log(), "listener:key_action(fire,1) listener:key_action(turbo,1) ");
        m_input->Update();
        EXPECT_EQ(Log(), "");
        for (const int code : {57, 1, 4, 16})
            Key(code, false);
        Log();
    }
    // Disabling asks for nothing to be told.
    Key(57, true);
    Log();
    m_input->SetActionsEnabled(false);
    m_input->Update();
    EXPECT_EQ(Log(), "");
}

TEST_F(InputTask, KeyAssignmentNamesTheFirstReleasedKeyThenItsActionFollows)
{
    Start();
    // Assign mode takes the first released key: Q's release sends its action and then
    // key_assign(Q,false). The mode then ends, so the next press and release of Q send only the
    // actions.
    m_input->SetAssignKey(true);
    Key(16, true);
    Log();
    Key(16, false);
    EXPECT_EQ(Log(), "main:any_key() listener:key_action(turbo,0) ui:key_assign(Q,false) ");
    Key(16, true);
    Key(16, false);
    EXPECT_EQ(Log(), "main:any_key() listener:key_action(turbo,1) listener:key_action(turbo,0) ");
}

TEST_F(InputTask, AKeyPastTheNameTableIsAssignedAsUndefinedKey)
{
    Start();
    m_input->SetAssignKey(true);
    // Code 230 has no entry in the key name table, so the assignment names it undefined key.
    Key(230, true);
    Key(230, false);
    EXPECT_EQ(Log(), "main:any_key() ui:key_assign(undefined key,false) ");
}

TEST_F(InputTask, StandardKeysAndTheirInterfaceCalls)
{
    struct Case {
        int code;
        const char* press;
        const char* release;
    };
    // Both codes of each pair act alike: 28 and 156, 203 and 75, 205 and 77, 200 and 72, 208 and
    // 80. Enter sends EnterDown after its press action, and on release it sends EnterUp before
    // any_key. Left and right call the menu on press. The 200/72 and 208/80 pairs send only
    // SendMenuDown and SendMenuUp, with no listener action.
    const Case cases[] = {
        {1, "listener:standart_action(escape,1) ", "main:any_key() listener:standart_action(escape,0) "},
        {14, "listener:standart_action(backspace,1) ", "main:any_key() listener:standart_action(backspace,0) "},
        {28, "listener:standart_action(enter,1) EnterDown ",
         "listener:standart_action(enter,0) EnterUp main:any_key() "},
        {156, "listener:standart_action(enter,1) EnterDown ",
         "listener:standart_action(enter,0) EnterUp main:any_key() "},
        {203, "listener:standart_action(left,1) SendMenuLeft ", "main:any_key() listener:standart_action(left,0) "},
        {75, "listener:standart_action(left,1) SendMenuLeft ", "main:any_key() listener:standart_action(left,0) "},
        {205, "listener:standart_action(right,1) SendMenuRight ",
         "main:any_key() listener:standart_action(right,0) "},
        {77, "listener:standart_action(right,1) SendMenuRight ",
         "main:any_key() listener:standart_action(right,0) "},
        {200, "SendMenuDown ", "main:any_key() "},
        {72, "SendMenuDown ", "main:any_key() "},
        {208, "SendMenuUp ", "main:any_key() "},
        {80, "SendMenuUp ", "main:any_key() "},
    };
    Start();
    for (const Case& c : cases) {
        Key(c.code, true);
        EXPECT_EQ(Log(), c.press) << c.code;
        Key(c.code, false);
        EXPECT_EQ(Log(), c.release) << c.code;
    }
}

TEST_F(InputTask, MouseButtonsLatchAndSendTheirInvertedSenses)
{
    Start();
    // A held button reports only once. MouseDown goes with mouse1 sent with 0, and MouseUp with 1,
    // the reverse of keys. Button 0 sends only the interface calls, each with the cursor position.
    Button(1, true);
    Button(1, true);
    EXPECT_EQ(Log(), "MouseDown(1,0,0) listener:key_action(mouse1,0) ");
    Button(1, false);
    EXPECT_EQ(Log(), "MouseUp(1,0,0) listener:key_action(mouse1,1) ");
    Button(2, true);
    Button(2, false);
    EXPECT_EQ(Log(), "MouseDown(2,0,0) listener:key_action(mouse2,0) MouseUp(2,0,0) listener:key_action(mouse2,1) ");
    Button(0, true);
    Button(0, false);
    EXPECT_EQ(Log(), "MouseDown(0,0,0) MouseUp(0,0,0) ");
}

TEST_F(InputTask, TheWheelSendsOneCommandPerPassByItsSign)
{
    Start();
    // A positive reading of any size sends prev_weapon and a negative one sends next_weapon, each
    // with 0 and once per pass; the pass after sends nothing.
    m_devices->mouse.wheel = 240;
    m_input->Update();
    EXPECT_EQ(Log(), "listener:key_action(prev_weapon,0) ");
    m_devices->mouse.wheel = -1;
    m_input->Update();
    EXPECT_EQ(Log(), "listener:key_action(next_weapon,0) ");
    m_input->Update();
    EXPECT_EQ(Log(), "");
}

TEST_F(InputTask, TheCursorMovesByTheScaledMotionWithinTheScreen)
{
    Start();
    // At setting 0, motion is taken as it is: 30,20 from the origin.
    Move(30, 20);
    EXPECT_EQ(Log(), "MouseMove(30,20) ");
    m_input->Update();
    EXPECT_EQ(Log(), "") << "a pass without motion moves nothing";
    // The cursor is held within 0..799 and 0..599. A move that ends where the cursor already was
    // reports no MouseMove.
    Move(5000, 5000);
    EXPECT_EQ(Cursor(), "799,599");
    Log();
    Move(1, 1);
    EXPECT_EQ(Cursor(), "799,599");
    EXPECT_EQ(Log(), "") << "the cursor stays at the last pixel, so it did not move";
    Move(-5000, -5000);
    EXPECT_EQ(Cursor(), "0,0");

    // Motion is scaled by one plus the setting. At 1, a move of 10,7 becomes 20,14; at -1 motion
    // is frozen; at -0.75, a move of 3,3 adds 0.75 on each axis. The fractional position is kept
    // and reported in MouseMove and MouseDown, but GetCursor truncates it.
    Config::mouse = 1;
    Move(10, 7);
    EXPECT_EQ(Cursor(), "20,14");
    Config::mouse = -1;
    Log();
    Move(10, 7);
    EXPECT_EQ(Cursor(), "20,14");
    EXPECT_EQ(Log(), "");
    Config::mouse = -0.75f;
    Move(3, 3);
    m_devices->mouse.buttons[0] = 0x80;
    m_input->Update();
    EXPECT_EQ(Cursor(), "20,14") << "0.75 of a pixel is kept but truncated";
    EXPECT_EQ(Log(), "MouseMove(20.75,14.75) MouseDown(0,20.75,14.75) ");
}

// An absolute pointer (a tablet, a virtual machine's pointer, a window system without relative motion) puts the
// cursor where the pointer is on the 800 x 600 screen, whatever the speed setting; relative motion goes on from
// there.
TEST_F(InputTask, AnAbsolutePointerPutsTheCursorWhereItIs)
{
    // When a window size is reported, the position is scaled to the 800 by 600 screen: 400,300 in
    // a 1600 by 1200 window becomes 200,150. A size of 0 takes the position as screen pixels.
    // Either way the result is held within the screen.
    const struct {
        int x, y, width, height;
        const char* cursor;
    } cases[] = {
        {120, 45, 0, 0, "120,45"},       // a window of unknown size is the screen
        {120, 45, 800, 600, "120,45"},   // the window is the screen
        {400, 300, 1600, 1200, "200,150"}, // a window scaled to twice the screen's size
        {-7, 900, 800, 600, "0,599"},    // a pointer held past the window's edges stays on the screen
        {5000, -1, 0, 0, "799,0"},
    };
    Start();
    Config::mouse = -1; // would freeze relative motion
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor);
        m_devices->mouse.positioned = true;
        m_devices->mouse.x = c.x;
        m_devices->mouse.y = c.y;
        m_devices->mouse.width = c.width;
        m_devices->mouse.height = c.height;
        m_devices->mouse.dx = 999; // the motion that came with the position is not added to it
        m_input->Update();
        EXPECT_EQ(Cursor(), c.cursor);
    }
    Config::mouse = 0;
    Log();
    m_input->Update();
    EXPECT_EQ(Log(), "") << "a pass without a new position moves nothing";

    // A press that comes with a new position is reported there; the pass reports the move after the buttons.
    m_devices->mouse.positioned = true;
    m_devices->mouse.x = 30;
    m_devices->mouse.y = 40;
    m_devices->mouse.width = m_devices->mouse.height = 0;
    Button(0, true);
    EXPECT_EQ(Log(), "MouseDown(0,30,40) MouseMove(30,40) ");
    Button(0, false);
    EXPECT_EQ(Log(), "MouseUp(0,30,40) ");
    // Relative motion at setting 0 adds 5,-10 to the pointer's place at 30,40.
    Move(5, -10);
    EXPECT_EQ(Cursor(), "35,30") << "relative motion goes on from the pointer's place";
}

TEST_F(InputTask, DevicesAreTakenOnlyWhileTheApplicationIsActive)
{
    Start();
    m_input->Update();
    // Update takes the devices while g_appActive is set and lets them go once it is cleared.
    EXPECT_TRUE(m_devices->acquired);
    g_appActive = false;
    m_input->Update();
    EXPECT_FALSE(m_devices->acquired);
}

TEST_F(InputTask, RelativeMotionIsAskedForOnlyForASpeedOtherThanThePointersOwn)
{
    // At the pointer's own speed the cursor follows the pointer's position, which absolute pointers give too.
    Start();
    const struct {
        float setting;
        bool relative;
    } cases[] = {{0.0f, false}, {0.5f, true}, {-0.75f, true}, {std::nanf(""), false}, {0.0f, false}};
    for (const auto& c : cases) {
        Config::mouse = c.setting;
        m_input->Update();
        EXPECT_EQ(m_devices->relative, c.relative) << c.setting;
    }
}

TEST_F(InputTask, RebindingFollowsTheKeysOnlyAfterTheFileIsWrittenAndRead)
{
    Start();
    // SetAction gives Space to turbo in the bindings map and takes it from fire, which becomes
    // undefined key. The key table still sends fire for Space.
    m_input->SetAction("Turbo", "Space");
    EXPECT_EQ(m_input->Actions().bindings.at("fire").keyText, "undefined key");
    EXPECT_EQ(m_input->Actions().bindings.at("turbo").code, 57);
    Key(57, true);
    EXPECT_EQ(Log(), "listener:key_action(fire,1) ") << "the key table is unchanged until reloaded";
    Key(57, false);
    Log();

    // Writing and rereading the file rebuilds the key table, so Space now sends turbo. The written
    // file keeps fire's line, with undefined key as its key text.
    m_input->WriteAndReloadActions();
    EXPECT_EQ(m_folder.Read("Actions.cfg"),
              "fire;Fire;undefined key;false\r\nturbo;Turbo;Space;false\r\nlook;Look;3;true\r\n");
    Key(57, true);
    EXPECT_EQ(Log(), "listener:key_action(turbo,1) ");
}

TEST_F(InputTask, TheBindingScriptFunctionsReachTheTask)
{
    const ScriptFunctionTable tables[] = {InputScriptFunctions()};
    SetGameScriptFunctions(tables);
    Start();
    // After SaveLog, and after LoadActions on a missing file, with no argument and with a number,
    // the names must still be the fixture's three.
    StartScript("keeper", "SaveLog('ignored') LoadActions('Missing.cfg') LoadActions() LoadActions(3) Update()");
    RunPasses(1);
    EXPECT_EQ(m_input->Actions().names, (std::vector<std::string>{"fire", "turbo", "look"}))
        << "a file that cannot be read changes nothing";

    m_folder.Write("Other.cfg", "jump;Jump;J;false\r\n");
    GetPathResolver().ClearCache();
    // LoadActions replaces the bindings with those of Other.cfg, and SaveActions writes them to
    // Actions.cfg, not to Other.cfg. J, code 36, then sends jump.
    StartScript("loader", "LoadActions('Other.cfg') SaveActions() Update()");
    RunPasses(1);
    EXPECT_EQ(m_input->Actions().names, std::vector<std::string>{"jump"});
    EXPECT_EQ(m_folder.Read("Actions.cfg"), "jump;Jump;J;false\r\n");
    Log();
    Key(36, true);
    EXPECT_EQ(Log(), "listener:key_action(jump,1) ");

    StartScript("updater", "UpdateActions() Update()");
    // SetAction runs before the pass, and UpdateActions in that pass applies the change to the
    // keys. J's release then sends only any_key, and K, code 37, now sends jump.
    m_input->SetAction("Jump", "K");
    RunPasses(1);
    Key(36, false);
    Key(37, true);
    EXPECT_EQ(Log(), "main:any_key() listener:key_action(jump,1) ");
    // The table is cleared so later tests start without these script functions.
    SetGameScriptFunctions({});
}

TEST_F(InputTask, AWrongFileLoadedOrFoundAtStartLeavesTheBindingsAndTheFile)
{
    const ScriptFunctionTable tables[] = {InputScriptFunctions()};
    SetGameScriptFunctions(tables);
    Start();
    const std::string bindings = m_folder.Read("Actions.cfg");
    m_folder.Write("config.cfg", "screenWidth = 1024\r\nscreenHeight = 768\r\nsoundVolume = 0.9\r\n");
    m_folder.Write("strings.txt", "lgun~Light gun\r\nshop_last~Nothing else yet; more come later.\r\n");
    GetPathResolver().ClearCache();
    // Neither file binds a key, so each load is refused. SaveActions then leaves Actions.cfg's
    // bytes as they were, and Space still sends fire.
    StartScript("loader", "LoadActions('config.cfg') LoadActions('strings.txt') SaveActions() Update()");
    RunPasses(1);
    EXPECT_EQ(m_input->Actions().names, (std::vector<std::string>{"fire", "turbo", "look"}));
    EXPECT_EQ(m_folder.Read("Actions.cfg"), bindings);
    Log();
    Key(57, true);
    EXPECT_EQ(Log(), "listener:key_action(fire,1) ");
    SetGameScriptFunctions({});

    // Found at start, such a file leaves the task running with nothing bound, and it is kept when the bindings
    // are written.
    m_input.reset();
    m_folder.Write("Actions.cfg", "screenWidth = 1024\r\n");
    GetPathResolver().ClearCache();
    // The new task gets a factory without the counter, since this part does not count devices.
    m_input = std::make_unique<CNInput>([this] { return std::make_unique<FakeInputSource>(m_devices); });
    Start();
    EXPECT_TRUE(m_input->Actions().names.empty());
    // With no bindings, the write does not overwrite the file's content that binds nothing.
    m_input->WriteActionFile();
    EXPECT_EQ(m_folder.Read("Actions.cfg"), "screenWidth = 1024\r\n");
}
