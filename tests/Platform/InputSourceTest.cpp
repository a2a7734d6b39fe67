// The SDL input source: the positional scan-code table and the state kept from the window's input events; under a
// display of its own (the xvfb-run entry), the choice between relative motion and the pointer's position.

#include "Platform/Input/InputSource.h"
#include "Platform/Input/SdlInputSource.h"
#include "Platform/Window/WindowMessageQueue.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Codes follow the key's position, so keys SDL tells apart can share one: BACKSLASH and NONUSHASH
// both give 43. Keys with no entry, such as VOLUMEUP, give 0.
TEST(ScancodeTable, KeysMapToTheirPositionalCodes)
{
    struct Case {
        SDL_Scancode scancode;
        int code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_BACKSPACE, 14},      {SDL_SCANCODE_TAB, 15},
        {SDL_SCANCODE_RETURN, 28},       {SDL_SCANCODE_SPACE, 57},          {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},     {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_Q, 16},            {SDL_SCANCODE_SEMICOLON, 39},      {SDL_SCANCODE_BACKSLASH, 43},
        {SDL_SCANCODE_NONUSHASH, 43},    {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},       {SDL_SCANCODE_RALT, 184},          {SDL_SCANCODE_KP_8, 72},
        {SDL_SCANCODE_UP, 200},          {SDL_SCANCODE_KP_EQUALS, 141},     {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_LGUI, 219},        {SDL_SCANCODE_INTERNATIONAL2, 112}, {SDL_SCANCODE_INTERNATIONAL3, 125},
        {SDL_SCANCODE_INTERNATIONAL4, 121}, {SDL_SCANCODE_INTERNATIONAL5, 123},
        {SDL_SCANCODE_VOLUMEUP, 0},      {SDL_SCANCODE_UNKNOWN, 0},
    };
    // Each failure is labelled with SDL's name for the scancode, so the message says which key was
    // wrong.
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeForScancode(c.scancode), c.code) << SDL_GetScancodeName(c.scancode);
    // Both ends of the range are checked: a negative value, and SDL_NUM_SCANCODES, one past the
    // last scancode, each give 0.
    EXPECT_EQ(KeyCodeForScancode(-1), 0);
    EXPECT_EQ(KeyCodeForScancode(SDL_NUM_SCANCODES), 0);
}

namespace {

SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode)
{
    // A zeroed event, so every field left unset holds 0; only the type and scancode are filled in.
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    return event;
}

SDL_Event ButtonEvent(Uint32 type, Uint8 button)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    return event;
}

// direction says whether SDL reports y reversed; the test uses it to check that a flipped wheel is
// counted the other way.
SDL_Event WheelEvent(Sint32 y, Uint32 direction)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.direction = direction;
    return event;
}

} // namespace

TEST(SdlInputSource, KeysFollowTheirEventsAndUnknownKeysAreNeverReported)
{
    SdlInputSource source;
    source.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    // VOLUMEUP has code 0; the check on keys[0] below shows such a key sets nothing.
    source.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_VOLUMEUP));
    KeyStates keys{};
    source.ReadKeyboard(keys);
    // A held key reads 0x80 in its slot; SPACE is code 57 in the table above.
    EXPECT_EQ(keys[57], 0x80);
    EXPECT_EQ(keys[0], 0);
    // The key stays held across reads until its key-up arrives.
    source.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE));
    source.ReadKeyboard(keys);
    EXPECT_EQ(keys[57], 0);
}

TEST(SdlInputSource, MotionAndWheelAreSummedUntilRead)
{
    SdlInputSource source;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    source.HandleEvent(motion);
    // The same motion twice: xrel 3 + 3 gives dx 6 and yrel -2 + -2 gives dy -4.
    source.HandleEvent(motion);
    // Wheel sum: 1 for the first, -1 for the flipped one, 2 for the last, giving 2.
    source.HandleEvent(WheelEvent(1, SDL_MOUSEWHEEL_NORMAL));
    source.HandleEvent(WheelEvent(1, SDL_MOUSEWHEEL_FLIPPED));
    source.HandleEvent(WheelEvent(2, SDL_MOUSEWHEEL_NORMAL));
    MouseState state = source.ReadMouse();
    EXPECT_EQ(state.dx, 6);
    EXPECT_EQ(state.dy, -4);
    EXPECT_EQ(state.wheel, 2) << "a flipped wheel counts the other way";
    // A read takes the sums, so the next read with no events in between reports no motion or
    // wheel.
    state = source.ReadMouse();
    EXPECT_EQ(state.dx, 0);
    EXPECT_EQ(state.wheel, 0);
}

TEST(SdlInputSource, ButtonsKeepTheEngineOrderLeftRightMiddle)
{
    SdlInputSource source;
    // SDL numbers the buttons left, middle, right; the read orders them left, right, middle, so
    // the right button lands in slot 1.
    source.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    EXPECT_EQ(source.ReadMouse().buttons[1], 0x80);
    source.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE));
    source.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    const MouseState state = source.ReadMouse();
    EXPECT_EQ(state.buttons[0], 0x80);
    EXPECT_EQ(state.buttons[2], 0x80);
    source.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
    EXPECT_EQ(source.ReadMouse().buttons[1], 0) << "buttons stay held across reads until released";
}

