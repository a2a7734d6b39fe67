#include "Base/Log.h"
#include "Base/LogRateBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
/// Text of the writer `writer` passed on into that stream.
void PassOn(std::string_view writer, std::string_view text, std::string_view note = {})
{
    PassOnToStandardError(writer, note, text, WriteWhatFits);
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

TEST(Log, AReportIsWrittenAsTheLinesOfItsFormatWithALineFeedInAValueEscaped)
{
    // A name a script passes must not write a line that reads as a report of its own, nor overwrite one.
    const std::string forged =
        "Application: the script \"main\" has stopped; nothing is left to end the run, so it ends here";
    const std::string name = "menu\n" + forged + "\nx";
    const std::string shownName = "menu\\x0a" + forged + "\\x0ax";
    // Each row's format is a place of its own, whose first report the rate bound always writes.
    const struct {
        std::function<void()> report;
        std::string written;
    } cases[] = {
        {[&] { LogError("Interface: %s cannot be read; the screen \"%s\" stays empty\n", name.c_str(), name.c_str()); },
         "Interface: " + shownName + " cannot be read; the screen \"" + shownName + "\" stays empty\n"},
        {[] { LogError("Video %s: no such file", "intro\nmore"); }, "Video intro\\x0amore: no such file\n"},
        {[] { LogError("Texture \"%s\" not found", "wall\r\x1b[2Kforged"); },
         "Texture \"wall\\x0d\\x1b[2Kforged\" not found\n"},
        {[] { LogError("Key %c: %s\r\n", '\n', "unbound"); }, "Key \\x0a: unbound\\x0d\n"},
        // A value's line feed at the end, tabs, and the lines a format lays out (a script's error, an engine form).
        {[] { LogError("Effect \"%s\": %s\n", "sky", "0:1:\terror\n"); }, "Effect \"sky\": 0:1:\terror\\x0a\n"},
        // A line handed over whole with its own end.
        {[] { LogError("%s", "Application: last words\n"); }, "Application: last words\n"},
        {[&] { GetLogFile()->Print(0, "\nScript Error!\n%s", name.c_str()); }, "\nScript Error!\n" + shownName + "\n"},
        {[] { ReportDXError("Render\\PRender", 7, "E_FAIL\n", "lost\n\nagain"); },
         "DXError if Render\\PRender on line 7\nE_FAIL\\x0a\nlost\\x0a\\x0aagain\n"},
        // No line of a report starts as a script's line does.
        {[] { GetLogFile()->Print(0, "\nScript Error!\n%s", "<main> forged"); }, "\nScript Error!\n\\x3cmain> forged\n"},
        // What a script writes to standard error is marked as its own, line by line, forged reports too.
        {[&] { PassOn("forger", forged + "\n"); }, "<forger> " + forged + "\n"},
        {[] {
             PassOn("menu", "one");
             PassOn("menu", " more\ntwo\nthr");
             PassOn("menu", "ee\n");
         },
         "<menu> one more\n<menu> two\n<menu> three\n"},
        // A line a script leaves open is ended before a report, another script's line or a note.
        {[] {
             PassOn("forger", "half a line, then the engine's: ");
             LogError("Description %s cannot be read; %s is loaded in its place", "nosuch", "wrong.rdf");
         },
         "<forger> half a line, then the engine's: \nDescription nosuch cannot be read; wrong.rdf is loaded in its "
         "place\n"},
        {[] {
             PassOn("a", "left open");
             PassOn("b", "its own\n");
             PassOn("a", "open again");
             PassOn("a", "and on\n", "(3 bytes were left out)\n");
         },
         "<a> left open\n<b> its own\n<a> open again\n(3 bytes were left out)\n<a> and on\n"},
        // A name that would end its mark early or break its line is escaped in it.
        {[] { PassOn("a> Application: b\n", "x\n"); }, "<a\\x3e Application: b\\x0a> x\n"},
        // A line the stream cut short is no one's to go on with.
        {[] {
             g_room = 5;
             PassOn("a", "cut short\n");
             g_room = size_t(1) << 30;
             PassOn("a", "more\n");
         },
         "<a> c\n<a> more\n"},
    };
    SetLogWriter(WriteWhatFits);
    g_room = size_t(1) << 30;
    for (const auto& c : cases) {
        g_written.clear();
        c.report();
        // Notes of reports an earlier test's flood left out may come first, each a line of its own.
        const size_t at = g_written.size() >= c.written.size() ? g_written.size() - c.written.size() : 0;
        EXPECT_EQ(g_written.substr(at), c.written);
        EXPECT_TRUE(at == 0 || (g_written[0] == '(' && g_written[at - 1] == '\n')) << g_written;
    }
    SetLogWriter(nullptr);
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

TEST(Log, ControlBytesAreShownEscapedAndTextStaysAsItIs)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"Data\\Levels\\level1.lvl", "Data\\Levels\\level1.lvl"},
        // Line feeds and tabs lay reports out.
        {"\nScript Error!\n\tat line 3\n", "\nScript Error!\n\tat line 3\n"},
        // A title, a clear and a colour: escape sequences of the terminal.
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"level\x1b[2J\x1b[31mred", "level\\x1b[2J\\x1b[31mred"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"line\rover", "line\\x0dover"},
        {"\x7f\x01\x1f", "\\x7f\\x01\\x1f"},
        // UTF-8 characters stay whole; the control range U+0080 to U+009F does not (U+009B opens a command).
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC2\x9B" "2J", "\\xc2\\x9b2J"},
        {"\xC2\xA0", "\xC2\xA0"},
        // Bytes that form no character: a lone 0x9B (the same command on an eight-bit terminal), a cut character,
        // an overlong form, a surrogate, past U+10FFFF.
        {"\x9b" "2J", "\\x9b2J"},
        {"\xE2\x82", "\\xe2\\x82"},
        {"\xC0\xAF", "\\xc0\\xaf"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        // Characters that break a line or turn the text's direction: NEL, the line and paragraph separators, the
        // marks and the embeddings, overrides and isolates of either direction, and their ends. Other characters
        // near them stay.
        {"rlo\xE2\x80\xAE" "fdr.exe.rdf", "rlo\\xe2\\x80\\xaefdr.exe.rdf"},
        {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", "a\\xc2\\x85b\\xe2\\x80\\xa8c\\xe2\\x80\\xa9d"},
        {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
         "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
        {"caf\xC3\xA9 \xE2\x86\x92 \xE2\x80\xA7\xE2\x80\xAF\xE2\x80\x8D\xE2\x81\xA5\xE2\x81\xAA",
         "caf\xC3\xA9 \xE2\x86\x92 \xE2\x80\xA7\xE2\x80\xAF\xE2\x80\x8D\xE2\x81\xA5\xE2\x81\xAA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeControlBytes(c.text), c.shown) << c.shown;
}

TEST(Log, OnePlaceWritesItsBurstThenItsRateAndWhatItLeftOutIsCounted)
{
    // Places are told apart by identity, as reports by their format's address.
    const char* failing = "missing level";
    const char* other = "other";
    LogRateBound bound;
    std::string notes;
    const struct {
        const char* source;
        double seconds;
        bool written;
        std::string notes;
    } steps[] = {
        // A burst's last report, then none until the allowance grows by one.
        {failing, 100.0, true, ""},
        {failing, 100.0, false, ""},
        {failing, 100.1, false, ""},
        // Another place has its own allowance, and says what the first left out.
        {other, 100.1, true,
         "(2 more reports like \"missing level 100.1\" were left out: one place writes at most 50 at once and 5 a "
         "second)\n"},
        {failing, 100.1 + 1.0 / kLogPerSecond, true, ""},
        {failing, 100.1 + 1.0 / kLogPerSecond, false, ""},
        // Its own next written report says the count too; a clock that goes back gives nothing.
        {failing, 99.0, false, ""},
        {failing, 100.1 + 2.0 / kLogPerSecond, true,
         "(2 more reports like \"missing level 99\" were left out: one place writes at most 50 at once and 5 a "
         "second)\n"},
        // A quiet place gets its whole burst back, never more.
        {failing, 1000.0, true, ""},
    };
    for (int i = 0; i < kLogBurst - 1; ++i)
        ASSERT_TRUE(bound.Admit(failing, 100.0, "\nmissing level 100\n", notes));
    EXPECT_EQ(notes, "");
    for (const auto& step : steps) {
        std::string said;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", step.seconds);
        EXPECT_EQ(bound.Admit(step.source, step.seconds, std::string("\n") + step.source + " " + seconds + "\n", said),
                  step.written)
            << step.source << " " << step.seconds;
        EXPECT_EQ(said, step.notes) << step.source << " " << step.seconds;
    }
    int written = 0;
    for (int i = 0; i < 2 * kLogBurst; ++i)
        written += bound.Admit(failing, 1000.0, "missing level", notes);
    EXPECT_EQ(written, kLogBurst - 1);
}

TEST(Log, ManyPlacesFloodingTogetherWriteABoundedNumberOfLinesASecondAndCountTheRest)
{
    // Each place reports 20 times a second, four times its own rate, for four seconds: however many places flood,
    // a second past the bursts holds a bounded number of lines, notes included, and a last report says the count of
    // everything left out, so that what was written and what was counted add up to every report.
    const size_t places[] = {1, 30, 300, 2000};
    constexpr int kPerSecond = 20;
    constexpr int kSeconds = 4;
    const size_t bound = size_t(kLogAllPerSecond + 1) * (1 + kLogNotesAtOnce + 2);
    for (size_t count : places) {
        LogRateBound log;
        std::vector<char> sources(count);
        size_t lines[kSeconds] = {};
        uint64_t written = 0;
        uint64_t noted = 0;
        // Every note is a line "(N more reports ...".
        auto count_notes = [&](const std::string& notes) {
            for (size_t at = 0; at < notes.size(); at = notes.find('\n', at) + 1) {
                unsigned long long reports = 0;
                if (std::sscanf(notes.c_str() + at, "(%llu more reports ", &reports) == 1)
                    noted += reports;
            }
        };
        for (int step = 0; step < kSeconds * kPerSecond; ++step) {
            const double seconds = double(step) / kPerSecond;
            for (size_t i = 0; i < count; ++i) {
                std::string notes;
                if (!log.Admit(&sources[i], seconds, "place " + std::to_string(i), notes))
                    continue;
                ++written;
                count_notes(notes);
                lines[step / kPerSecond] += 1 + std::count(notes.begin(), notes.end(), '\n');
            }
        }
        std::string notes;
        const char last = 0;
        ASSERT_TRUE(log.Admit(&last, kSeconds + 100.0, "the end", notes));
        ++written;
        count_notes(notes);
        EXPECT_EQ(written + noted, uint64_t(count) * kSeconds * kPerSecond + 1) << count << " places\n" << notes;
        // The first second holds each place's first report and burst.
        for (int second = 2; second < kSeconds; ++second)
            EXPECT_LE(lines[second], bound) << count << " places, second " << second;
    }
}

TEST(Log, AFloodFromOnePlaceReachesStandardErrorAsItsFirstReportsAndACount)
{
    SetLogWriter(WriteWhatFits);
    g_written.clear();
    g_room = size_t(1) << 30;
    constexpr int kFlood = 100000;
    for (int i = 0; i < kFlood; ++i)
        LogError("InitLevel: no level \x1b]0;%s\x07 in Data\\Levels", "title");
    LogError("the loop ended");
    SetLogWriter(nullptr);
    const std::string line = "InitLevel: no level \\x1b]0;title\\x07 in Data\\Levels\n";
    EXPECT_EQ(g_written.rfind(line, 0), 0u) << g_written.substr(0, 200);
    EXPECT_EQ(g_written.find('\x1b'), std::string::npos);
    // Only a machine that took hours over the loop would let the whole flood through.
    size_t lines = std::count(g_written.begin(), g_written.end(), '\n');
    EXPECT_LT(lines, size_t(kFlood / 10));
    EXPECT_NE(g_written.find("more reports like \"" + line.substr(0, line.size() - 1) + "\" were left out"),
              std::string::npos)
        << g_written.substr(g_written.size() - std::min<size_t>(g_written.size(), 400));
    EXPECT_EQ(g_written.substr(g_written.size() - 15), "the loop ended\n");
}
