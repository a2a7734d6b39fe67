/*
 * Tests the line reader for sectioned text and the field tokenizer. TextReader yields trimmed
 * lines and drops blank lines, comments and empty brackets. It marks bracketed section names with
 * kind 0 and other lines with kind 1, and it counts every source line. StringTokenizer splits a
 * line on a delimiter string, with optional quoting. The helpers drain each one to the end so
 * every case compares the full output, and a timing test guards against work that grows faster
 * than the text.
 */
#include "Core/TextReader.h"

#include "TestSupport/ThreadClock.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

/// Every line a reader yields with its kind, e.g. {"name", 0} for "[name]".
std::vector<std::pair<std::string, int>> ReadAll(std::string_view text)
{
    // Passing a length rather than relying on a terminator lets zero bytes inside the text be
    // read; there they end a line.
    TextReader reader(text.data(), static_cast<int32_t>(text.size()));
    std::vector<std::pair<std::string, int>> lines;
    std::string line;
    while (reader.ReadLine(line))
        lines.emplace_back(line, reader.GetLineKind());
    // When reading ends, the output string has been cleared rather than left holding the last
    // line.
    EXPECT_EQ(line, "");
    EXPECT_FALSE(reader.ReadLine(line)); // stays exhausted
    return lines;
}

std::vector<std::string> Tokens(std::string_view text, std::string_view delimiter, bool quotes)
{
    StringTokenizer tokenizer(text, delimiter, quotes);
    std::vector<std::string> tokens;
    std::string token;
    while (tokenizer.NextToken(token))
        tokens.push_back(token);
    // The tokenizer likewise clears the token once no field is left.
    EXPECT_EQ(token, "");
    return tokens;
}

using Lines = std::vector<std::pair<std::string, int>>;
using Fields = std::vector<std::string>;

} // namespace

