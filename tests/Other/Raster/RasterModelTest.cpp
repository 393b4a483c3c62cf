// Every kernel set against the plain model on thousands of random cases:
// the row kernels and span routines with guard bytes around every
// destination (and sources in buffers of exactly their size, so the sanitizer
// build sees any read past them), then the bitmap routines and layer drawing
// on random bitmaps, rectangles, clips and opacities.
#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"

#include "RasterModel.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace dax;
using daxmodel::Bytes;

namespace {

// A stray write up to 48 bytes, or 12 pixels, before or after the row lands in a guard, where
// guardsIntact finds it. Anything further out leaves the buffer and shows only in the sanitizer
// build.
constexpr size_t kGuard = 48;
constexpr uint8_t kGuardByte = 0xA5;

// count pixels with guard bytes on both sides.
struct GuardedPixels {
    // Laid out as guard, pixels, guard, so its size is 96 bytes more than the pixels. It must not
    // be resized while a pointer from data() is in use.
    Bytes buf;
    // The whole buffer is filled with the guard byte first and the pixels are then copied over the
    // middle, which leaves both guards set.
    explicit GuardedPixels(const Bytes& pixels) : buf(kGuard * 2 + pixels.size(), kGuardByte)
    {
        std::copy(pixels.begin(), pixels.end(), buf.begin() + kGuard);
    }
    uint8_t* data() { return buf.data() + kGuard; }
    Bytes pixels() const { return Bytes(buf.begin() + kGuard, buf.end() - kGuard); }
    bool guardsIntact() const
    {
        // One loop checks both guards, from the outside inwards: i = 0 reads the first and last
        // byte of the buffer, i = 47 the two bytes that touch the pixels.
        for (size_t i = 0; i < kGuard; ++i) {
            if (buf[i] != kGuardByte || buf[buf.size() - 1 - i] != kGuardByte)
                return false;
        }
        return true;
    }
};

// Takes one draw of the generator for each byte and keeps its low 8 bits, so the number of draws
// depends only on n. Changing that shifts every later case of the same seed.
Bytes randomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (uint8_t& v : b)
        v = uint8_t(rng());
    return b;
}

