#include "Platform/FileSystem/AtomicWrite.h"
#include "Platform/FileSystem/FolderListing.h"
#include "Platform/FileSystem/PathResolver.h"

#include "Base/Log.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PathResolverTest : public ::testing::Test {
protected:
    void SetUp() override { GetPathResolver().SetRoot(m_dir.Path()); }

    std::optional<fs::path> Resolve(std::string_view path) { return GetPathResolver().Resolve(path); }
    fs::path Disk(std::string_view relative) const { return m_dir.Path() / fs::path(relative); }

    TempDir m_dir;
};

TEST_F(PathResolverTest, MatchesEveryComponentInAnyCaseAndEitherSeparator)
{
    m_dir.Write("data/MESHES/car.RDF", "x");
    m_dir.Write("Data2/Sub/file.txt", "x");
    struct Case {
        const char* request;
        const char* expected; // nullptr: missing
    } cases[] = {
        {"Data\\Meshes\\Car.rdf", "data/MESHES/car.RDF"},
        {"data\\meshes\\car.rdf", "data/MESHES/car.RDF"},
        {"DATA/MESHES/CAR.RDF", "data/MESHES/car.RDF"},
        {"data/TEXTUREs\\..\\meshes//./car.rdf", "data/MESHES/car.RDF"}, // ".." is taken lexically
        {"Data\\Meshes\\", "data/MESHES"},
        {"", ""},
        {"data2\\sub\\FILE.TXT", "Data2/Sub/file.txt"},
        {"Data\\Meshes\\Car.rdf\\more", nullptr}, // a file cannot stand for a folder
        {"Data\\Meshes\\Bus.rdf", nullptr},
        {"Data\\Nothing\\Car.rdf", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const auto found = Resolve(c.request);
        if (!c.expected) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(fs::equivalent(*found, Disk(c.expected))) << *found;
    }
}

TEST_F(PathResolverTest, ExactCaseWinsOverOtherVariantsAndFoldersWinForInnerComponents)
{
    m_dir.Write("Data/Car.rdf", "upper");
    m_dir.Write("Data/car.rdf", "lower");
    m_dir.Write("Data/CAR.RDF", "caps");
    m_dir.Write("data", "a file that shares the folder's name");
    m_dir.Write("x/Sub/f.txt", "in the folder");
    m_dir.Write("x/sub", "a file");

    EXPECT_EQ(*Resolve("Data/car.rdf"), Disk("Data/car.rdf"));
    EXPECT_EQ(*Resolve("Data/Car.rdf"), Disk("Data/Car.rdf"));
    EXPECT_EQ(*Resolve("Data/CAR.RDF"), Disk("Data/CAR.RDF"));
    // No exact match: the first variant in byte order, so the choice never depends on the listing's order.
    EXPECT_EQ(*Resolve("data/cAr.rdf"), Disk("Data/CAR.RDF"));
    EXPECT_EQ(*Resolve("x/sub/f.txt"), Disk("x/Sub/f.txt"));
    EXPECT_EQ(*Resolve("x/sub"), Disk("x/sub"));
}

TEST_F(PathResolverTest, FindsEntriesMadeAfterTheFolderWasListed)
{
    m_dir.Write("Data/a.txt", "a");
    ASSERT_TRUE(Resolve("data/A.TXT"));
    ASSERT_FALSE(Resolve("data/B.TXT"));
    ASSERT_FALSE(Resolve("data/saves/slot1.sav"));

    m_dir.Write("Data/b.txt", "b");
    m_dir.Write("Data/Saves/Slot1.sav", "s");
    EXPECT_EQ(*Resolve("data/B.TXT"), Disk("Data/b.txt"));
    EXPECT_EQ(*Resolve("data/saves/slot1.sav"), Disk("Data/Saves/Slot1.sav"));
}

TEST_F(PathResolverTest, AFolderDatedInTheFutureIsNotListedAnewOnEveryMiss)
{
    m_dir.Write("Data/a.txt", "a");
    const fs::file_time_type future = fs::file_time_type::clock::now() + std::chrono::hours(24 * 365);
    fs::last_write_time(Disk("Data"), future);
    ASSERT_TRUE(Resolve("data/a.txt"));

    // A file slipped in with the folder's time put back: only a new listing would find it, and an unchanged
    // time ahead of the clock says the cached listing holds.
    m_dir.Write("Data/hidden.txt", "h");
    fs::last_write_time(Disk("Data"), future);
    EXPECT_FALSE(Resolve("data/hidden.txt"));

    // A file made the ordinary way sets the folder's time to now, and is found.
    m_dir.Write("Data/b.txt", "b");
    EXPECT_EQ(*Resolve("data/B.TXT"), Disk("Data/b.txt"));
    EXPECT_EQ(*Resolve("data/hidden.txt"), Disk("Data/hidden.txt"));
}

TEST_F(PathResolverTest, AFileToLoadIsARegularFileOrNothing)
{
    m_dir.Write("Data/Music/Theme.ogg", "x");
    m_dir.Write("Data/Music/Folder.ogg/inner.ogg", "x");
    ASSERT_EQ(::mkfifo(Disk("Data/Music/pipe.ogg").c_str(), 0600), 0);
    fs::create_symlink("Theme.ogg", Disk("Data/Music/link.ogg"));
    fs::create_symlink("pipe.ogg", Disk("Data/Music/pipelink.ogg"));
    const struct {
        const char* path;
        const char* disk; ///< nullptr: nothing
    } cases[] = {
        {"data\\music\\theme.OGG", "Data/Music/Theme.ogg"},
        {"data/music/link.ogg", "Data/Music/link.ogg"},
        {"data/music/folder.ogg", nullptr},
        {"data/music/pipe.ogg", nullptr},
        {"data/music/pipelink.ogg", nullptr},
        {"data/music/none.ogg", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto file = GetPathResolver().ResolveFile(c.path);
        if (c.disk)
            EXPECT_EQ(file, Disk(c.disk)) << c.path;
        else
            EXPECT_FALSE(file) << c.path;
    }
    // The plain resolution still names them: folders are listed and written into through it.
    EXPECT_EQ(Resolve("data/music/pipe.ogg"), Disk("Data/Music/pipe.ogg"));
    EXPECT_EQ(Resolve("data/music/folder.ogg"), Disk("Data/Music/Folder.ogg"));
}

TEST_F(PathResolverTest, RefusesPathsOutsideTheGameFolderAndLogsEachOnce)
{
    m_dir.Write("Data/a.txt", "a");
    const std::string withNul("Data/a.txt\0.png", 15);
    const std::string refused[] = {
        "/etc/passwd", "\\Data\\a.txt", "C:\\Data\\a.txt", "c:Data/a.txt", "..\\a.txt",
        "Data\\..\\..\\a.txt", "Data/../../" + m_dir.Path().filename().string() + "/Data/a.txt", withNul,
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        LogCapture log;
        EXPECT_FALSE(PathResolver::IsAcceptable(path));
        EXPECT_FALSE(Resolve(path));
        EXPECT_FALSE(GetPathResolver().ResolveForWrite(path));
        EXPECT_TRUE(log.Contains("refused path")) << log.Text();
        log.Clear();
        EXPECT_FALSE(Resolve(path));
        EXPECT_EQ(log.Text(), "");
    }
    EXPECT_TRUE(PathResolver::IsAcceptable("Data/x/../a.txt"));
}

TEST_F(PathResolverTest, NewFilesKeepTheCaseTheEngineWrote)
{
    m_dir.Write("data/saves/Slot1.sav", "old");
    struct Case {
        const char* request;
        const char* expected;
    } cases[] = {
        {"DATA\\Saves\\NewSlot.SAV", "data/saves/NewSlot.SAV"},
        {"Data\\Saves\\slot1.SAV", "data/saves/Slot1.sav"}, // replaces the file that is there
        {"Data\\Scores\\Table.dat", "data/Scores/Table.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const auto found = GetPathResolver().ResolveForWrite(c.request);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, Disk(c.expected));
    }
}

TEST(WildcardTest, FollowsTheGamesMatchingRules)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "game1.dat", true},
        {"*.*", "README", true}, // "*.*" lists dotless names too
        {"foo.*", "foo", true},
        {"*.dat", "GAME3.DAT", true},
        {"game*.dat", "game12.dat", true},
        {"game*.dat", "game12.dat.bak", false},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", ".txt", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyyc_", false},
        {"*", "", true},
        {"Car.TGA", "car.tga", true},
        {"car.tga", "car.tgx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST_F(PathResolverTest, ListsMatchingEntriesFreshInByteOrder)
{
    m_dir.Write("Data/game2.dat", "");
    m_dir.Write("Data/game1.dat", "");
    m_dir.Write("Data/README", "");
    fs::create_directories(Disk("Data/Meshes"));

    const auto all = ListFolder("data\\*.*");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].name, "Meshes");
    EXPECT_TRUE(all[0].isFolder);
    EXPECT_EQ(all[1].name, "README");
    EXPECT_EQ(all[2].name, "game1.dat");
    EXPECT_FALSE(all[2].isFolder);
    EXPECT_EQ(all[3].name, "game2.dat");

    m_dir.Write("Data/game3.dat", "");
    EXPECT_EQ(ListFolder("DATA/GAME*.DAT").size(), 3u);
    EXPECT_TRUE(ListFolder("Data/Nothing/*.*").empty());
    EXPECT_TRUE(ListFolder("Data/*.tga").empty());
    LogCapture log;
    EXPECT_TRUE(ListFolder("../*.*").empty());
    EXPECT_TRUE(log.Contains("refused path"));
}

