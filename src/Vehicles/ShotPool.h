#pragma once
// CPShotPool: launches shots by name. Each name has a prototype and a list of idle shots; a launch takes the first
// idle shot or a clone of the prototype. The pool runs as a task after the level's update: each active shot is
// asked whether it still runs; running ones are drawn, finished ones go back to their name's idle list. The pool
// owns every shot it holds; one pool exists from start-up, reached through GetEffectSpawner().

#include "Base/ScopedRegistration.h"
#include "Core/Math.h"
#include "Core/Object.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CPGameObject;
class CPShot;

/// Where a launch's position and direction are given.
enum class ShotFrame {
    World,
    Owner, ///< in the launching object's frame (a muzzle flare); without an owner, in the world
};

class CPShotPool : public IPRunnable {
public:
    CPShotPool();
    ~CPShotPool() override;
    CPShotPool(const CPShotPool&) = delete;
    CPShotPool& operator=(const CPShotPool&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPShotPool"; }
    int32_t TaskKind() const override { return 1; }
    /// The per-pass recycling.
    void Update() override;

    /// Makes `prototype` the name's prototype, dropping the idle shots of an earlier one; shots of it still in
    /// flight are deleted when they finish.
    void Register(const std::string& name, std::unique_ptr<CPShot> prototype, ShotFrame frame = ShotFrame::World);
    /// Launches a shot of that name and returns it (the pool keeps it); null for a name without a prototype.
    CPShot* Spawn(const std::string& name, const Vector3& position, const Vector3& direction, float speed,
                  CPGameObject* owner);

    bool HasPrototype(const std::string& name) const;
    /// The idle shots of a name, first reused first.
    std::vector<CPShot*> IdleShots(const std::string& name) const;
    std::vector<CPShot*> ActiveShots() const;

private:
    struct Entry {
        std::unique_ptr<CPShot> prototype;
        ShotFrame frame = ShotFrame::World;
        uint32_t generation = 0; ///< raised by each Register, so that shots of a replaced prototype are dropped
        std::vector<std::unique_ptr<CPShot>> idle;
    };
    struct Active {
        std::unique_ptr<CPShot> shot;
        uint32_t generation;
    };
    void Recycle(Active& active);

    std::unordered_map<std::string, Entry> m_shots;
    std::vector<Active> m_active;
    std::vector<char> m_finished; ///< per active shot in a pass; kept to spare an allocation each pass
    ScopedRegistration<CPShotPool> m_registration; ///< last: set after the other members, cleared before
};

/// The shot pool, or null while none exists.
CPShotPool* GetEffectSpawner();