// Both ends are included, and lo must not be above hi. The standard leaves the algorithm of the
// distributions open, so one seed can give different cases with another standard library.
int32_t uniform(std::mt19937& rng, int32_t lo, int32_t hi)
{
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// The upper end is excluded here, unlike in uniform.
double uniformReal(std::mt19937& rng, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Copies the four bytes in memory order, whatever the alignment of p. A kernel that stores the
// value back therefore writes the same bytes as the model, which works on the byte array.
uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A random rectangle around a bitmap of w x h, often reaching past it.
IntRect randomRect(std::mt19937& rng, int32_t w, int32_t h)
{
    // Two cases in ten are special: extreme positions and sizes, and a rectangle that covers
    // everything. The other eight lie near the bitmap.
    switch (uniform(rng, 0, 9)) {
    case 0:
        // Position plus width can exceed 32 bits here: 2000000000 + 2000000000 is above
        // 2147483647. A clip computed in 32 bits would wrap and cut wrongly.
        return IntRect {uniform(rng, -2147483647, 2147483647), uniform(rng, -50, 50), uniform(rng, -5, 2147483647),
            uniform(rng, 0, 100)};
    // Starts at or before the origin and is three times the size, so the right edge is at least 2w
    // and the bitmap is fully covered.
    case 1:
        return IntRect {uniform(rng, -w, 0), uniform(rng, -h, 0), w * 3, h * 3};
    default:
        // Sizes start at -3, so empty and negative rectangles come up as well; they must draw
        // nothing.
        return IntRect {
            uniform(rng, -20, w + 5), uniform(rng, -20, h + 5), uniform(rng, -3, w + 30), uniform(rng, -3, h + 30)};
    }
}

// To be taken after the bitmap is filled and before the routine under test runs, so that model and
// bitmap start from the same pixels.
daxmodel::Image imageOf(const CLinearBitmap& b)
{
    return daxmodel::Image {b.width, b.height, daxtest::pixelBytes(b)};
}

} // namespace

// Each case starts the kernel's row and the model's row from the same random bytes, runs one
// routine on both and compares the results. Kinds 0 to 4 are row kernels, 5 to 22 the eighteen
// span routines and 23 the strip kernel.
TEST(RasterModel, RowKernelsAndSpansOfEverySet)
{
    for (int32_t id : daxtest::runnableKernelSets()) {
        const RasterKernelSet& k = rasterKernelSetById(id);
        // The seed depends only on the set, so the set name and iteration in a failure message are
        // enough to find the same case again.
        std::mt19937 rng(1234 + id);
        for (int iter = 0; iter < 6000; ++iter) {
            // Lengths from 1 to 75 pixels give kernels that work in wide steps both whole steps
            // and every kind of remainder. A length of 0 is not tried.
            const int32_t n = uniform(rng, 1, 75);
            const Bytes start = randomBytes(rng, size_t(n) * 4);
            GuardedPixels dst(start);
            Bytes want = start;
            // A table of 256 colours of 4 bytes each. The span routines take it as their last
            // argument, and the test colour is picked from it too.
            const Bytes entries = randomBytes(rng, 1024);
            const int kind = uniform(rng, 0, 23);
            // A factor of 32768 would be the full colour; the row kernels are tried up to just
            // below it.
            const int32_t f = uniform(rng, 0, 32767);
            uint8_t colour[4];
            std::memcpy(colour, entries.data() + 4 * uniform(rng, 0, 255), 4);
            std::string what;
            if (kind == 0) {
                what = "fillRow";
                k.fillRow(dst.data(), n, load32(colour));
                for (int32_t i = 0; i < n; ++i)
                    std::memcpy(want.data() + 4 * i, colour, 4);
            } else if (kind == 1) {
                what = "blendRowColour";
                k.blendRowColour(dst.data(), n, load32(colour), f);
                for (int32_t i = 0; i < n; ++i)
                    daxmodel::rounded(want.data() + 4 * i, colour, f);
            } else if (kind == 2) {
                what = "blendRowSource";
                const Bytes src = randomBytes(rng, size_t(n) * 4);
                k.blendRowSource(dst.data(), src.data(), n, f);
                for (int32_t i = 0; i < n; ++i)
                    daxmodel::rounded(want.data() + 4 * i, src.data() + 4 * i, f);
            } else if (kind == 3) {
                what = "blendRowColourTrunc";
                k.blendRowColourTrunc(dst.data(), n, load32(colour), f);
                for (int32_t i = 0; i < n; ++i)
                    daxmodel::truncating(want.data() + 4 * i, colour, f);
            } else if (kind == 4) {
                what = "blendRowMask";
                Bytes mask = randomBytes(rng, size_t(n));
                // About a third of the coverage bytes are drawn again from 0 to 3. Left to chance,
                // only 4 in 256 would lie around the limit of 3, where blending begins.
                for (uint8_t& m : mask) {
                    if (rng() % 3 == 0)
                        m = uint8_t(rng() % 4);
                }
                // With a scale of at most 128 the largest product is 255 * 128 = 32640, which
                // stays below the full factor of 32768.
                const int32_t kk = uniform(rng, 0, 128);
                k.blendRowMask(dst.data(), mask.data(), n, load32(colour), kk);
                for (int32_t i = 0; i < n; ++i) {
                    // Coverage of 0, 1 or 2 leaves the pixel as it is, whatever the scale.
                    if (mask[size_t(i)] >= 3)
                        daxmodel::rounded(want.data() + 4 * i, colour, mask[size_t(i)] * kk);
                }
            } else if (kind == 23) {
                // The row as a block of columns x rows pixels, each column
                // with its own (often empty or reversed) run of rows.
                what = "blendStripFactors";
                // Columns never exceed n, so there is at least one row. The division can leave
                // pixels over: n = 75 with 19 columns gives 3 rows and 57 pixels, and the last 18
                // must keep their bytes.
                const int32_t columns = uniform(rng, 1, n < 19 ? n : 19), rows = n / columns;
                std::vector<uint32_t> factors(static_cast<size_t>(rows));
                // One row in four has factor 0, far more often than chance would give, so rows
                // without effect turn up between others.
                for (uint32_t& v : factors)
                    v = rng() % 4 == 0 ? 0u : uint32_t(uniform(rng, 0, 32767));
                std::vector<int32_t> from(static_cast<size_t>(columns)), to(static_cast<size_t>(columns));
                // Both ends are drawn independently, and the end is exclusive. A column with from
                // 2 and to 2, or from 3 and to 1, must stay untouched.
                for (int32_t j = 0; j < columns; ++j)
                    from[size_t(j)] = uniform(rng, 0, rows), to[size_t(j)] = uniform(rng, 0, rows);
                // The second argument is the step from row to row in bytes, hence 4 for each
                // column.
                k.blendStripFactors(
                    dst.data(), 4 * columns, factors.data(), from.data(), to.data(), columns, load32(colour));
                // The model goes down one column at a time. The pixel of column j in row r is
                // number columns * r + j, and its factor belongs to the row, not to the column.
                for (int32_t j = 0; j < columns; ++j) {
                    for (int32_t r = from[size_t(j)]; r < to[size_t(j)]; ++r)
                        daxmodel::rounded(
                            want.data() + 4 * (columns * r + j), colour, int32_t(factors[size_t(r)]));
                }
            } else {
                const int s = kind - 5;
                // Splits 0 to 17 into three pixel sizes, two opacities and three codes. Kind 18
                // gives s = 13, so bppIndex 2, translucent 0 and code 2: an opaque span of
                // four-byte pixels.
                const int bppIndex = s / 6, translucent = (s / 3) % 2, code = s % 3 + 1;
                const int bpp = bppIndex == 0 ? 1 : bppIndex == 1 ? 2 : 4;
                what = "span bpp " + std::to_string(bpp) + (translucent ? " translucent" : " opaque") + " code " +
                    std::to_string(code);
                // Translucent spans get factors up to 32639, because from 32640 on drawing counts
                // as opaque. Opaque spans get the full 32768.
                const int32_t op = translucent ? uniform(rng, 1, 32639) : 32768;
                // Bytes that one pixel takes in runs of code 2 and 3, which store no separate
                // alpha: 4 for four-byte pixels, 1 for two-byte ones and none for one-byte ones.
                const int32_t opaqueBytes = bpp == 4 ? 4 : bpp - 1;
                // Code 1 stores whole pixels, code 2 pixels without alpha and code 3 a single
                // pixel for the entire run. Ten pixels at bpp 2 take 20, 10 and 1 bytes. At bpp 1,
                // codes 2 and 3 have no data at all, so src is empty.
                const size_t bytes = code == 1 ? size_t(n) * bpp : code == 2 ? size_t(n) * opaqueBytes : opaqueBytes;
                Bytes src = randomBytes(rng, bytes);
                // Coverage bytes of translucent one-byte spans stay below 254
                // as the coder makes them.
                if (bpp == 1 && code == 1 && translucent) {
                    for (uint8_t& a : src)
                        a = uint8_t(a % 254);
                }
                // Codes start at 1 in this table. Code 0 marks transparent pixels, which have
                // nothing to draw and so no routine.
                k.spans[bppIndex][translucent][code - 1](src.data(), dst.data(), n, op, entries.data());
                for (int32_t i = 0; i < n; ++i) {
                    // Code 3 hands the model the same source bytes for every pixel; the other
                    // codes advance by the size of their own pixels.
                    const uint8_t* data = code == 1 ? src.data() + i * bpp
                        : code == 2                 ? src.data() + i * opaqueBytes
                                                    : src.data();
                    daxmodel::spanPixel(bpp, translucent, code, data, want.data() + 4 * i, op, entries.data());
                }
            }
            // Checked apart from the pixels, since pixels() leaves the guards out and a write past
            // the row would pass the comparison below.
            ASSERT_TRUE(dst.guardsIntact()) << k.name << " " << what << " n " << n;
            ASSERT_EQ(dst.pixels(), want) << k.name << " " << what << " n " << n << " iteration " << iter;
        }
    }
}

// A stroke mask's rows: random marked runs (coverage bytes only inside
// them, 0 elsewhere, as stamps leave them), a margin, clips inside, across
// and outside the pixels, with and without emptying: the covered pixels of
// the clip blend as the mask rule says, every other pixel keeps its bytes,
// and an emptied mask holds no byte and no mark.
TEST(RasterModel, MaskRowsOfEverySet)
{
    for (int32_t id : daxtest::runnableKernelSets()) {
        const RasterKernelSet& k = rasterKernelSetById(id);
        std::mt19937 rng(4321 + id);
        for (int iter = 0; iter < 1500; ++iter) {
            // The mask extends 16 rows and columns beyond the pixels, so mask row 16, column 16
            // lies over pixel 0, 0.
            const int32_t w = uniform(rng, 1, 90), h = uniform(rng, 1, 12), margin = 16;
            const int32_t shift = uniform(rng, 4, 5);
            // The length is rounded up to a multiple of 16: w = 10 gives 73 & ~15 = 64. That
            // leaves 16 columns before the pixels and at least 32 after them.
            const int32_t maskLength = (w + 48 + 15) & ~15, maskRows = h + 2 * margin;
            // Rounded up so that a partial last block counts. A length of 144 with blocks of 32
            // columns gives 5 blocks, the last one only half inside the mask.
            const int32_t blockCount = (maskLength + (1 << shift) - 1) >> shift;
            Bytes mask(size_t(maskLength) * size_t(maskRows), 0);
            // One word for each mask row. Bit b marks the columns from b << shift up to the start
            // of the next block.
            std::vector<uint64_t> blocks(size_t(maskRows), 0);
            for (int32_t r = 0; r < maskRows; ++r) {
                if (rng() % 3 == 0)
                    continue;
                for (int32_t b = 0; b < blockCount && b < 64; ++b) {
                    if (rng() % 3 != 0)
                        continue;
                    blocks[size_t(r)] |= uint64_t(1) << b;
                    // The second condition stops a partial last block at the end of its row;
                    // without it the bytes would spill into the next row, whose block may not be
                    // marked.
                    for (int32_t c = b << shift; c < ((b + 1) << shift) && c < maskLength; ++c) {
                        const uint32_t v = rng();
                        // A third of the bytes are kept to 0 to 3, close to the limit of 3. The
                        // others use higher bits of the same draw.
                        mask[size_t(r) * size_t(maskLength) + size_t(c)] = uint8_t(v % 3 == 0 ? v % 4 : v >> 8);
                    }
                }
            }
            const Bytes start = randomBytes(rng, size_t(w) * size_t(h) * 4);
            GuardedPixels dst(start);
            Bytes want = start;
            const IntRect full {0, 0, w, h};
            // The kernel gets a clip already cut to the pixels. It can be empty, but it does not
            // reach outside them.
            const IntRect clip = intersectRect(randomRect(rng, w, h), full);
            uint8_t colour[4];
            const Bytes colourBytes = randomBytes(rng, 4);
            std::memcpy(colour, colourBytes.data(), 4);
            // A scale of 0 is included: nothing is blended then, yet the mask must still be
            // emptied if asked.
            const int32_t scale = uniform(rng, 0, 128);
            const bool empty = rng() % 2 == 0;
            RasterMaskRows rows {};
            rows.mask = mask.data();
            rows.maskStride = maskLength;
            rows.blocks = blocks.data();
            // The row range may be empty and often leaves rows out at both ends. Those rows must
            // keep their pixels, mask bytes and marks, even when emptying.
            rows.firstRow = uniform(rng, 0, maskRows / 3);
            rows.endRow = uniform(rng, rows.firstRow, maskRows);
            rows.blockShift = shift;
            rows.maskLength = maskLength;
            rows.margin = margin;
            rows.pixels = dst.data();
            // The step between pixel rows is in bytes, while maskStride, with one byte for each
            // mask column, equals the mask's length.
            rows.stride = 4 * int64_t(w);
            rows.clipX = clip.x, rows.clipRight = clip.right(), rows.clipY = clip.y, rows.clipBottom = clip.bottom();
            rows.colour = load32(colour);
            rows.scale = scale;
            rows.empty = empty;
            // The call may clear mask and marks, so the model needs both as they were before it.
            const Bytes maskBefore = mask;
            const std::vector<uint64_t> blocksBefore = blocks;
            k.compositeMaskRows(rows);
            Bytes wantMask = maskBefore;
            std::vector<uint64_t> wantBlocks = blocksBefore;
            for (int32_t r = rows.firstRow; r < rows.endRow; ++r) {
                for (int32_t c = 0; c < maskLength; ++c) {
                    const int32_t b = c >> shift;
                    // Only marked blocks count. Bytes of the others are 0 from the start, so
                    // skipping them changes neither the pixels nor the expected mask.
                    if (b >= 64 || !(blocksBefore[size_t(r)] >> b & 1))
                        continue;
                    const uint8_t m = maskBefore[size_t(r) * size_t(maskLength) + size_t(c)];
                    // Goes from mask to pixel coordinates: column 20 is x = 4, column 5 is x =
                    // -11. The clip test below drops the negative ones.
                    const int32_t x = c - margin, y = r - margin;
                    if (x >= clip.x && x < clip.right() && y >= clip.y && y < clip.bottom() && m >= 3 && scale > 0)
                        daxmodel::rounded(want.data() + 4 * (int64_t(y) * w + x), colour, m * scale);
                    // Emptying does not depend on the clip, the coverage or the scale: a marked
                    // byte in the margin is cleared as well.
                    if (empty)
                        wantMask[size_t(r) * size_t(maskLength) + size_t(c)] = 0;
                }
                // The marks go for each row in the range, also for one that lies wholly outside
                // the clip. A mark left behind would claim coverage that is no longer there.
                if (empty)
                    wantBlocks[size_t(r)] = 0;
            }
            ASSERT_TRUE(dst.guardsIntact()) << k.name << " iteration " << iter;
            ASSERT_EQ(dst.pixels(), want) << k.name << " iteration " << iter;
            // Without emptying, this and the next check show that the kernel only read the mask
            // and its marks.
            ASSERT_EQ(mask, wantMask) << k.name << " iteration " << iter;
            ASSERT_EQ(blocks, wantBlocks) << k.name << " iteration " << iter;
        }
    }
}

TEST(RasterModel, BitmapRoutinesOfEverySet)
{
    for (int32_t id : daxtest::runnableKernelSets()) {
        // The bitmap routines take no kernel set as an argument. This object selects it for them,
        // so it has to live through all iterations.
        daxtest::ForcedKernelSet forced(id);
        std::mt19937 rng(99 + id);
        for (int iter = 0; iter < 2500; ++iter) {
            // At least 32 x 32 pixels: a block the allocator takes exactly from
            // the system, so the sanitizer sees one byte past it.
            const int32_t w = uniform(rng, 32, 80), h = uniform(rng, 32, 48);
            CLinearBitmap b;
            ASSERT_EQ(b.setSize(w, h, false), nullptr);
            daxtest::scramble(b, rng);
            daxmodel::Image model = imageOf(b);
            const IntRect rect = randomRect(rng, w, h);
            // The part of the rectangle inside the bitmap. The routine gets the uncut rectangle
            // and must do this cut itself, while the model loops run over the result.
            const IntRect cut = intersectRect(rect, b.bounds());
            const int kind = uniform(rng, 0, 5);
            std::string what;
            if (kind == 0) {
                what = "fillRectIndexed";
                CColor table;
                daxtest::testTable(table, uint8_t(rng()), uniformReal(rng, 0, 1.2));
                const Bytes entries = randomBytes(rng, 1024);
                // Random entries replace the table's colours, but the opacity set by testTable
                // stays and enters the factor below.
                std::memcpy(table.table, entries.data(), 1024);
                // One index in eight may lie outside 0 to 255. For those the model takes the
                // colour from entryColour rather than from the table directly.
                const int32_t index = rng() % 8 == 0 ? uniform(rng, -300, 600) : uniform(rng, 0, 255);
                const double opacity = uniformReal(rng, -0.1, 1.3);
                b.fillRectIndexed(rect, table, index, opacity);
                // Both opacities multiply into one factor with 32768 as full: 0.5 and 0.5 give
                // 8192. Sums above 1 and below 0 are left as they are, since the limits below deal
                // with them.
                const int64_t op = daxmodel::roundHalfAway(opacity * 32768.0 * table.opacity);
                uint8_t c[4];
                daxmodel::entryColour(table.table, index, c);
                // Below 129 nothing is drawn, from 32640 on the colour is copied, and between them
                // it is blended. An opacity of 0.0039 gives 128 and leaves the bitmap alone; 0.004
                // gives 131 and blends.
                if (op >= 129) {
                    for (int32_t y = cut.y; y < cut.y + cut.height; ++y) {
                        for (int32_t x = cut.x; x < cut.x + cut.width; ++x) {
                            if (op >= 32640)
                                std::memcpy(model.at(x, y), c, 4);
                            else
                                daxmodel::rounded(model.at(x, y), c, op);
                        }
                    }
                }
            } else if (kind == 1) {
                what = "blendRect";
                CLinearBitmap src;
                // One source in eight is a column wider than the bitmap. blendRect must then leave
                // the bitmap unchanged, as the model does by skipping its loops.
                const bool sameSize = rng() % 8 != 0;
                ASSERT_EQ(src.setSize(sameSize ? w : w + 1, h, false), nullptr);
                daxtest::scramble(src, rng);
                daxmodel::Image srcModel = imageOf(src);
                const double opacity = uniformReal(rng, -0.1, 1.2);
                b.blendRect(src, rect, opacity);
                const int64_t op = daxmodel::roundHalfAway(opacity * 32768.0);
                if (sameSize && rect.width >= 1 && op >= 129) {
                    for (int32_t y = cut.y; y < cut.y + cut.height; ++y) {
                        for (int32_t x = cut.x; x < cut.x + cut.width; ++x) {
                            if (op >= 32640)
                                std::memcpy(model.at(x, y), srcModel.at(x, y), 4);
                            else
                                daxmodel::rounded(model.at(x, y), srcModel.at(x, y), op);
                        }
                    }
                }
            } else if (kind == 2) {
                what = "copyRectFrom";
                CLinearBitmap src;
                const int32_t sw = uniform(rng, 32, 90), sh = uniform(rng, 32, 40);
                ASSERT_EQ(src.setSize(sw, sh, false), nullptr);
                daxtest::scramble(src, rng);
                daxmodel::Image srcModel = imageOf(src);
                // A source pixel at x, y goes to x + dx, y + dy. Offsets up to 60 either way often
                // push part or all of the copy off the bitmap.
                const IntOffset offset {uniform(rng, -60, 60), uniform(rng, -60, 60)};
                const IntRect srcRect = randomRect(rng, sw, sh);
                b.copyRectFrom(src, offset, srcRect);
                // The source rectangle is cut to the source first; each target pixel is then
                // tested on its own. Pixels that miss the bitmap are dropped and do not shift the
                // others.
                const IntRect from = intersectRect(srcRect, src.bounds());
                for (int32_t y = from.y; y < from.y + from.height; ++y) {
                    for (int32_t x = from.x; x < from.x + from.width; ++x) {
                        if (model.inside(int64_t(x) + offset.dx, int64_t(y) + offset.dy))
                            std::memcpy(model.at(x + offset.dx, y + offset.dy), srcModel.at(x, y), 4);
                    }
                }
            } else if (kind == 3 || kind == 4) {
                const bool horizontal = kind == 3;
                what = horizontal ? "drawHLine" : "drawVLine";
                // The ends are drawn independently, so the first can lie after the last, and the
                // line can miss the bitmap.
                const int32_t a = uniform(rng, -20, 100), e = uniform(rng, -20, 100), at = uniform(rng, -5, 85);
                const int32_t op = uniform(rng, -100, 33000);
                const uint8_t r = uint8_t(rng()), g = uint8_t(rng()), bl = uint8_t(rng());
                // The fixed coordinate is the third argument for a horizontal line but the first
                // for a vertical one.
                if (horizontal)
                    b.drawHLine(a, e, at, r, g, bl, op);
                else
                    b.drawVLine(at, a, e, r, g, bl, op);
                const uint8_t c[4] = {r, g, bl, 255};
                // Both ends belong to the line: 5 to 5 is one pixel, 6 to 5 none. Lines blend from
                // a factor of 1 on, whereas the rectangle fills above start at 129.
                for (int32_t i = a; i <= e && op > 0; ++i) {
                    const int32_t x = horizontal ? i : at, y = horizontal ? at : i;
                    if (!model.inside(x, y))
                        continue;
                    if (op >= 32640)
                        std::memcpy(model.at(x, y), c, 4);
                    else
                        daxmodel::rounded(model.at(x, y), c, op);
                }
            } else {
                what = "xorRect";
                const uint8_t m[4] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
                // The mask of the fourth byte is passed first, followed by those of the first
                // three.
                b.xorRect(rect, m[3], m[0], m[1], m[2]);
                for (int32_t y = cut.y; y < cut.y + cut.height; ++y) {
                    for (int32_t x = cut.x; x < cut.x + cut.width; ++x) {
                        for (int i = 0; i < 4; ++i)
                            model.at(x, y)[i] ^= m[i];
                    }
                }
            }
            // Compares the whole bitmap and not just the cut rectangle, so a pixel changed outside
            // it fails as well.
            ASSERT_EQ(daxtest::pixelBytes(b), model.px)
                << daxtest::setName(id) << " " << what << " rect " << rect.x << "," << rect.y << " " << rect.width
                << "x" << rect.height << " iteration " << iter;
        }
    }
}

// The two rules with a factor of their own per pixel or per row: the
// truncating blend by per-pixel factors up to 32768 (the colour itself) and
// the channel scaling by a 16.16 factor, kept to 255; both leave the fourth
// byte alone. Each set against the model, then the bitmap routines, which
// cut to the bitmap and hold the factor to its range.
TEST(RasterModel, FactorRowsOfEverySet)
{
    for (int32_t id : daxtest::runnableKernelSets()) {
        const RasterKernelSet& k = rasterKernelSetById(id);
        std::mt19937 rng(4321 + id);
        for (int iter = 0; iter < 4000; ++iter) {
            const int32_t n = uniform(rng, 1, 75);
            const Bytes start = randomBytes(rng, size_t(n) * 4);
            GuardedPixels dst(start);
            Bytes want = start;
            std::string what;
            if (iter % 2 == 0) {
                what = "blendRowColourTruncFactors";
                const Bytes colour = randomBytes(rng, 4);
                std::vector<uint16_t> factors(static_cast<size_t>(n));
                for (uint16_t& f : factors) {
                    const int pick = uniform(rng, 0, 5);
                    // The value 32768 still fits 16 bits unsigned. Full and zero factors each come
                    // up in about a sixth of the pixels, so they mix with partial ones within a
                    // row.
                    f = uint16_t(pick == 0 ? 32768 : pick == 1 ? 0 : uniform(rng, 0, 32767));
                }
                k.blendRowColourTruncFactors(dst.data(), factors.data(), n, load32(colour.data()));
                for (int32_t i = 0; i < n; ++i)
                    daxmodel::truncating(want.data() + 4 * i, colour.data(), factors[size_t(i)]);
            } else {
                what = "multiplyRow";
                const int pick = uniform(rng, 0, 3);
                // The factor has 16 fraction bits, so 65536 is 1.0. The four choices darken,
                // brighten up to double, take factors from 255 to just under 256, and range over
                // the entire span of 24 bits.
                const int32_t f = pick == 0 ? uniform(rng, 0, 65536)
                    : pick == 1           ? uniform(rng, 65536, 2 * 65536)
                    : pick == 2           ? (255 << 16) | uniform(rng, 0, 65535)
                                          : uniform(rng, 0, (1 << 24) - 1);
                k.multiplyRow(dst.data(), n, f);
                for (int32_t i = 0; i < n; ++i)
                    for (int c = 0; c < 3; ++c) {
                        uint8_t& byte = want[size_t(4 * i + c)];
                        // The product needs 64 bits: 255 * 16777215 = 4278189825 does not fit a
                        // signed 32-bit value. The shift rounds down and the clamp keeps the
                        // result to 255.
                        byte = daxmodel::clampByte((int64_t(byte) * f) >> 16);
                    }
            }
            ASSERT_TRUE(dst.guardsIntact()) << k.name << " " << what << " n " << n;
            ASSERT_EQ(dst.pixels(), want) << k.name << " " << what << " n " << n << " iteration " << iter;
        }
    }
}

// Works on single known pixels instead of the model: the columns on both sides of each cut show
// whether it falls in the right place.
TEST(RasterModel, FactorRoutinesOfTheBitmap)
{
    CLinearBitmap b;
    ASSERT_EQ(b.setSize(40, 3, false), nullptr);
    daxtest::paint(b, 100, 200, 40, 7);
    // Cut to the bitmap on both sides; a negative factor is 0, a huge one
    // saturates.
    b.multiplyRect(IntRect {-5, 0, 10, 1}, int64_t(1) << 40);
    // Columns 35 to 39 lie inside; the remaining 15 are cut off.
    b.multiplyRect(IntRect {35, 0, 20, 1}, -70000);
    // The fractions are dropped: 100 * 78643 >> 16 is 119, as the product is just short of 120 *
    // 65536.
    b.multiplyRect(IntRect {10, 0, 1, 1}, 78643); // 1.2: 100 -> 119, 200 -> 239, 40 -> 47
    EXPECT_EQ(daxtest::pixel(b, 0, 0), daxtest::rgba(255, 255, 255, 7));
    EXPECT_EQ(daxtest::pixel(b, 4, 0), daxtest::rgba(255, 255, 255, 7));
    // Column 5 is the first one past the white part and must keep its colour; column 34 below is
    // the last one before the black part.
    EXPECT_EQ(daxtest::pixel(b, 5, 0), daxtest::rgba(100, 200, 40, 7));
    EXPECT_EQ(daxtest::pixel(b, 10, 0), daxtest::rgba(119, 239, 47, 7));
    EXPECT_EQ(daxtest::pixel(b, 34, 0), daxtest::rgba(100, 200, 40, 7));
    EXPECT_EQ(daxtest::pixel(b, 39, 0), daxtest::rgba(0, 0, 0, 7));

    // Factors of the row start at column x, also left of the bitmap.
    std::vector<uint16_t> factors(12);
    // Only entry 3 is a full factor, so its place in the row shows whether the entries are matched
    // to the right columns.
    for (size_t i = 0; i < factors.size(); ++i)
        factors[i] = uint16_t(i == 3 ? 32768 : 16384);
    // Starting at -3, entries 0 to 2 fall left of the bitmap, entry 3 lands on column 0 and entry
    // 11 on column 8.
    b.blendRowFactors(-3, 1, 12, factors.data(), 0x00FFFFFFu);
    EXPECT_EQ(daxtest::pixel(b, 0, 1), daxtest::rgba(255, 255, 255, 7));
    // Half way from 100 to 255 is 177.5, which the truncating blend makes 177. The fourth byte
    // stays 7 although that of the colour is 0.
    EXPECT_EQ(daxtest::pixel(b, 1, 1), daxtest::rgba(177, 227, 147, 7));
    // The first column after the twelve factors, so it is unchanged.
    EXPECT_EQ(daxtest::pixel(b, 9, 1), daxtest::rgba(100, 200, 40, 7));
    // Only entries 0 and 1 land inside, on columns 38 and 39. The full factor of entry 3 would
    // fall on column 41 and must be cut off.
    b.blendRowFactors(38, 2, 12, factors.data(), 0);
    EXPECT_EQ(daxtest::pixel(b, 39, 2), daxtest::rgba(50, 100, 20, 7));
}

namespace {

// Source pixels of a random layer: runs of transparent, translucent and
// opaque pixels, of one colour or of many.
Bytes randomLayerPixels(std::mt19937& rng, int32_t w, int32_t h, int32_t pixelBytes, int32_t alphaAt)
{
    Bytes p(size_t(w) * h * pixelBytes);
    size_t i = 0;
    while (i < size_t(w) * h) {
        // Runs continue across row ends. One in six may reach 9000 pixels, more than the 8191 that
        // fit the 13 length bits of a two-byte header, so the coder has to split such a run in
        // wide rows.
        const int32_t run = uniform(rng, 1, rng() % 6 == 0 ? 9000 : 40);
        const int cls = uniform(rng, 0, 2);
        // Opaque runs of one colour can be coded as code 3, while changing colours need data for
        // each pixel.
        const bool uniformColour = rng() % 2;
        const Bytes colour = randomBytes(rng, 4);
        for (int32_t k = 0; k < run && i < size_t(w) * h; ++k, ++i) {
            uint8_t* px = p.data() + i * pixelBytes;
            for (int32_t b = 0; b < pixelBytes; ++b)
                px[b] = uniformColour ? colour[size_t(b)] : uint8_t(rng());
            // Alpha is written last, over the random byte. A source of 8 bits has nothing but this
            // byte; with alphaAt at -1 there is none, and all pixels count as opaque.
            if (alphaAt >= 0) {
                // These ranges match the classes of the coding: 0 to 3 is transparent, 4 to 253
                // translucent, 254 and 255 opaque.
                px[alphaAt] = uint8_t(cls == 0 ? rng() % 4 : cls == 1 ? uniform(rng, 4, 253) : uniform(rng, 254, 255));
            }
        }
    }
    return p;
}

} // namespace

TEST(RasterModel, LayerCodingDecodesToItsSource)
{
    std::mt19937 rng(5);
    for (int iter = 0; iter < 600; ++iter) {
        const int32_t bpp = std::array<int32_t, 3> {1, 2, 4}[size_t(uniform(rng, 0, 2))];
        // In a quarter of the cases the source depth is drawn on its own, so it can be smaller or
        // larger than the layer's pixel size.
        const int32_t bits =
            rng() % 4 == 0 ? std::array<int32_t, 4> {8, 16, 24, 32}[size_t(uniform(rng, 0, 3))] : 8 * bpp;
        // A source of 24 bits has no alpha byte, which -1 stands for.
        const int32_t pixelBytes = bits / 8, alphaAt = bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 3 : -1;
        // One layer in ten is wide enough for runs beyond the length limit of a header. The others
        // include a width of 0.
        const int32_t w = rng() % 10 == 0 ? uniform(rng, 8000, 16384) : uniform(rng, 0, 70);
        const int32_t h = uniform(rng, 1, w > 1000 ? 2 : 12);
        const Bytes src = randomLayerPixels(rng, w, h, pixelBytes, alphaAt);
        CImageLayer layer;
        layer.setup(0, w, h, 0, 0, 1.0, 0, 0, 0, 0, bpp, 0, src.data(), bits);
        layer.encodeAlphaRuns(src.data(), bits);
        const uint8_t* coded = layer.data.data;
        // The coded bytes begin with the number of rows, low byte first: 12 rows give 12, 0.
        ASSERT_EQ(coded[0] | coded[1] << 8, h);
        for (int32_t r = 0; r < h; ++r) {
            const std::vector<daxmodel::DecodedPixel> row = daxmodel::decodeRow(coded, r, w, bpp);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* s = src.data() + (size_t(r) * w + x) * pixelBytes;
                // A byte the source pixel does not have reads as 0, for instance bytes 2 and 3 of
                // a source of 16 bits.
                auto byteAt = [&](int32_t i) { return i < pixelBytes ? s[i] : uint8_t(0); };
                const int32_t a = alphaAt >= 0 ? s[alphaAt] : 255;
                const int cls = a <= 3 ? 0 : a <= 253 ? 1 : 2;
                const daxmodel::DecodedPixel& d = row[size_t(x)];
                // Code 3 is an opaque run stored as one pixel. The coder may choose it or code 2,
                // so both count as opaque here.
                ASSERT_EQ(d.code == 3 ? 2 : d.code, cls) << "row " << r << " x " << x << " bpp " << bpp;
                // Transparent pixels carry no data. For one-byte layers the class is all that is
                // compared.
                if (cls == 0 || bpp == 1)
                    continue;
                if (bpp == 2) {
                    ASSERT_EQ(d.data[0], byteAt(0));
                    // Opaque runs of two-byte layers store the value alone, so there is an alpha
                    // byte to compare only in translucent ones.
                    if (cls == 1) {
                        ASSERT_EQ(d.data[1], a);
                    }
                } else {
                    // The coded pixel has the first three source bytes in reverse order: 10, 20,
                    // 30, 200 becomes 30, 20, 10, 200. An opaque pixel is stored with alpha 255
                    // even if the source had 254.
                    const uint8_t want[4] = {byteAt(2), byteAt(1), byteAt(0), uint8_t(cls == 1 ? a : 255)};
                    ASSERT_EQ(Bytes(d.data, d.data + 4), Bytes(want, want + 4))
                        << "row " << r << " x " << x << " code " << d.code << " bits " << bits << " w " << w;
                }
            }
        }
    }
}

