#pragma once
// Memory a script heap holds but the interpreter may not touch (a freed block, the rest of a block's slot) is closed
// in the sanitizer build, so that a use of a freed block, or a read past a block's end, is still caught inside the
// heap's own pages and mappings; it is opened again before the block is handed out or the memory given back. Other
// builds do nothing.

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_HEAP_POISONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VX_HEAP_POISONS)
#define VX_HEAP_POISONS 1
#endif
#ifdef VX_HEAP_POISONS
#include <sanitizer/asan_interface.h>
#endif

inline void CloseHeapBytes(void* at, size_t bytes)
{
#ifdef VX_HEAP_POISONS
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at, (void)bytes;
#endif
}

inline void OpenHeapBytes(void* at, size_t bytes)
{
#ifdef VX_HEAP_POISONS
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at, (void)bytes;
#endif
}
