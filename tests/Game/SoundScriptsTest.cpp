/*
 * Checks the named-sound script functions against a recording sound system in which the fixture's
 * constructor registers one sound as horn. Tests read how often the horn played and was rewound,
 * with which flags, and where and at what velocity the system last placed a sound.
 */
#include "RaceScriptFixture.h"

#include "TestSupport/RecordingSoundSystem.h"

class SoundScriptsTest : public RaceScriptTest {
protected:
    SoundScriptsTest() { m_sounds.named["horn"] = &m_horn; }

    RecordingSound m_horn;
    RecordingSoundSystem m_sounds;
};

// keep counts only as a boolean: the number 1 in its place restarts the sound like no keep at all.
TEST_F(SoundScriptsTest, PlaySpecialSound3DKeepsOrRestartsAPlayingSound)
{
    // A fifth argument of true asks for a loop, and with no velocity given the velocity is zero.
    ASSERT_EQ(Run("first = PlaySpecialSound3D('horn', 1, 2, 3, true)"), "");
    EXPECT_EQ(Global("first"), "true");
    EXPECT_EQ(m_horn.lastFlags, CNSound::kLooping);
    EXPECT_EQ(m_sounds.position, (Vector3{1, 2, 3}));
    EXPECT_EQ(m_sounds.velocity, (Vector3{}));

    // keep set to true while the horn plays returns false and starts nothing, yet still moves the
    // sound.
    ASSERT_EQ(Run("kept = PlaySpecialSound3D('horn', 4, 5, 6, false, true)"), "");
    EXPECT_EQ(Global("kept"), "false");
    EXPECT_TRUE(m_horn.playing);
    EXPECT_EQ(m_horn.plays, 1);
    EXPECT_EQ(m_sounds.position, (Vector3{4, 5, 6})); // placed all the same

    ASSERT_EQ(Run("again = PlaySpecialSound3D('horn', 4, 5, 6, 1, 1)"), "");
    EXPECT_EQ(Global("again"), "true");
    EXPECT_EQ(m_horn.plays, 2);
    EXPECT_EQ(m_horn.rewinds, 1);
    EXPECT_EQ(m_horn.lastFlags, 0); // 1 is not a loop flag either

    // An unknown name still returns true, while a NaN coordinate returns false and plays nothing.
    ASSERT_EQ(Run("unknown = PlaySpecialSound3D('nothing', 0, 0, 0); bad = PlaySpecialSound3D('horn', 0/0, 0, 0)"),
              "");
    EXPECT_EQ(Global("unknown"), "true");
    EXPECT_EQ(Global("bad"), "false");
    EXPECT_EQ(m_horn.plays, 2);
}

TEST_F(SoundScriptsTest, UpdateSoundPositionTakesAVelocityOnlyFromThreeNumbers)
{
    struct Case {
        const char* call;
        Vector3 velocity;
    } cases[] = {
        {"UpdateSoundPosition('horn', 1, 2, 3, 4, 5, 6)", {4, 5, 6}},
        {"UpdateSoundPosition('horn', 1, 2, 3, 4)", {}},
        {"UpdateSoundPosition('horn', 1, 2, 3, 4, 5, 'x')", {}},
    };
    for (const Case& c : cases) {
        // Setting -1 on each axis first shows whether the call wrote a zero velocity or left the
        // old one.
        m_sounds.velocity = {-1, -1, -1};
        ASSERT_EQ(Run(c.call), "") << c.call;
        EXPECT_EQ(m_sounds.position, (Vector3{1, 2, 3})) << c.call;
        EXPECT_EQ(m_sounds.velocity, c.velocity) << c.call;
    }
    const int placements = m_sounds.placements;
    // An infinite coordinate places nothing, so the placement count doesn't change.
    ASSERT_EQ(Run("UpdateSoundPosition('horn', 1, 1/0, 3)"), "");
    EXPECT_EQ(m_sounds.placements, placements);
}

TEST_F(SoundScriptsTest, PlayStopAndQueryByName)
{
    // Playing a sound that is already playing rewinds it and plays it again, without the loop
    // flag.
    ASSERT_EQ(Run("PlaySpecialSound('horn'); a = IsSpecialSoundPlaying('horn'); PlaySpecialSound('horn')"), "");
    EXPECT_EQ(Global("a"), "true");
    EXPECT_EQ(m_horn.plays, 2);
    EXPECT_EQ(m_horn.rewinds, 1);
    EXPECT_EQ(m_horn.lastFlags, 0);
    ASSERT_EQ(Run("StopSpecialSound('horn'); b = IsSpecialSoundPlaying('horn'); c = IsSpecialSoundPlaying('none')"),
              "");
    EXPECT_EQ(Global("b"), "false");
    EXPECT_EQ(Global("c"), "false");
    // A name is required: anything but a text is the script's error.
    for (const char* call : {"PlaySpecialSound(nil)", "StopSpecialSound({})", "IsSpecialSoundPlaying()",
                             "PlaySpecialSound3D(true, 1, 2, 3)"})
        EXPECT_NE(Run(call), "") << call;
}
