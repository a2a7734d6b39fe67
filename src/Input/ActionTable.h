#pragma once
// The key bindings of "Actions.cfg" as the input task keeps them, and the file's reading and writing.
// One line per binding: action name; display text; key (a key name, or a number for a numeric binding);
// "true" for a numeric binding, else "false"; lines end with CR LF.

#include "Base/Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct ActionBinding {
    uint8_t code = 0;     ///< the key's code, or a numeric binding's number cut to 8 bits
    std::string keyText;  ///< the key's name, or the number as written
    std::string text;     ///< the action name (in the key table) or the display text (in the action map)
    bool bound = false;
    bool numeric = false;

    ActionBinding() = default;
    /// A bound record; its code is the number (numeric) or the key's code, 0 for a text that names no key.
    ActionBinding(std::string keyText, std::string text, bool numeric);
    /// Binds the record to a key and an action; the code changes only when the key text names a key.
    void Bind(const std::string& keyText, const std::string& action);
};

struct ActionTable {
    std::array<ActionBinding, 256> keys;                     ///< by key code: the action each key triggers
    std::vector<std::string> names;                          ///< in file order; a repeated name stands twice
    std::unordered_map<std::string, ActionBinding> bindings; ///< by action name; a later line wins
};

/// A file read or kept, not taken: a read that found no binding, or a write that would have emptied a file.
constexpr HRESULT kActionFileRefused = 1;

/// Reads a bindings file (from the disk or a pack) into the table. Every significant line is a binding: missing
/// fields read as empty, fields past the fourth are not read, and a numeric key is read as far as it is a number;
/// the log names what was odd, and an action bound twice. E_FAIL (logged) when the file cannot be read, and
/// kActionFileRefused (logged) when no line binds an action to a key name or a number, as when a settings file
/// is given by mistake: either way the table is left as it was.
HRESULT ReadActionFile(const std::string& path, ActionTable& table);

/// The file's bytes for a table. A field holding ';' or '"' is written in double quotes with its quotes doubled,
/// so that it reads back whole; every other field is written as it stands.
std::string FormatActionFile(const ActionTable& table);

/// Writes the file in one piece (atomically); E_FAIL (logged) when it cannot be written. An empty table is not
/// written over a file that has lines: that is kActionFileRefused (logged), and the file stays as it was.
HRESULT WriteActionFile(const std::string& path, const ActionTable& table);

/// Rebinds in the action map only: the first action (in list order) on `key` loses it ("undefined key"), then the
/// first action shown as `text` takes it, when `key` names a key. The key table follows once the file is reread.
void SetAction(ActionTable& table, const std::string& text, const std::string& key);