namespace {

// A random coded layer of 1, 2 or 4 bytes a pixel (from sources of their
// own depths), widths minWidth..60 and heights 1..maxHeight, its coded bytes
// in a buffer of exactly their size outside the layer (as a loaded
// resource's are).
struct RandomLayer {
    int32_t bpp = 0, lw = 0, lh = 0;
    CImageLayer layer;
    // The layer's externalData points into this buffer, so it must keep its size and stay alive as
    // long as the layer is drawn.
    Bytes coded;
    RandomLayer(std::mt19937& rng, int32_t minWidth, int32_t maxHeight)
    {
        bpp = std::array<int32_t, 3> {1, 2, 4}[size_t(uniform(rng, 0, 2))];
        // Only 8, 16 and 32 bits occur, so each source has an alpha byte, at position 0, 1 or 3.
        // Two-byte layers also come from sources of 32 bits.
        const int32_t bits = bpp == 1 ? 8 : rng() % 3 == 0 ? 32 : 8 * bpp;
        lw = uniform(rng, minWidth, 60), lh = uniform(rng, 1, maxHeight);
        const Bytes src = randomLayerPixels(rng, lw, lh, bits / 8, bits == 8 ? 0 : bits == 16 ? 1 : 3);
        layer.setup(0, lw, lh, uniform(rng, -5, 5), uniform(rng, -5, 5), 1.0, 0, 0, 0, 0, bpp, 0, src.data(), bits);
        layer.encodeAlphaRuns(src.data(), bits);
        coded.assign(layer.data.data, layer.data.data + layer.data.size);
        // Set only after the buffer is filled, because assign allocates and an earlier pointer
        // would not be valid.
        layer.externalData = coded.data();
    }
};

// A colour table of random entries at opacity; the entries are returned.
Bytes randomEntries(std::mt19937& rng, CColor& table, double opacity)
{
    // Runs before the entries are copied in, so that they are what remains in the table; the
    // opacity it sets is kept.
    daxtest::testTable(table, 255, opacity);
    const Bytes entries = randomBytes(rng, 1024);
    std::memcpy(table.table, entries.data(), 1024);
    return entries;
}

} // namespace

