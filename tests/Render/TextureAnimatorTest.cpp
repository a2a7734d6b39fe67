#include "Render/TextureAnimator.h"

#include "Core/Random.h"
#include "Core/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Applies the animator to one vertex as the batcher would in a frame of the given length.
MeshVertex ApplyFrame(TextureAnimator& animator, const MeshVertex& source, float frameTime)
{
    float saved = g_frameTime;
    g_frameTime = frameTime;
    MeshVertex out;
    animator.Apply(&out, &source, 1);
    g_frameTime = saved;
    return out;
}

uint32_t Alpha(const MeshVertex& vertex) { return vertex.diffuse >> 24; }

MeshVertex OpaqueVertex()
{
    MeshVertex vertex;
    vertex.diffuse = 0xFF102030;
    return vertex;
}

} // namespace

TEST(TextureAnimator, CreationChecksKindCountAndNumbers)
{
    struct Case {
        const char* kind;
        std::vector<std::string> parameters;
        const char* expected; // null: no animator
    };
    const Case cases[] = {
        {"anim", {"4", "2", "8"}, "anim"},
        {"flick", {"3", "100", "200"}, "flick"},
        {"movingtex", {"0.5", "-0.25"}, "movingtex"},
        {"fade", {"255"}, "fade"},
        {"environment", {"10"}, "environment"},
        {"FADE", {"255"}, "fade"},             // kinds are matched lower-cased
        {"Anim", {"4", "2", "8"}, "anim"},
        {"fade", {""}, "fade"},                // an empty value passes and counts as 0
        {"movingtex", {"1.5.2", "-.5"}, "movingtex"}, // the number at the start of the text counts
        {"fade", {"255", "1"}, nullptr},       // wrong counts
        {"anim", {"4", "2"}, nullptr},
        {"environment", {}, nullptr},
        {"fade", {"1e3"}, nullptr},            // the exponent letter is not numeric
        {"fade", {"+5"}, nullptr},
        {"fade", {" 5"}, nullptr},
        {"scroll", {"1"}, nullptr},            // unknown kind
        {"anim", {"0", "2", "8"}, nullptr},    // an atlas needs at least one column and row
        {"anim", {"4", "-1", "8"}, nullptr},
        {"anim", {"-", "2", "8"}, nullptr},    // "-" reads as 0 columns
        {"environment", {"0"}, nullptr},       // a scale of 0 would divide by zero
        {"environment", {"-0.0"}, nullptr},
        {"anim", {"99999999999", "2", "8"}, nullptr},                 // does not fit an integer
        {"fade", {"1000000000000000000000000000000000000000000"}, nullptr}, // beyond a float
    };
    for (const Case& c : cases) {
        auto animator = CreateTextureAnimator(c.kind, c.parameters);
        std::string label = std::string(c.kind) + " with " + std::to_string(c.parameters.size()) + " values";
        if (!c.expected) {
            EXPECT_EQ(animator, nullptr) << label;
            continue;
        }
        ASSERT_NE(animator, nullptr) << label;
        EXPECT_STREQ(animator->Kind(), c.expected) << label;
    }
}

TEST(TextureAnimator, AnimPlaysTheAtlasRowByRow)
{
    // 4 columns, 2 rows, 8 frames per second; frames of 1/64 s keep the clock exact.
    auto anim = CreateTextureAnimator("anim", {"4", "2", "8"});
    ASSERT_NE(anim, nullptr);
    MeshVertex corner;
    corner.uv0 = {1, 1}; // the far corner of a frame shows its size: a quarter wide, half high
    const float frame = 1.0f / 64;
    struct Expect {
        int step; // after this many frames
        float u, v;
    };
    const Expect expected[] = {
        {1, 0.25f, 0.5f},  {7, 0.25f, 0.5f},   // frame 0 until 0.125 s
        {8, 0.5f, 0.5f},                       // frame 1 at 0.125 s
        {32, 0.25f, 1.0f}, {39, 0.25f, 1.0f}, // frame 4 (u 0, v 0.5) from 0.5 s to 0.625 s
        {40, 0.5f, 1.0f},                      // frame 5
        {64, 0.25f, 0.5f},                     // frame 0 again at 1.0 s
    };
    int step = 0;
    for (const Expect& e : expected) {
        MeshVertex out;
        while (step < e.step) {
            out = ApplyFrame(*anim, corner, frame);
            ++step;
        }
        EXPECT_FLOAT_EQ(out.uv0.x, e.u) << "after " << step << " frames";
        EXPECT_FLOAT_EQ(out.uv0.y, e.v) << "after " << step << " frames";
    }
}

