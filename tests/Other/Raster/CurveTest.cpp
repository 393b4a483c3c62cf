#include "Other/Brush.h"
#include "Other/LinearBitmap.h"

#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dax;
using daxtest::pixel;
using daxtest::rgba;

namespace {

struct Curve {
    std::vector<CurvePoint> points, lower;
    CColor colors;
    SpanFillOp op;
    explicit Curve(std::vector<CurvePoint> p, int r = 255, int g = 255, int b = 255) : points(std::move(p))
    {
        colors.setLinear(r, g, b);
        op.points = points.data();
        op.count = int32_t(points.size());
        op.colors = &colors;
        op.colorIndex = 255;
    }
};

// The tiled-fill tests' area: a gradient over rows 10 .. 110 with its knee
// at the given position, the edge at 0.3 of the knee's value, opacity 0.7.
void setTiledFill(Curve& c, bool alpha, bool softEdge, double kneePosition)
{
    c.op.alphaMode = alpha;
    c.op.softEdge = softEdge;
    c.op.gradientTop = 10;
    c.op.gradientHeight = 100;
    c.op.kneePosition = kneePosition;
    c.op.edgeValue = 0.3;
    c.op.opacity = 0.7;
}

using Routine = SpanFillOp::Routine;
const Routine everyRoutine[] = {&CLinearBitmap::drawNothing, &CLinearBitmap::strokePolyline,
    &CLinearBitmap::strokeGraphCurve, &CLinearBitmap::drawHairlinePolyline, &CLinearBitmap::drawGraphColumns,
    &CLinearBitmap::fillGraphArea};

// No row marked and no coverage byte left.
bool allRowsEmpty(const StrokeMask& m)
{
    for (int32_t r = 0; r < m.rows; ++r) {
        if (m.rowBlocks[r] != 0)
            return false;
    }
    for (int64_t i = 0; i < int64_t(m.stride) * m.rows; ++i) {
        if (m.buffer[i] != 0)
            return false;
    }
    return true;
}

} // namespace

TEST(Curves, FewerThanTwoPointsDrawNothing)
{
    CLinearBitmap blank;
    ASSERT_EQ(blank.setSize(8, 8, true), nullptr);
    for (int32_t n : {0, 1}) {
        Curve c({{2, 2}});
        c.op.count = n;
        c.op.brush = CBrush::getShared(2);
        c.op.gradientHeight = 10;
        for (Routine r : everyRoutine) {
            CLinearBitmap b;
            ASSERT_EQ(b.setSize(8, 8, true), nullptr);
            (b.*r)(c.op, 0, 0, b.bounds());
            EXPECT_EQ(daxtest::pixelHash(b), daxtest::pixelHash(blank));
        }
    }
}

TEST(Curves, StrokeOutsideTheTileLeavesBitmapAndMaskUntouched)
{
    Curve c({{-50, -50}, {-30, -40}, {200, -60}, {300, 300}});
    c.op.brush = CBrush::getShared(3);
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(16, 12, true), nullptr);
    daxtest::paint(b, 1, 2, 3, 4);
    const uint64_t before = daxtest::pixelHash(b);
    // A first stroke inside leaves coverage in the mask.
    Curve inside({{2, 2}, {10, 8}});
    inside.op.brush = c.op.brush;
    b.strokePolyline(inside.op, 0, 0, b.bounds());
    ASSERT_NE(b.strokeMask, nullptr);
    EXPECT_FALSE(allRowsEmpty(*b.strokeMask));
    daxtest::paint(b, 1, 2, 3, 4);
    b.strokePolyline(c.op, 0, 0, b.bounds());
    EXPECT_EQ(daxtest::pixelHash(b), before);
    EXPECT_TRUE(allRowsEmpty(*b.strokeMask));
}

