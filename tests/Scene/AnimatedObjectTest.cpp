/*
 * Tests how an animated part picks and draws a frame from the global clock `g_totalTime`, its
 * start time and its speed, and how loop limits, report frames and the owner's end hook turn into
 * commands sent to a listener script. The fixture points the path resolver at a temporary
 * directory, writes each animation as a morph record and loads it through an `AnimationCache`.
 * `Draw` always asks for the counts before it fills, at whatever time is current, and checks the
 * fill against them. Frames of different sizes let each drawn frame be identified by its vertex
 * count.
 */
#include "Scene/AnimatedObject.h"

#include "AnimationTestSupport.h"
#include "Core/DataFile.h"
#include "Core/GameObject.h"
#include "Core/PackArchive.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Scene/AnimationCache.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

using namespace animtest;

/// The owner's controller stands only for "an object with a controller": the hook below does the choosing.
class EnemyController {};

namespace {

/// A vertex effect that counts its resets and marks the vertices it runs over.
class MarkingEffect : public TextureAnimator {
public:
    // The counter belongs to the test and must outlive the effect; a clone copies the pointer, so
    // clones count into the same variable.
    explicit MarkingEffect(int* resets) : m_resets(resets) {}
    void Update(float) override {}
    void Apply(MeshVertex* destination, const MeshVertex* source, int32_t count) override
    {
        // Copies each vertex and stamps a marker in specular, so a test can see that the effect
        // ran over exactly the written vertices.
        for (int32_t i = 0; i < count; ++i) {
            destination[i] = source[i];
            destination[i].specular = 0xABCDEF01;
        }
    }
    std::unique_ptr<TextureAnimator> Clone() const override { return std::make_unique<MarkingEffect>(*this); }
    // Play calls this when it starts or restarts an animation; the tests count these calls to tell
    // a restart from a kept phase.
    void Reset() override { ++*m_resets; }
    const char* Kind() const override { return "mark"; }

private:
    int* m_resets;
};

/// Frames whose vertex count tells them apart: frame k has k + 3 vertices and one triangle.
std::vector<FrameSpec> CountedFrames(int n)
{
    // Frame k has k + 3 vertices at (v, k, 1): frame 6 has 9 vertices, the last at (8, 6, 1), so
    // both the count and the positions name the frame.
    std::vector<FrameSpec> frames;
    for (int k = 0; k < n; ++k) {
        FrameSpec frame;
        for (int v = 0; v < k + 3; ++v)
            frame.positions.push_back({static_cast<float>(v), static_cast<float>(k), 1});
        // Every frame has the same single triangle, so the index count is always 3 whenever any
        // frame is drawn.
        frame.indices = {0, 1, 2};
        frames.push_back(frame);
    }
    return frames;
}

class AnimatedObjectTest : public ScriptTestBase {
protected:
    void SetUp() override
    {
        ScriptTestBase::SetUp();
        // Relative data paths now resolve inside this test's own directory.
        GetPathResolver().SetRoot(m_dir.Path());
        ClearPackArchives();
    }

    /// An animation of `frames` at `units` 2400ths of a second per frame, through the cache.
    CountedPtr<CPAnimation> Load(const std::string& name, const std::vector<FrameSpec>& frames, float units)
    {
        // Every call rewrites the same file, so the animation holds whatever frames were written
        // by this call.
        m_dir.Write("Data/Meshes/a.bin", MorphRecord(frames, units).Text());
        DataFile file("Data\\Meshes\\a.bin", kAnimationFileLimit);
        EXPECT_EQ(file.Load(), S_OK);
        // The name is the cache key; the file supplies the frames.
        CountedPtr<CPAnimation> animation = m_cache.Get(name, file);
        EXPECT_TRUE(animation);
        return animation;
    }

    /// Counts, then a fill at the current total time; the number of the frame drawn (-1: none).
    int Draw(CPAnimatedObject& object, uint16_t base = 0)
    {
        const int32_t vertexCount = object.GetVertexCount();
        const int32_t indexCount = object.GetIndexCount();
        // Each buffer gets 8 extra slots holding a zero vertex or 0xEEEE, so any write past the
        // announced counts shows up in the checks below.
        vertices.assign(static_cast<size_t>(vertexCount) + 8, MeshVertex{});
        indices.assign(static_cast<size_t>(indexCount) + 8, 0xEEEE);
        object.FillBuffers(vertices.data(), indices.data(), base, 0);
        // The fill writes exactly what the counts announced.
        EXPECT_EQ(vertices[static_cast<size_t>(vertexCount)].position, (Vector3{}));
        EXPECT_EQ(indices[static_cast<size_t>(indexCount)], 0xEEEE);
        // -1 means no frame was drawn; in that case both counts must be zero.
        const int frame = object.GetLastFrameNumber();
        if (frame >= 0) {
            EXPECT_EQ(vertexCount, frame + 3);
            EXPECT_EQ(indexCount, 3);
        } else {
            EXPECT_EQ(vertexCount, 0);
            EXPECT_EQ(indexCount, 0);
        }
        return frame;
    }

