#include "Render/Texture.h"

#include "Render/Material.h"

#include "Core/ConfigRegistry.h"
#include "Base/Log.h"
#include "Core/PackArchive.h"
#include "Core/PackWriter.h"
#include "ImageFixtures.h"
#include "NullDeviceFixture.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/FileSystem/ReadOnlyFile.h"
#include "Render/ImageLoader.h"
#include "Render/PictureWork.h"
#include "Render/TgaWriter.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace fixtures;

/// A game folder with Data\Textures\error.tga, a texture manager and an in-memory device.
class TextureTest : public NullDeviceFixture {
protected:
    // The resolver root points at the temporary folder and error.tga is written before the manager
    // is made, so every fallback in the tests finds it.
    void SetUp() override
    {
        NullDeviceFixture::SetUp();
        m_savedRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_dir.Path());
        Write("error.tga", Str(MakeErrorTexture()));
        m_manager = std::make_unique<TextureManager>();
    }
    // The manager goes first so its textures are released before the device fixture is torn down;
    // the pack archives, the resolver root and texlod are reset so the next test starts from the
    // real settings.
    void TearDown() override
    {
        m_manager.reset();
        ClearPackArchives();
        GetPathResolver().SetRoot(m_savedRoot);
        Config::texlod = -1;
        NullDeviceFixture::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes) { m_dir.Write("Data/Textures/" + name, bytes); }
    // Counts only loads that reached the device, flat or cube; a request served from the cache
    // adds nothing, which lets a test prove a name was shared.
    size_t Loads() const { return m_device->CountCalls("CreateTexture") + m_device->CountCalls("CreateCubeTexture"); }

    TempDir m_dir;
    std::filesystem::path m_savedRoot;
    std::unique_ptr<TextureManager> m_manager;
};

TEST_F(TextureTest, LoadsOncePerNameWithTheFileSize)
{
    // Written as Grass.TGA and asked for as grass.tga, so the lookup ignores case.
    Write("Grass.TGA", Str(Tga(6, 3, Solid(6, 3, 0xFF00FF00), 24, false, false)));
    CountedPtr<CPTexture> a = m_manager->GetTexture("grass.tga");
    CountedPtr<CPTexture> b = m_manager->GetTexture("grass.tga");
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(1u, Loads());
    EXPECT_EQ(6, a->Width()) << "the file's size, not a power of two";
    EXPECT_EQ(3, a->Height());
    EXPECT_EQ("CPTexture - grass.tga", a->TypeName());
    EXPECT_EQ(3u, a->Texture()->GetLevelCount()) << "6x3, 3x1, 1x1 built on the CPU";
    // A 24-bit source without alpha gives a texture with an unused alpha byte.
    EXPECT_EQ(D3DFMT_X8R8G8B8, a->Texture()->Format());
}

TEST_F(TextureTest, EverySpellingOfOneFileSharesOneLoad)
{
    Write("Road.tga", Str(Tga(8, 4, Solid(8, 4, 0xFF808080), 32, false, true)));
    m_dir.Write("Data/Textures/Signs/Stop.png", Str(Png(4, 4, Solid(4, 4, 0xFFFF0000))));
    // A file symlink and a directory symlink that leads back to Data/Textures give two more paths
    // to Road.tga; both must resolve to the same entry.
    std::filesystem::create_symlink("Road.tga", m_dir.Path() / "Data/Textures/Alias.tga");
    std::filesystem::create_directory_symlink("..", m_dir.Path() / "Data/Textures/Signs/Up");
    // A pack whose only picture is Data/Textures/packed.jpg, written as Data/game1.dat and then
    // read by LoadPackArchives.
    PackNode root{"Data", true, {}, {{"Textures", true, {}, {}}}};
    root.children[0].children.push_back({"packed.jpg", false, Jpeg(4, 4, Solid(4, 4, 0xFF00FFFF)), {}});
    Bytes pack;
    std::string error;
    ASSERT_TRUE(BuildPackImage(root, pack, error)) << error;
    m_dir.Write("Data/game1.dat", Str(pack));
    LoadPackArchives();

    const struct {
        std::vector<const char*> spellings;
        int32_t width;
    } files[] = {
        {{"road.tga", "ROAD.TGA", "Road.tga", "./rOaD.tga", "road.TGA,", "alias.tga", "signs\\up\\road.tga"}, 8},
        {{"signs\\stop.png", "SIGNS/Stop.PNG", "signs//./stop.png", "Signs\\STOP.png"}, 4},
        {{"packed.tga", "PACKED.tga", "Packed.jpg"}, 4}, // read from the pack under the "jpg" name
    };
    // The first spelling of each file loads it, and every other spelling, including one with an
    // empty option list after a comma, must return the same object without another device call.
    for (const auto& file : files) {
        const size_t before = Loads();
        CountedPtr<CPTexture> first = m_manager->GetTexture(file.spellings[0]);
        EXPECT_EQ(file.width, first->Width()) << file.spellings[0];
        for (const char* spelling : file.spellings)
            EXPECT_EQ(first.Get(), m_manager->GetTexture(spelling).Get()) << spelling;
        EXPECT_EQ(before + 1, Loads()) << file.spellings[0] << ": one decode for every spelling";
    }
    // The options make something else of the file: one load for each set of them, under any spelling.
    CountedPtr<CPTexture> top = m_manager->GetTexture("road.tga,nomip");
    EXPECT_NE(top.Get(), m_manager->GetTexture("road.tga").Get());
    EXPECT_EQ(top.Get(), m_manager->GetTexture("ROAD.tga,nomip").Get());
    // Four loads in all: road, stop, packed and road with nomip; the upper-case nomip spelling hit
    // the cache.
    EXPECT_EQ(4u, Loads());
}

