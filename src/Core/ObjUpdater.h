#pragma once
// A task that calls one member function of one object on every update (the level's per-frame update runs
// as one). The target is not counted: its owner kills the updater before deleting the target.

#include "Core/Object.h"

#include <cstdint>
#include <functional>

class CPObjUpdater : public IPRunnable {
public:
    /// A null target gives an updater whose Update does nothing.
    template <class T>
    CPObjUpdater(int32_t kind, T* target, void (T::*function)())
        : m_kind(kind), m_target(target)
    {
        if (target && function)
            m_call = [target, function] { (target->*function)(); };
    }

    void Update() override;
    int32_t TaskKind() const override { return m_kind; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPObjUpdater"; }

    const void* Target() const { return m_target; }

private:
    int32_t m_kind;
    const void* m_target;
    std::function<void()> m_call;
};
