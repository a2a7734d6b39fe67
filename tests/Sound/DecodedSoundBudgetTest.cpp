// What decoded sound files hold: one file is decoded once under every spelling of its name, and the files of a
// sound system together stay within its budget; a file past it gives no sound and a log line, and the others play.

#include "Sound/DeviceSoundSystem.h"

#include "Base/Log.h"
#include "Platform/Video/AudioLoopback.h"
#include "Sound/DeviceSound.h"
#include "Sound/SoundTestSupport.h"

#include <string>

using namespace soundtest;

namespace {

/// A tenth of a second of mono 16-bit samples at 22,050 Hz: 2,205 frames.
constexpr size_t kToneBytes = 2205 * 2;

} // namespace

TEST(DecodedSoundBudget, OneFileIsDecodedOnceWhateverSpellingNamesIt)
{
    GameFolder folder;
    AudioLoopback loopback(22050);
    ASSERT_TRUE(loopback.IsOpen());
    folder.WriteSound("Data/Sounds/tone.wav", Sine(440, 0.1));
    std::filesystem::create_symlink("tone.wav", folder.Path("Data/Sounds/alias.wav"));
    const char* spellings[] = {"tone.wav", "TONE.WAV", "Tone.Wav", ".\\tone.wav", "./tone.wav",
                               "none\\..\\tone.wav", "..\\sounds\\tone.wav", "..\\SOUNDS\\.\\TONE.wav",
                               "alias.wav"};
    std::string list;
    for (size_t i = 0; i < std::size(spellings); ++i)
        list += "s" + std::to_string(i) + ";" + spellings[i] + ";2d\n";
    folder.WriteText("Data/Sounds/Sounds.dat", list);
    DeviceSoundSystem system({}, 2 * kToneBytes);
    ASSERT_EQ(system.Init(nullptr), 1);
    for (size_t i = 0; i < std::size(spellings); ++i)
        EXPECT_TRUE(system.GetSound("s" + std::to_string(i))) << spellings[i];
    EXPECT_EQ(system.DecodedBytes(), kToneBytes);
    for (const char* spelling : spellings)
        EXPECT_TRUE(system.LoadSound(spelling, true, false)) << spelling;
    EXPECT_EQ(system.DecodedBytes(), kToneBytes);
}

TEST(DecodedSoundBudget, AFilePastTheBudgetGivesNoSoundAndTheOthersPlay)
{
    GameFolder folder;
    AudioLoopback loopback(22050);
    ASSERT_TRUE(loopback.IsOpen());
    for (const char* name : {"a", "b", "c", "d"})
        folder.WriteSound(std::string("Data/Sounds/") + name + ".wav", Sine(440, 0.1));
    folder.WriteSound("Data/Sounds/long.wav", Sine(440, 1.0));
    folder.WriteText("Data/Sounds/Sounds.dat", "a;a.wav;2d\nb;b.wav;2d\nlong;long.wav;2d\nc;c.wav;2d\nd;d.wav;2d\n");

    LogCapture log;
    DeviceSoundSystem system({}, 5 * kToneBytes / 2); // room for two tones, not for a third nor the long one
    ASSERT_EQ(system.Init(nullptr), 1);
    EXPECT_TRUE(system.GetSound("a"));
    EXPECT_TRUE(system.GetSound("b"));
    for (const char* refused : {"long", "c", "d"}) {
        EXPECT_FALSE(system.GetSound(refused)) << refused;
        EXPECT_TRUE(log.Contains(std::string("Data\\Sounds\\") + refused + ".wav")) << log.Text();
    }
    EXPECT_TRUE(log.Contains("bytes of samples, more than the " + std::to_string(kToneBytes / 2) +
                             " bytes left for sounds"))
        << log.Text();
    EXPECT_EQ(system.DecodedBytes(), 2 * kToneBytes);

    // Files already decoded still make sounds, and they play.
    const CountedPtr<CNSound> again = system.LoadSound("A.WAV", false, true);
    ASSERT_TRUE(again);
    EXPECT_FALSE(system.LoadSound("c.wav", false, true));
    EXPECT_TRUE(again->Play(0, CNSound::kLooping));
    loopback.Render(2048);
    EXPECT_GT(Rms(loopback.Render(1024)), 1000);
    again->Stop();
    EXPECT_EQ(system.DecodedBytes(), 2 * kToneBytes);
}