TEST_F(TextureTest, APicturePastTheBudgetIsNotLoadedAndItsNameGetsTheFallback)
{
    // A picture counts three and a half times its levels: two copies and what a load leaves of the process.
    const uint64_t fallbackBytes = 7 * 4 * (64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) / 2;
    // 87381 is the pixel count of a 256 x 256 chain, 65536 + 16384 + ... + 1; times 4 bytes and
    // 7/2 that gives 1,223,334 bytes, and error.tga's 64 x 64 chain gives 76,454.
    const uint64_t bigBytes = 7 * 4 * uint64_t(87381) / 2; // 256 x 256 with its levels
    m_manager.reset();
    m_manager = std::make_unique<TextureManager>(bigBytes + 3 * fallbackBytes);
    Write("big1.png", Str(Png(256, 256, Solid(256, 256, 0xFF102030))));
    Write("big2.png", Str(Png(256, 256, Solid(256, 256, 0xFF405060))));
    Write("big3.png", Str(Png(256, 256, Solid(256, 256, 0xFF708090))));

    CountedPtr<CPTexture> first = m_manager->GetTexture("big1.png");
    EXPECT_EQ(256, first->Width());
    EXPECT_EQ(bigBytes, first->HeldBytes()) << "the engine's copy and the device's, each with the levels, and more";
    EXPECT_EQ(bigBytes, m_manager->HeldPictureBytes());

    LogCapture log;
    CountedPtr<CPTexture> refused = m_manager->GetTexture("big2.png");
    // The size in the message appears rounded up: 1,223,334 bytes shows as 2 MB.
    EXPECT_TRUE(log.Contains("Texture \"big2.png\" (256 x 256) is not loaded: its 2 MB would take the pictures "
                             "past their budget"))
        << log.Text();
    EXPECT_EQ(64, refused->Width()) << "error.tga stands in, as for a missing file";
    EXPECT_EQ("error.tga", refused->Name());
    EXPECT_EQ(2u, Loads()) << "nothing of the refused picture reached the device";
    EXPECT_EQ(bigBytes + fallbackBytes, m_manager->HeldPictureBytes()) << "only the fallback was charged";
    EXPECT_EQ(refused.Get(), m_manager->GetTexture("BIG2.png").Get()) << "refused once for every spelling";
    EXPECT_EQ(64, m_manager->GetTexture("big3.png")->Width());

    // A texture deleted gives its share back: the next picture fits again.
    CPTexture* freed = first.Get();
    first = nullptr;
    // Deleting the texture object is what returns its charge here; the counted pointer was cleared
    // first so it does not point at the deleted object.
    delete freed;
    EXPECT_EQ(2 * fallbackBytes, m_manager->HeldPictureBytes());
    Write("big4.png", Str(Png(256, 256, Solid(256, 256, 0xFFA0B0C0))));
    EXPECT_EQ(256, m_manager->GetTexture("big4.png")->Width());
    EXPECT_EQ(bigBytes + 2 * fallbackBytes, m_manager->HeldPictureBytes());
}

