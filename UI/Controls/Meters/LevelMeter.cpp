/*
 * Lays out a level meter as stripes across its thickness and lamps along its axis, and prepares
 * the pixels that show them. Layout runs in a fixed order: updateLamps() settles the range,
 * stripes, masks and lamp count, updateRulers() fits the rulers to them, and updateLampColors()
 * picks a colour per lamp. renderLampStrip() then stamps the masks in those colours into two
 * strips, one for stripes of stripeThickness and one a pixel wider. Changes to ranges, zones or
 * sizes mark the meter dirty or its strip stale, and dropFrameItems() comes before the state is
 * altered. Mouse input goes to the knob named by the target-knob attribute.
 */
#include "UI/Controls/Meters/LevelMeter.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Text/NumberText.h"
#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"
#include "UI/Controls/Values/Knob.h"
#include "UI/Controls/Meters/LevelMeterInternal.h"
#include "UI/Controls/Meters/Ruler.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewAreaUpdate.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace dax {

namespace {

// Just below 0, so it lies outside the 0..1 of positions within a range, yet close enough that it
// barely moves a lamp index: over 101 lamps it comes to -0.01 of a lamp.
constexpr double kNoRangeFraction = -0.0001;

// The full-intensity entry of a colour as 0..1 components.
LampRgb zoneColor(const CColor* color)
{
    // A missing colour, or one without entries, gives white, so callers can pass a null slot.
    if (!color || !color->entries())
        return {1.0, 1.0, 1.0};
    // Entries are four bytes each, so entry 255 starts at byte 1020.
    const uint8_t* e = color->entries() + 255 * 4;
    return {e[0] / 255.0, e[1] / 255.0, e[2] / 255.0};
}

const char* const kSlotNames[6] = {"Peak", "PeakRed", "Threshold", "Zone1", "Zone2", "Zone3"};

// The factor steps of a strip of count four-byte pixels: an opaque pixel
// (alpha from 254 on, drawn as colour bytes and 255) blends each of its
// bytes c over any byte, so differences c - 255 .. c. A pixel of partial
// coverage scales the factor by its alpha first, so every factor counts as
// a step. The strips drawn here hold opaque and transparent pixels only.
void findStripFactorSteps(const uint8_t* pixels, size_t count, BlendFactorSteps& steps)
{
    // Starts at the largest byte value, so the first opaque pixel always sets the minimum.
    int32_t least = 255;
    bool opaque = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + 4 * i;
        // Nearly transparent pixels add no steps, so they must not lower the minimum either.
        if (p[3] <= 3)
            continue;
        // One pixel of partial coverage is enough to set every bit, and nothing found later could
        // add to that, so the scan ends here.
        if (p[3] <= 253) {
            std::fill(std::begin(steps.words), std::end(steps.words), ~uint64_t(0));
            return;
        }
        opaque = true;
        // The alpha byte is drawn as 255 and cannot lower the minimum, so the three colour bytes
        // suffice.
        least = std::min({least, int32_t(p[0]), int32_t(p[1]), int32_t(p[2])});
    }
    // With a lowest colour byte of 40 the differences run from 40 - 255 = -215 up to 255, the
    // upper end coming from the alpha byte 255 over a 0. A strip without opaque pixels has no
    // steps.
    if (opaque)
        findBlendFactorSteps(least - 255, 255, steps);
    else
        steps = {};
}

} // namespace

void CLevelMeter::initClassInfo(CClassInfo& info)
{
    CLevelMeterBase::initClassInfo(info);
    classInfoSetAttr(info, "is-density-mode", DAX_ATTR_THUNK(CLevelMeter, attrDensityMode));
    classInfoSetAttr(info, "is-flat", DAX_ATTR_THUNK(CLevelMeter, attrFlat));
    // The event names here must match those passed to listen() in init() and initChilds(), and the
    // one updateRulers() posts, or the handlers are not reached.
    classInfoSetEvent(info, "corr-freqs-update", DAX_EVENT_THUNK(CLevelMeter, onCorrFreqsUpdate));
    classInfoSetEvent(info, "min-max-update", DAX_EVENT_THUNK(CLevelMeter, onMinMaxUpdate));
    classInfoSetEvent(info, "repaint-changes", DAX_EVENT_THUNK(CLevelMeter, onRepaintChanges));
    classInfoSetEventWithArgs(info, "show-ruler-channels", DAX_EVENT_ARGS_THUNK(CLevelMeter, onShowRulerChannels));
}