TEST(RasterModel, LayerDrawingOfEverySet)
{
    for (int32_t id : daxtest::runnableKernelSets()) {
        daxtest::ForcedKernelSet forced(id);
        std::mt19937 rng(777 + id);
        for (int iter = 0; iter < 3000; ++iter) {
            const RandomLayer l(rng, 0, 14);
            const int32_t bpp = l.bpp, lw = l.lw, lh = l.lh;
            const CImageLayer& layer = l.layer;
            const Bytes& coded = l.coded;

            CColor table;
            const Bytes entries = randomEntries(rng, table, uniformReal(rng, 0.2, 1.0));
            // A final opacity is used as it is; otherwise the table's opacity is multiplied in, as
            // the model does below.
            const bool final = rng() % 2;
            // A third of the draws use exactly 1.0. The rest reach slightly below 0 and above 1.
            const double opacity = rng() % 3 == 0 ? 1.0 : uniformReal(rng, -0.05, 1.1);
            LayerDrawOp record;
            setupLayerDrawOp(record, layer, table, final, opacity);

            const int32_t w = uniform(rng, 32, 70), h = uniform(rng, 32, 40);
            CLinearBitmap b;
            ASSERT_EQ(b.setSize(w, h, false), nullptr);
            daxtest::scramble(b, rng);
            daxmodel::Image model = imageOf(b);
            // The layer can lie across any edge of the bitmap or miss it completely.
            const int32_t x = uniform(rng, -lw - 5, w + 5), y = uniform(rng, -lh - 5, h + 5);
            const IntRect clip = randomRect(rng, w, h);
            b.drawLayer(record, x, y, clip);

            const double o = final ? opacity : opacity * table.opacity;
            // The limit applies to the opacity before rounding. With 0.8 and a table opacity of
            // 0.5 the factor is 13107, while 0.004 gives 0, although a rectangle fill would still
            // blend it.
            const int64_t op = o >= 0.005 ? daxmodel::roundHalfAway(o * 32768.0) : 0;
            // A layer without columns must leave the bitmap unchanged, so the model is not run for
            // it.
            if (lw > 0) {
                daxmodel::drawLayer(model, coded.data(), lw, lh, layer.offsetX, layer.offsetY, bpp, entries.data(), op,
                    x, y, intersectRect(clip, b.bounds()));
            }
            ASSERT_EQ(daxtest::pixelBytes(b), model.px)
                << daxtest::setName(id) << " bpp " << bpp << " op " << op << " iteration " << iter;
        }
    }
}

