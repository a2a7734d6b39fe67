#pragma once
// Small string helpers shared by every text reader. All of them work on bytes: no locale is consulted,
// so bytes above 127 (text in a local code page) pass through untouched.

#include <string>
#include <string_view>

/// True for tab, line feed, carriage return and blank; nothing else counts as space.
bool IsSpaceChar(char c);
/// Removes leading and trailing IsSpaceChar characters in place.
void TrimString(std::string& text);
/// The part of a text without its leading and trailing IsSpaceChar characters.
std::string_view TrimmedView(std::string_view text);
/// True when every character is a digit, '-' or '.', in any number and order; "" gives true.
bool IsNumber(std::string_view text);
/// True when every character is a digit or '-'; "" gives true.
bool IsInteger(std::string_view text);
/// ASCII case conversion in place: only A-Z (or a-z) change.
void ToLower(std::string& text);
void ToUpper(std::string& text);
