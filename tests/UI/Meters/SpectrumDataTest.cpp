// The packed spectrum (codes, stream form, bad streams) and the spectrum
// trace (merging, tilt, smoothing, peaks, offsets).
#include "UI/Visual/SpectrumData.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace dax;

namespace {

// A record of n bins, all of value v.
void fillRecord(CAudioVizDataSpectrum& r, int32_t n, double v, double rate = 48000.0, int32_t fft = 2048, int32_t mode = 2)
{
    r.setBinCount(n);
    for (int32_t i = 0; i < n; ++i)
        r.bins[i] = v;
    r.frequencyScale = rate;
    r.blockLength = fft;
    r.mode = mode;
}

std::vector<uint8_t> bytesOf(CSpectrumData& data)
{
    CWriteSeqBuffer w;
    EXPECT_EQ(data.write(w), nullptr);
    ByteBuffer b;
    w.moveToBuffer(b);
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

// A stream of the first version, with or without the backquote, of n codes
// (bytes as given).
std::vector<uint8_t> streamOf(int32_t n, const std::vector<uint8_t>& codes, bool backquote)
{
    CWriteSeqBuffer w;
    auto put = [&](const auto& v) { EXPECT_EQ(w.write(&v, int32_t(sizeof v)), nullptr); };
    put(uint32_t(1));
    put(44100.0);
    put(int32_t(1024));
    put(int32_t(1));
    put(2.5);
    EXPECT_EQ(w.writeString(CString(backquote ? "`Mono" : "Mono")), nullptr);
    EXPECT_EQ(w.writeString(CString("L")), nullptr);
    put(n);
    if (!codes.empty()) {
        EXPECT_EQ(w.write(codes.data(), int32_t(codes.size())), nullptr);
    }
    if (backquote) {
        put(int32_t(3));
        put(-120.0);
        put(0.0);
    }
    ByteBuffer b;
    w.moveToBuffer(b);
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

ErrorChain* load(CSpectrumData& data, const std::vector<uint8_t>& bytes)
{
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    return data.read(reader);
}

// A trace over 20 Hz .. 20 kHz on 200 columns, levels -100 .. 0 dB mapped to
// rows 0 .. 99.
void setGeometry(SpectrumTrace& t)
{
    t.freqMin = 20.0;
    t.freqMax = 20000.0;
    t.pixelCount = 200;
    t.levelMin = -100.0;
    t.levelMax = 0.0;
    t.originX = 0.0;
    t.topY = 0.0;
    t.bottomY = 99.0;
}

double dbAt(const SpectrumTrace& t, int32_t column)
{
    // Inverse of the row mapping above.
    return -t.points[size_t(column)].y * 100.0 / 99.0;
}

} // namespace

TEST(SpectrumData, CodesPackTwoToThreeBytes)
{
    CAudioVizDataSpectrum r;
    fillRecord(r, 3, 0.0);
    // 0xABC and 0x123 as dB codes: level = floor + code / scale.
    CSpectrumData data;
    r.bins[0] = -300.0 + 0xABC * 320.0 / 4095.0;
    r.bins[1] = -300.0 + 0x123 * 320.0 / 4095.0;
    r.bins[2] = -300.0 + 0x456 * 320.0 / 4095.0;
    data.setFromSpectrum(r, CString("G"), CString("L"), /*valuesAreLinear=*/false);
    ASSERT_EQ(data.levelCodes.size, 5u);
    EXPECT_EQ(data.levelCodes.data[0], 0xBC);
    EXPECT_EQ(data.levelCodes.data[1], 0x3A);
    EXPECT_EQ(data.levelCodes.data[2], 0x12);
    // The odd last code takes two bytes.
    EXPECT_EQ(data.levelCodes.data[3], 0x56);
    EXPECT_EQ(data.levelCodes.data[4], 0x04);
    EXPECT_EQ(data.levelCode(1), 0x123);

    fillRecord(r, 1025, 1.0);
    data.setFromSpectrum(r, CString("G"), CString("L"), /*valuesAreLinear=*/true);
    EXPECT_EQ(data.levelCodes.size, 1538u);
}

TEST(SpectrumData, LevelsToCodesAndBack)
{
    struct Case {
        double linear;
        int32_t code;
        double decoded;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1.0, 3839, 0.999438},
        {0.0, 0, 1e-15},
        {-2.0, 0, 1e-15},
        {1e6, 4095, 10.0},      // +120 dB holds at the ceiling
        {1e-20, 0, 1e-15},      // -400 dB at the floor
        {nan, 0, 1e-15},
    };
    CAudioVizDataSpectrum r;
    fillRecord(r, 6, 0.0);
    for (int32_t i = 0; i < 6; ++i)
        r.bins[i] = cases[i].linear;
    CSpectrumData data;
    data.setFromSpectrum(r, CString("Stereo"), CString("L+R"), /*valuesAreLinear=*/true);
    CAudioVizDataSpectrum back;
    CString group, channels;
    data.getSpectrum(back, group, channels);
    ASSERT_EQ(back.binCount, 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.levelCode(i), cases[i].code);
        EXPECT_NEAR(back.bins[i] / cases[i].decoded, 1.0, 1e-6);
    }
    EXPECT_EQ(daxtest::str(group), "Stereo");
    EXPECT_EQ(daxtest::str(channels), "L+R");
}

