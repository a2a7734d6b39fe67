/*
 * Hands out anonymous, private, read-write memory mappings sized in whole system pages, resizes
 * them with mremap and gives them back with munmap. Two process-wide counters track the live
 * mappings and their rounded bytes. Every size passed in, whether to map, remap or unmap, is
 * rounded by PageRoundedBytes, so callers pass the same byte count they mapped or last remapped
 * to.
 */
#include "Platform/Memory/PageMapping.h"

#include "Base/Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::atomic<size_t> g_mappings{0};
std::atomic<size_t> g_mappedBytes{0};

} // namespace

size_t SystemPageBytes()
{
    // Asked of the system once, on the first call; a non-positive answer falls back to 4096.
    static const size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? size_t(page) : size_t(4096);
    }();
    return bytes;
}

size_t PageRoundedBytes(size_t bytes)
{
    const size_t page = SystemPageBytes();
    if (bytes > size_t(-1) - page)
        return 0; // no such mapping can be made; callers see a failure
    // With 4096-byte pages, 5000 bytes becomes (5000 + 4095) / 4096 * 4096 = 8192, and 0 stays 0,
    // which MapPages and RemapPages treat as a failure.
    return (bytes + page - 1) / page * page;
}

void* MapPages(size_t bytes)
{
    const size_t rounded = PageRoundedBytes(bytes);
    if (rounded == 0)
        return nullptr;
    void* at = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return nullptr;
    g_mappings.fetch_add(1, std::memory_order_relaxed);
    g_mappedBytes.fetch_add(rounded, std::memory_order_relaxed);
    return at;
}

void* RemapPages(void* at, size_t oldBytes, size_t newBytes)
{
    const size_t oldRounded = PageRoundedBytes(oldBytes);
    const size_t newRounded = PageRoundedBytes(newBytes);
    if (newRounded == 0)
        return nullptr;
    // The same page count needs no system call, and the counters stay as they are.
    if (newRounded == oldRounded)
        return at;
    // Growth may move the pages elsewhere in the address space without copying them.
    void* moved = mremap(at, oldRounded, newRounded, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        return nullptr;
    // A resize keeps the mapping count and moves the byte total only by the difference.
    if (newRounded > oldRounded)
        g_mappedBytes.fetch_add(newRounded - oldRounded, std::memory_order_relaxed);
    else
        g_mappedBytes.fetch_sub(oldRounded - newRounded, std::memory_order_relaxed);
    return moved;
}

bool UnmapPages(void* at, size_t bytes)
{
    const size_t rounded = PageRoundedBytes(bytes);
    if (munmap(at, rounded) != 0) {
        LogError("Memory: %zu bytes of pages cannot be given back: %s\n", rounded, std::strerror(errno));
        return false;
    }
    g_mappings.fetch_sub(1, std::memory_order_relaxed);
    g_mappedBytes.fetch_sub(rounded, std::memory_order_relaxed);
    return true;
}

size_t LivePageMappings() { return g_mappings.load(std::memory_order_relaxed); }
size_t LivePageMappedBytes() { return g_mappedBytes.load(std::memory_order_relaxed); }
