/*
 * Checks the global sound-system getter over a SilentSoundSystem's lifetime, and that the silent
 * system accepts every call here without producing any sound.
 */
#include "Core/Sound.h"

#include <gtest/gtest.h>

TEST(SoundSystemGlobal, NullWhileNoneExists)
{
    EXPECT_EQ(GetSoundSystem(), nullptr);
    {
        SilentSoundSystem sounds;
        EXPECT_EQ(GetSoundSystem(), &sounds);
    }
    EXPECT_EQ(GetSoundSystem(), nullptr);
}

TEST(SilentSoundSystem, GivesNoSound)
{
    SilentSoundSystem sounds;
    EXPECT_EQ(sounds.Init(nullptr), 0);
    EXPECT_FALSE(sounds.LoadSound("shot.wav", true, false));
    EXPECT_FALSE(sounds.GetSound("slam"));
    sounds.SetSoundPosition({}, {1, 2, 3}, {});
    sounds.SetSoundDistances({}, 1, 1000);
    sounds.StopEverySound();
    // Even while a sound system is alive, no buffer cache is registered.
    EXPECT_EQ(GetSoundBufferCache(), nullptr);
}
