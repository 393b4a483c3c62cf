/*
 * Checks the conversion between raw sample bytes and doubles in both directions, along with the
 * dither source and the 80-bit float reader. Decoding is compared with hand-made bytes whose
 * values are exact in a double, so equality is used throughout. Encoding draws on a dither state
 * that must be seeded first; tests then accept a range of one step, or pass no state to get one
 * fixed result. The two small helpers treat their data as a single packed channel, while one test
 * sets the stride by hand.
 */
#include "Other/WaveSampleCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace dax;

namespace {

// The stride equals the sample width, so samples lie back to back. Bytes left over after the last
// whole sample are dropped by the division.
std::vector<double> decode(const WaveSampleLayout& layout, const std::vector<uint8_t>& bytes)
{
    const int32_t width = layout.physicalBits / 8;
    std::vector<double> out(bytes.size() / width);
    waveDecodeSamples(layout, bytes.data(), width, int32_t(out.size()), out.data());
    return out;
}

} // namespace

TEST(WaveSampleCodec, EightBitWaveIsOffsetBinaryAndAiffIsSigned)
{
    WaveSampleLayout wave{false, 8, true, true};
    // Offset binary puts zero at 0x80: (255 - 128) / 128 = 0.9921875.
    EXPECT_EQ(decode(wave, {0x00, 0x80, 0xFF}), (std::vector<double>{-1.0, 0.0, 0.9921875}));
    WaveSampleLayout aiff{false, 8, false, false};
    // The same bytes read as two's complement: 0x80 is -128, and 0xFF is -1, which gives -1 / 128
    // = -0.0078125.
    EXPECT_EQ(decode(aiff, {0x00, 0x80, 0xFF}), (std::vector<double>{0.0, -1.0, -0.0078125}));
}

TEST(WaveSampleCodec, IntegerWidthsAndByteOrders)
{
    struct Case {
        int32_t bits;
        bool little;
        std::vector<uint8_t> bytes;
        std::vector<double> values;
    };
    const Case cases[] = {
        {16, true, {0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00}, {32767.0 / 32768, -1.0, 1.0 / 32768}},
        {16, false, {0x7F, 0xFF, 0x80, 0x00, 0xFF, 0xFF}, {32767.0 / 32768, -1.0, -1.0 / 32768}},
        {24, true, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}, {8388607.0 / 8388608, -1.0}},
        {24, false, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, {8388607.0 / 8388608, -2.0 / 8388608}},
        {32, true, {0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00}, {-1.0, 256.0 / 2147483648.0}},
        {32, false, {0x40, 0x00, 0x00, 0x00}, {0.5}},
    };
    for (const Case& c : cases) {
        WaveSampleLayout layout{false, c.bits, c.little, true};
        EXPECT_EQ(decode(layout, c.bytes), c.values) << c.bits << (c.little ? " LE" : " BE");
    }
}

TEST(WaveSampleCodec, FloatsInBothByteOrders)
{
    float f = -0.375f;
    uint8_t le[4];
    // The bytes in memory serve as the little-endian form, so the test relies on a little-endian
    // host. Reversing them gives the other order.
    std::memcpy(le, &f, 4);
    std::vector<uint8_t> be32{le[3], le[2], le[1], le[0]};
    EXPECT_EQ(decode({true, 32, true, true}, {le[0], le[1], le[2], le[3]}), std::vector<double>{-0.375});
    EXPECT_EQ(decode({true, 32, false, true}, be32), std::vector<double>{-0.375});

    double d = 0.1234567890123;
    uint8_t le8[8];
    std::memcpy(le8, &d, 8);
    std::vector<uint8_t> l(le8, le8 + 8), b(l.rbegin(), l.rend());
    EXPECT_EQ(decode({true, 64, true, true}, l), std::vector<double>{d});
    EXPECT_EQ(decode({true, 64, false, true}, b), std::vector<double>{d});
}

TEST(WaveSampleCodec, StrideSelectsOneChannelOfInterleavedFrames)
{
    // Two 16-bit channels: left 1, 2, 3; right -1, -2, -3.
    const int16_t frames[] = {1, -1, 2, -2, 3, -3};
    double right[3];
    // Starting 2 bytes in picks the right channel, and a stride of 4 steps over a whole frame each
    // time.
    waveDecodeSamples({false, 16, true, true}, reinterpret_cast<const uint8_t*>(frames) + 2, 4, 3, right);
    EXPECT_EQ(right[0] * 32768, -1);
    EXPECT_EQ(right[2] * 32768, -3);
}

