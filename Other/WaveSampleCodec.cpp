/*
 * Converts between stored audio samples and doubles in which full scale is 1.0. For decoding, the
 * byte order and then the sample form are each chosen once per call, so the loop that walks src by
 * stride has neither choice left to make. Encoding chooses the container width the same way, and
 * its integer path scales, dithers, rounds, shifts and clips in that order. The only state carried
 * from call to call is the caller's dither words, which waveSeedDither fills and integer encoding
 * advances by one step per sample.
 */
#include "Other/WaveSampleCodec.h"
#include "Core/Memory/ByteOrder.h"

#include <cmath>
#include <cstring>

namespace dax {

namespace {

// The byte order is a template argument so that each inner loop is a plain
// load-convert-store without a branch per sample.
template <bool Little>
void decodeFloat32(const uint8_t* src, int32_t stride, int32_t n, double* dst)
{
    for (int32_t k = 0; k < n; ++k, src += stride) {
        uint32_t bits = loadU32(src, Little);
        float f;
        // Copying the bits reinterprets them without breaking the aliasing rules. Values beyond
        // 1.0, infinities and not-a-number pass through unclipped.
        std::memcpy(&f, &bits, 4);
        dst[k] = f;
    }
}

template <bool Little>
void decodeFloat64(const uint8_t* src, int32_t stride, int32_t n, double* dst)
{
    for (int32_t k = 0; k < n; ++k, src += stride) {
        uint64_t bits = loadU64(src, Little);
        std::memcpy(&dst[k], &bits, 8);
    }
}

template <bool Little>
void decodeInt16(const uint8_t* src, int32_t stride, int32_t n, double* dst)
{
    // A power of two, so the scaling is exact: -32768 becomes -1.0 and 32767 becomes 32767/32768,
    // just under 1.0.
    const double s = 1.0 / 32768.0;
    for (int32_t k = 0; k < n; ++k, src += stride)
        dst[k] = int16_t(loadU16(src, Little)) * s;
}

template <bool Little>
void decodeInt24(const uint8_t* src, int32_t stride, int32_t n, double* dst)
{
    const double s = 1.0 / 8388608.0;
    for (int32_t k = 0; k < n; ++k, src += stride) {
        // Little-endian bytes 00 00 80 give u = 0x800000; the shifts below turn that into
        // -8388608, which scales to -1.0.
        uint32_t u = Little ? (uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16)
                            : (uint32_t(src[2]) | uint32_t(src[1]) << 8 | uint32_t(src[0]) << 16);
        // Sign-extend from the most significant stored byte.
        int32_t v = int32_t(u << 8) >> 8;
        dst[k] = v * s;
    }
}

template <bool Little>
void decodeInt32(const uint8_t* src, int32_t stride, int32_t n, double* dst)
{
    // A double holds 53 significant bits, so no 32-bit sample loses precision here.
    const double s = 1.0 / 2147483648.0;
    for (int32_t k = 0; k < n; ++k, src += stride)
        dst[k] = int32_t(loadU32(src, Little)) * s;
}

template <bool Little>
void decodeAny(const WaveSampleLayout& layout, const uint8_t* src, int32_t stride, int32_t n,
               double* dst)
{
    // A float layout of any width but 32 is read as eight bytes per sample.
    if (layout.isFloat) {
        if (layout.physicalBits == 32) decodeFloat32<Little>(src, stride, n, dst);
        else decodeFloat64<Little>(src, stride, n, dst);
        return;
    }
    // Widths other than 8, 16 and 24 fall to the default and read four bytes per sample.
    switch (layout.physicalBits) {
    case 8: {
        const double s = 1.0 / 128.0;
        // Offset binary: 0 becomes -1.0, 128 becomes 0.0 and 255 becomes 127/128.
        if (layout.isUnsigned8) {
            for (int32_t k = 0; k < n; ++k, src += stride) dst[k] = (int32_t(*src) - 128) * s;
        } else {
            for (int32_t k = 0; k < n; ++k, src += stride) dst[k] = int8_t(*src) * s;
        }
        break;
    }
    case 16: decodeInt16<Little>(src, stride, n, dst); break;
    case 24: decodeInt24<Little>(src, stride, n, dst); break;
    default: decodeInt32<Little>(src, stride, n, dst); break;
    }
}

// The 64-bit value with its two 32-bit halves swapped.
inline uint64_t swapHalves(uint64_t x) { return (x << 32) | (x >> 32); }

// The same two constants that waveDitherNext adds to w2 and w1 in each step; the seeding below
// depends on them matching.
constexpr uint64_t kA = 0xAAAAAAAAAAAAAAAAull;
constexpr uint64_t k5 = 0x5555555555555555ull;

// Keeps the low bytes of the two's complement value, low byte first: -2 is stored as FE FF.
inline void store16(uint8_t* p, int32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

inline void store24(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

// Values are first held to twice the full scale (beyond which every result
// clips anyway), so not-a-number and huge inputs never reach an integer
// conversion that overflows; rounding is half away from zero.
template <int Bits>
void encodeInts(const WaveEncodeLayout& layout, const double* src, int32_t n, uint8_t* dst, int32_t stride,
                WaveDitherState* dither)
{
    // With 20 real bits in a 24-bit container, fullScale is 524288 and padShift is 4. An input of
    // -1.0 becomes -524288, then -8388608, which is exactly lo; 1.0 becomes 8388608 and is clipped
    // to hi, 8388607.
    const double scale = double(layout.fullScale);
    const double limit = 2.0 * scale;
    const int32_t shift = layout.padShift;
    constexpr int64_t hi = (int64_t(1) << (Bits - 1)) - 1;
    constexpr int64_t lo = -(int64_t(1) << (Bits - 1));
    for (int32_t k = 0; k < n; ++k, dst += stride) {
        // The dither is added after scaling, so its size is counted in steps of the real bits, not
        // of the container. A null pointer adds nothing.
        double y = src[k] * scale + (dither ? waveDitherNext(*dither) : 0.0);
        // The negated comparison is also true for not-a-number, which y != y then tells apart from
        // a value that is too low.
        if (!(y >= -limit)) y = y != y ? 0.0 : -limit;
        else if (y > limit) y = limit;
        // For y = -2.5, q is -2 and frac is -0.5, giving -3. Adding 0.5 before truncating would
        // instead round the largest double below 0.5 up to 1.
        int64_t q = int64_t(y);   // toward zero, then the half step away from it
        const double frac = y - double(q);
        q += int64_t(frac >= 0.5) - int64_t(frac <= -0.5);
        // A multiplication, because shifting a negative value left was undefined before C++20.
        q = q * (int64_t(1) << shift);
        const int32_t v = int32_t(q < lo ? lo : q > hi ? hi : q);
        // Eight-bit output is offset binary, so -128 is stored as 0 and 0 as 128.
        if constexpr (Bits == 8) *dst = uint8_t(v + 128);
        else if constexpr (Bits == 16) store16(dst, v);
        else if constexpr (Bits == 24) store24(dst, v);
        else storeU32LE(dst, uint32_t(v));
    }
}

} // namespace

void waveDecodeSamples(const WaveSampleLayout& layout, const uint8_t* src, int32_t stride,
                       int32_t n, double* dst)
{
    // An empty or negative count leaves dst untouched.
    if (n <= 0) return;
    if (layout.isLittleEndian) decodeAny<true>(layout, src, stride, n, dst);
    else decodeAny<false>(layout, src, stride, n, dst);
}

void waveSeedDither(WaveDitherState& state, uint64_t c)
{
    // The products m1 to m4 are four steps of waveDitherNext written out with their outputs
    // dropped, starting from w1 = c + 0x5555555555555556, w2 = a + kA and w0 = n ^ w2. Sums wrap
    // modulo 2^64 by design; the constants are folded, so the "- 1" terms come from kA + kA
    // wrapping to k5 - 1. The same c gives the same sequence.
    const uint64_t n = c + 1;
    const uint64_t a = swapHalves(n);
    const uint64_t m1 = (n ^ (a + kA)) * (2 * c + 0xAAAAAAAAAAAAAAADull);
    uint64_t t = a + k5;
    const uint64_t x = m1 ^ (swapHalves(m1) + t - 1);
    uint64_t u = c + m1;
    const uint64_t m2 = x * (2 * u + 0x5555555555555557ull);
    t = t + swapHalves(m1) + kA - 1 + swapHalves(m2);
    u = u + m2;
    const uint64_t m3 = (m2 ^ t) * (2 * u + 1);
    t = t + kA + swapHalves(m3);
    u = u + k5 + m3;
    const uint64_t m4 = (m3 ^ t) * (2 * u + 1);
    t = t + kA + swapHalves(m4);
    u = u + k5 + m4;
    state.w0 = m4 ^ t;
    state.w1 = u;
    state.w2 = t;
}


void waveEncodeSamples(const WaveEncodeLayout& layout, const double* src, int32_t n,
                       uint8_t* dst, int32_t stride, WaveDitherState* dither)
{
    if (n <= 0) return;
    // Floats skip scaling, clipping and dither, so the generator does not advance for them.
    if (layout.isFloat) {
        if (layout.physicalBits == 32) {
            for (int32_t k = 0; k < n; ++k, dst += stride) {
                float f = float(src[k]);
                std::memcpy(dst, &f, 4);
            }
        } else {
            for (int32_t k = 0; k < n; ++k, dst += stride) std::memcpy(dst, &src[k], 8);
        }
        return;
    }
    switch (layout.physicalBits) {
    case 8: encodeInts<8>(layout, src, n, dst, stride, dither); break;
    case 16: encodeInts<16>(layout, src, n, dst, stride, dither); break;
    case 24: encodeInts<24>(layout, src, n, dst, stride, dither); break;
    default: encodeInts<32>(layout, src, n, dst, stride, dither); break;
    }
}

double waveExtended80ToDouble(const uint8_t b[10])
{
    const bool negative = (b[0] & 0x80) != 0;
    // The 15-bit exponent is biased by 16383, and the 64-bit mantissa carries its integer bit
    // explicitly. The top bit of hi therefore weighs 2^(e - 16383), which makes the unit of hi
    // 2^(e - 16414) and that of lo 2^(e - 16446).
    const int32_t e = int32_t(b[0] & 0x7F) * 256 + b[1];
    const uint32_t hi = uint32_t(b[2]) << 24 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 8 | b[5];
    const uint32_t lo = uint32_t(b[6]) << 24 | uint32_t(b[7]) << 16 | uint32_t(b[8]) << 8 | b[9];
    double value;
    // For 44100 the bytes start 40 0E AC 44: e is 16398 and hi is 0xAC440000, so hi times 2^-16
    // gives 44100.
    if (e == 0 && hi == 0 && lo == 0) value = 0.0;
    else if (e == 0x7FFF) value = HUGE_VAL;
    else value = std::ldexp(double(hi), e - 16414) + std::ldexp(double(lo), e - 16446);
    return negative ? -value : value;
}

} // namespace dax
