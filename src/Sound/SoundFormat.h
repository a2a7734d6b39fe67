#pragma once
// The output the sound device is asked for, from the settings the launcher's Options edit: `frequency`,
// `channels` (stereo or more) and `bitrate`, whose 16 asks for the full 3D processing of positioned sounds
// (head-related filtering) and 8 for the light one (plain panning).

#include "Platform/Audio/AudioDevice.h"

/// The settings as a device format; a value no device takes is logged and its default used instead.
AudioFormat SoundFormatFromSettings();

/// Logs what the device gave, and once each wish of `wanted` it refused.
void ReportSoundFormat(const AudioFormat& wanted, const AudioDevice& device);