TEST(Curves, MaskBytesAndOpacity)
{
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(4, 1, true), nullptr);
    StrokeMask m;
    m.resize(4, 1);
    m.coverRow(16, 16, 20);
    const uint8_t bytes[4] = {2, 3, 255, 128};
    std::memcpy(m.rowBytes(16) + 16, bytes, 4);
    CColor white;
    white.setLinear(255, 255, 255);
    for (int32_t id : daxtest::runnableKernelSets()) {
        daxtest::ForcedKernelSet forced(id);
        daxtest::paint(b, 0, 0, 0, 0);
        m.compositeInto(b, b.bounds(), &white, 255, 1.0);
        EXPECT_EQ(pixel(b, 0, 0), rgba(0, 0, 0, 0)) << daxtest::setName(id);
        EXPECT_EQ(pixel(b, 1, 0)[0], (255 * 3 * 128 + 16384) >> 15);
        EXPECT_EQ(pixel(b, 2, 0), rgba(254, 254, 254, 254));
        // Opacity 0.5 gives k = 64.
        daxtest::paint(b, 0, 0, 0, 0);
        m.compositeInto(b, b.bounds(), &white, 255, 0.5);
        EXPECT_EQ(pixel(b, 3, 0)[0], (255 * 128 * 64 + 16384) >> 15);
    }
}

// The emptying composite of graph strokes: the pixels as compositeInto
// gives them, and no coverage left anywhere, also in rows and columns the
// clip leaves out and when the opacity draws nothing (what is left would
// show in the next tile's stroke).
TEST(Curves, CompositeAndEmptyLeavesNoCoverage)
{
    const std::vector<CurvePoint> points = {{-6, 3}, {9, 14}, {30, 2}, {44, 26}};
    const CBrush& brush = *CBrush::getShared(3);
    CColor white;
    white.setLinear(255, 255, 255);
    struct Case {
        IntRect clip;
        double opacity;
    };
    for (const Case c : {Case {{0, 0, 40, 24}, 1.0}, Case {{5, 4, 12, 9}, 0.7}, Case {{0, 0, 40, 24}, 0.0},
             Case {{50, 50, 4, 4}, 1.0}}) {
        CLinearBitmap kept, emptied;
        ASSERT_EQ(kept.setSize(40, 24, true), nullptr);
        ASSERT_EQ(emptied.setSize(40, 24, true), nullptr);
        StrokeMask a, b;
        a.resize(40, 24);
        b.resize(40, 24);
        a.stampPolyline(brush, points.data(), int32_t(points.size()), 0, 0);
        b.stampPolyline(brush, points.data(), int32_t(points.size()), 0, 0);
        ASSERT_FALSE(allRowsEmpty(b));
        a.compositeInto(kept, c.clip, &white, 255, c.opacity);
        b.compositeAndEmpty(emptied, c.clip, &white, 255, c.opacity);
        EXPECT_EQ(daxtest::pixelHash(emptied), daxtest::pixelHash(kept)) << c.clip.x << " " << c.opacity;
        EXPECT_TRUE(allRowsEmpty(b)) << c.clip.x << " " << c.opacity;
    }
}

// A mask fitted to another bitmap size lays the rows out in what it holds
// when that is enough: a stroke's coverage left in it must not show up in
// the new rows.
TEST(Curves, MaskResizedHoldsNoOldCoverage)
{
    const std::vector<CurvePoint> points = {{-4, 20}, {60, 2}, {70, 40}};
    const CBrush& brush = *CBrush::getShared(5.5);
    StrokeMask m;
    m.resize(80, 48);
    const uint8_t* held = m.buffer;
    struct Size {
        int32_t width, height;
    };
    for (const Size size : {Size {30, 40}, Size {80, 10}, Size {17, 17}}) {
        m.stampPolyline(brush, points.data(), int32_t(points.size()), 0, 0);
        ASSERT_FALSE(allRowsEmpty(m));
        m.resize(size.width, size.height);
        EXPECT_EQ(m.buffer, held) << size.width << " x " << size.height;
        EXPECT_TRUE(allRowsEmpty(m)) << size.width << " x " << size.height;
    }
    // More than it holds: new, empty rows.
    m.stampPolyline(brush, points.data(), int32_t(points.size()), 0, 0);
    m.resize(200, 100);
    EXPECT_EQ(m.stride * int64_t(m.rows), m.bufferCapacity);
    EXPECT_TRUE(allRowsEmpty(m));
}

