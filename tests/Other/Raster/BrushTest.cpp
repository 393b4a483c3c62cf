/*
 * Checks the brush's antialiased disc kernels, its stored record and the thresholds that turn a
 * segment's length into a number of stamps. Shared brushes come from getShared, keyed by diameter,
 * while the record tests build their own and pass them through write and read. A kernel block is a
 * square grid with one kernel for each pair of horizontal and vertical subpixel phases, so its
 * side is the kernel size times the number of phases. Reading either copies that block or points
 * into the reader's memory, and both ways are held to the same results and the same errors.
 */
#include "Other/Brush.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace dax;

namespace {

// Phase (0, 0) kernel of a brush, row by row.
std::vector<int> firstKernel(const CBrush& b)
{
    // The stride spans the kernels of all horizontal phases, so a step to the next row skips the
    // neighbours of this kernel.
    std::vector<int> out;
    for (int32_t i = 0; i < b.size; ++i) {
        for (int32_t j = 0; j < b.size; ++j)
            out.push_back(b.kernelBytes()[i * b.kernelStride() + j]);
    }
    return out;
}

// Serializes the brush so that tests can compare whole brushes by their bytes. write returns null
// on success, and the buffer is sized from the stream before the copy.
std::vector<uint8_t> recordOf(const CBrush& b)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(b.write(out), nullptr);
    std::vector<uint8_t> bytes(size_t(out.getSize()));
    out.copyTo(bytes.data());
    return bytes;
}

} // namespace

TEST(Brush, KernelsOfSmallDiameters)
{
    const CBrush* b = CBrush::getShared(1.5);
    EXPECT_EQ(b->size, 3);
    EXPECT_EQ(b->subpixelBits, 4);
    EXPECT_EQ(b->centerOffset, 0.25);
    // 4 subpixel bits give 16 phases along each axis, so the side is 3 x 16 = 48.
    EXPECT_EQ(b->kernels.size, 48u * 48u);
    // The last row and column are empty in phase (0, 0); they are the room into which the disc
    // moves in the later phases. The sizes here fit the diameter rounded up plus one: 1.5 and 2
    // give 3, 3 gives 4.
    EXPECT_EQ(firstKernel(*b), (std::vector<int> {223, 97, 0, 97, 35, 0, 0, 0, 0}));

    b = CBrush::getShared(2);
    EXPECT_EQ(b->size, 3);
    EXPECT_EQ(b->centerOffset, 0.5);
    EXPECT_EQ(firstKernel(*b), (std::vector<int> {200, 200, 0, 200, 200, 0, 0, 0, 0}));

    b = CBrush::getShared(3);
    EXPECT_EQ(b->size, 4);
    EXPECT_EQ(b->centerOffset, 1.0);
    // The disc is centred on pixel (1, 1), which agrees with the centre offset of 1.0.
    EXPECT_EQ(firstKernel(*b), (std::vector<int> {139, 248, 139, 0, 248, 255, 248, 0, 139, 248, 139, 0, 0, 0, 0, 0}));
}

TEST(Brush, LargeDiametersAreCapped)
{
    for (double d : {15.0, 20.0}) {
        const CBrush* b = CBrush::getShared(d);
        EXPECT_EQ(b->size, 16) << d;
        EXPECT_EQ(b->centerOffset, 7.0) << d;
        // The cap applies to the kernel alone; the brush keeps the diameter asked for, which the
        // stamp spacing depends on.
        EXPECT_EQ(b->diameter, d);
        EXPECT_EQ(b->kernels.size, 65536u);
        // Inside the disc 255, outside 0, in every phase.
        for (int32_t phase = 0; phase < 16; ++phase) {
            // Moves down and right by the same number of kernels, so the phases visited are those
            // with equal shifts on both axes.
            const uint8_t* k = b->kernelBytes() + phase * 16 * b->kernelStride() + phase * 16;
            EXPECT_EQ(k[7 * b->kernelStride() + 7], 255);
            EXPECT_EQ(k[0], 0);
        }
    }
}