TEST(SdlInputSource, APressAndReleaseBetweenTwoReadsShowsAsHeldForOneRead)
{
    // A click or a key tap shorter than a frame: both of its events arrive before the next read.
    SdlInputSource source;
    source.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    // Down and up both arrive before the read, yet the read still reports the press once; the next
    // read then shows the release.
    source.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    source.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    source.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN));
    KeyStates keys{};
    source.ReadKeyboard(keys);
    // RETURN is code 28.
    EXPECT_EQ(keys[28], 0x80);
    EXPECT_EQ(source.ReadMouse().buttons[0], 0x80);
    source.ReadKeyboard(keys);
    EXPECT_EQ(keys[28], 0) << "released by the next read";
    EXPECT_EQ(source.ReadMouse().buttons[0], 0);

    // Given back in between, the tap is dropped with everything else.
    source.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    source.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN));
    // Acquiring and then giving the devices back clears the pending tap, so the read finds RETURN
    // up.
    source.SetAcquired(true);
    source.SetAcquired(false);
    source.ReadKeyboard(keys);
    EXPECT_EQ(keys[28], 0);
}

TEST(SdlInputSource, GivingTheDevicesBackReleasesEveryKeyAndButton)
{
    SdlInputSource source;
    source.SetAcquired(true);
    source.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A));
    source.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    // Giving the devices back while A (code 30) and the left button are held releases both without
    // waiting for their up events.
    source.SetAcquired(false);
    KeyStates keys{};
    source.ReadKeyboard(keys);
    EXPECT_EQ(keys[30], 0);
    EXPECT_EQ(source.ReadMouse().buttons[0], 0);
}

TEST(SdlInputSource, WithoutRelativeModeThePointersLastPositionIsReported)
{
    // No window system here, so no relative mode: the events' positions are where the pointer is.
    SdlInputSource source;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 80;
    motion.motion.xrel = 4;
    // The position reported is the last one, 120,70, while the relative motion is summed: xrel 4
    // twice gives dx 8.
    source.HandleEvent(motion);
    motion.motion.x = 120;
    motion.motion.y = 70;
    source.HandleEvent(motion);
    MouseState state = source.ReadMouse();
    EXPECT_TRUE(state.positioned);
    EXPECT_EQ(state.x, 120);
    EXPECT_EQ(state.y, 70);
    EXPECT_EQ(state.dx, 8) << "the motion is kept as well";
    EXPECT_FALSE(source.ReadMouse().positioned) << "taken by the read";

    // A click where the pointer is, with no motion before it, carries its position too.
    SDL_Event press = ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    // A button event carries the pointer's position as well, so a click alone sets positioned.
    press.button.x = 30;
    press.button.y = 40;
    source.HandleEvent(press);
    state = source.ReadMouse();
    EXPECT_TRUE(state.positioned);
    EXPECT_EQ(state.x, 30);
    EXPECT_EQ(state.y, 40);
    EXPECT_EQ(state.buttons[0], 0x80);
}

TEST(SdlInputSourceUnderX11, AnAbsolutePointerMovesTheCursorUnlessRelativeMotionIsAskedFor)
{
    // Under X11 a pointer placed, not moved (a tablet, a virtual machine's pointer, a warp as here), sends nothing
    // at all in relative mode; without it the events carry where the pointer is.
    if (!std::getenv("VX_XVFB"))
        GTEST_SKIP() << "needs the display of its own xvfb-run entry";
    // Forces SDL's X11 video driver, so the test runs against the xvfb server's display.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // 320x240, so both placements below, 100,80 and 200,150, lie inside the window.
    SDL_Window* window = SDL_CreateWindow("input", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        std::unique_ptr<InputSource> source = CreateSdlInputSource();
        WindowMessageQueue queue;
        // Warps the pointer, then polls up to 100 times, 5 ms apart, until a read reports a
        // position; it returns the last read whether positioned or not.
        auto placeAndRead = [&](int x, int y) {
            SDL_WarpMouseInWindow(window, x, y);
            // The X server's events come back on its connection a little later.
            MouseState seen;
            for (int i = 0; i < 100 && !seen.positioned; ++i) {
                SDL_Delay(5);
                while (queue.Peek())
                    queue.Take(); // the window's own messages; input goes to the source as it is polled
                seen = source->ReadMouse();
            }
            return seen;
        };
        // Relative motion is switched off before acquiring, so acquiring must leave SDL's relative
        // mode off.
        source->SetRelativeMotion(false);
        source->SetAcquired(true);
        EXPECT_FALSE(SDL_GetRelativeMouseMode());
        MouseState state = placeAndRead(100, 80);
        EXPECT_TRUE(state.positioned);
        EXPECT_EQ(state.x, 100);
        EXPECT_EQ(state.y, 80);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the game draws its own cursor";

        // Switching relative motion on and off while acquired follows through to SDL's relative
        // mode; the second placement shows positions still arrive after the round trip.
        source->SetRelativeMotion(true);
        EXPECT_TRUE(SDL_GetRelativeMouseMode()) << "a speed of its own asks for relative motion";
        source->SetRelativeMotion(false);
        EXPECT_FALSE(SDL_GetRelativeMouseMode());
        state = placeAndRead(200, 150);
        EXPECT_EQ(state.x, 200);
        EXPECT_EQ(state.y, 150);

        // Giving the devices back shows the system cursor again, which acquiring had hidden.
        source->SetAcquired(false);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    }
    // The inner scope has already ended the source and queue before the window is destroyed and
    // SDL shut down.
    SDL_DestroyWindow(window);
    SDL_Quit();
}