/// Folders past a small entry bound, so that the fixtures stay a handful of files.
class FolderBoundTest : public PathResolverTest {
protected:
    void SetUp() override
    {
        SetFolderEntryBoundForTest(kBound);
        PathResolverTest::SetUp();
    }
    void TearDown() override
    {
        SetFolderEntryBoundForTest(0);
        GetPathResolver().ClearCache();
    }

    static constexpr size_t kBound = 3;
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(FolderBoundTest, AFolderPastTheBoundIsEmptyAndReportedOnce)
{
    struct Case {
        const char* folder;
        size_t files;
        bool found;
    } cases[] = {
        {"Data/Below", kBound - 1, true},
        {"Data/AtBound", kBound, true},
        {"Data/PastBound", kBound + 1, false},
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < c.files; ++i)
            m_dir.Write(std::string(c.folder) + "/f" + std::to_string(i) + ".tga", "x");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        LogCapture log;
        // Repeated probes of names present and missing, as a loader looking for optional files makes them.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(ListFolder(std::string(c.folder) + "/*.*").size(), c.found ? c.files : 0u);
            EXPECT_EQ(ListFolder(std::string(c.folder) + "/F0.TGA").size(), c.found ? 1u : 0u);
            EXPECT_EQ(GetPathResolver().ResolveFile(std::string(c.folder) + "/F0.TGA").has_value(), c.found);
            EXPECT_FALSE(Resolve(std::string(c.folder) + "/missing" + std::to_string(round) + ".tga"));
        }
        EXPECT_EQ(Occurrences(log.Text(), "more than 3 entries"), c.found ? 0u : 1u) << log.Text();
        // The folder itself is an ordinary entry of its parent.
        EXPECT_TRUE(Resolve(c.folder));
    }
}

