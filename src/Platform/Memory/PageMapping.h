#pragma once
// Memory taken straight from the system in whole pages, outside any allocator: unmapped, its pages go back at once,
// in every build. A heap that keeps freed blocks in pools per size class holds them resident, so that blocks of
// ever-changing sizes, each freed, add up to far more than was ever live at once.

#include <cstddef>

/// The system's page size: what a mapping's size is rounded up to.
size_t SystemPageBytes();
/// `bytes` rounded up to whole system pages.
size_t PageRoundedBytes(size_t bytes);

/// A new mapping of `bytes` (rounded up to whole pages), zeroed, readable and writable; null when the system has
/// none to give.
void* MapPages(size_t bytes);
/// The mapping at `at` of `oldBytes` resized to `newBytes` (both rounded up to whole pages) with the same leading
/// contents; it may move. Null when it cannot be done: the mapping then stays as it was.
void* RemapPages(void* at, size_t oldBytes, size_t newBytes);
/// Gives the mapping at `at` of `bytes` back to the system. False (logged) when the system refuses.
bool UnmapPages(void* at, size_t bytes);

/// Mappings made here and not yet given back, and their pages' bytes: for tests that memory was returned.
size_t LivePageMappings();
size_t LivePageMappedBytes();
