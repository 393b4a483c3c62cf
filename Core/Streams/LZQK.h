#pragma once
// LZQK: the framework's own byte-oriented LZ77 block compressor. A stream is
// a format byte (high nibble 2 or 3, low nibble the minimum reference length)
// followed by literal and reference blocks; the encoder writes format 3 only,
// byte for byte the streams that the embedded image sets hold. One call
// compresses or decompresses one whole block in memory.
#include <cstdint>

namespace dax {

// Result codes of the decoders (a success returns the expected size).
enum : int32_t {
    kLZQKBadArguments = -1,  // used by the record reader
    kLZQKStreamTooShort = -2, // stream too short, or a literal block runs past its end
    kLZQKOutputOverrun = -3,  // a block would write past the expected size
    kLZQKInvalidOffset = -4,
    kLZQKOutputShort = -5,    // the stream ended before the output was full
    kLZQKUnknownFormat = -6,  // used by the record reader
};

// Decode srcLen bytes at src (format byte included) into exactly dstLen bytes
// at dst. The caller ensures srcLen > 0, dstLen > 0, src != dst, and picks
// the decoder by the high nibble of the format byte.
int32_t decodeLZQKFormat3(const uint8_t* src, uint8_t* dst, int32_t srcLen, int32_t dstLen);
int32_t decodeLZQKFormat2(const uint8_t* src, uint8_t* dst, int32_t srcLen, int32_t dstLen);

// The result the decoder would give for dstLen bytes, without writing any:
// so a size that a stream's head declares is checked against what the
// stream produces before anything is allocated for it. Same conditions as
// the decoders.
int32_t measureLZQKFormat3(const uint8_t* src, int32_t srcLen, int32_t dstLen);
int32_t measureLZQKFormat2(const uint8_t* src, int32_t srcLen, int32_t dstLen);

// Capacity the encoder needs for n input bytes.
int64_t lzqkBound(int64_t n);

// Encoder failure: its hash table could not be allocated.
constexpr int32_t kLZQKEncodeNoMemory = -1;

// Compresses n bytes at src into dst (format 3). Returns the packed size,
// 0 for n <= 0 or when dstCap is below lzqkBound(n), or kLZQKEncodeNoMemory.
int32_t encodeLZQK(const uint8_t* src, int32_t n, uint8_t* dst, int64_t dstCap);

namespace lzqk_detail {
// Allocation of the encoder's hash table (plain heap memory); tests replace it
// to exercise the out-of-memory path.
extern void* (*allocTable)(uint64_t bytes);
extern void (*freeTable)(void* table);
} // namespace lzqk_detail

} // namespace dax