TEST(Curves, HairlineEndPixelInTheLastColumn)
{
    // White over black at 0.5: a pixel drawn twice shows 191, once 127.
    Curve c({{0.5, 2.5}, {9.5, 2.5}, {9.5, 6.5}});
    c.op.opacity = 0.5;
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(10, 8, true), nullptr);
    b.drawHairlinePolyline(c.op, 0, 0, b.bounds());
    EXPECT_EQ(pixel(b, 0, 2)[0], 127);
    EXPECT_EQ(pixel(b, 5, 2)[0], 127);
    EXPECT_EQ(pixel(b, 9, 2)[0], 191); // end pixel in the last column, then the next start
    EXPECT_EQ(pixel(b, 9, 4)[0], 127);
    EXPECT_EQ(pixel(b, 9, 6)[0], 127); // the last end pixel, drawn once by the final step
    EXPECT_EQ(pixel(b, 9, 7)[0], 0);
    EXPECT_EQ(pixel(b, 9, 2)[3], 0); // three bytes only
    // Opaque: the colour, fourth byte 255 along the segments.
    CLinearBitmap o;
    ASSERT_EQ(o.setSize(10, 8, true), nullptr);
    c.op.opacity = 1.0;
    o.drawHairlinePolyline(c.op, 0, 0, o.bounds());
    EXPECT_EQ(pixel(o, 4, 2), rgba(255, 255, 255, 255));
    EXPECT_EQ(pixel(o, 9, 6), rgba(255, 255, 255, 0));
}

TEST(Curves, GraphColumnSpans)
{
    Curve c({{0.2, 10}, {1.7, 13}, {2.1, 13}, {3.0, 9}});
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(4, 20, true), nullptr);
    b.drawGraphColumns(c.op, 0, 0, b.bounds());
    auto rows = [&](int32_t x) {
        std::vector<int32_t> r;
        for (int32_t y = 0; y < 20; ++y) {
            if (pixel(b, x, y)[0])
                r.push_back(y);
        }
        return r;
    };
    // (10, 13): column k rows 10-11, column k + 1 rows 12-13.
    EXPECT_EQ(rows(0), (std::vector<int32_t> {10, 11}));
    EXPECT_EQ(rows(1), (std::vector<int32_t> {12, 13}));
    // Equal, then falling by 4: a = 2; column 2 rows 12-13, column 3 rows 9-11.
    EXPECT_EQ(rows(2), (std::vector<int32_t> {12, 13}));
    EXPECT_EQ(rows(3), (std::vector<int32_t> {9, 10, 11}));
}

TEST(Curves, ColourAreaGradient)
{
    // Gradient from row 5 (edge value 1.35) to its knee at row 15 (0.85).
    Curve c({{0, 2}, {1, 2}, {2, 2}, {3, 2}}, 200, 100, 40);
    c.op.gradientTop = 5;
    c.op.gradientHeight = 10;
    c.op.kneePosition = 1;
    c.op.edgeValue = 1.35;
    c.op.kneeValue = 0.85;
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(4, 30, true), nullptr);
    b.fillGraphArea(c.op, 0, 0, b.bounds());
    EXPECT_EQ(pixel(b, 1, 5), rgba(255, 135, 54, 255));
    for (int32_t y : {15, 16, 22, 29})
        EXPECT_EQ(pixel(b, 2, y), rgba(170, 85, 34, 255)) << y;
    EXPECT_EQ(pixel(b, 1, 10), rgba(220, 110, 44, 255));
    EXPECT_EQ(pixel(b, 1, 2), rgba(0, 0, 0, 0));
    // The same, drawn tile by tile, gives the same rows.
    CLinearBitmap t;
    ASSERT_EQ(t.setSize(4, 10, true), nullptr);
    t.fillGraphArea(c.op, 0, -12, t.bounds());
    EXPECT_EQ(pixel(t, 1, 3), rgba(170, 85, 34, 255));
    EXPECT_EQ(pixel(t, 1, 0), pixel(b, 1, 12));
}

TEST(Curves, AlphaAreaFillsTowardsTheKnee)
{
    // Knee at row 10 (position 0.5 of a 20-row gradient), values 1 throughout.
    auto area = [&](double y) {
        CLinearBitmap b;
        Curve c({{0, y}, {1, y}, {2, y}});
        c.op.alphaMode = true;
        c.op.gradientHeight = 20;
        c.op.kneePosition = 0.5;
        EXPECT_EQ(b.setSize(3, 20, true), nullptr);
        b.fillGraphArea(c.op, 0, 0, b.bounds());
        std::vector<int32_t> rows;
        for (int32_t r = 0; r < 20; ++r) {
            if (pixel(b, 1, r)[0])
                rows.push_back(r);
        }
        return rows;
    };
    // Above the knee: from below the curve's row down to the knee row.
    EXPECT_EQ(area(4), (std::vector<int32_t> {5, 6, 7, 8, 9}));
    // Below it: from the knee row down to the curve's row.
    EXPECT_EQ(area(15), (std::vector<int32_t> {10, 11, 12, 13, 14, 15}));
}

