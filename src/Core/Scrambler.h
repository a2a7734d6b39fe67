#pragma once
// The byte scrambler that hides the pack archives' contents and the score table from casual editing.
// Each call starts at key position 0 at the buffer's first byte and wraps every 1933 bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kScrambleKeySize = 1933;

/// The key table (built once, then constant).
const uint8_t* GetScrambleKey();

/// Adds key[i mod 1933] to byte i, modulo 256, in place.
void ScrambleBytes(uint8_t* data, size_t size);
/// Subtracts key[i mod 1933] from byte i, modulo 256, in place.
void UnscrambleBytes(uint8_t* data, size_t size);

inline void ScrambleBytes(std::vector<uint8_t>& buffer) { ScrambleBytes(buffer.data(), buffer.size()); }
inline void UnscrambleBytes(std::vector<uint8_t>& buffer) { UnscrambleBytes(buffer.data(), buffer.size()); }
