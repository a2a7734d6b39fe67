#include "Scene/ParticleSystem.h"

#include "Core/GameObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ParticleSystem, StandInKeepsItsSettingsAndClonesThem)
{
    CPGameObject smoke("smoke");
    CPGameObject victim("victim");
    CPParticleSystem system(&smoke, {"smoke_a", "sparks"});
    // The attached object and the names are pinned where descriptions make systems, the priority for every task
    // and the class name beside the factory; what a description never sets is pinned here.
    EXPECT_EQ(system.m_period, 0.5f);
    EXPECT_EQ(system.m_life, -1.0f);
    EXPECT_EQ(system.m_damage, 0.0f);
    EXPECT_EQ(system.TaskKind(), 1);

    system.m_period = 0.1f;
    system.m_life = 3;
    system.m_damage = 2;
    system.m_damagedObject = &victim;
    CountedPtr<IPRunnable> clone = system.Clone();
    std::unique_ptr<IPRunnable> owned(clone.Get());
    clone = nullptr; // released before its owner deletes it
    auto* copy = dynamic_cast<CPParticleSystem*>(owned.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &system);
    EXPECT_EQ(copy->GetEmitterNames(), system.GetEmitterNames());
    EXPECT_EQ(copy->m_period, 0.1f);
    EXPECT_EQ(copy->m_life, 3.0f);
    EXPECT_EQ(copy->m_damage, 2.0f);
    EXPECT_EQ(copy->m_damagedObject, &victim);
    EXPECT_EQ(copy->GetAttached(), nullptr) << "whoever clones attaches the copy";
}

TEST(ParticleSystem, FactoryReplacesTheStandIn)
{
    class Real : public CPParticleSystem {
    public:
        using CPParticleSystem::CPParticleSystem;
        std::string TypeName() const override { return "Real"; }
    };
    std::unique_ptr<CPParticleSystem> standIn(CreateParticleSystem(nullptr, {"a"}));
    EXPECT_EQ(standIn->TypeName(), "CPParticleSystem");
    SetParticleSystemFactory([](CPGameObject* attached, const std::vector<std::string>& names) {
        return new Real(attached, names);
    });
    std::unique_ptr<CPParticleSystem> real(CreateParticleSystem(nullptr, {"a", "b"}));
    SetParticleSystemFactory({});
    EXPECT_EQ(real->TypeName(), "Real");
    EXPECT_EQ(real->GetEmitterNames().size(), 2u);
}

} // namespace
