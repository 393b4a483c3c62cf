/*
 * Checks how a layer becomes a scaled copy, step by step. computeScaledGeometry gives the copy's
 * size, origin and step, CImageResampler produces pixels for them, and getScaled codes the result
 * and keeps it for the next request. The resampler is measured against a slow model in double
 * precision and may differ from it by one per byte. The tests of the copies repeat the same steps
 * by hand and compare the coded bytes exactly.
 */
#include "Other/ImageResampler.h"

#include "Other/ImageLayer.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace dax;

namespace {

using Bytes = std::vector<uint8_t>;

// The filter in double precision, straight from its definition: the
// normalised Lanczos kernel at the tap distances m - f (m = -n + 1 .. n),
// the position f quantised to 1/1000, the end taps 0 beyond the radius.
std::vector<double> modelWeights(double support, double step, double fraction, int32_t& n)
{
    // When shrinking, the kernel is stretched by the step so that every source pixel still counts.
    // With support 3, step 2 gives d = 0.5, radius 6 and 12 taps; any step up to 1 gives radius 3
    // and 6 taps.
    const double d = step > 1.0 ? 1.0 / step : 1.0;
    const double w = d * M_PI, v = w / support, radius = support / d;
    n = int32_t(std::ceil(radius));
    // Rounding to the nearest thousandth can reach 1: a fraction of 0.9996 gives 1000 and so f =
    // 1.0. The tap range still covers that, as t then runs from -n to n - 1.
    const double f = double(int32_t(fraction * 1000.0 + 0.5)) / 1000.0;
    std::vector<double> k;
    double sum = 0.0;
    for (int32_t m = -n + 1; m <= n; ++m) {
        const double t = m - f;
        // At t = 0 the quotient would be 0 / 0; w * v is the value it tends to there.
        double value = std::fabs(t) < 2.3e-13 ? w * v : std::sin(w * t) * std::sin(v * t) / (t * t);
        // A radius that is no whole number leaves the outer taps partly outside the kernel. For
        // step 1.25 the radius is 3.75 and n is 4, so with f = 0.1 the last tap lies at 3.9 and
        // must not count, though the formula would give it a value.
        if ((m == -n + 1 || m == n) && std::fabs(t) > radius)
            value = 0.0;
        k.push_back(value);
        sum += value;
    }
    // Dividing by the sum makes the weights add up to 1, so an area of one value keeps that value.
    for (double& x : k)
        x /= sum;
    return k;
}

// Separable model, vertical pass first, edges replicated; origins are the
// centres of output sample 0.
Bytes modelResample(const Bytes& src, int32_t sw, int32_t sh, int32_t ch, int32_t dw, int32_t dh, double stepX,
    double stepY, double originX, double originY, double support = 3.0)
{
    // One row for each output row, but still with the source's columns. The values stay unrounded
    // and may lie outside 0 to 255, so rounding and clamping happen once, after the second pass.
    std::vector<double> mid(size_t(sw) * dh * ch);
    for (int32_t j = 0; j < dh; ++j) {
        const double t = originY + j * stepY;
        const double whole = std::floor(t);
        int32_t n;
        const std::vector<double> k = modelWeights(support, stepY, t - whole, n);
        for (int32_t x = 0; x < sw; ++x) {
            for (int32_t c = 0; c < ch; ++c) {
                double acc = 0.0;
                for (int32_t i = 0; i < 2 * n; ++i) {
                    // i = n - 1 gives the row at whole, which is the tap with m = 0. Rows before
                    // the first or after the last are replaced by the edge row.
                    int64_t row = int64_t(whole) - n + 1 + i;
                    row = row < 0 ? 0 : row >= sh ? sh - 1 : row;
                    acc += k[i] * src[(size_t(row) * sw + x) * ch + c];
                }
                mid[(size_t(j) * sw + x) * ch + c] = acc;
            }
        }
    }
    Bytes out(size_t(dw) * dh * ch);
    for (int32_t i = 0; i < dw; ++i) {
        const double t = originX + i * stepX;
        const double whole = std::floor(t);
        int32_t n;
        const std::vector<double> k = modelWeights(support, stepX, t - whole, n);
        for (int32_t j = 0; j < dh; ++j) {
            for (int32_t c = 0; c < ch; ++c) {
                double acc = 0.0;
                for (int32_t m = 0; m < 2 * n; ++m) {
                    int64_t col = int64_t(whole) - n + 1 + m;
                    col = col < 0 ? 0 : col >= sw ? sw - 1 : col;
                    acc += k[m] * mid[(size_t(j) * sw + col) * ch + c];
                }
                // The kernel has negative parts, so results near hard edges can pass 0 or 255.
                // Converting such a value to a byte without the clamp would be undefined.
                acc = acc < 0.0 ? 0.0 : acc > 255.0 ? 255.0 : acc;
                out[(size_t(j) * dw + i) * ch + c] = uint8_t(std::floor(acc + 0.5));
            }
        }
    }
    return out;
}

Bytes randomImage(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    // Smooth areas and hard edges both: runs of one value with random jumps.
    uint8_t value = 0;
    // i counts bytes and not pixels, so a run can end between two channels and the channels change
    // independently. A new value is drawn about every fifth byte.
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 5 == 0)
            value = uint8_t(rng());
        b[i] = value;
    }
    return b;
}