// Parts of one layer record drawn with one set-up: each part is the record
// drawn within its own clip at its own factor, in order (the parts overlap,
// so the order shows), whatever the factor: none, translucent or opaque.
TEST(RasterModel, LayerPartsOfEverySet)
{
    for (int32_t id : daxtest::runnableKernelSets()) {
        daxtest::ForcedKernelSet forced(id);
        std::mt19937 rng(4242 + id);
        for (int iter = 0; iter < 1500; ++iter) {
            const RandomLayer l(rng, 1, 30);
            const int32_t bpp = l.bpp, lw = l.lw, lh = l.lh;
            const CImageLayer& layer = l.layer;
            const Bytes& coded = l.coded;

            CColor table;
            const Bytes entries = randomEntries(rng, table, 1.0);
            LayerDrawOp record;
            // The opacity given here varies but does not enter the model: the factor of each part
            // takes its place.
            setupLayerDrawOp(record, layer, table, true, uniformReal(rng, 0.01, 1.0));

            const int32_t w = uniform(rng, 32, 70), h = uniform(rng, 32, 40);
            CLinearBitmap b;
            ASSERT_EQ(b.setSize(w, h, false), nullptr);
            daxtest::scramble(b, rng);
            daxmodel::Image model = imageOf(b);
            const int32_t x = uniform(rng, -lw - 5, w + 5), y = uniform(rng, -lh - 5, h + 5);
            // No parts at all is a valid case and must draw nothing.
            std::vector<LayerDrawPart> parts(size_t(uniform(rng, 0, 6)));
            for (LayerDrawPart& part : parts) {
                // Mostly bands of the layer's rows or columns, as a strip's runs are.
                const bool band = rng() % 3 != 0;
                const bool rows = rng() % 2;
                // A band takes the full width or height of the layer at its drawn position,
                // offsets included. It can start two rows or columns before the layer, end past it
                // or be empty.
                part.clip = !band ? randomRect(rng, w, h)
                    : rows        ? IntRect {x + layer.offsetX, y + layer.offsetY + uniform(rng, -2, lh), lw,
                                 uniform(rng, 0, 10)}
                                  : IntRect {x + layer.offsetX + uniform(rng, -2, lw), y + layer.offsetY,
                                        uniform(rng, 0, 10), lh};
                const int kind = uniform(rng, 0, 4);
                // One part in five has a factor of 0 or below and is not drawn, one in five is
                // opaque and the others are translucent.
                part.factor = kind == 0 ? uniform(rng, -3, 0)
                    : kind == 1         ? uniform(rng, 32640, 32768)
                                        : uniform(rng, 1, 32639);
            }
            b.drawLayerParts(record, x, y, parts.data(), int32_t(parts.size()));

            // Drawn one after another in list order: where two translucent parts overlap, the
            // later one blends over the result of the earlier.
            for (const LayerDrawPart& part : parts)
                if (part.factor > 0)
                    daxmodel::drawLayer(model, coded.data(), lw, lh, layer.offsetX, layer.offsetY, bpp,
                        entries.data(), part.factor, x, y, intersectRect(part.clip, b.bounds()));
            ASSERT_EQ(daxtest::pixelBytes(b), model.px)
                << daxtest::setName(id) << " bpp " << bpp << " parts " << parts.size() << " iteration " << iter;
        }
    }
}

