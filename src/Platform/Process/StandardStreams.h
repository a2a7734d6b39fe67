#pragma once
// Writes to the process's standard output and error that never stand the program still. A plain write into a pipe
// whose reader has stopped reading (or a terminal on hold) waits until the reader takes the bytes, which may be
// never: here a write takes only what the stream accepts at once, and the rest is dropped and counted. A stream whose
// reader has gone takes nothing (SIGPIPE is ignored by the game, so the write just fails).

#include <cstddef>
#include <string_view>

enum class StandardStream { Output, Error };

/// Writes to `stream` what it takes at once; returns how many bytes it took (the caller counts the rest as dropped).
/// Safe from any thread.
size_t WriteWithoutWaiting(StandardStream stream, std::string_view bytes);

/// The same on any open descriptor.
size_t WriteWithoutWaiting(int descriptor, std::string_view bytes);
