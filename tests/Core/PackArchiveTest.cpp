/*
 * Builds game pack files in a temporary data folder, either through the pack writer or byte by
 * byte, and checks how the engine indexes them and serves file loads. SetUp points the path
 * resolver at the temporary root and clears any loaded packs, so each test writes its packs, calls
 * LoadPackArchives, then reads through DataFile. Hand-made packs follow the layout RawPack writes:
 * a magic word, the directory size, the scrambled directory of length-prefixed nodes, then the
 * scrambled data area. The last tests run the external packtool on the same kind of files.
 */
#include "Core/PackArchive.h"

#include "Core/DataFile.h"
#include "Base/Log.h"
#include "Core/PackWriter.h"
#include "Core/Scrambler.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/RunTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

PackNode File(std::string name, std::string_view bytes)
{
    PackNode node;
    node.name = std::move(name);
    node.data.assign(bytes.begin(), bytes.end());
    return node;
}

PackNode Folder(std::string name, std::vector<PackNode> children)
{
    PackNode node;
    node.name = std::move(name);
    node.isFolder = true;
    node.children = std::move(children);
    return node;
}

/// A one-file pack: Data\<folder>\<file> holding the bytes.
PackNode OneFile(const std::string& folder, const std::string& file, std::string_view bytes)
{
    return Folder("Data", {Folder(folder, {File(file, bytes)})});
}

std::string Image(const PackNode& root)
{
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(BuildPackImage(root, image, error)) << error;
    return std::string(image.begin(), image.end());
}

// --- raw directory bytes, for packs that the writer would never make -------------------------------------------

void U32(std::string& out, uint32_t v)
{
    // Writes low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i));
}

// A directory node is the name length, the name, the data offset, the size and the child count.
// Folders in these tests use offset -1, and their children follow straight after them, each
// child's own subtree before the next child.
std::string Node(std::string_view name, int32_t offset, uint32_t size, int32_t count)
{
    std::string out;
    U32(out, static_cast<uint32_t>(name.size()));
    out += name;
    U32(out, static_cast<uint32_t>(offset));
    U32(out, size);
    U32(out, static_cast<uint32_t>(count));
    return out;
}

// Writes only a length word and the name bytes, so the declared length can disagree with the text
// that follows.
std::string NodeWithLength(uint32_t length, std::string_view name)
{
    std::string out;
    U32(out, length);
    return out + std::string(name);
}

/// Magic, D, the scrambled directory and the (already scrambled) data area.
std::string RawPack(std::string directory, std::string_view data)
{
    std::string out;
    U32(out, kPackMagic);
    // D counts the directory bytes; scrambling works in place on the same length, so the count
    // still holds afterwards.
    U32(out, static_cast<uint32_t>(directory.size()));
    ScrambleBytes(reinterpret_cast<uint8_t*>(directory.data()), directory.size());
    return out + directory + std::string(data);
}

class PackArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root must be set before packs load, since pack paths such as Data\game12.dat are
        // resolved under it.
        GetPathResolver().SetRoot(m_dir.Path());
        // Clearing here and in TearDown keeps one test's pack index out of the next test.
        ClearPackArchives();
    }
    void TearDown() override { ClearPackArchives(); }

    void WritePack(const std::string& name, const PackNode& root) { m_dir.Write("Data/" + name, Image(root)); }

    /// Loads a game path; "<E_FAIL>" when the load fails.
    std::string Load(const std::string& path, bool scrambled = false)
    {
        // Ordinary loads use the mesh limit, which the last size test shows admits an entry that
        // the description limit refuses.
        DataFile file(path, kMeshFileLimit, scrambled);
        if (file.Load() != S_OK)
            return "<E_FAIL>";
        return std::string(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetLength()));
    }

    const PackEntry* Pack(int32_t number) const
    {
        // The index also lists rejected packs, so null means no pack of that number was found at
        // all.
        for (const PackEntry& pack : GetPackIndex())
            if (pack.number == number)
                return &pack;
        return nullptr;
    }

    TempDir m_dir;
};

