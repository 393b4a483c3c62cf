// Delay lines on pool blocks: identity at delay 0, the ring's size, fill
// values, crossfaded delay changes with queued changes, clearing, growing
// with the history kept, and the feedback tap.
#include "Audio/Processes/DSPModDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace dax;

namespace {

struct Line {
    Line(int32_t blockSize, int32_t fade, int32_t minSpan)
    {
        bufferPoolInit(pool);
        row = bufferPoolGetRow(pool, 0);
        initDelayLine(line, row, blockSize, fade, /*fillFromFirst=*/false, minSpan);
    }
    ~Line()
    {
        // The ring goes back to the pool before the pool goes.
        clearDelayLine(line);
        bufferPoolDestroy(pool);
    }

    // The input signal: sample t is t + 1, so every delay reads a value of
    // its own.
    static double in(int64_t t) { return double(t + 1); }

    // count samples from time t, in place; the user ends the reset state
    // after the first block as a process does.
    std::vector<double> run(int32_t count)
    {
        std::vector<double> buf(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k)
            buf[size_t(k)] = in(t + k);
        processDelayLine(line, buf.data(), buf.data(), count);
        line.isReset = false;
        t += count;
        return buf;
    }

    // What a delay of d reads at time t (0 before the signal began).
    static double at(int64_t t, int32_t d) { return t - d >= 0 ? in(t - d) : 0.0; }

    AudioBufferPool pool;
    AudioPoolRow* row;
    CDSPModDelay line;
    int64_t t = 0;
};

double fadeX(int32_t k, int32_t L)
{
    return 0.5 * std::cos(std::numbers::pi * k / L);
}

} // namespace

TEST(DelayLine, DelayZeroPassesTheInputAlsoInPlace)
{
    Line l(1024, 720, 720);
    std::vector<double> in(3000), out(3000);
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = std::sin(0.01 * double(k)) + 0.25;
    processDelayLine(l.line, in.data(), out.data(), 3000);
    EXPECT_EQ(out, in);
    std::vector<double> same = in;
    processDelayLine(l.line, same.data(), same.data(), 3000);
    EXPECT_EQ(same, in);
}

TEST(DelayLine, RingCoversTheDelayInBlocks)
{
    Line l(1024, 662, 662);
    EXPECT_EQ(l.line.ring.count, 1) << "(1024 + 662 + 255) / 1024";
    setDelayTap(l.line.mainTap, 1500, 0.5);
    EXPECT_EQ(l.line.ring.count, 2) << "(1024 + 1500 + 255) / 1024";
    EXPECT_EQ(l.line.total, 2048);
    EXPECT_EQ(l.line.mainTap.delay, 1500) << "applied at once while the line has no history";
    EXPECT_FALSE(l.line.mainTap.crossfading);
    EXPECT_EQ(l.line.ring[0], nullptr) << "blocks are taken only when the signal reaches them";
}

TEST(DelayLine, UnwrittenSamplesReadTheFillValue)
{
    for (double fill : {0.0, 7.0}) {
        Line l(64, 16, 0);
        l.line.fillValue = fill;
        setDelayTap(l.line.mainTap, 10, 0.5);
        const std::vector<double> out = l.run(40);
        for (int32_t k = 0; k < 40; ++k)
            EXPECT_EQ(out[size_t(k)], k < 10 ? fill : Line::in(k - 10)) << k;
    }
}

