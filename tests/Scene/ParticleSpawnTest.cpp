/*
 * Tests for ParticleSpawn, the record that describes one particle and, through nextStage, the
 * chain of stages that follow it. A default record is empty. Assign and CopyChain make a deep copy
 * of the whole chain but leave callback and context unset on the copy. Destroying a record
 * releases its context exactly once and frees chains of any length. The Context counters from the
 * support header track each addRef and release, so every reference can be checked.
 */
#include "Scene/ParticleSpawn.h"

#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

using namespace animtest;

namespace {

// A no-op callback whose address is only compared, never called.
void Callback(IPObject*, Particle&) {}

TEST(ParticleSpawnTest, StartsEmpty)
{
    ParticleSpawn record;
    EXPECT_TRUE(record.typeName.empty());
    EXPECT_EQ(record.position, (Vector3{}));
    EXPECT_EQ(record.velocity, (Vector3{}));
    EXPECT_EQ(record.acceleration, (Vector3{}));
    EXPECT_EQ(record.size + record.growth + record.life, 0.0f);
    EXPECT_FALSE(record.fade || record.stretch);
    EXPECT_FALSE(record.nextStage);
    EXPECT_EQ(record.callback, nullptr);
    EXPECT_FALSE(record.context);
}

TEST(ParticleSpawnTest, AssignCopiesTheChainWithoutCallbacksOrContexts)
{
    Context first, second;
    ParticleSpawn source;
    source.typeName = "smoke";
    source.position = {1, 2, 3};
    source.velocity = {4, 5, 6};
    source.acceleration = {0, 0, -24.8f};
    source.size = 0.5f;
    source.growth = 2;
    source.life = 3;
    source.fade = true;
    source.stretch = true;
    source.callback = Callback;
    source.context = &first;
    source.nextStage = std::make_unique<ParticleSpawn>();
    source.nextStage->typeName = "spark";
    source.nextStage->life = 1;
    // A filler may set a callback on a later stage; copies never carry it.
    source.nextStage->callback = Callback;
    source.nextStage->context = &second;
    source.nextStage->nextStage = std::make_unique<ParticleSpawn>();
    source.nextStage->nextStage->typeName = "ash";

    ParticleSpawn copy;
    // Assign copies the fields and every later stage into new records. The destination's own
    // callback and context stay as they were, which here means null.
    copy.Assign(source);
    EXPECT_EQ(copy.typeName, "smoke");
    EXPECT_EQ(copy.position, (Vector3{1, 2, 3}));
    EXPECT_EQ(copy.velocity, (Vector3{4, 5, 6}));
    EXPECT_EQ(copy.acceleration.z, -24.8f);
    EXPECT_EQ(copy.size, 0.5f);
    EXPECT_EQ(copy.growth, 2.0f);
    EXPECT_EQ(copy.life, 3.0f);
    EXPECT_TRUE(copy.fade && copy.stretch);
    EXPECT_EQ(copy.callback, nullptr); // the destination keeps its own (none)
    EXPECT_FALSE(copy.context);
    ASSERT_TRUE(copy.nextStage);
    EXPECT_EQ(copy.nextStage->typeName, "spark");
    EXPECT_EQ(copy.nextStage->life, 1.0f);
    EXPECT_EQ(copy.nextStage->callback, nullptr);
    EXPECT_FALSE(copy.nextStage->context);
    ASSERT_TRUE(copy.nextStage->nextStage);
    EXPECT_EQ(copy.nextStage->nextStage->typeName, "ash");
    EXPECT_FALSE(copy.nextStage->nextStage->nextStage);
    // Distinct stage pointers show that the chain was copied, not shared.
    EXPECT_NE(copy.nextStage.get(), source.nextStage.get());
    // The copy takes no reference to second: its one addRef came from the assignment to the source
    // stage.
    EXPECT_EQ(second.addRefs, 1);

    // CopyChain returns a new heap chain that starts at the record itself, with the same rule: the
    // head has no callback or context.
    std::unique_ptr<ParticleSpawn> chain = source.CopyChain();
    EXPECT_EQ(chain->typeName, "smoke");
    EXPECT_EQ(chain->callback, nullptr);
    EXPECT_FALSE(chain->context);
    EXPECT_EQ(chain->nextStage->nextStage->typeName, "ash");
}

TEST(ParticleSpawnTest, DestructionReleasesTheContextOnceAndFreesLongChains)
{
    Context context;
    {
        ParticleSpawn record;
        record.context = &context;
        record.callback = Callback; // never called
        // Stages are freed one after another, never by a recursion as deep as the chain.
        ParticleSpawn* stage = &record;
        // 200000 nested unique_ptr destructions would exhaust the stack if each stage freed the
        // next recursively, so this loop only passes when teardown walks the chain.
        for (int i = 0; i < 200000; ++i) {
            stage->nextStage = std::make_unique<ParticleSpawn>();
            stage = stage->nextStage.get();
        }
    }
    // The context was assigned once and released once when the record left scope.
    EXPECT_EQ(context.addRefs, 1);
    EXPECT_EQ(context.releases, 1);
}

} // namespace
