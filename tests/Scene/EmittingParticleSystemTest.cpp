/*
 * Tests CPEmittingParticleSystem, which turns named emitter descriptions from the particles
 * manager into stages and emits particles on a fixed period into the batch named by each stage's
 * particle type. The fixture registers the "flame" and "smoke" batches, seeds the random generator
 * so velocities can be compared with fixed numbers, and collects script commands as text so damage
 * can be checked. Tests drive Update through Frame, which sets the global frame time before each
 * call. Together they cover emission timing, seeded velocities and cones, two-stage particles,
 * cloning, unknown emitters, timed burning and stopping, and the cap on emissions per update.
 */
#include "Scene/EmittingParticleSystem.h"

#include "Base/Log.h"
#include "Core/GameObject.h"
#include "Core/GamePart.h"
#include "Core/Random.h"
#include "Core/ScriptCommandSink.h"
#include "Core/Timer.h"
#include "Render/Material.h"
#include "Scene/ParticleBatchObject.h"
#include "Scene/ParticleSpawn.h"
#include "Scene/ParticlesManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A script task: the damage test only needs something to send commands to.
class Script : public IPRunnable {
public:
    // Does nothing; the damage test only needs an object the victim can point to as its script.
    void Update() override {}
    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "Script"; }
    int32_t TaskKind() const override { return 2; }
};

/// A manager with batches "flame" and "smoke" and a few emitters, filled by hand.
class EmittingParticleSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Batches are found by name, so a stage whose particleType is "flame" or "smoke" spawns
        // into m_flame or m_smoke.
        m_manager.SetBatch("flame", &m_flame);
        m_manager.SetBatch("smoke", &m_smoke);
        // The frame time is a global, so it is saved here and restored in TearDown, leaving other
        // tests unaffected by the values Frame sets.
        m_savedFrameTime = g_frameTime;
        // Seed 1 makes the draws repeatable, which the fixed velocities and the widest-cone check
        // depend on.
        RandomSeed(1);
        // Each command is stored as "name params", so a damage command with zero damage reads
        // "damage 0.00".
        SetScriptCommandSink([this](IPRunnable*, const std::string& name, const std::string& params) {
            commands.push_back(name + " " + params);
        });
    }
    void TearDown() override
    {
        // The sink lambda captures this fixture, so it is cleared before the fixture goes.
        SetScriptCommandSink({});
        g_frameTime = m_savedFrameTime;
        m_manager.ClearAll();
    }
    // Life is fixed at 1 second, so half a life is 0.5 seconds; the two-stage test crosses it with
    // three updates of 0.3.
    ParticleEmitterDesc Desc(const std::string& type, Vector3 direction, float speed = 10.0f, int32_t cone = 0)
    {
        ParticleEmitterDesc desc;
        desc.particleType = type;
        desc.direction = direction;
        desc.speed = speed;
        desc.cone = cone;
        desc.life = 1.0f;
        return desc;
    }
    void Frame(CPEmittingParticleSystem& system, float dt)
    {
        // Update reads the frame time from the global, so it must be set before the call.
        g_frameTime = dt;
        system.Update();
    }

    ParticleBatchObject m_flame, m_smoke; ///< before the manager, which releases them when it goes
    CPParticlesManager m_manager;
    std::vector<std::string> commands;
    float m_savedFrameTime = 0.0f;
};

