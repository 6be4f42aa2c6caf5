// Little-endian reads of the IWF format's integers and floats from bytes already in memory.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Little-endian values from a byte pointer, whatever the host order.
namespace iwf_bytes
{
inline uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t U32(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float F32(const uint8_t* p)
{
    return std::bit_cast<float>(U32(p));
}

inline void Floats(float* out, const uint8_t* p, size_t count)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        std::memcpy(out, p, count * 4);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = F32(p + i * 4);
}
} // namespace iwf_bytes