    AnimationRequest Request(const std::string& name, float speed = 1.0f, int32_t loops = 0, int32_t report = -1)
    {
        AnimationRequest request;
        request.name = name;
        request.speed = speed;
        request.loopCount = loops;
        // The default -1 asks for no report, which is why loop-limit tests see only
        // "animation_stopped".
        request.reportFrame = report;
        // Commands from the part go to the fixture's script, and `commands` collects them.
        request.listener = &listener;
        return request;
    }

    std::vector<std::string> CommandNames()
    {
        std::vector<std::string> names;
        for (const Command& c : commands)
            names.push_back(c.name);
        return names;
    }

    TempDir m_dir;
    AnimationCache m_cache;
    Script listener;
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
};

// 8 frames of 0.1 s (240 units): 0.8 s a loop.
constexpr float kTenth = 240.0f;

// At speed 2, step 3 is at 0.076 s, which is 0.152 s into the animation, so frame 1 is drawn; step
// 16 at 0.401 s has wrapped past 0.4 s and draws frame 0.
TEST_F(AnimatedObjectTest, CountsAgreeWithTheFillOverATimeSweepAtDoubleSpeed)
{
    CPAnimatedObject object;
    object.AddAnimation("run", Load("o&run", CountedFrames(8), kTenth));
    object.Play(Request("run", 2.0f), false);
    std::vector<int> drawn;
    for (int step = 0; step <= 20; ++step) {
        // The extra millisecond keeps each sample off a frame boundary.
        g_totalTime = 0.025 * step + 0.001;
        drawn.push_back(Draw(object));
    }
    // Twice as fast: frame k from 0.05 k seconds, wrapping after 0.4 s.
    EXPECT_EQ(drawn, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0, 0, 1, 1, 2}));
}

TEST_F(AnimatedObjectTest, ATimeExactlyAtTheEndOfALoopStaysOnTheLastFrame)
{
    CPAnimatedObject object;
    CountedPtr<CPAnimation> animation = Load("o&run", CountedFrames(8), kTenth);
    object.AddAnimation("run", animation);
    const double duration = animation->GetDuration();
    struct Case {
        double time;
        int frame;
    };
    // The duration is 0.8 s. A time of exactly 0.8 draws frame 7, not frame 0; 1.2 s lands 0.4 s
    // into a loop, which is frame 4; a million loops plus 0.05 s must still land on frame 0.
    for (const Case& c : {Case{duration, 7}, Case{2 * duration, 7}, Case{1.5 * duration + 1e-6, 4},
                          Case{1e6 * duration + 0.05, 0}}) {
        // A new part for each case, so the time of every case is measured from the same start.
        CPAnimatedObject fresh;
        fresh.AddAnimation("run", animation);
        g_totalTime = c.time;
        EXPECT_EQ(Draw(fresh), c.frame) << c.time;
    }
}