TEST(TextureAnimator, AnimRunningBackwardsStaysOnTheAtlas)
{
    auto anim = CreateTextureAnimator("anim", {"4", "2", "-8"});
    ASSERT_NE(anim, nullptr);
    MeshVertex out;
    for (int i = 0; i < 9; ++i) // 0.140625 s: -1.125 frames, truncated to -1, which is the last frame
        out = ApplyFrame(*anim, MeshVertex{}, 1.0f / 64);
    EXPECT_FLOAT_EQ(out.uv0.x, 0.75f);
    EXPECT_FLOAT_EQ(out.uv0.y, 0.5f);
}

TEST(TextureAnimator, MovingTexScrollsAndWrapsIntoTheUnitRange)
{
    RandomSeed(7);
    auto moving = CreateTextureAnimator("movingtex", {"0.5", "0"});
    ASSERT_NE(moving, nullptr);
    MeshVertex origin;
    float start = ApplyFrame(*moving, origin, 0).uv0.x; // the random start, wrapped
    EXPECT_GE(start, 0.0f);
    EXPECT_LE(start, 1.0f);
    MeshVertex out;
    for (int i = 0; i < 192; ++i) // 3 s
        out = ApplyFrame(*moving, origin, 1.0f / 64);
    // Compared round the circle: an offset of exactly 1 is in range and the same place as 0.
    double moved = double(out.uv0.x) - (double(start) + 1.5);
    EXPECT_NEAR(moved - std::round(moved), 0, 1e-5);
    EXPECT_GE(out.uv0.x, 0.0f);
    EXPECT_LE(out.uv0.x, 1.0f);
    EXPECT_FLOAT_EQ(out.uv0.y, 0.0f);
}

TEST(TextureAnimator, MovingTexWithAHugeOffsetReturnsAtOnce)
{
    // Find the seed whose first draw is the largest value, so the start offset is 32767 x 1000, far past the
    // point where adding or subtracting 1 no longer changes a float.
    uint32_t seed = 0;
    for (;; ++seed) {
        RandomSeed(seed);
        if (RandomInt() == kRandomMax)
            break;
    }
    RandomSeed(seed);
    auto moving = CreateTextureAnimator("movingtex", {"1000", "-1000"});
    ASSERT_NE(moving, nullptr);
    MeshVertex out = ApplyFrame(*moving, MeshVertex{}, 1.0f / 60);
    EXPECT_GE(out.uv0.x, 0.0f);
    EXPECT_LE(out.uv0.x, 1.0f);
    EXPECT_GE(out.uv0.y, 0.0f);
    EXPECT_LE(out.uv0.y, 1.0f);
}

TEST(TextureAnimator, FadeReachesZeroInASecondAndResetRestoresIt)
{
    auto fade = CreateTextureAnimator("fade", {"255"});
    ASSERT_NE(fade, nullptr);
    MeshVertex out;
    for (int i = 0; i < 32; ++i)
        out = ApplyFrame(*fade, OpaqueVertex(), 1.0f / 64);
    EXPECT_EQ(Alpha(out), 127u);
    EXPECT_EQ(out.diffuse & 0xFFFFFF, 0xFFFFFFu); // the colour goes white
    for (int i = 0; i < 32; ++i)
        out = ApplyFrame(*fade, OpaqueVertex(), 1.0f / 64);
    EXPECT_EQ(Alpha(out), 0u);
    EXPECT_EQ(Alpha(ApplyFrame(*fade, OpaqueVertex(), 1.0f)), 0u); // and stays there

    fade->Reset();
    EXPECT_EQ(Alpha(ApplyFrame(*fade, OpaqueVertex(), 0)), 255u);

    // A negative speed fades in and holds at opaque instead of wrapping round.
    auto fadeIn = CreateTextureAnimator("fade", {"-255"});
    ASSERT_NE(fadeIn, nullptr);
    EXPECT_EQ(Alpha(ApplyFrame(*fadeIn, OpaqueVertex(), 10.0f)), 255u);
}

