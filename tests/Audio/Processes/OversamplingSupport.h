#pragma once
// The oversampling stage definitions (data/definitions/Oversampling.xml)
// loaded once under shared::audio, where the resampler looks them up, and
// the measurement of an up- and downsampling round trip: pass-band ripple of
// the round trip and image rejection of the upsampler, from sines whose
// periods fit the analysis window (so no window is needed).
#include "GraphTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace graphtest {

inline std::string& oversamplingError()
{
    static std::string text;
    return text;
}

inline dax::CObject* oversamplingDefs()
{
    static dax::CObject* folder = []() -> dax::CObject* {
        if (!fixtures())
            return nullptr;
        dax::CObject* f = nullptr;
        if (dax::ErrorChain* e = dax::sharedTreeRoot()->addChild(f, "core:object", "audio", false)) {
            oversamplingError() = daxtest::takeText(e);
            return nullptr;
        }
        const std::string path = daxtest::buildDir() + "/tests/definitions/Oversampling.xml";
        if (dax::ErrorChain* e = f->loadXMLData(path.c_str(), false)) {
            oversamplingError() = daxtest::takeText(e);
            return nullptr;
        }
        return f;
    }();
    return folder;
}

// Amplitude of the component at freq (Hz) of samples at rate, over a window
// holding a whole number of its periods.
inline double toneAmplitude(const double* x, int32_t n, double freq, double rate)
{
    double c = 0.0, s = 0.0;
    const double w = 2.0 * M_PI * freq / rate;
    for (int32_t k = 0; k < n; ++k) {
        c += x[k] * std::cos(w * k);
        s += x[k] * std::sin(w * k);
    }
    return 2.0 * std::sqrt(c * c + s * s) / n;
}

// Runs a unit sine at freq through a graph (its "mode" set first) and
// returns the output after the settling samples (at the output's rate).
inline Samples runSine(GraphHarness& h, double freq, double rate, int32_t settle, int32_t window)
{
    const int32_t block = 512;
    const int32_t total = settle + window;
    Samples out;
    for (int32_t start = 0; start < total; start += block) {
        Samples in(block);
        for (int32_t k = 0; k < block; ++k)
            in[size_t(k)] = std::sin(2.0 * M_PI * freq * (start + k) / rate);
        const Samples o = h.runMono(in);
        out.insert(out.end(), o.begin(), o.end());
    }
    return out;
}

struct OversamplingQuality {
    bool ok = false;
    double rippleDb = 0.0; // largest minus smallest round-trip gain in the pass band
    double imageRejectionDb = 0.0; // smallest distance of an image below its tone
    double passbandEdge = 0.0;
};

// mode 2, 3, 4: 2X, 4X, 8X.
inline OversamplingQuality measureOversampling(int32_t mode, double rate)
{
    OversamplingQuality q;
    const int32_t window = 4096;
    const int32_t settle = 8192;
    const double bin = rate / window;
    const int32_t factor = 1 << (mode - 1);
    q.passbandEdge = std::floor(20000.0 / 44100.0 * rate / bin) * bin;
    double lo = 1e9, hi = -1e9;
    GraphHarness trip("oversample", 1, rate);
    if (!trip.error.empty())
        return q;
    trip.set("mode", 0, {double(mode)});
    for (double f : {100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0, 20000.0}) {
        const double freq = std::round(f / 44100.0 * rate / bin) * bin;
        const Samples out = runSine(trip, freq, rate, settle, window);
        if (int32_t(out.size()) < settle + window)
            return q;
        const double gain = 20.0 * std::log10(toneAmplitude(out.data() + settle, window, freq, rate));
        lo = std::min(lo, gain);
        hi = std::max(hi, gain);
    }
    q.rippleDb = hi - lo;
    GraphHarness up("upsampleOnly", 1, rate);
    if (!up.error.empty())
        return q;
    up.set("mode", 0, {double(mode)});
    const double upRate = rate * factor;
    double worst = 1e9;
    for (double f : {1000.0, 10000.0, 18000.0, 20000.0}) {
        const double freq = std::round(f / 44100.0 * rate / bin) * bin;
        const Samples out = runSine(up, freq, rate, settle, window);
        const int32_t n = window * factor;
        if (int32_t(out.size()) < (settle + window) * factor)
            return q;
        const double* x = out.data() + size_t(settle) * size_t(factor);
        const double tone = toneAmplitude(x, n, freq, upRate);
        for (int32_t k = 1; k < factor * 2; ++k) {
            for (double image : {k * rate - freq, k * rate + freq}) {
                if (image <= 0.0 || image >= 0.5 * upRate)
                    continue;
                const double a = toneAmplitude(x, n, image, upRate);
                worst = std::min(worst, 20.0 * std::log10(tone / std::max(a, 1e-300)));
            }
        }
    }
    q.imageRejectionDb = worst;
    q.ok = true;
    return q;
}

} // namespace graphtest
