#pragma once
// The C library's strcoll is this program's own: it counts, for the calling thread, the bytes that each comparison
// reads (the strings' common start and the byte that ends it), then orders the strings as the C library does. The
// script interpreter orders two strings with strcoll, and one `<` between two long strings that start alike reads
// megabytes where the instruction count sees one instruction: the script budget charges what this count grew by.
// The dynamic linker hands the program's definition to every library that calls strcoll.

#include <cstdint>

/// Bytes that strcoll has read on the calling thread since the thread began; only the difference between two
/// readings means anything.
uint64_t CollatedBytes();

/// Calls `alarm` on the calling thread from each comparison that takes its count past another `every` bytes, so
/// that a reader of the count hears of a long run of comparisons at once instead of at its next reading. A null
/// alarm clears it.
void SetCollationAlarm(uint64_t every, void (*alarm)());
