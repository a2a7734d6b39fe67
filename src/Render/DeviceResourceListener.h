#pragma once
// The base of every object that holds device resources a reset destroys (default-pool buffers and targets) or caches
// anything that depends on them. Listeners join one global list when constructed, in that order; the renderer's
// device reset tells each, in list order, that the device is lost and, after a successful reset, that it is back.

#include <list>

class DeviceResourceListener {
public:
    DeviceResourceListener();
    /// A copy is a listener of its own, entered at the end of the list.
    DeviceResourceListener(const DeviceResourceListener&);
    DeviceResourceListener& operator=(const DeviceResourceListener&) { return *this; }
    virtual ~DeviceResourceListener();

    /// Release what a device reset destroys.
    virtual void OnLostDevice() = 0;
    /// Recreate it after a successful reset.
    virtual void OnResetDevice() = 0;

private:
    std::list<DeviceResourceListener*>::iterator m_entry; ///< this listener's place in the global list
};

/// OnLostDevice on every listener in order of construction.
void BroadcastLostDevice();
/// OnResetDevice on every listener in order of construction.
void BroadcastResetDevice();