TEST(WaveSampleCodec, Extended80SampleRates)
{
    struct Case {
        uint8_t bytes[10];
        double value;
    };
    // The first two bytes are the sign and an exponent biased by 16383, the other eight the
    // mantissa. For 44100, 0x400E - 16383 = 15, and the mantissa 0xAC44 in the top 16 bits stands
    // for 44100 / 2^15, so the product is 44100.
    const Case cases[] = {
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100.0},
        {{0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 96000.0},
        {{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000.0},
        {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -44100.0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {{0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        // The low mantissa word counts too: 1 + 2^-63.
        {{0x40, 0x3E, 0x80, 0, 0, 0, 0, 0, 0, 1}, std::ldexp(1.0, 63) + 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(waveExtended80ToDouble(c.bytes), c.value);
    const uint8_t inf[10] = {0x7F, 0xFF, 0x12, 0x34, 0, 0, 0, 0, 0, 9};
    // The top exponent gives infinity even though the mantissa is not zero, a pattern that would
    // otherwise mean NaN.
    EXPECT_TRUE(std::isinf(waveExtended80ToDouble(inf)));
    EXPECT_GT(waveExtended80ToDouble(inf), 0);
}

TEST(WaveSampleCodec, DitherIsTriangularWithinOneLsbEachSide)
{
    WaveDitherState s;
    // A fixed seed makes the statistics the same on each run. With 200000 draws the mean has a
    // standard error of about 0.001, well inside the 0.01 allowed.
    waveSeedDither(s, 12345);
    const int n = 200000;
    double sum = 0, sumSq = 0;
    int centre = 0, outer = 0;
    for (int i = 0; i < n; ++i) {
        double d = waveDitherNext(s);
        ASSERT_GT(d, -1.0);
        ASSERT_LT(d, 1.0);
        sum += d;
        sumSq += d * d;
        if (std::fabs(d) < 0.5) ++centre;
        else ++outer;
    }
    // A triangle over (-1, 1): mean 0, variance 1/6, three quarters of the
    // mass within half an LSB of zero.
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(sumSq / n, 1.0 / 6.0, 0.01);
    EXPECT_NEAR(double(centre) / n, 0.75, 0.01);
}

TEST(WaveSampleCodec, DitherSeedsGiveDistinctSequences)
{
    WaveDitherState a, b, a2;
    waveSeedDither(a, 1);
    waveSeedDither(b, 2);
    waveSeedDither(a2, 1);
    int same = 0;
    for (int i = 0; i < 100; ++i) {
        double x = waveDitherNext(a), y = waveDitherNext(b);
        // The third state shares the first one's seed and is advanced in step with it, so the
        // values must be identical.
        EXPECT_EQ(x, waveDitherNext(a2));
        if (x == y) ++same;
    }
    // A few chance matches between different seeds are tolerated.
    EXPECT_LT(same, 5);
}

namespace {

// T has to be as wide as the container, except that 24-bit samples need a 32-bit T. The seed fixes
// the dither, so a call can be repeated exactly.
template <class T>
std::vector<T> encodeInts(const WaveEncodeLayout& layout, const std::vector<double>& in, uint64_t seed)
{
    WaveDitherState d;
    waveSeedDither(d, seed);
    std::vector<uint8_t> bytes(in.size() * (layout.physicalBits / 8));
    waveEncodeSamples(layout, in.data(), int32_t(in.size()), bytes.data(), layout.physicalBits / 8, &d);
    std::vector<T> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (layout.physicalBits == 24) {
            const uint8_t* p = &bytes[i * 3];
            // Moving the 24 bits to the top and back down copies the sign bit: 0xFFFFFF becomes
            // 0xFFFFFF00 and then -1.
            out[i] = T(int32_t((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) << 8) >> 8);
        } else {
            std::memcpy(&out[i], &bytes[i * sizeof(T)], sizeof(T));
        }
    }
    return out;
}

} // namespace

TEST(WaveSampleCodec, EncodeClipsAndDithersSixteenBit)
{
    const WaveEncodeLayout layout{false, 16, 32768, 0};
    for (uint64_t seed = 0; seed < 50; ++seed) {
        std::vector<int16_t> v = encodeInts<int16_t>(layout, {1.0, -1.0, 0.0, 5.0, -5.0, NAN}, seed);
        EXPECT_EQ(v[0], 32767);
        // -32768 plus dither rounds to between -32769 and -32767, and clipping removes the lowest.
        EXPECT_TRUE(v[1] == -32768 || v[1] == -32767) << v[1];
        EXPECT_LE(std::abs(v[2]), 1);
        EXPECT_EQ(v[3], 32767);
        EXPECT_EQ(v[4], -32768);
        // NaN is encoded as silence, so just the dither remains.
        EXPECT_LE(std::abs(v[5]), 1);
    }
}

TEST(WaveSampleCodec, EncodeEightBitIsOffsetBinary)
{
    const WaveEncodeLayout layout{false, 8, 128, 0};
    for (uint64_t seed = 0; seed < 50; ++seed) {
        std::vector<uint8_t> v = encodeInts<uint8_t>(layout, {0.0, 1.0, -1.0}, seed);
        EXPECT_GE(v[0], 127);
        EXPECT_LE(v[0], 129);
        EXPECT_EQ(v[1], 255);
        // -1.0 maps to 0, and dither can lift it to 1 but not push it below.
        EXPECT_LE(v[2], 1);
    }
}

TEST(WaveSampleCodec, EncodeShiftsValidBitsIntoTheContainer)
{
    // 24 valid bits in 32-bit containers: values move up by 8 bits.
    const WaveEncodeLayout layout{false, 32, 8388608, 8};
    std::vector<int32_t> v = encodeInts<int32_t>(layout, {0.5, -1.0, 1.0}, 7);
    EXPECT_NEAR(v[0], 4194304 * 256, 256);
    EXPECT_EQ(v[0] % 256, 0);
    // One step of the 24-bit value is 256 in the container.
    EXPECT_TRUE(v[1] == INT32_MIN || v[1] == INT32_MIN + 256);
    EXPECT_EQ(v[2], 2147483647);   // 8388608 << 8 clips to the 32-bit range
    std::vector<int32_t> w = encodeInts<int32_t>({false, 24, 8388608, 0}, {0.25}, 7);
    EXPECT_NEAR(w[0], 2097152, 1);
}

TEST(WaveSampleCodec, EncodeFloatsUnchangedWithoutDither)
{
    const std::vector<double> in{0.5, -2.5, 1e-30};
    uint8_t bytes[24];
    // A float layout takes no scale or shift, so both are 0. The -2.5 coming back unchanged shows
    // that floats are not clipped.
    waveEncodeSamples({true, 64, 0, 0}, in.data(), 3, bytes, 8, nullptr);
    std::vector<double> back(3);
    waveDecodeSamples({true, 64, true, true}, bytes, 8, 3, back.data());
    EXPECT_EQ(back, in);
    waveEncodeSamples({true, 32, 0, 0}, in.data(), 3, bytes, 4, nullptr);
    waveDecodeSamples({true, 32, true, true}, bytes, 4, 3, back.data());
    EXPECT_EQ(back[0], 0.5);
    EXPECT_EQ(back[1], -2.5);
    // 1e-30 has no exact 32-bit form, so the expected value goes through the same narrowing.
    EXPECT_EQ(back[2], double(1e-30f));
}

TEST(WaveSampleCodec, EncodeRoundsHalfAwayFromZero)
{
    // Without dither: y = x * 32768 rounded half away from zero, then clipped.
    const double lsb = 1.0 / 32768;
    // The halves on both sides of zero tell this rule from rounding to even, which would turn 0.5
    // into 0 and -2.5 into -2. The huge and infinite inputs must be clipped before they are turned
    // into integers.
    const std::vector<double> in{0.5 * lsb, -0.5 * lsb, 1.5 * lsb, -2.5 * lsb, 0.49999 * lsb, 1e300, -1e300, -INFINITY};
    uint8_t bytes[16];
    waveEncodeSamples({false, 16, 32768, 0}, in.data(), 8, bytes, 2, nullptr);
    int16_t v[8];
    std::memcpy(v, bytes, 16);
    EXPECT_EQ(std::vector<int16_t>(v, v + 8), (std::vector<int16_t>{1, -1, 2, -3, 0, 32767, -32768, -32768}));
}
