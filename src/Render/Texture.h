#pragma once
// Textures loaded once per name from Data\Textures, and the ordered texture lists (blocks) that materials share.
// A name that cannot be loaded gets the fallback image "error.tga" under its own name, so a block is always full.
// Names may carry options after commas: "nomip" (top level only) and "cube" (a cube map).

#include "Base/ScopedRegistration.h"
#include "Core/Object.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

class GfxTexture;
class GfxCubeTexture;
class GfxBaseTexture;

class CPTexture : public IPObject {
public:
    CPTexture() = default;
    ~CPTexture() override;
    CPTexture(const CPTexture&) = delete;
    CPTexture& operator=(const CPTexture&) = delete;

    int32_t ObjectSize() const override { return sizeof(CPTexture); }
    std::string TypeName() const override { return "CPTexture - " + m_name; }

    /// Loads the named file onto the renderer's device; false (reported) when it cannot be found, read or decoded.
    bool Load(const std::string& name);

    const std::string& Name() const { return m_name; }
    bool IsCube() const { return m_cube; }
    GfxTexture* Texture() const { return m_texture; }
    GfxCubeTexture* CubeTexture() const { return m_cubeTexture; }
    /// What a material binds: the cube texture for a cube map, else the 2D one (null when nothing loaded).
    GfxBaseTexture* Bindable() const;
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    /// For the video players: the slot's texture (counted; the previous one is released).
    void SetTexture(GfxTexture* texture);
    void SetName(const std::string& name) { m_name = name; }

private:
    GfxTexture* m_texture = nullptr;         ///< owned
    GfxCubeTexture* m_cubeTexture = nullptr; ///< owned
    std::string m_name;
    bool m_cube = false;
    int32_t m_width = 0, m_height = 0;
};

class CPTextureBlock : public IPObject {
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

class TextureManager {
public:
    /// Sets the singleton and makes the two empty video slots "video" and "video1".
    TextureManager();
    virtual ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    /// The texture of that name, loading it (or its fallback) on first request. Never empty.
    CountedPtr<CPTexture> GetTexture(const std::string& name);
    /// The one block holding these names' textures in this order. Never empty.
    CountedPtr<CPTextureBlock> GetTextureBlock(std::vector<std::string> names);

    size_t TextureCount() const { return m_textures.size(); }
    size_t BlockCount() const { return m_blocks.size(); }

private:
    friend class CPTexture;
    friend class CPTextureBlock;

    std::unordered_map<std::string, CPTexture*> m_textures; ///< by requested name; several names may share one
    std::list<CPTextureBlock*> m_blocks;                    ///< in order of creation
    std::vector<CPTexture*> m_owned;                        ///< every texture made, deleted with the manager
    CountedPtr<CPTexture> m_video, m_video1;
    ScopedRegistration<TextureManager> m_registration; ///< last: set after the other members, cleared before
};

/// The texture manager, or null when none exists.
TextureManager* GetTextureManager();
