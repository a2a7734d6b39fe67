/*
 * Tests how SDL events become the game's window messages. TranslateEvent is checked alone over a
 * table of cases; WindowMessageQueue and GameWindow are checked under SDL's dummy video driver.
 * TranslateEvent appends close, size, activate, character and quit messages and returns whether
 * the event counts as input. The queue hands out one message per Take, passes each input event to
 * a static hook, and queues PostQuit's quit behind what already waits. GameWindow::Create consults
 * a creation hook for extra flags and fits the requested size to the display.
 */
#include "Base/Log.h"
#include "Platform/Window/EventTranslation.h"
#include "Platform/Window/GameWindow.h"
#include "Platform/Window/WindowMessageQueue.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

SDL_Event WindowEvent(SDL_WindowEventID id)
{
    // The whole event is zeroed so that every field besides type and the window event id reads 0.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<Uint8>(id);
    return event;
}

SDL_Event TextEvent(const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copying one byte less than the buffer keeps its last byte as the zero from initialisation,
    // so the text is always terminated.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    return event;
}

SDL_Event KeyEvent(Uint32 type, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event TypeOnly(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    return event;
}

// A message written as text, so that a table of cases reads at a glance.
std::string Describe(const std::vector<WindowMessage>& messages)
{
    std::string text;
    for (const WindowMessage& m : messages) {
        if (!text.empty())
            text += ' ';
        // A character is written as its decimal code; minimized state adds "-min" or turns "size"
        // into "size-min".
        switch (m.kind) {
        case WindowMessageKind::Close: text += "close"; break;
        case WindowMessageKind::Size: text += m.minimized ? "size-min" : "size"; break;
        case WindowMessageKind::Activate:
            text += m.active ? "activate" : "deactivate";
            if (m.minimized)
                text += "-min";
            break;
        case WindowMessageKind::Character: text += std::to_string(m.character); break;
        case WindowMessageKind::Quit: text += "quit"; break;
        }
    }
    return text;
}

// Every test below that needs the window system uses SDL's dummy driver: no display, no GPU.
class WindowSystem : public ::testing::Test {
protected:
    // Set before any window is created, replacing any driver already named in the environment.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    // Shutting down after each test lets the next one start the window system afresh.
    void TearDown() override { ShutdownWindowSystem(); }
};

} // namespace

TEST(EventTranslation, EventsBecomeMessagesOrInput)
{
    struct Case {
        SDL_Event event;
        bool minimizedNow;
        const char* messages;
        bool input;
    };
    // minimizedNow is the window state passed in; a hidden window counts as minimized. Text
    // becomes one message per Latin-1 character: code points above 255 are dropped, and broken
    // byte sequences are skipped. Only backspace, tab, return, keypad enter and escape key presses
    // yield characters. Key releases and mouse events count as input; a clipboard update counts as
    // neither.
    const Case cases[] = {
        {TypeOnly(SDL_QUIT), false, "close", false},
        {WindowEvent(SDL_WINDOWEVENT_CLOSE), false, "close", false},
        {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), true, "size-min", false},
        {WindowEvent(SDL_WINDOWEVENT_HIDDEN), false, "size-min", false},
        {WindowEvent(SDL_WINDOWEVENT_RESTORED), false, "size", false},
        {WindowEvent(SDL_WINDOWEVENT_MAXIMIZED), false, "size", false},
        {WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), false, "size", false},
        {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), false, "activate", false},
        {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), false, "deactivate", false},
        {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true, "activate-min", false},
        {WindowEvent(SDL_WINDOWEVENT_SHOWN), false, "", false},
        {WindowEvent(SDL_WINDOWEVENT_MOVED), false, "", false},
        {TextEvent("a"), false, "97", false},
        {TextEvent("\xC3\xA9"), false, "233", false},        // é
        {TextEvent("\xE2\x82\xAC"), false, "", false},       // € lies outside Latin-1
        {TextEvent("a\xC3\xA9\xE2\x82\xAC" "b"), false, "97 233 98", false},
        {TextEvent("\xF0\x9F\x98\x80 "), false, "32", false}, // an emoji, then a blank
        {TextEvent("\xC3(\x80x"), false, "40 120", false},   // a cut sequence and a stray continuation byte
        {KeyEvent(SDL_KEYDOWN, SDLK_BACKSPACE), false, "8", true},
        {KeyEvent(SDL_KEYDOWN, SDLK_TAB), false, "9", true},
        {KeyEvent(SDL_KEYDOWN, SDLK_RETURN), false, "13", true},
        {KeyEvent(SDL_KEYDOWN, SDLK_KP_ENTER), false, "13", true},
        {KeyEvent(SDL_KEYDOWN, SDLK_ESCAPE), false, "27", true},
        {KeyEvent(SDL_KEYDOWN, SDLK_a), false, "", true},
        {KeyEvent(SDL_KEYUP, SDLK_ESCAPE), false, "", true},
        {TypeOnly(SDL_MOUSEMOTION), false, "", true},
        {TypeOnly(SDL_MOUSEBUTTONDOWN), false, "", true},
        {TypeOnly(SDL_MOUSEWHEEL), false, "", true},
        {TypeOnly(SDL_CLIPBOARDUPDATE), false, "", false},
    };
    for (const Case& c : cases) {
        std::vector<WindowMessage> messages;
        const bool input = TranslateEvent(c.event, c.minimizedNow, messages);
        EXPECT_EQ(Describe(messages), c.messages) << "event type " << c.event.type;
        EXPECT_EQ(input, c.input) << "event type " << c.event.type;
    }
}

