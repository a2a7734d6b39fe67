// Links in a game folder: those that stay inside it work, those that lead out are refused like a ".." escape, for
// reading, writing and listing; and the start-up removal of the temporary files that killed saves left behind.

#include "Platform/FileSystem/AtomicWrite.h"
#include "Platform/FileSystem/FolderListing.h"
#include "Platform/FileSystem/PathResolver.h"

#include "Base/Log.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// SetUp fills a game folder and an outside folder, links between them, and makes the game folder
// the shared resolver's root; TearDown restores the previous root.
class GameFolderLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is read before it is changed, so TearDown can put it back for later tests.
        m_oldRoot = GetPathResolver().Root();
        m_game.Write("Data/Textures/a.txt", "inside");
        m_outside.Write("secret.txt", "the player's own file");
        m_outside.Write("folder/secret.txt", "another of the player's files");
        // Relative link targets count from the link's own folder, Data, so .. reaches the game
        // folder and ../.. the folder above it.
        Link(m_outside.Path() / "folder", "Data/outdir");
        Link(m_outside.Path() / "secret.txt", "Data/outfile.txt");
        Link("../../" + m_outside.Path().filename().string(), "Data/reloutdir"); // relative, still out
        Link(m_outside.Path() / "new.txt", "Data/dangling.txt");                // leads nowhere yet
        Link("..", "Data/up");                                                   // the game folder itself
        Link("../..", "Data/up2");                                               // the folder above it
        Link("loop", "Data/loop");
        Link("Textures", "Data/indir");
        Link("Textures/a.txt", "Data/infile.txt");
        Link("indir/../outdir", "Data/hop"); // inside first, out at the end
        GetPathResolver().SetRoot(m_game.Path());
    }
    void TearDown() override { GetPathResolver().SetRoot(m_oldRoot); }

    // The throwing form of create_symlink is used, so a link that cannot be made fails the test in
    // SetUp.
    void Link(const fs::path& target, const char* name) { fs::create_symlink(target, m_game.Path() / name); }

    TempDir m_game;
    TempDir m_outside;
    fs::path m_oldRoot;
};

