#pragma once
// Loads and stores of unsigned integers at any byte address in a fixed byte
// order, for file formats and records. Stored data of the framework is
// little-endian; big-endian forms serve outside formats (AIFF). Pure
// functions, callable from any thread, the audio thread included.
#include <bit>
#include <cstdint>
#include <cstring>

namespace dax {

static_assert(std::endian::native == std::endian::little, "the byte-order helpers assume a little-endian host");

inline uint16_t loadU16LE(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t loadU32LE(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t loadU64LE(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint16_t loadU16BE(const uint8_t* p) { return __builtin_bswap16(loadU16LE(p)); }
inline uint32_t loadU32BE(const uint8_t* p) { return __builtin_bswap32(loadU32LE(p)); }
inline uint64_t loadU64BE(const uint8_t* p) { return __builtin_bswap64(loadU64LE(p)); }

// The same, with the byte order chosen by the caller.
inline uint16_t loadU16(const uint8_t* p, bool little) { return little ? loadU16LE(p) : loadU16BE(p); }
inline uint32_t loadU32(const uint8_t* p, bool little) { return little ? loadU32LE(p) : loadU32BE(p); }
inline uint64_t loadU64(const uint8_t* p, bool little) { return little ? loadU64LE(p) : loadU64BE(p); }

inline void storeU16LE(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void storeU32LE(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void storeU64LE(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

inline void storeU16BE(uint8_t* p, uint16_t v) { storeU16LE(p, __builtin_bswap16(v)); }
inline void storeU32BE(uint8_t* p, uint32_t v) { storeU32LE(p, __builtin_bswap32(v)); }
inline void storeU64BE(uint8_t* p, uint64_t v) { storeU64LE(p, __builtin_bswap64(v)); }

} // namespace dax
