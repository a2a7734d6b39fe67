/*
 * Builds once, on first use, a table of kKeyNameCount names from the code-name pairs, with every
 * code not listed holding "undefined key"; KeyName, FindKeyCode and KeyNameTable all read that one
 * table.
 */
#include "Input/KeyNames.h"

#include <array>

namespace {

struct Named {
    int code;
    const char* name;
};

// Every code must be below kKeyNameCount, since BuildTable indexes the table by it unchecked.
constexpr Named kNames[] = {
    {1, "Esc"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"},
    {11, "0"}, {12, "-"}, {13, "="}, {14, "Backspace"}, {15, "Tab"}, {16, "Q"}, {17, "W"}, {18, "E"},
    {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "["}, {27, "]"},
    {28, "Enter"}, {29, "LCtrl"}, {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"},
    {36, "J"}, {37, "K"}, {38, "L"}, {39, ";"}, {40, "'"}, {41, "`"}, {42, "LShift"}, {43, "\\"},
    {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"}, {51, ","}, {52, "."},
    {53, "/"}, {54, "RShift"}, {55, "*"}, {56, "LAlt"}, {57, "Space"}, {58, "CapsLock"}, {59, "F1"},
    {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"},
    {68, "F10"}, {69, "NumLock"}, {70, "ScrollLock"}, {71, "NumPad 7"}, {72, "NumPad 8"}, {73, "NumPad 9"},
    {74, "NumPad -"}, {75, "NumPad 4"}, {76, "NumPad 5"}, {77, "NumPad 6"}, {78, "NumPad +"},
    {79, "NumPad 1"}, {80, "NumPad 2"}, {81, "NumPad 3"}, {82, "NumPad 0"}, {83, "NumPad ."}, {87, "F11"},
    {88, "F12"}, {100, "F13"}, {101, "F14"}, {102, "F15"}, {112, "Kana"}, {121, "Convert"},
    {123, "NoConvert"}, {125, "Yen"}, {141, "Numpad ="}, {144, "CircumFlex"}, {145, "@"}, {146, ":"},
    {147, "_"}, {148, "Kanji"}, {149, "Stop"}, {150, "Ax"}, {151, "Unlabeled"}, {156, "NumPad Enter"},
    {157, "RCtrl"}, {179, "Numpad ,"}, {181, "Numpad /"}, {183, "SysRq"}, {184, "RAlt"}, {197, "Pause"},
    {199, "Home"}, {200, "Up"}, {201, "PgUp"}, {203, "Left"}, {205, "Right"}, {207, "End"}, {208, "Down"},
    {209, "PgDn"}, {210, "Ins"}, {211, "Del"},
};

// Also what KeyName returns for codes outside the table.
const std::string kUndefined = "undefined key";

std::array<std::string, kKeyNameCount> BuildTable()
{
    std::array<std::string, kKeyNameCount> table;
    table.fill(kUndefined);
    for (const Named& named : kNames)
        table[static_cast<size_t>(named.code)] = named.name;
    return table;
}

const std::array<std::string, kKeyNameCount>& Table()
{
    // A function-local static: built on the first call, once, and kept for the program's life.
    static const std::array<std::string, kKeyNameCount> table = BuildTable();
    return table;
}

} // namespace

const std::string* KeyNameTable()
{
    return Table().data();
}

const std::string& KeyName(int code)
{
    // Example: KeyName(-1) and KeyName(255) both give "undefined key".
    if (code < 0 || code >= kKeyNameCount)
        return kUndefined;
    return Table()[static_cast<size_t>(code)];
}

std::optional<uint8_t> FindKeyCode(std::string_view text)
{
    const auto& table = Table();
    // A linear pass in code order, so the lowest matching code wins; FindKeyCode("Up") gives 200.
    for (size_t code = 0; code < table.size(); ++code) {
        if (table[code] == text)
            return static_cast<uint8_t>(code);
    }
    return std::nullopt;
}