TEST_F(GameFolderLinksTest, LinksThatLeadOutAreRefusedAndThoseThatStayInsideWork)
{
    // Reaches the outside folder by its own name through up2, the folder above the game folder.
    const std::string above = "Data/up2/" + m_outside.Path().filename().string() + "/secret.txt";
    struct Case {
        std::string path;
        const char* read;  // the disk path below the game folder, or nullptr: refused or missing
        const char* write; // the same for writing
    } cases[] = {
        {"Data/outdir/secret.txt", nullptr, nullptr},
        {"Data/outdir", nullptr, nullptr},
        {"Data/OUTDIR/new.txt", nullptr, nullptr},
        {"Data/outdir/sub/new.txt", nullptr, nullptr},
        {"Data/outfile.txt", nullptr, nullptr},
        {"Data/reloutdir/secret.txt", nullptr, nullptr},
        {"Data/dangling.txt", nullptr, nullptr},
        {above, nullptr, nullptr},
        {"Data/loop", nullptr, nullptr},
        {"Data/hop/secret.txt", nullptr, nullptr},
        {"Data/indir/a.txt", "Data/indir/a.txt", "Data/indir/a.txt"},
        {"Data/indir/new.txt", nullptr, "Data/indir/new.txt"},
        {"Data/infile.txt", "Data/infile.txt", "Data/infile.txt"},
        {"Data/up/Data/Textures/a.txt", "Data/up/Data/Textures/a.txt", "Data/up/Data/Textures/a.txt"},
        {"Data/Textures/a.txt", "Data/Textures/a.txt", "Data/Textures/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        // Both resolutions run under one LogCapture, so a refusal logged by either call is seen.
        const auto read = GetPathResolver().Resolve(c.path);
        const auto write = GetPathResolver().ResolveForWrite(c.path);
        for (const auto& [found, expected] : {std::pair{read, c.read}, std::pair{write, c.write}}) {
            if (!expected) {
                // The streamed *found is only evaluated when the check fails, that is, when found
                // holds a path.
                EXPECT_FALSE(found) << *found;
                continue;
            }
            ASSERT_TRUE(found);
            // A resolved path keeps the link names as asked: Data/indir/a.txt, not the Textures
            // path it leads to.
            EXPECT_EQ(*found, m_game.Path() / expected);
        }
        // A refused write must log the refusal with the path as given; Data/indir/new.txt, refused
        // only for reading because it does not exist, must log nothing.
        if (!c.write)
            EXPECT_TRUE(log.Contains("PathResolver: refused path \"" + c.path +
                                     "\": it leads out of the game folder through a link"))
                << log.Text();
        else
            EXPECT_EQ(log.Text(), "");
    }
}

TEST_F(GameFolderLinksTest, AGameFolderThatIsItselfALinkKeepsWorking)
{
    TempDir holder;
    // The root is reached through a link in another folder; paths inside it still resolve, and a
    // link leading out is still refused.
    fs::create_symlink(m_game.Path(), holder.Path() / "game");
    GetPathResolver().SetRoot(holder.Path() / "game");
    EXPECT_TRUE(GetPathResolver().Resolve("Data/indir/a.txt"));
    EXPECT_TRUE(GetPathResolver().ResolveForWrite("Data/new.txt"));
    EXPECT_FALSE(GetPathResolver().Resolve("Data/outfile.txt"));
}

TEST_F(GameFolderLinksTest, SavesNeverWriteThroughALinkThatLeadsOut)
{
    // Each path leads out through a link or would create a file through one; every write is
    // refused.
    for (const char* path : {"Data/outfile.txt", "Data/outdir/secret.txt", "Data/outdir/new.txt", "Data/dangling.txt",
                             "Data/reloutdir/made.txt"}) {
        SCOPED_TRACE(path);
        // 11 here and 6 below are the lengths of the texts written.
        EXPECT_FALSE(WriteGameFileAtomic(path, "overwritten", 11));
    }
    EXPECT_EQ(m_outside.Read("secret.txt"), "the player's own file");
    EXPECT_EQ(m_outside.Read("folder/secret.txt"), "another of the player's files");
    EXPECT_FALSE(fs::exists(m_outside.Path() / "new.txt"));
    EXPECT_FALSE(fs::exists(m_outside.Path() / "folder/new.txt"));
    EXPECT_FALSE(fs::exists(m_outside.Path() / "made.txt"));
    // No temporary file was left in the outside folder either.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_outside.Path() / "folder"), fs::directory_iterator()), 1);

    // A write through indir, which stays inside, lands in Textures.
    ASSERT_TRUE(WriteGameFileAtomic("Data/indir/made.txt", "inside", 6));
    EXPECT_EQ(m_game.Read("Data/Textures/made.txt"), "inside");
}

TEST_F(GameFolderLinksTest, ListingsLeaveOutLinksThatLeadOut)
{
    std::vector<std::string> names;
    // ListFolder takes a pattern with backslashes and *.*; folder names get a / appended for the
    // comparison.
    for (const FolderEntry& entry : ListFolder("Data\\*.*"))
        names.push_back(entry.name + (entry.isFolder ? "/" : ""));
    // up stays because it leads to the game folder itself; every other link in Data is left out of
    // the listing.
    EXPECT_EQ(names, (std::vector<std::string>{"Textures/", "indir/", "infile.txt", "up/"}));
    // Listing through a link that leads out, directly or by way of indir, gives nothing.
    EXPECT_TRUE(ListFolder("Data\\outdir\\*.*").empty());
    EXPECT_TRUE(ListFolder("Data\\hop\\*.*").empty());
    EXPECT_EQ(ListFolder("Data\\indir\\*.*").size(), 1u);
}

TEST_F(GameFolderLinksTest, StartUpRemovesOnlyTheTemporaryFilesOfKilledSaves)
{
    // Only the first two names here have a leading dot, a name matching the pattern in any case, a
    // dot and six letters or digits; the others differ in length, character, leading dot, target,
    // kind or folder.
    m_game.Write("Data/Saves/.save0.sav.AbC123", "stale");
    m_game.Write("Data/Saves/.SAVE5.SAV.zzzzzz", "stale, the name in another case");
    m_game.Write("Data/Saves/save0.sav", "the save itself");
    m_game.Write("Data/Saves/.save0.sav.AbC12", "five characters");
    m_game.Write("Data/Saves/.save0.sav.AbC1-3", "not mkstemp's letters");
    m_game.Write("Data/Saves/.save0.sav.AbC1234", "seven characters");
    m_game.Write("Data/Saves/save0.sav.AbC123", "no leading dot");
    m_game.Write("Data/Saves/.notes.txt.AbC123", "another target");
    m_game.Write("Data/Saves/.save1.sav.Folder/inner", "a folder of that name");
    fs::create_symlink(m_outside.Path() / "secret.txt", m_game.Path() / "Data/Saves/.save2.sav.LnK123");
    m_game.Write(".config.cfg.q1W2e3", "stale");
    m_game.Write("Data/.config.cfg.q1W2e3", "not the folder that config.cfg is written to");

    // Two regular files are removed; the link named like a temporary is neither counted nor
    // followed.
    EXPECT_EQ(RemoveStaleTemporaries("Data\\Saves", "save?.sav"), 2);
    // An empty folder stands for the game folder itself and only it, so Data/.config.cfg.q1W2e3 is
    // not looked at.
    EXPECT_EQ(RemoveStaleTemporaries("", "config.cfg"), 1);
    // A second pass finds nothing left to count.
    EXPECT_EQ(RemoveStaleTemporaries("Data\\Saves", "save?.sav"), 0);
    EXPECT_EQ(RemoveStaleTemporaries("Data\\outdir", "*.*"), 0);   // a linked folder leads out: not looked into
    // A missing folder counts zero rather than failing.
    EXPECT_EQ(RemoveStaleTemporaries("Data\\Missing", "*.*"), 0);

    for (const char* gone : {"Data/Saves/.save0.sav.AbC123", "Data/Saves/.SAVE5.SAV.zzzzzz", ".config.cfg.q1W2e3"})
        EXPECT_FALSE(fs::exists(m_game.Path() / gone)) << gone;
    for (const char* kept : {"Data/Saves/save0.sav", "Data/Saves/.save0.sav.AbC12", "Data/Saves/.save0.sav.AbC1-3",
                             "Data/Saves/.save0.sav.AbC1234", "Data/Saves/save0.sav.AbC123",
                             "Data/Saves/.notes.txt.AbC123",
                             "Data/Saves/.save1.sav.Folder/inner", "Data/.config.cfg.q1W2e3"})
        EXPECT_TRUE(fs::exists(m_game.Path() / kept)) << kept;
    // The link itself stays, and the file it points to outside is untouched.
    EXPECT_TRUE(fs::is_symlink(m_game.Path() / "Data/Saves/.save2.sav.LnK123"));
    EXPECT_EQ(m_outside.Read("secret.txt"), "the player's own file");
}

TEST_F(GameFolderLinksTest, TemporaryNamesAreThoseTheWriterMakes)
{
    // The writer's temporary is ".<target>.XXXXXX" through mkstemp; the C library picks the letters.
    std::string made = (m_game.Path() / "Data/.scores.dat.XXXXXX").string();
    // mkstemp replaces the six X characters of made in place and creates the file.
    const int fd = ::mkstemp(made.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Only the file name is checked against the target, as the start-up removal sees it.
    EXPECT_TRUE(IsTemporaryFileOf(fs::path(made).filename().string(), "scores.dat")) << made;
    EXPECT_EQ(RemoveStaleTemporaries("Data", "scores.dat"), 1);
}

} // namespace
