#pragma once
// The bytes a buffer, texture level or surface keeps in memory. They read as zeros from the start, but pages the
// system hands out fresh are not written until something writes there: a frame-sized buffer of which a frame fills
// a little, or a target nothing has drawn into yet, costs neither the clearing nor the memory of its full size.

#include <cstddef>
#include <cstdint>

class GfxBytes {
public:
    GfxBytes() = default;
    /// `size` zero bytes; std::bad_alloc when the memory cannot be had.
    explicit GfxBytes(size_t size) { assign(size); }
    ~GfxBytes();
    GfxBytes(GfxBytes&& other) noexcept;
    GfxBytes& operator=(GfxBytes&& other) noexcept;
    GfxBytes(const GfxBytes&) = delete;
    GfxBytes& operator=(const GfxBytes&) = delete;

    /// Replaces the contents with `size` zero bytes.
    void assign(size_t size);

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};