CLevelMeter::CLevelMeter()
{
    // A scratch colour: renderLampStrip() overwrites it for each lamp before drawing.
    lampColor.setLinear(255, 255, 255);
}

CLevelMeter::~CLevelMeter() = default;

// ---------------------------------------------------------------- life cycle

ErrorChain* CLevelMeter::init()
{
    if (ErrorChain* e = CLevelMeterBase::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    rulerChannels.init(this, emptyString, emptyString, nullptr, "ruler-channels");
    rulerCorrFreqs.init(this, emptyString, emptyString, nullptr, "ruler-corr-freqs");
    // The ruler's hairline event reaches this meter as corr-freqs-update, so onCorrFreqsUpdate()
    // can compare the ruler's axis with the one last laid out.
    rulerCorrFreqs.listen(CString("hairlines-update"), CString("corr-freqs-update"));
    rulerScale.init(this, emptyString, emptyString, nullptr, "ruler-scale");
    rulerScale.required = true;

    // The same no-range state that updateRange() leaves when it finds no usable span, apart from
    // zeroFraction. It holds until initChilds() resolves the range.
    hasRange = false;
    lampOffset = 0;
    paletteStamp = 0.0;
    movedSincePress = movedSincePressR = false;
    rangeMin = 0.0;
    rangeSpan = -1.0;
    zeroFraction = zoneRedPos = zoneYellowPos = 0.0;
    lampCount = 1;
    peakTime = 1.0;
    partialLampSize = 0;

    isHalfLampMargin = getAttrBool("is-half-lamp-margin");
    isMinimal = getAttrBool("is-minimal");
    isMirroredZones = getAttrBool("is-mirrored-zones");
    isPeakShown = getAttrBool("is-peak-shown");
    isUpdateRulerScale = getAttrBool("is-update-ruler-scale");
    isVertical = getAttrBool("is-vertical");
    rulerLabelSize = getAttrDouble("ruler-label-size");
    zoneRed = getAttrDouble("zone-red");
    zoneYellow = getAttrDouble("zone-yellow");
    // True when lamp 0 sits at pixel 0: a horizontal meter that is not inverted, or a vertical one
    // that is. A plain vertical meter gets false and counts its lamps up from the bottom.
    lampsFromOrigin = isVertical == flagInverted;
    isDensityMode = getAttrBool("is-density-mode");
    isFlat = getAttrBool("is-flat");
    resetListenersAndDensity();

    // The layers are replaced below, so steps found for earlier pixels must no longer match.
    ++pixelsEpoch;
    // Index 0 serves stripes of stripeThickness, index 1 those one pixel wider.
    for (int32_t v = 0; v < 2; ++v) {
        lampMasks[v] = std::make_unique<CImageLayer>();
        lampMasks[v]->clear();
        lampStrips[v] = std::make_unique<CImageLayer>();
        lampStrips[v]->clear();
        stripFactorSteps[v] = std::make_unique<BlendFactorSteps>();
    }
    // Only slots that are absent or named differently are set. The count is tested first, so
    // slotNames is not read past its end.
    if (colorTable)
        for (int32_t slot = 0; slot < 6; ++slot)
            if (slot >= colorTable->slotNames.count() || !(colorTable->slotNames[slot] == kSlotNames[slot]))
                colorTable->setSlotName(slot, CString(kSlotNames[slot]));
    return nullptr;
}

ErrorChain* CLevelMeter::initChilds()
{
    if (ErrorChain* e = CLevelMeterBase::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    minMax.init(this, emptyString, emptyString, nullptr, "min-max");
    minMax.required = true;
    minMax.listen(CString("min-max-update"), CString("min-max-update"));
    // Reads the range once here, so hasRange and zeroFraction are valid before any min-max-update
    // event comes in.
    updateRange();
    return nullptr;
}

void CLevelMeter::resetListenersAndDensity()
{
    for (CLevelMeterListener* listener : listeners)
        listener->clearBandValues();
    onChannelUpdate(0, -1, 0.0);
}

// ---------------------------------------------------------------- handlers

ErrorChain* CLevelMeter::attrDensityMode(CAttrValue& value)
{
    // Frame items are dropped before the mode changes, as they were made under the old one.
    dropFrameItems();
    isDensityMode = value.getBool();
    resetListenersAndDensity();
    return nullptr;
}

ErrorChain* CLevelMeter::attrFlat(CAttrValue& value)
{
    dropFrameItems();
    const bool flat = value.getBool();
    // Setting the same value again returns before the reset, so the listeners keep their band
    // values.
    if (flat == isFlat)
        return nullptr;
    isFlat = flat;
    resetListenersAndDensity();
    // Before this state init() has yet to read the attribute or has just done so, and no layout is
    // marked for renewal.
    if (state > ObjectState::kTemplateChildrenCreated)
        isDirty = true;
    return nullptr;
}

ErrorChain* CLevelMeter::onMinMaxUpdate()
{
    // The range must be renewed before updateMeters(), which repaints the changed items and would
    // otherwise place values by the old minimum and span.
    updateRange();
    if (ErrorChain* e = updateMeters())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (area && area->context) {
        area->forceNotify = true;
        area->context->queueReclip(area);
    }
    return nullptr;
}

ErrorChain* CLevelMeter::onCorrFreqsUpdate()
{
    // updateStripes() stored the axis it used in laidBandAxis. An event that leaves the axis equal
    // needs no new layout or redraw.
    if (bandAxis() == laidBandAxis)
        return nullptr;
    dropFrameItems();
    isDirty = true;
    redraw();
    return nullptr;
}

ErrorChain* CLevelMeter::onShowRulerChannels(CAttrMap& args)
{
    // An unresolved ruler is no error: there is nothing to show or hide.
    if (CRuler* ruler = rulerChannels.resolve())
        if (ErrorChain* e = ruler->setAttrInt(CString("is-hidden"), attrArgBool(args, "is-hidden") ? 1 : 0, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CLevelMeter::onRegisterUIParam(CUIParam* uiParam)
{
    // The three parameters kept here are recognised later by pointer in onUIParamChange(). Any
    // other goes to the base class.
    const CString name = uiParam->getShortName();
    if (name == "ui-param-zone-red")
        zoneRedParam = uiParam;
    else if (name == "ui-param-zone-yellow")
        zoneYellowParam = uiParam;
    else if (name == "ui-param-peaktime")
        peakTimeParam = uiParam;
    else
        CLevelMeterBase::onRegisterUIParam(uiParam);
}

ErrorChain* CLevelMeter::onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount)
{
    dropFrameItems();
    // The base class sees every change first, including those of the three parameters handled
    // below.
    if (ErrorChain* e = CLevelMeterBase::onUIParamChange(uiParam, elementOffset, elementCount))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (uiParam != peakTimeParam && uiParam != zoneRedParam && uiParam != zoneYellowParam)
        return nullptr;
    const double v = uiParam->getValue(0, -1).values[0];
    // The peak time affects no layout or colour, so it is stored without a redraw, unlike the zone
    // limits.
    if (uiParam == peakTimeParam) {
        peakTime = v;
        return nullptr;
    }
    (uiParam == zoneRedParam ? zoneRed : zoneYellow) = v;
    // A zone limit decides which colour each lamp gets, so the lamp colours have to be worked out
    // again.
    isDirty = true;
    redraw();
    return nullptr;
}

ErrorChain* CLevelMeter::updateMeters()
{
    dropFrameItems();
    if (ErrorChain* e = CLevelMeterBase::updateMeters())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    repaintChangedItems();
    return nullptr;
}

ErrorChain* CLevelMeter::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    dropFrameItems();
    if (ErrorChain* e = CLevelMeterBase::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isDirty = true;
    // updateLamps() writes the scale ruler's ends only under this flag, so a meter that drives a
    // ruler lays out at once to give it positions for the new size. Lamp colours are left to
    // refreshLayout().
    if (isUpdateRulerScale) {
        if (ErrorChain* e = updateLamps())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = updateRulers())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// ---------------------------------------------------------------- layout

double CLevelMeter::axisLength() const
{
    // Lamps run along this side and stripes share the other: a vertical meter 20 wide and 200 high
    // has an axis length of 200 and a thickness of 20.
    return isVertical ? lastAreaRect.height : lastAreaRect.width;
}

double CLevelMeter::thickness() const
{
    return isVertical ? lastAreaRect.width : lastAreaRect.height;
}

// Counts the stripes to lay out: one when minimal, none without listeners, otherwise the bands or
// channels of the first listener, which stands for all of them.
int32_t CLevelMeter::stripeSourceCount() const
{
    if (isMinimal)
        return 1;
    if (listeners.count == 0)
        return 0;
    return flagMultibandDisplay ? listeners[0]->bandCount() : listeners[0]->channelCount();
}

// The order matters: updateLamps() sets lampCount and the range, and updateLampColors() needs both
// to place the zones.
ErrorChain* CLevelMeter::refreshLayout()
{
    dropFrameItems();
    if (ErrorChain* e = updateLamps())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateRulers())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateLampColors())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CLevelMeter::updateRange()
{
    dropFrameItems();
    CMinMax* range = minMax.resolve();
    // A missing range counts as a span of 0 and so takes the failing branch below.
    const double span = range ? range->max - range->min : 0.0;
    rangeMin = range ? range->min : 0.0;
    // Only a span of 0 (or one that is not a number) fails.
    if (std::fabs(span) > 2.2204461e-16 * std::fabs(span) && std::isfinite(span)) {
        rangeSpan = span;
        hasRange = true;
        // The place of the value 0 along the axis: a range of -60 to 12 gives 60 / 72 = 0.833, or
        // 0.167 when inverted. It falls outside 0..1 when the range does not contain 0.
        zeroFraction = -rangeMin / span;
        if (flagInverted)
            zeroFraction = 1.0 - zeroFraction;
    } else {
        rangeSpan = -1.0;
        hasRange = false;
        zeroFraction = kNoRangeFraction;
    }
    // The density levels were gathered under the former range and lose their meaning with it.
    if (isDensityMode)
        for (std::vector<double>& lamps : densityLevels)
            lamps.clear();
}

// Maps a value to its place along the axis without clamping, so a value outside the range gives a
// result below 0 or above 1. In a range of -60 to 12, -6 gives 54 / 72 = 0.75, or 0.25 when
// inverted.
double CLevelMeter::fractionOf(double value) const
{
    if (!hasRange)
        return kNoRangeFraction;
    const double f = (value - rangeMin) / rangeSpan;
    return flagInverted ? 1.0 - f : f;
}

// Lays out the stripes and returns their thickness, which updateLamps() passes on to size the
// masks. Equal stripes come first; band positions replace them only if there is exactly one centre
// per stripe and the equal stripes miss those centres.
int32_t CLevelMeter::updateStripes(double across)
{
    stripeCount = stripeSourceCount();
    stripeThickness = layoutStripes(across, stripeCount, isHalfLampMargin, stripeWiden);
    // Each run of a frame asks where its stripe starts.
    equalStripeStarts(stripeThickness, stripeWiden, isHalfLampMargin, stripeStarts);
    // Bands over a frequency axis: each stripe over its own band's
    // frequencies, where the equal stripes do not stand there already (a
    // layout over part of the axis, or of few bands).
    laidBandAxis = bandAxis();
    std::vector<double> centres;
    if (!isMinimal && bandCentres(laidBandAxis, centres) && int32_t(centres.size()) == stripeCount &&
        !stripesStandOver(centres.data(), stripeCount, stripeThickness, stripeStarts, stripeWiden))
        stripeThickness = layoutBandStripes(centres.data(), stripeCount, stripeStarts, stripeWiden);
    return stripeThickness;
}

CLevelMeter::BandAxis CLevelMeter::bandAxis()
{
    CRuler* ruler = rulerCorrFreqs.resolve();
    CView* ruled = ruler ? ruler->ruledView.resolve() : nullptr;
    // Only a ruler of frequencies of its own, along the meter's stripes.
    if (!flagMultibandDisplay || !ruled || !ruler->minMax.resolve() || ruler->isVertical == isVertical)
        return BandAxis {};
    const CRulerScale& s = ruler->scale;
    const ViewRect& r = ruled->lastAreaRect;
    // The shift from the ruled view to this meter. With the view at 110 and the meter at 100 it is
    // 10, so ruler position 5 becomes a centre of 15.5 in bandCentres().
    const double origin = (isVertical ? r.x : r.y) - R(isVertical ? lastAreaRect.x : lastAreaRect.y);
    // A ruler not laid out yet has no length.
    const bool laidOut = std::fabs(s.pos1 - s.pos0) >= 1.0;
    return BandAxis {laidOut, s.isLog, s.minValue, s.maxValue, s.scalePower, s.pos0, s.pos1, origin};
}

// Fills centres with the middle of each band in the meter's own coordinates. The contents count
// only when the result is true, since a failure midway leaves a partial list.
bool CLevelMeter::bandCentres(const BandAxis& axis, std::vector<double>& centres)
{
    centres.clear();
    CRuler* ruler = rulerCorrFreqs.resolve();
    if (!axis.valid || !corrFreqsParam || !ruler)
        return false;
    const int32_t n = corrFreqsParam->getElementCount(-1);
    // A single band has no neighbour to share the axis with, so the equal layout stands.
    if (n < 2)
        return false;
    centres.reserve(size_t(n));
    for (int32_t k = 0; k < n; ++k) {
        // The ruler's position is that of a pixel, whose middle lies half a
        // pixel in.
        const double f = corrFreqsParam->getValue(k, -1).values[0];
        const double c = rulerValueToPosition(ruler->scale, false, true, f) + axis.origin + 0.5;
        // One unusable position rejects the whole set, which keeps the equal stripes rather than a
        // mix of both.
        if (!std::isfinite(c))
            return false;
        centres.push_back(c);
    }
    return true;
}

ErrorChain* CLevelMeter::updateLamps()
{
    dropFrameItems();
    // Renewed first, because the zero position and zone fractions used further on depend on it.
    updateRange();
    // A flat meter has lamps of one pixel, so the lamp-size attribute is read only for the other
    // kind.
    int32_t a = 1;
    if (!isFlat) {
        // The attribute is in unscaled units: 2 at a total scale of 1.5 gives lamps of 3 pixels.
        // The result is checked to be finite and below the layer limit before it is rounded to an
        // integer.
        const double size = getAttrDouble("lamp-size") * totalScale();
        // A lamp below a pixel, or beyond what an image layer holds, cannot
        // be drawn.
        a = std::isfinite(size) && size < CImageLayer::kMaxSide ? R(size) : 0;
        if (a < 1)
            return DAX_PASS_ERROR_OBJ(
                DAX_NEW_ERROR("@daxstr_CLevelMeter_updateLamps_BadLampHeight Invalid lamp height."), getFullName());
    }
    lampSize = a;
    const double L = axisLength();
    const int32_t t = updateStripes(thickness());
    // The masks take the stripe thickness just found, so updateStripes() has to run before this.
    if (ErrorChain* e = updateLampMasks(t, a))
        return DAX_PASS_ERROR_OBJ(e, getFullName());

    const LampLayout layout = layoutLamps({L, a, isFlat, flagZeroBase, lampsFromOrigin});
    lampCount = layout.lampCount;
    lampOffset = isFlat ? 0 : layout.lampOffset;
    partialLampSize = layout.partialLampSize;
    if (!isUpdateRulerScale)
        return nullptr;
    if (CRuler* ruler = rulerScale.resolve()) {
        // The maximum at the top or right end of the lamps, whatever the
        // orientation, so values map onto the pixels the lamps cover.
        ruler->scale.pos0 = isVertical ? L - 1.0 - layout.hi : L - 1.0 - layout.lo;
        // With L = 100, lo = 2 and hi = 97, a vertical meter gets pos0 = 2 and pos1 = 97, a
        // horizontal one pos0 = 97 and pos1 = 2.
        ruler->scale.pos1 = isVertical ? L - 1.0 - layout.lo : L - 1.0 - layout.hi;
        ruler->isPosExternal = true;
        ruler->requestUpdate();
    }
    return nullptr;
}

// Builds the mask of one lamp, t across by a along. The call for variant 0 calls itself once for
// variant 1, whose mask is a pixel wider across, so both always come from the same t and a.
ErrorChain* CLevelMeter::updateLampMasks(int32_t t, int32_t a, int32_t variant)
{
    dropFrameItems();
    const int32_t w = isVertical ? t + variant : a;
    const int32_t h = isVertical ? a : t + variant;
    // Only variant 0 compares with the stored size. Variant 1 is reached only after variant 0 was
    // rebuilt, so it must not be skipped.
    if (w <= 0 || h <= 0 || (variant == 0 && w == maskWidth && h == maskHeight))
        return nullptr;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    buildLampMask(w, h, {isVertical, isFlat, flagInverted, flagZeroBase}, pixels.data());
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
    CImageLayer& mask = *lampMasks[variant];
    mask.setup(0, w, h, 0, 0, totalScale(), 0.0, 0, 0, 0, 2, -1, bytes, 32);
    mask.encodeAlphaRuns(bytes, 32);
    if (variant != 0)
        return nullptr;
    // The stored size is that of variant 0 alone; variant 1 has returned above.
    maskWidth = w;
    maskHeight = h;
    if (ErrorChain* e = updateLampMasks(t + 1, a, 1))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The strips are stamped from these masks, so they are out of date once a mask changes.
    markLampStripStale();
    return nullptr;
}

// Only sets a flag and asks for a redraw, so a change of masks followed by one of colours can
// share a single rendering.
void CLevelMeter::markLampStripStale()
{
    dropFrameItems();
    lampStripStale = true;
    redraw();
}

// Draws every lamp in its own colour into a strip as long as the meter and one stripe across, then
// stores it as a layer with its blend steps. Variant 0 goes on to render variant 1, so one call
// renews both.
ErrorChain* CLevelMeter::renderLampStrip(int32_t variant)
{
    dropFrameItems();
    if (variant == 0)
        lampStripStale = false;
    // The strips' bounds are part of the steps' pixels.
    ++pixelsEpoch;
    const int32_t across = stripeThickness + variant;
    const int32_t along = R(axisLength());
    const int32_t w = isVertical ? across : along;
    const int32_t h = isVertical ? along : across;
    CImageLayer& strip = *lampStrips[variant];
    if (lampColors.empty() || w <= 0 || h <= 0) {
        strip.clear();
        return nullptr;
    }
    CLinearBitmap bitmap;
    if (ErrorChain* e = bitmap.setSize(w, h, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const CImageLayer& mask = *lampMasks[variant];
    const int32_t a = lampSize;
    const int32_t n = int32_t(lampColors.size());
    // The lamp at which the value 0 lies: a zeroFraction of 0.5 over 41 lamps gives lamp 20.
    // lampColorIndex() takes it for mirrored zones.
    const int32_t zeroLamp = roundAt128th(zeroFraction * (lampCount - 1));
    for (int32_t i = 0; i < lampCount; ++i) {
        // With a length of 100 and lamps of 4, lamp 0 starts at 0 when counting from the origin.
        // Otherwise it starts at 96 and lamp 24 at 0.
        const int32_t p = lampsFromOrigin ? i * a : along - (i + 1) * a;
        const LampRgb& c = lampColors[size_t(lampColorIndex(i, n, zeroLamp, isMirroredZones))];
        lampColor.setLinear(R(c.r * 255.0), R(c.g * 255.0), R(c.b * 255.0));
        LayerDrawOp op;
        setupLayerDrawOp(op, mask, lampColor, /*opacityIsFinal=*/true, 1.0);
        // Clipping to the bitmap cuts off a lamp that reaches past either end of the strip.
        bitmap.drawLayer(op, isVertical ? 0 : p, isVertical ? p : 0, bitmap.bounds());
    }
    // The bitmap's red, green, blue, unused order to the layer's blue,
    // green, red, alpha; what no lamp covered stays transparent.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* s = bitmap.pixelAt(x, y);
            uint8_t* d = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            // The bitmap carries no alpha, so coverage is read from the colour: any non-zero byte
            // makes the pixel opaque. This yields just 0 or 255, which findStripFactorSteps()
            // relies on to find a limited set of steps.
            d[3] = s[0] | s[1] | s[2] ? 255 : 0;
        }
    strip.setup(0, w, h, 0, 0, totalScale(), 0.0, 0, 0, 0, 4, -1, pixels.data(), 32);
    strip.encodeAlphaRuns(pixels.data(), 32);
    findStripFactorSteps(pixels.data(), size_t(w) * size_t(h), *stripFactorSteps[variant]);
    // Only the first variant calls on, which ends the recursion after one level and asks for one
    // redraw for both strips.
    if (variant == 0) {
        if (ErrorChain* e = renderLampStrip(1))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        redraw();
    }
    return nullptr;
}

ErrorChain* CLevelMeter::updateLampColors()
{
    dropFrameItems();
    CColor* slots[3] = {nullptr, nullptr, nullptr};
    // Without a colour table the slots stay null and zoneColor() turns each zone white.
    if (colorTable)
        for (int32_t i = 0; i < 3; ++i)
            slots[i] = colorTable->getSlotColor(kSlotZone1 + i);
    const LampRgb z1 = zoneColor(slots[0]), z2 = zoneColor(slots[1]), z3 = zoneColor(slots[2]);
    lampColors.clear();
    // A single lamp takes the first zone's colour; there is no length over which to place zones.
    if (lampCount <= 1) {
        lampColors.push_back(z1);
        return nullptr;
    }
    // These fractions use the current range and inversion, so updateRange() must have run before.
    zoneRedPos = fractionOf(zoneRed);
    zoneYellowPos = fractionOf(zoneYellow);
    lampColors.reserve(size_t(lampCount));
    for (int32_t i = 0; i < lampCount; ++i)
        lampColors.push_back(lampZoneColor(i, lampCount, zoneRedPos, zoneYellowPos, flagZeroBase, z1, z2, z3));
    markLampStripStale();
    return nullptr;
}

ErrorChain* CLevelMeter::updateRulers()
{
    CRuler* channels = rulerChannels.resolve();
    CRuler* corr = rulerCorrFreqs.resolve();
    if (!channels && !corr)
        return nullptr;
    if (channels) {
        CAttrMap args;
        // Sent through the event bridge under this meter's own name, where onShowRulerChannels()
        // receives it and sets the ruler's is-hidden attribute.
        attrMapFindOrInsertCStr(args, "is-hidden").setInt(isMinimal ? 1 : 0);
        postToEventBridge(getFullName(), CString("show-ruler-channels"), args);
    }
    const double T = thickness();
    const int32_t c = isMinimal ? 1 : stripeSourceCount();
    // The share of one stripe, or 0 without stripes, which avoids dividing by zero.
    const double e = isMinimal ? T : (c > 0 ? T / c : 0.0);
    double pos0 = 0.5 * e;
    // The ends are the middles of the first and last stripe: a thickness of 80 with 4 stripes
    // gives a share of 20, hence 10 and 70.
    double pos1 = (c - 0.5) * e;
    if (isHalfLampMargin && corr) {
        pos0 = 1.0;
        pos1 = T;
    }
    // Without a size of its own a label gets the stripe's share in unscaled units less 1: a share
    // of 20 at scale 2 gives 9.
    const double labelSize = rulerLabelSize > 0.0 ? rulerLabelSize : e / totalScale() - 1.0;
    // Both rulers get the same ends and label size; callers request the update afterwards, once
    // all attributes are set.
    auto place = [&](CRuler* ruler) -> ErrorChain* {
        ruler->scale.pos0 = pos0;
        ruler->scale.pos1 = pos1;
        ruler->isPosExternal = true;
        return ruler->setAttrDouble(CString("label-size"), labelSize, true);
    };
    if (!isMinimal && channels && listeners.count > 0) {
        CLevelMeterListener* first = listeners[0];
        // The first listener's own channel labels take precedence over its channels list. With
        // neither, the ruler is left as it is.
        CObject* titles = first->inChannelLabels ? first->inChannelLabels : static_cast<CObject*>(first->channelsList);
        if (titles) {
            if (ErrorChain* err = place(channels))
                return DAX_PASS_ERROR_OBJ(err, getFullName());
            // The titles are handed over by full object name, not by pointer.
            if (ErrorChain* err = channels->setAttribute(CString("titles"), titles->getFullName(), true))
                return DAX_PASS_ERROR_OBJ(err, getFullName());
            channels->requestUpdate();
        }
    }
    // A frequency ruler with a range of its own is the axis the stripes
    // stand on: it keeps its own ends and labels.
    if (corr && !corr->minMax.resolve()) {
        if (ErrorChain* err = place(corr))
            return DAX_PASS_ERROR_OBJ(err, getFullName());
        corr->requestUpdate();
    }
    return nullptr;
}

// ---------------------------------------------------------------- the threshold knob

CKnob* CLevelMeter::getTargetKnob()
{
    // Without thresholds there is nothing for a knob to move, so mouse input is not passed on.
    if (thresholds.count() == 0)
        return nullptr;
    const CString target = getAttrString("target-knob");
    if (target.isEmpty())
        return nullptr;
    // The knob is looked up on each call, so no pointer to it is kept here. An object of another
    // type gives null, the same as having no target.
    return dynamic_cast<CKnob*>(findObject(target + ".knob-base"));
}

ErrorChain* CLevelMeter::onMouseEnter()
{
    if (CKnob* knob = getTargetKnob())
        if (ErrorChain* e = knob->onMouseEnter())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CLevelMeter::onMouseExit()
{
    if (CKnob* knob = getTargetKnob())
        if (ErrorChain* e = knob->onMouseExit())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Calls the given handler on the target knob. Without a knob it succeeds and does nothing, so
// callers carry on with their own bookkeeping. Errors are wrapped here already, and callers return
// them unchanged.
ErrorChain* CLevelMeter::forwardToKnob(ErrorChain* (CView::*handler)(CAttrMap&), CAttrMap& args)
{
    if (CKnob* knob = getTargetKnob())
        if (ErrorChain* e = (knob->*handler)(args))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CLevelMeter::onMouseWheel(CAttrMap& args)
{
    return forwardToKnob(&CView::onMouseWheel, args);
}

ErrorChain* CLevelMeter::onMouseXButtonRelease(CAttrMap& args)
{
    return forwardToKnob(&CView::onMouseXButtonRelease, args);
}

ErrorChain* CLevelMeter::onMouseMove(CAttrMap& args)
{
    // These marks tell the knob that the movement comes from a meter and how that meter is
    // oriented, which it cannot learn from the mouse position alone.
    if (getTargetKnob()) {
        attrMapFindOrInsertCStr(args, "is-from-level-meter").setInt(1);
        attrMapFindOrInsertCStr(args, "is-level-meter-inverse").setInt(isThresholdInverse ? 1 : 0);
        attrMapFindOrInsertCStr(args, "is-level-meter-vertical").setInt(isVertical ? 1 : 0);
    }
    if (ErrorChain* e = forwardToKnob(&CView::onMouseMove, args))
        return e;
    // A move does not say which button is held, so it counts for both.
    movedSincePress = movedSincePressR = true;
    return nullptr;
}

ErrorChain* CLevelMeter::onMousePress(CAttrMap& args)
{
    if (getTargetKnob()) {
        attrMapFindOrInsertCStr(args, "is-from-level-meter").setInt(1);
        attrMapFindOrInsertCStr(args, "is-level-meter-vertical").setInt(isVertical ? 1 : 0);
    }
    if (ErrorChain* e = forwardToKnob(&CView::onMousePress, args))
        return e;
    // Cleared after the knob has handled the press, so only movement from here on counts as a drag
    // when the button is released.
    movedSincePress = false;
    return nullptr;
}

ErrorChain* CLevelMeter::onMousePressR(CAttrMap& args)
{
    if (getTargetKnob()) {
        attrMapFindOrInsertCStr(args, "is-from-level-meter").setInt(1);
        attrMapFindOrInsertCStr(args, "is-level-meter-vertical").setInt(isVertical ? 1 : 0);
    }
    if (ErrorChain* e = forwardToKnob(&CView::onMousePressR, args))
        return e;
    // The right button has its own flag, so a press of one button does not clear a drag begun with
    // the other.
    movedSincePressR = false;
    return nullptr;
}

ErrorChain* CLevelMeter::onMouseRelease(CAttrMap& args)
{
    if (ErrorChain* e = forwardToKnob(&CView::onMouseRelease, args))
        return e;
    // A click without movement leaves the cursor where it is. After a move, the knob has handled
    // the release before the threshold is read.
    if (movedSincePress)
        moveCursorToThreshold();
    return nullptr;
}

ErrorChain* CLevelMeter::onMouseReleaseR(CAttrMap& args)
{
    if (ErrorChain* e = forwardToKnob(&CView::onMouseReleaseR, args))
        return e;
    if (movedSincePressR)
        moveCursorToThreshold();
    return nullptr;
}

void CLevelMeter::moveCursorToThreshold()
{
    // Both the active threshold and the scale ruler are needed to find the marker; without either
    // the cursor is not moved.
    const auto* node = thresholds.find(activeThresholdIndex);
    const CRuler* ruler = rulerScale.resolve();
    if (!node || !ruler)
        return;
    // After a drag the cursor stays on the marker it moved.
    const double p = rulerValueToPosition(ruler->scale, false, true, node->value);
    double mouse[2] = {0.0, 0.0};
    // Reads the current position so that the coordinate across the meter stays unchanged; only the
    // one along the axis is replaced.
    getMousePos(mouse, false, false);
    // The ruler's position is relative to the meter, so the area's origin is added: 40 in a meter
    // that starts at 100 gives 140.
    if (isVertical)
        mouse[1] = p + lastAreaRect.y;
    else
        mouse[0] = p + lastAreaRect.x;
    moveMouseCursor(mouse[0], mouse[1]);
}

} // namespace dax