TEST(SpectrumData, StreamsOfEveryVersion)
{
    // Written and read back: every field.
    CAudioVizDataSpectrum r;
    fillRecord(r, 5, 0.25, 96000.0, 8, 1);
    r.windowType = 2;
    r.timeScale = 12.5;
    CSpectrumData data;
    data.setFromSpectrum(r, CString("Mid"), CString("1+2"), /*valuesAreLinear=*/true);
    const std::vector<uint8_t> bytes = bytesOf(data);
    CSpectrumData back;
    ASSERT_EQ(load(back, bytes), nullptr);
    EXPECT_EQ(back.sampleRate, 96000.0);
    EXPECT_EQ(back.fftSize, 8);
    EXPECT_EQ(back.accumulation, 1);
    EXPECT_EQ(back.windowType, 2);
    EXPECT_EQ(back.duration, 12.5);
    EXPECT_EQ(daxtest::str(back.groupName), "Mid");
    EXPECT_EQ(daxtest::str(back.channelNames), "1+2");
    EXPECT_EQ(back.pointCount, 5);
    EXPECT_EQ(std::memcmp(back.levelCodes.data, data.levelCodes.data, 8), 0);
    EXPECT_EQ(bytesOf(back), bytes);

    // Another version: the defaults, without error.
    std::vector<uint8_t> v2 = bytes;
    v2[0] = 2;
    ASSERT_EQ(load(back, v2), nullptr);
    EXPECT_EQ(back.sampleRate, 44100.0);
    EXPECT_EQ(back.fftSize, 2048);
    EXPECT_EQ(back.pointCount, 1025);
    EXPECT_EQ(back.levelCodes.size, 1538u);
    EXPECT_EQ(daxtest::str(back.groupName), "Stereo");
    EXPECT_EQ(daxtest::str(back.channelNames), "L+R");
    EXPECT_EQ(back.levelFloor, -300.0);
    EXPECT_EQ(back.levelCode(1024), 0);

    // The first writers' form: no backquote, a fixed range; written again it
    // gains the three fields.
    ASSERT_EQ(load(back, streamOf(2, {0xFF, 0xFF, 0xFF}, false)), nullptr);
    EXPECT_EQ(back.levelFloor, -180.0);
    EXPECT_EQ(back.levelCeiling, 20.0);
    EXPECT_EQ(back.windowType, 0);
    EXPECT_DOUBLE_EQ(back.scale, 4095.0 / 200.0);
    EXPECT_EQ(daxtest::str(back.groupName), "Mono");
    CSpectrumData again;
    ASSERT_EQ(load(again, bytesOf(back)), nullptr);
    EXPECT_EQ(again.levelFloor, -180.0);
    EXPECT_EQ(daxtest::str(again.groupName), "Mono");

    ASSERT_EQ(load(back, streamOf(2, {0, 0, 0}, true)), nullptr);
    EXPECT_EQ(back.windowType, 3);
    EXPECT_EQ(back.levelFloor, -120.0);
    EXPECT_EQ(back.levelCeiling, 0.0);
}

