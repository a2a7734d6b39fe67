#include "Render/Texture.h"

#include "Core/ConfigRegistry.h"
#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/TextReader.h"
#include "Render/ImageLoader.h"
#include "Render/PictureWork.h"
#include "Render/RenderDevice.h"
#include "Render/ResourceName.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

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

/// The game path a texture's file is read from. Only the disk decides between the two names: a file held only in a
/// pack is read under the "jpg" name.
std::string TexturePath(const std::string& file)
{
    const std::string primary = "Data\\Textures\\" + file;
    const std::optional<std::string> key = DataFileKey(primary);
    if (key && key->rfind("disk:", 0) == 0)
        return primary;
    return "Data\\Textures\\" + (file.size() >= 3 ? file.substr(0, file.size() - 3) : file) + "jpg";
}

struct TextureOptions {
    bool nomip = false;
    bool cube = false;
};

TextureOptions ReadOptions(const std::vector<std::string>& fields)
{
    TextureOptions options;
    for (size_t i = 1; i < fields.size(); ++i) {
        options.nomip |= fields[i] == "nomip";
        options.cube |= fields[i] == "cube";
    }
    return options;
}

/// The bytes of a chain of levels of 4-byte pixels from width x height down (one level, or the full chain), for
/// every face.
uint64_t ChainBytes(uint32_t width, uint32_t height, bool topOnly, int faces)
{
    uint64_t bytes = 0;
    uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
    for (;;) {
        bytes += uint64_t(w) * h * 4;
        if (topOnly || (w == 1 && h == 1))
            break;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return bytes * uint64_t(faces);
}

/// What a picture costs the process, in halves of its chain of levels. Two whole copies are kept: the engine's,
/// which the device is filled from again when it is made anew, and the device's own; the rest is what the driver
/// and the allocator keep of a load. Measured on the sanitizer build with the offscreen driver: twelve 4096 x 4096
/// pictures (85 MB of levels each) took about 300 MB each of the process.
constexpr uint64_t kHeldHalfChains = 7;

uint64_t Held(uint64_t chainBytes) { return chainBytes * kHeldHalfChains / 2; }

/// What a texture on the device counts against the budget (see kHeldHalfChains).
uint64_t HeldBytesOf(const GfxBaseTexture& texture)
{
    uint64_t bytes = 0;
    for (DWORD level = 0; level < texture.GetLevelCount(); ++level)
        bytes += uint64_t(texture.Width(level)) * texture.Height(level) *
                 uint64_t(std::max(GfxBytesPerPixel(texture.Format()), 1));
    return Held(bytes * uint64_t(texture.Faces()));
}

/// What a picture of that size will count, asked of the budget before it is decoded and again after: see HeldBytesOf.
uint64_t PictureCost(uint32_t width, uint32_t height, bool topOnly, int faces)
{
    return Held(ChainBytes(width, height, topOnly, faces));
}

uint64_t Megabytes(uint64_t bytes) { return (bytes + (uint64_t(1) << 20) - 1) >> 20; }

/// Where reading a picture's file ended.
enum class PictureRead {
    Read,    ///< read (the head, or the whole file) and to be decoded
    Missing, ///< no such file, or it could not be read
    NoRoom,  ///< the budget has no room for the picture its head names (logged by the charge)
    Later,   ///< what is left of the frame's picture work cannot hold it (the reason in `error`)
};

/// Reads the head of a picture's file (all of a short one), its reading taken from the frame's picture work. A head
/// is read only while the work left holds the longest, so that a frame whose work is spent opens no more files.
PictureRead ReadPictureHead(DataFile& file, std::string& error)
{
    if (PictureWorkLeft() < PictureReadWork(kImageHeadBytes)) {
        error = "not read in this frame: " + std::to_string(PictureWorkLeft()) +
                " units of picture work are left to the frame, fewer than reading a file's head takes";
        return PictureRead::Later;
    }
    if (Failed(file.LoadHead(kImageHeadBytes)))
        return PictureRead::Missing;
    TakePictureRead(uint64_t(file.GetLength()), &error); // fits: checked above
    return PictureRead::Read;
}

/// Reads the rest of a picture's file whose head `file` holds, once the head shows that the picture may be loaded:
/// one the budget has no room for (`cost` is the room it asked for), or whose reading and decoding together are past
/// what is left of the frame's picture work, is refused without reading the rest. So many distinct large files cost
/// their heads only. A file whose head tells no size is read whole (counted), and its decoding says what is wrong.
/// `hasRoom` asks the budget (logging a refusal) for a picture of that size and cost.
PictureRead ReadPictureRest(DataFile& file, uint32_t maxSize, bool topOnly, int faces,
                            const std::function<bool(uint32_t, uint32_t, uint64_t)>& hasRoom, uint64_t& cost,
                            std::string& error)
{
    const auto headBytes = static_cast<size_t>(file.GetLength());
    const auto fileBytes = uint64_t(file.GetFileLength());
    const uint64_t rest = headBytes < fileBytes ? fileBytes : 0; // a longer file is read anew, whole
    uint32_t width = 0, height = 0;
    uint64_t units = 0;
    std::string sizeError;
    if (ReadImageSize(file.GetData(), headBytes, fileBytes, maxSize, width, height, &sizeError) &&
        ReadImageWork(file.GetData(), headBytes, fileBytes, maxSize, units, &sizeError)) {
        cost = PictureCost(width, height, topOnly, faces);
        if (!hasRoom(width, height, cost))
            return PictureRead::NoRoom;
        if (PictureReadWork(rest) + units > PictureWorkLeft()) {
            error = "not read in this frame: reading its " + std::to_string(rest) + " bytes and decoding its " +
                    std::to_string(width) + " x " + std::to_string(height) + " pixels take " +
                    std::to_string(PictureReadWork(rest) + units) + " units, past the " +
                    std::to_string(PictureWorkLeft()) + " units of picture work left to the frame";
            return PictureRead::Later;
        }
    }
    if (rest == 0)
        return PictureRead::Read;
    if (!TakePictureRead(rest, &error))
        return PictureRead::Later;
    if (Failed(file.Load()))
        return PictureRead::Missing;
    // What the whole file's data asks of the decoding (a PNG's data or a JPEG's scans past the head) is judged as
    // the decoding will judge it, so that a picture refused for the frame's work is tried again in a later one.
    if (ReadImageWork(file.GetData(), static_cast<size_t>(file.GetLength()), uint64_t(file.GetLength()), maxSize,
                      units, &sizeError) &&
        !PictureWorkFits(units, &error))
        return PictureRead::Later;
    return PictureRead::Read;
}

} // namespace

