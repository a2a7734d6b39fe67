#include "Platform/Gfx/GfxBytes.h"

#include <cstdlib>
#include <new>
#include <utility>

GfxBytes::~GfxBytes() { std::free(m_data); }

GfxBytes::GfxBytes(GfxBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

GfxBytes& GfxBytes::operator=(GfxBytes&& other) noexcept
{
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void GfxBytes::assign(size_t size)
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    if (size == 0)
        return;
    // calloc rather than allocating and clearing: the allocator knows which pages are fresh from the system
    // (already zero) and leaves them untouched.
    m_data = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!m_data)
        throw std::bad_alloc();
    m_size = size;
}
