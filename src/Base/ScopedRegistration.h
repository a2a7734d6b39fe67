#pragma once
// The tie between a singleton and the global its getter reads (GetRender(), GetTaskKernel(), ...): the global only
// points at the object, the object's owner decides how long it lives.

#include "Base/Log.h"

/// Points `*slot` at an object for as long as the registration lives. A class holds it as its last member: the slot
/// is set once the other members exist and cleared before any of them goes, so its own destructor still finds itself
/// through the getter. A second object made while the first lives takes the slot over (which is reported: the
/// first is no longer reachable); the slot is cleared only while it still points at this object, so the first's end
/// does not hide the second.
template <class T>
class ScopedRegistration {
public:
    /// `name` is the class's, for the report. A null `slot` registers nothing (a base class whose derived
    /// classes have getters of their own).
    ScopedRegistration(T** slot, T* object, const char* name) : m_slot(slot), m_object(object)
    {
        if (!m_slot)
            return;
        if (*m_slot && *m_slot != object)
            LogError("%s: a second one was made while the first lives; the getter now reaches the second\n", name);
        *m_slot = object;
    }
    ~ScopedRegistration()
    {
        if (m_slot && *m_slot == m_object)
            *m_slot = nullptr;
    }
    ScopedRegistration(const ScopedRegistration&) = delete;
    ScopedRegistration& operator=(const ScopedRegistration&) = delete;

private:
    T** m_slot;
    T* m_object;
};