TEST_F(TextureTest, APictureNothingUsesGivesItsRoomToTheNextAndARefusalIsTriedAgain)
{
    const uint64_t fallbackBytes = 7 * 4 * (64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) / 2;
    const uint64_t bigBytes = 7 * 4 * uint64_t(87381) / 2; // 256 x 256 with its levels
    // A minimal effect with one texture parameter, so GetMaterial can hold big1.png through a
    // material.
    m_dir.Write("Data/Effects/simple.fx", "fx 1\nparam texture tex0\ntechnique t\n  pass p\n    fixed\n");
    Write("big1.png", Str(Png(256, 256, Solid(256, 256, 0xFF102030))));
    Write("big2.png", Str(Png(256, 256, Solid(256, 256, 0xFF405060))));
    enum class Holder { Texture, Block, Material };
    struct Case {
        const char* name;
        Holder holder;     ///< what holds the first picture
        bool released;     ///< let go of before the second picture is asked for
    };
    const Case cases[] = {
        {"a texture released", Holder::Texture, true},
        {"a block released", Holder::Block, true},
        {"a material released", Holder::Material, true},
        {"a texture held", Holder::Texture, false},
        {"a block held", Holder::Block, false},
        {"a material held", Holder::Material, false},
    };
    m_manager.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for one big picture and a stand-in beside it.
        auto materials = std::make_unique<MaterialManager>(bigBytes + fallbackBytes);
        // The material manager owns the texture manager used here, so materials, blocks and direct
        // requests all share one budget.
        TextureManager& manager = materials->Textures();
        CountedPtr<CPTexture> texture;
        CountedPtr<CPTextureBlock> block;
        CountedPtr<CPMaterial> material;
        if (c.holder == Holder::Texture)
            texture = manager.GetTexture("big1.png");
        else if (c.holder == Holder::Block)
            block = manager.GetTextureBlock({"big1.png", "big1.png,"});
        else
            material = materials->GetMaterial(20, "simple.fx", {"big1.png"});
        // A second, unkept request returns the same texture; `first` is a raw pointer, so it does
        // not count as a use.
        CPTexture* first = manager.GetTexture("big1.png").Get();
        ASSERT_EQ(256, first->Width());
        auto release = [&] {
            texture = nullptr;
            block = nullptr;
            material = nullptr;
        };
        if (c.released)
            release();

        LogCapture log;
        CountedPtr<CPTexture> second = manager.GetTexture("big2.png");
        // Once released, big1's pixels are freed to make room, but the texture object stays, which
        // `first` still reaches.
        if (c.released) {
            EXPECT_EQ(256, second->Width()) << log.Text();
            EXPECT_EQ(nullptr, first->Bindable()) << "the unused picture's pixels are freed";
            EXPECT_EQ(bigBytes, manager.HeldPictureBytes()) << "and its room given back";
        } else {
            EXPECT_EQ(64, second->Width()) << "refused: error.tga stands in";
            EXPECT_EQ(256, first->Width()) << "what is in use is never freed";
            EXPECT_NE(nullptr, first->Bindable());
            EXPECT_EQ(bigBytes + fallbackBytes, manager.HeldPictureBytes());
            EXPECT_TRUE(log.Contains("Texture \"big2.png\" (256 x 256) is not loaded")) << log.Text();
            // Until room can be made, asking again under any spelling neither reads the file nor logs again.
            const size_t loads = Loads();
            const std::string logged = log.Text();
            for (const char* spelling : {"big2.png", "BIG2.png", "Big2.PNG"})
                EXPECT_EQ(64, manager.GetTexture(spelling)->Width());
            EXPECT_EQ(loads, Loads());
            EXPECT_EQ(logged, log.Text());
        }
        second = nullptr;

        // Once room is made, the picture refused loads on its next request under any spelling, into the texture
        // that stood in for it; a picture that loaded is not loaded again.
        release();
        // In the held cases big1 is freed only now and big2 still needs its one load; in the
        // released cases big2 loaded above, so no device call happens.
        const size_t loads = Loads();
        CountedPtr<CPTexture> again = manager.GetTexture("BIG2.png");
        EXPECT_EQ(256, again->Width());
        EXPECT_EQ("big2.png", again->Name());
        EXPECT_EQ(again.Get(), manager.GetTexture("big2.png").Get());
        EXPECT_EQ(bigBytes, manager.HeldPictureBytes()) << "the stand-in's room went back too";
        EXPECT_EQ(loads + (c.released ? 0 : 1), Loads());

        // The freed picture loads anew when asked for, taking the room of the one nothing uses now.
        again = nullptr;
        // big1 loads again into the same texture object, taking the room of big2, which nothing
        // holds now.
        EXPECT_EQ(256, manager.GetTexture("big1.png")->Width());
        EXPECT_EQ(first, manager.GetTexture("big1.png").Get());
    }
}