// A raw layer with its own pixels.
void rawLayer(CImageLayer& layer, int32_t w, int32_t h, int32_t bpp, double scale, const Bytes& pixels,
    int32_t offsetX = 0, int32_t offsetY = 0, int32_t anchor = 0)
{
    // The advance of 5 and the extra size of 3 and 4 are there to be noticed: a scaled copy must
    // not take them over.
    layer.setup(2, w, h, offsetX, offsetY, scale, 5.0, 3, 4, anchor, bpp, -1, pixels.data(), 8 * bpp);
    byteBufAssign(layer.data, pixels.data(), uint32_t(pixels.size()));
}

} // namespace

TEST(ScaledGeometry, WorkedValues)
{
    struct Case {
        int32_t width, offset;
        double layerScale, requested;
        int32_t outWidth, outOffset;
        double origin, step;
    };
    // Second case: the step is 2 / 1 = 2 and the offset 1 becomes 0.5, cut to 0. The content then
    // spans 0.5 to 5.5, which needs 6 pixels. It begins half an output pixel in, which is one
    // source pixel, so the origin is -1, and the centring adds 2 / 2 - 0.5, giving -0.5.
    const Case cases[] = {
        // 10 x 10 at (3, 3), scale 1 to 2.
        {10, 3, 1.0, 2.0, 20, 6, -0.25, 0.5},
        // 10 x 10 at (1, 1), scale 2 to 1: origin -1 before the centring.
        {10, 1, 2.0, 1.0, 6, 0, -0.5, 2.0},
        // The layer's own scale: as it is.
        {10, 1, 2.0, 2.0, 10, 1, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        CImageLayer layer;
        layer.setup(0, c.width, c.width, c.offset, c.offset, c.layerScale, 0.0, 0, 0, 0, 1, 0, nullptr, 8);
        const ScaledGeometry g = layer.computeScaledGeometry(c.requested);
        EXPECT_EQ(g.width, c.outWidth);
        EXPECT_EQ(g.height, c.outWidth);
        EXPECT_EQ(g.offsetX, c.outOffset);
        EXPECT_EQ(g.offsetY, c.outOffset);
        EXPECT_DOUBLE_EQ(g.originX, c.origin);
        EXPECT_DOUBLE_EQ(g.originY, c.origin);
        EXPECT_DOUBLE_EQ(g.step, c.step);
    }
}

TEST(ScaledGeometry, WidthsCountWhole128thsOfAPixel)
{
    // dw x r = 10.007 and 10.008 (r = 1.0007, 1.0008).
    CImageLayer layer;
    // Only whole 128ths count: 10.007 x 128 = 1280.9 is cut to 1280, exactly 10 pixels, while
    // 10.008 x 128 = 1281.02 leaves one 128th over and needs an eleventh pixel.
    layer.setup(0, 10, 10, 0, 0, 1.0, 0.0, 0, 0, 0, 1, 0, nullptr, 8);
    EXPECT_EQ(layer.computeScaledGeometry(1.0007).width, 10);
    EXPECT_EQ(layer.computeScaledGeometry(1.0008).width, 11);
}

TEST(ScaledGeometry, AnchorsMoveTheSlack)
{
    // 3 pixels at scale 2 to scale 1: 1.5 pixels of content in a copy of 2.
    CImageLayer layer;
    // This comes to 0; the 0.5 added in the checks below is the centring, step / 2 - 0.5 for step
    // 2.
    const double base = -0.5 + 1.0 - 0.5;
    struct Case {
        int32_t anchor;
        double originX, originY;
    };
    // The copy has 2 pixels for 1.5 pixels of content, which leaves 0.5, or one source pixel at
    // step 2. Anchor 0 adds none of it to the origin, 1 half and 2 all. 8 does for Y what 2 does
    // for X, and 10 combines the two.
    const Case cases[] = {
        {0, base, base},
        {1, base + 0.5, base},        // slack 0.5 x step 2 / 2
        {2, base + 1.0, base},        // slack 0.5 x step 2
        {8, base, base + 1.0},
        {10, base + 1.0, base + 1.0},
    };
    for (const Case& c : cases) {
        layer.setup(0, 3, 3, 0, 0, 2.0, 0.0, 0, 0, c.anchor, 1, 0, nullptr, 8);
        const ScaledGeometry g = layer.computeScaledGeometry(1.0);
        EXPECT_EQ(g.width, 2);
        EXPECT_DOUBLE_EQ(g.originX, c.originX + 0.5) << c.anchor;
        EXPECT_DOUBLE_EQ(g.originY, c.originY + 0.5) << c.anchor;
    }
}

TEST(ScaledGeometry, CopiesAreCutAt8192)
{
    CImageLayer layer;
    // The factor is 2000 / 2 = 1000. The width of 100000 is cut, while the height of 3000 stays:
    // each axis is limited by itself.
    layer.setup(0, 100, 3, 0, 0, 2.0, 0.0, 0, 0, 0, 1, 0, nullptr, 8);
    const ScaledGeometry g = layer.computeScaledGeometry(2000.0);
    EXPECT_EQ(g.width, 8192);
    EXPECT_EQ(g.height, 3000);
    // The product is far beyond any integer type, so the limit has to apply before the conversion
    // to int32_t.
    EXPECT_EQ(layer.computeScaledGeometry(1e300).width, 8192);
}

TEST(ImageResampler, RefusedCalls)
{
    CImageResampler r;
    // The destination starts as 0xEE throughout, so a refused call that wrote anything would show.
    Bytes src(16 * 16 * 4, 7), dst(16 * 16 * 4, 0xEE);
    ResampleParams lowSupport, nanStep, infOrigin, shortStride, hugeStep;
    lowSupport.support = 1.99;
    nanStep.xStep = std::nan("");
    infOrigin.yOrigin = std::numeric_limits<double>::infinity();
    shortStride.srcStride = 15;
    // The kernel grows with the step: with support 3 this would take about 6e9 taps for each
    // output sample, more than a 32-bit count holds.
    hugeStep.xStep = 1e9;
    struct Case {
        const char* what;
        const uint8_t* s;
        int32_t sw, sh;
        uint8_t* d;
        int32_t dw, dh, ch;
        const ResampleParams* p;
    };
    const Case cases[] = {
        {"destination 0 wide", src.data(), 16, 16, dst.data(), 0, 8, 4, nullptr},
        {"destination 0 high", src.data(), 16, 16, dst.data(), 8, 0, 4, nullptr},
        {"destination negative", src.data(), 16, 16, dst.data(), -2, 8, 4, nullptr},
        {"source negative", src.data(), -1, 16, dst.data(), 8, 8, 4, nullptr},
        {"null source", nullptr, 16, 16, dst.data(), 8, 8, 4, nullptr},
        {"null destination", src.data(), 16, 16, nullptr, 8, 8, 4, nullptr},
        {"same raster", dst.data(), 16, 16, dst.data(), 8, 8, 4, nullptr},
        {"0 channels", src.data(), 16, 16, dst.data(), 8, 8, 0, nullptr},
        {"5 channels", src.data(), 16, 16, dst.data(), 8, 8, 5, nullptr},
        {"support below 2", src.data(), 16, 16, dst.data(), 8, 8, 4, &lowSupport},
        {"step not a number", src.data(), 16, 16, dst.data(), 8, 8, 4, &nanStep},
        {"infinite origin", src.data(), 16, 16, dst.data(), 8, 8, 4, &infOrigin},
        {"stride shorter than a row", src.data(), 16, 16, dst.data(), 8, 8, 1, &shortStride},
        {"kernel too wide", src.data(), 16, 16, dst.data(), 8, 8, 4, &hugeStep},
    };
    for (const Case& c : cases) {
        // 0 means refused; a call that succeeds returns the number of rows it wrote.
        EXPECT_EQ(r.resample(c.s, c.sw, c.sh, c.d, c.dw, c.dh, c.ch, c.p), 0) << c.what;
        EXPECT_EQ(dst, Bytes(dst.size(), 0xEE)) << c.what;
    }
    // Support 2 itself is accepted.
    ResampleParams two;
    two.support = 2.0;
    EXPECT_EQ(r.resample(src.data(), 16, 16, dst.data(), 8, 8, 4, &two), 8);
}

TEST(ImageResampler, EmptySourceClearsTheDestinationRows)
{
    CImageResampler r;
    Bytes src(4, 9);
    ResampleParams p;
    p.dstStride = 10;
    // A source with either side 0 is valid, unlike a negative one: the call succeeds and returns
    // all 3 rows.
    for (auto [sw, sh] : {std::pair {0, 5}, std::pair {5, 0}}) {
        Bytes dst(30, 0xEE);
        EXPECT_EQ(r.resample(src.data(), sw, sh, dst.data(), 3, 3, 2, &p), 3);
        for (int32_t y = 0; y < 3; ++y) {
            // A row uses 3 pixels x 2 channels = 6 bytes of its stride of 10. The four bytes after
            // them belong to the caller and must stay.
            for (int32_t x = 0; x < 10; ++x)
                EXPECT_EQ(dst[y * 10 + x], x < 6 ? 0 : 0xEE) << x << "," << y;
        }
    }
}

TEST(ImageResampler, StaysWithinOneOfTheDoubleModel)
{
    // A fixed seed gives the same images, sizes and origins on every run, so a failure can be
    // repeated.
    std::mt19937 rng(28);
    const double scales[] = {0.25, 0.3, 0.5, 0.66, 0.75, 1.0, 1.3333333333333333, 1.5, 2.0, 2.5, 3.0, 4.0};
    CImageResampler r;
    int32_t cases = 0;
    for (int32_t round = 0; round < 2; ++round) {
        for (double scale : scales) {
            for (int32_t ch = 1; ch <= 4; ++ch) {
                const int32_t sw = 1 + int32_t(rng() % 40), sh = 1 + int32_t(rng() % 40);
                const Bytes src = randomImage(rng, size_t(sw) * sh * ch);
                const double step = 1.0 / scale;
                // Rounding up keeps at least one pixel even for a source of width 1 at scale 0.25.
                const int32_t dw = std::max(1, int32_t(std::ceil(sw * scale))), dh = std::max(1, int32_t(std::ceil(sh * scale)));
                ResampleParams p;
                // Centred origins (negative steps) and corner origins.
                const bool centred = round == 0;
                const double ox = double(int32_t(rng() % 200) - 100) / 100.0, oy = double(int32_t(rng() % 200) - 100) / 100.0;
                // The sign of the step only chooses how the origin is read; its size is the
                // distance between samples.
                p.xStep = p.yStep = centred ? -step : step;
                p.xOrigin = ox, p.yOrigin = oy;
                // The model wants the centre of output sample 0. A negative step gives it
                // directly; a positive one gives the corner, so half a step is added and half a
                // source pixel taken off. With step 2 and origin 0 the centre is 0.5.
                const double cx = centred ? ox : ox + step / 2 - 0.5, cy = centred ? oy : oy + step / 2 - 0.5;
                Bytes dst(size_t(dw) * dh * ch);
                ASSERT_EQ(r.resample(src.data(), sw, sh, dst.data(), dw, dh, ch, &p), dh);
                const Bytes model = modelResample(src, sw, sh, ch, dw, dh, step, step, cx, cy);
                for (size_t i = 0; i < dst.size(); ++i)
                    ASSERT_LE(std::abs(int(dst[i]) - int(model[i])), 1)
                        << "scale " << scale << " channels " << ch << " " << sw << "x" << sh << " byte " << i;
                ++cases;
            }
        }
    }
    // Different steps per axis and the default step (lengths' ratio).
    for (int32_t ch = 1; ch <= 4; ++ch) {
        // X shrinks with a step of 33 / 12 = 2.75 while Y grows with 17 / 40 = 0.425, so mixing up
        // the axes would be noticed.
        const int32_t sw = 33, sh = 17, dw = 12, dh = 40;
        const Bytes src = randomImage(rng, size_t(sw) * sh * ch);
        Bytes dst(size_t(dw) * dh * ch);
        ASSERT_EQ(r.resample(src.data(), sw, sh, dst.data(), dw, dh, ch, nullptr), dh);
        const double sx = double(sw) / dw, sy = double(sh) / dh;
        const Bytes model = modelResample(src, sw, sh, ch, dw, dh, sx, sy, sx / 2 - 0.5, sy / 2 - 0.5);
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_LE(std::abs(int(dst[i]) - int(model[i])), 1) << "channels " << ch << " byte " << i;
    }
    // Two rounds, twelve scales and four channel counts; shows that no combination was skipped.
    EXPECT_EQ(cases, 2 * 12 * 4);
}

TEST(ImageResampler, WorkspacesGiveTheSameBytesAfterOtherWork)
{
    // Cached weights and taps of earlier calls change nothing.
    std::mt19937 rng(5);
    const Bytes src = randomImage(rng, 50 * 30 * 4);
    Bytes fresh(40 * 24 * 4), reused(40 * 24 * 4), other(64 * 64 * 4);
    ResampleParams p;
    // 50 / 1.25 = 40 and 30 / 1.25 = 24, the size of the destination.
    p.xStep = p.yStep = -1.25;
    CImageResampler a, b;
    ASSERT_EQ(a.resample(src.data(), 50, 30, fresh.data(), 40, 24, 4, &p), 24);
    ResampleParams q;
    q.xStep = 0.5, q.yStep = 2.0;
    // b first does two jobs with other steps, sizes and channel counts, so its workspace holds
    // foreign weights when the job that a did on a new object is repeated.
    ASSERT_EQ(b.resample(src.data(), 50, 30, other.data(), 64, 15, 4, &q), 15);
    ASSERT_EQ(b.resample(src.data(), 50, 30, other.data(), 30, 30, 1, nullptr), 30);
    ASSERT_EQ(b.resample(src.data(), 50, 30, reused.data(), 40, 24, 4, &p), 24);
    EXPECT_EQ(fresh, reused);
}

TEST(ScaledCopy, CodedLayersAndBadScales)
{
    CImageLayer coded;
    Bytes px(12, 255);
    coded.setup(0, 3, 4, 0, 0, 2.0, 0.0, 0, 0, 0, 1, 0, px.data(), 8);
    // A coded layer is final: getScaled returns the layer itself whatever the scale.
    coded.encodeAlphaRuns(px.data(), 8);
    for (double s : {0.5, 1.0, 2.0, 3.7})
        EXPECT_EQ(coded.getScaled(s), &coded);

    CImageLayer raw;
    rawLayer(raw, 3, 4, 1, 2.0, px);
    // Scales that are zero, negative or not finite all share one empty coded layer. Callers thus
    // get something they can draw and not null, and nothing is added to the list of copies.
    CImageLayer* empty = raw.getScaled(0.0);
    for (double s : {-1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(raw.getScaled(s), empty);
    EXPECT_TRUE(empty->isCoded);
    EXPECT_EQ(empty->width, 0);
    EXPECT_EQ(empty->height, 0);
    EXPECT_EQ(raw.copies.count, 0);
}

TEST(ScaledCopy, OwnScaleIsCodedWithoutResampling)
{
    std::mt19937 rng(3);
    const Bytes px = randomImage(rng, 7 * 5 * 4);
    CImageLayer raw;
    rawLayer(raw, 7, 5, 4, 2.0, px, -3, 4, 2);
    CImageLayer* copy = raw.getScaled(2.0);
    ASSERT_NE(copy, &raw);
    // The second request must find the first copy. The pointer belongs to the layer and stays the
    // same.
    EXPECT_EQ(raw.getScaled(2.0), copy);
    EXPECT_EQ(raw.copies.count, 1);
    EXPECT_TRUE(copy->isCoded);
    EXPECT_EQ(copy->width, 7);
    EXPECT_EQ(copy->height, 5);
    EXPECT_EQ(copy->offsetX, -3);
    EXPECT_EQ(copy->offsetY, 4);
    EXPECT_EQ(copy->anchor, 2);
    EXPECT_EQ(copy->colorSlot, 2);
    EXPECT_EQ(copy->extraWidth, 0);
    EXPECT_EQ(copy->extraHeight, 0);
    EXPECT_EQ(copy->advance, 0.0);
    EXPECT_EQ(copy->scale, 2.0);

    // Setting up a layer by hand and coding the same pixels gives the bytes the copy must have.
    CImageLayer direct;
    direct.setup(2, 7, 5, -3, 4, 2.0, 0.0, 0, 0, 2, 4, -1, px.data(), 32);
    direct.encodeAlphaRuns(px.data(), 32);
    EXPECT_EQ(copy->tintIndex, direct.tintIndex);
    // The sizes must agree before the comparison below, or it could read past the end of the
    // shorter buffer.
    ASSERT_EQ(copy->data.size, direct.data.size);
    EXPECT_EQ(std::memcmp(copy->data.data, direct.data.data, direct.data.size), 0);
}

TEST(ScaledCopy, OtherScalesAreResampledOnceEach)
{
    std::mt19937 rng(4);
    const Bytes px = randomImage(rng, 10 * 10 * 2);
    CImageLayer raw;
    rawLayer(raw, 10, 10, 2, 2.0, px, 1, 1);
    CImageLayer* one = raw.getScaled(1.0);
    CImageLayer* threeHalves = raw.getScaled(1.5);
    EXPECT_NE(one, threeHalves);
    EXPECT_EQ(raw.getScaled(1.0), one);
    EXPECT_EQ(raw.copies.count, 2);
    // Ten pixels at offset 1 going from scale 2 to 1 cover 0.5 to 5.5, hence width 6 and offset 0.
    EXPECT_EQ(one->width, 6);
    EXPECT_EQ(one->offsetX, 0);
    EXPECT_EQ(one->scale, 1.0);
    EXPECT_TRUE(one->isCoded);

    // The copy holds the model's pixels, coded.
    const ScaledGeometry g = raw.computeScaledGeometry(1.0);
    const Bytes model = modelResample(px, 10, 10, 2, g.width, g.height, g.step, g.step, g.originX, g.originY);
    Bytes resampled(model.size());
    CImageResampler r;
    ResampleParams p;
    // The geometry's origins are sample centres, so the step has to be negative. With a positive
    // one the image would shift by half a step less half a pixel.
    p.xStep = p.yStep = -g.step;
    p.xOrigin = g.originX, p.yOrigin = g.originY;
    ASSERT_EQ(r.resample(px.data(), 10, 10, resampled.data(), g.width, g.height, 2, &p), g.height);
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_LE(std::abs(int(resampled[i]) - int(model[i])), 1);
    // Coding the pixels resampled here must give the copy's bytes exactly, so getScaled has to
    // call the resampler with these very parameters. The tolerance of 1 applies only to the
    // comparison with the model.
    CImageLayer expected;
    expected.setup(2, g.width, g.height, 0, 0, 1.0, 0.0, 0, 0, 0, 2, -1, resampled.data(), 16);
    expected.encodeAlphaRuns(resampled.data(), 16);
    ASSERT_EQ(one->data.size, expected.data.size);
    EXPECT_EQ(std::memcmp(one->data.data, expected.data.data, expected.data.size), 0);
}

TEST(ScaledCopy, OneColourAreasKeepTheirColourAndCodeAsOneRun)
{
    // A 40 x 40 layer of one colour: an opaque square, 8 transparent pixels
    // around it.
    const int32_t side = 40;
    Bytes px(size_t(side) * side * 4, 0);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            uint8_t* p = &px[(size_t(y) * side + x) * 4];
            const bool inside = x >= 8 && x < 32 && y >= 8 && y < 32;
            // The transparent pixels carry the same colour and differ in alpha alone, so filtering
            // has no colour edge to blur.
            p[0] = 30, p[1] = 140, p[2] = 220, p[3] = inside ? 255 : 0;
        }
    }
    CImageLayer raw;
    rawLayer(raw, side, side, 4, 2.0, px);
    const CImageLayer* copy = raw.getScaled(1.5);
    ASSERT_EQ(copy->width, 30);
    // Middle row: transparent, edge, then one code-3 run of the colour in
    // red, green, blue order, edge, transparent.
    const uint8_t* coded = copy->codedBytes();
    // The square covers source rows 8 to 31, which are 6 to 23 in the copy, so row 15 passes
    // through its middle.
    const uint8_t* run = coded + alphaRunRowOffset(coded, 15);
    bool found = false;
    for (int32_t covered = 0; covered < copy->width;) {
        const AlphaRun h = readAlphaRunHeader(run);
        // The square is 24 x 0.75 = 18 pixels wide in the copy; 14 leaves two at either end for
        // the filtered edge.
        if (h.code == 3 && h.length >= 14) {
            found = true;
            EXPECT_EQ(run[h.headerBytes + 0], 220);
            EXPECT_EQ(run[h.headerBytes + 1], 140);
            EXPECT_EQ(run[h.headerBytes + 2], 30);
            EXPECT_EQ(run[h.headerBytes + 3], 255);
        }
        // Bytes that follow a header: none for code 0, four for each pixel for codes 1 and 2, and
        // one four-byte colour for a whole run of code 3. With a wrong size the next header would
        // be read from the middle of pixel data.
        const int32_t per[4] = {0, 4, 4, 0}, once[4] = {0, 0, 0, 4};
        run += h.headerBytes + h.length * per[h.code] + once[h.code];
        covered += h.length;
    }
    EXPECT_TRUE(found);
}

TEST(ImageResampler, ColourIsFilteredWithTheSameWeightsAsAlpha)
{
    // Left half opaque (200, 100, 50), right half transparent with colour 0:
    // near the edge the colour bytes drop as well as alpha.
    const int32_t w = 16;
    Bytes px(size_t(w) * 4, 0);
    for (int32_t x = 0; x < w / 2; ++x) {
        px[x * 4 + 0] = 200, px[x * 4 + 1] = 100, px[x * 4 + 2] = 50, px[x * 4 + 3] = 255;
    }
    Bytes out(size_t(w) * 4);
    CImageResampler r;
    ResampleParams p;
    // With a positive step of 1 the corner and centre readings agree, because 1 / 2 - 0.5 is 0.
    p.xStep = p.yStep = 1.0;
    // Each output pixel samples half-way between two source pixels.
    p.xOrigin = 0.5;
    ASSERT_EQ(r.resample(px.data(), w, 1, out.data(), w, 1, 4, &p), 1);
    // Far from the edge the pixels are as they were.
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[(w - 1) * 4 + 3], 0);
    // At the edge colour and alpha fall together, by the same fraction.
    const uint8_t* edge = &out[(w / 2 - 1) * 4];
    // Pixel 7 is sampled at 7.5, between the last opaque and the first transparent pixel. The
    // weights are symmetric there, so about half of both colour and alpha is left: near 100 of 200
    // and 128 of 255.
    EXPECT_GT(edge[3], 0);
    EXPECT_LT(edge[3], 255);
    EXPECT_LT(edge[0], 200);
    EXPECT_NEAR(double(edge[0]) / 200.0, double(edge[3]) / 255.0, 0.01);
}