TEST(Curves, PointsThatAreNotNumbersAreDropped)
{
    const double huge = 1e300;
    Curve c({{NAN, 1}, {1, 1}, {2, INFINITY}, {3, 3}, {huge, -huge}, {5, 5}, {6, NAN}});
    c.op.brush = CBrush::getShared(2);
    c.op.gradientHeight = 8;
    c.op.kneePosition = 1;
    c.op.softEdge = true;
    c.op.hasLowerCurve = true;
    c.lower = {{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}};
    c.op.lowerPoints = c.lower.data();
    for (Routine r : everyRoutine) {
        CLinearBitmap b;
        ASSERT_EQ(b.setSize(8, 8, true), nullptr);
        (b.*r)(c.op, 0, 0, b.bounds());
        (b.*r)(c.op, 2147483647, -2147483647 - 1, b.bounds());
        (b.*r)(c.op, 0, 0, IntRect {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647});
    }
    // The graph columns of the finite points still draw; the others are gaps.
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(8, 8, true), nullptr);
    b.drawGraphColumns(c.op, 0, 0, b.bounds());
    EXPECT_EQ(pixel(b, 1, 1)[0], 255);
    EXPECT_EQ(pixel(b, 3, 3)[0], 255);
    EXPECT_EQ(pixel(b, 5, 5)[0], 255);
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(pixel(b, 2, y)[0], 0) << y;
}

TEST(Curves, GraphBlockExtentsSkipPointsThatAreNotNumbers)
{
    std::vector<CurvePoint> points;
    for (int32_t i = 0; i < 130; ++i)
        points.push_back({double(i), double(i % 7 + 10 * (i / 64))});
    points[5].y = NAN;
    points[70] = {INFINITY, -1000};           // not finite: its y does not count
    points[128].y = points[129].y = INFINITY; // a block without a finite point
    ASSERT_EQ(graphBoundsEntries(130), 6);
    EXPECT_EQ(graphBoundsEntries(64), 2);
    EXPECT_EQ(graphBoundsEntries(0), 0);
    std::vector<double> bounds(6);
    computeGraphBounds(points.data(), 130, bounds.data());
    EXPECT_EQ(bounds, (std::vector<double> {0, 6, 10, 16, 16777216.0, -16777216.0}));
}

// A curve over several blocks, drawn tile by tile, gives the same pixels
// with its block extents as with its points scanned: tiles it passes far
// from are left alone either way.
TEST(Curves, GraphStrokeTilesAlikeWithAndWithoutBlockExtents)
{
    std::vector<CurvePoint> points;
    for (int32_t i = 0; i < 300; ++i)
        points.push_back({double(i), 40 + 35 * std::sin(i * 0.03) + (i > 200 ? 30.0 : 0.0)});
    Curve c(points);
    c.op.brush = CBrush::getShared(2.5);
    std::vector<double> bounds(size_t(graphBoundsEntries(300)));
    computeGraphBounds(c.points.data(), 300, bounds.data());
    CLinearBitmap scanned, blocked;
    ASSERT_EQ(scanned.setSize(300, 120, true), nullptr);
    ASSERT_EQ(blocked.setSize(300, 120, true), nullptr);
    for (int32_t ty = 0; ty < 120; ty += 20) {
        for (int32_t tx = 0; tx < 300; tx += 50) {
            const IntRect tile {tx, ty, 50, 20};
            c.op.pointBounds = nullptr;
            scanned.strokeGraphCurve(c.op, 0, 0, tile);
            c.op.pointBounds = bounds.data();
            blocked.strokeGraphCurve(c.op, 0, 0, tile);
        }
    }
    EXPECT_EQ(daxtest::pixelHash(blocked), daxtest::pixelHash(scanned));
    EXPECT_NE(daxtest::pixelHash(blocked), 0u);
    // Column 52 is drawn only around the curve's row (about 75).
    EXPECT_EQ(pixel(blocked, 52, 5)[0], 0);
    EXPECT_GT(pixel(blocked, 52, 74)[0] + pixel(blocked, 52, 75)[0], 0);
}