TextureManager* GetTextureManager() { return g_textureManager; }

// CPTexture -------------------------------------------------------------------------------------------------------

CPTexture::~CPTexture()
{
    Unload();
    if (TextureManager* manager = g_textureManager) {
        for (auto* map : {&manager->m_textures, &manager->m_byFile})
            for (auto it = map->begin(); it != map->end();)
                it = it->second == this ? map->erase(it) : std::next(it);
        std::erase(manager->m_owned, this);
    }
}

void CPTexture::DropDeviceTextures()
{
    if (m_texture)
        m_texture->Release();
    if (m_cubeTexture)
        m_cubeTexture->Release();
    m_texture = nullptr;
    m_cubeTexture = nullptr;
}

void CPTexture::Unload()
{
    DropDeviceTextures();
    if (TextureManager* manager = g_textureManager)
        manager->m_heldBytes -= std::min(manager->m_heldBytes, m_heldBytes);
    m_heldBytes = 0;
    m_width = 0;
    m_height = 0;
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
    const TextureOptions options = ReadOptions(fields);
    m_name = name;
    m_cube = options.cube;
    m_refused = false;
    m_later = false;

    if (!IsPlainResourceName(file)) {
        LogError("Texture \"%s\" refused: the name leaves Data\\Textures\n", Excerpt(name).c_str());
        return false;
    }
    return LoadFile(TexturePath(file), options.nomip);
}

bool CPTexture::LoadPath(const std::string& path)
{
    m_name = path;
    m_cube = false;
    m_refused = false;
    m_later = false;
    return LoadFile(path, false);
}

