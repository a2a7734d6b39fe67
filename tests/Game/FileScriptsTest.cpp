#include "RaceScriptFixture.h"

#include "Core/PackArchive.h"
#include "Core/PackWriter.h"
#include "Game/RaceScriptSupport.h"
#include "Platform/FileSystem/ReadOnlyFile.h"
#include "Platform/Process/ProcessSpawner.h"
#include "Render/ImageFixtures.h"
#include "Render/ImageLoader.h"
#include "TestSupport/ChildProcesses.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::vector<uint8_t> DdsOf(uint32_t width, uint32_t height)
{
    fixtures::DdsHeader header;
    header.width = width;
    header.height = height;
    header.fourcc = "DXT1";
    const size_t blocks = size_t((width + 3) / 4) * ((height + 3) / 4);
    return fixtures::Dds(header, fixtures::Bytes(blocks * 8, 0x55));
}

} // namespace

TEST_F(RaceScriptTest, TextureSizeOfEachImageKindAndZerosForWhatCannotBeShown)
{
    using namespace fixtures;
    const Bytes dds = DdsOf(8, 16);
    m_dir.Write("Data/Textures/a.png", Str(Png(3, 5, Solid(3, 5, 0xFF112233))));
    m_dir.Write("Data/Textures/b.tga", Str(Tga(7, 2, Solid(7, 2, 0xFF445566), 32, false, true)));
    m_dir.Write("Data/Textures/c.dds", Str(dds));
    m_dir.Write("Data/Textures/cut.dds", Str(Bytes(dds.begin(), dds.end() - 20)));
    m_dir.Write("Data/Textures/junk.png", "not an image");
    struct Case {
        const char* path;
        const char* size;
    } cases[] = {
        {"Data\\\\Textures\\\\a.png", "3 5"},   {"Data/Textures/b.tga", "7 2"},     {"Data\\\\Textures\\\\c.dds", "8 16"},
        {"Data\\\\Textures\\\\cut.dds", "0 0"}, {"Data\\\\Textures\\\\junk.png", "0 0"},
        {"Data\\\\Textures\\\\none.png", "0 0"}, {"/etc/hostname", "0 0"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("w, h = GetTextureSize('") + c.path + "'); size = w .. ' ' .. h"), "") << c.path;
        EXPECT_EQ(Global("size"), c.size) << c.path;
    }
    EXPECT_NE(Run("GetTextureSize(nil)"), "");
}

// A size is read from the image's header: of an image larger than what a header may take, the rest is never read,
// and the file need only be as long as the pixels the header names.
TEST_F(RaceScriptTest, TextureSizeReadsTheHeaderNotThePixels)
{
    using namespace fixtures;
    const Bytes tga = Tga(2048, 2048, Solid(2048, 2048, 0xFF102030), 32, false, true);
    m_dir.Write("Data/Textures/large.tga", Str(tga));
    m_dir.Write("Data/Textures/short.tga", Str(Bytes(tga.begin(), tga.end() - 4)));
    const Bytes dds = DdsOf(1024, 1024);
    m_dir.Write("Data/Textures/large.dds", Str(dds));
    m_dir.Write("Data/Textures/short.dds", Str(Bytes(dds.begin(), dds.end() - 8)));
    struct Case {
        const char* path;
        const char* size;
    } cases[] = {
        {"Data/Textures/large.tga", "2048 2048"},
        {"Data/Textures/short.tga", "0 0"},
        {"Data/Textures/large.dds", "1024 1024"},
        {"Data/Textures/short.dds", "0 0"},
    };
    for (const Case& c : cases) {
        const FileReadTally before = ThreadFileReads();
        ASSERT_EQ(Run(std::string("w, h = GetTextureSize('") + c.path + "'); size = w .. ' ' .. h"), "") << c.path;
        EXPECT_EQ(Global("size"), c.size) << c.path;
        EXPECT_LE(ThreadFileReads().bytes - before.bytes, kImageHeadBytes) << c.path;
    }
}

