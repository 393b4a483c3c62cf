#include "Core/Streams/LZQK.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace dax;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const Bytes& in)
{
    Bytes out(size_t(lzqkBound(int64_t(in.size()))));
    int32_t n = encodeLZQK(in.data(), int32_t(in.size()), out.data(), int64_t(out.size()));
    EXPECT_GE(n, 0);
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

int32_t decode(const Bytes& packed, Bytes& out)
{
    if ((packed[0] >> 4) == 2)
        return decodeLZQKFormat2(packed.data(), out.data(), int32_t(packed.size()), int32_t(out.size()));
    return decodeLZQKFormat3(packed.data(), out.data(), int32_t(packed.size()), int32_t(out.size()));
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes r;
    for (const Bytes& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

} // namespace

TEST(LZQKEncoder, ShortInputsAreOnePaddedLiteralBlock)
{
    EXPECT_EQ(encode({0xAB}), (Bytes{0x35, 0x01, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0}));
    Bytes nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(encode(nine), concat({{0x35, 0x09}, nine}));
    Bytes fifteen(15, 0x77);
    EXPECT_EQ(encode(fifteen), concat({{0x35, 0x0F}, fifteen}));
}

TEST(LZQKEncoder, SixteenDistinctBytesAreOneLongLiteral)
{
    Bytes in(16);
    for (int i = 0; i < 16; ++i)
        in[i] = uint8_t(i);
    EXPECT_EQ(encode(in), concat({{0x35, 0x00, 0x00}, in}));
}

TEST(LZQKEncoder, SixtyFourZeroBytes)
{
    Bytes expected = concat({{0x35, 0x49}, Bytes(9, 0), {0x95, 0x00, 0x9E, 0x04, 0x1F, 0x06, 0x09}, Bytes(9, 0)});
    ASSERT_EQ(expected.size(), 27u);
    EXPECT_EQ(encode(Bytes(64, 0)), expected);
}

TEST(LZQKEncoder, EmptyInputAndShortDestinationProduceNothing)
{
    uint8_t dst[64];
    EXPECT_EQ(encodeLZQK(nullptr, 0, dst, sizeof dst), 0);
    Bytes in(100, 1);
    EXPECT_EQ(encodeLZQK(in.data(), 100, dst, lzqkBound(100) - 1), 0);
}

TEST(LZQKEncoder, BoundFormula)
{
    EXPECT_EQ(lzqkBound(0), 16);
    EXPECT_EQ(lzqkBound(-5), 16);
    EXPECT_EQ(lzqkBound(1), 1 + 2 * 1 - 0 + 16);
    EXPECT_EQ(lzqkBound(21), 21 + 2 * ((21 - 5 + 15) / 16) - 1 + 16);
    EXPECT_EQ(lzqkBound(1000000), 1000000 + 2 * ((1000000 - 5 * 47619 + 15) / 16) - 47619 + 16);
}

TEST(LZQKEncoder, ReportsTableAllocationFailure)
{
    auto saved = lzqk_detail::allocTable;
    lzqk_detail::allocTable = [](uint64_t) -> void* { return nullptr; };
    Bytes in(1000, 3);
    Bytes out(size_t(lzqkBound(1000)));
    EXPECT_EQ(encodeLZQK(in.data(), 1000, out.data(), int64_t(out.size())), kLZQKEncodeNoMemory);
    // Short inputs need no table.
    EXPECT_EQ(encodeLZQK(in.data(), 10, out.data(), int64_t(out.size())), 12);
    lzqk_detail::allocTable = saved;
}

// Round trips over many sizes and kinds of data; every output stays within
// the bound and decodes to the input.
TEST(LZQKCodec, RoundTripsWithinBound)
{
    std::mt19937 rng(1234);
    auto makeData = [&](int kind, size_t n) {
        Bytes d(n);
        switch (kind) {
        case 0: for (auto& b : d) b = uint8_t(rng()); break;              // incompressible
        case 1: for (auto& b : d) b = uint8_t(rng() % 4); break;          // small alphabet
        case 2: for (size_t i = 0; i < n; ++i) d[i] = uint8_t(i % 251 ? i / 7 : rng()); break;
        default: {
            // Text-like: words repeated at many distances.
            static const char* words[] = {"spectral ", "harmonic ", "band ", "gain ", "drive ", "mix "};
            size_t i = 0;
            while (i < n) {
                const char* w = words[rng() % 6];
                for (; *w && i < n; ++w) d[i++] = uint8_t(*w);
            }
        }
        }
        return d;
    };
    std::vector<size_t> sizes{1, 2, 8, 9, 10, 15, 16, 17, 20, 24, 25, 31, 32, 63, 64, 65, 100, 255, 1000, 4096, 20000, 70000};
    for (int kind = 0; kind < 4; ++kind) {
        for (size_t n : sizes) {
            Bytes in = makeData(kind, n);
            Bytes packed = encode(in);
            ASSERT_LE(int64_t(packed.size()), lzqkBound(int64_t(n))) << "kind " << kind << " n " << n;
            ASSERT_GE(packed.size(), 11u);
            Bytes out(n);
            ASSERT_EQ(decode(packed, out), int32_t(n)) << "kind " << kind << " n " << n;
            ASSERT_EQ(out, in) << "kind " << kind << " n " << n;
        }
    }
}

TEST(LZQKCodec, LongRunsAndFarMatchesRoundTrip)
{
    // A block repeated far apart exercises two- and three-byte offsets and
    // the carried offset bits.
    std::mt19937 rng(99);
    Bytes chunk(3000);
    for (auto& b : chunk) b = uint8_t(rng());
    Bytes in;
    for (int i = 0; i < 40; ++i) {
        in.insert(in.end(), chunk.begin(), chunk.end());
        Bytes noise(size_t(rng() % 5000));
        for (auto& b : noise) b = uint8_t(rng());
        in.insert(in.end(), noise.begin(), noise.end());
    }
    in.insert(in.end(), 100000, 0x55);
    Bytes packed = encode(in);
    EXPECT_LT(packed.size(), in.size() / 2);
    Bytes out(in.size());
    ASSERT_EQ(decode(packed, out), int32_t(in.size()));
    EXPECT_EQ(out, in);
}

// Decoder result codes on hand-made streams.
TEST(LZQKDecoder, ResultCodes)
{
    struct Case {
        const char* what;
        Bytes stream;
        int32_t expectedSize;
        int32_t result;
    };
    const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes pad9(9, 0);
    std::vector<Case> cases{
        {"shorter than 10 bytes", {0x35, 0x01, 0xAA, 0, 0, 0, 0, 0, 0}, 1, kLZQKStreamTooShort},
        {"exactly 10 bytes holds no block", Bytes{0x35, 0x01, 0xAA, 0, 0, 0, 0, 0, 0, 0}, 1, kLZQKOutputShort},
        {"one literal", {0x35, 0x01, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
        // The literal's two top bits are the low bits of the next offset, so
    // a reference after it codes offset = literal bits | (field << 2).
    // Literal of 8 bytes, then a reference of offset 4: below 8.
        {"offset below 8", concat({{0x35, 0x08}, eight, {0x51, 0x00}, pad9}), 13, kLZQKInvalidOffset},
        // Offset 9 after 8 bytes of output.
        {"offset beyond output", concat({{0x35, 0x48}, eight, {0x91, 0x00}, pad9}), 13, kLZQKInvalidOffset},
        // Offset 8, length 5: 13 bytes; two more expected.
        {"ends two bytes short", concat({{0x35, 0x08}, eight, {0x91, 0x00}, pad9}), 15, kLZQKOutputShort},
        {"reference fits exactly", concat({{0x35, 0x08}, eight, {0x91, 0x00}, pad9}), 13, 13},
        {"reference past the expected size", concat({{0x35, 0x08}, eight, {0x91, 0x00}, pad9}), 11, kLZQKOutputOverrun},
        {"literal past the expected size", {0x35, 0x02, 0xAA, 0xBB, 0, 0, 0, 0, 0, 0, 0}, 1, kLZQKOutputOverrun},
        // A long literal whose count runs past the end of the stream.
        {"cut inside the last literal", concat({{0x35, 0x00, 0x05}, Bytes(16, 7)}), 21, kLZQKStreamTooShort},
        {"two literal blocks in a row", concat({{0x35, 0x08}, eight, {0x01, 0x09}, pad9}), 9, kLZQKInvalidOffset},
    };
    for (const Case& c : cases) {
        Bytes out(size_t(c.expectedSize));
        EXPECT_EQ(decodeLZQKFormat3(c.stream.data(), out.data(), int32_t(c.stream.size()), c.expectedSize), c.result)
            << c.what;
        // Walked without writing, the stream gives the same result.
        EXPECT_EQ(measureLZQKFormat3(c.stream.data(), int32_t(c.stream.size()), c.expectedSize), c.result) << c.what;
    }
}

TEST(LZQKDecoder, OverrunFillsOutputUpToExpectedSize)
{
    Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    Bytes stream = concat({{0x35, 0x08}, eight, {0x91, 0x00}, Bytes(9, 0)});
    Bytes out(11, 0xEE);
    ASSERT_EQ(decodeLZQKFormat3(stream.data(), out.data(), int32_t(stream.size()), 11), kLZQKOutputOverrun);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3}));
}

TEST(LZQKDecoder, EncodedStreamCutShortFails)
{
    Bytes in(5000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t((i * i) >> 5);
    Bytes packed = encode(in);
    Bytes out(in.size());
    for (size_t cut = 1; cut < 40; ++cut) {
        Bytes shorter(packed.begin(), packed.end() - cut);
        EXPECT_LT(decodeLZQKFormat3(shorter.data(), out.data(), int32_t(shorter.size()), int32_t(out.size())), 0);
    }
}

TEST(LZQKDecoder, Format2Stream)
{
    // Format 2, mref 4: literal of 8 bytes (top bits 0), then a reference
    // with one offset byte: field = (0 << 2) | 2, offset 0 | (2 << 2) = 8,
    // length 4 - 1 + 3 = 6,
    // then the short 6-byte tail that the decoder never reads as blocks.
    Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    Bytes stream = concat({{0x24, 0x08}, eight, {0x93, 0x00}, Bytes(6, 0)});
    Bytes out(14);
    ASSERT_EQ(decodeLZQKFormat2(stream.data(), out.data(), int32_t(stream.size()), 14), 14);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6}));

    // Long length form: one byte B (255 adds a second byte).
    Bytes longRef = concat({{0x24, 0x08}, eight, {0x90, 0x00, 0xFF, 0x03}, Bytes(6, 0)});
    int32_t len = 4 + 15 + 255 + 3;
    Bytes out2(size_t(8 + len));
    ASSERT_EQ(decodeLZQKFormat2(longRef.data(), out2.data(), int32_t(longRef.size()), 8 + len), 8 + len);
    for (int i = 0; i < 8 + len; ++i)
        ASSERT_EQ(out2[i], eight[i % 8]);

    EXPECT_EQ(decodeLZQKFormat2(stream.data(), out.data(), 6, 14), kLZQKStreamTooShort);
}

