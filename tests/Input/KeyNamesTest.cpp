/*
 * Checks that KeyName gives each scan code its name, with "undefined key" for unnamed codes and
 * for codes outside the table such as -1 and 255, and that FindKeyCode turns a name back into a
 * code only on an exact, case-sensitive match.
 */
#include "Input/KeyNames.h"

#include <gtest/gtest.h>

TEST(KeyNames, NamesAndLookupsByCode)
{
    struct Case {
        int code;
        const char* name;
    };
    const Case cases[] = {
        {0, "undefined key"}, {1, "Esc"},          {14, "Backspace"}, {39, ";"},      {43, "\\"},
        {57, "Space"},        {71, "NumPad 7"},    {84, "undefined key"}, {141, "Numpad ="},
        {156, "NumPad Enter"}, {211, "Del"},       {212, "undefined key"}, {230, "undefined key"},
        {255, "undefined key"}, {-1, "undefined key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyName(c.code), c.name) << c.code;
    EXPECT_EQ(KeyNameTable()[57], "Space");
}

TEST(KeyNames, FindKeyCodeMatchesExactlyAndFromTheFirstCode)
{
    EXPECT_EQ(FindKeyCode("Numpad ="), 141);
    EXPECT_EQ(FindKeyCode("NumPad ="), std::nullopt) << "names are case-sensitive";
    // Many codes share the name "undefined key", and the lookup returns the first of them, 0.
    EXPECT_EQ(FindKeyCode("undefined key"), 0);
    EXPECT_EQ(FindKeyCode("Space"), 57);
    EXPECT_EQ(FindKeyCode("Space "), std::nullopt);
    EXPECT_EQ(FindKeyCode(""), std::nullopt);
    // The view's length counts, so a trailing NUL byte keeps the name from matching.
    EXPECT_EQ(FindKeyCode(std::string_view("Q\0", 2)), std::nullopt);
}
