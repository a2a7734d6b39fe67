#include "Base/StreamRateBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

const std::string kNoteEnd = " were left out: it takes at most 50 lines and 2048 KB at once, then 5 lines and 16 KB a "
                             "second)\n";

std::string Note(uint64_t bytes)
{
    return "(" + std::to_string(bytes) + " bytes of the stream" + kNoteEnd;
}

} // namespace

TEST(StreamRateBound, HonestTextGoesAsWrittenAndControlBytesEscaped)
{
    StreamRateBound bound("the stream");
    const struct {
        std::string written;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"checkpoint_run: no such mission\n", "checkpoint_run: no such mission\n"},
        {"a line in ", "a line in "},
        {"two writes\n\tand a tab\n", "two writes\n\tand a tab\n"},
        {"caf\xC3\xA9 \xE2\x82\xAC\n", "caf\xC3\xA9 \xE2\x82\xAC\n"},
        // A title, a clear, a colour, a carriage return and the one-byte command opener.
        {"\x1b]0;owned\x07\x1b[2J\x1b[31mred\rover\xC2\x9B\n", "\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mred\\x0dover\\xc2\\x9b\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bound.Admit(10.0, c.written), c.shown) << c.shown;
}

TEST(StreamRateBound, AFloodGetsItsBurstThenItsRateAndWhatItLeftOutIsCounted)
{
    StreamRateBound bound("the stream");
    const std::string line = "flood\x1b[2J\n";
    const std::string shown = "flood\\x1b[2J\n";
    // Times a double holds exactly, so that the allowances' sums are too.
    for (int i = 0; i < kStreamBurstLines; ++i)
        ASSERT_EQ(bound.Admit(128.0, line), shown) << i;
    const size_t burstBytes = size_t(kStreamBurstBytes);
    const struct {
        double seconds;
        std::string write;
        std::string shown;
    } steps[] = {
        // Out of lines: nothing, until a line's worth of time has gone.
        {128.0, line, ""},
        {128.125, line, ""},
        {128.25, line, Note(2 * line.size()) + shown},
        // Several lines in one write: those within the allowance, and the rest counted.
        {128.75, "one\ntwo\nthree\n", "one\ntwo\n"},
        // A clock that goes back gives nothing; text that goes on a written line costs no new line.
        {99.0, "x", ""},
        {129.0, "four", Note(6 + 1) + "four"},
        {129.0, " more\n", " more\n"},
        // A quiet stream gets its whole burst back, never more.
        {1000.0, std::string(kStreamBurstLines + 10, '\n'), std::string(kStreamBurstLines, '\n')},
        // Past the bytes: a cut inside a line ends that line before the note.
        {2000.0, "cut", Note(10) + "cut"},
        {2000.0, std::string(burstBytes, 'y'), std::string(burstBytes - 3, 'y')},
        {2001.0, "z\n", "\n" + Note(3) + "z\n"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(bound.Admit(step.seconds, step.write), step.shown) << step.seconds << " " << step.write.substr(0, 20);
}

TEST(StreamRateBound, WhateverIsWrittenASecondGetsBoundedLinesAndBytes)
{
    // Short lines, empty lines, one endless line and huge lines, each written as fast as a loop can: after the
    // burst, a second of it shows a bounded number of lines and bytes, the notes included.
    const std::string flood[] = {"x\x1b[31m\n", "\n", "x", std::string(1 << 20, 'y') + "\n"};
    for (const std::string& write : flood) {
        StreamRateBound bound("the stream");
        std::string second;
        for (int step = 0; step < 30 * 20; ++step) {
            const double seconds = step / 20.0;
            const std::string shown = bound.Admit(seconds, write);
            if (seconds >= 29)
                second += shown;
        }
        const size_t lines = std::count(second.begin(), second.end(), '\n');
        EXPECT_LE(lines, size_t(2 * (kStreamLinesPerSecond + 1))) << write.substr(0, 10);
        EXPECT_LE(second.size(), size_t(4 * kStreamBytesPerSecond + 4096)) << write.substr(0, 10);
        EXPECT_EQ(second.find('\x1b'), std::string::npos);
    }
}

TEST(StreamRateBound, AWriteAfterAnotherWritersStartsALineOfItsOwn)
{
    // Writers that take turns with text that ends no line cannot go on each other's lines: each turn starts a line,
    // and is charged one, or the lines of two writers taking turns byte by byte would go unbounded.
    StreamRateBound bound("the stream");
    const int writers[2] = {};
    for (int i = 0; i < kStreamBurstLines; ++i) {
        const StreamRateBound::Admitted admitted = bound.AdmitApart(1.0, "x", &writers[i % 2]);
        ASSERT_EQ(admitted.text, "x") << i;
        ASSERT_EQ(admitted.note, "") << i;
    }
    EXPECT_EQ(bound.AdmitApart(1.0, "y", &writers[0]).text, "");
    // A writer goes on with its own line without a new one; the note of what was left out comes apart.
    const StreamRateBound::Admitted later = bound.AdmitApart(1.25, "z", &writers[1]);
    EXPECT_EQ(later.note, Note(1));
    EXPECT_EQ(later.text, "z");
    EXPECT_EQ(bound.AdmitApart(1.25, "z\n", &writers[1]).text, "z\n");
}
