// The level the race-side script functions act on, with its focus racer and chase camera, asked for a loaded
// level or for any level object.

#include "RaceScriptFixture.h"

#include "Game/ScriptLevel.h"
#include "Render/Camera.h"
#include "Vehicles/RacerObject.h"

#include <memory>

using namespace GameScripts;

namespace {

class ScriptLevelTest : public RaceScriptTest {
protected:
    /// Expects the level, its focus racer and camera under `use`, or null for all three.
    void ExpectFound(LevelUse use, bool found, const char* what)
    {
        EXPECT_EQ(CurrentLevel(use), found ? m_level.get() : nullptr) << what;
        EXPECT_EQ(FocusRacer(use), found ? m_level->focusRacer : nullptr) << what;
        EXPECT_EQ(ChaseCamera(use), found ? m_level->chaseCamera.get() : nullptr) << what;
    }
};

TEST_F(ScriptLevelTest, ALevelWhoseLoadFailedServesOnlyWhereAnyLevelObjectWill)
{
    for (LevelUse use : {LevelUse::Loaded, LevelUse::Any}) {
        EXPECT_EQ(CurrentLevel(use), nullptr);
        EXPECT_EQ(FocusRacer(use), nullptr);
        EXPECT_EQ(ChaseCamera(use), nullptr);
    }

    EXPECT_FALSE(Load("missing"));
    RacerObject racer("hawk");
    m_level->focusRacer = &racer;
    m_level->chaseCamera = std::make_unique<CPCamera>();
    ExpectFound(LevelUse::Loaded, false, "failed, loaded asked");
    ExpectFound(LevelUse::Any, true, "failed, any asked");
    m_level.reset(); // before the racer it names

    ASSERT_TRUE(LoadSample(1));
    ASSERT_TRUE(m_level->focusRacer && m_level->chaseCamera);
    ExpectFound(LevelUse::Loaded, true, "loaded, loaded asked");
    ExpectFound(LevelUse::Any, true, "loaded, any asked");
}

} // namespace
