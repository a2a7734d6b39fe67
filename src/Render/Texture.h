#pragma once
// Textures loaded once per file from Data\Textures, and the ordered texture lists (blocks) that materials share.
// A name that cannot be loaded gets the fallback image "error.tga" under its own name, so a block is always full.
// Names may carry options after commas: "nomip" (top level only) and "cube" (a cube map).
//
// What the pictures hold counts against one budget for the whole game: the engine's copy of every level and the
// device's, estimated from the size, the pixel format and the levels. A picture that would pass it is not loaded
// (logged) and its name gets the fallback for that request, as a missing file's does, but the next request tries the
// file again. A texture deleted gives its share back, and so does one that nothing but the cache holds any longer
// when a picture finds no room: its pixels are freed and loaded anew when it is asked for again.
// Pictures read outside Data\Textures (the sky's) share the cache through GetPicture; those that are made anew on
// every device (the loading screen's, the post effects' mask) are charged without being cached (LoadChargedPicture).

#include "Base/Result.h"
#include "Base/ScopedRegistration.h"
#include "Core/Object.h"

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GfxDevice;
class GfxTexture;
class GfxCubeTexture;
class GfxBaseTexture;
class TextureManager;

/// An engine object that knows how many counted pointers hold it. IPObject's own count drops to 0 at any release, so
/// it cannot tell whether another holder remains; the texture cache needs that to free only what nobody uses.
class HolderCounted : public IPObject {
public:
    void AddRef() override
    {
        ++m_holders;
        IPObject::AddRef();
    }
    void Release() override
    {
        m_holders -= m_holders > 0 ? 1 : 0; // an unmatched release (a script's) never goes below none
        IPObject::Release();
    }
    int32_t Holders() const { return m_holders; }

private:
    int32_t m_holders = 0;
};

class CPTexture : public HolderCounted {
public:
    CPTexture() = default;
    ~CPTexture() override;
    CPTexture(const CPTexture&) = delete;
    CPTexture& operator=(const CPTexture&) = delete;

    int32_t ObjectSize() const override { return sizeof(CPTexture); }
    std::string TypeName() const override { return "CPTexture - " + m_name; }

    /// Loads the named file onto the renderer's device; false (reported) when it cannot be found, read or decoded,
    /// or when the texture manager's picture budget has no room for it.
    bool Load(const std::string& name);
    /// Loads the picture at the game path `path` (any folder, full chain) under that name; false as Load.
    bool LoadPath(const std::string& path);

    const std::string& Name() const { return m_name; }
    bool IsCube() const { return m_cube; }
    GfxTexture* Texture() const { return m_texture; }
    GfxCubeTexture* CubeTexture() const { return m_cubeTexture; }
    /// What a material binds: the cube texture for a cube map, else the 2D one (null when nothing loaded).
    GfxBaseTexture* Bindable() const;
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    /// What the picture counts against the budget: the engine's copy of its levels, the device's, and what a load
    /// leaves of the process.
    uint64_t HeldBytes() const { return m_heldBytes; }

    /// For the video players: the slot's texture (counted; the previous one is released).
    void SetTexture(GfxTexture* texture);
    void SetName(const std::string& name) { m_name = name; }

private:
    friend class TextureManager;
    bool LoadFile(const std::string& path, bool nomip);
    /// Frees the pixels and gives their room in the budget back; the object stays, empty, for whoever points at it.
    void Unload();
    /// Lets go of the device's textures (nothing charged changes).
    void DropDeviceTextures();

    GfxTexture* m_texture = nullptr;         ///< owned
    GfxCubeTexture* m_cubeTexture = nullptr; ///< owned
    std::string m_name;
    bool m_cube = false;
    int32_t m_width = 0, m_height = 0;
    uint64_t m_heldBytes = 0; ///< charged to the texture manager's budget
    bool m_standIn = false;   ///< the fallback loaded in place of the file its cache entry names
    bool m_refused = false;   ///< the last load found no room in the budget
    bool m_later = false;     ///< the last load found too little of the frame's picture work (PictureWork.h) left
    std::optional<uint64_t> m_laterFrame; ///< the frame (PictureWorkFrame) whose work last refused it: tried again
                                          ///< only in a later one
    uint64_t m_refusedBytes = 0; ///< the room that last load asked for
    uint64_t m_roomAsked = 0;    ///< the room the file asked for when the cache last found none (0: none refused)
    // What the cache loads into this object when it is asked for it again (see TextureManager::LoadInto).
    std::string m_request;    ///< the name (or game path) it was first asked for
    bool m_isPath = false;    ///< m_request is a game path (GetPicture)
    bool m_failed = false;    ///< the file is missing or does not decode: only the fallback is loaded again
    bool m_reload = false;    ///< freed, or refused for want of room: loaded again when next asked for
};

class CPTextureBlock : public HolderCounted {
public:
    explicit CPTextureBlock(const std::vector<CPTexture*>& textures);
    ~CPTextureBlock() override;

    int32_t ObjectSize() const override { return sizeof(CPTextureBlock); }
    std::string TypeName() const override { return "CPTextureBlock"; }

    int32_t Count() const { return static_cast<int32_t>(m_textures.size()); }
    CPTexture* Get(int32_t i) const { return m_textures[static_cast<size_t>(i)].Get(); }

private:
    std::vector<CountedPtr<CPTexture>> m_textures;
};

