#pragma once
// The road from the input task to the interface screens: the mouse and the menu keys, as the global
// Interfaces... operations take them. The interface subsystem installs its implementation; while none is
// installed the calls go nowhere.

#include <cstdint>

class InterfaceInputSink {
public:
    virtual ~InterfaceInputSink() = default;

    /// Positions are screen pixels; buttons 0 left, 1 right, 2 middle.
    virtual void MouseMove(float x, float y) = 0;
    virtual void MouseDown(int32_t button, float x, float y) = 0;
    virtual void MouseUp(int32_t button, float x, float y) = 0;
    virtual void EnterDown() = 0;
    virtual void EnterUp() = 0;
    /// The Up keys call SendMenuDown and the Down keys SendMenuUp, as the screens' scripts expect.
    virtual void SendMenuDown() = 0;
    virtual void SendMenuUp() = 0;
    virtual void SendMenuLeft() = 0;
    virtual void SendMenuRight() = 0;
};

/// Installs the sink (null removes it); the installer keeps it alive while installed.
void SetInterfaceInputSink(InterfaceInputSink* sink);
InterfaceInputSink* GetInterfaceInputSink();