TEST(TextureAnimator, FlickStaysBetweenItsLimits)
{
    auto flick = CreateTextureAnimator("flick", {"7", "100", "200"});
    ASSERT_NE(flick, nullptr);
    uint32_t lowest = 255, highest = 0;
    for (int i = 0; i < 600; ++i) {
        MeshVertex out = ApplyFrame(*flick, OpaqueVertex(), 1.0f / 60);
        lowest = std::min(lowest, Alpha(out));
        highest = std::max(highest, Alpha(out));
        EXPECT_EQ(out.diffuse & 0xFFFFFF, 0xFFFFFFu);
    }
    EXPECT_GE(lowest, 100u);
    EXPECT_LE(highest, 200u);
    EXPECT_LT(lowest, highest); // it does flicker

    // Half-transparent vertices flicker at half the level; only the low 8 bits of the limits count.
    auto wrapped = CreateTextureAnimator("flick", {"7", "356", "456"});
    ASSERT_NE(wrapped, nullptr);
    MeshVertex half;
    half.diffuse = 0x80000000;
    for (int i = 0; i < 100; ++i) {
        uint32_t alpha = Alpha(ApplyFrame(*wrapped, half, 1.0f / 60));
        EXPECT_GE(alpha, 50u);
        EXPECT_LE(alpha, 100u);
    }
}

TEST(TextureAnimator, EnvironmentProjectsPositionAndNormalInPlace)
{
    auto environment = CreateTextureAnimator("environment", {"4"});
    ASSERT_NE(environment, nullptr);
    MeshVertex vertices[2];
    vertices[0].position = {2, -8, 5};
    vertices[0].normal = {0, 1, 0};
    vertices[0].uv0 = {0.3f, 0.7f};
    vertices[1].position = {4, 0, 0};
    vertices[1].normal = {1, 0, 0};
    environment->Apply(vertices, vertices, 2);
    EXPECT_FLOAT_EQ(vertices[0].uv1.x, 0.5f);
    EXPECT_FLOAT_EQ(vertices[0].uv1.y, -1.5f);
    EXPECT_FLOAT_EQ(vertices[0].uv0.x, 0.3f); // the first coordinates are left alone
    EXPECT_FLOAT_EQ(vertices[1].uv1.x, 1.5f);
    EXPECT_FLOAT_EQ(vertices[1].uv1.y, 0.0f);
}

TEST(TextureAnimator, OnlyApplyingAdvancesAndClonesCarryTheState)
{
    auto drawn = CreateTextureAnimator("fade", {"64"});
    auto hidden = CreateTextureAnimator("fade", {"64"});
    ASSERT_TRUE(drawn && hidden);
    for (int i = 0; i < 60; ++i)
        ApplyFrame(*drawn, OpaqueVertex(), 1.0f / 60); // one second of drawing: 255 - 64
    EXPECT_EQ(Alpha(ApplyFrame(*hidden, OpaqueVertex(), 0)), 255u); // the undrawn object's clock stood still

    auto copy = drawn->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Kind(), "fade");
    EXPECT_EQ(Alpha(ApplyFrame(*copy, OpaqueVertex(), 0.5f)), Alpha(ApplyFrame(*drawn, OpaqueVertex(), 0.5f)));
    EXPECT_EQ(Alpha(ApplyFrame(*copy, OpaqueVertex(), 0)), 159u);

    // A clone continues from the random start and from the frame reached, not from scratch.
    RandomSeed(11);
    auto moving = CreateTextureAnimator("movingtex", {"0.3", "0.7"});
    auto anim = CreateTextureAnimator("anim", {"4", "2", "8"});
    ASSERT_TRUE(moving && anim);
    ApplyFrame(*moving, MeshVertex{}, 0.4f);
    ApplyFrame(*anim, MeshVertex{}, 0.4f);
    for (TextureAnimator* original : {moving.get(), anim.get()}) {
        auto clone = original->Clone();
        MeshVertex a = ApplyFrame(*original, MeshVertex{}, 0.2f);
        MeshVertex b = ApplyFrame(*clone, MeshVertex{}, 0.2f);
        EXPECT_EQ(a.uv0.x, b.uv0.x) << original->Kind();
        EXPECT_EQ(a.uv0.y, b.uv0.y) << original->Kind();
    }
}
