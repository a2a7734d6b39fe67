#pragma once
// The keyboard and the mouse as the input task reads them: the state of 256 keys indexed by the engine's key
// codes (0x80 = down) and the mouse's motion, wheel and buttons since the previous read. The SDL source keeps that
// state from the window's input events; tests hand the input task a fake.

#include <array>
#include <cstdint>
#include <memory>

/// What the mouse did since the previous read. Buttons keep the engine's order: 0 left, 1 right, 2 middle.
/// Where the window system gives the pointer's position instead of its motion (relative mode not asked for, or
/// refused by a driver without a pointer of its own), the last position is reported too and the cursor is put
/// there, so that it stays under the pointer the player sees.
struct MouseState {
    int32_t dx = 0;
    int32_t dy = 0;
    bool positioned = false; ///< (x, y) holds the pointer's last position in a window of width x height
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;  ///< the window's size in the same units, 0 when unknown
    int32_t height = 0;
    int32_t wheel = 0;                   ///< summed wheel movement, positive when turned forward
    std::array<uint8_t, 4> buttons = {}; ///< 0x80 while held
};

using KeyStates = std::array<uint8_t, 256>;

class InputSource {
public:
    virtual ~InputSource() = default;

    /// Takes the devices while the application is active (the mouse then moves relatively where the window system
    /// allows it) and gives them back while it is not, which releases every key and button. Called every pass;
    /// cheap when nothing changes.
    virtual void SetAcquired(bool acquired) = 0;
    /// Whether the taken mouse is read as relative motion (where the window system allows it) or by the pointer's
    /// position; at once while taken. The window system's own pointer is hidden over the window while taken either
    /// way, as the game draws its cursor.
    virtual void SetRelativeMotion(bool relative) = 0;
    /// The motion and wheel since the previous read, and the buttons held now.
    virtual MouseState ReadMouse() = 0;
    /// The keys held now.
    virtual void ReadKeyboard(KeyStates& keys) = 0;
};

/// The source fed by the main window's input events; it installs itself as the window's input hook and removes
/// the hook when destroyed.
std::unique_ptr<InputSource> CreateSdlInputSource();

/// The engine's key code for an SDL scancode (set-1 scan codes, extended keys + 128), or 0 for a key the engine
/// does not know.
uint8_t KeyCodeForScancode(int scancode);
