#pragma once
// The loudness scale of sounds and music: a volume from 0 to 1 becomes an attenuation in hundredths of a decibel,
// -7000 x (1 - v)^4 truncated toward zero (1 gives 0, 0.5 gives -437, 0 gives -7000), which the device takes as
// the gain 10^(mB / 2000) (VideoSoundSink::GainFromMillibels).

#include <cstdint>

/// The attenuation of a volume; far outside 0..1 it saturates (and the device then refuses it).
int32_t VolumeToMillibels(double volume);

/// Attenuations the device accepts (what a sound buffer accepted): -10000 to 0.
bool IsValidMillibels(int32_t millibels);
