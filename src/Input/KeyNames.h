#pragma once
// The names by which keys are written in "Actions.cfg" and shown to the player, indexed by key code (DirectInput
// scan codes, 0 to 211). Codes without a name, and every code from 212 on, are "undefined key".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The 212 names, in code order.
const std::string* KeyNameTable();
constexpr int kKeyNameCount = 212;

/// The name of a key code; "undefined key" for codes without one.
const std::string& KeyName(int code);

/// The first code whose name equals the text exactly (case-sensitive), or none. "undefined key" gives 0.
std::optional<uint8_t> FindKeyCode(std::string_view text);
