#include "RaceScriptFixture.h"

#include "Core/Timer.h"
#include "Render/RenderBlock.h"
#include "Scene/RenderObject.h"
#include "Vehicles/LightningShot.h"

#include <cmath>

namespace {

/// A level whose car probe meets one chosen racer, wherever the ray goes.
class HitLevel : public CPLevel {
public:
    bool HitsCars(RayQuery& query) override
    {
        if (!target)
            return false;
        query.hitObject = target;
        query.hitPoint = query.origin;
        return true;
    }
    RacerObject* target = nullptr;
};

} // namespace

class LightningScriptsTest : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        m_dir.Write("Data/Effects/light_nofog.fx", "fx 1\ntechnique t\n  pass p\n    fixed\n");
        g_frameTime = 0.125f; // 1.25 units a step at the bolt's speed of 10
    }
    void TearDown() override
    {
        g_frameTime = 0;
        RaceScriptTest::TearDown();
    }
    CPLightningShot* Bolt(const char* global)
    {
        lua_getglobal(L, global);
        auto* bolt = LookupObject<CPLightningShot>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return bolt;
    }
};

// With a flight of 20 units the 16th step ends exactly there, which is still in range; the 17th is past it, and
// the bolt is gone: its handle reads as no bolt from then on.
TEST_F(LightningScriptsTest, ABoltFliesItsLengthThenItsHandleIsUsedUp)
{
    ASSERT_EQ(Run("bolt = StartLighting('bolt', 0, 0, 1, 100, 0, 1)"), "");
    CPLightningShot* bolt = Bolt("bolt");
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->GetShotName(), "bolt");
    std::string states;
    for (int step = 1; step <= 16; ++step) {
        ASSERT_EQ(Run("s, hit = UpdateTrasser(bolt)"), "");
        states += Global("s") + (Global("hit") == "nil" ? "" : "!") + " ";
    }
    EXPECT_EQ(states, "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ");
    EXPECT_FLOAT_EQ(bolt->GetPosition().x, 20);
    EXPECT_FALSE(m_render->GetRenderBlock()->FrameBatches().empty()); // drawn in the frames it flew

    m_render->GetRenderBlock()->Clear(); // the frame ends: the block no longer holds the band
    ASSERT_EQ(Run("a = UpdateTrasser(bolt); b, c = UpdateTrasser(bolt); d = UpdateTrasser(nil)"), "");
    EXPECT_EQ(Global("a") + Global("b") + Global("c") + Global("d"), "-1-1nil-1");
    EXPECT_EQ(Bolt("bolt"), nullptr);
}

TEST_F(LightningScriptsTest, ARacerInTheWayIsHitAndReturned)
{
    leveltest::lw::SampleOptions options;
    options.enemies = 0;
    WriteLevel("level1", leveltest::lw::SampleLevel(options));
    auto level = std::make_unique<HitLevel>();
    ASSERT_TRUE(level->Load("level1", false, false));
    level->target = level->playerRacer.Get();
    lua_pushlightuserdata(L, static_cast<IPObject*>(level->target));
    lua_setglobal(L, "player");
    m_level = std::move(level);

    ASSERT_EQ(Run("bolt = StartLighting('bolt', 0, 0, 1, 0, 100, 1); s, hit = UpdateTrasser(bolt);"
                  "same = hit == player; after = UpdateTrasser(bolt)"),
              "");
    EXPECT_EQ(Global("s"), "0");
    EXPECT_EQ(Global("same"), "true");
    EXPECT_EQ(Global("after"), "-1");
}

TEST_F(LightningScriptsTest, AStartOnTheTargetGivesNoNaNAndBadNumbersNoBolt)
{
    ASSERT_EQ(Run("bolt = StartLighting('bolt', 5, 5, 5, 5, 5, 5); s = UpdateTrasser(bolt)"), "");
    EXPECT_EQ(Global("s"), "1");
    CPLightningShot* bolt = Bolt("bolt");
    ASSERT_NE(bolt, nullptr);
    for (const MeshVertex& vertex : bolt->GetRenderObject()->WorldVertices())
        for (float v : {vertex.position.x, vertex.position.y, vertex.position.z})
            EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(bolt->GetPosition(), (Vector3{5, 5, 5}));

    ASSERT_EQ(Run("none = StartLighting('bolt', 0/0, 0, 0, 1, 1, 1); s = UpdateTrasser(none)"), "");
    EXPECT_EQ(Global("s"), "-1");
}