TEST_F(FolderBoundTest, TheCacheStaysBoundedAcrossManyFolders)
{
    // A tree three folders deep, each folder at the bound: more names in all than the cache may hold.
    std::vector<std::string> files;
    for (size_t a = 0; a < kBound; ++a)
        for (size_t b = 0; b < kBound; ++b)
            for (size_t c = 0; c < kBound; ++c)
                for (size_t f = 0; f < kBound; ++f)
                    files.push_back("a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" + std::to_string(c) +
                                    "/f" + std::to_string(f));
    for (const std::string& file : files)
        m_dir.Write(file, "x");
    const size_t cap = PathResolver::kMaxCachedEntriesPerBound * kBound;
    ASSERT_GT(files.size(), cap);

    // One lookup may list the four folders on its way beyond the cap, never more.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& file : files) {
            std::string upper = file;
            for (char& ch : upper)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(Resolve(upper), Disk(file));
            EXPECT_LE(GetPathResolver().CachedEntries(), cap + 4 * kBound);
        }
}

TEST_F(FolderBoundTest, OneLookupThroughALinkToItsOwnFolderListsABoundedNumberOfNames)
{
    // A folder at the bound whose link leads back to itself: every "L" on a path is a new folder to the walk.
    for (size_t i = 0; i + 1 < kBound; ++i)
        m_dir.Write("Data/Textures/f" + std::to_string(i) + ".tga", "x");
    fs::create_symlink(".", Disk("Data/Textures/L"));

    // A few links deep, as any game may use them, still resolves.
    EXPECT_EQ(Resolve("data\\textures\\l\\L\\F0.TGA"), Disk("Data/Textures/L/L/f0.tga"));

    std::string deep = "Data\\Textures\\";
    for (int i = 0; i < 39; ++i)
        deep += "L\\";
    for (const char* name : {"missing.tga", "f0.tga"}) {
        SCOPED_TRACE(name);
        GetPathResolver().ClearCache();
        LogCapture log;
        for (int round = 0; round < 2; ++round)
            EXPECT_FALSE(Resolve(deep + name));
        EXPECT_LE(GetPathResolver().CachedEntries(), (PathResolver::kMaxListedEntriesPerBound + 1) * kBound);
        EXPECT_EQ(Occurrences(log.Text(), "refused path"), 1u) << log.Text();
    }
}