TEST_F(TextureTest, PicturesOutsideTheTexturesShareTheOneBudgetAndTheCache)
{
    const uint64_t bigBytes = 7 * 4 * uint64_t(87381) / 2; // 256 x 256 with its levels
    const uint64_t maskBytes = 7 * 4 * uint64_t(256 * 256) / 2; // the top level only
    Write("big1.png", Str(Png(256, 256, Solid(256, 256, 0xFF102030))));
    Write("big2.png", Str(Png(256, 256, Solid(256, 256, 0xFF405060))));
    Write("broken.png", "not a picture");
    struct Case {
        const char* name;
        uint64_t budget;
        const char* first;  ///< loaded by the sky's road (GetPicture), "" for none
        const char* second; ///< then loaded outside the cache with that many levels
        uint32_t levels;
        HRESULT result;     ///< of the second load
        uint64_t held;      ///< what the budget holds after both
        const char* logged;
    };
    const Case cases[] = {
        {"a picture outside the cache is charged", 4 * bigBytes, "", "Data\\Textures\\big1.png", 0, D3D_OK, bigBytes,
         ""},
        {"one level counts one level", 4 * bigBytes, "", "Data\\Textures\\big1.png", 1, D3D_OK, maskBytes, ""},
        {"the sky's picture and a loading screen's share the budget", bigBytes + maskBytes,
         "Data\\Textures\\big1.png", "Data\\Textures\\big2.png", 0, E_OUTOFMEMORY, bigBytes,
         "Texture \"Data\\Textures\\big2.png\" (256 x 256) is not loaded"},
        {"past the budget nothing is made", bigBytes - 1, "", "Data\\Textures\\big1.png", 0, E_OUTOFMEMORY, 0,
         "past their budget"},
        {"a missing file is only not found", bigBytes, "", "Data\\Textures\\none.png", 0, D3DERR_NOTFOUND, 0,
         "cannot find data\\textures\\none.png"},
        {"a broken file is logged", bigBytes, "", "Data\\Textures\\broken.png", 0, D3DXERR_INVALIDDATA, 0,
         "Picture \"Data\\Textures\\broken.png\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_manager.reset();
        m_manager = std::make_unique<TextureManager>(c.budget);
        CountedPtr<CPTexture> sky;
        // An empty first name means no sky picture is loaded before the second load.
        if (*c.first) {
            sky = m_manager->GetPicture(c.first);
            ASSERT_TRUE(sky);
            EXPECT_EQ(sky.Get(), m_manager->GetPicture(c.first).Get());
        }
        LogCapture log;
        GfxTexture* texture = nullptr;
        {
            // The charge lives only in this scope; ending it returns what the load took, as the
            // check after the block shows.
            PictureCharge charge;
            // Levels 0 loads the whole chain and 1 only the top, charged 65536 x 4 x 7 / 2 =
            // 917,504 bytes.
            EXPECT_EQ(c.result, LoadChargedPicture(*m_device, c.second, c.levels, &texture, charge));
            EXPECT_EQ(c.result == D3D_OK, texture != nullptr);
            EXPECT_EQ(c.held, m_manager->HeldPictureBytes());
            if (*c.logged)
                EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
            else
                EXPECT_EQ(log.Text(), "");
            // The device texture is released inside the scope, before the charge goes back.
            if (texture)
                texture->Release();
        }
        EXPECT_EQ(sky ? sky->HeldBytes() : 0, m_manager->HeldPictureBytes()) << "the charge is given back";
    }
}

/// A plain 32-bit TGA header naming a `side` x `side` picture, the file made `length` bytes long with zeros that take
/// no disk.
void WriteSparseTga(const std::filesystem::path& path, uint32_t side, uint64_t length)
{
    // Only the 18-byte header of a 1 x 1 TGA is kept; bytes 12 to 15 hold the width and height as
    // little-endian 16-bit values, here both set to `side`.
    Bytes header = Tga(1, 1, Solid(1, 1, 0xFFFFFFFF), 32, false, false);
    header.resize(18);
    header[12] = uint8_t(side), header[13] = uint8_t(side >> 8), header[14] = uint8_t(side), header[15] = uint8_t(side >> 8);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 18);
    // Growing the file with resize_file pads it with zeros, so it claims side x side pixels
    // without writing them.
    std::filesystem::resize_file(path, length);
}

