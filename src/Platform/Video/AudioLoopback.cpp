/*
 * Opens an OpenAL Soft loopback device with a stereo 16-bit context and makes that context
 * current. The previous context is remembered so that the destructor can restore it before tearing
 * the loopback down. Render then pulls mixed samples from the device. Any failed step leaves the
 * object without a context.
 */
#include "Platform/Video/AudioLoopback.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

AudioLoopback::AudioLoopback(int sampleRate)
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return;
    auto openDevice = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!openDevice)
        return;
    ALCdevice* device = openDevice(nullptr);
    if (!device)
        return;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, sampleRate, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        alcCloseDevice(device);
        return;
    }
    m_previous = alcGetCurrentContext();
    alcMakeContextCurrent(context);
    m_device = device;
    m_context = context;
}

AudioLoopback::~AudioLoopback()
{
    if (!m_context)
        return;
    alcMakeContextCurrent(static_cast<ALCcontext*>(m_previous));
    alcDestroyContext(static_cast<ALCcontext*>(m_context));
    alcCloseDevice(static_cast<ALCdevice*>(m_device));
}

std::vector<int16_t> AudioLoopback::Render(int frames)
{
    // Two interleaved values per frame: 512 frames give 1024; a count of zero or less gives an
    // empty buffer.
    std::vector<int16_t> samples(frames > 0 ? static_cast<size_t>(frames) * 2 : 0);
    if (!m_context || samples.empty())
        return samples;
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(static_cast<ALCdevice*>(m_device), "alcRenderSamplesSOFT"));
    if (render)
        render(static_cast<ALCdevice*>(m_device), samples.data(), frames);
    return samples;
}
