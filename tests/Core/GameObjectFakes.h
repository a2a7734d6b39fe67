#pragma once
// Recording stand-ins for what a game object reaches outside the core: the script command sink, the hooks,
// the part classes the core only declares (their part calls are recorded), part tasks and the task kernel. Each
// test gets a fresh set and leaves the process's hooks and sink empty behind it.

#include "Core/GameObject.h"
#include "Base/Log.h"
#include "Core/ScriptCommandSink.h"
#include "Core/TaskKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

// The core only declares these classes; the tests complete them with plain engine objects.
class CPMaterial : public IPObject {
public:
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPMaterial"; }
};

class CPPhysicData : public IPObject, public IPGamePart {
public:
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "CPPhysicData"; }
    IPObject* CloneFor(CPGameObject& owner) override;
    float mass = 0.0f;
};

class EnemyController {
public:
    int id = 0;
};

namespace fakes {

/// What the parts were asked to do, in order.
struct PartCalls {
    struct RenderCopy {
        IPObject* source;
        GameObjectKind kind;
        CPGameObject* owner;
    };
    struct WorldMatrix {
        IPObject* part;
        Matrix world;
    };
    struct MaterialUse {
        IPObject* part;
        CPMaterial* material;
    };
    struct AnimationUse {
        IPObject* part;
        std::string name;
    };
    struct Copy {
        void* source;
        CPGameObject* owner;
    };

    std::vector<RenderCopy> renderCopies;
    std::vector<WorldMatrix> worldMatrices;
    std::vector<MaterialUse> materials;
    std::vector<AnimationUse> animations;
    std::vector<Copy> trackCopies;
    std::vector<Copy> physicsCopies;
};

/// The running test's record; null outside a test.
inline PartCalls* g_partCalls = nullptr;

/// A render part (mesh, light, ...) that remembers which object owns it and records the calls it gets.
class Part : public IPObject, public IPGamePart {
public:
    explicit Part(CPGameObject* owner = nullptr) : owner(owner) {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Part"; }
    IPObject* CloneFor(CPGameObject& copyOwner) override
    {
        if (g_partCalls)
            g_partCalls->renderCopies.push_back({this, copyOwner.GetKind(), &copyOwner});
        return new Part(&copyOwner);
    }
    void SetWorldMatrix(const Matrix& world) override
    {
        if (g_partCalls)
            g_partCalls->worldMatrices.push_back({this, world});
    }
    void SetMaterial(CPMaterial* material) override
    {
        if (g_partCalls)
            g_partCalls->materials.push_back({this, material});
    }
    void Play(const AnimationRequest& request, bool) override
    {
        if (g_partCalls)
            g_partCalls->animations.push_back({this, request.name});
    }
    CPGameObject* owner;
};

/// A part of a class without the part interface: nothing can copy it.
class PlainPart : public IPObject {
public:
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "PlainPart"; }
};

/// A part task: a particle system (Clone gives a copy) or a keyframe track (CloneFor gives a copy).
class Task : public IPRunnable, public IPGamePart {
public:
    void Update() override { ++updates; }
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Task"; }
    int32_t TaskKind() const override { return 1; }
    CountedPtr<IPRunnable> Clone() override
    {
        ++clones;
        auto* copy = new Task;
        copy->cloneOf = this;
        return copy;
    }
    IPObject* CloneFor(CPGameObject& target) override
    {
        auto* copy = new Task;
        copy->cloneOf = this;
        if (g_partCalls)
            g_partCalls->trackCopies.push_back({this, &target});
        return copy;
    }
    void SetLoop(bool looping) override { loop = looping; }

    int updates = 0;
    int clones = 0;
    Task* cloneOf = nullptr;
    CPGameObject* attached = nullptr; ///< the particle system's object
    bool loop = false;                ///< the track's loop flag
};

struct Command {
    IPRunnable* script;
    std::string name;
    std::string params;
    bool operator==(const Command&) const = default;
};

inline std::string Handle(const CPGameObject* object)
{
    return ObjectHandleText(object);
}

/// Installs a recording command sink, recording hooks and part records, and a task kernel; removes them all at
/// the end.
class GameObjectTestBase : public ::testing::Test, public PartCalls {
protected:
    void SetUp() override
    {
        g_partCalls = this;
        SetScriptCommandSink([this](IPRunnable* script, const std::string& name, const std::string& params) {
            commands.push_back({script, name, params});
        });
        GameObjectHooks& h = GetGameObjectHooks();
        h.attachParticleSystem = [](IPRunnable& system, CPGameObject* object) {
            static_cast<Task&>(system).attached = object;
        };
        h.flamePrototype = [this](int32_t index) -> IPRunnable* {
            return index >= 0 && index < static_cast<int32_t>(flames.size()) ? flames[index] : nullptr;
        };
        h.movePhysicsBody = [this](CPPhysicData&, const Vector3& p) { bodyMoves.push_back(p); };
        h.turnPhysicsBody = [](CPPhysicData&, const Quaternion&) {};
        h.enemyAttackStep = [this](EnemyController& e) { enemyCalls.push_back("attack " + std::to_string(e.id)); };
        h.enemyAnimationEnd = [this](EnemyController& e) { enemyCalls.push_back("end " + std::to_string(e.id)); };
        h.enemyTakeDamage = [this](EnemyController& e, const Vector3& point, const Vector3& direction, float amount,
                                   bool noEffect, bool oilOnly) {
            char text[128];
            std::snprintf(text, sizeof text, "damage %d (%g,%g,%g) (%g,%g,%g) %g %d %d", e.id, point.x, point.y,
                          point.z, direction.x, direction.y, direction.z, amount, noEffect, oilOnly);
            enemyCalls.push_back(text);
        };
    }

    void TearDown() override
    {
        SetScriptCommandSink({});
        GetGameObjectHooks() = GameObjectHooks{};
        g_partCalls = nullptr;
    }

    /// Commands recorded so far, then forgotten.
    std::vector<Command> TakeCommands()
    {
        std::vector<Command> taken;
        taken.swap(commands);
        return taken;
    }

    /// A task that outlives the test's objects and the kernel (which releases it when it goes).
    Task& NewTask() { return m_tasks.emplace_back(); }

private:
    std::deque<Task> m_tasks; // before the kernel, which must go first

protected:
    TaskKernel kernel;
    std::vector<Command> commands;
    std::vector<Vector3> bodyMoves;
    std::vector<std::string> enemyCalls;
    std::vector<IPRunnable*> flames; ///< the flames table
};

inline bool Near(float a, float b)
{
    return std::abs(a - b) < 1e-4f;
}

inline bool MatrixNear(const Matrix& a, const Matrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!Near(a.m[r][c], b.m[r][c]))
                return false;
    return true;
}

inline bool IsIdentity(const Matrix& m)
{
    return MatrixNear(m, MatrixIdentity());
}

} // namespace fakes

inline IPObject* CPPhysicData::CloneFor(CPGameObject& owner)
{
    auto* copy = new CPPhysicData;
    copy->mass = mass;
    if (fakes::g_partCalls)
        fakes::g_partCalls->physicsCopies.push_back({this, &owner});
    owner.SetPhysicData(copy);
    return copy;
}
