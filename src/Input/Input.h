#pragma once
// The input task: once per pass it reads the keyboard and the mouse and turns what changed into commands to the
// scripts (bound actions, the fixed standard keys, mouse buttons and wheel, key assignment, "any_key") and calls
// of the interface (cursor, mouse buttons, menu keys). It owns the key bindings of "Actions.cfg".
// One instance, reached through GetInput().

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"
#include "Input/ActionTable.h"
#include "Platform/Input/InputSource.h"

#include <functional>
#include <memory>

class CNInput : public IPRunnable {
public:
    /// Makes the device source when the task starts; without one the SDL source is made.
    using SourceFactory = std::function<std::unique_ptr<InputSource>()>;

    explicit CNInput(SourceFactory factory = {});
    ~CNInput() override;

    /// Reads "Actions.cfg" (refused, with nothing else done, when it cannot be read; a file that binds no key
    /// leaves the bindings empty and the task starts), then takes the devices.
    bool Start() override;
    void Update() override;
    int32_t TaskKind() const override { return 3; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CNInput"; }

    /// The cursor in screen pixels, truncated toward zero.
    void GetCursor(int32_t& x, int32_t& y) const;
    /// Lets go of the devices; the task reads nothing more until it starts again.
    void ReleaseDevices();

    /// Rebuilds the bindings from a file; E_FAIL or kActionFileRefused (and nothing changed) as ::ReadActionFile.
    HRESULT ReadActionFile(const std::string& path);
    /// Writes "Actions.cfg" from the action list and map.
    void WriteActionFile();
    /// Writes "Actions.cfg", then reads it back so that the keys follow the map.
    void WriteAndReloadActions();
    /// Rebinds in the action map only (see ::SetAction).
    void SetAction(const std::string& text, const std::string& key);

    const ActionTable& Actions() const { return m_actions; }
    /// Enabling (again, or while enabled) makes the next pass send ",1" for every bound key held then, so that a
    /// key held while the actions were off or the listeners not yet there (a race loading) counts as held.
    void SetActionsEnabled(bool enabled);
    bool AreActionsEnabled() const { return m_actionsEnabled; }
    void SetAssignKey(bool assign) { m_assignKey = assign; }
    bool IsAssigningKey() const { return m_assignKey; }

private:
    void UpdateMouse();
    void UpdateKeys();
    /// ",1" for each bound key held over the last two reads: a key pressed in this pass is sent by its press.
    void AnnounceHeldKeys();
    void Released(int code, bool& anyReleased);
    void Pressed(int code);

    SourceFactory m_factory;
    std::unique_ptr<InputSource> m_source;
    bool m_latches[3] = {};
    float m_cursorX = 0;
    float m_cursorY = 0;
    KeyStates m_keys = {};
    KeyStates m_previousKeys = {};
    ActionTable m_actions;
    bool m_actionsEnabled = true;
    bool m_announceHeld = false;
    bool m_assignKey = false;
    ScopedRegistration<CNInput> m_registration; ///< last: set after the other members, cleared before
};

/// Whether the mouse is read as relative motion, for the "mouse" speed setting: only a speed other than the
/// pointer's own needs it, and an absolute pointer (a tablet, a virtual machine's pointer) gives no relative motion
/// under some window systems, so the cursor otherwise goes where the pointer is.
bool WantsRelativeMouse(float speedSetting);

/// The input task, or null when none exists.
CNInput* GetInput();