TEST(Brush, SharedBrushesByExactDiameter)
{
    // These compare pointers, not contents: equal diameters must give the same object, and a
    // difference in the seventh decimal a different one.
    EXPECT_EQ(CBrush::getShared(3.0), CBrush::getShared(3.0));
    EXPECT_NE(CBrush::getShared(3.0), CBrush::getShared(3.0000001));
    EXPECT_EQ(CBrush::getShared(3.0000001)->diameter, 3.0000001);
    // Diameters that are not finite become 1; the rest are held to 0.1..64,
    // so odd input cannot add a brush per call.
    EXPECT_EQ(CBrush::getShared(NAN), CBrush::getShared(1.0));
    EXPECT_EQ(CBrush::getShared(INFINITY), CBrush::getShared(1.0));
    EXPECT_EQ(CBrush::getShared(-INFINITY), CBrush::getShared(1.0));
    EXPECT_EQ(CBrush::getShared(0.0), CBrush::getShared(0.1));
    EXPECT_EQ(CBrush::getShared(-5.0), CBrush::getShared(0.1));
    EXPECT_EQ(CBrush::getShared(1e300), CBrush::getShared(64.0));
    EXPECT_EQ(CBrush::getShared(64.0)->size, 16);
}

TEST(Brush, RenderDisc)
{
    uint8_t out[4 * 5];
    std::memset(out, 9, sizeof out);
    // A 4 x 4 disc in rows of 5 bytes. The centre (1.5, 1.5) is the middle of pixel (1, 1), so the
    // corner gets the same 139 as the shared kernel of diameter 3.
    CBrush::renderDisc(4, out, 5, 3.0, 1.5, 1.5);
    EXPECT_EQ(out[0], 139);
    EXPECT_EQ(out[5 + 1], 255);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 9); // beyond n in the row stride: untouched
}