TEST(TextReader, LinesCommentsAndSections)
{
    // A comment marker drops its whole line, not just the tail. A block comment discards every
    // line it opens, spans and closes on, including the text before and after it on those lines.
    const struct { const char* name; std::string text; Lines lines; } cases[] = {
        {"empty text", "", {}},
        {"blank lines and blanks", "\n\n  \t \r\n\n", {}},
        {"trimmed, CR LF", "  one\t\r\n\ttwo  \r\n", {{"one", 1}, {"two", 1}}},
        {"last line without feed", "one\ntwo", {{"one", 1}, {"two", 1}}},
        {"zero byte ends a line", std::string("one\0two\n\0three", 15), {{"one", 1}, {"two", 1}, {"three", 1}}},
        {"trailing // drops the whole line", "key = value // note\nnext", {{"next", 1}}},
        {"// alone", "// note\nnext", {{"next", 1}}},
        {"block comment swallows its opening and closing lines",
         "a /* open\ninside\nclose */ b\nafter", {{"after", 1}}},
        {"open and close on one line leave nothing open", "x /* c */ y\nafter", {{"after", 1}}},
        {"// hides a block opener", "// /* not a comment\nafter", {{"after", 1}}},
        {"unclosed block runs to the end", "a\n/*\nb\nc", {{"a", 1}}},
        {"section", "[Cars]\nred", {{"Cars", 0}, {"red", 1}}},
        {"blanks inside brackets stay", "[ name ]", {{" name ", 0}}},
        {"section trimmed outside the brackets", "  [name]\r\n", {{"name", 0}}},
        {"opening bracket only", "[name", {{"[name", 1}}},
        {"empty brackets are skipped, not the end", "a\n[]\nb\n  [] \r\nc", {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"empty brackets last", "a\n[]", {{"a", 1}}},
        {"high bytes pass through", "caf\xE9 \xFF\n", {{"caf\xE9 \xFF", 1}}},
        {"lone CR is part of the line", "a\rb\n", {{"a\rb", 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAll(c.text), c.lines) << c.name;
}

TEST(TextReader, KindFollowsTheLastLine)
{
    const std::string text = "[s]\nx\n";
    TextReader reader(text.data(), static_cast<int32_t>(text.size()));
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    // GetLineKind describes only the most recent line read.
    EXPECT_EQ(reader.GetLineKind(), 0);
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(reader.GetLineKind(), 1);
}

TEST(TextReader, LineNumbersCountSkippedLines)
{
    // Comments, a block comment, blank lines and a CR LF ending all count as the lines an editor shows.
    const std::string text = "// note\n\nfirst\r\n/* a\nb */\n  \n[s]\nlast";
    TextReader reader(text.data(), static_cast<int32_t>(text.size()));
    // Before the first read the number is 0. After a read it is the 1-based source line of the
    // line just returned.
    EXPECT_EQ(reader.GetLineNumber(), 0);
    std::vector<std::pair<std::string, int>> read;
    std::string line;
    while (reader.ReadLine(line))
        read.emplace_back(line, reader.GetLineNumber());
    EXPECT_EQ(read, (Lines{{"first", 3}, {"s", 7}, {"last", 8}}));
}

TEST(TextReader, NoTextReadsNothing)
{
    std::string line = "old";
    // A null pointer and a negative length both yield no lines, and the output is still cleared.
    TextReader none(nullptr, 10);
    EXPECT_FALSE(none.ReadLine(line));
    EXPECT_EQ(line, "");
    TextReader negative("abc", -1);
    EXPECT_FALSE(negative.ReadLine(line));
}

TEST(TextReader, ReadsAnyTextInTimeLinearInItsSize)
{
    // Work that grows with the square of the size takes seconds for one megabyte and minutes for four, where a
    // linear reader needs a fraction of a second a megabyte even on a sanitizer build; the budget lies far between
    // the two. The first case over it ends the test, so that a quadratic reader is not waited for on every case.
    constexpr double kSecondsPerMegabyte = 2.0;
    // Builds text from whole repetitions of the unit, up to the given number of megabytes, never
    // ending on a partial unit.
    const auto repeated = [](std::string_view unit, size_t megabytes) {
        std::string text;
        text.reserve(megabytes << 20);
        while (text.size() + unit.size() <= (megabytes << 20))
            text += unit;
        return text;
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"1 MB of zero bytes", std::string(size_t(1) << 20, '\0')},
        {"4 MB of zero bytes", std::string(size_t(4) << 20, '\0')},
        {"4 MB in one line", repeated("word ", 4)},
        {"4 MB of short lines ended by zero bytes", repeated(std::string_view("a;b\0", 4), 4)},
        {"4 MB of carriage returns", repeated("\r", 4)},
        {"4 MB of comment openers without line feeds", repeated("/* ", 4)},
        {"4 MB of slashes and zero bytes", repeated(std::string_view("/\0", 2), 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For 4 MB the budget is 8 seconds, measured with ThreadCpuSeconds around both reading and
        // tokenizing.
        const double budget = kSecondsPerMegabyte * double(c.text.size()) / double(1 << 20);
        const double start = ThreadCpuSeconds();
        TextReader reader(c.text.data(), static_cast<int32_t>(c.text.size()));
        size_t fields = 0;
        for (std::string line; reader.ReadLine(line);) {
            // Each line is also split on ';' with quotes on, so the tokenizer is timed on the same
            // pathological input.
            StringTokenizer tokenizer(line, ";", true);
            for (std::string field; tokenizer.NextToken(field);)
                ++fields;
        }
        ASSERT_LT(ThreadCpuSeconds() - start, budget) << fields << " fields read";
    }
}

TEST(StringTokenizer, Fields)
{
    // Inner empty fields are yielded but a trailing one is not. A doubled quote inside quotes
    // gives one quote. A multi-character delimiter must match whole, and a partial match at the
    // end is dropped.
    const struct { const char* name; std::string text; const char* delimiter; bool quotes; Fields fields; } cases[] = {
        {"empty fields and a kept blank", "a, ,b,,c,", ",", false, {"a", " ", "b", "", "c"}},
        {"empty text", "", ",", true, {}},
        {"blank text is trimmed away", "  \t ", ",", true, {}},
        {"fields are trimmed", "  a ,\tb\t", ",", false, {"a", "b"}},
        {"leading delimiter", ",a", ",", false, {"", "a"}},
        {"quoted blank", "set \"two words\" x", " ", true, {"set", "two words", "x"}},
        {"doubled quote", "\"say \"\"hi\"\"\" x", " ", true, {"say \"hi\"", "x"}},
        {"quote keeps the delimiter", "\"a,b\",c", ",", true, {"a,b", "c"}},
        {"quotes off: ordinary characters", "\"a b\"", " ", false, {"\"a", "b\""}},
        {"open quote runs to the end", "x \"a b", " ", true, {"x", "a b"}},
        {"quoted single blank kept", "\" \",x", ",", true, {" ", "x"}},
        {"two-character delimiter", "a,b,c, d", ", ", false, {"a,b,c", "d"}},
        {"partial delimiter at the end is dropped", "a, b,", ", ", false, {"a", "b"}},
        {"breaking character is not a new match", "x,, y", ", ", false, {"x,, y"}},
        {"held-back characters stay before a quote", "a,\"b\", c", ", ", true, {"a,b", "c"}},
        {"empty delimiter: one field", "a b,c", "", false, {"a b,c"}},
        {"high bytes", "\xE9,\xFF", ",", false, {"\xE9", "\xFF"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.text, c.delimiter, c.quotes), c.fields) << c.name;
}

TEST(StringTokenizer, TextIsCopied)
{
    std::string text = "a b";
    StringTokenizer tokenizer(text, " ", false);
    // The tokenizer keeps its own copy, so overwriting the source after construction does not
    // change the first token.
    text = "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
    std::string token;
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token, "a");
}
