// Thousands of mutated image sets and fonts fed to the readers: each must
// either read into a set whose layers are safe to scale and draw, or fail
// with an error chain. Under the sanitizer build any read outside a buffer
// shows up. The payload is mutated before it is compressed (so the
// mutations reach the layer reader), and the outer stream after.
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "Other/Font.h"
#include "support/ErrorText.h"
#include "support/ImageSetBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

// A layer coded by the framework's own coder, stored as it is.
LayerSpec codedLayer(int32_t w, int32_t h, int32_t bpp)
{
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(bpp));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 53 / 7) % 3 == 0 ? 0 : i * 29);
    CImageLayer coded;
    coded.setup(1, w, h, -2, 3, 2.0, 0.0, 0, 0, 0, bpp, -1, pixels.data(), 8 * bpp);
    coded.encodeAlphaRuns(pixels.data(), 8 * bpp);
    LayerSpec l;
    l.width = w, l.height = h, l.bytesPerPixel = bpp, l.coded = 1, l.slot = 1;
    l.pixels.assign(coded.data.data, coded.data.data + coded.data.size);
    return l;
}

std::vector<Bytes> seedPayloads()
{
    std::vector<Bytes> out;
    ImageSpec a, b, c;
    a.number = 1;
    a.layers = {rawLayer(5, 4, 1, 90), rawLayer(3, 3, 4, 200)};
    a.layers[1].offsetX = -4, a.layers[1].anchor = 10;
    b.number = 7;
    b.layers = {codedLayer(9, 5, 4), rawLayer(2, 6, 2, 17)};
    c.number = 164;
    c.layers = {codedLayer(6, 7, 1)};
    c.layers[0].advance = 9.0;
    out.push_back(payloadBytes({{"", 1, 7}, {"Knob", 7, 7}}, {a, b, c}));
    ImageSpec d;
    d.number = 2;
    d.layers = {codedLayer(12, 3, 2)};
    out.push_back(payloadBytes({}, {d, c}));
    return out;
}

// One random change: flip bits, set a byte to an edge value, cut, insert or
// repeat a span.
void mutate(Bytes& b, std::mt19937& rng)
{
    if (b.empty())
        return;
    auto pick = [&](size_t n) { return size_t(rng() % (n ? n : 1)); };
    switch (rng() % 6) {
    case 0:
        b[pick(b.size())] ^= uint8_t(1u << (rng() % 8));
        break;
    case 1: {
        const uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE};
        b[pick(b.size())] = edges[rng() % 6];
        break;
    }
    case 2:
        b.erase(b.begin() + long(pick(b.size())), b.end());
        break;
    case 3:
        b.insert(b.begin() + long(pick(b.size())), uint8_t(rng()));
        break;
    case 4: {
        const size_t at = pick(b.size()), len = 1 + pick(8);
        if (at + len <= b.size())
            b.insert(b.begin() + long(at), b.begin() + long(at), b.begin() + long(at + len));
        break;
    }
    default: {
        // A 16-bit field set to an extreme.
        const size_t at = pick(b.size() - 1);
        const uint16_t v = rng() % 2 ? 0x8000 : 0x7FFF;
        b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
        break;
    }
    }
}

// Uses a set that was read the way the views do: every layer scaled (small
// ones only, to keep the run short) and the set written again.
void exercise(CImageSet& set)
{
    for (int32_t n = 0; n < set.imageCount(); ++n) {
        CImage* image = set.imageAt(n);
        for (int32_t i = 0; image && i < image->layerCount(); ++i) {
            CImageLayer* layer = image->layer(i);
            if (int64_t(layer->width) * layer->height > 4096)
                continue;
            for (double scale : {1.0, 2.0, 3.0})
                ASSERT_NE(layer->getScaled(scale), nullptr);
        }
    }
    CWriteSeqBuffer out;
    EXPECT_EQ(messageOf(set.write(out)), "");
}

template <class Read>
int32_t runMutations(const std::vector<Bytes>& seeds, int32_t rounds, uint32_t seed, Read&& read)
{
    std::mt19937 rng(seed);
    int32_t accepted = 0;
    for (int32_t r = 0; r < rounds; ++r) {
        Bytes b = seeds[size_t(r) % seeds.size()];
        const int32_t changes = 1 + int32_t(rng() % 4);
        for (int32_t k = 0; k < changes; ++k)
            mutate(b, rng);
        accepted += read(b) ? 1 : 0;
    }
    return accepted;
}

bool readSet(const Bytes& stream)
{
    CImageSet set;
    CMemoryReaderStatic in(stream.data(), int32_t(stream.size()));
    ErrorChain* e = set.read(in);
    if (e) {
        freeErrorChain(e);
        EXPECT_EQ(set.imageCount(), 0);
        return false;
    }
    exercise(set);
    return true;
}

bool readFont(const Bytes& stream)
{
    CFont font;
    CMemoryReaderStatic in(stream.data(), int32_t(stream.size()));
    ErrorChain* e = font.read(in);
    if (e) {
        freeErrorChain(e);
        EXPECT_EQ(font.imageCount(), 0);
        EXPECT_EQ(font.ascent, 0.0);
        return false;
    }
    exercise(font);
    return true;
}

const double kMetrics[4] = {12.0, 3.0, 0.0, 9.0};

} // namespace

TEST(ImageSetFuzz, MutatedPayloadsReadOrFail)
{
    const std::vector<Bytes> payloads = seedPayloads();
    const int32_t accepted = runMutations(payloads, 2000, 11, [](const Bytes& p) { return readSet(setStream(p)); });
    // Some mutations keep the set well formed (a changed pixel, slot or
    // offset); most do not.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 2000);
}

TEST(ImageSetFuzz, MutatedStreamsReadOrFail)
{
    std::vector<Bytes> sets;
    for (const Bytes& p : seedPayloads())
        sets.push_back(setStream(p));
    runMutations(sets, 2000, 23, readSet);
}

TEST(ImageSetFuzz, MutatedFontsReadOrFail)
{
    std::vector<Bytes> fonts;
    for (const Bytes& p : seedPayloads())
        fonts.push_back(fontStream(setStream(p), kMetrics));
    runMutations(fonts, 2000, 37, readFont);
    const std::vector<Bytes> payloads = seedPayloads();
    runMutations(payloads, 1000, 41, [](const Bytes& p) { return readFont(fontStream(setStream(p), kMetrics)); });
}
