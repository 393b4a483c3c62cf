#include "Other/TileCompose.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace dax;

namespace {

void fill(CLinearBitmap& bitmap, const IntRect& r, uint8_t red, uint8_t green, uint8_t blue)
{
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
            uint8_t* p = bitmap.pixelAt(x, y);
            p[0] = red;
            p[1] = green;
            p[2] = blue;
            p[3] = 255;
        }
}

// Draws red for the current look and blue for the target look, and keeps
// the order of the looks it was asked for.
struct Painter {
    std::vector<TileLook> looks;
    std::vector<const CLinearBitmap*> targets;
    static void draw(void* context, RenderTile& tile, TileLook look) {
        static_cast<Painter*>(context)->looks.push_back(look);
        static_cast<Painter*>(context)->targets.push_back(tile.target);
        if (look == TileLook::current)
            fill(*tile.target, tile.clip, 200, 0, 0);
        else
            fill(*tile.target, tile.clip, 0, 0, 200);
    }
};

struct Fixture {
    RenderTile tile;
    Fixture() {
        EXPECT_EQ(tile.blit.setSize(8, 8, true), nullptr);
        fill(tile.blit, tile.blit.bounds(), 0, 100, 0);
        tile.target = &tile.blit;
        tile.clip = {2, 2, 4, 4};
    }
    uint32_t at(int32_t x, int32_t y) const {
        const uint8_t* p = tile.blit.pixelAt(x, y);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
};

// bg blended with a solid colour at opacity, through the bitmap's own rule.
uint32_t blended(uint8_t r, uint8_t g, uint8_t b, double opacity)
{
    CLinearBitmap dst, src;
    EXPECT_EQ(dst.setSize(1, 1, true), nullptr);
    EXPECT_EQ(src.setSize(1, 1, true), nullptr);
    fill(dst, dst.bounds(), 0, 100, 0);
    fill(src, src.bounds(), r, g, b);
    dst.blendRect(src, dst.bounds(), opacity);
    const uint8_t* p = dst.pixels;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

} // namespace

TEST(TileCompose, OpacityThreshold)
{
    Fixture direct;
    Painter painter;
    composeViewInTile(direct.tile, 0.99, -1.0, &Painter::draw, &painter);
    EXPECT_EQ(direct.at(3, 3), 200u);
    EXPECT_EQ(direct.at(1, 1), 100u << 8); // outside the clip
    ASSERT_EQ(painter.targets.size(), 1u);
    EXPECT_EQ(painter.targets[0], &direct.tile.blit); // drawn in place, no copy
    EXPECT_EQ(direct.tile.target, &direct.tile.blit);

    Fixture faded;
    composeViewInTile(faded.tile, 0.989, -1.0, &Painter::draw, &painter);
    EXPECT_EQ(faded.at(3, 3), blended(200, 0, 0, 0.989));
    EXPECT_NE(faded.at(3, 3), 200u);
    EXPECT_EQ(faded.at(1, 1), 100u << 8);
    EXPECT_EQ(faded.tile.target, &faded.tile.blit);
}

TEST(TileCompose, CrossFadeDrawsOnlyTheLooksThatShow)
{
    struct Case {
        double morph;
        std::vector<TileLook> looks;
        uint32_t expected;
    } cases[] = {
        // At 0.005 only the current look shows, blended in with 0.995.
        {0.005, {TileLook::current}, blended(200, 0, 0, 0.995)},
        {0.995, {TileLook::target}, blended(0, 0, 200, 0.995)},
    };
    for (const Case& c : cases) {
        Fixture f;
        Painter painter;
        composeViewInTile(f.tile, 1.0, c.morph, &Painter::draw, &painter);
        EXPECT_EQ(painter.looks, c.looks);
        EXPECT_EQ(f.at(3, 3), c.expected);
    }
}

TEST(TileCompose, FadeInsideOpacity)
{
    Fixture f;
    Painter painter;
    composeViewInTile(f.tile, 0.5, 0.5, &Painter::draw, &painter);
    EXPECT_EQ(painter.looks, (std::vector<TileLook> {TileLook::current, TileLook::target}));
    const uint32_t px = f.at(3, 3);
    // Some of each look and of the background.
    EXPECT_GT(px & 0xFF, 0u);
    EXPECT_GT((px >> 8) & 0xFF, 0u);
    EXPECT_GT((px >> 16) & 0xFF, 0u);
    EXPECT_EQ(f.at(6, 6), 100u << 8);
}

// Threads composing translucent views at once each get copies of their own:
// every tile ends as one composed alone.
TEST(TileCompose, ThreadsComposeWithCopiesOfTheirOwn)
{
    Fixture alone;
    Painter painter;
    composeViewInTile(alone.tile, 0.5, 0.3, &Painter::draw, &painter);
    const uint32_t expected = alone.at(3, 3);

    constexpr int kThreads = 4;
    std::vector<Fixture> fixtures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&fixtures, t] {
            Painter own;
            for (int i = 0; i < 200; ++i) {
                fill(fixtures[t].tile.blit, fixtures[t].tile.blit.bounds(), 0, 100, 0);
                composeViewInTile(fixtures[t].tile, 0.5, 0.3, &Painter::draw, &own);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const Fixture& f : fixtures) {
        EXPECT_EQ(f.at(3, 3), expected);
        EXPECT_EQ(f.at(1, 1), 100u << 8);
    }
}

namespace {

// Bytes that vary in every channel, so that each blend rounds differently.
void pattern(CLinearBitmap& bitmap, const IntRect& r, uint32_t seed)
{
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
            uint8_t* p = bitmap.pixelAt(x, y);
            for (uint32_t k = 0; k < 4; ++k)
                p[k] = uint8_t((uint32_t(x) * 37u + uint32_t(y) * 101u + k * 59u) * (seed | 1u) >> 3);
        }
}

std::vector<uint8_t> bytesOf(const CLinearBitmap& bitmap)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < bitmap.height; ++y)
        out.insert(out.end(), bitmap.pixelAt(0, y), bitmap.pixelAt(0, y) + size_t(bitmap.width) * 4);
    return out;
}

