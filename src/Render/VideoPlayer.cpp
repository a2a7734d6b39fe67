/*
 * Drives the two video players. Open makes a fresh decoder for a file, sizes a texture to it, sets
 * up the sound and puts the texture into the player's texture-manager slot. Start rewinds and
 * plays. Each Update advances a seconds clock by the global frame time, lets the decoder catch up
 * and copies the newest frame into the locked texture. At the end the player either loops or
 * finishes, and finishing stops the sound and marks the task killed. CreateVideoPlayers and
 * ReleaseVideoPlayers own the renderer's instances, and the two getters read the globals that the
 * players' registrations set.
 */
#include "Render/VideoPlayer.h"

#include "Core/ConfigRegistry.h"
#include "Base/Log.h"
#include "Core/TaskKernel.h"
#include "Core/Timer.h"
#include "Platform/Gfx/GfxDevice.h"
#include "Platform/Video/VideoDecoder.h"
#include "Platform/Video/VideoSound.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"

#include <algorithm>
#include <cmath>

namespace {

// A player that fell behind catches up over several updates rather than decoding without bound in one.
constexpr int kMaxFramesPerUpdate = 8;

// These are set through the players' registrations, not by CreateVideoPlayers, and are read by the
// two getters.
VideoPlayer* g_videoPlayer = nullptr;
VideoPlayer1* g_videoPlayer1 = nullptr;

/// The players CreateVideoPlayers made; tests make their own.
std::unique_ptr<VideoPlayer> g_ownedPlayer;
std::unique_ptr<VideoPlayer1> g_ownedPlayer1;

/// The largest texture side the device takes (the decoder caps it further).
int MaxTextureSide(GfxDevice* device)
{
    // A failed caps query or a zero side leaves the device limit unknown, so the decoder's own cap
    // is used; otherwise the smaller of the two limits is used.
    D3DCAPS9 caps;
    if (Failed(device->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps)))
        return VideoDecoder::kMaxTextureSide;
    const DWORD side = std::min(caps.MaxTextureWidth, caps.MaxTextureHeight);
    return side == 0 ? VideoDecoder::kMaxTextureSide
                     : static_cast<int>(std::min<DWORD>(side, VideoDecoder::kMaxTextureSide));
}

} // namespace

VideoPlayer* GetVideoPlayer() { return g_videoPlayer; }
VideoPlayer1* GetVideoPlayer1() { return g_videoPlayer1; }

// The first player registers itself in g_videoPlayer and lets Open's noSound decide whether there
// is sound.
VideoPlayer::VideoPlayer() : VideoPlayer("video", "VIDEO", "Render\\PAVIPlayer", false, &g_videoPlayer) {}

VideoPlayer::VideoPlayer(const char* slot, const char* slotName, const char* source, bool alwaysSound,
                         VideoPlayer** registerAs)
    : m_slot(slot), m_slotName(slotName), m_source(source), m_alwaysSound(alwaysSound),
      m_registration(registerAs, this, "VideoPlayer")
{
}

VideoPlayer::~VideoPlayer()
{
    // Sound and decoder go first, since the decoder's audio callback captures this player. Then
    // the player's own texture reference is dropped, and the slot keeps its own.
    ReleaseAll();
    if (m_texture)
        m_texture->Release();
}

int32_t VideoPlayer::VolumeFromSetting(float volume)
{
    // A setting out of range (or not a number) from config.cfg is taken at the nearest end.
    const double v = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0;
    // Example: v = 0.5 gives quiet = 0.5 and 0.5^4 = 0.0625; times -7000 that is -437.5, truncated
    // to -437. A setting of 0 gives -7000 and a setting of 1 gives 0.
    const double quiet = 1.0 - v;
    return static_cast<int32_t>(-7000.0 * quiet * quiet * quiet * quiet);
}

void VideoPlayer::ReleaseAll()
{
    if (m_sound)
        m_sound->Stop();
    m_sound.reset();
    m_decoder.reset();
}

HRESULT VideoPlayer::Init()
{
    ReleaseAll();
    m_decoder = std::make_unique<VideoDecoder>();
    return S_OK;
}