TEST_F(WindowSystem, OneMessagePerTakeAndInputNeverWaits)
{
    auto window = GameWindow::Create("Vortaxa", 320, 200, true);
    ASSERT_TRUE(window);
    WindowMessageQueue queue;
    int inputEvents = 0;
    WindowMessageQueue::SetInputHook([&](const SDL_Event&) { ++inputEvents; });
    while (queue.Peek()) // whatever the creation itself raised
        queue.Take();

    SDL_Event text = TextEvent("ab");
    SDL_PushEvent(&text);
    // The 5000 motion events lie between the text and the quit; each reaches the hook, and none
    // becomes a message.
    for (int i = 0; i < 5000; ++i) {
        SDL_Event motion = TypeOnly(SDL_MOUSEMOTION);
        SDL_PushEvent(&motion);
    }
    SDL_Event quit = TypeOnly(SDL_QUIT);
    SDL_PushEvent(&quit);

    std::vector<WindowMessage> taken;
    while (queue.Peek())
        taken.push_back(queue.Take());
    EXPECT_EQ(Describe(taken), "97 98 close");
    EXPECT_EQ(inputEvents, 5000);

    // The quit message comes back behind what is already waiting.
    SDL_Event key = KeyEvent(SDL_KEYDOWN, SDLK_ESCAPE);
    SDL_PushEvent(&key);
    ASSERT_TRUE(queue.Peek());
    // The escape key is already waiting, so the quit comes after its character 27.
    queue.PostQuit();
    taken.clear();
    while (queue.Peek())
        taken.push_back(queue.Take());
    EXPECT_EQ(Describe(taken), "27 quit");
    EXPECT_EQ(inputEvents, 5001);
    // The hook is cleared before inputEvents, which it captures, goes out of scope.
    WindowMessageQueue::SetInputHook(nullptr);
}

TEST_F(WindowSystem, FloodOfMouseEventsDoesNotDelayAClose)
{
    auto window = GameWindow::Create("Vortaxa", 320, 200, true);
    ASSERT_TRUE(window);
    WindowMessageQueue queue;
    while (queue.Peek())
        queue.Take();
    // Twenty thousand motion events stand ahead of the close, which must still come out of a
    // single Peek.
    for (int i = 0; i < 20000; ++i) {
        SDL_Event motion = TypeOnly(SDL_MOUSEMOTION);
        SDL_PushEvent(&motion);
    }
    SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
    // The close is tied to this window's id, as a real close event would be.
    close.window.windowID = SDL_GetWindowID(window->Handle());
    SDL_PushEvent(&close);
    ASSERT_TRUE(queue.Peek());
    EXPECT_EQ(Describe({queue.Take()}), "close");
}

TEST_F(WindowSystem, CreationFlagsAndCursor)
{
    int hookCalls = 0;
    GameWindow::SetCreationHook([&] {
        ++hookCalls;
        // The hook's flag is added to those Create chooses; the final argument false gives a
        // borderless window here.
        return static_cast<uint32_t>(SDL_WINDOW_RESIZABLE);
    });
    {
        auto window = GameWindow::Create("Vortaxa", 800, 600, false);
        ASSERT_TRUE(window);
        EXPECT_EQ(hookCalls, 1);
        const Uint32 flags = SDL_GetWindowFlags(window->Handle());
        EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
        EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
        EXPECT_STREQ(SDL_GetWindowTitle(window->Handle()), "Vortaxa");
        int width = 0, height = 0;
        SDL_GetWindowSize(window->Handle(), &width, &height);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        // The cursor is hidden for this borderless window.
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    }
    // With no hook, the final argument true gives a window with a border.
    GameWindow::SetCreationHook(nullptr);
    {
        auto window = GameWindow::Create("Vortaxa", 640, 480, true);
        ASSERT_TRUE(window);
        EXPECT_FALSE(SDL_GetWindowFlags(window->Handle()) & SDL_WINDOW_BORDERLESS);
    }
}

// A size from a damaged settings file still opens a window: a side past the display is cut to it, one of 0 or less
// is made the display's.
TEST_F(WindowSystem, ASizeTheDisplayCannotShowIsCutToIt)
{
    // The dummy driver's one display is 1024 x 768.
    const struct {
        int width, height;
        int madeWidth, madeHeight;
    } cases[] = {{1024, 768, 1024, 768}, {640, 480, 640, 480},   {16384, 600, 1024, 600},
                 {800, 16384, 800, 768},  {16384, 16384, 1024, 768}, {16385, 480, 1024, 480},
                 {100000, 480, 1024, 480}, {0, 480, 1024, 480},    {640, -1, 640, 768},
                 {-2147483647 - 1, 0, 1024, 768}};
    // Against the 1024 x 768 display, a side that is too large is cut to the display's side, and a
    // side of 0 or less becomes the display's. The table includes the smallest int.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        LogCapture log;
        auto window = GameWindow::Create("Vortaxa", c.width, c.height, true);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Width(), c.madeWidth);
        EXPECT_EQ(window->Height(), c.madeHeight);
        int width = 0, height = 0;
        SDL_GetWindowSize(window->Handle(), &width, &height);
        EXPECT_EQ(width, c.madeWidth);
        EXPECT_EQ(height, c.madeHeight);
        const bool cut = c.width != c.madeWidth || c.height != c.madeHeight;
        const bool noSize = c.width <= 0 || c.height <= 0;
        // The two log lines depend on each other: {0, 480} changes the width, but because a side
        // is not positive, only "cannot be made" is logged. {16385, 480} logs only "larger than
        // the display".
        EXPECT_EQ(log.Contains("is larger than the display (1024 x 768)"), cut && !noSize) << log.Text();
        EXPECT_EQ(log.Contains("cannot be made; it is made"), noSize) << log.Text();
    }
}