namespace {

// A lamp strip's pixels (bpp bytes, alpha last: coverage alone, value and
// alpha, or colour and alpha) lw wide, in 8-row lamps: a border row of one
// colour and shaded rows of opaque pixels that differ. With gaps some lamps
// have a row with transparent gaps (several runs) or a transparent row, so
// most rows are one run of the full width; without, every row is one
// opaque run of the full width, as a meter's are.
Bytes lampStripPixels(std::mt19937& rng, int32_t lw, int32_t lh, int32_t bpp, bool gaps)
{
    Bytes p(size_t(lw) * lh * bpp);
    for (int32_t y = 0; y < lh; ++y) {
        const Bytes colour = randomBytes(rng, 4);
        // Kind 0 is a border row (0, 8, 16), 1 a shaded row, 2 a row with gaps and 3 a transparent
        // one. With 24 rows and gaps, rows 5 and 21 have gaps and row 14 is transparent.
        const int32_t kind = y % 8 == 0 ? 0 : !gaps ? 1 : y % 8 == 5 && y % 16 == 5 ? 2 : y == 14 ? 3 : 1;
        for (int32_t x = 0; x < lw; ++x) {
            uint8_t* px = p.data() + (size_t(y) * lw + x) * bpp;
            for (int32_t b = 0; b < bpp - 1; ++b)
                px[b] = kind == 0 ? colour[size_t(b)] : uint8_t(rng());
            // Gaps are two pixels wide and repeat every 11 columns: 3 and 4, 14 and 15, 25 and 26.
            // A strip of up to 3 columns has none in these rows.
            const bool gap = kind == 3 || (kind == 2 && (x % 11 == 3 || x % 11 == 4));
            px[bpp - 1] = gap ? 0 : 255;
        }
    }
    return p;
}

// The same runs of a coded layer of lw x lh, every run with a two-byte
// header (which the coder gives only runs longer than 31 pixels), as coded
// bytes from elsewhere may have them.
Bytes withTwoByteHeaders(const Bytes& coded, int32_t lw, int32_t lh, int32_t bpp)
{
    // Bytes of an opaque pixel in coded form; for one-byte layers it is 0, as the header alone
    // describes the run.
    const int32_t s = bpp == 4 ? 4 : bpp - 1;
    // Keeps the row count and the table of row offsets, 2 + 4 * 24 = 98 bytes for 24 rows. The
    // offsets are replaced row by row below.
    Bytes out(coded.begin(), coded.begin() + 2 + 4 * lh);
    for (int32_t r = 0; r < lh; ++r) {
        const uint32_t offset = alphaRunRowOffset(coded.data(), r);
        // An offset of 0 means a wholly transparent row without runs; its copied entry already
        // says so.
        if (offset == 0)
            continue;
        // Must happen before the row's runs are appended, while the output's size is still the
        // place where the row begins. Longer headers shift the later rows, so the old offsets no
        // longer hold.
        storeU32LE(out.data() + 2 + 4 * r, uint32_t(out.size()));
        size_t at = offset;
        // A row has no end mark: it is complete when the lengths of its runs, transparent ones
        // included, add up to the width.
        for (int32_t covered = 0; covered < lw;) {
            const AlphaRun run = readAlphaRunHeader(coded.data() + at);
            covered += run.length;
            // The low two bits hold the code, bit 2 says that a second byte follows, and the
            // length starts at bit 3. Length 40 with code 2 gives 326, stored as 70 and 1.
            const int32_t h = run.length << 3 | 4 | run.code;
            out.push_back(uint8_t(h)), out.push_back(uint8_t(h >> 8));
            // Skips the header by its old size, one or two bytes, to reach the data, which is
            // copied unchanged.
            at += size_t(run.headerBytes);
            const size_t data = run.code == 1 ? size_t(run.length) * bpp
                : run.code == 2              ? size_t(run.length) * s
                : run.code == 3              ? size_t(s)
                                             : 0;
            out.insert(out.end(), coded.begin() + std::ptrdiff_t(at), coded.begin() + std::ptrdiff_t(at + data));
            at += data;
        }
    }
    return out;
}

} // namespace