/// Folders listed under a small allowance per frame, so that one frame's worth is a few small folders.
class FrameAllowanceTest : public FolderBoundTest {
protected:
    void SetUp() override
    {
        FolderBoundTest::SetUp();
        SetFrameListedEntriesForTest(kAllowance);
    }
    void TearDown() override
    {
        SetFrameListedEntriesForTest(0);
        FolderBoundTest::TearDown();
    }

    static constexpr size_t kAllowance = 9;
};

TEST_F(FrameAllowanceTest, LookupsPastTheFramesAllowanceFindNothingUntilTheNextFrame)
{
    // The root holds "Data", which holds three folders of kBound files each.
    for (const char* folder : {"Data/A", "Data/B", "Data/C"})
        for (size_t i = 0; i < kBound; ++i)
            m_dir.Write(std::string(folder) + "/f" + std::to_string(i) + ".tga", "x");
    struct Case {
        const char* path;
        bool newFrame; ///< a frame begins before the lookup
        bool found;
        size_t left;   ///< names the frame may still list after it
    } cases[] = {
        {"Data/A/f0.tga", false, true, kAllowance - 7}, // the root, Data and A listed: 1 + 3 + 3 names
        {"data/a/F1.TGA", false, true, kAllowance - 7}, // all cached: costs nothing
        {"Data/B/f0.tga", false, false, 0},             // B needs 3 names, 2 are left: it is read no further
        {"Data/B/f1.tga", false, false, 0},             // nothing left: nothing is listed
        {"Data/C", false, true, 0},                     // named by Data's cached listing
        {"Data/A/f2.tga", false, true, 0},
        {"Data/B/f0.tga", true, true, kAllowance - 3},  // B was not taken as empty: the next frame finds the file
        {"Data/C/f2.tga", false, true, kAllowance - 6},
        {"Data/B/f1.tga", false, true, kAllowance - 6},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.newFrame)
            BeginFolderListingFrame();
        EXPECT_EQ(Resolve(c.path).has_value(), c.found);
        EXPECT_EQ(FolderListingLeft(), c.left);
    }
    // Listings of wildcard patterns share the allowance; once it is spent they find nothing either.
    EXPECT_EQ(ListFolder("Data/A/*.tga").size(), kBound);
    EXPECT_EQ(FolderListingLeft(), kAllowance - 6 - kBound);
    EXPECT_TRUE(ListFolder("Data/C/*.tga").empty());
    EXPECT_EQ(FolderListingLeft(), 0u);
    EXPECT_EQ(Occurrences(log.Text(), "all they may"), 2u) << "one line in each frame that met it:\n" << log.Text();
}

