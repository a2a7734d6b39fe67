#pragma once
// Positional reads of an open file, retried until the range is complete or the file ends.

#include <cstddef>
#include <cstdint>

/// Reads [offset, offset + size) of the open file into out; returns how many bytes arrived (fewer at its end or on
/// an error other than an interrupted call).
size_t ReadFileAt(int fd, uint8_t* out, size_t size, int64_t offset);