// Corrupted streams: every result is the expected size or a negative code,
// and nothing is read or written out of bounds (checked by the sanitizer build).
TEST(LZQKDecoder, CorruptedStreamsNeverOverrun)
{
    std::mt19937 rng(7);
    Bytes in(3000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i % 97 < 50 ? i / 13 : rng() % 8);
    const Bytes packed = encode(in);
    for (int iter = 0; iter < 3000; ++iter) {
        Bytes s = packed;
        int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f)
            s[rng() % s.size()] ^= uint8_t(1u << (rng() % 8));
        if (iter % 3 == 0)
            s.resize(1 + rng() % s.size());
        if (iter % 2)
            s[0] = uint8_t((s[0] & 0x0F) | 0x20); // the format 2 decoder too
        // Exact-size heap copies let the sanitizer see any stray access.
        std::unique_ptr<uint8_t[]> src(new uint8_t[s.size()]);
        std::memcpy(src.get(), s.data(), s.size());
        int32_t outLen = int32_t(in.size()) + int32_t(rng() % 64) - 32;
        std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(outLen)]);
        int32_t r = (s[0] >> 4) == 2 ? decodeLZQKFormat2(src.get(), out.get(), int32_t(s.size()), outLen)
                                     : decodeLZQKFormat3(src.get(), out.get(), int32_t(s.size()), outLen);
        ASSERT_TRUE(r == outLen || (r >= kLZQKOutputShort && r <= kLZQKStreamTooShort)) << r;
        // The walk that checks a record's size before its block exists
        // agrees with the decoder on every stream.
        const int32_t walked = (s[0] >> 4) == 2 ? measureLZQKFormat2(src.get(), int32_t(s.size()), outLen)
                                                : measureLZQKFormat3(src.get(), int32_t(s.size()), outLen);
        ASSERT_EQ(walked, r) << "iteration " << iter;
    }
}
