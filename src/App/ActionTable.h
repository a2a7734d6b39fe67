#pragma once
// The key bindings of "Actions.cfg" as the input task keeps them, and the file's reading and writing.
// One line per binding: action name; display text; key (a key name, or a number for a numeric binding);
// "true" for a numeric binding, else "false"; lines end with CR LF.

#include "Base/Result.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct ActionBinding {
    uint8_t code = 0;     ///< a numeric binding's number, cut to 8 bits
    std::string keyText;  ///< the key's name, or the number as written
    std::string text;     ///< the display text
    bool bound = false;
    bool numeric = false;
};

struct ActionTable {
    std::vector<std::string> names;                          ///< in file order; a repeated name stands twice
    std::unordered_map<std::string, ActionBinding> bindings; ///< by action name; a later line wins
};

/// Reads a bindings file (from the disk or a pack) into a new table; E_FAIL (logged) when it cannot be read, and
/// the table is left as it was.
HRESULT ReadActionFile(const std::string& path, ActionTable& table);

/// The file's bytes for a table. A field holding ';' or '"' is written in double quotes with its quotes doubled,
/// so that it reads back whole; every other field is written as it stands.
std::string FormatActionFile(const ActionTable& table);

/// Writes the file in one piece (atomically); E_FAIL (logged) when it cannot be written.
HRESULT WriteActionFile(const std::string& path, const ActionTable& table);
