/*
 * Tests CPPartAnimation, a task that advances through key matrices with per-key durations and
 * interpolates element-wise between neighbouring keys. It writes the result into its target's
 * position and rotation, and sends "animation_end" to the target's script when it wraps or ends.
 * The fixture wires part to script and the track to part. Step sets the global g_frameTime, runs
 * one Update and counts the end commands sent to that script. The cases cover frame times spanning
 * several intervals, zero time, degenerate keys and durations, restarting an ended track, and
 * copying tracks alone or with their owning object.
 */
#include "Scene/PartAnimation.h"


#include "AnimationTestSupport.h"
#include "Core/GameObject.h"
#include "Core/TaskKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace animtest;

namespace {

Matrix Translation(float x, float y, float z)
{
    return MatrixTranslation(x, y, z);
}

// Keys along x: key i stands at (10 i, 0, 0).
std::vector<Matrix> KeysAlongX(size_t count)
{
    std::vector<Matrix> keys;
    for (size_t i = 0; i < count; ++i)
        keys.push_back(Translation(10.0f * static_cast<float>(i), 0, 0));
    return keys;
}

class PartAnimationTest : public ScriptTestBase {
protected:
    void SetUp() override
    {
        ScriptTestBase::SetUp();
        // The part is given the script before it becomes the target, so end commands can be routed
        // to that script.
        part.SetScript(&script);
        track.SetTarget(&part);
    }

    /// One update with the given frame time; returns the "animation_end" commands it sent.
    int Step(float dt)
    {
        // Cleared first, so the count covers only this update.
        commands.clear();
        g_frameTime = dt;
        track.Update();
        int ends = 0;
        for (const Command& c : commands)
            ends += c.name == "animation_end" && c.script == &script;
        return ends;
    }

