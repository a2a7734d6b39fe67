// A shot's launch sound: loaded once through the buffer cache as a shared copy, placed (unless flat), stamped
// with the frame and started from its beginning at every launch; and the reach of the weapons' bolts.

#include "Base/Log.h"
#include "Core/Timer.h"
#include "TestSupport/RecordingSoundSystem.h"
#include "Vehicles/LightningShot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A cache that records every load: a name set in `failing` returns an empty pointer, as a missing
// file would; any other name reuses a loaded sound of the same name and mode unless `forceNew` is
// set, and otherwise appends a new RecordingSound that `loaded` keeps owning.
class RecordingBufferCache : public SoundBufferCache {
public:
    CountedPtr<CNSound> Load(const std::string& name, bool is3D, bool forceNew) override
    {
        if (name == failing)
            return {};
        // As the game's cache does: one shared sound per name unless a new one is asked for.
        for (const auto& sound : loaded)
            if (!forceNew && sound->name == name && sound->is3D == is3D)
                return sound.get();
        // The new sound keeps the mode and the `forceNew` flag it was asked with, so the tests can
        // check how the shot loaded it.
        loaded.push_back(std::make_unique<RecordingSound>(name));
        loaded.back()->is3D = is3D;
        loaded.back()->forceNew = forceNew;
        return loaded.back().get();
    }
    void Clear() override {}

    std::string failing;
    std::vector<std::unique_ptr<RecordingSound>> loaded;
};

// Builds a lightning-bolt list of eight fixed entries, then the range if one is given, then the
// sound entry last, so a list has nine entries without a range and ten with one.
std::vector<std::string> Bolt(const std::string& sound, const char* range = nullptr)
{
    std::vector<std::string> params = {"player", "10", "5", "0.1", "razlom.dds", "light_nofog.fx", "103", "sparks"};
    if (range)
        params.push_back(range);
    params.push_back(sound);
    return params;
}

class ShotSoundTest : public ::testing::Test {
protected:
    // Tests set the frame number and frame time, which are globals; resetting them keeps a later
    // test from starting mid-frame.
    void TearDown() override
    {
        g_frameNumber = 0;
        g_frameTime = 0;
    }
    RecordingSoundSystem m_sounds;
    RecordingBufferCache m_cache;
};

} // namespace

TEST_F(ShotSoundTest, ALaunchPlacesStampsStopsRewindsAndPlaysTheSharedSound)
{
    CPLightningShot bolt("trasser11");
    // The entry "lgun_shot.wav,3d" splits into the file name and a positional mode.
    ASSERT_TRUE(bolt.SetParams(Bolt("lgun_shot.wav,3d")));
    ASSERT_EQ(m_cache.loaded.size(), 1u);
    RecordingSound& sound = *m_cache.loaded[0];
    EXPECT_EQ(sound.name, "lgun_shot.wav");
    EXPECT_TRUE(sound.is3D);
    EXPECT_FALSE(sound.forceNew) << "a shared copy";
    EXPECT_EQ(bolt.GetSound().Get(), &sound);

    g_frameNumber = 42;
    bolt.Launch({1, 2, 3}, {0, -1, 0}, 10, nullptr);
    // The stop and rewind come before the play, so a shared sound still playing from an earlier
    // launch starts again from its beginning.
    EXPECT_EQ(sound.log, "stop rewind play ");
    EXPECT_EQ(sound.lastPriority, 0);
    EXPECT_EQ(sound.lastFlags, 0);
    EXPECT_EQ(sound.frameStamp, 42u);
    EXPECT_EQ(m_sounds.placements, 1);
    EXPECT_EQ(m_sounds.position, (Vector3{1, 2, 3}));
    EXPECT_EQ(m_sounds.velocity, (Vector3{0, 0, 0}));

    // A copy of the shot plays the same sound, from its beginning again.
    std::unique_ptr<CPShot> copy(bolt.Clone());
    copy->Launch({4, 5, 6}, {1, 0, 0}, 10, nullptr);
    // The clone reaches the same cached sound, so nothing new is loaded.
    EXPECT_EQ(m_cache.loaded.size(), 1u);
    EXPECT_EQ(sound.plays, 2);
    EXPECT_EQ(sound.log, "stop rewind play stop rewind play ");
    EXPECT_EQ(m_sounds.position, (Vector3{4, 5, 6}));
}

