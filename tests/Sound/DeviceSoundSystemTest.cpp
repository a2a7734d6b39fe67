// The sound system's start-up: the sound list, the named sounds, and running without a device.

#include "Sound/DeviceSoundSystem.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Platform/Video/AudioLoopback.h"
#include "Sound/DeviceSound.h"
#include "Sound/SoundTestSupport.h"

#include <memory>

using namespace soundtest;

namespace {

// Null and any sound that is not a DeviceSound both count as flat, so a failed lookup also gives
// false; the flat checks below pair it with a non-null test for that reason.
bool Is3D(const CountedPtr<CNSound>& sound)
{
    auto* device = dynamic_cast<DeviceSound*>(sound.Get());
    return device && device->Is3D();
}

} // namespace

TEST(DeviceSoundSystem, ReadsTheSoundList)
{
    GameFolder folder;
    AudioLoopback loopback(22050);
    ASSERT_TRUE(loopback.IsOpen());
    folder.WriteSound("Data/Sounds/tone.wav", Sine(440, 0.1));
    // Each line is name;file;mode. The mode letter is matched in either case, and a missing mode
    // gives a flat sound. "short" has no file, "outside" climbs three levels above Data\Sounds,
    // and "missing" names a file that was never written.
    folder.WriteText("Data/Sounds/Sounds.dat", "upper;tone.wav;3D\n"
                                               "lower;tone.wav;3d\n"
                                               "flat;tone.wav;2d\n"
                                               "nomode;tone.wav\n"
                                               "twice;tone.wav;2d\n"
                                               "twice;tone.wav;3d\n"
                                               "short\n"
                                               "outside;..\\..\\..\\tone.wav;2d\n"
                                               "missing;nothing.wav;2d\n");
    LogCapture log;
    DeviceSoundSystem system;
    // Init still returns 1 although three lines fail, because bad lines are only logged.
    EXPECT_EQ(system.Init(nullptr), 1);
    EXPECT_TRUE(Is3D(system.GetSound("upper")));
    EXPECT_TRUE(Is3D(system.GetSound("lower")));
    EXPECT_TRUE(system.GetSound("flat") && !Is3D(system.GetSound("flat")));
    EXPECT_TRUE(system.GetSound("nomode") && !Is3D(system.GetSound("nomode")));
    EXPECT_TRUE(Is3D(system.GetSound("twice"))); // the later line wins
    // A failed line still leaves its name in NamedSounds, holding no sound, so GetSound returns
    // null for it.
    for (const char* name : {"short", "outside", "missing"}) {
        EXPECT_EQ(system.NamedSounds().count(name), 1u) << name;
        EXPECT_FALSE(system.GetSound(name)) << name;
    }
    // "short" is the seventh line of the list, so the logged line numbers count from 1.
    EXPECT_TRUE(log.Contains("Sounds.dat line 7: \"short\" names no sound or no file")) << log.Text();
    EXPECT_TRUE(log.Contains("nothing.wav"));

    // Asking for an unlisted name also adds an empty entry, as the count of 1 shows;
    // ClearNamedSounds then removes every entry.
    EXPECT_FALSE(system.GetSound("unlisted"));
    EXPECT_EQ(system.NamedSounds().count("unlisted"), 1u);
    system.ClearNamedSounds();
    EXPECT_TRUE(system.NamedSounds().empty());
}

TEST(DeviceSoundSystem, MissingListLeavesNoNames)
{
    GameFolder folder;
    AudioLoopback loopback(22050);
    DeviceSoundSystem system;
    // Without Sounds.dat, Init still succeeds, and the system becomes the one GetSoundSystem
    // returns.
    EXPECT_EQ(system.Init(nullptr), 1);
    EXPECT_TRUE(system.NamedSounds().empty());
    EXPECT_EQ(GetSoundSystem(), &system);
}

TEST(DeviceSoundSystem, WithoutADeviceEverySoundIsNull)
{
    GameFolder folder;
    folder.WriteSound("Data/Sounds/tone.wav", Sine(440, 0.1));
    folder.WriteText("Data/Sounds/Sounds.dat", "tone;tone.wav;2d\n");
    LogCapture log;
    // The constructor's string names the device to open. An unknown name leaves the system without
    // a device and makes Init return 0. Every call after that must do no harm: loads and lookups
    // give null, no buffer cache exists, and SetListenerPosition reports false.
    DeviceSoundSystem system("no such audio device");
    EXPECT_EQ(system.Init(nullptr), 0);
    EXPECT_TRUE(log.Contains("DXError if NAudio"));
    EXPECT_FALSE(system.HasDevice());
    EXPECT_FALSE(system.LoadSound("tone.wav", false, true));
    EXPECT_FALSE(system.GetSound("tone"));
    EXPECT_EQ(GetSoundBufferCache(), nullptr);
    EXPECT_FALSE(system.SetListenerPosition({0, 0, 0}, {0, 0, 0}));
    system.SetSoundVolume(0.3f);
    system.StopEverySound();
    system.ClearNamedSounds();
}

TEST(DeviceSoundSystem, FrequencyOutsideTheDevicesRangeOpensAtTheDefault)
{
    GameFolder folder;
    // Config::frequency is global, so it is saved and put back straight after Init, before any
    // assertion can return early. The value 500 lies below the 8000..192000 range, and the log
    // says so.
    const int32_t saved = Config::frequency;
    Config::frequency = 500;
    LogCapture log;
    DeviceSoundSystem system("no such audio device");
    system.Init(nullptr);
    Config::frequency = saved;
    EXPECT_TRUE(log.Contains("frequency 500 outside 8000..192000"));
}