    Script script;
    CPGameObject part{"arm"};
    CPPartAnimation track;
};

TEST_F(PartAnimationTest, LargeFrameTimeCrossesSeveralIntervalsSignallingEachWrap)
{
    // Four keys play intervals 0 and 1 (two seconds a cycle); 5.5 s crosses five intervals and wraps twice.
    track.SetKeys(KeysAlongX(4), {1, 1, 1, 1});
    track.SetLoop(true);
    EXPECT_EQ(Step(5.5f), 2);
    // 5.5 s at 1 s per interval plays 0, 1, 0, 1, 0, then goes 0.5 s into interval 1. That wraps
    // twice and sits halfway from 10 to 20, at 15.
    EXPECT_EQ(track.GetKeyIndex(), 1);
    EXPECT_FLOAT_EQ(track.GetTime(), 0.5f);
    EXPECT_TRUE(NearVec(part.GetPosition(), {15, 0, 0}));
    // An end command carries the target's handle text as its parameters.
    EXPECT_EQ(commands.front().params, ObjectHandleText(&part));
}

TEST_F(PartAnimationTest, WithoutLoopEndsOnceAfterTheFirstTwoDurationsAndLeavesTheKernel)
{
    g_appActive = true;
    TaskKernel kernel;
    CountedPtr<IPRunnable> counted = &track;
    ASSERT_TRUE(kernel.AddTask(counted));
    track.SetKeys(KeysAlongX(4), {0.5f, 0.25f, 1, 1});

    std::vector<int> endsAt;
    for (int pass = 1; pass <= 8; ++pass) {
        commands.clear();
        g_frameTime = 0.25f;
        kernel.Pass();
        for (const Command& c : commands)
            if (c.name == "animation_end")
                endsAt.push_back(pass);
    }
    // 0.75 s is the sum of the first two durations; the end is seen in the pass that goes beyond it.
    EXPECT_EQ(endsAt, std::vector<int>{4});
    EXPECT_TRUE(kernel.RunningTasks().empty());
    // It rests on key 2, the last interval never being entered.
    EXPECT_TRUE(NearVec(part.GetPosition(), {20, 0, 0}));
    kernel.RemoveTask(counted);
}

TEST_F(PartAnimationTest, ZeroFrameTimeHoldsTheTrackWhereItIs)
{
    track.SetKeys(KeysAlongX(4), {1, 1, 1, 1});
    Step(0.5f);
    const Vector3 before = part.GetPosition();
    EXPECT_EQ(Step(0.0f), 0);
    EXPECT_FLOAT_EQ(track.GetTime(), 0.5f);
    EXPECT_EQ(part.GetPosition(), before);
}

TEST_F(PartAnimationTest, InterpolatesElementWiseAndMovesTheTargetThroughItsSetters)
{
    // From the identity at the origin to a quarter turn about Z at (10, 20, 30): halfway the elements are the
    // mean, which as a rotation is an eighth turn (the rows are renormalised) at (5, 10, 15).
    Matrix end = MatrixRotationZ(1.5707964f);
    end.m[3][0] = 10;
    end.m[3][1] = 20;
    end.m[3][2] = 30;
    track.SetKeys({MatrixIdentity(), end, MatrixIdentity()}, {2, 2, 2});
    Step(1.0f);
    EXPECT_TRUE(NearVec(part.GetPosition(), {5, 10, 15}));
    EXPECT_TRUE(MatrixNear(MatrixRotationQuaternion(part.GetRotation()), MatrixRotationZ(0.7853982f)));
    // The setters also bring the world matrix up to date, so the object is not left dirty.
    EXPECT_FALSE(part.IsDirty());
    EXPECT_TRUE(NearVec({part.GetWorldMatrix().m[3][0], part.GetWorldMatrix().m[3][1], part.GetWorldMatrix().m[3][2]},
                        {5, 10, 15}));
}

TEST_F(PartAnimationTest, DegenerateKeysAndDurationsReturn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        size_t keys;
        std::vector<float> durations;
        bool loop;
        float dt;
        int ends;
        Vector3 position;
    };
    // A position of -1 matches the value set before each update, meaning nothing moved; -2 skips
    // the position check, and ends of -1 skip the command count. For NaN, 1, -1, 1: interval 0
    // counts as zero, so 0.5 s lands halfway through interval 1, at 15. For 1, inf, 2, 2: interval
    // 1 counts as zero, so the unlooped track ends on key 2 after 1 s.
    const Case cases[] = {
        {"no keys: nothing moves", 0, {}, true, 1.0f, 0, {-1, -1, -1}},
        {"one key is held", 1, {1}, true, 5.0f, 0, {0, 0, 0}},
        {"two keys end at the second", 2, {1, 1}, false, 1.5f, 1, {10, 0, 0}},
        {"two keys wrap at the second", 2, {1, 1}, true, 1.5f, 1, {5, 0, 0}},
        {"played durations of zero do not step", 4, {0, 0, 7, 7}, true, 1.0f, 0, {0, 0, 0}},
        {"negative and NaN durations count as zero", 4, {nan, 1, -1, 1}, true, 0.5f, 0, {15, 0, 0}},
        {"an infinite duration counts as zero", 4, {1, inf, 2, 2}, false, 1.5f, 1, {20, 0, 0}},
        {"huge frame time over tiny durations", 4, {1e-30f, 1e-30f, 1, 1}, true, 1e30f, -1, {-2, -2, -2}},
        {"more durations than keys play the keys", 2, {1, 1, 1, 1}, false, 1.5f, 1, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPPartAnimation t;
        t.SetTarget(&part);
        t.SetKeys(KeysAlongX(c.keys), c.durations);
        t.SetLoop(c.loop);
        // Reset before each case so that a track which writes nothing leaves (-1,-1,-1).
        part.SetPosition({-1, -1, -1});
        part.UpdateTransform();
        commands.clear();
        g_frameTime = c.dt;
        t.Update();
        if (c.ends >= 0) {
            EXPECT_EQ(static_cast<int>(commands.size()), c.ends);
        }
        if (c.position.x != -2) {
            EXPECT_TRUE(NearVec(part.GetPosition(), c.position))
                << part.GetPosition().x << "," << part.GetPosition().y << "," << part.GetPosition().z;
        }
    }
}

TEST_F(PartAnimationTest, AnEndedTrackStartsAgainFromItsFirstKey)
{
    track.SetKeys(KeysAlongX(3), {1, 1, 1});
    ASSERT_TRUE(track.Start());
    // 1.5 s passes the 1 s the three keys play, so the track ends once and is marked killed.
    EXPECT_EQ(Step(1.5f), 1);
    EXPECT_TRUE(track.IsKilled());
    EXPECT_EQ(Step(1.0f), 0); // an ended track called again stays on its key
    // Start revives the ended track at key 0, so half a second later it is halfway to the next
    // key, at 5.
    EXPECT_TRUE(track.Start());
    EXPECT_EQ(track.GetKeyIndex(), 0);
    Step(0.5f);
    EXPECT_TRUE(NearVec(part.GetPosition(), {5, 0, 0}));
}

TEST_F(PartAnimationTest, CopyTakesKeysAndLoopButNotTimeIndexOrTarget)
{
    track.SetKeys(KeysAlongX(4), {1, 2, 3, 4});
    track.SetLoop(true);
    Step(1.5f);
    CPPartAnimation copy;
    copy.CopyFrom(&track);
    EXPECT_EQ(copy.GetKeyDurations(), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(copy.GetKeyMatrices().size(), 4u);
    EXPECT_TRUE(copy.IsLooping());
    // Progress and target stay with the original: after 1.5 s the original is mid-interval, but
    // the copy starts at key 0, time 0, with no target.
    EXPECT_EQ(copy.GetKeyIndex(), 0);
    EXPECT_EQ(copy.GetTime(), 0.0f);
    EXPECT_EQ(copy.GetTarget(), nullptr);
    EXPECT_EQ(copy.TaskKind(), 1);
    EXPECT_EQ(copy.TypeName(), "CPPartAnimation");
}

TEST_F(PartAnimationTest, TheIdleTrackLoopsAndACopiedObjectGetsItsOwnTracks)
{
    CPPartAnimation idle, wave; // outlive the objects that file them
    CPGameObject owner("leg");
    idle.SetKeys(KeysAlongX(3), {1, 2, 3});
    idle.SetTarget(&owner);
    wave.SetTarget(&owner);
    owner.AddAnimation("idle", &idle);
    owner.AddAnimation("wave", &wave);
    // Filing a track under "idle" makes it loop; "wave" does not.
    EXPECT_TRUE(idle.IsLooping());
    EXPECT_FALSE(wave.IsLooping());

    CPGameObject copy("copy");
    ASSERT_TRUE(copy.CopyFrom(&owner));
    auto* copied = dynamic_cast<CPPartAnimation*>(copy.GetAnimation("idle").Get());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, &idle);
    // Copying the object clones each filed track and points the clone at the copy. The copy's idle
    // track is the cloned one, not the original.
    EXPECT_EQ(copied->GetTarget(), &copy);
    EXPECT_TRUE(copied->IsLooping());
    EXPECT_EQ(copied->GetKeyDurations(), idle.GetKeyDurations());
    EXPECT_EQ(copy.GetIdleTrack().Get(), copied);
    auto* copiedWave = dynamic_cast<CPPartAnimation*>(copy.GetAnimation("wave").Get());
    ASSERT_NE(copiedWave, nullptr);
    EXPECT_EQ(copiedWave->GetTarget(), &copy);
}

} // namespace
