// The level meter's draw items: the steps of a frame built from the levels
// (runs of equally lit lamps per stripe, peak lamps, threshold markers)
// and, in density mode, where the level has been lately, gathered from the
// listeners' updates and decaying over the peak time.
//
// Ownership: the steps and the density data belong to the meter. Threads:
// main thread.
#include "UI/Controls/Meters/LevelMeterInternal.h"

#include "Core/System/Log.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dax {

namespace {

// Passed as the level where a stripe has no source with data, or where the listener's level array
// ends before the index asked for.
constexpr double kSilentDb = -300.0;

double toDb(double x)
{
    return CLevelMeterListener::toDb(x);
}

} // namespace

// Refills drawItems from empty. compareWithDrawnItems walks the old and new lists by taking the
// lower group first, so steps must be added in rising group order, with those of one group side by
// side: a stripe's runs, then its peak lamp, then the next stripe, and the markers last.
void CLevelMeter::buildDrawItems()
{
    // Must come before any step is built, because runStripe puts the pointers held in lampStrips
    // into the steps.
    if (lampStripStale)
        logAndFree(renderLampStrip(0));
    // The steps on screen become the drawn ones; the new go where the
    // drawn ones before them were (no copy, no allocation once grown).
    if (drawnInDrawItems) {
        std::swap(drawItems, drawnItems);
        // Cleared so that a second build, with the flag not set again in between, only overwrites
        // drawItems and leaves drawnItems as the steps on screen.
        drawnInDrawItems = false;
    }
    drawItems.count = 0;
    // The opacity that each run's blend is computed for. compareGroupSteps takes blend as it
    // stands while effectiveDrawOpacity still equals this, and works it out anew otherwise.
    builtFactorOpacity = effectiveDrawOpacity;
    // Past this test only the minimal form can be without a listener, so the code for the full
    // form uses first without a null check.
    if (listeners.count == 0 && !isMinimal)
        return;
    const int32_t n = stripeSourceCount();
    if (n == 0)
        return;
    const CLevelMeterListener* first = listeners.count > 0 ? listeners[0] : nullptr;
    if (isMinimal) {
        if (!first || first->channelHasData.count == 0) {
            addStripeLamps(0, false, -1, sumValueDb);
        } else {
            bool hasData = false;
            for (uint8_t flag : first->channelHasData)
                hasData = hasData || flag;
            // The one stripe has no source index; with -1, addStripeLamps reads the density stored
            // under the stripe's own number, 0.
            addStripeLamps(0, hasData, -1, sumValueDb);
            if (hasData && isPeakShown)
                addPeakLamp(0, sumPeakDb);
        }
        if (hasThresholdBridge)
            addThresholdMarker(0);
        return;
    }
    const bool bands = flagMultibandDisplay;
    auto flagOf = [&](int32_t x) {
        const CInlineArray<uint8_t>& flags = bands ? first->bandHasData : first->channelHasData;
        return x < flags.count && flags[x] != 0;
    };
    // A channel past the end of the list gets group -1, so two such channels count as one group
    // and may show each other's level.
    auto groupOf = [&](int32_t x) { return x < first->channelGroups.count ? first->channelGroups[x] : -1; };
    for (int32_t k = 0; k < n && k < stripeCount; ++k) {
        // A stripe without data of its own shows an earlier one of its group;
        // with none, its lamps idle, unlit (no audio processed yet, or none
        // lately): the meter never shows as an empty slab.
        int32_t d = -1;
        if (flagOf(k)) {
            d = k;
        } else {
            // The search stops at the first match. With data in channels 1 and 2 only and all
            // channels in one group, stripe 3 shows channel 1. Bands have no groups, so there the
            // first earlier band with data is taken.
            for (int32_t j = 0; j < k && d < 0; ++j)
                if (flagOf(j) && (bands || groupOf(j) == groupOf(k)))
                    d = j;
        }
        if (d < 0) {
            addStripeLamps(k, false, -1, kSilentDb);
            continue;
        }
        double level;
        bool hasData;
        double peak;
        if (bands) {
            const bool inside = d < first->bandLevel.count;
            level = inside ? (flagRawData ? first->bandLevel[d] : toDb(first->bandLevel[d])) : kSilentDb;
            hasData = inside && flagOf(d);
            peak = d < first->bandPeak.count ? toDb(first->bandPeak[d]) : 0.0;
        } else {
            level = d < first->channelLevelDb.count ? first->channelLevelDb[d] : kSilentDb;
            hasData = flagOf(d);
            peak = d < first->channelPeakDb.count ? first->channelPeakDb[d] : kSilentDb;
        }
        addStripeLamps(k, hasData, d, level);
        if (isPeakShown)
            addPeakLamp(k, peak);
    }
    // A loop of its own, after all stripes: the markers share one group, and adding each beside
    // its stripe would split that group and break the order the comparison walks in.
    if (hasThresholdBridge)
        for (int32_t k = 0; k < n && k < stripeCount; ++k)
            addThresholdMarker(k);
}

