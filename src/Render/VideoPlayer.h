#pragma once
// The video players: tasks that play a file from Data\Video into a texture slot, so that every material naming
// "video" (or "video1") shows the film. Frames follow the global frame time; each one is written into the top-left
// of a power-of-two texture. VideoPlayer serves "video", with or without sound; VideoPlayer1 serves "video1",
// always with sound. Each is a singleton the renderer creates; the video script functions reach them by global.

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"
#include "Base/Result.h"

#include <memory>
#include <string>

class GfxDevice;
class GfxTexture;
class VideoDecoder;
class VideoSoundSink;

class VideoPlayer : public IPRunnable {
public:
    VideoPlayer();
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    int32_t ObjectSize() const override { return sizeof(*this); }
    std::string TypeName() const override { return "VideoPlayer"; }
    int32_t TaskKind() const override { return 1; }

    /// Prepares `fileName` (below Data\Video) and installs the player's texture in its slot. On failure (reported)
    /// the slot keeps the texture it had.
    HRESULT Open(const std::string& fileName, bool noSound);
    /// Releases the decoding state and the sound, then makes a fresh decoder.
    HRESULT Init();
    /// Releases the decoding state and the sound; the texture stays for the next Open.
    void ReleaseAll();

    /// The task's own start (refused while running); the clock restarts at 0 and the sound plays.
    bool Start() override;
    /// Advances the clock by the frame time and shows the frame due; loops or ends at the video's end.
    void Update() override;
    /// The task's own stop; the sound stops. The last frame stays in the texture.
    void Stop() override;

    bool Loop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    bool Finished() const { return m_finished; }
    bool NoSound() const { return m_noSound; }
    double Clock() const { return m_clock; }
    GfxTexture* Texture() const { return m_texture; }
    int32_t TextureWidth() const { return m_textureWidth; }
    int32_t TextureHeight() const { return m_textureHeight; }
    /// The video's display size: the frame rectangle in the texture.
    int32_t FrameWidth() const { return m_frameWidth; }
    int32_t FrameHeight() const { return m_frameHeight; }
    /// The sound volume of the last Open with sound, in hundredths of a decibel.
    int32_t Volume() const { return m_volume; }

    /// trunc(-7000 (1 - v)^4) hundredths of a decibel for a volume setting v from 0 to 1.
    static int32_t VolumeFromSetting(float volume);

protected:
    /// For the second player: its slot, the name the slot gets, the source file its reports name, whether it
    /// plays the sound whatever Open is told, and the global its getter reads (null: the second has its own).
    VideoPlayer(const char* slot, const char* slotName, const char* source, bool alwaysSound,
                VideoPlayer** registerAs);

private:
    bool PrepareTexture(GfxDevice* device, int width, int height);
    void Upload();
    void Finish();

    const char* m_slot;     ///< the texture manager's slot: "video" or "video1"
    const char* m_slotName; ///< the name the slot's texture takes: "VIDEO" or "VIDEO1"
    const char* m_source;   ///< the file named in failure reports
    bool m_alwaysSound;
    std::unique_ptr<VideoDecoder> m_decoder;
    std::unique_ptr<VideoSoundSink> m_sound;
    GfxTexture* m_texture = nullptr; ///< counted; the slot holds its own reference
    int32_t m_textureWidth = 0, m_textureHeight = 0;
    int32_t m_textureBpp = 0; ///< the screenBPP setting when the texture was made
    int32_t m_frameWidth = 0, m_frameHeight = 0;
    int32_t m_volume = 0;
    double m_clock = 0.0;     ///< seconds into the video
    bool m_finished = false;
    bool m_loop = false;
    bool m_noSound = false;
    bool m_reportedLock = false;
    ScopedRegistration<VideoPlayer> m_registration; ///< last: set after the other members, cleared before
};

/// The second player: slot "video1", always with sound.
class VideoPlayer1 : public VideoPlayer {
public:
    VideoPlayer1();
    ~VideoPlayer1() override;

    std::string TypeName() const override { return "VideoPlayer1"; }
    int32_t ObjectSize() const override { return sizeof(*this); }

    HRESULT Open(const std::string& fileName);

private:
    ScopedRegistration<VideoPlayer1> m_registration; ///< last: set after the other members, cleared before
};

/// The players, or null while none exists.
VideoPlayer* GetVideoPlayer();
VideoPlayer1* GetVideoPlayer1();

/// Makes both players unless they exist; the renderer calls it when it starts, so that the video script
/// functions find them.
void CreateVideoPlayers();
/// Takes both players out of the task kernel, stops their sound and deletes them (the renderer's stop, before
/// its device goes). The slots keep their own references to the last textures.
void ReleaseVideoPlayers();
