// The launcher's sound format reaching the device: `channels` picks the speaker layout, `bitrate` the processing
// of positioned sounds (16: head-related filtering); values no device takes are logged and replaced by defaults.
// The sound system opens OpenAL's loopback device here.

#include "Sound/DeviceSoundSystem.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"
#include "Sound/SoundFormat.h"
#include "Sound/SoundTestSupport.h"

using namespace soundtest;

namespace {

struct SettingsCase {
    int32_t frequency;
    int32_t channels;
    int32_t bitrate;
    const char* plays;   ///< the device's report
    const char* refusal; ///< a logged refusal, or "" for none
};

class SoundFormatSettings : public ::testing::TestWithParam<SettingsCase> {
protected:
    void TearDown() override
    {
        Config::frequency = m_frequency;
        Config::channels = m_channels;
        Config::bitrate = m_bitrate;
    }
    int32_t m_frequency = Config::frequency;
    int32_t m_channels = Config::channels;
    int32_t m_bitrate = Config::bitrate;
};

} // namespace

TEST_P(SoundFormatSettings, OpenTheDeviceTheyDescribe)
{
    const SettingsCase& c = GetParam();
    GameFolder folder;
    Config::frequency = c.frequency;
    Config::channels = c.channels;
    Config::bitrate = c.bitrate;
    LogCapture log;
    {
        DeviceSoundSystem system(AudioDevice::kLoopback);
        system.Init(nullptr);
        ASSERT_TRUE(system.HasDevice());
    }
    EXPECT_TRUE(log.Contains(c.plays)) << log.Text();
    if (*c.refusal)
        EXPECT_TRUE(log.Contains(c.refusal)) << log.Text();
    else
        EXPECT_FALSE(log.Contains("cannot give")) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SoundFormatSettings,
    ::testing::Values(SettingsCase{22050, 2, 8, "plays 22050 Hz, stereo, head-related filtering off", ""},
                      SettingsCase{44100, 2, 16, "plays 44100 Hz, stereo, head-related filtering on", ""},
                      SettingsCase{22050, 2, 16, "stereo, head-related filtering off", "do not fit this output"},
                      SettingsCase{44100, 6, 8, "5.1 channels, head-related filtering off", ""},
                      SettingsCase{44100, 8, 16, "7.1 channels, head-related filtering off", "do not fit"},
                      SettingsCase{22050, 3, 8, "stereo, head-related filtering off",
                                   "channels 3 is no speaker layout (2, 4, 6, 7 or 8)"},
                      SettingsCase{22050, 0, 24, "stereo, head-related filtering off",
                                   "bitrate 24 is neither 8 nor 16"}));
