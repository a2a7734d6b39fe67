/*
 * Turns the configured frequency, channel count and bitrate into the format the audio device is
 * opened with, and once the device is open, logs how it differs from that request.
 * SoundFormatFromSettings replaces each out-of-range setting with its default and logs the
 * replacement. The device is therefore asked for a frequency within 8000..192000 and one of the
 * channel counts 2, 4, 6, 7 or 8. ReportSoundFormat logs each line of the device's notes, then the
 * obtained format beside the wanted one, using Layout for the channel descriptions.
 */
#include "Sound/SoundFormat.h"

#include "Base/Log.h"
#include "Core/ConfigRegistry.h"

#include <string>

namespace {

constexpr int32_t kDefaultFrequency = 22050;
constexpr int32_t kDefaultChannels = 2;
constexpr int32_t kFullProcessing = 16;
constexpr int32_t kLightProcessing = 8;

// Gives the human-readable channel layout for the report; any count not listed, 8 included, falls
// to the default and is described as 7.1 channels.
const char* Layout(int channels)
{
    switch (channels) {
    case 0:
        return "the speaker layout of its own configuration";
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 4:
        return "4 channels";
    case 6:
        return "5.1 channels";
    case 7:
        return "6.1 channels";
    default:
        return "7.1 channels";
    }
}

} // namespace

AudioFormat SoundFormatFromSettings()
{
    AudioFormat format;
    format.frequency = Config::frequency;
    if (format.frequency < 8000 || format.frequency > 192000) {
        LogError("Sound: frequency %d outside 8000..192000; the device opens at %d\n", format.frequency,
                 kDefaultFrequency);
        format.frequency = kDefaultFrequency;
    }
    format.channels = Config::channels;
    if (format.channels != 2 && format.channels != 4 && format.channels != 6 && format.channels != 7 &&
        format.channels != 8) {
        LogError("Sound: channels %d is no speaker layout (2, 4, 6, 7 or 8); the device opens with %d\n",
                 format.channels, kDefaultChannels);
        format.channels = kDefaultChannels;
    }
    if (Config::bitrate != kFullProcessing && Config::bitrate != kLightProcessing)
        LogError("Sound: bitrate %d is neither 8 nor 16; positioned sounds get the light processing of 8\n",
                 Config::bitrate);
    // Only exactly 16 turns head-related filtering on; 8 and every rejected bitrate leave it off.
    format.hrtf = Config::bitrate == kFullProcessing;
    return format;
}

void ReportSoundFormat(const AudioFormat& wanted, const AudioDevice& device)
{
    const std::string& notes = device.Notes();
    // Splits the notes at newlines and logs each piece: "a\nb\n" gives two lines because the
    // trailing newline moves start to the size and ends the loop, and empty notes log nothing.
    for (size_t start = 0, end; start < notes.size(); start = end + 1) {
        end = notes.find('\n', start);
        if (end == std::string::npos)
            end = notes.size();
        LogError("Sound: the device cannot give what the settings ask: %.*s\n", static_cast<int>(end - start),
                 notes.data() + start);
    }
    const AudioFormat& got = device.Obtained();
    LogError("Sound: the device plays %d Hz, %s, head-related filtering %s (asked: %d Hz, %s, %s)\n", got.frequency,
             Layout(got.channels), got.hrtf ? "on" : "off", wanted.frequency, Layout(wanted.channels),
             wanted.hrtf ? "on" : "off");
}