// Only the disk counts: a file that a pack archive holds is read by the data files, but is not there for this.
TEST_F(RaceScriptTest, IsFileExistsLooksOnDiskOnly)
{
    m_dir.Write("Data/on_disk.txt", "x");
    m_dir.Write("Data/Folder/inner.txt", "x");
    PackNode root{"Data", true, {}, {PackNode{"packed.txt", false, {'p'}, {}}}};
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(BuildPackImage(root, image, error)) << error;
    m_dir.Write("Data/game1.dat", std::string(image.begin(), image.end()));
    ASSERT_EQ(LoadPackArchives(), S_OK);
    ASSERT_EQ(Run("a = IsFileExists('Data\\\\on_disk.txt'); b = IsFileExists('Data\\\\packed.txt');"
                  "c = IsFileExists('Data\\\\Folder'); d = IsFileExists('../../etc/hostname');"
                  "e = IsFileExists('Data/Folder/inner.txt')"),
              "");
    EXPECT_EQ(Global("a"), "true");
    EXPECT_EQ(Global("b"), "false");
    EXPECT_EQ(Global("c"), "false");
    EXPECT_EQ(Global("d"), "false");
    EXPECT_EQ(Global("e"), "true");
    EXPECT_NE(Run("IsFileExists()"), "");
}

namespace {

class RecordingSpawner : public ProcessSpawner {
public:
    bool Spawn(const SpawnRequest& request) override
    {
        requests.push_back(request);
        return true;
    }
    std::vector<SpawnRequest> requests;
};

} // namespace

// Only a shortcut's web page is handed to the desktop's opener; other files, pages and places open nothing.
TEST_F(RaceScriptTest, GoURLOpensOnlyTheWebPageOfAShortcutInTheGameFolder)
{
    RecordingSpawner spawner;
    GameScripts::SetUrlSpawner(&spawner);
    m_dir.Write("site.url", "[InternetShortcut]\r\nURL=https://example.org/game\r\n");
    m_dir.Write("local.url", "URL=file:///etc/passwd\n");
    m_dir.Write("tool.sh", "#!/bin/sh\necho hi\n");
    m_dir.Write("big.url", "URL=http://example.org/\n" + std::string(70 * 1024, 'x'));
    ASSERT_EQ(Run("GoURL('site.url'); GoURL('local.url'); GoURL('tool.sh'); GoURL('big.url'); GoURL('missing.url');"
                  "GoURL('/etc/hostname'); GoURL('..\\\\outside.url')"),
              "");
    ASSERT_EQ(spawner.requests.size(), 1u);
    EXPECT_EQ(spawner.requests[0].program, "xdg-open");
    EXPECT_TRUE(spawner.requests[0].searchPath);
    EXPECT_EQ(spawner.requests[0].arguments, (std::vector<std::string>{"xdg-open", "https://example.org/game"}));
    EXPECT_NE(Run("GoURL()"), "");
    GameScripts::SetUrlSpawner(nullptr);
}

// The opener a page starts ends by itself; the game waits for none of them, yet none is left behind ended and
// never waited for, however many pages a script opens. The opener here is a harmless program of that name, the
// only one on the search path.
TEST_F(RaceScriptTest, GoURLLeavesNoEndedOpenerBehind)
{
    TempDir bin;
    const std::filesystem::path opener = bin.Write("xdg-open", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    ::setenv("PATH", bin.Path().c_str(), 1);
    GameScripts::SetUrlSpawner(nullptr);
    m_dir.Write("site.url", "URL=https://example.org/game\n");
    const std::string error = Run("for i = 1, 300 do GoURL('site.url') end");
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(error, "");
    std::vector<ChildProcess> left;
    const bool reaped = Eventually([&] { return (left = ChildrenNamed("xdg-open")).empty(); });
    EXPECT_TRUE(reaped) << left.size() << " of the 300 openers are still there, "
                        << std::count_if(left.begin(), left.end(), [](const ChildProcess& c) { return c.state == 'Z'; })
                        << " of them ended and never waited for";
}