/// Restores the game's own allowance of picture work when a test that set its own ends.
struct OwnPictureWork {
    explicit OwnPictureWork(uint64_t units) { SetFramePictureWork(units); }
    // The game's allowance is put back whatever allowance was in force before the test set its
    // own.
    ~OwnPictureWork() { SetFramePictureWork(kFramePictureWork); }
};

TEST_F(TextureTest, DistinctLargeFilesRefusedForRoomAreReadOnlyToTheirHeads)
{
    // Each file a distinct 1024 x 1024 picture of 4 MB, none of which the budget holds beside the stand-ins.
    const uint64_t fallbackBytes = 7 * 4 * (64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) / 2;
    constexpr int kFiles = 24;
    m_manager.reset();
    m_manager = std::make_unique<TextureManager>((kFiles + 2) * fallbackBytes);
    // 18 header bytes plus 4 bytes for each of the 1024 x 1024 pixels.
    const uint64_t fileBytes = 18 + 1024 * 1024 * 4;
    for (int i = 0; i < kFiles; ++i)
        WriteSparseTga(m_dir.Path() / ("Data/Textures/s" + std::to_string(i) + ".tga"), 1024, fileBytes);
    const uint64_t errorBytes = std::filesystem::file_size(m_dir.Path() / "Data/Textures/error.tga");

    LogCapture log;
    // The tally counts this thread's reads, so the difference covers only the requests below.
    const FileReadTally before = ThreadFileReads();
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ("error.tga", m_manager->GetTexture("s" + std::to_string(i) + ".tga")->Name());
    const uint64_t read = ThreadFileReads().bytes - before.bytes;
    EXPECT_LE(read, kFiles * (kImageHeadBytes + errorBytes)) << "each file's head and a stand-in, no whole file";
    EXPECT_TRUE(log.Contains("Texture \"s23.tga\" (1024 x 1024) is not loaded: its 19 MB would take the pictures past "
                             "their budget"))
        << log.Text();
}