TEST(PackNameTest, OnlyLowerCaseGameDatNamesArePacks)
{
    struct Case {
        const char* name;
        std::optional<int32_t> number;
    } cases[] = {
        {"game.dat", 0},       {"game12.dat", 12},     {"game3.dat", 3},     {"gamex.dat", 0},
        {"game-2.dat", -2},    {"game 7.dat", 7},      {"game4b.dat", 4},    {"gamedat", 0},
        {"game99999999999.dat", INT32_MAX},            {"GAME3.DAT", std::nullopt},
        {"Game1.dat", std::nullopt},                   {"game1.DAT", std::nullopt},
        {"mygame1.dat", std::nullopt},                 {"game1.dat.bak", std::nullopt},
        {"game", std::nullopt}, {"dat", std::nullopt},
    };
    // Only a lowercase "game" prefix with a "dat" ending makes a pack name. The text between is
    // read like a leading integer: a sign or a leading space is allowed, reading stops at the
    // first non-digit, no digits gives 0 and overflow clamps to INT32_MAX.
    for (const Case& c : cases)
        EXPECT_EQ(PackNumberFromName(c.name), c.number) << c.name;
}

TEST_F(PackArchiveTest, DiskBeatsPacksAndHigherNumbersBeatLower)
{
    WritePack("game1.dat", Folder("Data", {Folder("Meshes", {File("car.rdf", "pack 1"), File("bus.rdf", "bus 1")}),
                                           File("only1.txt", "only in 1")}));
    WritePack("game2.dat", OneFile("Meshes", "car.rdf", "pack 2"));
    WritePack("game12.dat", OneFile("Meshes", "bus.rdf", "bus 12"));
    WritePack("GAME3.DAT", OneFile("Meshes", "car.rdf", "not a pack"));
    WritePack("game.dat", OneFile("Meshes", "car.rdf", "pack 0"));
    ASSERT_EQ(LoadPackArchives(), S_OK);

    // GAME3.DAT is left out, leaving 1, 2, 12 and 0. The index runs from the highest number down,
    // so 12 comes first and game.dat, numbered 0, comes last.
    ASSERT_EQ(GetPackIndex().size(), 4u);
    EXPECT_EQ(GetPackIndex().front().number, 12);
    EXPECT_EQ(GetPackIndex().back().number, 0);
    EXPECT_EQ(Pack(12)->path, "Data\\game12.dat");

    // car.rdf is in packs 2, 1 and 0, and pack 2 wins as the highest that holds it; pack 12 holds
    // only bus.rdf.
    EXPECT_EQ(Load("Data\\Meshes\\car.rdf"), "pack 2");
    EXPECT_EQ(Load("Data\\Meshes\\bus.rdf"), "bus 12"); // by number, not by name
    EXPECT_EQ(Load("Data\\only1.txt"), "only in 1");
    EXPECT_EQ(Load("Data\\Meshes\\none.rdf"), "<E_FAIL>");

    // A disk file wins, and is taken as it is unless the reader asks for unscrambling.
    m_dir.Write("Data/Meshes/car.rdf", "on disk");
    EXPECT_EQ(Load("Data\\Meshes\\car.rdf"), "on disk");
    std::string scrambled = "on disk";
    ScrambleBytes(reinterpret_cast<uint8_t*>(scrambled.data()), scrambled.size());
    m_dir.Write("Data/Meshes/car.rdf", scrambled);
    // Passing true asks DataFile to unscramble a disk file; without it the bytes come back as
    // stored.
    EXPECT_EQ(Load("Data\\Meshes\\car.rdf", true), "on disk");
}

TEST_F(PackArchiveTest, LookupsIgnoreCaseAndSeparators)
{
    WritePack("game1.dat", Folder("Data", {Folder("MESHES", {File("CAR.RDF", "upper")})}));
    WritePack("game2.dat", Folder("data", {Folder("textures", {File("sky.tga", "lower")})}));
    ASSERT_EQ(LoadPackArchives(), S_OK);
    // Index keys are kept lowercase with backslashes, whatever case the pack used.
    EXPECT_EQ(Pack(1)->index.count("data\\meshes\\car.rdf"), 1u);
    for (const char* path : {"Data\\Meshes\\Car.rdf", "data\\meshes\\car.rdf", "DATA/MESHES/CAR.RDF"})
        EXPECT_EQ(Load(path), "upper") << path;
    EXPECT_EQ(Load("Data\\Textures\\Sky.TGA"), "lower");
}

