#pragma once
// The web address of an Internet-shortcut text ("URL=" line), when it may be opened: the one rule behind every
// page the game hands to the desktop, so that nothing but a plain http(s) address ever reaches it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// A shortcut is a few lines; a longer file is not one.
constexpr std::uintmax_t kMaxShortcutBytes = 64 * 1024;

/// The URL of a "URL=" line (the Internet-shortcut form) when it may be opened: an http:// or https:// URL (scheme
/// in any case) with something after the scheme, without blanks or control characters, at most 2048 bytes.
std::optional<std::string> PlayUrlFromText(std::string_view fileText);

/// The text of the shortcut file at a disk path; nothing when it is no regular file of at most kMaxShortcutBytes
/// or cannot be read whole.
std::optional<std::string> ReadShortcutFile(const std::filesystem::path& diskPath);
