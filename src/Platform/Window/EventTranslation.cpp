/*
 * Turns one SDL event into zero or more window messages and tells the caller whether the event is
 * also input for the input hook. TranslateEvent dispatches on the event type: window events go
 * through TranslateWindowEvent, text input is decoded from UTF-8 to Latin-1 characters by
 * AppendLatin1, and presses of Backspace, Tab, Enter and Esc add control characters. Mouse, key,
 * joystick and controller events return true, most with no message; quit, window and text events
 * return false.
 */
#include "Platform/Window/EventTranslation.h"

#include <SDL.h>

namespace {

// Every field but the kind keeps the struct's defaults: not minimized, not active, character 0.
WindowMessage Message(WindowMessageKind kind)
{
    WindowMessage message;
    message.kind = kind;
    return message;
}

WindowMessage Character(uint8_t code)
{
    WindowMessage message = Message(WindowMessageKind::Character);
    message.character = code;
    return message;
}

// Each code point from U+0020 to U+00FF becomes that byte, as the engine's text is Latin-1; anything else, and
// malformed sequences, are dropped.
void AppendLatin1(const char* utf8, std::vector<WindowMessage>& messages)
{
    // Read as unsigned bytes so the lead-byte masks below compare values 0x80..0xFF, not negative
    // chars.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        unsigned codePoint = 0;
        int extra = 0;
        // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start 2-, 3- and 4-byte sequences and keep 5,
        // 4 and 3 payload bits; below 0x80 the byte is the whole code point.
        if (*p < 0x80) {
            codePoint = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            codePoint = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            codePoint = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            codePoint = *p & 0x07;
            extra = 3;
        } else {
            ++p; // a stray continuation byte or an invalid lead byte
            continue;
        }
        ++p;
        bool valid = true;
        // Each continuation byte adds 6 bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        for (int i = 0; i < extra; ++i) {
            // The NUL terminator fails this test too, so a sequence cut off by the string's end
            // stops here without reading past it.
            if ((*p & 0xC0) != 0x80) {
                valid = false; // the sequence ends early; the byte here starts the next one
                break;
            }
            codePoint = (codePoint << 6) | (*p & 0x3F);
            ++p;
        }
        // Code points below 0x20 are left to the key presses, which make the control characters;
        // those above 0xFF have no Latin-1 byte.
        if (valid && codePoint >= 0x20 && codePoint <= 0xFF)
            messages.push_back(Character(static_cast<uint8_t>(codePoint)));
    }
}

// Close, minimize or hide, restore, maximize or resize, and focus changes become messages; other
// window events (moved, exposed and so on) make none.
void TranslateWindowEvent(const SDL_WindowEvent& event, bool windowMinimized, std::vector<WindowMessage>& messages)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        messages.push_back(Message(WindowMessageKind::Close));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    // A hidden window is reported just as a minimized one is.
    case SDL_WINDOWEVENT_HIDDEN: {
        WindowMessage message = Message(WindowMessageKind::Size);
        message.minimized = true;
        messages.push_back(message);
        break;
    }
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        messages.push_back(Message(WindowMessageKind::Size));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        WindowMessage message = Message(WindowMessageKind::Activate);
        message.active = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        // The minimized state comes from the caller's query of the window at this event, not from
        // the event itself.
        message.minimized = windowMinimized;
        messages.push_back(message);
        break;
    }
    default:
        break;
    }
}

} // namespace

bool TranslateEvent(const SDL_Event& event, bool windowMinimized, std::vector<WindowMessage>& messages)
{
    switch (event.type) {
    case SDL_QUIT: // also raised by SDL when the process gets SIGINT or SIGTERM
        messages.push_back(Message(WindowMessageKind::Close));
        // Quit, window and text events are messages only; they are never handed to the input hook.
        return false;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window, windowMinimized, messages);
        return false;
    case SDL_TEXTINPUT:
        AppendLatin1(event.text.text, messages);
        return false;
    case SDL_KEYDOWN:
        // Text events carry printable characters only; the control characters come from the keys themselves,
        // repeats included.
        switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            // The ASCII control codes: Backspace 8, Tab 9, Enter on either the main or the keypad
            // key 13, Esc 27.
            messages.push_back(Character(8));
            break;
        case SDLK_TAB:
            messages.push_back(Character(9));
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            messages.push_back(Character(13));
            break;
        case SDLK_ESCAPE:
            messages.push_back(Character(27));
            break;
        default:
            break;
        }
        // Every key press counts as input for the hook, whether or not it also made a character
        // message.
        return true;
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        // Input with no window message of its own: the caller only hands these to the input hook.
        return true;
    default:
        // Any other event is neither a message nor input.
        return false;
    }
}