TEST(SpectrumData, ABadStreamIsAnErrorAndChangesNothing)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated = streamOf(4, {1, 2, 3, 4, 5, 6}, true);
    truncated.resize(truncated.size() - 3);
    std::vector<uint8_t> emptyRange = streamOf(2, {1, 2, 3}, true);
    // The ceiling (last eight bytes) down to the floor.
    const double floor = -120.0;
    std::memcpy(emptyRange.data() + emptyRange.size() - 8, &floor, 8);
    const Case cases[] = {
        {"negative count", streamOf(-1, {}, true)},
        {"count above 2^20 + 1", streamOf((1 << 20) + 2, {}, true)},
        {"count above 2^20 + 1 with its bytes",
            streamOf((1 << 20) + 2, std::vector<uint8_t>(CSpectrumData::packedBytes((1 << 20) + 2), 0), true)},
        {"count beyond the bytes", streamOf(100, {1, 2, 3}, false)},
        {"cut in the last fields", truncated},
        {"empty level range", emptyRange},
        {"cut in the version", {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSpectrumData data;
        data.sampleRate = 1234.0;
        data.groupName = "kept";
        ErrorChain* e = load(data, c.bytes);
        EXPECT_NE(e, nullptr);
        freeErrorChain(e);
        EXPECT_EQ(data.sampleRate, 1234.0);
        EXPECT_EQ(daxtest::str(data.groupName), "kept");
        EXPECT_EQ(data.pointCount, 1025);
        EXPECT_EQ(data.levelCodes.size, 1538u);
    }
    // The largest count is accepted when its bytes are there.
    const int32_t most = (1 << 20) + 1;
    CSpectrumData data;
    ASSERT_EQ(load(data, streamOf(most, std::vector<uint8_t>(CSpectrumData::packedBytes(most), 0x11), true)), nullptr);
    EXPECT_EQ(data.pointCount, most);
}

TEST(SpectrumTrace, ChannelsMergeByTheirAccumulation)
{
    struct Case {
        int32_t mode;
        double expected;
    };
    // Peak (1, and 3 with bit 1 set) takes the maximum; the others the sum;
    // both are divided by the number merged.
    const Case cases[] = {{1, 0.4 / 2}, {3, 0.4 / 2}, {2, 0.5 / 2}, {0, 0.5 / 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SpectrumTrace t;
        t.setSlotCount(3);
        fillRecord(*t.channelRecords[0], 16, 0.1, 48000.0, 2048, c.mode);
        fillRecord(*t.channelRecords[1], 16, 0.4, 48000.0, 2048, c.mode);
        // Another rate: left out.
        fillRecord(*t.channelRecords[2], 16, 9.0, 44100.0, 2048, c.mode);
        t.channelHasData = {1, 1, 1};
        t.mergeChannels();
        EXPECT_EQ(t.binCount, 16);
        EXPECT_EQ(t.sampleRate, 48000.0);
        ASSERT_EQ(t.merged->binCount, 16);
        EXPECT_DOUBLE_EQ(t.mergedLinear[3], c.expected);
        EXPECT_NEAR(t.merged->bins[3], 20 * std::log10(c.expected), 1e-9);
    }
    // No slot with data: nothing merged; a bin that is not a number is silence.
    SpectrumTrace t;
    t.setSlotCount(1);
    fillRecord(*t.channelRecords[0], 4, std::numeric_limits<double>::infinity());
    t.channelRecords[0]->bins[1] = std::numeric_limits<double>::quiet_NaN();
    t.mergeChannels();
    EXPECT_EQ(t.merged->binCount, 0);
    t.channelHasData[0] = 1;
    t.mergeChannels();
    ASSERT_EQ(t.merged->binCount, 4);
    EXPECT_NEAR(t.merged->bins[0], -300.0, 1e-9);
    EXPECT_NEAR(t.merged->bins[1], -300.0, 1e-9);
}

TEST(SpectrumTrace, PointsFollowTheGeometry)
{
    SpectrumTrace t;
    t.setSlotCount(1);
    fillRecord(*t.channelRecords[0], 1025, 0.01); // -40 dB
    t.channelHasData[0] = 1;
    setGeometry(t);
    t.computePoints();
    ASSERT_EQ(t.points.size(), 200u);
    EXPECT_NEAR(dbAt(t, 0), -40.0, 1e-6);
    EXPECT_NEAR(dbAt(t, 199), -40.0, 1e-6);
    EXPECT_EQ(t.points[7].x, 7.0);

    // What gives no points at all.
    struct Case {
        const char* what;
        double freqMin;
        double freqMax;
        int32_t pixels;
    };
    const Case none[] = {
        {"30 kHz at 48 kHz", 30000.0, 40000.0, 200},
        {"one column", 20.0, 20000.0, 1},
        {"no lower frequency", 0.0, 20000.0, 200},
        {"reversed", 2000.0, 20.0, 200},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 20000.0, 200},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.what);
        t.freqMin = c.freqMin;
        t.freqMax = c.freqMax;
        t.pixelCount = c.pixels;
        t.computePoints();
        EXPECT_TRUE(t.points.empty());
    }
    // Columns past half the rate end the curve.
    t.freqMin = 20.0;
    t.freqMax = 48000.0;
    t.pixelCount = 200;
    t.computePoints();
    EXPECT_GT(t.points.size(), 150u);
    EXPECT_LT(t.points.size(), 200u);
}