TEST_F(TextureTest, AFramesReadingOfPictureFilesStopsAtItsAllowanceAndTheNextFrameGoesOn)
{
    // Distinct files of a 4 x 4 picture each and 4 MB in all: their decoding is nothing, their reading is not.
    constexpr int kFiles = 8;
    const uint64_t fileBytes = uint64_t(4) << 20;
    for (int i = 0; i < kFiles; ++i) {
        const std::filesystem::path path = m_dir.Write("Data/Textures/t" + std::to_string(i) + ".tga",
                                                       Str(Tga(4, 4, Solid(4, 4, 0xFF102030), 32, false, false)));
        // Padding to 4 MB keeps the decoded picture 4 x 4 while making each file costly to read.
        std::filesystem::resize_file(path, fileBytes);
    }
    // Room for the reading of three such files, their heads read to judge them, and a little more.
    const uint64_t perFile = PictureReadWork(kImageHeadBytes) + PictureReadWork(fileBytes) + 16;
    const uint64_t allowance = 3 * perFile + perFile / 2;
    const OwnPictureWork own(allowance);

    std::vector<bool> loaded(kFiles, false);
    int frames = 0;
    // Bounded by kFiles frames, so a frame that loads nothing cannot loop forever.
    while (std::count(loaded.begin(), loaded.end(), false) > 0 && frames < kFiles) {
        SCOPED_TRACE("frame " + std::to_string(frames));
        // Starts a new frame, whose allowance lets the files the last frame could not read go on.
        BeginPictureWorkFrame();
        ++frames;
        LogCapture log;
        const FileReadTally before = ThreadFileReads();
        int loadedNow = 0;
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "t" + std::to_string(i) + ".tga";
            CountedPtr<CPTexture> texture = m_manager->GetTexture(name);
            if (texture->Name() == name && texture->Width() == 4) {
                loadedNow += loaded[size_t(i)] ? 0 : 1;
                loaded[size_t(i)] = true;
            } else {
                EXPECT_EQ("error.tga", texture->Name()) << name;
            }
        }
        const uint64_t read = ThreadFileReads().bytes - before.bytes;
        EXPECT_LE(read, 4 * allowance) << "no frame reads past its allowance";
        EXPECT_GE(loadedNow, 1) << "each frame goes on with what the last could not read";
        EXPECT_LE(loadedNow, 3);
        // Stops before the log check on the last frame, which refuses nothing.
        if (std::count(loaded.begin(), loaded.end(), false) == 0)
            break;
        EXPECT_TRUE(log.Contains("not read in this frame")) << log.Text();
        // Asked for again in the same frame, what was refused is neither read nor logged again.
        const uint64_t readBefore = ThreadFileReads().bytes;
        const std::string logged = log.Text();
        for (int i = 0; i < kFiles; ++i)
            m_manager->GetTexture("T" + std::to_string(i) + ".TGA");
        EXPECT_EQ(readBefore, ThreadFileReads().bytes);
        EXPECT_EQ(logged, log.Text());
    }
    EXPECT_EQ(3, frames) << "three, three and two";
    EXPECT_EQ(0, std::count(loaded.begin(), loaded.end(), false));
}

TEST_F(TextureTest, TheSkysPictureIsTheTextureOfTheSameFile)
{
    Write("Sun.png", Str(Png(8, 8, Solid(8, 8, 0xFF102030))));
    CountedPtr<CPTexture> texture = m_manager->GetTexture("sun.png");
    // GetPicture takes a path from the game folder, in any case, and returns the texture already
    // cached for that file.
    EXPECT_EQ(texture.Get(), m_manager->GetPicture("data\\textures\\SUN.png").Get());
    EXPECT_EQ(1u, Loads());
    EXPECT_FALSE(m_manager->GetPicture("Data\\Textures\\none.png"));
    // A name that fell back to error.tga does not give the fallback to the sky.
    Write("broken.png", "not a picture");
    EXPECT_EQ("error.tga", m_manager->GetTexture("broken.png")->Name());
    EXPECT_FALSE(m_manager->GetPicture("Data\\Textures\\broken.png"));
}