// The level counts only when there is data and the meter is not in density mode; a density stripe
// is drawn wholly from the values accumulateDensity stored. The runs are added from the lowest
// lamp number up.
void CLevelMeter::addStripeLamps(int32_t k, bool hasData, int32_t source, double level)
{
    if (!hasData) {
        // One run reaches a lamp past each end: with 20 lamps it goes from -1 to 20, 22 lamps
        // long. itemPixels later cuts it to the view's region.
        addLampRun(k, -1, lampCount, 0.0);
        return;
    }
    if (!isDensityMode) {
        addLevelLamps(k, level);
        return;
    }
    // A stripe that shows another one's data reads that one's density too.
    const int32_t s = source >= 0 ? source : k;
    // The resize may move the inner vectors, so the reference below is taken only after it. A
    // source never updated has an empty vector, which reads as 0 for every lamp.
    if (densityLevels.size() <= size_t(s))
        densityLevels.resize(size_t(s) + 1);
    const std::vector<double>& values = densityLevels[size_t(s)];
    const RunStripe stripe = runStripe(k);
    int32_t start = -1;
    double current = 0.0;
    // Lamps of nearly equal density are joined into one run. With 4 lamps at 0, 0.5, 0.5, 0 the
    // runs are -1 to 0 at 0, 1 to 2 at 0.5, and 3 to 4 at 0. Index lampCount has no value and
    // reads as 0, so a lit last lamp ends its run there.
    for (int32_t i = 0; i <= lampCount; ++i) {
        const double v = std::clamp(size_t(i) < values.size() ? values[size_t(i)] : 0.0, 0.0, 1.0);
        // The value is compared with the first of the run, not with its neighbour, so a slow drift
        // still starts a new run. From 0.5, a value of 0.5009 stays in the run and 0.502 does not.
        // Two zeros give 0 > 0, so a dark stretch stays whole.
        if (std::fabs(v - current) > (std::fabs(current) + std::fabs(v)) * 0.001) {
            addRun(stripe, start, i - 1, current);
            start = i;
            current = v;
        }
    }
    addRun(stripe, start, lampCount, current);
}

void CLevelMeter::addLevelLamps(int32_t k, double level)
{
    double base = level;
    if (flagZeroBase) {
        // The lit part starts at the range's lower end, or at its upper end when inverted. Without
        // a range, or with the level not above its start, the base stays the level itself, so both
        // ends of the span meet.
        base = 0.0;
    } else if (hasRange && fractionOf(level) > 0.0) {
        base = flagInverted ? rangeMin + rangeSpan : rangeMin;
    }
    const LampSpan s = levelToLamps(level, base);
    // A level at or below the base (silence, a level that is not a number)
    // lights nothing, not the half of a lamp it sits in.
    if (s.isEmpty) {
        addLampRun(k, 0, lampCount - 1, 0.0);
        return;
    }
    const RunStripe stripe = runStripe(k);
    // The five runs cover lamps 0 to lampCount - 1 in order, and addRun drops the empty ones. With
    // 10 lamps, lo 0 and hi 6, the runs are 0, then 1 to 5, 6, and 7 to 9; the first call, 0 to
    // -1, adds nothing.
    addRun(stripe, 0, s.lo - 1, 0.0);
    addRun(stripe, s.lo, s.lo, s.loFrac);
    addRun(stripe, s.lo + 1, s.hi - 1, 1.0);
    addRun(stripe, s.hi, s.hi, s.hiFrac);
    addRun(stripe, s.hi + 1, lampCount - 1, 0.0);
}