// Steep curves (spikes of many stamps, long segments) stroked by tiles:
// the stamps a tile cannot show are left out, and every other stamp lands
// where it lands when the curve is stroked whole into the same mask, for
// brushes of every stamping path, tiles that are bitmaps of their own
// (drawn with an offset) and clips inside one bitmap, at subpixel offsets.
TEST(Curves, GraphStrokeLeavesOutOnlyStampsTheTileCannotShow)
{
    std::vector<CurvePoint> points;
    for (int32_t i = 0; i < 260; ++i) {
        const double spike = i % 9 == 4 ? (i % 2 ? 95.0 : -90.0) : 0.0;
        points.push_back({i + 0.37, 60.3 + 48 * std::sin(i * 0.31) + spike});
    }
    std::vector<double> bounds(size_t(graphBoundsEntries(260)));
    computeGraphBounds(points.data(), 260, bounds.data());
    struct Case {
        double diameter;
        int32_t tileW, tileH;
        bool ownBitmap;
    };
    // Diameters: brush sizes 2 to 6 (the unrolled stamps) and a wide brush
    // (the general stamp).
    const Case cases[] = {{1, 40, 16, true}, {2.5, 50, 20, false}, {3, 33, 7, true}, {4, 64, 32, true},
        {5, 26, 11, false}, {9, 48, 24, true}, {9, 30, 9, false}};
    for (const Case& k : cases) {
        Curve c(points, 200, 220, 90);
        c.op.brush = CBrush::getShared(k.diameter);
        int32_t drawn = 0;
        for (int32_t ty = 0; ty < 120; ty += k.tileH) {
            for (int32_t tx = 0; tx < 260; tx += k.tileW) {
                // A tile of its own is drawn at the origin with the curve
                // moved; a clip lies inside a bitmap bigger than it.
                const int32_t dx = k.ownBitmap ? -tx : 0, dy = k.ownBitmap ? -ty : 0;
                const int32_t w = k.ownBitmap ? k.tileW : 260, h = k.ownBitmap ? k.tileH : 120;
                const IntRect clip = k.ownBitmap ? IntRect {0, 0, w, h} : IntRect {tx, ty, k.tileW, k.tileH};
                CLinearBitmap whole, left, blank;
                ASSERT_EQ(whole.setSize(w, h, true), nullptr);
                ASSERT_EQ(left.setSize(w, h, true), nullptr);
                ASSERT_EQ(blank.setSize(w, h, true), nullptr);
                c.op.pointBounds = nullptr;
                whole.strokeGraphCurve(c.op, dx, dy, clip);
                c.op.pointBounds = bounds.data();
                left.strokeGraphCurve(c.op, dx, dy, clip);
                ASSERT_EQ(daxtest::pixelHash(left), daxtest::pixelHash(whole))
                    << "diameter " << k.diameter << " tile " << tx << ", " << ty;
                drawn += daxtest::pixelHash(whole) != daxtest::pixelHash(blank);
            }
        }
        EXPECT_GT(drawn, 0) << k.diameter;
    }
}