TEST_F(FrameAllowanceTest, NamesWithPatternCharactersFindNothingAndListNothing)
{
    m_dir.Write("Data/Textures/bark_fire.tga", "x");
    m_dir.Write("Data/Textures/b*.tga", "x"); // a name no game writes, present on disk all the same
    SetFrameListedEntriesForTest(1000);
    for (const char* path : {"Data/Textures/*_fire.tga", "Data/Textures/bark_fire.tg?", "Data/Text*/bark_fire.tga",
                             "Data/Textures/b*.tga", "Data\\Textures\\*.tga", "Data/?/bark_fire.tga"}) {
        SCOPED_TRACE(path);
        GetPathResolver().ClearCache();
        LogCapture log;
        EXPECT_FALSE(Resolve(path));
        EXPECT_FALSE(GetPathResolver().ResolveFile(path));
        EXPECT_EQ(FolderListingLeft(), 1000u) << "nothing is listed";
        EXPECT_TRUE(log.Contains("pattern character")) << log.Text();
    }
    // Patterns stay patterns where a listing is asked for by the engine, in the last component only.
    EXPECT_TRUE(ListFolder("Data/T*/bark_fire.tga").empty());
    EXPECT_EQ(FolderListingLeft(), 1000u);
    EXPECT_EQ(ListFolder("Data/Textures/*_fire.tga").size(), 1u);
    // Names without them are found as before.
    EXPECT_EQ(Resolve("DATA/textures/Bark_Fire.TGA"), Disk("Data/Textures/bark_fire.tga"));
}

class AtomicWriteTest : public PathResolverTest {
protected:
    void TearDown() override { SetAtomicWriteFailure(AtomicWriteFailure::None); }

    /// Every entry of a folder, temporaries included.
    std::vector<std::string> Entries(std::string_view folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Disk(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AtomicWriteTest, CreatesAndReplacesFilesKeepingTheirPermissions)
{
    ASSERT_TRUE(WriteGameFileAtomic("Config.cfg", "first", 5));
    EXPECT_EQ(m_dir.Read("Config.cfg"), "first");
    struct stat info {};
    ASSERT_EQ(::stat(Disk("Config.cfg").c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask) << "a new file gets the usual permissions, not the temporary's 0600";

    ::chmod(Disk("Config.cfg").c_str(), 0640);
    ASSERT_TRUE(WriteGameFileAtomic("config.cfg", "second", 6));
    EXPECT_EQ(m_dir.Read("Config.cfg"), "second");
    ASSERT_EQ(::stat(Disk("Config.cfg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_TRUE(WriteGameFileAtomic("config.cfg", "", 0));
    EXPECT_EQ(m_dir.Read("Config.cfg"), "");
    EXPECT_EQ(Entries(""), std::vector<std::string>{"Config.cfg"});
}

TEST_F(AtomicWriteTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary)
{
    const AtomicWriteFailure steps[] = {AtomicWriteFailure::Create, AtomicWriteFailure::Write,
                                        AtomicWriteFailure::Sync, AtomicWriteFailure::Close,
                                        AtomicWriteFailure::Rename};
    m_dir.Write("Data/scores.dat", "old scores");
    for (const AtomicWriteFailure step : steps) {
        SCOPED_TRACE(static_cast<int>(step));
        SetAtomicWriteFailure(step);
        LogCapture log;
        EXPECT_FALSE(WriteGameFileAtomic("Data/scores.dat", "new scores", 10));
        EXPECT_TRUE(log.Contains("scores.dat")) << log.Text();
        EXPECT_EQ(m_dir.Read("Data/scores.dat"), "old scores");
        EXPECT_EQ(Entries("Data"), std::vector<std::string>{"scores.dat"});
    }
}

TEST_F(AtomicWriteTest, FailsCleanlyWhereTheDiskCannotHoldTheFile)
{
    m_dir.Write("blocker", "a file where a folder should be");
    fs::create_directories(Disk("Data/taken.sav"));
    LogCapture log;
    EXPECT_FALSE(WriteGameFileAtomic("blocker/slot.sav", "x", 1));
    EXPECT_FALSE(WriteGameFileAtomic("Data/taken.sav", "x", 1)); // a folder is in the way
    EXPECT_FALSE(WriteGameFileAtomic("../escape.sav", "x", 1));
    EXPECT_TRUE(log.Contains("blocker")) << log.Text();
    EXPECT_EQ(m_dir.Read("blocker"), "a file where a folder should be");
    EXPECT_EQ(Entries("Data"), std::vector<std::string>{"taken.sav"});
    EXPECT_FALSE(fs::exists(m_dir.Path().parent_path() / "escape.sav"));
}

} // namespace