TEST_F(EmittingParticleSystemTest, EmitsOncePerWholePeriod)
{
    m_manager.SetEmitter("up", Desc("flame", {0, 0, 1}));
    CPEmittingParticleSystem system(nullptr, {"up"});
    ASSERT_TRUE(system.Start());
    // With the default period of 0.5, the 1.2 seconds give one emission, leaving 0.7, and a
    // second, leaving 0.2.
    Frame(system, 1.2f);
    EXPECT_EQ(m_flame.GetParticles().size(), 2u);
    EXPECT_NEAR(system.Accumulator(), 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(system.Elapsed(), 1.2f);

    // An accumulator of exactly one period emits nothing yet.
    system.SetTimers(0.0f, 0.0f);
    // SetTimers takes the accumulator, then the elapsed time; 0.5 only equals the period, so no
    // emission follows.
    Frame(system, 0.5f);
    EXPECT_EQ(m_flame.GetParticles().size(), 2u);
}

TEST_F(EmittingParticleSystemTest, KnownVelocitiesFromTheSeededGenerator)
{
    m_manager.SetEmitter("up", Desc("flame", {0, 0, 1}, 10.0f, 90));
    m_manager.SetEmitter("side", Desc("smoke", {1, 0, 0}, 10.0f, 90));
    CPEmittingParticleSystem up(nullptr, {"up"});
    up.Emit();
    ASSERT_EQ(m_flame.GetParticles().size(), 1u);
    const Particle& p = m_flame.GetParticles().front();
    EXPECT_NEAR(p.velocity.x, -5.3214f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, -4.4652f, 1e-4f);
    EXPECT_NEAR(p.velocity.z, 7.1934f, 1e-4f);
    EXPECT_NEAR(p.rotation, 4.2586f, 1e-4f); // 244 degrees

    // Reseeding replays the same draws, so the side emitter's velocity is the up one's turned to
    // follow its direction: the old z becomes x and the old x, negated, becomes z.
    RandomSeed(1);
    CPEmittingParticleSystem side(nullptr, {"side"});
    side.Emit();
    const Particle& q = m_smoke.GetParticles().front();
    EXPECT_NEAR(q.velocity.x, 7.1934f, 1e-4f);
    EXPECT_NEAR(q.velocity.y, -4.4652f, 1e-4f);
    EXPECT_NEAR(q.velocity.z, 5.3214f, 1e-4f);
}

TEST_F(EmittingParticleSystemTest, ConesAndDirections)
{
    // Cone 90 spreads polar angles over 0 to 44 whole degrees.
    m_manager.SetEmitter("cone", Desc("flame", {0, 0, 1}, 1.0f, 90));
    CPEmittingParticleSystem cone(nullptr, {"cone"});
    float widest = 0.0f;
    ParticleSpawn spawn;
    // The seed is the one from SetUp, and 2000 draws reach the widest angle; a speed of 1 makes
    // velocity.z the cosine of the polar angle.
    for (int i = 0; i < 2000; ++i) {
        cone.MakeSpawn(cone.Stages()[0], true, spawn);
        // The factor converts radians to degrees.
        widest = std::max(widest, std::acos(std::clamp(spawn.velocity.z, -1.0f, 1.0f)) * 57.29578f);
    }
    EXPECT_NEAR(widest, 44.0f, 0.01f);

    struct Case {
        const char* what;
        Vector3 direction;
        int32_t cone;
        Vector3 velocity;
    };
    const Case cases[] = {
        {"straight down reverses", {0, 0, -1}, 0, {0, 0, -10}},
        {"a zero direction gives no velocity", {0, 0, 0}, 0, {0, 0, 0}},
        {"cone 1 has no half and emits straight", {0, 0, 1}, 1, {0, 0, 10}},
        {"cone -1 likewise", {0, 0, 1}, -1, {0, 0, 10}},
        {"a direction is made unit length", {0, 3, 0}, 0, {0, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_manager.SetEmitter("e", Desc("flame", c.direction, 10.0f, c.cone));
        CPEmittingParticleSystem system(nullptr, {"e"});
        // Reseeding before each spawn lets the number of draws MakeSpawn uses be counted in the
        // next steps.
        RandomSeed(7);
        system.MakeSpawn(system.Stages()[0], true, spawn);
        EXPECT_NEAR(spawn.velocity.x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(spawn.velocity.y, c.velocity.y, 1e-4f);
        EXPECT_NEAR(spawn.velocity.z, c.velocity.z, 1e-4f);
        // Three offsets and the azimuth are drawn, and no polar angle for these cones.
        RandomSeed(7);
        for (int i = 0; i < 4; ++i)
            RandomInt();
        // This is the fifth value from seed 7, which is what the next draw gives only if MakeSpawn
        // used exactly four.
        const int expected = RandomInt();
        RandomSeed(7);
        system.MakeSpawn(system.Stages()[0], true, spawn);
        EXPECT_EQ(RandomInt(), expected);
    }
}

TEST_F(EmittingParticleSystemTest, LaterStagesStartWhereTheFirstIsAtHalfLife)
{
    ParticleEmitterDesc first = Desc("flame", {1, 0, 0}, 2.0f);
    ParticleEmitterDesc second = Desc("smoke", {0, 0, 1}, 0.0f);
    // With no spread, the second stage is born exactly where the first stage is, which the 11.8
    // check needs.
    second.spread = {0, 0, 0};
    m_manager.SetEmitter("first", first);
    m_manager.SetEmitter("second", second);
    CPGameObject holder("holder");
    holder.SetPosition({10, 20, 30});
    // The holder's transform sets where the first stage spawns, here (10, 20, 30).
    holder.UpdateTransform();
    CPEmittingParticleSystem system(&holder, {"first", "second"});
    system.Emit();
    ASSERT_EQ(m_flame.GetParticles().size(), 1u);
    EXPECT_EQ(m_flame.GetParticles().front().position, (Vector3{10, 20, 30}));
    ASSERT_TRUE(m_flame.GetParticles().front().nextStage);
    EXPECT_EQ(m_flame.GetParticles().front().nextStage->position, (Vector3{0, 0, 0})) << "an offset only";
    EXPECT_TRUE(m_smoke.GetParticles().empty());

    // At speed 2 along x, three updates of 0.3 move the first stage 1.8, from x 10 to 11.8; the
    // third update takes its age to 0.9, past the half-life of 0.5.
    g_frameTime = 0.3f;
    m_flame.UpdateParticles(); // age 0 -> 0.3
    m_flame.UpdateParticles(); // age 0.3 -> 0.6
    m_flame.UpdateParticles(); // past half its life: the second stage is born where the first one is
    ASSERT_EQ(m_smoke.GetParticles().size(), 1u);
    EXPECT_NEAR(m_smoke.GetParticles().front().position.x, m_flame.GetParticles().front().position.x, 1e-5f);
    EXPECT_NEAR(m_smoke.GetParticles().front().position.x, 11.8f, 1e-4f);
}

TEST_F(EmittingParticleSystemTest, CloneIgnoresLaterTableChanges)
{
    m_manager.SetEmitter("e", Desc("flame", {0, 0, 1}, 5.0f));
    CPEmittingParticleSystem system(nullptr, {"e"});
    system.m_period = 0.25f;
    system.m_life = 3.0f;
    system.m_damage = 7.0f;
    // Replacing the table entry after construction shows that the stages were read when the system
    // was built, so the clone copies them rather than looking the name up again.
    m_manager.SetEmitter("e", Desc("smoke", {0, 0, 1}, 99.0f));
    std::unique_ptr<IPRunnable> clone(system.Clone().Get());
    auto* copy = dynamic_cast<CPEmittingParticleSystem*>(clone.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Stages().size(), 1u);
    EXPECT_EQ(copy->Stages()[0].particleType, "flame");
    EXPECT_EQ(copy->Stages()[0].speed, 5.0f);
    EXPECT_EQ(copy->m_period, 0.25f);
    EXPECT_EQ(copy->m_life, 3.0f);
    EXPECT_EQ(copy->m_damage, 7.0f);
    EXPECT_FALSE(copy->IsRunning());
}

TEST_F(EmittingParticleSystemTest, UnknownEmittersStillDealDamage)
{
    Script script; // outlives the object that holds it
    CPGameObject victim("victim");
    victim.SetScript(&script);
    CPEmittingParticleSystem system(&victim, {"nothing", "either"});
    EXPECT_TRUE(system.Stages().empty());
    ASSERT_TRUE(system.Start());
    // 0.6 passes the period of 0.5 once; that emission sends the default damage of zero, printed
    // with two decimals, even though no stage spawns anything.
    Frame(system, 0.6f);
    EXPECT_EQ(commands, (std::vector<std::string>{"damage 0.00"}));
    EXPECT_TRUE(m_flame.GetParticles().empty());
}

TEST_F(EmittingParticleSystemTest, AnUnknownEmitterIsReportedOnceWhateverTheCopies)
{
    LogCapture log;
    CPEmittingParticleSystem first(nullptr, {"no_such_emitter"});
    EXPECT_TRUE(log.Contains("\"no_such_emitter\" is not in Data\\particlesystems.dat"));
    // A fresh capture shows that neither a second system with the same name nor its clone logs the
    // name again.
    LogCapture again;
    CPEmittingParticleSystem second(nullptr, {"no_such_emitter"});
    CountedPtr<IPRunnable> copy = second.Clone();
    EXPECT_FALSE(again.Contains("no_such_emitter"));
    EXPECT_TRUE(second.Stages().empty());
}

TEST_F(EmittingParticleSystemTest, ATimedSystemBurnsAtHalfLifeAndStopsOnlyAfterAnEmission)
{
    // A render part that counts the materials it is made to wear.
    struct Part : IPObject, IPGamePart {
        int32_t ObjectSize() const override { return sizeof(*this); }
        std::string TypeName() const override { return "Part"; }
        void SetMaterial(CPMaterial* material) override
        {
            worn = material;
            ++burns;
        }
        CPMaterial* worn = nullptr;
        int burns = 0;
    } part;
    CPMaterial fire(30, {}, {});
    CPGameObject victim("victim");
    victim.SetKind(GameObjectKind::Mesh);
    victim.SetRenderPart(&part);
    victim.SetFlameMaterial(&fire);
    const int& burns = part.burns;
    // Each system has no stages, a period of 0.5 and a life of 2, so half its life is 1.0.
    auto timed = [&] {
        auto system = std::make_unique<CPEmittingParticleSystem>(&victim, std::vector<std::string>{});
        system->m_period = 0.5f;
        system->m_life = 2.0f;
        EXPECT_TRUE(system->Start());
        return system;
    };

    auto a = timed();
    Frame(*a, 0.6f);  // one emission: elapsed 0.5, below half the life
    EXPECT_EQ(burns, 0);
    Frame(*a, 0.45f); // the emission carries elapsed from 0.6 to 1.1
    EXPECT_EQ(burns, 1);
    Frame(*a, 0.2f);
    EXPECT_EQ(burns, 1) << "once per system";
    EXPECT_FALSE(a->IsKilled());
    // The 0.05 left over after the earlier emission plus 0.2 and now 1.0 makes 1.25, enough for
    // two emissions in this update.
    Frame(*a, 1.0f);  // the second emission of this update passes the life
    EXPECT_TRUE(a->IsKilled());

    // Half the life passed in an update without an emission: no fire, not even at the next emission.
    auto b = timed();
    b->SetTimers(0.0f, 0.9f);
    Frame(*b, 0.2f);
    // burns still counts only the one fire from system a.
    Frame(*b, 0.4f);
    EXPECT_EQ(burns, 1);

    // Past its life but without an emission, a system keeps running.
    auto c = timed();
    c->SetTimers(0.0f, 2.5f);
    // 0.1 keeps the accumulator below the period, so no emission runs the life check.
    Frame(*c, 0.1f);
    EXPECT_FALSE(c->IsKilled());

    // An endless system never burns or stops.
    auto endless = timed();
    endless->m_life = -1.0f;
    for (int i = 0; i < 10; ++i)
        Frame(*endless, 0.7f);
    EXPECT_EQ(burns, 1);
    // The part still wears the flame material that system a gave it.
    EXPECT_EQ(part.worn, &fire);
    EXPECT_FALSE(endless->IsKilled());
}

TEST_F(EmittingParticleSystemTest, TinyPeriodsAreBoundedPerUpdate)
{
    m_manager.SetEmitter("e", Desc("flame", {0, 0, 1}));
    for (float period : {1e-9f, 1e-30f}) {
        SCOPED_TRACE(period);
        m_manager.ClearAll();
        CPEmittingParticleSystem system(nullptr, {"e"});
        system.m_period = period;
        ASSERT_TRUE(system.Start());
        Frame(system, 1.0f);
        // A period of 1e-9 would mean a billion emissions in one second; the count stops at
        // kMaxEmissionsPerUpdate.
        EXPECT_EQ(m_flame.GetParticles().size(), size_t(CPEmittingParticleSystem::kMaxEmissionsPerUpdate));
        // The accumulator still ends below one period, so emissions beyond the cap are dropped
        // rather than carried into later updates.
        EXPECT_LT(system.Accumulator(), period);
        EXPECT_GE(system.Accumulator(), 0.0f);
    }
    CPEmittingParticleSystem zero(nullptr, {"e"});
    zero.m_period = 0.0f;
    // Start refuses a period of zero.
    EXPECT_FALSE(zero.Start());
}

} // namespace
