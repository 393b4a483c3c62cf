#pragma once
// The arithmetic of the LED level meter (CLevelMeter), apart from the view:
// how many lamps fit a length and where the scale's ends fall, how stripes
// share a thickness, the shaded grey mask of one lamp, the colour of each
// lamp through the three zones, which lamps a level lights and how the
// density display decays and fills. The meter calls these; they keep no
// state, so any thread may.
//
// Terms: the axis is the meter's long direction, lamps count from the
// meter's base end, a stripe is the column (or row) of lamps of one channel
// or band. Pixel positions round half away from zero.
#include "Core/Memory/InlineArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dax {

// The lamps along a length of L pixels with lamps of size a.
struct LampLayout {
    int32_t lampCount = 1;
    int32_t lampOffset = 0;      // shift of every lamp (zero-based meters)
    int32_t partialLampSize = 0; // pixels shown of a last lamp cut by more than a third
    // The pixels the lamps cover along the axis, from the base end's side
    // (lo) to the far end (hi).
    double lo = 0.0;
    double hi = 0.0;
};

struct LampGeometry {
    double length = 0.0;
    int32_t lampSize = 1;
    bool isFlat = false;
    bool isZeroBase = false;
    bool lampsFromOrigin = false;
};

LampLayout layoutLamps(const LampGeometry& geometry);

// The base thickness of count stripes sharing thickness; widen[i] is 1 for
// the stripes one pixel thicker. With halfMargin the first and the last
// stripe are cut in half by the edges.
int32_t layoutStripes(double thickness, int32_t count, bool halfMargin, CInlineArray<int32_t>& widen);
// Where those stripes start: each one's first pixel across from the edge.
void equalStripeStarts(int32_t base, const CInlineArray<int32_t>& widen, bool halfMargin, CInlineArray<int32_t>& start);

// Stripes over count bands (count >= 2) whose centres lie at the given
// positions across (in pixels, pixel i spanning i .. i + 1; in band order,
// either way along): each stripe reaches halfway to its neighbours'
// centres, an outer one as far beyond its centre as halfway to its one
// neighbour, so that it stands over the frequencies its band covers.
// start[i] is stripe i's first pixel (edges rounded half away from zero),
// widen[i] 1 for a stripe one pixel thicker than the returned base
// thickness (the thinnest stripe, at least one pixel); a stripe wider
// still keeps base + 1 pixels from its start. Centres beyond 2^28 pixels
// either way stand at that bound (one that is not a number at 0), so that
// every start and start + thickness fits an int32.
int32_t layoutBandStripes(
    const double* centres, int32_t count, CInlineArray<int32_t>& start, CInlineArray<int32_t>& widen);
// Whether stripes already laid out (start[i], base + widen[i] pixels)
// stand over bands centred at centres: each stripe's middle within a pixel,
// or a sixteenth of the distance to its nearest neighbour's centre, of its
// band's centre.
bool stripesStandOver(const double* centres, int32_t count, int32_t base, const CInlineArray<int32_t>& start,
    const CInlineArray<int32_t>& widen);

// The grey mask of one lamp, w x h opaque pixels (0xFFgggggg) into pixels
// (w x h entries). n, the shading's length, is the lamp's size along the
// axis.
struct LampMaskStyle {
    bool isVertical = true;
    bool isFlat = false;
    bool isInverted = false;
    bool isZeroBase = false;
};
void buildLampMask(int32_t width, int32_t height, const LampMaskStyle& style, uint32_t* pixels);
// Grey of step j of a lamp shading of n pixels: 255 falling to about 192.
int32_t lampShadeGrey(int32_t step, int32_t n);

struct LampRgb {
    double r = 0.0, g = 0.0, b = 0.0;
};

// The colour of lamp i of count (count >= 2): zone 1 up to the yellow
// border, zone 2 to the red one, zone 3 beyond, blended in between; the
// borders are fractions of the range from the base end.
LampRgb lampZoneColor(int32_t lamp, int32_t count, double redPos, double yellowPos, bool zeroBase,
    const LampRgb& zone1, const LampRgb& zone2, const LampRgb& zone3);

