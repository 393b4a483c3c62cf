#pragma once
// Sample conversion between the stored forms of audio files (integer PCM of
// 8 to 32 bits, IEEE floats of 32 and 64 bits, either byte order) and 64-bit
// floating-point values, plus the triangular dither of the writer. Pure
// functions over byte spans: no allocation, no state beyond the dither words.
#include <cstdint>

namespace dax {

// How one stored sample looks. Integers are scaled by their container size
// (`physicalBits`), so 24 valid bits in a 32-bit container read as 32-bit.
struct WaveSampleLayout {
    bool isFloat = false;
    int32_t physicalBits = 16;
    bool isLittleEndian = true;
    bool isUnsigned8 = true;   // 8-bit samples are offset binary (0x80 = zero)
};

// Converts n samples of one channel into dst[0..n-1]. src points at the
// channel's bytes in the first frame; frames lie stride bytes apart.
void waveDecodeSamples(const WaveSampleLayout& layout, const uint8_t* src, int32_t stride,
                       int32_t n, double* dst);

// One dither generator: three 64-bit words.
struct WaveDitherState {
    uint64_t w0 = 0, w1 = 0, w2 = 0;
};

// Seeds a generator from one draw c of the process-wide random state, so that
// every channel of every file gets its own noise sequence.
void waveSeedDither(WaveDitherState& state, uint64_t c);

// One generator step: the difference of two uniform 32-bit numbers scaled to
// (-1, 1), a triangular distribution of two least significant bits width.
// Inline: it runs once per written integer sample.
inline double waveDitherNext(WaveDitherState& state)
{
    const uint64_t m = state.w0 * (2 * state.w1 + 1);
    const uint64_t r = (m << 32) | (m >> 32);
    state.w1 = state.w1 + m + 0x5555555555555555ull;
    state.w2 = state.w2 + r + 0xAAAAAAAAAAAAAAAAull;
    state.w0 = m ^ state.w2;
    const uint64_t v = r ^ state.w1;
    const int64_t diff = int64_t(v & 0xFFFFFFFFull) - int64_t(v >> 32);
    return double(diff) * (1.0 / 4294967296.0);
}

// What the writer stores for each sample.
struct WaveEncodeLayout {
    bool isFloat = false;
    int32_t physicalBits = 16;
    int64_t fullScale = 32768;   // 2^(realBits - 1)
    int32_t padShift = 0;        // physicalBits - realBits
};

// Converts n values into one channel of little-endian frames stride bytes
// apart. Integers get one dither step per sample, are rounded half away from
// zero, shifted into the container and clipped; floats are stored as they are.
void waveEncodeSamples(const WaveEncodeLayout& layout, const double* src, int32_t n,
                       uint8_t* dst, int32_t stride, WaveDitherState* dither);

// The 80-bit IEEE extended number of AIFF sample rates (big-endian bytes).
// An exponent of 0x7FFF gives infinity whatever the mantissa.
double waveExtended80ToDouble(const uint8_t bytes[10]);

} // namespace dax
