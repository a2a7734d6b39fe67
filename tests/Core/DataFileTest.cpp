/*
 * Exercises DataFile, which loads a whole file under the resolver root into memory within a
 * per-kind size limit, optionally unscrambling it, and hands out little-endian ints, floats,
 * length-prefixed strings and raw bytes from a cursor. DataFileWriter builds the same format and
 * saves through an atomic write, DataFileKey gives one identity to every path reaching one file,
 * and FileFinder walks disk entries matching a wildcard. The fixture roots paths in a temporary
 * folder, and paths are given with backslashes in any case, showing lowercased in the log.
 */
#include "Core/DataFile.h"

#include "Base/Log.h"
#include "Core/PackArchive.h"
#include "Core/Scrambler.h"
#include "Platform/FileSystem/AtomicWrite.h"
#include "Platform/FileSystem/PathResolver.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fs = std::filesystem;

namespace {

// Narrows each value to char, so bytes from 0x80 up go in by their low eight bits and zeros stay
// inside the string.
std::string Bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetPathResolver().SetRoot(m_dir.Path());
        ClearPackArchives();
    }
    // Resets any simulated failure even when a case stops early, so later tests write normally.
    void TearDown() override { SetAtomicWriteFailure(AtomicWriteFailure::None); }

    TempDir m_dir;
};

// Layout: a 5-byte string "ab\0cd" that yields "ab" yet moves the cursor past all 5, to 4 + 5 = 9;
// bytes 01 02 03 84 read as 0x84030201; the float's bits low byte first; a zero length; "xyz" with
// no zero; two raw bytes; 30 in all.
TEST_F(DataFileTest, ReadsFieldsInSequenceLittleEndian)
{
    const float pi = 3.25f;
    uint32_t piBits;
    std::memcpy(&piBits, &pi, 4);
    m_dir.Write("Data/fields.bin",
                Bytes({0x05, 0, 0, 0, 'a', 'b', 0, 'c', 'd',    // "ab", the rest of the 5 bytes skipped
                       0x01, 0x02, 0x03, 0x84,                  // int
                       int(piBits & 0xFF), int(piBits >> 8 & 0xFF), int(piBits >> 16 & 0xFF), int(piBits >> 24),
                       0x00, 0x00, 0x00, 0x00,                  // empty string
                       0x03, 0, 0, 0, 'x', 'y', 'z',            // no zero byte: all three
                       'r', 's'}));
    // The mixed-case backslash path finds the lowercase file written with slashes.
    DataFile file("Data\\FIELDS.bin", kMeshFileLimit);
    ASSERT_EQ(file.Load(), S_OK);
    EXPECT_EQ(file.GetLength(), 30);
    EXPECT_EQ(file.ReadString(), "ab");
    EXPECT_EQ(file.GetPosition(), 9);
    EXPECT_EQ(file.ReadInt(), static_cast<int32_t>(0x84030201u));
    // 3.25 is exact in binary, so the float compares equal.
    EXPECT_EQ(file.ReadFloat(), 3.25f);
    EXPECT_EQ(file.ReadString(), "");
    EXPECT_EQ(file.ReadString(), "xyz");
    char raw[2];
    file.Read(raw, 2);
    EXPECT_EQ(std::string(raw, 2), "rs");
    EXPECT_EQ(file.GetPosition(), file.GetLength());
    EXPECT_FALSE(file.ReadFailed());
    EXPECT_EQ(file.GetData()[file.GetLength()], 0) << "text readers may rely on a terminating zero";
}