TEST_F(PackArchiveTest, FallsBackToALowerPackWhenAHigherOneCannotBeOpened)
{
    WritePack("game1.dat", OneFile("Meshes", "car.rdf", "from 1"));
    WritePack("game2.dat", OneFile("Meshes", "car.rdf", "from 2"));
    ASSERT_EQ(LoadPackArchives(), S_OK);
    // The pack stays in the index after its file is removed. The lookup still tries pack 2 first,
    // fails to open it, logs its name and falls back to pack 1.
    fs::remove(m_dir.Path() / "Data/game2.dat");
    LogCapture log;
    EXPECT_EQ(Load("Data\\Meshes\\car.rdf"), "from 1");
    EXPECT_TRUE(log.Contains("game2.dat")) << log.Text();

    fs::remove(m_dir.Path() / "Data/game1.dat");
    EXPECT_EQ(Load("Data\\Meshes\\car.rdf"), "<E_FAIL>");
}

TEST_F(PackArchiveTest, AShortReadFromAPackFailsWithTheRequestedSize)
{
    WritePack("game1.dat", OneFile("Meshes", "car.rdf", "0123456789"));
    ASSERT_EQ(LoadPackArchives(), S_OK);
    const fs::path pack = m_dir.Path() / "Data/game1.dat";
    // Cutting 4 bytes leaves the entry's 10 bytes listed in the index but only 6 of them on disk.
    fs::resize_file(pack, fs::file_size(pack) - 4);
    DataFile file("Data\\Meshes\\car.rdf", kDescriptionFileLimit);
    EXPECT_EQ(file.Load(), E_FAIL);
    // GetLength still reports the 10 bytes asked for, not the 6 that could be read.
    EXPECT_EQ(file.GetLength(), 10);
}

TEST_F(PackArchiveTest, KeepsNestingUpTo64FoldersAndSkipsNothingValid)
{
    PackNode deep = File("leaf.txt", "deep");
    std::string path = "leaf.txt";
    // Levels 63 down to 1 wrap the leaf, so with Data on top the leaf sits 64 folders deep, which
    // is the deepest that is kept.
    for (int level = 63; level >= 1; --level) {
        std::string folder = "f";
        folder += std::to_string(level);
        deep = Folder(folder, {std::move(deep)});
        path = folder + "\\" + path;
    }
    WritePack("game1.dat", Folder("Data", {std::move(deep), File("empty.txt", "")}));
    ASSERT_EQ(LoadPackArchives(), S_OK);
    EXPECT_EQ(Load("Data\\" + path), "deep");
    DataFile empty("Data\\empty.txt", kGameTableFileLimit);
    EXPECT_EQ(empty.Load(), S_OK);
    // A zero-length entry loads with S_OK rather than being treated as missing.
    EXPECT_EQ(empty.GetLength(), 0);
}

TEST_F(PackArchiveTest, MalformedPacksAreRejectedAndLoggedWithoutHarmingOthers)
{
    std::string tooDeep;
    // 65 nested folders, each declaring one child: one level past the 64 that are accepted.
    for (int level = 0; level < 65; ++level)
        tooDeep += Node("f", -1, 0, 1);
    tooDeep += Node("leaf", 0, 0, 0);
    const std::string good = Node("Data", -1, 0, 1) + Node("x.txt", 0, 2, 0);
    std::string badMagic = RawPack(good, "xx");
    badMagic[0] = 0;
    std::string sizeOverflow;
    U32(sizeOverflow, kPackMagic);
    // Declares a directory of almost 4 GiB while only 3 bytes follow it.
    U32(sizeOverflow, 0xFFFFFFF0u);

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"short header", std::string("\xC4\x27\x16", 3)},
        {"magic without a size", std::string("\xC4\x27\x16\xAF\x01", 5)},
        {"bad magic", badMagic},
        {"directory size past the end", sizeOverflow + "abc"},
        {"name length overruns", RawPack(NodeWithLength(5000, "Data"), "")},
        {"name length of 4 GiB", RawPack(NodeWithLength(0xFFFFFFFFu, "Data"), "")},
        {"child count overruns", RawPack(Node("Data", -1, 0, 1000) + Node("x.txt", 0, 0, 0), "")},
        {"huge child count", RawPack(Node("Data", -1, 0, INT32_MAX), "")},
        {"directory ends inside a node", RawPack(Node("Data", -1, 0, 1).substr(0, 10), "")},
        {"missing child", RawPack(Node("Data", -1, 0, 2) + Node("x.txt", 0, 0, 0), "")},
        {"nested 65 folders deep", RawPack(tooDeep, "")},
    };
    // The good pack and a plain disk file are written once and must keep loading after each
    // rejected game5.dat, so one bad pack does not stop the others.
    m_dir.Write("Data/game1.dat", Image(OneFile("Good", "file.txt", "good")));
    m_dir.Write("Data/plain.txt", "disk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.Write("Data/game5.dat", c.bytes);
        LogCapture log;
        EXPECT_EQ(LoadPackArchives(), E_FAIL);
        EXPECT_TRUE(log.Contains("Data\\game5.dat")) << log.Text();
        ASSERT_NE(Pack(5), nullptr) << "a rejected pack stays listed with an empty index";
        EXPECT_TRUE(Pack(5)->index.empty());
        EXPECT_EQ(Load("Data\\Good\\file.txt"), "good");
        EXPECT_EQ(Load("Data\\plain.txt"), "disk");
    }
}