TEST_F(AnimatedObjectTest, LoopLimitStopsOnceOnTheFrameBeforeTheLast)
{
    CPGameObject owner("beacon");
    CPAnimatedObject object;
    object.SetOwner(&owner);
    object.AddAnimation("pulse", Load("o&pulse", CountedFrames(8), kTenth));
    g_totalTime = 5.0;
    // Started at 5.0 with a loop limit of one, so the wrap past 5.8 s reaches the limit.
    object.Play(Request("pulse", 1.0f, 1), false);
    EXPECT_EQ(object.GetName(), "pulse");
    for (double t : {0.05, 0.35, 0.75})
        (g_totalTime = 5.0 + t, Draw(object));
    EXPECT_TRUE(commands.empty());

    g_totalTime = 5.85; // wrapped to frame 0: the limit of one loop is reached
    // Once the loop has ended, frame 6 is drawn, the frame before the last (7).
    EXPECT_EQ(Draw(object), 6);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (Command{&listener, "animation_stopped", ObjectHandleText(&listener)}));
    EXPECT_TRUE(object.IsStopped());
    // Stopping clears the name but keeps the count of loops played.
    EXPECT_EQ(object.GetName(), "");
    EXPECT_EQ(object.GetLoops(), 1);

    // Later draws stay on frame 6 and send no further command.
    for (double t : {6.0, 6.3, 7.0, 9.9}) {
        g_totalTime = t;
        EXPECT_EQ(Draw(object), 6);
    }
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(AnimatedObjectTest, AnOwnerThatStartsAnotherAnimationAtTheEndGetsItPlayedFromItsStart)
{
    CPGameObject owner("enemy");
    EnemyController controller;
    // Only an owner with a controller calls the hook installed below.
    owner.SetEnemyController(&controller);
    owner.UpdateTransform();
    CPAnimatedObject object;
    object.SetOwner(&owner);
    object.AddAnimation("pulse", Load("o&pulse", CountedFrames(8), kTenth));
    object.AddAnimation("blip", Load("o&blip", CountedFrames(3), kTenth));
    int ends = 0;
    // The global hook is saved here and restored at the end, so other tests see it unchanged.
    const auto saved = GetGameObjectHooks().enemyAnimationEnd;
    GetGameObjectHooks().enemyAnimationEnd = [&](EnemyController&) {
        ++ends;
        // Starting another animation from inside the end hook makes it current during the same
        // fill.
        object.Play(Request("blip", 1.0f, 1), false);
    };

    g_totalTime = 5.0;
    object.Play(Request("pulse", 1.0f, 1), false);
    for (double t : {5.05, 5.35, 5.75})
        (g_totalTime = t, Draw(object));
    // Wrapped to frame 5 of a second loop: the end, and "blip" starts from it.
    g_totalTime = 6.35;
    const int32_t vertexCount = object.GetVertexCount();
    // Frame 6 has 6 + 3 = 9 vertices; the count still comes from "pulse", because "blip" only
    // starts during the fill.
    EXPECT_EQ(vertexCount, 9) << "the ended animation's frame 6 is counted";
    vertices.assign(static_cast<size_t>(vertexCount) + 1, MeshVertex{});
    indices.assign(4, 0xEEEE);
    object.FillBuffers(vertices.data(), indices.data(), 0, 0);
    // Vertex 8 of frame 6 is at (8, 6, 1), which proves the ended animation's last frame is the
    // one written.
    EXPECT_EQ(vertices[8].position, (Vector3{8, 6, 1})) << "and drawn";
    EXPECT_EQ(vertices[9].position, (Vector3{}));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(object.GetName(), "blip");
    EXPECT_FALSE(object.IsStopped());
    // The new animation takes the clock at the moment of the end as its start time.
    EXPECT_EQ(object.GetStartTime(), 6.35);

    g_totalTime = 6.4;
    // 6.4 is 0.05 s after the new start, so frame 0 is drawn.
    EXPECT_EQ(Draw(object), 0) << "the new animation plays from its own start";
    g_totalTime = 6.5;
    EXPECT_EQ(Draw(object), 1);
    g_totalTime = 6.6;
    EXPECT_EQ(Draw(object), 2);
    // Its end asks for the same name: no restart, it stays ended.
    g_totalTime = 6.7;
    // "blip" has 3 frames and a limit of one loop: at 0.35 s it has wrapped and stops on frame 1,
    // the frame before the last.
    EXPECT_EQ(Draw(object), 1);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(object.IsStopped());
    EXPECT_EQ(object.GetName(), "");
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"animation_stopped", "animation_stopped"}));

    GetGameObjectHooks().enemyAnimationEnd = saved;
    owner.SetEnemyController(nullptr);
}

TEST_F(AnimatedObjectTest, ReportFrameZeroReportsOncePerLoop)
{
    CPAnimatedObject object;
    object.AddAnimation("idle", Load("o&idle", CountedFrames(8), kTenth));
    object.Play(Request("idle", 1.0f, 0, 0), false);
    for (int step = 0; step < 40; ++step) {
        g_totalTime = 0.05 * step + 0.01; // two seconds: loops start at 0, 0.8 and 1.6
        Draw(object);
    }
    EXPECT_EQ(CommandNames(), (std::vector<std::string>(3, "animation_report")));
    EXPECT_EQ(commands[0].params, ObjectHandleText(&listener));

    // A report frame above the first frames of a loop is reported in the fill that first reaches it.
    CPAnimatedObject later;
    later.AddAnimation("idle", Load("o&idle2", CountedFrames(8), kTenth));
    g_totalTime = 0;
    // A report on frame 3 with one loop: the fill at 0.45 s reaches frame 4, which sends the
    // report, and the wrap at 0.85 s sends the stop.
    later.Play(Request("idle", 1.0f, 1, 3), false);
    commands.clear();
    for (double t : {0.05, 0.25, 0.45, 0.65, 0.85})
        (g_totalTime = t, Draw(later));
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"animation_report", "animation_stopped"}));
}