TEST_F(DataFileTest, ReadsPastTheEndYieldZerosAndSetAStickyFlag)
{
    struct Case {
        const char* name;
        std::string bytes;
        int (*read)(DataFile&); // returns a value that must come out zero / empty
    } cases[] = {
        {"short int", Bytes({1, 2, 3}), [](DataFile& f) { return f.ReadInt(); }},
        {"empty file int", "", [](DataFile& f) { return f.ReadInt(); }},
        {"string longer than the file", Bytes({9, 0, 0, 0, 'a', 'b'}),
         [](DataFile& f) { return int(f.ReadString().size()); }},
        {"negative string length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
         [](DataFile& f) { return int(f.ReadString().size()); }},
        {"huge string length", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a'}),
         [](DataFile& f) { return int(f.ReadString().size()); }},
        {"string length cut short", Bytes({2, 0}), [](DataFile& f) { return int(f.ReadString().size()); }},
        {"raw read past the end", "abc",
         [](DataFile& f) {
             // The destination starts all 'z'; a count of zero shows all 8 bytes were overwritten
             // and not even the file's 'a' was copied.
             char out[8];
             std::memset(out, 'z', sizeof out);
             f.Read(out, 8);
             return int(std::count(out, out + 8, 'z') + std::count(out, out + 8, 'a'));
         }},
        {"negative raw length", "abc",
         [](DataFile& f) {
             // A negative length must leave the destination untouched yet still set the flag.
             char out = 'z';
             f.Read(&out, -1);
             return out == 'z' ? 0 : 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.Write("bad.bin", c.bytes);
        DataFile file("bad.bin", kMeshFileLimit);
        ASSERT_EQ(file.Load(), S_OK);
        LogCapture log;
        EXPECT_EQ(c.read(file), 0);
        EXPECT_TRUE(file.ReadFailed());
        EXPECT_TRUE(log.Contains("bad.bin")) << log.Text();
        // Sticky: a later read that would fit on its own does not clear it, and nothing is logged twice.
        log.Clear();
        file.ReadString();
        EXPECT_TRUE(file.ReadFailed());
        EXPECT_EQ(log.Text(), "");
        ASSERT_EQ(file.Load(), S_OK);
        EXPECT_FALSE(file.ReadFailed()) << "a new load starts clean";
    }
}

// Empty loads with length 0; a missing file, a folder, or a path climbing out of the root fails.
// The scrambled copy is undone only when the third argument is true.
TEST_F(DataFileTest, LoadsEmptyMissingAndScrambledFiles)
{
    m_dir.Write("Data/empty.txt", "");
    DataFile empty("Data\\Empty.txt", kGameTableFileLimit);
    EXPECT_EQ(empty.Load(), S_OK);
    EXPECT_EQ(empty.GetLength(), 0);

    LogCapture log;
    DataFile missing("Data\\nothing.txt", kGameTableFileLimit);
    EXPECT_EQ(missing.Load(), E_FAIL);
    EXPECT_EQ(missing.GetLength(), 0);
    EXPECT_TRUE(log.Contains("data\\nothing.txt"));
    fs::create_directories(m_dir.Path() / "Data/folder.txt");
    EXPECT_EQ(DataFile("Data\\folder.txt", kGameTableFileLimit).Load(), E_FAIL);
    EXPECT_EQ(DataFile("..\\outside.txt", kGameTableFileLimit).Load(), E_FAIL);

    std::string plain(5000, '\0');
    // Byte i holds i * 7 cut to eight bits, a pattern that repeats every 256 bytes.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 7);
    std::string scrambled = plain;
    ScrambleBytes(reinterpret_cast<uint8_t*>(scrambled.data()), scrambled.size());
    m_dir.Write("Data/scores.dat", scrambled);
    DataFile unscrambling("Data\\scores.dat", kScoresFileLimit, true);
    ASSERT_EQ(unscrambling.Load(), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(unscrambling.GetData()), 5000), plain);
    DataFile raw("Data\\scores.dat", kScoresFileLimit);
    ASSERT_EQ(raw.Load(), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.GetData()), 5000), scrambled);
}

