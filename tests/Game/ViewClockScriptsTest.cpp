/*
 * Drives the race scripts' camera, checkpoint, timer, renderer, difficulty, score and video
 * functions through Run, then checks the level, kernel, renderer and game data they reach and
 * reads script results back through Global. The fixture saves Config::cam_speed at setup and puts
 * it back at teardown, because the difficulty cases overwrite it. A ScriptCommandRecorder is made
 * only in the test that needs it and collects the commands sent to the main scripts.
 */
#include "RaceScriptFixture.h"
#include "ScriptCommandRecorder.h"

#include "Core/ConfigRegistry.h"
#include "Core/Timer.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/VideoFixture/VideoFixture.h"
#include "Render/VideoPlayer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class ViewClockScripts : public RaceScriptTest {
protected:
    void SetUp() override
    {
        RaceScriptTest::SetUp();
        // cam_speed is global configuration that the difficulty cases set, so it is saved here and
        // later tests still see the value it had before.
        m_savedCamSpeed = Config::cam_speed;
    }
    void TearDown() override
    {
        // The recorder is built on the fixture's folder and kernel, so it is dropped before the
        // base teardown releases them.
        m_recorder.reset();
        Config::cam_speed = m_savedCamSpeed;
        RaceScriptTest::TearDown();
    }
    std::unique_ptr<ScriptCommandRecorder> m_recorder;
    int32_t m_savedCamSpeed = 0;
};

TEST_F(ViewClockScripts, CameraModeFollowsTheFlagAndZeroCountsAsTrue)
{
    // Without a loaded level the setter does nothing and the getter returns no values at all, so
    // select('#') counts 0 instead of seeing a nil.
    ASSERT_EQ(Run("SetCameraPlayer(true); n = select('#', GetCameraPlayer())"), "");
    EXPECT_EQ(Global("n"), "0") << "no level: nothing set, nothing read";

    ASSERT_TRUE(LoadSample(0));
    struct Case {
        const char* argument;
        const char* mode;
    };
    // Script truthiness decides the flag: only false and nil clear it, so 0 and a string both set
    // it. GetCameraPlayer gives the mode back as 1 or 0.
    const Case cases[] = {{"true", "1"}, {"false", "0"}, {"0", "1"}, {"nil", "0"}, {"'x'", "1"}};
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("SetCameraPlayer(") + c.argument + "); mode = GetCameraPlayer()"), "");
        EXPECT_EQ(Global("mode"), c.mode) << c.argument;
    }
}

TEST_F(ViewClockScripts, ShowCheckPointShowsTheEntryAtThePositionAndTellsTheMainScripts)
{
    ASSERT_TRUE(LoadSample(0));
    m_recorder = std::make_unique<ScriptCommandRecorder>(m_dir, *m_kernel);
    ASSERT_EQ(m_level->checkObjectEntries.size(), 1u);
    CPGameObject* flag = m_level->checkObjectEntries.front().object.Get();
    ASSERT_FALSE(flag->IsVisible());
    // The position is put on the single entry, so both calls below show that same flag.
    m_level->nextCheckObject = m_level->checkObjectEntries.begin();

    // Two calls send two say_show commands: each call shows the entry at the position without
    // advancing it, and each call tells the main scripts.
    ASSERT_EQ(Run("ShowCheckPoint(); ShowCheckPoint()"), "");
    EXPECT_EQ(m_level->shownCheckObject.Get(), flag);
    EXPECT_TRUE(flag->IsVisible());
    EXPECT_TRUE(m_level->nextCheckObject == m_level->checkObjectEntries.begin()) << "the position does not move";
    EXPECT_EQ(m_recorder->Take(), (std::vector<std::string>{"main say_show", "main say_show"}));

    // At the list's end (or on an empty list) the shown object is only cleared.
    m_level->nextCheckObject = m_level->checkObjectEntries.end();
    ASSERT_EQ(Run("ShowCheckPoint()"), "");
    EXPECT_EQ(m_level->shownCheckObject.Get(), nullptr);
    m_level->checkObjectEntries.clear();
    m_level->nextCheckObject = m_level->checkObjectEntries.end();
    ASSERT_EQ(Run("ShowCheckPoint()"), "");
    EXPECT_EQ(m_level->shownCheckObject.Get(), nullptr);
    // Neither cleared case sent say_show, so the main scripts are told only when an entry is
    // shown.
    EXPECT_TRUE(m_recorder->Take().empty());
}

TEST_F(ViewClockScripts, StoppingAndRestartingTheTimerInOnePassListsItOnce)
{
    // The clock lambda always returns 0, so the timer's own time never advances during the test.
    CPGlobalTimer timer([] { return int64_t(0); });
    ASSERT_TRUE(m_kernel->AddTask(&timer));
    g_frameTime = 0.5f;
    // Stopping also zeroes g_frameTime, so the 0.5 set just above reads as 0 afterwards.
    ASSERT_EQ(Run("StopGlobalTimer()"), "");
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(g_frameTime, 0.0f);
    ASSERT_EQ(Run("StartGlobalTimer()"), "");
    EXPECT_TRUE(timer.IsRunning());
    // A second start while the timer runs must not add it again: the running list holds it exactly
    // once.
    ASSERT_EQ(Run("StartGlobalTimer()"), "");
    const std::vector<IPRunnable*> running = m_kernel->RunningTasks();
    EXPECT_EQ(std::count(running.begin(), running.end(), &timer), 1);
    // The timer lives on this stack frame, so it is taken off the kernel before it goes out of
    // scope.
    m_kernel->RemoveTask(&timer);
}