TEST(ScaledCopy, ConcurrentRequestsShareOneCopy)
{
    std::mt19937 rng(11);
    for (int32_t round = 0; round < 8; ++round) {
        const Bytes px = randomImage(rng, 96 * 96 * 4);
        // A new layer in each round has no copy yet, so the threads meet at its creation each
        // time.
        CImageLayer raw;
        rawLayer(raw, 96, 96, 4, 2.0, px);
        CImageLayer* got[3] = {};
        std::barrier start(3);
        std::vector<std::thread> workers;
        for (int32_t t = 0; t < 3; ++t) {
            // t is captured by value because the loop goes on changing it. The rest is captured by
            // reference and outlives the threads, which are joined below. Each thread writes its
            // own element of got, so that array needs no lock.
            workers.emplace_back([&, t] {
                // Holds each thread until all three have arrived, so the requests overlap as
                // closely as possible.
                start.arrive_and_wait();
                got[t] = raw.getScaled(1.25);
            });
        }
        for (std::thread& w : workers)
            w.join();
        EXPECT_EQ(got[0], got[1]);
        EXPECT_EQ(got[1], got[2]);
        // Whichever thread makes the copy, the others must be given that one; a second copy must
        // not stay in the list.
        EXPECT_EQ(raw.copies.count, 1);
        EXPECT_EQ(raw.copies[0], got[0]);
    }
}