LampSpan CLevelMeter::levelToLamps(double p, double q) const
{
    const CRuler* ruler = const_cast<CTarget<CRuler>&>(rulerScale).resolve();
    if (!ruler)
        return lampSpan(-1.0, -1.0, lampCount);
    const CRulerScale& scale = ruler->scale;
    const double a = lampSize;
    const bool inv = !lampsFromOrigin && !flagZeroBase;
    auto f = [&](double v) {
        const double P = rulerValueToPosition(scale, inv, false, v);
        if (flagZeroBase) {
            // Positions are counted in lamps from the zero lamp. With 21 lamps and zeroFraction
            // 0.25 the zero is at 5; a level 12 units before it, at lamp size 4, lands on 5 - 3 =
            // 2 when lamps run from the origin, else on 5 + 3 = 8.
            const double c = (lampCount - 1) * zeroFraction;
            const double P0 = rulerValueToPosition(scale, false, false, 0.0);
            return lampsFromOrigin ? c - (P0 - P) / a : c + (P0 - P) / a;
        }
        // A lamp is fully lit when the level reaches its centre.
        return isFlat ? P / a : P / a - 0.5;
    };
    return lampSpan(f(p), f(q), lampCount);
}

double CLevelMeter::lampPositionAcross(int32_t k) const
{
    const double origin = isVertical ? lastAreaRect.x : lastAreaRect.y;
    if (k >= 0 && k < stripeStarts.count)
        return stripeStarts[k] + R(origin);
    int32_t widened = 0;
    // Without stored starts, each widened stripe pushes on those after it: at thickness 6 with
    // widenings 1, 0, 1, stripe 3 starts at 18 + 2 = 20, before the origin and margin are applied.
    for (int32_t i = 0; i < k && i < stripeWiden.count; ++i)
        widened += stripeWiden[i];
    return double(k) * stripeThickness + widened + R(origin) - (isHalfLampMargin ? stripeThickness / 2 : 0);
}

double CLevelMeter::lampPositionAlong(int32_t lamp) const
{
    const double origin = isVertical ? lastAreaRect.y : lastAreaRect.x;
    // Lamps counted from the far end need lamp + 1 to reach their near edge: on a length of 100
    // with lamp size 5, lamp 0 starts at 95. addRun repeats this formula, so the two must change
    // together.
    const double p = lampsFromOrigin ? double(lamp) * lampSize : R(axisLength()) - double(lamp + 1) * lampSize;
    return p + R(origin);
}

void CLevelMeter::addLampRun(int32_t k, int32_t firstLamp, int32_t lastLamp, double x)
{
    if (lastLamp < firstLamp)
        return;
    addRun(runStripe(k), firstLamp, lastLamp, x);
}