TEST(Brush, RecordRoundTripAndInPlaceKernels)
{
    CBrush built;
    // Two subpixel bits give 4 phases per axis, and size 4 x 4 phases makes a side of 16.
    built.build(2, 2.5);
    EXPECT_EQ(built.size, 4);
    EXPECT_EQ(built.kernels.size, 16u * 16u);
    const std::vector<uint8_t> bytes = recordOf(built);
    // Two 8-byte fields, then the size at offset 16, the subpixel bits at 20, the kernel byte
    // count at 24 and the kernels from 28: 284 bytes.
    ASSERT_EQ(bytes.size(), 8 + 8 + 4 + 4 + 4 + 256u);

    CBrush copied;
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(copied.read(reader), nullptr);
    EXPECT_EQ(copied.externalKernels, nullptr);
    EXPECT_EQ(copied.diameter, 2.5);
    EXPECT_EQ(copied.centerOffset, built.centerOffset);
    // The record has no room for the step limits, so equality here means that read works them out
    // again.
    EXPECT_EQ(std::memcmp(copied.stepLimits, built.stepLimits, sizeof built.stepLimits), 0);
    EXPECT_EQ(std::memcmp(copied.kernelBytes(), built.kernelBytes(), 256), 0);

    // A memory resource's kernel bytes are used where they are.
    CBrush inPlace;
    CMemoryReaderStatic resource(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(inPlace.read(resource), nullptr);
    // The brush points into the vector's storage, so the vector must stay alive and unresized for
    // as long as the brush uses it.
    EXPECT_EQ(inPlace.externalKernels, bytes.data() + 28);
    EXPECT_EQ(inPlace.kernels.size, 0u);
    // The reader still has to step over the kernels it did not copy, or whatever follows in the
    // stream would be read from the wrong place.
    EXPECT_EQ(resource.position(), int32_t(bytes.size()));
    // Such a brush writes the bytes it uses.
    EXPECT_EQ(recordOf(inPlace), bytes);

    inPlace.clear();
    EXPECT_EQ(inPlace.externalKernels, nullptr);
    EXPECT_EQ(inPlace.size, 0);
    EXPECT_EQ(inPlace.diameter, 0.0);
    EXPECT_EQ(inPlace.stepLimits[0], 0.0);
}

// Each limit is the exact squared length at which one more stamp is laid:
// the double below it gives one stamp fewer.
TEST(Brush, StepLimitsAreTheExactThresholdsOfTheStampCount)
{
    for (double d : {0.1, 0.4, 1.0, 2.0, 2.37, 3.7, 5.5, 64.0}) {
        const CBrush* b = CBrush::getShared(d);
        for (int32_t k = 0; k < CBrush::kStepLimits; ++k) {
            const double limit = b->stepLimits[k];
            // Entry k belongs to k + 2 stamps, because one stamp needs no threshold. The
            // neighbouring smaller double must fall short, which pins the limit to the last bit.
            EXPECT_GE(CBrush::stampsAlong(limit, d), k + 2) << d << " " << k;
            EXPECT_LT(CBrush::stampsAlong(std::nextafter(limit, 0.0), d), k + 2) << d << " " << k;
        }
    }
    // 3.7 / 3.7 = 1 per unit of length: two stamps from length 2 on.
    EXPECT_EQ(CBrush::getShared(3.7)->stepLimits[0], 4.0);
    // The first argument is a squared length: 9.0 means length 3, and 3 x 3.7 / 3.7 = 3 stamps. In
    // the next line length 2 gives 2 x 3.7 / 1 = 7.4, cut to 7.
    EXPECT_EQ(CBrush::stampsAlong(9.0, 3.7), 3.0);
    EXPECT_EQ(CBrush::stampsAlong(4.0, 0.0), 7.0); // diameter 0 counts as 1
}

TEST(Brush, BadRecordsLeaveTheBrushUnchanged)
{
    CBrush good;
    good.build(2, 2.5);
    const std::vector<uint8_t> bytes = recordOf(good);
    // Returns a copy of the good record with one 32-bit field overwritten: 16 is the size, 20 the
    // subpixel bits, 24 the kernel byte count.
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    struct Case {
        std::vector<uint8_t> record;
        std::string message;
    };
    // Size 4 with 2 bits needs 16 x 16 = 256 bytes, so 255 is refused; size 3 would need 12 x 12 =
    // 144, so 256 is refused too. The two cuts end inside the kernels and inside the second 8-byte
    // field. An empty message stands for any error at all.
    const std::vector<Case> cases = {
        {patched(20, 5), "Brush of size 4 with 5 subpixel bits cannot be used."},
        {patched(20, -1), "Brush of size 4 with -1 subpixel bits cannot be used."},
        {patched(16, 17), "Brush of size 17 with 2 subpixel bits cannot be used."},
        {patched(16, 0), "Brush of size 0 with 2 subpixel bits cannot be used."},
        {patched(24, 255), "Brush kernels of 255 bytes do not fit a brush of size 4."},
        {patched(16, 3), "Brush kernels of 256 bytes do not fit a brush of size 3."},
        {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), ""},
        {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), ""},
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            CBrush b;
            // Built with other values than the record holds, so a field taken over before the
            // failure would show in the comparison.
            b.build(1, 1.5);
            const std::vector<uint8_t> before = recordOf(b);
            CMemoryReader plain(c.record.data(), int32_t(c.record.size()));
            CMemoryReaderStatic resource(c.record.data(), int32_t(c.record.size()));
            const std::string message = daxtest::messageOf(inPlace ? b.read(resource) : b.read(plain));
            if (c.message.empty())
                EXPECT_NE(message, "");
            else
                EXPECT_EQ(message, c.message);
            EXPECT_EQ(recordOf(b), before);
            EXPECT_EQ(b.externalKernels, nullptr);
        }
    }
}