// Draws a pattern; with a child, composes it over the middle of its own
// pixels at half opacity, as a view drawing views of its own does.
struct PatternPainter {
    bool child = false;
    std::vector<const CLinearBitmap*> targets;
    static void draw(void* context, RenderTile& tile, TileLook look)
    {
        auto* self = static_cast<PatternPainter*>(context);
        self->targets.push_back(tile.target);
        pattern(*tile.target, tile.clip, look == TileLook::current ? 7u : 13u);
        if (!self->child)
            return;
        PatternPainter inner;
        const IntRect clip = tile.clip;
        tile.clip = IntRect {clip.x + 1, clip.y + 1, clip.width - 2, clip.height - 2};
        composeViewInTile(tile, 0.5, -1.0, &PatternPainter::drawChild, &inner);
        tile.clip = clip;
    }
    static void drawChild(void*, RenderTile& tile, TileLook) { pattern(*tile.target, tile.clip, 29u); }
};

} // namespace

// A bitmap faded towards the pixels below it is byte for byte the blend of
// those pixels towards it, at every opacity, the two ends included (a blend
// too faint keeps what lay below, a near-opaque one the drawn pixels).
TEST(TileCompose, FadeOverEqualsTheBlendOntoWhatLiesBelow)
{
    const double opacities[] = {0.0039, 0.004, 0.013, 0.25, 0.5, 0.7, 0.93, 0.996, 0.9962};
    const IntRect rect {3, 2, 37, 5};
    for (const double opacity : opacities) {
        CLinearBitmap under, drawn, want;
        ASSERT_EQ(under.setSize(48, 9, true), nullptr);
        ASSERT_EQ(drawn.setSize(48, 9, true), nullptr);
        pattern(under, under.bounds(), 3u);
        pattern(drawn, drawn.bounds(), 11u);
        want.copyFrom(under);
        want.blendRect(drawn, rect, opacity);
        // Outside rect the drawn bitmap keeps its own pixels.
        CLinearBitmap outside;
        outside.copyFrom(drawn);
        outside.copyRect(want, rect);
        drawn.fadeOver(under, rect, opacity);
        EXPECT_EQ(bytesOf(drawn), bytesOf(outside)) << opacity;
    }
}

// Where the tile names the pixels below a view, a translucent view draws on
// the tile itself and ends with the same bytes as through a copy; a view it
// draws inside blends over its pixels, not the background's.
TEST(TileCompose, ViewOverKnownPixelsDrawsInPlaceWithTheSameBytes)
{
    struct Case {
        const char* name;
        double opacity, morph;
        bool child;
        bool inPlace;
    };
    const Case cases[] = {
        {"translucent", 0.6, -1.0, false, true},
        {"faint", 0.02, -1.0, false, true},
        {"with a view inside", 0.6, -1.0, true, true},
        {"cross-fading", 0.6, 0.4, false, false},
        {"opaque", 1.0, -1.0, false, true},
    };
    for (const Case& c : cases) {
        Fixture copied, inPlace;
        pattern(copied.tile.blit, copied.tile.blit.bounds(), 5u);
        pattern(inPlace.tile.blit, inPlace.tile.blit.bounds(), 5u);
        CLinearBitmap background;
        background.copyFrom(inPlace.tile.blit);
        PatternPainter a, b;
        a.child = b.child = c.child;
        composeViewInTile(copied.tile, c.opacity, c.morph, &PatternPainter::draw, &a);
        inPlace.tile.underPixels = &background;
        composeViewInTile(inPlace.tile, c.opacity, c.morph, &PatternPainter::draw, &b);
        EXPECT_EQ(bytesOf(inPlace.tile.blit), bytesOf(copied.tile.blit)) << c.name;
        EXPECT_EQ(inPlace.tile.underPixels, nullptr) << c.name;
        EXPECT_EQ(inPlace.tile.target, &inPlace.tile.blit) << c.name;
        ASSERT_FALSE(b.targets.empty()) << c.name;
        EXPECT_EQ(b.targets[0] == &inPlace.tile.blit, c.inPlace) << c.name;
    }
}