TEST_F(AnimatedObjectTest, SameNameWithoutRestartKeepsThePhaseAndARestartResetsTheEffects)
{
    int resets = 0;
    CPAnimatedObject object;
    object.AddVertexEffect(std::make_unique<MarkingEffect>(&resets));
    object.AddAnimation("run", Load("o&run", CountedFrames(8), kTenth));
    object.AddAnimation("jump", Load("o&jump", CountedFrames(4), kTenth));
    g_totalTime = 1.0;
    object.Play(Request("run"), false);
    EXPECT_EQ(resets, 1);
    g_totalTime = 1.25;
    // The same name without a restart leaves the start time and the speed alone and does not reset
    // the effects.
    object.Play(Request("run", 3.0f), false);
    EXPECT_EQ(object.GetStartTime(), 1.0);
    EXPECT_EQ(object.GetSpeed(), 1.0f);
    EXPECT_EQ(resets, 1);
    object.Play(Request("run", 3.0f), true);
    EXPECT_EQ(object.GetStartTime(), 1.25);
    EXPECT_EQ(object.GetSpeed(), 3.0f);
    EXPECT_EQ(resets, 2);

    AnimationRequest offset = Request("jump");
    offset.startOffset = 0.5f;
    // The start time becomes 1.25 + 0.5 = 1.75.
    object.Play(offset, false);
    EXPECT_EQ(object.GetCurrent(), object.GetAnimation("jump"));
    EXPECT_EQ(object.GetStartTime(), 1.75);
    object.Play(Request("swim"), true); // not in the map: nothing changes
    EXPECT_EQ(object.GetName(), "jump");
    // The switch to "jump" and the unknown name together reset the effects once.
    EXPECT_EQ(resets, 3);
}

