#pragma once
// A stereo instance of the product playing a 1 kHz sine at -12 dBFS block by
// block, as a host plays it, with its output kept and the figures of how
// the output sounds around a setting change (its steady levels, peak,
// steps, kinks, silent and low stretches), and the comparisons of two
// outputs and of saved states that the setting-change tests share.
// Single-threaded: the test's thread plays the host and the editor.
#include "Audio/Product/ProductTestSupport.h"

#include "Audio/AudioExtParam.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "support/LevelChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace settingchange {

using producttest::lin;
using producttest::Product;

// One setting change: what it is and the sample of the output it starts at.
struct Change {
    std::string what;
    size_t at;
};

// What the output did around one change.
struct Figures {
    double steady = 0.0; // the larger steady peak of the two sides
    double peak = 0.0; // the highest sample after the change
    double stepRatio = 0.0; // the largest step after it / the steady one
    double silentMs = 0.0; // the longest silent run after it
    // The longest run after it whose level (the peak of each 1 ms) lies
    // below half the smaller steady peak of the two sides: a stretch at a
    // level that is neither setting's, not a crossfade's short dip.
    double lowMs = 0.0;
    // The largest second difference after it over the steady signal's: a
    // jump within one sample stands out of a sine's smooth curve at any
    // phase, where the step it makes may hide in the sine's own slope.
    double kinkRatio = 0.0;
};

// The largest |x[i] - 2 x[i - 1] + x[i - 2]| for i in [from + 2, to).
inline double largestKink(const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from + 2; i < to && i < x.size(); ++i)
        m = std::max(m, std::fabs(double(x[i]) - 2.0 * double(x[i - 1]) + double(x[i - 2])));
    return m;
}

// A stereo instance playing a 1 kHz sine at -12 dBFS, its output kept;
// setUp, when given, sets the instance up before processing starts.
struct Player {
    Player(double rate, int32_t block, const std::function<void(Product&)>& setUp = {}) : rate(rate), block(block)
    {
        if (!p.error.empty())
            return;
        if (setUp)
            setUp(p);
        p.arrangeStereo();
        p.start(rate);
        const dax::CInlineArray<dax::CAudioExtParam*>& params = p.wrapper->extParamList->params;
        for (int32_t i = 0; i < params.count; ++i)
            if (params[i]->extName == dax::CString("Oversmp"))
                oversampling = i;
    }
    // The input's sample i.
    float input(size_t i) const { return float(lin(-12) * std::sin(2.0 * M_PI * 1000.0 * double(i) / rate)); }
    // Plays seconds more of the sine.
    void play(double seconds)
    {
        std::vector<std::vector<float>> in(2, std::vector<float>(size_t(block))), o = in;
        const size_t end = out[0].size() + size_t(seconds * rate);
        while (out[0].size() < end) {
            for (int32_t j = 0; j < block; ++j)
                in[0][size_t(j)] = in[1][size_t(j)] = input(out[0].size() + size_t(j));
            p.run(in, o, block);
            for (size_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), o[c].begin(), o[c].end());
        }
    }
    // The oversampling mode (0 Auto .. 4 8X) as host automation at the next
    // block's start.
    void automateOversampling(int32_t mode, int32_t position = 0)
    {
        p.wrapper->addParamEvent({position, dax::ParamEvent::kParamChange, oversampling, mode / 4.0});
    }
    // Plays whole blocks up to the one holding sample at (a number of
    // samples from now), then changes the mode there, inside that block.
    void automateOversamplingIn(size_t at, int32_t mode)
    {
        const size_t blocks = at / size_t(block);
        play(double(blocks * size_t(block)) / rate);
        automateOversampling(mode, int32_t(at % size_t(block)));
    }
    void mark(const std::string& what) { changes.push_back({what, out[0].size()}); }
    void playBlocks(int32_t count) { play(double(count) * double(block) / rate); }

    // The figures of a change, its steady sides taken over the last 50 ms
    // before it and before the next: of both outputs, or of one.
    Figures figures(size_t k, int32_t channel = -1) const
    {
        const size_t window = size_t(0.05 * rate);
        const size_t at = changes[k].at;
        const size_t end = k + 1 < changes.size() ? changes[k + 1].at : out[0].size();
        Figures f;
        double steadyStep = 0.0, step = 0.0, steadyKink = 0.0, kink = 0.0;
        for (size_t c = 0; c < out.size(); ++c) {
            if (channel >= 0 && c != size_t(channel))
                continue;
            const std::vector<float>& x = out[c];
            for (size_t i : {at - window, end - window}) {
                f.steady = std::max(f.steady, daxtest::peakOf(x, i, i + window));
                steadyStep = std::max(steadyStep, daxtest::largestStep(x, i - 1, i + window));
                steadyKink = std::max(steadyKink, largestKink(x, i - 2, i + window));
            }
            kink = std::max(kink, largestKink(x, at - 2, end - window));
            f.peak = std::max(f.peak, daxtest::peakOf(x, at, end - window));
            step = std::max(step, daxtest::largestStep(x, at - 1, end - window));
            size_t run = 0;
            for (size_t j = at; j < end - window; ++j) {
                run = std::fabs(x[j]) < 1e-4 ? run + 1 : 0;
                f.silentMs = std::max(f.silentMs, 1000.0 * double(run) / rate);
            }
        }
        f.stepRatio = step / steadyStep;
        f.kinkRatio = kink / steadyKink;
        const size_t period = size_t(0.001 * rate);
        for (size_t c = 0; c < out.size(); ++c) {
            if (channel >= 0 && c != size_t(channel))
                continue;
            const std::vector<float>& x = out[c];
            const double low = 0.5 * std::min(daxtest::peakOf(x, at - window, at), daxtest::peakOf(x, end - window, end));
            size_t run = 0;
            for (size_t j = at; j + period <= end - window; j += period) {
                run = daxtest::peakOf(x, j, j + period) < low ? run + period : 0;
                f.lowMs = std::max(f.lowMs, 1000.0 * double(run) / rate);
            }
        }
        return f;
    }

    Product p;
    double rate;
    int32_t block;
    int32_t oversampling = -1;
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2);
    std::vector<Change> changes;
};