// The colour index of lamp i among colorCount colours; mirrored about the
// zero lamp with mirrored.
int32_t lampColorIndex(int32_t lamp, int32_t colorCount, int32_t zeroLamp, bool mirrored);

// The lamps between two fractional lamp positions: lamps lo and hi only
// partly (loFrac, hiFrac), the ones between fully.
struct LampSpan {
    int32_t lo = 0;
    double loFrac = 0.0;
    int32_t hi = 0;
    double hiFrac = 0.0;
    bool isEmpty = false; // both positions equal: nothing between them
};
// f(p) and f(q) in lamps; when equal, fq counts as the larger. Positions are
// held to -1 .. lampCount (not a number: -1), so a level far outside the
// range lights all lamps or none and the lamp numbers stay in -1 .. lampCount.
LampSpan lampSpan(double fp, double fq, int32_t lampCount);

// Density: the factor by which lamp values fall over dt seconds with a peak
// time of peakTime (10^(-dt / peakTime)); a peak time that is not finite or
// below 0.01 s counts as 0.01 s, a step that is not finite or negative as 0.
double densityDecay(double dt, double peakTime);
// What a lamp fully passed gains over dt: dt x k / sqrt(peakTime), k = 12
// for flat meters and 9 otherwise, under the same rules.
double densityGain(double dt, double peakTime, bool isFlat);

// The opacity of a run of lamps of intensity x: 10 % unlit to full, a
// quarter of that when disabled. Inline: a density frame asks it for
// nearly every lamp.
inline double lampRunOpacity(double intensity, bool disabled)
{
    const double x = std::isfinite(intensity) ? intensity : 0.0;
    return std::min(std::max(0.9 * x + 0.1, 0.0), 1.0) * (disabled ? 0.25 : 1.0);
}

// Rounding half away from zero of 128 x value, then of that / 128.
int32_t roundAt128th(double value);

// The 15-bit blend factors at which an opaque pixel of a four-byte layer
// drawn over any pixel may take other bytes than at the factor below. A
// translucent draw sets each byte d towards the layer's byte c as
// d + ((c - d) f + 2^14) >> 15, so the bytes depend on f only through that
// rounded step of each difference c - d; bit f is set where the step of
// some difference in lo..hi moves between f - 1 and f. Factors from 32640
// on store the layer's bytes instead (0 draws nothing, as f = 0 would).
struct BlendFactorSteps {
    static constexpr int32_t kStoring = 32640;
    uint64_t words[kStoring / 64 + 1] = {};
};
// The steps of the differences lo..hi (within -255..255).
void findBlendFactorSteps(int32_t lo, int32_t hi, BlendFactorSteps& steps);
// Whether factors f1 and f2 (0..32768) blend every difference of steps
// alike: a run drawn with either sets the same bytes over any background.
// Inline: the comparison of frames asks it for every fading run.
inline bool blendFactorsDrawAlike(const BlendFactorSteps& steps, int32_t f1, int32_t f2)
{
    constexpr int32_t kEnd = BlendFactorSteps::kStoring;
    // A factor below 0 draws nothing, as 0 does.
    f1 = std::max(f1, 0), f2 = std::max(f2, 0);
    if (f1 == f2)
        return true;
    if (f1 >= kEnd || f2 >= kEnd)
        return f1 >= kEnd && f2 >= kEnd;
    // Alike when no step lies in (low, high]: each rounded step is monotonic in f.
    const int32_t low = std::min(f1, f2) + 1, high = std::max(f1, f2);
    const int32_t first = low >> 6, last = high >> 6;
    const uint64_t fromLow = ~uint64_t(0) << (low & 63), toHigh = ~uint64_t(0) >> (63 - (high & 63));
    // Mostly both in one word.
    if (first == last)
        return (steps.words[first] & fromLow & toHigh) == 0;
    if (steps.words[first] & fromLow)
        return false;
    for (int32_t w = first + 1; w < last; ++w)
        if (steps.words[w])
            return false;
    return (steps.words[last] & toHigh) == 0;
}

} // namespace dax