TEST_F(TextureTest, TheSkysPictureRefusedForRoomIsTriedAgainOnceRoomIsMade)
{
    const uint64_t bigBytes = 7 * 4 * uint64_t(87381) / 2; // 256 x 256 with its levels
    m_manager.reset();
    // The budget holds exactly one big picture, so the second cannot fit while the first is held.
    m_manager = std::make_unique<TextureManager>(bigBytes);
    Write("big1.png", Str(Png(256, 256, Solid(256, 256, 0xFF102030))));
    Write("big2.png", Str(Png(256, 256, Solid(256, 256, 0xFF405060))));
    CountedPtr<CPTexture> held = m_manager->GetPicture("Data\\Textures\\big1.png");
    ASSERT_TRUE(held);
    LogCapture log;
    EXPECT_FALSE(m_manager->GetPicture("Data\\Textures\\big2.png"));
    EXPECT_TRUE(log.Contains("is not loaded")) << log.Text();
    // Letting go of the only handle leaves big1 unused, so its room can be taken.
    held = nullptr;
    CountedPtr<CPTexture> again = m_manager->GetPicture("Data\\Textures\\big2.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(256, again->Width());
    // Only big2 is charged once big1 has made room.
    EXPECT_EQ(bigBytes, m_manager->HeldPictureBytes());
}

TEST_F(TextureTest, MissingTgaFallsBackToTheJpegOfTheSameName)
{
    Write("sky.jpg", Str(Jpeg(8, 8, Solid(8, 8, 0xFF0000FF))));
    CountedPtr<CPTexture> t = m_manager->GetTexture("sky.tga");
    ASSERT_NE(nullptr, t->Texture());
    EXPECT_EQ(8, t->Width()) << "the JPEG, not the 64x64 error texture";
    // The texture keeps the .tga name it was asked for, though its pixels came from sky.jpg.
    EXPECT_EQ("sky.tga", t->Name());
    EXPECT_EQ(t.Get(), m_manager->GetTexture("sky.tga").Get());
}

TEST_F(TextureTest, FailingNamesGetTheirOwnFallbackLoadedOnce)
{
    LogCapture log;
    Write("broken.tga", "not an image at all");
    CountedPtr<CPTexture> broken = m_manager->GetTexture("broken.tga");
    EXPECT_TRUE(log.Contains("Render\\PTexture")) << "a decoding failure is a DXError";
    EXPECT_EQ(64, broken->Width()) << "error.tga stands in";
    CountedPtr<CPTexture> missing = m_manager->GetTexture("missing.tga");
    // Each failing name gets a texture object of its own, though both show error.tga.
    EXPECT_NE(broken.Get(), missing.Get());
    const size_t loads = Loads();
    m_manager->GetTexture("missing.tga");
    m_manager->GetTexture("broken.tga");
    EXPECT_EQ(loads, Loads()) << "one load per failing name";
    EXPECT_EQ(2u, loads);

    // Names that leave the game folder are missing, even when such a file exists.
    m_dir.Write("outside.tga", Str(Tga(2, 2, Solid(2, 2, 0xFFFFFFFF), 32, false, true)));
    for (const char* name : {"../../outside.tga", "/etc/passwd"})
        EXPECT_EQ(64, m_manager->GetTexture(name)->Width()) << name;
}

TEST_F(TextureTest, TrailingBytesLoadWhileATruncatedJpegFallsBackWithItsReason)
{
    LogCapture log;
    Bytes jpeg = Jpeg(8, 8, Solid(8, 8, 0xFF0000FF));
    // Dropping the last 3 bytes cuts into the coded data, while 256 zeros appended after the end
    // still leave a file that decodes.
    Bytes cut(jpeg.begin(), jpeg.end() - 3);
    jpeg.insert(jpeg.end(), 256, 0);
    Write("trailed.jpg", Str(jpeg));
    Write("cut.jpg", Str(cut));
    EXPECT_EQ(8, m_manager->GetTexture("trailed.jpg")->Width());
    EXPECT_EQ(64, m_manager->GetTexture("cut.jpg")->Width()) << "error.tga stands in";
    EXPECT_TRUE(log.Contains("cut.jpg\": JPEG truncated (in the entropy-coded data)")) << log.Text();
}

TEST_F(TextureTest, PackOnlyFileIsReadUnderItsJpegNameThenFallsBack)
{
    PackNode root{"Data", true, {}, {{"Textures", true, {}, {}}}};
    root.children[0].children.push_back({"packed.tga", false, Tga(4, 4, Solid(4, 4, 0xFFFFFF00), 32, false, true), {}});
    Bytes pack;
    std::string error;
    ASSERT_TRUE(BuildPackImage(root, pack, error)) << error;
    m_dir.Write("Data/game1.dat", Str(pack));
    LoadPackArchives();
    // The disk test misses, so "packed.jpg" is read, which nothing holds.
    EXPECT_EQ(64, m_manager->GetTexture("packed.tga")->Width());

    // Adds packed2.jpg and rebuilds the pack; loading the archives again picks up the new file.
    root.children[0].children.push_back({"packed2.jpg", false, Jpeg(4, 4, Solid(4, 4, 0xFF00FFFF)), {}});
    ASSERT_TRUE(BuildPackImage(root, pack, error)) << error;
    m_dir.Write("Data/game1.dat", Str(pack));
    LoadPackArchives();
    EXPECT_EQ(4, m_manager->GetTexture("packed2.tga")->Width()) << "the alternative name is read from the pack";
}

TEST_F(TextureTest, WithoutErrorTgaTheTextureHoldsNoImageButFillsTheBlock)
{
    std::filesystem::remove(m_dir.Path() / "Data/Textures/error.tga");
    // Both names fall back, and with no error.tga to load, each slot gets a texture holding no
    // image rather than no texture at all.
    CountedPtr<CPTextureBlock> block = m_manager->GetTextureBlock({"nothing.tga", "nothing2.tga"});
    ASSERT_EQ(2, block->Count());
    EXPECT_EQ(nullptr, block->Get(0)->Texture());
    EXPECT_EQ(nullptr, block->Get(0)->Bindable());
}

TEST_F(TextureTest, OptionsSelectCubeMapsAndTheTopLevelOnly)
{
    // A 4 x 4 DDS header whose caps2 flags mark a cube map with all six faces.
    DdsHeader cube{124, 4, 4, 1, ""};
    cube.caps2 = 0x200 | 0xFC00;
    Bytes faces;
    for (int f = 0; f < 6; ++f) {
        // Each face is solid with its own low byte, so the six faces differ.
        const Bytes face = Solid(4, 4, 0xFF000000u | uint32_t(f));
        faces.insert(faces.end(), face.begin(), face.end());
    }
    Write("env.dds", Str(Dds(cube, faces)));
    Write("wall.png", Str(Png(8, 8, Solid(8, 8, 0x80FFFFFF))));

    CountedPtr<CPTexture> env = m_manager->GetTexture("env.dds,cube");
    ASSERT_TRUE(env->IsCube());
    ASSERT_NE(nullptr, env->CubeTexture());
    // A cube texture is bound through its cube texture.
    EXPECT_EQ(static_cast<GfxBaseTexture*>(env->CubeTexture()), env->Bindable());
    EXPECT_NE(env.Get(), m_manager->GetTexture("env.dds").Get()) << "options are part of the name";

    Config::texlod = 1;
    // 8 x 8 gives a 4-level chain of 8, 4, 2 and 1; texlod 1 starts drawing at level 1.
    CountedPtr<CPTexture> mipped = m_manager->GetTexture("wall.png");
    CountedPtr<CPTexture> top = m_manager->GetTexture("wall.png,nomip");
    EXPECT_EQ(4u, mipped->Texture()->GetLevelCount());
    EXPECT_EQ(1u, mipped->Texture()->GetLOD()) << "texlod skips the top level";
    EXPECT_EQ(1u, top->Texture()->GetLevelCount());
    EXPECT_EQ(0u, top->Texture()->GetLOD());
    // The half-transparent pixels give a format with alpha.
    EXPECT_EQ(D3DFMT_A8R8G8B8, mipped->Texture()->Format());

    // 40 lies beyond the 4-level chain, so the level is held at the last one, 3.
    Config::texlod = 40;
    Write("wall2.png", Str(Png(8, 8, Solid(8, 8, 0x80FFFFFF))));
    EXPECT_EQ(3u, m_manager->GetTexture("wall2.png")->Texture()->GetLOD()) << "clamped to the chain";
}

TEST_F(TextureTest, BlocksAreSharedByNamesInTheSameOrder)
{
    Write("a.tga", Str(Tga(2, 2, Solid(2, 2, 0xFFFF0000), 32, false, true)));
    Write("b.tga", Str(Tga(2, 2, Solid(2, 2, 0xFF00FF00), 32, false, true)));
    CountedPtr<CPTextureBlock> ab = m_manager->GetTextureBlock({"a.tga", "b.tga"});
    EXPECT_EQ(ab.Get(), m_manager->GetTextureBlock({"a.tga", "b.tga"}).Get());
    EXPECT_NE(ab.Get(), m_manager->GetTextureBlock({"b.tga", "a.tga"}).Get());
    // An empty name list still gives a block with no textures, shared like any other block.
    CountedPtr<CPTextureBlock> none = m_manager->GetTextureBlock({});
    EXPECT_EQ(0, none->Count());
    EXPECT_EQ(none.Get(), m_manager->GetTextureBlock({}).Get());
    // Three blocks: a-b, b-a and the empty one.
    EXPECT_EQ(3u, m_manager->BlockCount());
    EXPECT_EQ("CPTextureBlock", ab->TypeName());
}

TEST_F(TextureTest, VideoSlotsArePremadeAndNeverLoaded)
{
    // "video" is a premade entry with no image, and "video1" is a different one.
    CountedPtr<CPTexture> video = m_manager->GetTexture("video");
    EXPECT_EQ(video.Get(), m_manager->GetTexture("video").Get());
    EXPECT_NE(video.Get(), m_manager->GetTexture("video1").Get());
    EXPECT_EQ(nullptr, video->Texture());
    // No request for a video entry reaches the device.
    EXPECT_EQ(0u, Loads());
}

} // namespace
