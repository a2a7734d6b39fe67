#include "Base/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

TEST(Log, DXErrorReportKeepsTheEngineForm)
{
    LogCapture capture;
    ReportDXError("Render\\PRender", 120, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique.");
    EXPECT_EQ(capture.Text(),
              "DXError if Render\\PRender on line 120\nD3DERR_NOTAVAILABLE\n"
              "This device does not support the queried technique.\n");
}

TEST(Log, StartAlwaysSucceedsAndTheLogIsOne)
{
    EXPECT_TRUE(GetLogFile()->Start());
    EXPECT_EQ(GetLogFile(), GetLogFile());
}

TEST(Log, ReportsWithoutCaptureGoToStandardError)
{
    testing::internal::CaptureStderr();
    GetLogFile()->Print(0, "\nScript Error!\n%s\n", "boom");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nScript Error!\nboom\n");
}

namespace {
std::string g_written;
size_t g_room = 0;
/// A stream that takes up to its room.
size_t WriteWhatFits(std::string_view text)
{
    const size_t taken = std::min(text.size(), g_room);
    g_written.append(text.substr(0, taken));
    g_room -= taken;
    return taken;
}
} // namespace

TEST(Log, ReportsAStreamDidNotTakeAreCountedBeforeTheNextThatGetsThrough)
{
    // The game's writer never waits on a reader that stopped: what it drops is said as soon as the stream takes
    // reports again.
    SetLogWriter(WriteWhatFits);
    g_room = 4;
    LogError("first report");
    LogError("second report");
    g_room = 1000;
    LogError("third report");
    SetLogWriter(nullptr);
    EXPECT_EQ(g_written,
              "firs\n(23 bytes of earlier reports were dropped: standard error took no more)\nthird report\n");
}

TEST(Log, AnExcerptShowsALongTextByItsStartAndLength)
{
    const std::string start(kExcerptBytes - 1, 'a');
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"Actions.cfg", "Actions.cfg"},
        {start + "b", start + "b"}, // as long as an excerpt: whole
        {start + "bc", start + "b... (201 bytes)"},
        {std::string(1 << 20, 'x'), std::string(kExcerptBytes, 'x') + "... (1048576 bytes)"},
        // A character of two, three or four bytes that the cut would split goes whole to the part left out.
        {start + "\xC3\xA9" + "z", start + "... (202 bytes)"},
        {start + "\xE2\x82\xAC", start + "... (202 bytes)"},
        {start.substr(1) + "\xF0\x9F\x98\x80" + "z", start.substr(1) + "... (203 bytes)"},
        // Bytes that are no UTF-8 are cut no further back than a character could reach.
        {std::string(kExcerptBytes + 10, '\x80'), std::string(kExcerptBytes - 3, '\x80') + "... (210 bytes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Excerpt(c.text), c.shown) << c.text.size();
}