// Collects what all runs of a stripe share, so that addRun need not fetch it per run. It holds
// copies and a bare layer pointer, so it is good only while the layout, the strips and the draw
// opacity stay as they are.
CLevelMeter::RunStripe CLevelMeter::runStripe(int32_t k) const
{
    RunStripe s;
    s.stripe = k;
    const double across = lampPositionAcross(k);
    const double viewAcross = isVertical ? lastAreaRect.x : lastAreaRect.y;
    s.viewAlong = isVertical ? lastAreaRect.y : lastAreaRect.x;
    s.originAlong = R(s.viewAlong);
    s.length = axisLength();
    s.roundedLength = R(s.length);
    s.acrossSize = thickness();
    s.acrossStart = across - viewAcross;
    const int32_t widen = k < stripeWiden.count ? stripeWiden[k] : 0;
    s.layer = lampStrips[widen].get();
    s.color = colorTable ? colorTable->colorIn(colorTable->currentColorState, -1) : nullptr;
    int32_t stripAlong = R(s.viewAlong);
    if (flagZeroBase)
        stripAlong += lampOffset;
    // x and y place the whole strip, not one run, and so are equal for all runs of a stripe.
    // compareGroupSteps and collectLampSegments rely on that and give up when they differ.
    s.x = isVertical ? int32_t(across) : stripAlong;
    s.y = isVertical ? stripAlong : int32_t(across);
    s.lampSize = lampSize;
    s.fromOrigin = lampsFromOrigin;
    s.vertical = isVertical;
    s.disabled = effectivelyDisabled;
    // The partly shown last lamp never shows density.
    s.clipsDensity = isDensityMode && partialLampSize > 0 && s.acrossSize >= 1e-5;
    // The partial lamp lies at the end the lamps run towards. With length 103 and a partial lamp
    // of 3, density may show from 0 to 100, or from 3 to 103 when the lamps start at the far end.
    s.densityLo = lampsFromOrigin ? 0.0 : partialLampSize;
    s.densityHi = lampsFromOrigin ? s.length - partialLampSize : s.length;
    s.zeroBase = flagZeroBase;
    s.lampOffset = lampOffset;
    s.drawOpacity = effectiveDrawOpacity;
    return s;
}

// Inlined into the loops that add a stripe's runs, where the stripe is held
// in registers: a density frame adds a run for nearly every lamp.
[[gnu::always_inline]] inline void CLevelMeter::addRun(
    const RunStripe& s, int32_t firstLamp, int32_t lastLamp, double x)
{
    if (lastLamp < firstLamp)
        return;
    // Picks the run's lamp nearest the view's origin. For lamps 2 to 4 of size 5 counted from the
    // far end of 100, that is lamp 4: the run starts at 75 and is 15 long.
    const int32_t lamp = s.fromOrigin ? firstLamp : lastLamp;
    const double along =
        (s.fromOrigin ? double(lamp) * s.lampSize : s.roundedLength - double(lamp + 1) * s.lampSize) + s.originAlong;
    double start = along - s.viewAlong;
    double size = double(lastLamp - firstLamp + 1) * s.lampSize;
    if (s.clipsDensity && size >= 1e-5) {
        // A run wholly outside the limits gets size 0 and is still added, with a rectangle empty
        // both ways.
        const double a = std::max(start, s.densityLo), b = std::min(start + size, s.densityHi);
        start = a;
        size = b > a ? b - a : 0.0;
    }
    if (s.zeroBase)
        start += s.lampOffset;
    // Made in place, every field set once (clearing the step first costs a
    // string store per run). A field added to the step must be set here too.
    static_assert(sizeof(LevelMeterDrawItem) == 120, "addRun sets every field of a step");
    // The room must be made before the index below is used, as that slot lies past the current
    // end. The reference holds only until the list grows again.
    drawItems.reserve(drawItems.count + 1);
    LevelMeterDrawItem& item = drawItems[drawItems.count++];
    const double opacity = lampRunOpacity(x, s.disabled);
    item.opacity = opacity;
    if (s.vertical) {
        item.rect[0] = s.acrossStart;
        item.rect[1] = start;
        item.rect[2] = size > 0.0 ? s.acrossSize : 0.0;
        item.rect[3] = size;
    } else {
        item.rect[0] = start;
        item.rect[1] = s.acrossStart;
        item.rect[2] = size;
        item.rect[3] = size > 0.0 ? s.acrossSize : 0.0;
    }
    item.x = s.x;
    item.y = s.y;
    item.layer = s.layer;
    item.color = s.color;
    item.prepared = nullptr;
    item.hasOwnRegion = true;
    item.pixels = IntRect {};
    item.group = s.stripe;
    item.comparedPixels = IntRect {};
    // Marks comparedPixels as not worked out yet; compareGroupSteps fills it and stamps the epoch
    // it holds for.
    item.pixelsEpoch = -1;
    item.blend = blendFactor(opacity * s.drawOpacity);
}