TEST(SpectrumTrace, TiltByFrameLengthAndSlope)
{
    struct Case {
        int32_t fft;
        bool align;
        double slope;
        double atKHz;    // column at 1 kHz
        double at2KHz;   // column at 2 kHz
    };
    const Case cases[] = {
        {2048, false, 0.0, -40.0, -40.0},
        {4096, false, 0.0, -40.0 + 3.0103, -40.0 + 3.0103},
        {1024, true, 0.0, -40.0 + 3.01, -40.0 + 3.01},
        {0, false, 0.0, -40.0, -40.0},      // no frame length: no correction
        {-8, false, 0.0, -40.0, -40.0},
        {2048, false, 3.0, -40.0, -37.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fft);
        SpectrumTrace t;
        t.setSlotCount(1);
        fillRecord(*t.channelRecords[0], 1025, 0.01, 48000.0, c.fft);
        t.channelHasData[0] = 1;
        setGeometry(t);
        // 500 Hz .. 2 kHz over three columns: one per octave.
        t.freqMin = 500.0;
        t.freqMax = 2000.0;
        t.pixelCount = 3;
        t.alignZeroDb = c.align;
        t.slope = c.slope;
        t.computePoints();
        ASSERT_EQ(t.points.size(), 3u);
        EXPECT_NEAR(dbAt(t, 1), c.atKHz, 1e-4);
        EXPECT_NEAR(dbAt(t, 2), c.at2KHz, 1e-4);
        if (c.slope != 0.0) {
            EXPECT_NEAR(dbAt(t, 0), -43.0, 1e-4);
        }
    }
}

TEST(SpectrumTrace, InterpolatedThenPeakColumns)
{
    // One loud bin among quiet ones: interpolated columns pass over it
    // smoothly, columns a bin wide or wider keep its level.
    SpectrumTrace t;
    t.setSlotCount(1);
    fillRecord(*t.channelRecords[0], 1025, 0.001);
    t.channelRecords[0]->bins[600] = 1.0;
    t.channelHasData[0] = 1;
    setGeometry(t);
    t.computePoints();
    ASSERT_EQ(t.points.size(), 200u);
    double loudest = -1000.0;
    for (int32_t i = 0; i < 200; ++i)
        loudest = std::max(loudest, dbAt(t, i));
    EXPECT_NEAR(loudest, 0.0, 1e-6);
    // A low column, narrower than a bin, lies between its neighbours.
    EXPECT_NEAR(dbAt(t, 0), -60.0, 1e-6);
}