// Samples from at to the first one at which a and b differ by more than
// 1e-4 (the length of what both hold when none does).
inline size_t heardAfter(const Player& a, const Player& b, size_t at)
{
    const size_t end = std::min(a.out[0].size(), b.out[0].size());
    for (size_t i = at; i < end; ++i)
        for (size_t c = 0; c < 2; ++c)
            if (std::fabs(a.out[c][i] - b.out[c][i]) > 1e-4)
                return i - at;
    return end - at;
}


inline double largestDifference(const Player& a, const Player& b, size_t from)
{
    double d = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = from; i < a.out[c].size() && i < b.out[c].size(); ++i)
            d = std::max(d, double(std::fabs(a.out[c][i] - b.out[c][i])));
    return d;
}

inline std::vector<uint8_t> savedState(Product& p)
{
    dax::CWriteSeqBuffer saved;
    EXPECT_EQ(daxtest::takeText(p.wrapper->savePresetState(saved)), "");
    std::vector<uint8_t> bytes(size_t(saved.getSize()));
    saved.copyTo(bytes.data());
    return bytes;
}

inline void loadState(Product& p, const std::vector<uint8_t>& bytes)
{
    dax::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(daxtest::takeText(p.wrapper->loadPresetState(reader)), "");
}

// The largest distance of y's second difference, in [from, to), from the
// range that the second differences of others span at the same sample.
inline double largestKinkAmong(
    const std::vector<float>& y, const std::vector<const std::vector<float>*>& others, size_t from, size_t to)
{
    auto d2 = [](const std::vector<float>& x, size_t i) {
        return double(x[i]) - 2.0 * double(x[i - 1]) + double(x[i - 2]);
    };
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 2); i < to && i < y.size(); ++i) {
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (const std::vector<float>* x : others) {
            if (i >= x->size())
                return m;
            low = std::min(low, d2(*x, i));
            high = std::max(high, d2(*x, i));
        }
        const double dy = d2(y, i);
        m = std::max(m, std::max(low - dy, dy - high));
    }
    return m;
}

// The same against the range of a's and b's.
inline double largestKinkBeside(
    const std::vector<float>& y, const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    return largestKinkAmong(y, {&a, &b}, from, to);
}

} // namespace settingchange