TEST_F(AnimatedObjectTest, VerticesGoThroughTheOwnerAndAMirrorSwapsTheWinding)
{
    CPGameObject owner("mirror");
    // A negative x scale mirrors the owner; vertex 1 of frame 0 at (1, 0, 1) maps to (-2 + 10, 20,
    // 31) = (8, 20, 31).
    owner.SetParentMatrix(MatrixScaling(-2, 1, 1) * MatrixTranslation(10, 20, 30));
    owner.SetDirty(true);
    owner.UpdateTransform();
    int resets = 0;
    CPAnimatedObject object;
    object.SetOwner(&owner);
    object.AddVertexEffect(std::make_unique<MarkingEffect>(&resets));
    object.AddAnimation("idle", Load("o&idle", CountedFrames(2), kTenth));
    g_totalTime = 0.0;
    EXPECT_EQ(Draw(object, 100), 0);
    EXPECT_EQ(vertices[1].position, (Vector3{8, 20, 31}));
    EXPECT_EQ(vertices[1].normal, (Vector3{0, 0, 1}));
    EXPECT_EQ(vertices[1].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(vertices[1].specular, 0xABCDEF01u); // the effect ran over the written vertices
    EXPECT_EQ(vertices[1].uv0.x, 0.25f);
    // Indices are offset by the base 100, and the mirror swaps the last two so the triangle keeps
    // its facing.
    EXPECT_EQ((std::vector<uint16_t>(indices.begin(), indices.begin() + 3)), (std::vector<uint16_t>{100, 102, 101}));

    CPAnimatedObject loose; // no owner: the identity, stored winding
    loose.AddAnimation("idle", Load("o&idle", CountedFrames(2), kTenth));
    // A base of 65535 wraps the 16-bit indices: 65535, 0, 1.
    Draw(loose, 65535);
    EXPECT_EQ(vertices[2].position, (Vector3{2, 0, 1}));
    EXPECT_EQ((std::vector<uint16_t>(indices.begin(), indices.begin() + 3)), (std::vector<uint16_t>{65535, 0, 1}));
}

TEST_F(AnimatedObjectTest, DegenerateAnimationsDrawTheFirstFrameOrNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int frames;
        float units;
        float speed;
        int32_t loops;
        std::vector<int> drawn; ///< at 0.05, 0.15, 0.25, 0.35 s
        size_t commands;
    };
    const Case cases[] = {
        {"frame time 0", 4, 0, 1, 0, {0, 0, 0, 0}, 0},
        {"negative frame time", 4, -240, 1, 1, {0, 0, 0, 0}, 0},
        {"infinite frame time", 4, inf, 1, 1, {0, 0, 0, 0}, 0},
        {"speed NaN", 4, kTenth, nan, 1, {0, 0, 0, 0}, 0},
        {"speed infinite", 4, kTenth, inf, 1, {0, 0, 0, 0}, 0},
        {"no frames", 0, kTenth, 1, 1, {-1, -1, -1, -1}, 0},
        {"one frame under a loop limit", 1, kTenth, 1, 1, {0, 0, 0, 0}, 0},
        {"two frames stop on the first", 2, kTenth, 1, 1, {0, 1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        commands.clear();
        CPAnimatedObject object;
        object.AddAnimation("a", Load(std::string("o&") + c.what, CountedFrames(c.frames), c.units));
        g_totalTime = 0;
        object.Play(Request("a", c.speed, c.loops), false);
        std::vector<int> drawn;
        for (double t : {0.05, 0.15, 0.25, 0.35})
            drawn.push_back((g_totalTime = t, Draw(object)));
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(commands.size(), c.commands);
    }

    CPAnimatedObject empty; // no current animation
    EXPECT_EQ(Draw(empty), -1);
    // Without any animation, Play draws nothing; at most one command may come of it.
    empty.Play(Request("a"), true);
    EXPECT_EQ(Draw(empty), -1);
    EXPECT_TRUE(commands.size() <= 1u);
}

TEST_F(AnimatedObjectTest, TheFirstAnimationAddedIsCurrentAndPlaysInPhaseWithTheClock)
{
    CPAnimatedObject object;
    CountedPtr<CPAnimation> idle = Load("o&idle", CountedFrames(8), kTenth);
    object.AddAnimation("idle", idle);
    object.AddAnimation("run", Load("o&run", CountedFrames(4), kTenth));
    object.AddAnimation("death", Load("o&death", CountedFrames(4), kTenth));
    EXPECT_EQ(object.AnimationCount(), 3u);
    // The first animation added becomes current under an empty name, with no Play call.
    EXPECT_EQ(object.GetCurrent(), idle.Get());
    EXPECT_EQ(object.GetName(), "");
    g_totalTime = 100.25;
    // 100.25 s is 125 loops of 0.8 s plus 0.25 s, which is frame 2.
    EXPECT_EQ(Draw(object), 2);
}

TEST_F(AnimatedObjectTest, GameObjectsPlayCopyAndDressTheirAnimatedParts)
{
    int resets = 0;
    CPGameObject root("root");
    CPGameObject arm("arm");
    CPGameObject* child = &arm;
    root.AddChild(child);
    auto* part = new CPAnimatedObject;
    part->SetOwner(child);
    part->AddVertexEffect(std::make_unique<MarkingEffect>(&resets));
    part->AddAnimation("idle", Load("o&idle", CountedFrames(8), kTenth));
    part->AddAnimation("wave", Load("o&wave", CountedFrames(4), kTenth));
    child->SetKind(GameObjectKind::Animated);
    child->SetRenderPart(part);

    // The request goes down the tree to the animated part.
    root.SetAnimation(Request("wave", 2.0f, 3, 1), false);
    EXPECT_EQ(part->GetName(), "wave");
    EXPECT_EQ(part->GetSpeed(), 2.0f);
    EXPECT_EQ(part->GetLoopLimit(), 3);
    EXPECT_EQ(part->GetReportFrame(), 1);
    EXPECT_EQ(part->GetListener(), &listener);

    CPGameObject copy("copy");
    // The copy gets its own part, owned by the copied child; it shares the frames and keeps the
    // playing state, while the effects are cloned.
    ASSERT_TRUE(copy.CopyFrom(&root));
    auto* copied = dynamic_cast<CPAnimatedObject*>(copy.FindChild("arm")->GetRenderPart().Get());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, part);
    EXPECT_EQ(copied->GetOwner(), copy.FindChild("arm").Get());
    EXPECT_EQ(copied->GetAnimation("idle"), part->GetAnimation("idle")); // frames are shared
    EXPECT_EQ(copied->GetName(), "wave");
    EXPECT_EQ(copied->GetListener(), &listener);
    ASSERT_EQ(copied->GetVertexEffects().size(), 1u);
    EXPECT_NE(copied->GetVertexEffects()[0].get(), part->GetVertexEffects()[0].get());

    // The part is deleted by this test, after the object that refers to it has let it go.
    child->SetRenderPart(nullptr);
    delete part;
}

} // namespace
