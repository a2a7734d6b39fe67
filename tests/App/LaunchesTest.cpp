/*
 * Tests how the launcher opens the web address in play.url and starts the program in the FSCommand
 * folder, without starting anything. A recording spawner keeps each request it is handed and
 * answers with whatever success the test has set. The Launches fixture points the path resolver at
 * a temporary folder for each test, so the launcher looks for files there. Tests clear the
 * resolver's cache after adding or removing a file, before the next launch looks for it.
 * LogCapture shows what a skipped launch reports.
 */
#include "App/Launches.h"
#include "Base/Log.h"
#include "Platform/FileSystem/PathResolver.h"
#include "Platform/Process/ProcessSpawner.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Records what would have been started; tests never start anything.
class RecordingSpawner final : public ProcessSpawner {
public:
    bool Spawn(const SpawnRequest& request) override
    {
        // Every request is kept, even when the spawner is set to fail, so a test can still check
        // what a failed start asked for.
        requests.push_back(request);
        return succeed;
    }
    std::vector<SpawnRequest> requests;
    // Setting this to false makes Spawn report a failed start, which is how the failure path is
    // reached.
    bool succeed = true;
};

class Launches : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp saves the old root and TearDown puts it back, so later tests resolve paths as
        // before.
        m_oldRoot = GetPathResolver().Root();
        GetPathResolver().SetRoot(m_folder.Path());
    }
    void TearDown() override { GetPathResolver().SetRoot(m_oldRoot); }

    TempDir m_folder;
    RecordingSpawner m_spawner;
    std::filesystem::path m_oldRoot;
};

} // namespace

TEST(PlayUrl, OnlyPlainWebAddressesAreOpened)
{
    struct Case {
        std::string text;
        const char* url; // null: nothing is opened
    };
    // Only http and https are accepted, in either letter case, and the key may be lowercase. The
    // text must be non-empty after the scheme, with no leading space, blank, tab or control byte.
    const Case cases[] = {
        {"[InternetShortcut]\r\nURL=https://example.org/a?b=1\r\n", "https://example.org/a?b=1"},
        {"URL=http://example.org", "http://example.org"},
        {"url=HTTPS://Example.org/x\n", "HTTPS://Example.org/x"},
        {"URL=file:///etc/passwd\r\n", nullptr},
        {"URL=javascript:alert(1)\r\n", nullptr},
        {"URL=ftp://example.org/\r\n", nullptr},
        {"URL=https://example.org/a b\r\n", nullptr},
        {"URL=https://example.org/a\tb\r\n", nullptr},
        {"URL=https://example.org/\x01x\r\n", nullptr},
        {"URL=https://\r\n", nullptr},
        {"URL= https://example.org\r\n", nullptr},
        {"[InternetShortcut]\r\n", nullptr},
    };
    for (const Case& c : cases) {
        const auto url = PlayUrlFromText(c.text);
        if (c.url) {
            EXPECT_EQ(url, std::optional<std::string>(c.url)) << c.text;
        } else {
            EXPECT_FALSE(url) << c.text;
        }
    }
    // 2048 bytes are allowed, 2049 are not.
    const std::string longest = "https://example.org/" + std::string(2048 - 20, 'a');
    EXPECT_EQ(PlayUrlFromText("URL=" + longest), longest);
    EXPECT_FALSE(PlayUrlFromText("URL=" + longest + "a"));
}

TEST_F(Launches, PlayUrlOpensItsWebAddressWithXdgOpen)
{
    m_folder.Write("play.url", "[InternetShortcut]\r\nURL=https://example.org/a?b=1\r\n");
    LaunchPlayUrl(m_spawner);
    ASSERT_EQ(m_spawner.requests.size(), 1u);
    const SpawnRequest& request = m_spawner.requests[0];
    EXPECT_EQ(request.program, "xdg-open");
    EXPECT_TRUE(request.searchPath);
    // The first argument repeats the program name, and an empty working folder is expected.
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"xdg-open", "https://example.org/a?b=1"}));
    EXPECT_EQ(request.workingFolder, "");
}

TEST_F(Launches, PlayUrlWithoutAWebAddressIsSkipped)
{
    for (const char* text : {"URL=file:///etc/passwd\r\n", "URL=javascript:alert(1)\r\n", "URL=ftp://example.org/\r\n",
                             "URL=https://example.org/a b\r\n"}) {
        m_folder.Write("play.url", text);
        LogCapture log;
        LaunchPlayUrl(m_spawner);
        EXPECT_TRUE(log.Contains("play.url")) << text;
    }
    EXPECT_TRUE(m_spawner.requests.empty());

    // No file: nothing to say.
    std::filesystem::remove(m_folder.Path() / "play.url");
    GetPathResolver().ClearCache();
    LogCapture log;
    LaunchPlayUrl(m_spawner);
    EXPECT_TRUE(m_spawner.requests.empty());
    // A missing file is skipped silently, unlike a file whose address is refused.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(Launches, FolderProgramStartsOnlyWhenExecutable)
{
    {
        LogCapture log;
        LaunchFolderProgram(m_spawner);
        EXPECT_TRUE(log.Contains("kalmo.exe")); // missing
    }
    // The file is written as Kalmo.EXE but still found under its lowercase name, so the lookup
    // ignores letter case.
    const auto program = m_folder.Write("FSCommand/Kalmo.EXE", "MZ not a program here");
    GetPathResolver().ClearCache();
    // Without the execute bit, the program is reported and not started.
    ASSERT_EQ(chmod(program.c_str(), 0644), 0);
    {
        LogCapture log;
        LaunchFolderProgram(m_spawner);
        EXPECT_TRUE(log.Contains("not an executable"));
    }
    EXPECT_TRUE(m_spawner.requests.empty());

    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    LaunchFolderProgram(m_spawner);
    ASSERT_EQ(m_spawner.requests.size(), 1u);
    const SpawnRequest& request = m_spawner.requests[0];
    EXPECT_EQ(request.program, program.string());
    EXPECT_FALSE(request.searchPath);
    // The full path is given, so the path is not searched, and the program starts inside its own
    // folder.
    EXPECT_EQ(request.arguments, std::vector<std::string>{"kalmo.exe"});
    EXPECT_EQ(request.workingFolder, (m_folder.Path() / "FSCommand").string());

    // A start that fails (a Windows program cannot run here) is logged and skipped.
    m_spawner.succeed = false;
    LogCapture log;
    LaunchFolderProgram(m_spawner);
    EXPECT_TRUE(log.Contains("could not start"));

    // A folder of that name is no program.
    std::filesystem::remove(program);
    std::filesystem::create_directories(program);
    GetPathResolver().ClearCache();
    // Clearing the requests first means that an empty list shows this call alone started nothing.
    m_spawner.requests.clear();
    LaunchFolderProgram(m_spawner);
    EXPECT_TRUE(m_spawner.requests.empty());
}
