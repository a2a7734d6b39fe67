#include "Render/Texture.h"

#include "Core/ConfigRegistry.h"
#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/TextReader.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Render/ImageLoader.h"
#include "Render/RenderDevice.h"
#include "Render/ResourceName.h"

#include <algorithm>

namespace {

constexpr const char* kSource = "Render\\PTexture";
TextureManager* g_textureManager = nullptr;

std::vector<std::string> SplitName(const std::string& name)
{
    std::vector<std::string> fields;
    StringTokenizer tokens(name, ",", false);
    std::string field;
    while (tokens.NextToken(field))
        fields.push_back(field);
    if (fields.empty())
        fields.emplace_back();
    return fields;
}

/// Whether the game path names a plain file on disk (the packs are not asked).
bool OnDisk(const std::string& path)
{
    return GetPathResolver().ResolveFile(path).has_value();
}

} // namespace

TextureManager* GetTextureManager() { return g_textureManager; }

// CPTexture -------------------------------------------------------------------------------------------------------

CPTexture::~CPTexture()
{
    if (m_texture)
        m_texture->Release();
    if (m_cubeTexture)
        m_cubeTexture->Release();
    if (TextureManager* manager = g_textureManager) {
        for (auto it = manager->m_textures.begin(); it != manager->m_textures.end();)
            it = it->second == this ? manager->m_textures.erase(it) : std::next(it);
    }
}

GfxBaseTexture* CPTexture::Bindable() const
{
    if (m_cube)
        return m_cubeTexture;
    return m_texture;
}

void CPTexture::SetTexture(GfxTexture* texture)
{
    if (texture)
        texture->AddRef();
    if (m_texture)
        m_texture->Release();
    m_texture = texture;
}

bool CPTexture::Load(const std::string& name)
{
    const std::vector<std::string> fields = SplitName(name);
    const std::string& file = fields[0];
    const std::string primary = "Data\\Textures\\" + file;
    const std::string alternative =
        "Data\\Textures\\" + (file.size() >= 3 ? file.substr(0, file.size() - 3) : file) + "jpg";
    // Only the disk decides between the two names: a file held only in a pack is read under the "jpg" name.
    const std::string& path = OnDisk(primary) ? primary : alternative;

    m_name = name;
    bool nomip = false;
    for (size_t i = 1; i < fields.size(); ++i) {
        nomip |= fields[i] == "nomip";
        m_cube |= fields[i] == "cube";
    }

    if (!IsPlainResourceName(file)) {
        LogError("Texture \"%s\" refused: the name leaves Data\\Textures\n", Excerpt(name).c_str());
        return false;
    }
    DataFile data(path, kTextureFileLimit);
    if (Failed(data.Load())) {
        LogError("Texture \"%s\" not found (%s)\n", Excerpt(name).c_str(), Excerpt(path).c_str());
        return false;
    }
    GfxDevice* device = RenderDevice();
    if (!device) {
        ReportGfxError(kSource, __LINE__, D3DERR_INVALIDCALL);
        return false;
    }
    D3DCAPS9 caps;
    device->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    DecodedImage image;
    std::string error;
    if (!DecodeImage(data.GetData(), static_cast<size_t>(data.GetLength()), caps.MaxTextureWidth, image, &error)) {
        ReportGfxError(kSource, __LINE__, D3DXERR_INVALIDDATA);
        LogError("Texture \"%s\": %s\n", path.c_str(), error.c_str());
        return false;
    }
    const HRESULT hr = CreateTextureFromImage(device, image, nomip ? 1 : 0, m_cube, &m_texture, &m_cubeTexture);
    if (Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        LogError("Texture \"%s\" could not be created\n", path.c_str());
        return false;
    }
    m_width = static_cast<int32_t>(image.width);
    m_height = static_cast<int32_t>(image.height);
    if (!m_cube && !nomip && Config::texlod != -1)
        m_texture->SetLOD(static_cast<DWORD>(std::max(Config::texlod, 0))); // clamped to the chain by the device
    return true;
}

// CPTextureBlock --------------------------------------------------------------------------------------------------

CPTextureBlock::CPTextureBlock(const std::vector<CPTexture*>& textures)
{
    m_textures.reserve(textures.size());
    for (CPTexture* t : textures)
        m_textures.emplace_back(t);
}

CPTextureBlock::~CPTextureBlock()
{
    if (g_textureManager)
        g_textureManager->m_blocks.remove(this);
}

// TextureManager --------------------------------------------------------------------------------------------------

TextureManager::TextureManager() : m_registration(&g_textureManager, this, "TextureManager")
{
    for (auto [slot, name] : {std::pair{&m_video, "video"}, {&m_video1, "video1"}}) {
        auto* t = new CPTexture();
        m_owned.push_back(t);
        m_textures[name] = t;
        *slot = t;
    }
}

TextureManager::~TextureManager()
{
    m_video = nullptr;
    m_video1 = nullptr;
    // Blocks and textures live until the manager goes; nothing is left behind for the process's end.
    std::list<CPTextureBlock*> blocks;
    blocks.swap(m_blocks);
    for (CPTextureBlock* b : blocks)
        delete b;
    m_textures.clear();
    for (CPTexture* t : m_owned)
        delete t;
}

CountedPtr<CPTexture> TextureManager::GetTexture(const std::string& name)
{
    if (auto it = m_textures.find(name); it != m_textures.end())
        return it->second;
    // Even without error.tga the texture, imageless, still fills its block.
    auto* texture = LoadOrFallback(m_owned, name, "error.tga");
    m_textures[name] = texture;
    return texture;
}

CountedPtr<CPTextureBlock> TextureManager::GetTextureBlock(std::vector<std::string> names)
{
    std::vector<CPTexture*> textures;
    std::vector<CountedPtr<CPTexture>> held;
    for (const std::string& name : names) {
        held.push_back(GetTexture(name));
        textures.push_back(held.back().Get());
    }
    for (CPTextureBlock* block : m_blocks) {
        if (block->Count() != static_cast<int32_t>(textures.size()))
            continue;
        bool same = true;
        for (size_t i = 0; i < textures.size() && same; ++i)
            same = block->Get(static_cast<int32_t>(i)) == textures[i];
        if (same)
            return block;
    }
    auto* block = new CPTextureBlock(textures);
    m_blocks.push_back(block);
    return block;
}