TEST_F(DataFileTest, AFileUpToItsKindsLimitLoadsAndALargerOneIsRefusedUnread)
{
    constexpr DataFileLimit kSmall{"test table", 4096};
    // The limit is inclusive: 4096 bytes load, 4097 are refused.
    m_dir.Write("Data/at.txt", std::string(4096, 'a'));
    m_dir.Write("Data/over.txt", std::string(4097, 'a'));
    // Sparse: nothing of it is on the disk, and a reader that took it whole would hold 2000 MB.
    m_dir.Write("Data/Levels/huge.lvl", "");
    // 2000 << 20 = 2097152000 bytes, the size the log reports; the refusal leaves length 0.
    fs::resize_file(m_dir.Path() / "Data/Levels/huge.lvl", uintmax_t(2000) << 20);

    DataFile at("Data\\at.txt", kSmall);
    ASSERT_EQ(at.Load(), S_OK);
    EXPECT_EQ(at.GetLength(), 4096);

    const struct {
        const char* path;
        DataFileLimit limit;
        const char* logged;
    } refused[] = {
        {"Data\\over.txt", kSmall,
         "data\\over.txt is 4097 bytes, over the 4096 bytes a file of its kind (test table) may hold"},
        {"Data\\Levels\\huge.lvl", kLevelFileLimit,
         "data\\levels\\huge.lvl is 2097152000 bytes, over the 131072 bytes a file of its kind (level file) may "
         "hold"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        DataFile file(c.path, c.limit);
        EXPECT_EQ(file.Load(), E_FAIL);
        EXPECT_EQ(file.GetLength(), 0);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
}

TEST_F(DataFileTest, WriterOutputReadsBackAndSavingTwiceWritesTheSameBytes)
{
    // Contents: "player one" as 4 + 10 bytes, the int 4, the float 4, two raw bytes and an empty
    // string's 4, 28 in all; plain and scrambled, a second save must give the same bytes.
    for (const bool scramble : {false, true}) {
        SCOPED_TRACE(scramble);
        DataFileWriter writer("Data\\Saves\\Slot1.sav", scramble);
        writer.WriteString("player one");
        writer.WriteInt(-2);
        writer.WriteFloat(0.5f);
        writer.Write("\x01\x02", 2);
        writer.WriteString("");
        // The folder is made lowercase; the save finds it from the mixed-case path and keeps the
        // file name's own case.
        fs::create_directories(m_dir.Path() / "data/saves");
        ASSERT_EQ(writer.Save(), S_OK);
        const std::string first = m_dir.Read("data/saves/Slot1.sav");
        ASSERT_EQ(writer.Save(), S_OK);
        EXPECT_EQ(m_dir.Read("data/saves/Slot1.sav"), first);

        DataFile file("Data\\Saves\\Slot1.sav", kSaveFileLimit, scramble);
        ASSERT_EQ(file.Load(), S_OK);
        EXPECT_EQ(file.GetLength(), 28);
        EXPECT_EQ(file.ReadString(), "player one");
        EXPECT_EQ(file.ReadInt(), -2);
        EXPECT_EQ(file.ReadFloat(), 0.5f);
        char raw[2];
        file.Read(raw, 2);
        EXPECT_EQ(raw[1], 2);
        EXPECT_EQ(file.ReadString(), "");
        EXPECT_FALSE(file.ReadFailed());
    }
}

TEST_F(DataFileTest, ASaveThatCannotCompleteFailsAndKeepsTheOldFile)
{
    m_dir.Write("Data/scores.dat", "old");
    m_dir.Write("Blocked", "a file where the save's folder should be");
    struct Case {
        const char* name;
        const char* path;
        AtomicWriteFailure failure;
    } cases[] = {
        {"disk full while writing", "Data\\scores.dat", AtomicWriteFailure::Write},
        {"rename refused", "Data\\scores.dat", AtomicWriteFailure::Rename},
        {"parent is a regular file", "Blocked\\scores.dat", AtomicWriteFailure::None},
    };
    // Each failure, a write, a rename or a parent that is a file, must return E_FAIL, log the name
    // and keep the old scores.dat.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAtomicWriteFailure(c.failure);
        DataFileWriter writer(c.path, true);
        writer.WriteInt(42);
        LogCapture log;
        EXPECT_EQ(writer.Save(), E_FAIL);
        EXPECT_TRUE(log.Contains("scores.dat")) << log.Text();
        EXPECT_EQ(m_dir.Read("Data/scores.dat"), "old");
        // Data holds only scores.dat, so no temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path() / "Data"), fs::directory_iterator()), 1);
        EXPECT_EQ(m_dir.Read("Blocked"), "a file where the save's folder should be");
    }
}

TEST_F(DataFileTest, EveryPathThatReadsOneFileGivesOneKey)
{
    const fs::path file = m_dir.Write("Data/Sq1.hdr", "picture");
    m_dir.Write("Data/Twin.hdr", "picture"); // the same bytes in a file of its own
    fs::create_directory(m_dir.Path() / "Data" / "Sub");
    // Up points at Data itself, so Data\Sub\Up\Sq1.hdr reaches the same file.
    fs::create_directory_symlink("..", m_dir.Path() / "Data" / "Sub" / "Up");
    fs::create_symlink("Sq1.hdr", m_dir.Path() / "Data" / "Link.hdr");
    fs::create_hard_link(file, m_dir.Path() / "Data" / "Hard.hdr");

    // Keys start "disk:" and follow the file, not its spelling; a file with equal bytes gets its
    // own key and a missing file none.
    const std::optional<std::string> key = DataFileKey("Data\\Sq1.hdr");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->rfind("disk:", 0), 0u) << *key;
    const char* spellings[] = {
        "data\\sq1.hdr",          // the plain name as the game writes it
        "DATA/SQ1.HDR",           // another case
        "Data\\Link.hdr",         // a symbolic link to the file
        "Data\\Sub\\Up\\Sq1.hdr", // through a link to a folder above
        "Data\\Hard.hdr",         // a hard link
    };
    for (const char* spelling : spellings)
        EXPECT_EQ(DataFileKey(spelling), key) << spelling;

    const std::optional<std::string> twin = DataFileKey("Data\\Twin.hdr");
    ASSERT_TRUE(twin);
    EXPECT_NE(*twin, *key) << "a file of the same content is another file";
    EXPECT_FALSE(DataFileKey("Data\\Missing.hdr"));
}

TEST_F(DataFileTest, FinderWalksMatchingDiskEntries)
{
    m_dir.Write("Data/Textures/b.tga", "");
    m_dir.Write("Data/Textures/A.TGA", "");
    m_dir.Write("Data/Textures/c.jpg", "");
    // The pattern matches regardless of case, names come back as stored, and the .jpg does not
    // match; "*.*" in Data finds its only entry, the Textures folder.
    FileFinder finder("data\\textures\\*.tga");
    ASSERT_EQ(finder.FindFirst(), S_OK);
    EXPECT_EQ(finder.GetName(), "A.TGA");
    ASSERT_TRUE(finder.FindNext());
    EXPECT_EQ(finder.GetName(), "b.tga");
    EXPECT_FALSE(finder.IsFolder());
    EXPECT_FALSE(finder.FindNext());

    EXPECT_EQ(FileFinder("Data\\Textures\\missing.tga").FindFirst(), E_FAIL);
    EXPECT_EQ(FileFinder("Data\\Nothing\\*.*").FindFirst(), E_FAIL);
    FileFinder folders("data\\*.*");
    ASSERT_EQ(folders.FindFirst(), S_OK);
    EXPECT_EQ(folders.GetName(), "Textures");
    EXPECT_TRUE(folders.IsFolder());
}

} // namespace
