#pragma once
// Small helpers shared by the reader and writer sources of CWaveFile.
#include "Core/String.h"

#include <cstdint>

namespace dax {

// A four-character code as the little-endian u32 of its bytes in file order.
constexpr uint32_t waveFourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline uint32_t waveLoadU32LE(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline uint32_t waveLoadU32BE(const uint8_t* b)
{
    return uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
}

inline uint16_t waveLoadU16LE(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
inline uint16_t waveLoadU16BE(const uint8_t* b) { return uint16_t(b[1] | b[0] << 8); }

inline uint64_t waveLoadU64LE(const uint8_t* b)
{
    return uint64_t(waveLoadU32LE(b + 4)) << 32 | waveLoadU32LE(b);
}

inline void waveStoreU16LE(uint8_t* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}

inline void waveStoreU32LE(uint8_t* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// Decimal texts for message arguments.
CString waveNumberText(int64_t value);
CString waveUnsignedText(uint64_t value);

// The text of a four-character code: its four bytes in file order.
CString waveFourCCText(uint32_t code);

} // namespace dax