TEST_F(ViewClockScripts, RendererStrengthsTakeFiniteValues)
{
    ASSERT_EQ(Run("SetLightCoeff(1.5); SetRadialBlur(0.25)"), "");
    EXPECT_EQ(m_render->m_lightCoefficient, 1.5f);
    EXPECT_EQ(m_render->m_radialBlur, 0.25f);
    // NaN, infinity and 1e39, which lies past the largest float, are each ignored and leave the
    // values set before.
    ASSERT_EQ(Run("SetLightCoeff(0/0); SetRadialBlur(1/0); SetLightCoeff(1e39)"), "");
    EXPECT_EQ(m_render->m_lightCoefficient, 1.5f);
    EXPECT_EQ(m_render->m_radialBlur, 0.25f);
}

TEST_F(ViewClockScripts, TheEasyDifficultyMakesEveryFactorOne)
{
    // The factors file supplies the values that the cases without easy mode expect: damage 2 and
    // time 3.
    m_dir.Write("DATA/coeff.dat", "factors\n2\n0.5\n3\n");
    GetPathResolver().ClearCache();
    struct Case {
        int32_t camSpeed;
        const char* easy;
        float factor; // damage, bonus chance, time
        const char* difficulty;
    };
    // Factor 1 comes only with cam_speed 1 and easy true. With cam_speed 0 the easy flag is still
    // stored, but the factors stay 2 and 3. GetDifficulty follows cam_speed and not the easy flag:
    // easy false with cam_speed 1 still answers true.
    const Case cases[] = {{1, "true", 1, "true"}, {1, "false", 2, "true"}, {0, "true", 2, "false"}};
    for (const Case& c : cases) {
        Config::cam_speed = c.camSpeed;
        ASSERT_EQ(Run(std::string("SetDifficult(") + c.easy + "); d = GetDifficulty()"), "");
        EXPECT_EQ(m_data->easyMode, std::string(c.easy) == "true");
        EXPECT_EQ(m_data->damageFactor, c.factor) << c.camSpeed << c.easy;
        EXPECT_EQ(m_data->timeFactor, c.factor == 1 ? 1.0f : 3.0f);
        EXPECT_EQ(Global("d"), c.difficulty);
    }
}

TEST_F(ViewClockScripts, ScorePlaceholdersAnswerWithFixedValues)
{
    m_data->kills = 12;
    // AddScore echoes its argument and GetScore reads the kills count. IsInTable answers false and
    // SetScoreLine returns nothing. GetScoreLine returns exactly two values: an empty line and 0.
    ASSERT_EQ(Run("a = AddScore(7); k = GetScore(); t = IsInTable(5); n = select('#', SetScoreLine('x', 1, 2)); "
                  "line, value = GetScoreLine(3); count = select('#', GetScoreLine(3))"),
              "");
    EXPECT_EQ(Global("a") + " " + Global("k") + " " + Global("t") + " " + Global("n"), "7 12 false 0");
    EXPECT_EQ("[" + Global("line") + "] " + Global("value") + " " + Global("count"), "[] 0 2");
}

TEST_F(ViewClockScripts, VideosThatCannotPlayAddNoTask)
{
    VideoPlayers players;
    players.Create();
    VideoPlayer* first = GetVideoPlayer();
    VideoPlayer1* second = GetVideoPlayer1();
    ASSERT_TRUE(first && second);
    // Paths that leave the folder ('..' or absolute), missing files, a nil name and stops on idle
    // players are tried in turn; none may start either player or set the loop flag.
    for (const char* call : {"PlayVideo('../escape.ogv', true)", "PlayVideo('/abs.ogv')", "PlayVideoNoSound('none.ogv')",
                             "PlayVideo1('none.ogv')", "PlayVideo(nil)", "StopVideo()", "StopVideo1()"}) {
        ASSERT_EQ(Run(call), "") << call;
        EXPECT_FALSE(first->IsRunning() || second->IsRunning()) << call;
        EXPECT_FALSE(first->Loop()) << call;
    }
    // PlayVideo1 raises a script error on a nil name, where PlayVideo(nil) above does not.
    EXPECT_NE(Run("PlayVideo1(nil)"), "") << "the second player's file name is required";
    const std::vector<IPRunnable*> running = m_kernel->RunningTasks();
    EXPECT_EQ(std::count(running.begin(), running.end(), first), 0);
}

// The first player's loop flag: set when the flag is left out or true; an explicit false leaves it as it was.
TEST_F(ViewClockScripts, PlayVideoLoopsUnlessToldNot)
{
    // A playable clip is written so that each step below really starts the first player.
    ASSERT_TRUE(WriteVideoFixture(m_dir.Path() / "Data" / "Video" / "clip.avi", VideoFixture{}));
    GetPathResolver().ClearCache();
    VideoPlayers players;
    players.Create();
    VideoPlayer* player = GetVideoPlayer();
    ASSERT_TRUE(player);
    const struct {
        const char* call;
        bool loop;
    } steps[] = {{"PlayVideo('clip.avi', false)", false}, {"PlayVideoNoSound('clip.avi')", true},
                 {"StopVideo(); PlayVideo('clip.avi', false)", true}, {"StopVideo(); PlayVideo('clip.avi')", true}};
    // The steps run in order on one player. The first leaves loop false, and the NoSound call sets
    // it. After a stop, an explicit false does not clear it again.
    for (const auto& step : steps) {
        ASSERT_EQ(Run(step.call), "") << step.call;
        EXPECT_TRUE(player->IsRunning()) << step.call;
        EXPECT_EQ(player->Loop(), step.loop) << step.call;
    }
    ASSERT_EQ(Run("StopVideo()"), "");
    EXPECT_FALSE(player->IsRunning());
}
