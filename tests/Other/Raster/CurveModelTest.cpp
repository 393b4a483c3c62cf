// The curve routines of every kernel set against the plain model on
// thousands of random curves, clips, offsets and opacities, non-finite and
// huge points among them. Strokes run on a bitmap whose mask still holds an
// earlier stroke, so nothing of it may show through.
#include "Other/Brush.h"
#include "Other/LinearBitmap.h"

#include "CurveModel.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace dax;

namespace {

int32_t uniform(std::mt19937& rng, int32_t lo, int32_t hi)
{
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

double uniformReal(std::mt19937& rng, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

double oddValue(std::mt19937& rng)
{
    switch (uniform(rng, 0, 4)) {
    case 0:
        return NAN;
    case 1:
        return INFINITY;
    case 2:
        return -INFINITY;
    case 3:
        return 1e300;
    default:
        return -3e9;
    }
}

// A polyline around a w x h tile at (-dx, -dy) in the window, or a graph
// curve with one point a column.
std::vector<CurvePoint> randomCurve(std::mt19937& rng, int32_t w, int32_t h, bool graph, int32_t dx = 0, int32_t dy = 0)
{
    const int32_t n = uniform(rng, 0, rng() % 4 == 0 ? 8 : 90);
    std::vector<CurvePoint> pts;
    const double x0 = uniformReal(rng, -30, w + 10);
    double y = uniformReal(rng, -10, h + 10);
    for (int32_t i = 0; i < n; ++i) {
        y += uniformReal(rng, -6, 6);
        CurvePoint p = graph ? CurvePoint {x0 + i + uniformReal(rng, 0, 0.99) - dx, y - dy}
                             : CurvePoint {uniformReal(rng, -25, w + 25) - dx, uniformReal(rng, -25, h + 25) - dy};
        if (rng() % 40 == 0)
            (rng() % 2 ? p.x : p.y) = oddValue(rng);
        pts.push_back(p);
    }
    return pts;
}

IntRect randomClip(std::mt19937& rng, int32_t w, int32_t h)
{
    if (rng() % 8 == 0)
        return IntRect {-10, -10, w + 20, h + 20};
    const int32_t x = uniform(rng, -5, w - 1), y = uniform(rng, -5, h - 1);
    return IntRect {x, y, uniform(rng, 0, w + 5), uniform(rng, 0, h + 5)};
}

enum Kind { stroke, strokeGraph, hairline, columns, area, kindCount };

// A stroke of the points with the brush, in entry `index` of a test table:
// the model's input and the record.
struct TestStroke {
    TestStroke(const std::vector<CurvePoint>& pts, const CBrush* brush, int32_t index)
    {
        in.points = pts;
        in.brush = brush;
        daxtest::testTable(table, 255, 1.0);
        in.entries = table.table;
        in.colorIndex = index;
        op.points = in.points.data();
        op.count = int32_t(in.points.size());
        op.colors = &table;
        op.colorIndex = uint32_t(index);
        op.brush = brush;
    }
    TestStroke(const TestStroke&) = delete;
    TestStroke& operator=(const TestStroke&) = delete;

    daxmodel::CurveInput in;
    CColor table;
    SpanFillOp op;
};

} // namespace

TEST(CurveModel, EveryRoutineOfEverySet)
{
    static const char* const names[] = {
        "strokePolyline", "strokeGraphCurve", "drawHairlinePolyline", "drawGraphColumns", "fillGraphArea"};
    for (int32_t id : daxtest::runnableKernelSets()) {
        daxtest::ForcedKernelSet forced(id);
        std::mt19937 rng(4242 + id);
        int32_t changed[kindCount] = {};
        for (int iter = 0; iter < 2500; ++iter) {
            const Kind kind = Kind(iter % kindCount);
            const int32_t w = uniform(rng, 32, 72), h = uniform(rng, 32, 48);
            CColor table;
            daxtest::testTable(table, 255, rng() % 3 ? 1.0 : uniformReal(rng, 0, 1));
            for (int i = 0; i < 1024; ++i)
                table.table[i] = uint8_t(rng());

            daxmodel::CurveInput in;
            const bool graph = kind != stroke && kind != hairline;
            const int32_t dx = uniform(rng, -40, 40), dy = uniform(rng, -40, 40);
            in.points = randomCurve(rng, w, h, graph, dx, dy);
            in.entries = rng() % 10 ? table.table : nullptr;
            in.tableOpacity = in.entries ? table.opacity : 1.0;
            in.colorIndex = rng() % 10 ? uniform(rng, 0, 255) : uniform(rng, 256, 400);
            in.opacity = rng() % 3 == 0 ? 1.0 : uniformReal(rng, -0.1, 1.1);
            // A few diameters: each new one builds a brush of up to 64 KB.
            static const double diameters[] = {0.4, 0.7, 1, 1.5, 2, 2.37, 3, 5.5, 9.25, 17, 64};
            in.brush = CBrush::getShared(diameters[rng() % 11]);
            in.gradientHeight = rng() % 8 ? uniformReal(rng, 0, 60) : 0.0;
            in.gradientTop = uniformReal(rng, -20, 60);
            in.kneePosition = uniformReal(rng, -0.2, 1.2);
            in.edgeValue = uniformReal(rng, 0, 1.5);
            in.kneeValue = uniformReal(rng, 0, 1.5);
            in.alphaMode = rng() % 2;
            in.softEdge = rng() % 2;
            in.hasLower = rng() % 3 == 0;
            if (in.hasLower) {
                const double shift = uniformReal(rng, -8, 20);
                for (const CurvePoint& p : in.points)
                    in.lower.push_back({p.x, p.y + shift + uniformReal(rng, -3, 3)});
            }

            CColor empty;
            SpanFillOp op;
            op.points = in.points.data();
            op.lowerPoints = in.hasLower ? in.lower.data() : nullptr;
            op.count = int32_t(in.points.size());
            op.colors = in.entries ? &table : &empty;
            op.opacity = in.opacity;
            op.gradientHeight = in.gradientHeight;
            op.gradientTop = in.gradientTop;
            op.edgeValue = in.edgeValue;
            op.kneeValue = in.kneeValue;
            op.kneePosition = in.kneePosition;
            op.alphaMode = in.alphaMode;
            op.brush = in.brush;
            op.colorIndex = uint32_t(in.colorIndex);
            op.softEdge = in.softEdge;
            op.hasLowerCurve = in.hasLower;
            // Graph strokes with and without the curve's block extents.
            std::vector<double> bounds(size_t(graphBoundsEntries(op.count)));
            if (kind == strokeGraph && rng() % 2) {
                computeGraphBounds(op.points, op.count, bounds.data());
                op.pointBounds = bounds.data();
            }

            CLinearBitmap b;
            ASSERT_EQ(b.setSize(w, h, false), nullptr);
            daxtest::scramble(b, rng);
            if (kind == stroke || kind == strokeGraph) {
                // An earlier stroke leaves its coverage in the mask.
                SpanFillOp earlier = op;
                const std::vector<CurvePoint> other = randomCurve(rng, w, h, false);
                earlier.points = other.data();
                earlier.count = int32_t(other.size());
                b.strokePolyline(earlier, 0, 0, b.bounds());
            }
            daxmodel::Image model {w, h, daxtest::pixelBytes(b)};
            const std::vector<uint8_t> before = model.px;
            const IntRect clip = randomClip(rng, w, h);
            const IntRect cut = intersectRect(clip, b.bounds());
            switch (kind) {
            case stroke:
                b.strokePolyline(op, dx, dy, clip);
                if (op.count >= 2 && !cut.isEmpty())
                    daxmodel::strokeModel(model, in, in.points, dx, dy, cut);
                break;
            case strokeGraph:
                b.strokeGraphCurve(op, dx, dy, clip);
                if (!cut.isEmpty())
                    daxmodel::strokeGraphModel(model, in, dx, dy, cut);
                break;
            case hairline:
                b.drawHairlinePolyline(op, dx, dy, clip);
                if (!cut.isEmpty())
                    daxmodel::hairlineModel(model, in, dx, dy, cut);
                break;
            case columns:
                b.drawGraphColumns(op, dx, dy, clip);
                if (!cut.isEmpty())
                    daxmodel::graphColumnsModel(model, in, dx, dy, cut);
                break;
            default:
                b.fillGraphArea(op, dx, dy, clip);
                if (!cut.isEmpty())
                    daxmodel::areaModel(model, in, dx, dy, cut);
                break;
            }
            changed[kind] += daxtest::pixelBytes(b) != before ? 1 : 0;
            ASSERT_EQ(daxtest::pixelBytes(b), model.px)
                << daxtest::setName(id) << " " << names[kind] << " iteration " << iter << " points " << in.points.size()
                << " dx " << dx << " dy " << dy;
        }
        // Enough of the random curves of each kind reach their tile.
        for (int k = 0; k < kindCount; ++k)
            EXPECT_GT(changed[k], 75) << daxtest::setName(id) << " " << names[k];
    }
}

TEST(CurveModel, ClipSegment)
{
    struct Case {
        double x0, y0, x1, y1;
        bool rejected;
        double cx0, cy0, cx1, cy1;
    };
    const Case cases[] = {
        {1, 1, 5, 5, false, 1, 1, 5, 5},
        {-5, 5, 15, 5, false, 0, 5, 10, 5},
        {-5, -5, -1, 20, true, 0, 0, 0, 0},
        {-10, 0, 10, 20, false, 0, 10, 0, 10},
        {5, -10, 5, 30, false, 5, 0, 5, 10},
        {20, 20, 30, 30, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        EXPECT_EQ(clipSegment(0, 0, 10, 10, x0, y0, x1, y1), c.rejected);
        if (c.rejected)
            continue;
        EXPECT_DOUBLE_EQ(x0, c.cx0);
        EXPECT_DOUBLE_EQ(y0, c.cy0);
        EXPECT_DOUBLE_EQ(x1, c.cx1);
        EXPECT_DOUBLE_EQ(y1, c.cy1);
    }
}

// The stamping takes other paths for bitmaps too wide for its 32-bit
// positions (over 2000 columns) and for brushes of other subpixel steps:
// they lay the same stamps as the model.
TEST(CurveModel, StrokesOfWideBitmapsAndCoarseBrushes)
{
    std::mt19937 rng(77);
    CBrush coarse;
    coarse.build(2, 2.6);
    const CBrush* const brushes[] = {CBrush::getShared(1.5), CBrush::getShared(3), CBrush::getShared(3.6), &coarse};
    struct Case {
        int32_t w, h;
    };
    for (const Case size : {Case {2100, 40}, Case {60, 40}}) {
        for (const CBrush* brush : brushes) {
            for (int iter = 0; iter < 12; ++iter) {
                // A graph curve across the bitmap, a column a point, with
                // spikes out of it now and then.
                std::vector<CurvePoint> pts;
                double y = uniformReal(rng, 0, size.h);
                for (int32_t i = -10; i < size.w + 10; ++i) {
                    y = std::clamp(y + uniformReal(rng, -1.5, 1.5), 1.0, size.h - 1.0);
                    pts.push_back({i + 0.25, y + (i % 23 == 0 ? uniformReal(rng, -50, 50) : 0.0)});
                }
                const TestStroke drawn(pts, brush, 7);
                const daxmodel::CurveInput& in = drawn.in;
                const SpanFillOp& op = drawn.op;

                CLinearBitmap b;
                ASSERT_EQ(b.setSize(size.w, size.h, false), nullptr);
                daxtest::scramble(b, rng);
                daxmodel::Image model {size.w, size.h, daxtest::pixelBytes(b)};
                const std::vector<uint8_t> before = model.px;
                b.strokePolyline(op, 0, 0, b.bounds());
                daxmodel::strokeModel(model, in, in.points, 0, 0, b.bounds());
                EXPECT_NE(daxtest::pixelBytes(b), before);
                ASSERT_EQ(daxtest::pixelBytes(b), model.px)
                    << "width " << size.w << " diameter " << brush->diameter << " bits " << brush->subpixelBits
                    << " iteration " << iter;
            }
        }
    }
}

// Flat stretches of a graph curve (a stamp a point) broken by steps of
// several stamps, points that are not numbers or huge, single points beside
// the tile and long stretches above or below it (passed over two points at
// a time, a point that is not a number at either place of a pair), drawn
// tile by tile with the curve's block extents, for the small brushes (sizes
// 2 to 6) and the general one: the same pixels as the model.
TEST(CurveModel, GraphStrokesOfFlatStretchesTileByTile)
{
    std::mt19937 rng(61);
    const double diameters[] = {1, 1.5, 2.37, 3, 3.6, 5, 9.25};
    const int32_t w = 150, h = 60;
    for (const double diameter : diameters) {
        const CBrush* brush = CBrush::getShared(diameter);
        for (int iter = 0; iter < 6; ++iter) {
            std::vector<CurvePoint> pts;
            double y = uniformReal(rng, 10, h - 10);
            const double phase = uniformReal(rng, 0, 0.99);
            for (int32_t i = -8; i < w + 8; ++i) {
                y += uniformReal(rng, -0.3, 0.3);
                CurvePoint p {i + phase, y};
                switch (rng() % 29) {
                case 0:
                    p.y += uniformReal(rng, -4, 4); // a step of a few stamps
                    break;
                case 1:
                    (rng() % 2 ? p.x : p.y) = oddValue(rng);
                    break;
                case 2:
                    p.y += rng() % 2 ? -90 : 90; // beside every tile's rows
                    break;
                default:
                    break;
                }
                pts.push_back(p);
            }
            // Stretches wholly above and below the tiles.
            const int32_t from = uniform(rng, 0, w / 2), length = uniform(rng, 3, 40);
            const double away = rng() % 2 ? -70.0 : h + 70.0;
            for (int32_t i = from; i < from + length; ++i)
                pts[size_t(i)].y = away + uniformReal(rng, -5, 5);

            TestStroke drawn(pts, brush, 9);
            std::vector<double> bounds(size_t(graphBoundsEntries(int32_t(pts.size()))));
            computeGraphBounds(pts.data(), int32_t(pts.size()), bounds.data());
            drawn.op.pointBounds = bounds.data();
            const daxmodel::CurveInput& in = drawn.in;
            const SpanFillOp& op = drawn.op;

            CLinearBitmap b;
            ASSERT_EQ(b.setSize(w, h, false), nullptr);
            daxtest::scramble(b, rng);
            daxmodel::Image model {w, h, daxtest::pixelBytes(b)};
            const std::vector<uint8_t> before = model.px;
            for (int32_t ty = 0; ty < h; ty += 17) {
                for (int32_t tx = 0; tx < w; tx += 37) {
                    const IntRect tile = intersectRect(IntRect {tx, ty, 37, 17}, b.bounds());
                    b.strokeGraphCurve(op, 0, 0, tile);
                    daxmodel::strokeGraphModel(model, in, 0, 0, tile);
                }
            }
            EXPECT_NE(daxtest::pixelBytes(b), before);
            ASSERT_EQ(daxtest::pixelBytes(b), model.px) << "diameter " << diameter << " iteration " << iter;
        }
    }
}