/// Room a picture kept outside the texture cache holds in the budget; given back when reset or destroyed.
class PictureCharge {
public:
    PictureCharge() = default;
    ~PictureCharge() { Reset(); }
    PictureCharge(const PictureCharge&) = delete;
    PictureCharge& operator=(const PictureCharge&) = delete;

    void Reset();
    uint64_t Bytes() const { return m_bytes; }

private:
    friend HRESULT LoadChargedPicture(GfxDevice&, const std::string&, uint32_t, GfxTexture**, PictureCharge&);
    uint64_t m_bytes = 0;
};

class TextureManager {
public:
    /// What the game's pictures may hold at most. A 4096 x 4096 picture with its levels counts about 299 MB (what it
    /// takes of the sanitizer build's process), and one without levels 224 MB, so one fits beside the sample's own
    /// (12 MB) and a second does not: with every other budget full too (the scripts' heaps and held memory, decoded
    /// sounds) and the transient copies of a load, the whole game stays under 1.5 GB, and no call loads two such
    /// pictures.
    static constexpr uint64_t kPictureBudget = uint64_t(352) << 20;

    /// Sets the singleton and makes the two empty video slots "video" and "video1".
    explicit TextureManager(uint64_t pictureBudget = kPictureBudget);
    virtual ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    /// The texture of that name, loading it (or its fallback) on first request, and again into the same texture when
    /// its pixels were freed or the budget refused it. Never empty.
    CountedPtr<CPTexture> GetTexture(const std::string& name);
    /// The texture of the picture at the game path `path` (any folder, full chain), shared with every other name of
    /// the file; null when the file is missing (silently), does not load or has no room in the budget (logged; the
    /// next request tries again).
    CountedPtr<CPTexture> GetPicture(const std::string& path);
    /// The one block holding these names' textures in this order. Never empty.
    CountedPtr<CPTextureBlock> GetTextureBlock(std::vector<std::string> names);

    size_t TextureCount() const { return m_textures.size(); }
    size_t BlockCount() const { return m_blocks.size(); }
    /// What the loaded pictures count against the budget, and the budget.
    uint64_t HeldPictureBytes() const { return m_heldBytes; }
    uint64_t PictureBudget() const { return m_budget; }

    /// Adds, for each block, the references that holders no longer in use keep on it (the materials that only their
    /// manager's list holds); such references do not keep a block's pictures loaded.
    using IdleBlockReferences = std::function<void(std::unordered_map<const CPTextureBlock*, int32_t>&)>;
    void SetIdleBlockReferences(IdleBlockReferences count) { m_idleBlockReferences = std::move(count); }

private:
    friend class CPTexture;
    friend class CPTextureBlock;
    friend class PictureCharge;

    /// The texture loaded from the file a name reads (with its options), when one is; null otherwise.
    CPTexture* FindByFile(const std::string& name, std::string& fileKey) const;
    /// Whether the budget has room for a picture of `bytes`, charging them when `commit`; false (logged, nothing
    /// charged) when it has none.
    bool Charge(const std::string& name, uint32_t width, uint32_t height, uint64_t bytes, bool commit);
    /// Frees the pixels of every loaded texture that nothing in use holds (see Charge); the room given back.
    uint64_t FreeUnused();
    /// Whether the budget has room for `bytes`, freeing what nothing uses first when it has not (nothing charged).
    bool MakeRoom(uint64_t bytes);
    /// Loads the texture's request into it, or the fallback in its place when that fails; a refusal for want of
    /// room marks it to be tried again.
    void LoadInto(CPTexture& texture);
    friend HRESULT LoadChargedPicture(GfxDevice&, const std::string&, uint32_t, GfxTexture**, PictureCharge&);

    std::unordered_map<std::string, CPTexture*> m_textures; ///< by requested name; several names may share one
    std::unordered_map<std::string, CPTexture*> m_byFile;   ///< by the file read and the options (its fallback when
                                                            ///< it failed), see FindByFile
    std::unordered_set<std::string> m_failedPictures;       ///< files GetPicture could not read or decode, not read
                                                            ///< again
    uint64_t m_budget;
    uint64_t m_heldBytes = 0;
    std::list<CPTextureBlock*> m_blocks;                    ///< in order of creation
    std::vector<CPTexture*> m_owned;                        ///< every texture made, deleted with the manager
    CountedPtr<CPTexture> m_video, m_video1;
    IdleBlockReferences m_idleBlockReferences;
    ScopedRegistration<TextureManager> m_registration; ///< last: set after the other members, cleared before
};

/// The texture manager, or null when none exists.
TextureManager* GetTextureManager();

/// A managed texture of the picture at the game path `path` with `levels` levels (0: the full chain), for what makes
/// its pictures anew on every device and so keeps them out of the cache; its room is taken from the budget into
/// `charge` (whatever it held before is given back first on success). D3DERR_NOTFOUND for a missing file (silent),
/// D3DXERR_INVALIDDATA for one that does not decode and E_OUTOFMEMORY when the budget has no room (both logged).
/// Without a texture manager nothing is charged.
HRESULT LoadChargedPicture(GfxDevice& device, const std::string& path, uint32_t levels, GfxTexture** texture,
                           PictureCharge& charge);