TEST(SpectrumTrace, SmoothingStaysInItsTableAndShortSpectraHoldTheLastBin)
{
    // Indices past the table act as the last entry; below 0 as none.
    auto curve = [](int32_t smoothing, int32_t bins) {
        SpectrumTrace t;
        t.setSlotCount(1);
        fillRecord(*t.channelRecords[0], bins, 0.01, 48000.0);
        t.channelHasData[0] = 1;
        setGeometry(t);
        t.smoothing = smoothing;
        t.computePoints();
        return t.points;
    };
    const auto last = curve(15, 1025);
    const auto beyond = curve(40, 1025);
    ASSERT_FALSE(last.empty());
    ASSERT_EQ(last.size(), beyond.size());
    for (size_t i = 0; i < last.size(); ++i)
        EXPECT_EQ(last[i].y, beyond[i].y);
    EXPECT_EQ(curve(-3, 1025).size(), curve(0, 1025).size());

    // Four bins: the widest windows reach past the last bin, which holds its
    // level there.
    for (int32_t s : {8, 11}) {
        SCOPED_TRACE(s);
        const auto few = curve(s, 4);
        ASSERT_FALSE(few.empty());
        for (const SpectrumPoint& p : few) {
            ASSERT_TRUE(std::isfinite(p.y));
            EXPECT_NEAR(-p.y * 100.0 / 99.0, -40.0, 0.01);
        }
    }
    // Bins near the largest double overflow a window's sum (and the lean
    // beyond the last bin): the curve stays finite under every smoothing.
    for (int32_t s = 1; s <= 15; ++s) {
        SCOPED_TRACE(s);
        SpectrumTrace t;
        t.setSlotCount(1);
        fillRecord(*t.channelRecords[0], 1025, 1e308, 48000.0);
        t.channelHasData[0] = 1;
        setGeometry(t);
        t.smoothing = s;
        t.computePoints();
        ASSERT_FALSE(t.points.empty());
        for (const SpectrumPoint& p : t.points)
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // A flat spectrum stays flat under every smoothing.
    for (int32_t s = 1; s <= 15; ++s) {
        SCOPED_TRACE(s);
        const auto flat = curve(s, 1025);
        ASSERT_GT(flat.size(), 100u);
        for (size_t i = 0; i < flat.size(); i += 17)
            EXPECT_NEAR(-flat[i].y * 100.0 / 99.0, -40.0, 0.01);
    }
}

TEST(SpectrumTrace, OffsetModesAndGainShift)
{
    SpectrumTrace t;
    t.setSlotCount(1);
    fillRecord(*t.channelRecords[0], 1025, 0.01);
    t.channelRecords[0]->bins[100] = 0.1;
    t.channelHasData[0] = 1;
    setGeometry(t);
    t.offsetMode = 1;
    t.computePoints();
    double top = 1e9;
    for (const SpectrumPoint& p : t.points)
        top = std::min(top, p.y);
    EXPECT_NEAR(top, 0.0, 1e-9);

    t.offsetMode = 2;
    t.computePoints();
    double sum = 0.0;
    for (const SpectrumPoint& p : t.points)
        sum += p.y;
    EXPECT_NEAR(sum / double(t.points.size()), 49.5, 1e-9);

    // +10 dB moves the curve up by 9.9 rows.
    t.offsetMode = 0;
    t.computePoints();
    const double before = t.points[5].y;
    t.gainShift = 10.0;
    t.computePoints();
    EXPECT_NEAR(t.points[5].y, before - 9.9, 1e-9);
    t.gainShift = std::numeric_limits<double>::infinity();
    t.computePoints();
    EXPECT_NEAR(t.points[5].y, before, 1e-9);
}

TEST(SpectrumTrace, MonotoneInterpolation)
{
    const double s[] = {0.0, 0.0, 10.0, 10.0, 4.0};
    // The samples themselves, and a step between two plateaus: both
    // tangents (0 + 0.5 x 10) / 2, so 1.796875 a quarter of the way and the
    // middle at the middle.
    EXPECT_EQ(interpolateMonotone(s, 5, 1.0), 0.0);
    EXPECT_EQ(interpolateMonotone(s, 5, 2.0), 10.0);
    EXPECT_DOUBLE_EQ(interpolateMonotone(s, 5, 1.25), 1.796875);
    EXPECT_DOUBLE_EQ(interpolateMonotone(s, 5, 1.5), 5.0);
    // The last samples repeat past the end.
    EXPECT_EQ(interpolateMonotone(s, 5, 4.0), 4.0);
    EXPECT_EQ(interpolateMonotone(s, 1, 0.5), 0.0);
}