void CLevelMeter::addPeakLamp(int32_t k, double peak)
{
    const CRuler* ruler = rulerScale.resolve();
    if (!ruler)
        return;
    const double e = rulerValueToPosition(ruler->scale, false, true, peak);
    const double viewAlong = isVertical ? lastAreaRect.y : lastAreaRect.x;
    const double length = axisLength();
    int32_t start = R(viewAlong) + roundAt128th(e) - lampSize / 2;
    // Only the end the lamps run towards is limited. With the view at 0, length 100 and lamp size
    // 6, a peak at 99 would start at 96 and is pulled back to 94, so the whole lamp stays in view.
    if (lampsFromOrigin)
        start = std::min(start, roundAt128th(viewAlong + length - lampSize));
    else
        start = std::max(start, roundAt128th(viewAlong));
    const bool red = fractionOf(peak) >= zoneRedPos;
    const int32_t widen = k < stripeWiden.count ? stripeWiden[k] : 0;
    CColor* color = colorTable ? colorTable->getSlotColor(red ? kSlotPeakRed : kSlotPeak) : nullptr;
    LevelMeterDrawItem item;
    item.layer = lampMasks[widen].get();
    item.color = color;
    item.opacity = 1.0;
    item.group = k;
    const int32_t across = int32_t(lampPositionAcross(k));
    item.x = isVertical ? across : start;
    item.y = isVertical ? start : across;
    drawItems.append(item);
}

void CLevelMeter::addThresholdMarker(int32_t k)
{
    const auto* node = thresholds.find(k);
    const CRuler* ruler = rulerScale.resolve();
    if (!node || !ruler)
        return;
    const double p = rulerValueToPosition(ruler->scale, false, true, node->value);
    const int32_t m = R(totalScale()) + 1;
    const int32_t widen = k < stripeWiden.count ? stripeWiden[k] : 0;
    // The mask is read without a null check, so it must exist before markers are built.
    const CImageLayer& mask = *lampMasks[widen];
    const double size = isVertical ? mask.width : mask.height;
    const double acrossStart = lampPositionAcross(k) - (isVertical ? lastAreaRect.x : lastAreaRect.y);
    const double alongStart = p - std::floor(m / 2);
    LevelMeterDrawItem item;
    item.color = colorTable ? colorTable->getSlotColor(kSlotThreshold) : nullptr;
    item.hasOwnRegion = true;
    item.group = LevelMeterDrawItem::kMarkerGroup;
    item.opacity = 1.0;
    if (isVertical) {
        item.rect[0] = acrossStart;
        item.rect[1] = alongStart;
        item.rect[2] = size;
        item.rect[3] = m;
    } else {
        item.rect[0] = alongStart;
        item.rect[1] = acrossStart;
        item.rect[2] = m;
        item.rect[3] = size;
    }
    drawItems.append(item);
}

// ---------------------------------------------------------------- density

void CLevelMeter::clearDensity()
{
    // The four lists share one index and must be emptied together: an old entry left in prevLevels
    // would make the next update light every lamp between that level and the new one.
    densityLevels.clear();
    prevLevels.clear();
    lastTimes.clear();
    timeSteps.clear();
}

