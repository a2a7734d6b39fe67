#include "Render/DeviceResourceListener.h"

namespace {

std::list<DeviceResourceListener*>& Listeners()
{
    static std::list<DeviceResourceListener*> listeners;
    return listeners;
}

/// The broadcast's next node, moved on if a callback removes the listener it points at.
std::list<DeviceResourceListener*>::iterator* g_next = nullptr;

template <class Call>
void Broadcast(Call call)
{
    auto& list = Listeners();
    auto* outer = g_next;
    std::list<DeviceResourceListener*>::iterator next;
    g_next = &next;
    for (auto it = list.begin(); it != list.end(); it = next) {
        next = std::next(it);
        call(**it);
    }
    g_next = outer;
}

} // namespace

DeviceResourceListener::DeviceResourceListener() : m_entry(Listeners().insert(Listeners().end(), this)) {}

DeviceResourceListener::DeviceResourceListener(const DeviceResourceListener&)
    : m_entry(Listeners().insert(Listeners().end(), this))
{
}

DeviceResourceListener::~DeviceResourceListener()
{
    // A listener destroyed during a broadcast must not leave the broadcast holding its node.
    if (g_next && *g_next == m_entry)
        ++*g_next;
    Listeners().erase(m_entry);
}

void BroadcastLostDevice()
{
    Broadcast([](DeviceResourceListener& l) { l.OnLostDevice(); });
}

void BroadcastResetDevice()
{
    Broadcast([](DeviceResourceListener& l) { l.OnResetDevice(); });
}