// An area fill drawn into tile bitmaps with its block extents (tiles it
// cannot reach skipped before any point is read) gives the pixels of the
// same tiles drawn from its points: a wavy curve and flat ones just below
// and above a tile's edge, the knee inside, above and below the curve,
// alpha and colour fills, with and without the soft edge.
TEST(Curves, GraphFillTilesAlikeWithAndWithoutBlockExtents)
{
    constexpr int32_t W = 300, H = 120, TW = 50, TH = 20;
    struct Case {
        double flatRow; // 0: the wavy curve
        bool alpha;
        bool softEdge;
        double kneePosition; // of a gradient over rows 10 .. 110
    };
    const Case cases[] = {{0, true, true, 0.4}, {0, true, false, 0.4}, {0, true, true, 0.0}, {0, true, true, 1.0},
        {0, false, true, 0.4}, {0, false, false, 0.9}, {40.3, true, true, 0.9}, {59.6, true, true, 0.0},
        {40.3, false, true, 0.9}, {39.4, true, true, 0.2}};
    for (const Case& k : cases) {
        std::vector<CurvePoint> points;
        for (int32_t i = 0; i < W; ++i) {
            const double wave = 50 + 28 * std::sin(i * 0.04) + (i > 200 ? 25.0 : 0.0) + (i % 37 == 0 ? 9.5 : 0.0);
            points.push_back({double(i), k.flatRow > 0 ? k.flatRow : wave});
        }
        std::vector<double> bounds(size_t(graphBoundsEntries(W)));
        computeGraphBounds(points.data(), W, bounds.data());
        Curve c(points, 40, 200, 220);
        setTiledFill(c, k.alpha, k.softEdge, k.kneePosition);
        CLinearBitmap cleared;
        ASSERT_EQ(cleared.setSize(TW, TH, true), nullptr);
        int32_t drawn = 0, untouched = 0;
        for (int32_t ty = 0; ty < H; ty += TH) {
            for (int32_t tx = 0; tx < W; tx += TW) {
                CLinearBitmap scanned, blocked;
                ASSERT_EQ(scanned.setSize(TW, TH, true), nullptr);
                ASSERT_EQ(blocked.setSize(TW, TH, true), nullptr);
                c.op.pointBounds = nullptr;
                scanned.fillGraphArea(c.op, -tx, -ty, scanned.bounds());
                c.op.pointBounds = bounds.data();
                blocked.fillGraphArea(c.op, -tx, -ty, blocked.bounds());
                ASSERT_EQ(daxtest::pixelHash(blocked), daxtest::pixelHash(scanned))
                    << "row " << k.flatRow << " alpha " << k.alpha << " soft " << k.softEdge << " knee "
                    << k.kneePosition << " tile " << tx << ", " << ty;
                (daxtest::pixelHash(scanned) == daxtest::pixelHash(cleared) ? untouched : drawn) += 1;
            }
        }
        EXPECT_GT(drawn, 0);
        EXPECT_GT(untouched, 0);
    }
}

// A fill drawn tile by tile shows what it shows drawn whole: a column's soft
// edge ramps the same way in the tiles its span crosses, wherever the knee
// lies. The gradient's rows may round one step apart from tile to tile.
TEST(Curves, GraphFillDrawnInTilesEqualsTheFillDrawnWhole)
{
    constexpr int32_t W = 300, H = 120, TW = 50, TH = 20;
    struct Case {
        bool alpha;
        double kneePosition; // of a gradient over rows 10 .. 110
    };
    const Case cases[] = {{true, 0.0}, {true, 0.4}, {true, 0.9}, {false, 0.0}, {false, 0.4}, {false, 0.9}};
    std::vector<CurvePoint> points;
    for (int32_t i = 0; i < W; ++i) {
        // Steep flanks every 23 columns make soft edges longer than a tile.
        const double spike = i % 23 == 0 ? 45.0 : 0.0;
        points.push_back({double(i), 35 + 20 * std::sin(i * 0.05) + spike});
    }
    for (const Case& k : cases) {
        Curve c(points, 40, 200, 220);
        setTiledFill(c, k.alpha, true, k.kneePosition);
        CLinearBitmap whole;
        ASSERT_EQ(whole.setSize(W, H, true), nullptr);
        whole.fillGraphArea(c.op, 0, 0, whole.bounds());
        int32_t worst = 0;
        for (int32_t ty = 0; ty < H; ty += TH)
            for (int32_t tx = 0; tx < W; tx += TW) {
                CLinearBitmap tile;
                ASSERT_EQ(tile.setSize(TW, TH, true), nullptr);
                tile.fillGraphArea(c.op, -tx, -ty, tile.bounds());
                for (int32_t y = 0; y < TH; ++y)
                    for (int32_t x = 0; x < TW; ++x)
                        for (int32_t ch = 0; ch < 4; ++ch) {
                            const int32_t d = std::abs(int32_t(tile.pixelAt(x, y)[ch]) -
                                int32_t(whole.pixelAt(tx + x, ty + y)[ch]));
                            if (d > 1 && worst <= 1)
                                ADD_FAILURE() << "alpha " << k.alpha << " knee " << k.kneePosition << ": pixel "
                                              << tx + x << ", " << ty + y << " differs by " << d;
                            worst = d > worst ? d : worst;
                        }
            }
        EXPECT_LE(worst, 1) << "alpha " << k.alpha << " knee " << k.kneePosition;
    }
}