void CLevelMeter::onBandUpdate(int32_t listenerIndex, int32_t band, double time)
{
    dropFrameItems();
    if (!isDensityMode || !flagMultibandDisplay)
        return;
    // A negative band clears the density of all bands. This test and the listener check below must
    // stay ahead of accumulateDensity, which turns the index into an unsigned one.
    if (band < 0) {
        clearDensity();
        redraw();
        return;
    }
    if (listenerIndex < 0 || listenerIndex >= listeners.count)
        return;
    const CLevelMeterListener& l = *listeners[listenerIndex];
    double level = kSilentDb;
    bool hasData = false;
    if (band < l.bandCount()) {
        level = flagRawData ? l.bandLevel[band] : toDb(l.bandLevel[band]);
        hasData = band < l.bandHasData.count && l.bandHasData[band];
    }
    // The density is updated before the time, so it uses the step measured by the update before.
    // With stamps 0, 10 and 30, the third update decays over 10 and then stores 20.
    accumulateDensity(band, hasData, level);
    updateChannelTime(band, time);
}

void CLevelMeter::onChannelUpdate(int32_t listenerIndex, int32_t channel, double time)
{
    dropFrameItems();
    if (!isDensityMode || flagMultibandDisplay)
        return;
    if (channel < 0) {
        clearDensity();
        redraw();
        return;
    }
    if (listenerIndex < 0 || listenerIndex >= listeners.count)
        return;
    bool hasData = false;
    const double level = listeners[listenerIndex]->getChannelDb(channel, false, hasData);
    accumulateDensity(channel, hasData, level);
    updateChannelTime(channel, time);
}

void CLevelMeter::accumulateDensity(int32_t c, bool hasData, double level)
{
    const size_t i = size_t(c);
    if (densityLevels.size() <= i)
        densityLevels.resize(i + 1);
    std::vector<double>& values = densityLevels[i];
    // A new lamp count drops the channel's density, since the old values belong to lamps of
    // another layout.
    if (values.size() != size_t(lampCount))
        values.assign(size_t(lampCount), 0.0);
    const double dt = i < timeSteps.size() ? timeSteps[i] : 0.0;
    // The decay comes before the test for data, so a channel that has gone quiet still fades with
    // each update.
    const double decay = densityDecay(dt, peakTime);
    for (double& v : values)
        v *= decay;
    if (!hasData)
        return;
    // A newly added entry starts at the present level, so its first update sweeps no lamps from an
    // older one.
    if (prevLevels.size() <= i)
        prevLevels.resize(i + 1, level);
    const double prev = prevLevels[i];
    prevLevels[i] = level;
    // The lamps the level passed since the previous update.
    LampSpan s = levelToLamps(level, prev);
    if (isFlat && std::abs(s.hi - s.lo) >= 2)
        ++s.lo;
    const double gain = densityGain(dt, peakTime, isFlat);
    for (int32_t j = s.lo; j <= s.hi; ++j) {
        // For a span from 3 to 6, lamp 3 gains by loFrac, 4 and 5 fully, and 6 by hiFrac; a span
        // of one lamp uses loFrac. The span may reach past the lamps, hence the range test. Sums
        // may pass 1, and addStripeLamps clamps them when drawing.
        const double u = j == s.lo ? s.loFrac : (j == s.hi ? s.hiFrac : 1.0);
        if (j >= 0 && j < lampCount)
            values[size_t(j)] += gain * u;
    }
}

void CLevelMeter::updateChannelTime(int32_t c, double time)
{
    // A negative time means the caller has no stamp, and the meter's own clock is read instead.
    const double now = time >= 0.0 ? time : getTime();
    const size_t i = size_t(c);
    if (lastTimes.size() <= i)
        lastTimes.resize(i + 1, time);
    if (timeSteps.size() <= i)
        timeSteps.resize(i + 1, 0.0);
    // Two updates with one stamp keep the step measured before.
    if (std::fabs(now - lastTimes[i]) > (std::fabs(now) + std::fabs(lastTimes[i])) * 2.2204461e-16) {
        timeSteps[i] = now - lastTimes[i];
        lastTimes[i] = now;
    }
}

} // namespace dax