// A strip of lamps drawn the way a meter draws it: many parts of one layer
// (more than one batch), each a lamp's rows or a part of them cut by a
// tile's edge, at factors that change from part to part between none,
// translucent and opaque. Widths either side of whole vector steps show the
// last, overlapping step of each row; parts cut on the left start inside
// the rows' runs. Strips whose every row is one opaque run are walked by
// their rows' codes once the layer has found that it is so (with one- or
// two-byte headers, as coded here or placed by hand), and run by run
// before; strips with gaps never are.
TEST(RasterModel, LampStripPartsOfEverySet)
{
    // 31 and 32 also lie on either side of the longest run that a one-byte header can hold.
    const int32_t widths[] = {1, 7, 8, 9, 16, 17, 24, 26, 27, 31, 32, 33, 40};
    struct Variant {
        // The last flag says whether the layer is asked to look for opaque row runs before it is
        // drawn.
        bool gaps, twoByteHeaders, found;
    };
    const Variant variants[] = {
        {true, false, false},
        {true, true, true},
        {false, false, false},
        {false, false, true},
        {false, true, true},
    };
    for (int32_t id : daxtest::runnableKernelSets()) {
        daxtest::ForcedKernelSet forced(id);
        std::mt19937 rng(5959 + id);
        for (const int32_t bpp : {4, 2, 1})
            for (const Variant& v : variants)
                for (const int32_t lw : widths) {
                    for (int iter = 0; iter < (bpp == 4 ? 40 : 12); ++iter) {
                        const int32_t lh = 24;
                        const Bytes src = lampStripPixels(rng, lw, lh, bpp, v.gaps);
                        CImageLayer layer;
                        layer.setup(0, lw, lh, 0, 0, 1.0, 0, 0, 0, 0, bpp, 0, src.data(), 8 * bpp);
                        layer.encodeAlphaRuns(src.data(), 8 * bpp);
                        const Bytes own(layer.data.data, layer.data.data + layer.data.size);
                        // The layer is drawn from these bytes and the model decodes the same ones,
                        // so both always see the same headers.
                        const Bytes coded = v.twoByteHeaders ? withTwoByteHeaders(own, lw, lh, bpp) : own;
                        layer.externalData = coded.data();
                        layer.externalBytes = uint32_t(coded.size());
                        // Has to come after the external bytes are set: the header size expected
                        // below is that of those bytes, not of the layer's own coding.
                        if (v.found)
                            layer.findOpaqueRowRuns();
                        // The header size in bytes that the rows share, or 0 if the search was not
                        // made or failed. Width 31 as coded here gives 1, width 32 gives 2. With
                        // gaps, transparent row 14 makes it 0 even for strips too narrow for a
                        // gap.
                        const int32_t header = !v.found || v.gaps ? 0 : v.twoByteHeaders || lw > 31 ? 2 : 1;
                        ASSERT_EQ(layer.opaqueRowRunHeader(), header) << "width " << lw << " bpp " << bpp;

                        CColor table;
                        const Bytes entries = randomEntries(rng, table, 1.0);
                        LayerDrawOp record;
                        setupLayerDrawOp(record, layer, table, true, 0.5);

                        const int32_t w = 48, h = 40;
                        CLinearBitmap b;
                        ASSERT_EQ(b.setSize(w, h, false), nullptr);
                        daxtest::scramble(b, rng);
                        daxmodel::Image model = imageOf(b);
                        // At most 6 + 40 columns and 10 + 24 rows are needed, so the strip fits on
                        // the right and at the bottom. Only the left and top edges of the bitmap
                        // can cut it.
                        const int32_t x = uniform(rng, -3, 6), y = uniform(rng, -2, 10);
                        std::vector<LayerDrawPart> parts(size_t(uniform(rng, 1, 20)));
                        for (LayerDrawPart& part : parts) {
                            const int32_t lamp = uniform(rng, 0, 2);
                            const bool cut = rng() % 3 == 0;
                            // Equal to the strip's width at most, which leaves a part of width 0
                            // that must draw nothing.
                            const int32_t left = cut ? uniform(rng, 0, lw) : 0;
                            // A cut part begins up to 4 rows into its lamp and is 1 to 8 rows
                            // high, so it can run into the next lamp or past the last row of the
                            // strip: 16 + 4 + 8 = 28 of 24 rows.
                            part.clip = IntRect {x + left, y + 8 * lamp + (cut ? uniform(rng, 0, 4) : 0), lw - left,
                                cut ? uniform(rng, 1, 8) : 8};
                            const int kind = uniform(rng, 0, 5);
                            // Zero, opaque and translucent factors are mixed within one list, so
                            // the drawing has to change its treatment from part to part.
                            part.factor = kind == 0 ? 0
                                : kind == 1         ? uniform(rng, 32640, 32768)
                                                    : uniform(rng, 1, 32639);
                        }
                        b.drawLayerParts(record, x, y, parts.data(), int32_t(parts.size()));

                        for (const LayerDrawPart& part : parts)
                            if (part.factor > 0)
                                daxmodel::drawLayer(model, coded.data(), lw, lh, 0, 0, bpp, entries.data(),
                                    part.factor, x, y, intersectRect(part.clip, b.bounds()));
                        // The same result is demanded whether or not the search was made, so
                        // walking the rows by their codes must match going run by run.
                        ASSERT_EQ(daxtest::pixelBytes(b), model.px)
                            << daxtest::setName(id) << " width " << lw << " bpp " << bpp << " gaps " << v.gaps
                            << " two-byte headers " << v.twoByteHeaders << " found " << v.found << " parts "
                            << parts.size() << " iteration " << iter;
                    }
                }
    }
}