TEST_F(ShotSoundTest, AFlatSoundIsNotPlacedAndSilentOrUnreadableSoundsPlayNothing)
{
    CPLightningShot flat("flat");
    ASSERT_TRUE(flat.SetParams(Bolt("flat.wav,2d")));
    ASSERT_EQ(m_cache.loaded.size(), 1u);
    EXPECT_FALSE(m_cache.loaded[0]->is3D);
    // A flat sound is played but never given a position.
    flat.Launch({1, 2, 3}, {0, -1, 0}, 10, nullptr);
    EXPECT_EQ(m_cache.loaded[0]->plays, 1);
    EXPECT_EQ(m_sounds.placements, 0);

    CPLightningShot silent("silent");
    ASSERT_TRUE(silent.SetParams(Bolt("none,3d")));
    EXPECT_EQ(m_cache.loaded.size(), 1u) << "\"none\" loads nothing";
    // From here on a load of "gone.wav" fails.
    m_cache.failing = "gone.wav";
    CPLightningShot missing("missing");
    ASSERT_TRUE(missing.SetParams(Bolt("gone.wav,3d")));
    // The name is kept even though the load failed and no sound is held.
    EXPECT_EQ(missing.GetSoundName(), "gone.wav");
    EXPECT_FALSE(missing.GetSound());
    silent.Launch({1, 2, 3}, {0, -1, 0}, 10, nullptr);
    missing.Launch({1, 2, 3}, {0, -1, 0}, 10, nullptr);
    // Neither the silent bolt nor the one whose sound failed to load places anything.
    EXPECT_EQ(m_sounds.placements, 0);
}

TEST_F(ShotSoundTest, ABoltFliesItsGivenRangeOrTwentyUnits)
{
    struct Case {
        const char* range; ///< null: none given
        float reach;
    };
    for (const Case c : {Case{nullptr, 20.0f}, Case{"70", 70.0f}}) {
        SCOPED_TRACE(c.range ? c.range : "none");
        CPLightningShot bolt("b");
        ASSERT_TRUE(bolt.SetParams(Bolt("none,3d", c.range)));
        EXPECT_EQ(bolt.GetRange(), c.reach);
        bolt.Launch({0, 0, 0}, {0, -1, 0}, 10, nullptr);
        // The bolt moves at its list speed of 10 per second, so 0.125 s a frame gives 1.25 units a
        // step: 20 units take 16 steps and 70 take 56.
        g_frameTime = 0.125f; // 1.25 units a step
        CountedPtr<CPGameObject> hit;
        const int steps = static_cast<int>(c.reach / 1.25f);
        for (int i = 0; i < steps; ++i)
            ASSERT_EQ(bolt.Step(hit), 1) << "step " << i + 1;
        // The step after the whole reach is covered ends the bolt with -1.
        EXPECT_EQ(bolt.Step(hit), -1);
        // Launched along -Y, the bolt ends at y equal to minus its reach.
        EXPECT_NEAR(bolt.GetPosition().y, -c.reach, 1e-3f);
    }
}

TEST_F(ShotSoundTest, ARangeThatIsNoLengthIsRefused)
{
    for (const char* range : {"0", "-5", "far", "nan"}) {
        SCOPED_TRACE(range);
        LogCapture log;
        CPLightningShot bolt("b");
        EXPECT_FALSE(bolt.SetParams(Bolt("none,3d", range)));
        EXPECT_TRUE(log.Contains("range"));
        // A refused list leaves the range at the value a new bolt starts with.
        EXPECT_EQ(bolt.GetRange(), CPLightningShot::kRange);
    }
}