bool CPTexture::LoadFile(const std::string& path, bool nomip)
{
    const std::string& name = m_name;
    DataFile data(path, kTextureFileLimit);
    const auto notFound = [&] {
        LogError("Texture \"%s\" not found (%s)\n", Excerpt(name).c_str(), Excerpt(path).c_str());
        return false;
    };
    // A picture the frame's picture work cannot hold fails as a damaged file does, and the cache tries it again in
    // a later frame.
    const auto later = [&](const std::string& why) {
        LogError("Texture \"%s\": %s\n", Excerpt(path).c_str(), why.c_str());
        m_later = true;
        return false;
    };
    std::string error;
    PictureRead read = ReadPictureHead(data, error);
    if (read == PictureRead::Missing)
        return notFound();
    if (read == PictureRead::Later)
        return later(error);
    GfxDevice* device = RenderDevice();
    if (!device) {
        ReportGfxError(kSource, __LINE__, D3DERR_INVALIDCALL);
        return false;
    }
    D3DCAPS9 caps;
    device->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    TextureManager* manager = g_textureManager;
    const int faces = m_cube ? 6 : 1;
    // The budget is asked before the pixels are decoded, and before the file is read past its head, so that a
    // picture it refuses costs neither the memory nor the time of its reading and decoding. A file whose size
    // cannot be read fails its decoding below.
    // A refusal keeps the room the picture asked for, which the cache waits for before it reads the file again.
    const auto refuse = [this](uint64_t bytes) {
        m_refused = true;
        m_refusedBytes = bytes;
        return false;
    };
    uint64_t cost = 0;
    const auto hasRoom = [&](uint32_t width, uint32_t height, uint64_t bytes) {
        return !manager || manager->Charge(name, width, height, bytes, false);
    };
    read = ReadPictureRest(data, caps.MaxTextureWidth, nomip, faces, hasRoom, cost, error);
    if (read == PictureRead::Missing)
        return notFound();
    if (read == PictureRead::NoRoom)
        return refuse(cost);
    if (read == PictureRead::Later)
        return later(error);
    const auto length = static_cast<size_t>(data.GetLength());
    uint32_t width = 0, height = 0;
    std::string sizeError;
    if (manager && ReadImageSize(data.GetData(), length, length, caps.MaxTextureWidth, width, height, &sizeError) &&
        !manager->Charge(name, width, height, PictureCost(width, height, nomip, faces), false))
        return refuse(PictureCost(width, height, nomip, faces));
    DecodedImage image;
    if (!DecodeImage(data.GetData(), length, caps.MaxTextureWidth, image, &error)) {
        ReportGfxError(kSource, __LINE__, D3DXERR_INVALIDDATA);
        LogError("Texture \"%s\": %s\n", path.c_str(), error.c_str());
        return false;
    }
    if (manager && !manager->Charge(name, image.width, image.height,
                                    PictureCost(image.width, image.height, nomip, faces), false))
        return refuse(PictureCost(image.width, image.height, nomip, faces));
    const HRESULT hr = CreateTextureFromImage(device, image, nomip ? 1 : 0, m_cube, &m_texture, &m_cubeTexture);
    if (Failed(hr)) {
        ReportGfxError(kSource, __LINE__, hr);
        LogError("Texture \"%s\" could not be created\n", path.c_str());
        return false;
    }
    m_width = static_cast<int32_t>(image.width);
    m_height = static_cast<int32_t>(image.height);
    const uint64_t held = HeldBytesOf(*Bindable());
    if (manager) {
        if (!manager->Charge(name, image.width, image.height, held, true)) {
            DropDeviceTextures();
            return refuse(held);
        }
        m_heldBytes = held;
    }
    if (!m_cube && !nomip && Config::texlod != -1)
        m_texture->SetLOD(static_cast<DWORD>(std::max(Config::texlod, 0))); // clamped to the chain by the device
    return true;
}

// Pictures outside the cache --------------------------------------------------------------------------------------

void PictureCharge::Reset()
{
    if (TextureManager* manager = g_textureManager)
        manager->m_heldBytes -= std::min(manager->m_heldBytes, m_bytes);
    m_bytes = 0;
}

