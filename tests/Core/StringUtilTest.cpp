/*
 * Pins down the ASCII-only rules of the string helpers: which bytes count as space, what trimming
 * removes, how the digit tests judge text, and which characters change case.
 */
#include "Core/StringUtil.h"

#include <gtest/gtest.h>

TEST(StringUtil, SpaceIsOnlyTabFeedReturnAndBlank)
{
    // This covers all 256 byte values; only 9, 10, 13 and 32 (tab, line feed, carriage return and
    // blank) count as space.
    for (int c = -128; c < 128; ++c) {
        const bool expected = c == 9 || c == 10 || c == 13 || c == 32;
        EXPECT_EQ(IsSpaceChar(static_cast<char>(c)), expected) << "byte " << c;
    }
}

TEST(StringUtil, TrimRemovesSpaceAtBothEndsOnly)
{
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  name = value \r", "name = value"},
        {"a b", "a b"},
        {"\vx\v", "\vx\v"},      // vertical tab is not space here
        {"\xA0x\xA0", "\xA0x\xA0"}, // nor is a high byte
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        TrimString(text);
        EXPECT_EQ(text, c.out) << '"' << c.in << '"';
        // TrimmedView must agree with the in-place TrimString on every case.
        EXPECT_EQ(TrimmedView(c.in), c.out) << '"' << c.in << '"';
    }
}

TEST(StringUtil, NumberAndIntegerTestOnlyTheCharacters)
{
    // IsNumber accepts only digits, '-' and '.', and IsInteger only digits and '-', in any order
    // and count, so the empty string passes both.
    const struct { const char* text; bool number; bool integer; } cases[] = {
        {"", true, true},
        {"123", true, true},
        {"-", true, true},
        {"1.2.3", true, false},
        {"1.5", true, false},
        {"--1-", true, true},
        {"1e5", false, false},
        {"+1", false, false},
        {" 1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNumber(c.text), c.number) << c.text;
        EXPECT_EQ(IsInteger(c.text), c.integer) << c.text;
    }
}

TEST(StringUtil, CaseConversionTouchesOnlyAsciiLetters)
{
    std::string text = "Data\\Meshes\\CAR_01.rdf @[`{ \xC4\xE4";
    ToLower(text);
    EXPECT_EQ(text, "data\\meshes\\car_01.rdf @[`{ \xC4\xE4");
    ToUpper(text);
    EXPECT_EQ(text, "DATA\\MESHES\\CAR_01.RDF @[`{ \xC4\xE4");
}