TEST_F(PackArchiveTest, EntriesWhoseDataLieOutsideTheFileAreSkipped)
{
    std::string data = "okBAD";
    ScrambleBytes(reinterpret_cast<uint8_t*>(data.data()), 2);
    // Data offsets count from the start of the data area. ok.txt covers bytes 0 and 1 of the 5,
    // past.txt asks for 100 bytes from offset 2, far.txt starts at INT32_MAX and huge.txt claims
    // 0xFFFFFFFF bytes, so only ok.txt fits.
    const std::string directory = Node("Data", -1, 0, 4) + Node("ok.txt", 0, 2, 0) + Node("past.txt", 2, 100, 0) +
                                  Node("far.txt", INT32_MAX, 1, 0) + Node("huge.txt", 0, 0xFFFFFFFFu, 0);
    m_dir.Write("Data/game1.dat", RawPack(directory, data));
    LogCapture log;
    // Skipped entries are logged but do not reject the pack, so the load still returns S_OK.
    EXPECT_EQ(LoadPackArchives(), S_OK);
    EXPECT_EQ(Pack(1)->index.size(), 1u);
    EXPECT_EQ(Load("Data\\ok.txt"), "ok");
    EXPECT_EQ(Load("Data\\past.txt"), "<E_FAIL>");
    for (const char* name : {"past.txt", "far.txt", "huge.txt"})
        EXPECT_TRUE(log.Contains(name)) << name;
}

TEST_F(PackArchiveTest, ADirectoryOrAnEntryPastItsLimitIsRefusedUnread)
{
    // Sparse files: the sizes are real, the bytes are never on the disk.
    std::string header;
    U32(header, kPackMagic);
    U32(header, uint32_t(kPackDirectoryLimit.bytes + 1));
    m_dir.Write("Data/game1.dat", header);
    // resize_file extends the file with a hole, so it reaches the declared directory size without
    // those bytes being written.
    fs::resize_file(m_dir.Path() / "Data/game1.dat", uintmax_t(8 + kPackDirectoryLimit.bytes + 1));
    const uint32_t entrySize = uint32_t(kDescriptionFileLimit.bytes + 1);
    const std::string directory = Node("Data", -1, 0, 1) + Node("big.rdf", 0, entrySize, 0);
    m_dir.Write("Data/game2.dat", RawPack(directory, ""));
    // The entry's data is a hole of entrySize bytes, one more than the description limit.
    fs::resize_file(m_dir.Path() / "Data/game2.dat", uintmax_t(8 + directory.size() + entrySize));

    LogCapture log;
    EXPECT_EQ(LoadPackArchives(), E_FAIL);
    EXPECT_TRUE(log.Contains("Pack Data\\game1.dat rejected: its directory is 16777217 bytes, over the 16777216 "
                             "bytes a pack directory may hold"))
        << log.Text();
    ASSERT_NE(Pack(2), nullptr);
    // Pack 2 is accepted with its entry indexed; the per-kind limit is applied only when a
    // DataFile reads the entry.
    EXPECT_EQ(Pack(2)->index.size(), 1u);
    log.Clear();
    DataFile description("Data\\big.rdf", kDescriptionFileLimit);
    EXPECT_EQ(description.Load(), E_FAIL);
    EXPECT_TRUE(log.Contains("data\\big.rdf is 262145 bytes, over the 262144 bytes a file of its kind "
                             "(description) may hold"))
        << log.Text();
    // The same entry read as a kind that may be larger loads whole.
    DataFile mesh("Data\\big.rdf", kMeshFileLimit);
    EXPECT_EQ(mesh.Load(), S_OK);
    EXPECT_EQ(mesh.GetLength(), int32_t(entrySize));
}