TEST(DelayLine, DelayChangesFadeAlongARaisedCosineAndQueue)
{
    const int32_t L = 48;
    // A ring that always reaches 600 samples back: every delay has its history.
    Line l(64, L, 600);
    setDelayTap(l.line.mainTap, 100, 0.5);
    l.run(1000);
    // 100 -> 300, with 500 asked for during the fade.
    setDelayTap(l.line.mainTap, 300, 0.5);
    EXPECT_TRUE(l.line.mainTap.crossfading);
    setDelayTap(l.line.mainTap, 500, 0.5);
    EXPECT_EQ(l.line.mainTap.pendingDelay, 500);
    const int64_t t0 = l.t;
    std::vector<double> out;
    for (int32_t b = 0; b < 5; ++b) {
        const std::vector<double> part = l.run(37);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (int32_t k = 0; k < int32_t(out.size()); ++k) {
        const int64_t t = t0 + k;
        double expected;
        if (k < L)
            expected = (fadeX(k, L) + 0.5) * Line::at(t, 100) + (0.5 - fadeX(k, L)) * Line::at(t, 300);
        else if (k < 2 * L)
            expected = (fadeX(k - L, L) + 0.5) * Line::at(t, 300) + (0.5 - fadeX(k - L, L)) * Line::at(t, 500);
        else
            expected = Line::at(t, 500);
        EXPECT_NEAR(out[size_t(k)], expected, 1e-9) << k;
    }
    EXPECT_FALSE(l.line.mainTap.crossfading);
    EXPECT_EQ(l.line.mainTap.delay, 500);
}

TEST(DelayLine, ChangingBackDuringAFadeLeavesNothingPending)
{
    const int32_t L = 32;
    Line l(64, L, 0);
    setDelayTap(l.line.mainTap, 100, 0.5);
    l.run(700);
    setDelayTap(l.line.mainTap, 300, 0.5);
    setDelayTap(l.line.mainTap, 500, 0.5);
    setDelayTap(l.line.mainTap, 300, 0.5);
    EXPECT_EQ(l.line.mainTap.pendingDelay, -1);
    EXPECT_LT(l.line.mainTap.pendingValue, 0.0);
    l.run(L);
    EXPECT_FALSE(l.line.mainTap.crossfading);
    const std::vector<double> out = l.run(20);
    for (int32_t k = 0; k < 20; ++k)
        EXPECT_EQ(out[size_t(k)], Line::at(l.t - 20 + k, 300)) << k;
}

TEST(DelayLine, ClearingJumpsToWhereTheFadeWasGoing)
{
    Line l(64, 32, 0);
    setDelayTap(l.line.mainTap, 100, 0.5);
    l.run(700);
    setDelayTap(l.line.mainTap, 300, 0.5);
    setDelayTap(l.line.mainTap, 500, 0.5);
    l.run(10);
    clearDelayLine(l.line);
    EXPECT_FALSE(l.line.mainTap.crossfading);
    EXPECT_EQ(l.line.mainTap.delay, 500);
    EXPECT_TRUE(l.line.isReset);
    for (int32_t k = 0; k < l.line.ring.count; ++k)
        EXPECT_EQ(l.line.ring[k], nullptr);
    // Still without history: the next change is immediate.
    setDelayTap(l.line.mainTap, 200, 0.5);
    EXPECT_FALSE(l.line.mainTap.crossfading);
    EXPECT_EQ(l.line.mainTap.delay, 200);
    const int64_t t0 = l.t;
    const std::vector<double> out = l.run(260);
    for (int32_t k = 0; k < 260; ++k)
        EXPECT_EQ(out[size_t(k)], k < 200 ? 0.0 : Line::in(t0 + k - 200)) << k;
}

TEST(DelayLine, GrowingKeepsTheWriteBlockFirstAndTheHistoryReachable)
{
    const int32_t L = 16;
    Line l(64, L, 0);
    l.run(1000); // delay 0: a ring of 4 blocks, the write block at offset 40
    ASSERT_EQ(l.line.ring.count, 4);
    double* writing = l.line.ring[l.line.writeBlock];
    setDelayTap(l.line.mainTap, 600, 0.5);
    EXPECT_EQ(l.line.ring.count, 14);
    EXPECT_EQ(l.line.ring[0], writing);
    const int64_t t0 = l.t;
    const std::vector<double> out = l.run(800);
    // The blocks written before the change stay where the read positions
    // look for them: 40 + 3 x 64 = 232 samples of history. What lies further
    // back fell into the added blocks and reads the fill value.
    for (int32_t k = L; k < 800; ++k) {
        const int64_t source = t0 + k - 600;
        const double expected = source >= t0 - 232 ? Line::in(source) : 0.0;
        EXPECT_EQ(out[size_t(k)], expected) << k;
    }
}

TEST(DelayLine, FadeOfNoLengthTakesOneSample)
{
    // A line set up before its input had a rate has a crossfade length of 0.
    Line l(64, 0, 0);
    l.run(100);
    setDelayTap(l.line.mainTap, 10, 0.5);
    const std::vector<double> out = l.run(20);
    EXPECT_EQ(out[0], Line::in(100)) << "the one fading sample is still the old delay";
    for (int32_t k = 1; k < 20; ++k)
        EXPECT_EQ(out[size_t(k)], Line::in(100 + k - 10)) << k;
}

TEST(DelayLine, FeedbackTapRepeatsTheSignal)
{
    Line l(1024, 32, 0);
    l.line.secondTapOn = true;
    clearDelayLine(l.line);
    setDelayTap(l.line.secondTap, 300, 0.5);
    std::vector<double> buf(1000, 0.0);
    buf[0] = 1.0;
    processDelayLine(l.line, buf.data(), buf.data(), 1000);
    for (int32_t k = 0; k < 1000; ++k) {
        const double expected = k == 0 ? 1.0 : k == 300 ? 0.5 : k == 600 ? 0.25 : k == 900 ? 0.125 : 0.0;
        EXPECT_EQ(buf[size_t(k)], expected) << k;
    }
}