HRESULT VideoPlayer::Open(const std::string& fileName, bool noSound)
{
    // VideoPlayer1 sets m_alwaysSound, so its videos open with sound whatever noSound says.
    m_noSound = noSound && !m_alwaysSound;
    // Init replaces the decoder and stops and drops the previous film's sound before anything is
    // opened.
    if (const HRESULT hr = Init(); Failed(hr)) {
        ReportGfxError(m_source, __LINE__, hr);
        return hr;
    }
    GfxDevice* device = RenderDevice();
    if (!device) {
        ReportGfxError(m_source, __LINE__, D3DERR_INVALIDCALL);
        return D3DERR_INVALIDCALL;
    }
    const std::string path = "Data\\Video\\" + fileName;
    const bool withSound = !m_noSound;
    if (!m_decoder->Open(path, MaxTextureSide(device), withSound)) {
        // The decoder has logged why; the slot keeps whatever it showed before.
        ReportGfxError(m_source, __LINE__, E_FAIL);
        // With no decoder, Update finishes at once if the task is started anyway.
        m_decoder.reset();
        return E_FAIL;
    }
    m_frameWidth = m_decoder->Width();
    m_frameHeight = m_decoder->Height();
    // A texture with the same device, size and colour depth is kept. Otherwise a new one is made,
    // and if that fails the old one stays.
    if (!PrepareTexture(device, m_frameWidth, m_frameHeight)) {
        m_decoder.reset();
        return E_FAIL;
    }

    if (withSound) {
        m_volume = VolumeFromSetting(Config::soundVolume);
        // A video without an audio track (rate 0) gets no sink at all.
        if (m_decoder->AudioSampleRate() > 0) {
            m_sound = CreateVideoSound();
            m_sound->SetVolume(m_volume);
            // Without an audio device the video plays silent (the sink has said so).
            if (!m_sound->Open(m_decoder->AudioSampleRate()))
                m_sound.reset();
        }
        // The callback is installed even when no sink was opened. It checks m_sound on each call
        // and drops the samples when there is none.
        m_decoder->SetAudioCallback([this](const int16_t* samples, size_t frames) {
            if (m_sound)
                m_sound->Queue(samples, frames);
        });
    }

    // A new film starts at 0 and may report a lock failure once again.
    m_clock = 0.0;
    m_finished = false;
    m_reportedLock = false;

    TextureManager* manager = GetTextureManager();
    if (!manager) {
        ReportGfxError(m_source, __LINE__, D3DERR_INVALIDCALL);
        return D3DERR_INVALIDCALL;
    }
    // The slot takes its own reference, so it stays valid whatever this player later does with the texture.
    CountedPtr<CPTexture> slot = manager->GetTexture(m_slot);
    slot->SetTexture(m_texture);
    slot->SetName(m_slotName);
    return S_OK;
}

bool VideoPlayer::PrepareTexture(GfxDevice* device, int width, int height)
{
    const int textureWidth = VideoTextureSide(width), textureHeight = VideoTextureSide(height);
    const int32_t bpp = Config::screenBPP;
    if (m_texture && m_texture->Device() == device && m_textureWidth == textureWidth &&
        m_textureHeight == textureHeight && m_textureBpp == bpp)
        return true;
    GfxTexture* texture = nullptr;
    // Any depth setting other than 32 gets the 16-bit format.
    const D3DFORMAT format = bpp == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    const HRESULT hr = device->CreateTexture(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight), 1, 0,
                                             format, D3DPOOL_MANAGED, &texture);
    if (Failed(hr) || !texture) {
        ReportGfxError(m_source, __LINE__, Failed(hr) ? hr : E_FAIL);
        return false;
    }
    // The old texture is released only after the new one exists.
    if (m_texture)
        m_texture->Release();
    m_texture = texture;
    m_textureWidth = textureWidth;
    m_textureHeight = textureHeight;
    m_textureBpp = bpp;
    return true;
}

bool VideoPlayer::Start()
{
    // A refused start changes nothing: the clock is not reset and the film is not rewound.
    if (!IPRunnable::Start())
        return false;
    m_clock = 0.0;
    m_finished = false;
    // The clock restarts, so the film does too, however far it had come before a stop.
    if (m_decoder && m_decoder->HasFrame())
        m_decoder->Rewind();
    if (m_sound)
        m_sound->Play();
    return true;
}