// --- packtool -----------------------------------------------------------------------------------------------------

ToolRun RunPacktool(const TempDir& dir, std::vector<std::string> args)
{
    // Runs the packtool binary named by VX_PACKTOOL and returns its exit code and captured output.
    return RunTool(VX_PACKTOOL, std::move(args), dir);
}

TEST_F(PackArchiveTest, PacktoolCreatesListsAndTheEngineReadsTheOriginalBytes)
{
    TempDir source;
    std::string binary(3000, '\0'); // longer than the key table, every byte value
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i);
    source.Write("Data/Meshes/Car.rdf", "mesh text\r\n");
    source.Write("Data/Textures/sky.tga", binary);
    source.Write("Data/b.txt", "");
    // The empty folder yields no line in the listing.
    fs::create_directories(source.Path() / "Data/Empty");
    fs::create_directories(m_dir.Path() / "Data");

    const std::string pack = (m_dir.Path() / "Data/game1.dat").string();
    const ToolRun create = RunPacktool(m_dir, {"create", pack, (source.Path() / "Data/").string()});
    ASSERT_EQ(create.exitCode, 0) << create.err;

    const ToolRun list = RunPacktool(m_dir, {"list", pack});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // Paths are printed lowercase with backslashes, each followed by its size in bytes; the 11
    // counts the CR LF ending.
    EXPECT_EQ(list.out, "data\\b.txt 0\ndata\\meshes\\car.rdf 11\ndata\\textures\\sky.tga 3000\n");

    ASSERT_EQ(LoadPackArchives(), S_OK);
    EXPECT_EQ(Load("Data\\Meshes\\Car.rdf"), "mesh text\r\n");
    EXPECT_EQ(Load("Data\\Textures\\sky.tga"), binary);
    EXPECT_EQ(Load("Data\\b.txt"), "");
}

TEST_F(PackArchiveTest, PacktoolReportsRejectedPacksAndSkippedEntries)
{
    m_dir.Write("Data/bad.dat", "not a pack at all");
    const ToolRun rejected = RunPacktool(m_dir, {"list", (m_dir.Path() / "Data/bad.dat").string()});
    // A file that is not a pack makes list exit with 1, naming the file on stderr and printing
    // nothing on stdout.
    EXPECT_EQ(rejected.exitCode, 1);
    EXPECT_NE(rejected.err.find("bad.dat"), std::string::npos) << rejected.err;
    EXPECT_EQ(rejected.out, "");

    std::string data = "ok";
    ScrambleBytes(reinterpret_cast<uint8_t*>(data.data()), 2);
    m_dir.Write("Data/skips.dat",
                RawPack(Node("Data", -1, 0, 2) + Node("ok.txt", 0, 2, 0) + Node("gone.txt", 10, 5, 0), data));
    const ToolRun skipped = RunPacktool(m_dir, {"list", (m_dir.Path() / "Data/skips.dat").string()});
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_EQ(skipped.out, "data\\ok.txt 2\n");
    EXPECT_NE(skipped.err.find("warning"), std::string::npos) << skipped.err;

    EXPECT_NE(RunPacktool(m_dir, {"create", "only-one-argument"}).exitCode, 0);
    const ToolRun missing = RunPacktool(m_dir, {"create", (m_dir.Path() / "x.dat").string(), "/nonexistent/folder"});
    EXPECT_EQ(missing.exitCode, 1);
    // A missing source folder fails the run before the output pack is created.
    EXPECT_FALSE(fs::exists(m_dir.Path() / "x.dat"));
}

} // namespace