HRESULT LoadChargedPicture(GfxDevice& device, const std::string& path, uint32_t levels, GfxTexture** texture,
                           PictureCharge& charge)
{
    *texture = nullptr;
    DataFile file(path, kTextureFileLimit);
    std::string error;
    PictureRead read = ReadPictureHead(file, error);
    D3DCAPS9 caps;
    device.GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    TextureManager* manager = g_textureManager;
    const auto hasRoom = [&](uint32_t width, uint32_t height, uint64_t bytes) {
        return !manager || manager->Charge(path, width, height, bytes, false);
    };
    uint64_t cost = 0;
    if (read == PictureRead::Read)
        read = ReadPictureRest(file, caps.MaxTextureWidth, levels == 1, 1, hasRoom, cost, error);
    if (read == PictureRead::Missing)
        return D3DERR_NOTFOUND;
    if (read == PictureRead::NoRoom)
        return E_OUTOFMEMORY;
    if (read == PictureRead::Later) {
        LogError("Picture \"%s\": %s\n", Excerpt(path).c_str(), error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    const auto length = static_cast<size_t>(file.GetLength());
    uint32_t width = 0, height = 0;
    std::string sizeError;
    if (manager && ReadImageSize(file.GetData(), length, length, caps.MaxTextureWidth, width, height, &sizeError) &&
        !manager->Charge(path, width, height, PictureCost(width, height, levels == 1, 1), false))
        return E_OUTOFMEMORY;
    DecodedImage image;
    if (!DecodeImage(file.GetData(), length, caps.MaxTextureWidth, image, &error)) {
        LogError("Picture \"%s\": %s\n", Excerpt(path).c_str(), error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    if (manager && !manager->Charge(path, image.width, image.height,
                                    PictureCost(image.width, image.height, levels == 1, 1), false))
        return E_OUTOFMEMORY;
    GfxTexture* made = nullptr;
    if (const HRESULT hr = CreateTextureFromImage(&device, image, levels, false, &made, nullptr); Failed(hr))
        return hr;
    const uint64_t held = HeldBytesOf(*made);
    if (manager) {
        // What the charge held before is given back only now, so that a refused replacement keeps it.
        const uint64_t previous = std::exchange(charge.m_bytes, 0);
        manager->m_heldBytes -= std::min(manager->m_heldBytes, previous);
        if (!manager->Charge(path, image.width, image.height, held, true)) {
            manager->m_heldBytes += previous;
            charge.m_bytes = previous;
            made->Release();
            return E_OUTOFMEMORY;
        }
        charge.m_bytes = held;
    }
    *texture = made;
    return D3D_OK;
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

TextureManager::TextureManager(uint64_t pictureBudget)
    : m_budget(pictureBudget), m_registration(&g_textureManager, this, "TextureManager")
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
    m_byFile.clear();
    std::vector<CPTexture*> owned;
    owned.swap(m_owned);
    for (CPTexture* t : owned)
        delete t;
}

CPTexture* TextureManager::FindByFile(const std::string& name, std::string& fileKey) const
{
    fileKey.clear();
    const std::vector<std::string> fields = SplitName(name);
    if (!IsPlainResourceName(fields[0]))
        return nullptr;
    const std::optional<std::string> key = DataFileKey(TexturePath(fields[0]));
    if (!key)
        return nullptr;
    // The options change what is made of the file, so each set of them has a texture of its own.
    const TextureOptions options = ReadOptions(fields);
    fileKey = *key + (options.nomip ? ",nomip" : "") + (options.cube ? ",cube" : "");
    const auto found = m_byFile.find(fileKey);
    return found == m_byFile.end() ? nullptr : found->second;
}

bool TextureManager::Charge(const std::string& name, uint32_t width, uint32_t height, uint64_t bytes, bool commit)
{
    // A texture nothing uses any longer keeps its pixels until a picture finds no room: one released and asked for
    // again (a screen shown anew) is not decoded twice, and its holders need not tell the cache when they let go,
    // which their counted pointers could not do at the moment of the last release (see HolderCounted).
    if (!MakeRoom(bytes)) {
        LogError("Texture \"%s\" (%u x %u) is not loaded: its %llu MB would take the pictures past their budget of "
                 "%llu MB (%llu MB held)\n",
                 Excerpt(name).c_str(), width, height, static_cast<unsigned long long>(Megabytes(bytes)),
                 static_cast<unsigned long long>(Megabytes(m_budget)),
                 static_cast<unsigned long long>(Megabytes(m_heldBytes)));
        return false;
    }
    if (commit)
        m_heldBytes += bytes;
    return true;
}

bool TextureManager::MakeRoom(uint64_t bytes)
{
    if (bytes > m_budget - std::min(m_budget, m_heldBytes))
        FreeUnused();
    return bytes <= m_budget - std::min(m_budget, m_heldBytes);
}

uint64_t TextureManager::FreeUnused()
{
    // What holds a texture: counted pointers (blocks, callers), of which those of blocks that only idle
    // materials hold, and those of such blocks' textures, use nothing. Blocks and textures themselves stay: the
    // render layers point at them without counting, and a freed texture is loaded again into the same object.
    std::unordered_map<const CPTextureBlock*, int32_t> idleBlockReferences;
    if (m_idleBlockReferences)
        m_idleBlockReferences(idleBlockReferences);
    std::unordered_map<const CPTexture*, int32_t> idleReferences;
    for (const CPTextureBlock* block : m_blocks) {
        const auto idle = idleBlockReferences.find(block);
        if (block->Holders() > (idle == idleBlockReferences.end() ? 0 : idle->second))
            continue;
        for (int32_t i = 0; i < block->Count(); ++i)
            ++idleReferences[block->Get(i)];
    }
    uint64_t freed = 0;
    for (CPTexture* texture : m_owned) {
        if (texture->m_heldBytes == 0) // nothing charged: empty, or a video slot
            continue;
        const auto idle = idleReferences.find(texture);
        if (texture->Holders() > (idle == idleReferences.end() ? 0 : idle->second))
            continue;
        // The device texture held elsewhere too (the sky keeps the one it shows, an effect the last it was given)
        // would stay in memory: freeing it here would give nothing back.
        if (const GfxBaseTexture* pixels = texture->Bindable(); pixels && pixels->References() > 1)
            continue;
        freed += texture->m_heldBytes;
        texture->Unload();
        texture->m_reload = true;
    }
    return freed;
}

void TextureManager::LoadInto(CPTexture& texture)
{
    // A picture refused for want of room is read again only once the room it asked for can be made: a name asked
    // for over and over (a description naming one large file in hundreds of spellings) would read the whole file,
    // and log its refusal, each time. Its stand-in stays meanwhile.
    if (texture.m_roomAsked > 0 && !MakeRoom(texture.m_roomAsked))
        return;
    // One refused for what was left of a frame's picture work waits for a later frame: asked for again in the same
    // one, it would only be refused, and logged, again.
    if (texture.m_laterFrame && *texture.m_laterFrame == PictureWorkFrame())
        return;
    texture.m_roomAsked = 0;
    texture.m_laterFrame.reset();
    texture.Unload();
    texture.m_reload = false;
    bool later = false;
    if (!texture.m_failed) {
        if (texture.m_isPath ? texture.LoadPath(texture.m_request) : texture.Load(texture.m_request)) {
            texture.m_standIn = false;
            return;
        }
        // A file missing or not decoding is not read again; one refused for want of room is, on the next request,
        // and one refused for the frame's work in a later frame.
        later = texture.m_later;
        texture.m_failed = !texture.m_refused && !texture.m_later;
        texture.m_reload = texture.m_refused || texture.m_later;
        texture.m_roomAsked = texture.m_refused ? texture.m_refusedBytes : 0;
    }
    // Even without error.tga the texture, imageless, still fills its block.
    texture.m_standIn = true;
    texture.Load("error.tga");
    texture.m_reload |= texture.m_refused || texture.m_later;
    if (later || texture.m_later)
        texture.m_laterFrame = PictureWorkFrame();
}

CountedPtr<CPTexture> TextureManager::GetTexture(const std::string& name)
{
    CPTexture* texture = nullptr;
    std::string fileKey;
    if (auto it = m_textures.find(name); it != m_textures.end()) {
        texture = it->second;
    } else if ((texture = FindByFile(name, fileKey))) {
        // Every spelling of one file (the file system matches names without regard to case) shares its texture.
        m_textures[name] = texture;
    }
    if (texture) {
        if (texture->m_reload)
            LoadInto(*texture);
        return texture;
    }
    texture = new CPTexture();
    m_owned.push_back(texture);
    texture->m_request = name;
    LoadInto(*texture);
    m_textures[name] = texture;
    // A file that failed is not read again under another spelling; one the budget refused, or whose pixels were
    // freed, is read again into this same texture under any of them.
    if (!fileKey.empty())
        m_byFile[fileKey] = texture;
    return texture;
}

CountedPtr<CPTexture> TextureManager::GetPicture(const std::string& path)
{
    const std::optional<std::string> key = DataFileKey(path);
    if (!key)
        return {};
    // The key a texture of Data\Textures reading the same file with the full chain has (see FindByFile).
    if (auto found = m_byFile.find(*key); found != m_byFile.end()) {
        CPTexture* texture = found->second;
        if (texture->m_reload)
            LoadInto(*texture);
        if (!texture->m_standIn)
            return texture;
        if (!texture->m_failed)
            return {}; // refused for want of room (logged): tried again on the next request
    }
    if (m_failedPictures.contains(*key))
        return {};
    auto* texture = new CPTexture();
    if (!texture->LoadPath(path)) {
        if (!texture->m_refused && !texture->m_later)
            m_failedPictures.insert(*key);
        delete texture;
        return {};
    }
    texture->m_request = path;
    texture->m_isPath = true;
    m_owned.push_back(texture);
    m_byFile[*key] = texture;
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
