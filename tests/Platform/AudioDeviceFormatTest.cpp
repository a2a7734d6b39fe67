// The sound device's output format on OpenAL's loopback device: the speaker layout asked for, head-related
// filtering on or off, and what a refused wish falls back to.

#include "Platform/Audio/AudioDevice.h"

#include <AL/alc.h>
#include <gtest/gtest.h>

namespace {

// One wish for the device and what it should obtain: frequency, channels and hrtf are asked,
// gotChannels and gotHrtf are expected back, and the frequency is expected unchanged.
struct FormatCase {
    int frequency;
    int channels;
    bool hrtf;
    int gotChannels;
    bool gotHrtf;
    const char* note; ///< part of Notes(), or "" for none
};

class AudioDeviceFormat : public ::testing::TestWithParam<FormatCase> {};

} // namespace

TEST_P(AudioDeviceFormat, GivesWhatItCanAndTellsTheRest)
{
    // The test starts with no current context, so the one seen later can only be the device's.
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    const FormatCase& c = GetParam();
    std::string error;
    {
        AudioDevice device({c.frequency, c.channels, c.hrtf}, AudioDevice::kLoopback, error);
        ASSERT_TRUE(device.IsOpen()) << error;
        EXPECT_EQ(device.Obtained().frequency, c.frequency);
        EXPECT_EQ(device.Obtained().channels, c.gotChannels);
        EXPECT_EQ(device.Obtained().hrtf, c.gotHrtf);
        // A non-empty note must appear inside Notes(); an empty one requires Notes() to be empty.
        if (*c.note)
            EXPECT_NE(device.Notes().find(c.note), std::string::npos) << device.Notes();
        else
            EXPECT_EQ(device.Notes(), "");
        EXPECT_NE(alcGetCurrentContext(), nullptr) << "the device's context is the current one";
    }
    EXPECT_EQ(alcGetCurrentContext(), nullptr) << "closing the device lets go of its context";
}

// Head-related filtering needs stereo at the rate of its data.
INSTANTIATE_TEST_SUITE_P(Layouts, AudioDeviceFormat,
                         ::testing::Values(FormatCase{22050, 2, false, 2, false, ""},
                                           FormatCase{44100, 2, true, 2, true, ""},
                                           FormatCase{22050, 4, false, 4, false, ""},
                                           FormatCase{44100, 6, false, 6, false, ""},
                                           FormatCase{44100, 8, false, 8, false, ""},
                                           FormatCase{44100, 6, true, 6, false, "do not fit this output"},
                                           FormatCase{22050, 2, true, 2, false, "do not fit this output"}));

TEST(AudioDeviceFormatCurrent, AnOpenContextIsUsedAsItIs)
{
    std::string error;
    // first stays open for the whole test, so its context is current when second opens.
    AudioDevice first({22050, 4, false}, AudioDevice::kLoopback, error);
    ASSERT_TRUE(first.IsOpen()) << error;
    // second names no device and asks for stereo with hrtf at 44100, yet obtains first's 22050 and
    // four channels, and says in Notes that its wish is refused.
    AudioDevice second({44100, 2, true}, "", error);
    ASSERT_TRUE(second.IsOpen());
    EXPECT_EQ(second.Obtained().channels, 4);
    EXPECT_EQ(second.Obtained().frequency, 22050);
    EXPECT_NE(second.Notes().find("refuses"), std::string::npos) << second.Notes();
}