void VideoPlayer::Stop()
{
    IPRunnable::Stop();
    if (m_sound)
        m_sound->Stop();
}

void VideoPlayer::Update()
{
    if (!m_decoder || !m_decoder->IsOpen()) {
        Finish(); // started without a video: there is nothing to play
        return;
    }
    // A zero or negative frame time leaves the clock where it is.
    if (g_frameTime > 0.0f)
        m_clock += g_frameTime;
    // At most kMaxFramesPerUpdate frames are decoded toward the clock. The texture is written only
    // when Advance reports a new frame.
    if (m_decoder->Advance(m_clock, kMaxFramesPerUpdate))
        Upload();
    if (!m_decoder->AtEnd())
        return;
    // The film ends only when the decoder is at its end and the clock has reached the duration, so
    // the last frame stays up until its time is over.
    const double duration = m_decoder->Duration();
    if (m_clock < duration)
        return;
    // The player finishes instead if looping is off, the duration is 0 or the rewind fails.
    if (m_loop && duration > 0.0 && m_decoder->Rewind()) {
        // Example with duration 10: a clock of 10.3 becomes 0.3. A clock of 25 after a long stall
        // becomes 15, and fmod then gives 5, so the loop keeps its phase rather than restarting at
        // 0.
        m_clock -= duration;
        if (m_clock >= duration)
            m_clock = std::fmod(m_clock, duration);
        if (m_decoder->Advance(m_clock, kMaxFramesPerUpdate))
            Upload();
        return;
    }
    Finish();
}

void VideoPlayer::Finish()
{
    m_finished = true;
    if (m_sound)
        m_sound->Stop();
    SetKilled(true);
}

void VideoPlayer::Upload()
{
    if (!m_texture)
        return;
    D3DLOCKED_RECT locked;
    const HRESULT hr = m_texture->LockRect(0, &locked, nullptr, 0);
    if (Failed(hr)) {
        // Update retries every frame, so a lock failure is reported only once per Open.
        if (!m_reportedLock) {
            m_reportedLock = true;
            ReportGfxError(m_source, __LINE__, hr);
        }
        return;
    }
    // The copy's pixel format follows m_textureBpp, the depth the texture was made with, not the
    // current setting.
    const VideoPixels pixels = m_textureBpp == 32 ? VideoPixels::X8R8G8B8 : VideoPixels::R5G6B5;
    m_decoder->CopyFrame(pixels, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    m_texture->UnlockRect(0);
}

VideoPlayer1::VideoPlayer1()
    : VideoPlayer("video1", "VIDEO1", "Render\\PAVIPlayer1", true, nullptr),
      m_registration(&g_videoPlayer1, this, "VideoPlayer1")
{
}

VideoPlayer1::~VideoPlayer1() = default;

HRESULT VideoPlayer1::Open(const std::string& fileName) { return VideoPlayer::Open(fileName, false); }

void CreateVideoPlayers()
{
    // A player that already exists, such as one a test made, is left in place, and nothing is
    // created for its slot.
    if (!g_videoPlayer)
        g_ownedPlayer = std::make_unique<VideoPlayer>();
    if (!g_videoPlayer1)
        g_ownedPlayer1 = std::make_unique<VideoPlayer1>();
}

void ReleaseVideoPlayers()
{
    // Only the players this file made are released; players made elsewhere are untouched.
    for (VideoPlayer* player : {static_cast<VideoPlayer*>(g_ownedPlayer.get()),
                                static_cast<VideoPlayer*>(g_ownedPlayer1.get())}) {
        if (!player)
            continue;
        // The kernel's counted pointer must not outlive the player.
        if (TaskKernel* kernel = GetTaskKernel())
            kernel->RemoveTask(player);
        // Stops the sound and drops the decoder first; the resets below then destroy the players,
        // including their texture references.
        player->ReleaseAll();
    }
    g_ownedPlayer.reset();
    g_ownedPlayer1.reset();
}
