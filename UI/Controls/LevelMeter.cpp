#include "UI/Controls/LevelMeter.h"

#include "Core/AttrMap.h"
#include "Core/Log.h"
#include "Core/NumberText.h"
#include "Other/ImageLayer.h"
#include "Other/LinearBitmap.h"
#include "UI/Controls/Knob.h"
#include "UI/Controls/Ruler.h"
#include "UI/LevelMeterListener.h"
#include "UI/MinMax.h"
#include "UI/UIParam.h"
#include "UI/ValueList.h"
#include "UI/ViewAreaUpdate.h"
#include "UI/ViewWindow.h"
#include "UI/ViewColorTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace dax {

namespace {

constexpr double kNoRangeFraction = -0.0001;
constexpr double kSilentDb = -300.0;

int32_t R(double x)
{
    return roundHalfAwayToInt32(x);
}

double toDb(double x)
{
    return CLevelMeterListener::toDb(x);
}

// The full-intensity entry of a colour as 0..1 components.
LampRgb zoneColor(const CColor* color)
{
    if (!color || !color->entries())
        return {1.0, 1.0, 1.0};
    const uint8_t* e = color->entries() + 255 * 4;
    return {e[0] / 255.0, e[1] / 255.0, e[2] / 255.0};
}

const char* const kSlotNames[6] = {"Peak", "PeakRed", "Threshold", "Zone1", "Zone2", "Zone3"};

// The blend factor a layer drawn at this opacity gets (none below half a
// percent), so fading density lamps that blend alike need no repaint.
int32_t blendFactor(double opacity)
{
    return opacity >= 0.005 ? opacityToFixed(opacity) : 0;
}

// The factor steps of a strip of count four-byte pixels: an opaque pixel
// (alpha from 254 on, drawn as colour bytes and 255) blends each of its
// bytes c over any byte, so differences c - 255 .. c. A pixel of partial
// coverage scales the factor by its alpha first, so every factor counts as
// a step. The strips drawn here hold opaque and transparent pixels only.
void findStripFactorSteps(const uint8_t* pixels, size_t count, BlendFactorSteps& steps)
{
    int32_t least = 255;
    bool opaque = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + 4 * i;
        if (p[3] <= 3)
            continue;
        if (p[3] <= 253) {
            std::fill(std::begin(steps.words), std::end(steps.words), ~uint64_t(0));
            return;
        }
        opaque = true;
        least = std::min({least, int32_t(p[0]), int32_t(p[1]), int32_t(p[2])});
    }
    if (opaque)
        findBlendFactorSteps(least - 255, 255, steps);
    else
        steps = {};
}

// A step's pixels (its region and the layer's bounds, made when it was
// prepared) within the part of the tile drawn: all the step may set.
IntRect pixelsInPart(const RenderTile& tile, const LevelMeterDrawItem& item)
{
    const IntRect& p = item.pixels;
    return intersectRect(IntRect {p.x - tile.origin.x, p.y - tile.origin.y, p.width, p.height}, tile.clip);
}

} // namespace

void CLevelMeter::initClassInfo(CClassInfo& info)
{
    CLevelMeterBase::initClassInfo(info);
    classInfoSetAttr(info, "is-density-mode", DAX_ATTR_THUNK(CLevelMeter, attrDensityMode));
    classInfoSetAttr(info, "is-flat", DAX_ATTR_THUNK(CLevelMeter, attrFlat));
    classInfoSetEvent(info, "min-max-update", DAX_EVENT_THUNK(CLevelMeter, onMinMaxUpdate));
    classInfoSetEvent(info, "repaint-changes", DAX_EVENT_THUNK(CLevelMeter, onRepaintChanges));
    classInfoSetEventWithArgs(info, "show-ruler-channels", DAX_EVENT_ARGS_THUNK(CLevelMeter, onShowRulerChannels));
}

CLevelMeter::CLevelMeter()
{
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
    rulerScale.init(this, emptyString, emptyString, nullptr, "ruler-scale");
    rulerScale.required = true;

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
    lampsFromOrigin = isVertical == flagInverted;
    isDensityMode = getAttrBool("is-density-mode");
    isFlat = getAttrBool("is-flat");
    resetListenersAndDensity();

    ++pixelsEpoch;
    for (int32_t v = 0; v < 2; ++v) {
        lampMasks[v] = std::make_unique<CImageLayer>();
        lampMasks[v]->clear();
        lampStrips[v] = std::make_unique<CImageLayer>();
        lampStrips[v]->clear();
        stripFactorSteps[v] = std::make_unique<BlendFactorSteps>();
    }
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
    dropFrameItems();
    isDensityMode = value.getBool();
    resetListenersAndDensity();
    return nullptr;
}

ErrorChain* CLevelMeter::attrFlat(CAttrValue& value)
{
    dropFrameItems();
    const bool flat = value.getBool();
    if (flat == isFlat)
        return nullptr;
    isFlat = flat;
    resetListenersAndDensity();
    if (state > ObjectState::kTemplateChildrenCreated)
        isDirty = true;
    return nullptr;
}

ErrorChain* CLevelMeter::onMinMaxUpdate()
{
    updateRange();
    if (ErrorChain* e = updateMeters())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (area && area->context) {
        area->forceNotify = true;
        area->context->queueReclip(area);
    }
    return nullptr;
}

ErrorChain* CLevelMeter::onShowRulerChannels(CAttrMap& args)
{
    if (CRuler* ruler = rulerChannels.resolve())
        if (ErrorChain* e = ruler->setAttrInt(CString("is-hidden"), attrArgBool(args, "is-hidden") ? 1 : 0, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CLevelMeter::onRegisterUIParam(CUIParam* uiParam)
{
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
    if (ErrorChain* e = CLevelMeterBase::onUIParamChange(uiParam, elementOffset, elementCount))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (uiParam != peakTimeParam && uiParam != zoneRedParam && uiParam != zoneYellowParam)
        return nullptr;
    const double v = uiParam->getValue(0, -1).values[0];
    if (uiParam == peakTimeParam) {
        peakTime = v;
        return nullptr;
    }
    (uiParam == zoneRedParam ? zoneRed : zoneYellow) = v;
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
    return isVertical ? lastAreaRect.height : lastAreaRect.width;
}

double CLevelMeter::thickness() const
{
    return isVertical ? lastAreaRect.width : lastAreaRect.height;
}

int32_t CLevelMeter::stripeSourceCount() const
{
    if (isMinimal)
        return 1;
    if (listeners.count == 0)
        return 0;
    return flagMultibandDisplay ? listeners[0]->bandCount() : listeners[0]->channelCount();
}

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
    const double span = range ? range->max - range->min : 0.0;
    rangeMin = range ? range->min : 0.0;
    // Only a span of 0 (or one that is not a number) fails.
    if (std::fabs(span) > 2.2204461e-16 * std::fabs(span) && std::isfinite(span)) {
        rangeSpan = span;
        hasRange = true;
        zeroFraction = -rangeMin / span;
        if (flagInverted)
            zeroFraction = 1.0 - zeroFraction;
    } else {
        rangeSpan = -1.0;
        hasRange = false;
        zeroFraction = kNoRangeFraction;
    }
    if (isDensityMode)
        for (std::vector<double>& lamps : densityLevels)
            lamps.clear();
}

double CLevelMeter::fractionOf(double value) const
{
    if (!hasRange)
        return kNoRangeFraction;
    const double f = (value - rangeMin) / rangeSpan;
    return flagInverted ? 1.0 - f : f;
}

int32_t CLevelMeter::updateStripes(double across)
{
    stripeCount = stripeSourceCount();
    stripeThickness = layoutStripes(across, stripeCount, isHalfLampMargin, stripeWiden);
    // Each run of a frame asks where its stripe starts.
    widenedBefore.count = 0;
    int32_t widened = 0;
    for (int32_t k = 0; k <= stripeWiden.count; ++k) {
        widenedBefore.append(widened);
        if (k < stripeWiden.count)
            widened += stripeWiden[k];
    }
    return stripeThickness;
}

ErrorChain* CLevelMeter::updateLamps()
{
    dropFrameItems();
    updateRange();
    int32_t a = 1;
    if (!isFlat) {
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
        ruler->scale.pos1 = isVertical ? L - 1.0 - layout.lo : L - 1.0 - layout.hi;
        ruler->isPosExternal = true;
        ruler->requestUpdate();
    }
    return nullptr;
}

ErrorChain* CLevelMeter::updateLampMasks(int32_t t, int32_t a, int32_t variant)
{
    dropFrameItems();
    const int32_t w = isVertical ? t + variant : a;
    const int32_t h = isVertical ? a : t + variant;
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
    maskWidth = w;
    maskHeight = h;
    if (ErrorChain* e = updateLampMasks(t + 1, a, 1))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    markLampStripStale();
    return nullptr;
}

void CLevelMeter::markLampStripStale()
{
    dropFrameItems();
    lampStripStale = true;
    redraw();
}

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
    const int32_t zeroLamp = roundAt128th(zeroFraction * (lampCount - 1));
    for (int32_t i = 0; i < lampCount; ++i) {
        const int32_t p = lampsFromOrigin ? i * a : along - (i + 1) * a;
        const LampRgb& c = lampColors[size_t(lampColorIndex(i, n, zeroLamp, isMirroredZones))];
        lampColor.setLinear(R(c.r * 255.0), R(c.g * 255.0), R(c.b * 255.0));
        LayerDrawOp op;
        setupLayerDrawOp(op, mask, lampColor, /*opacityIsFinal=*/true, 1.0);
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
            d[3] = s[0] | s[1] | s[2] ? 255 : 0;
        }
    strip.setup(0, w, h, 0, 0, totalScale(), 0.0, 0, 0, 0, 4, -1, pixels.data(), 32);
    strip.encodeAlphaRuns(pixels.data(), 32);
    findStripFactorSteps(pixels.data(), size_t(w) * size_t(h), *stripFactorSteps[variant]);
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
    if (colorTable)
        for (int32_t i = 0; i < 3; ++i)
            slots[i] = colorTable->getSlotColor(kSlotZone1 + i);
    const LampRgb z1 = zoneColor(slots[0]), z2 = zoneColor(slots[1]), z3 = zoneColor(slots[2]);
    lampColors.clear();
    if (lampCount <= 1) {
        lampColors.push_back(z1);
        return nullptr;
    }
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
        attrMapFindOrInsertCStr(args, "is-hidden").setInt(isMinimal ? 1 : 0);
        postToEventBridge(getFullName(), CString("show-ruler-channels"), args);
    }
    const double T = thickness();
    const int32_t c = isMinimal ? 1 : stripeSourceCount();
    const double e = isMinimal ? T : (c > 0 ? T / c : 0.0);
    double pos0 = 0.5 * e;
    double pos1 = (c - 0.5) * e;
    if (isHalfLampMargin && corr) {
        pos0 = 1.0;
        pos1 = T;
    }
    const double labelSize = rulerLabelSize > 0.0 ? rulerLabelSize : e / totalScale() - 1.0;
    auto place = [&](CRuler* ruler) -> ErrorChain* {
        ruler->scale.pos0 = pos0;
        ruler->scale.pos1 = pos1;
        ruler->isPosExternal = true;
        return ruler->setAttrDouble(CString("label-size"), labelSize, true);
    };
    if (!isMinimal && channels && listeners.count > 0) {
        CLevelMeterListener* first = listeners[0];
        CObject* titles = first->inChannelLabels ? first->inChannelLabels : static_cast<CObject*>(first->channelsList);
        if (titles) {
            if (ErrorChain* err = place(channels))
                return DAX_PASS_ERROR_OBJ(err, getFullName());
            if (ErrorChain* err = channels->setAttribute(CString("titles"), titles->getFullName(), true))
                return DAX_PASS_ERROR_OBJ(err, getFullName());
            channels->requestUpdate();
        }
    }
    if (corr) {
        if (ErrorChain* err = place(corr))
            return DAX_PASS_ERROR_OBJ(err, getFullName());
        corr->requestUpdate();
    }
    return nullptr;
}

// ---------------------------------------------------------------- the frame

// Defined before its callers, small enough to be inlined into the loops over
// the steps.
inline IntRect CLevelMeter::layerPixels(const LevelMeterDrawItem& item)
{
    const CImageLayer& layer = *item.layer;
    return IntRect {item.x + layer.offsetX, item.y + layer.offsetY, layer.width, layer.height};
}

bool CLevelMeter::prepareContent()
{
    CViewColorTable* rootTable = rootViewOf && rootViewOf->colorTable ? rootViewOf->colorTable : colorTable;
    if (rootTable && rootTable->updateTime > paletteStamp) {
        paletteStamp = rootTable->updateTime;
        logAndFree(updateLampColors());
    }
    if (isDirty) {
        isDirty = false;
        logAndFree(refreshLayout());
    }
    if (!canDraw()) {
        hasDrawnItems = false;
        hasFrameItems = false;
        return false;
    }
    // A frame that comes before the window's "render" (a paint of its own)
    // must not hide changes that no one has marked yet.
    if (ErrorChain* e = onRepaintChanges())
        logAndFree(e);
    // The comparison at the window's "render" built this frame's steps.
    const bool compared = hasFrameItems && frameItemsKeyOf(frameItemsKey, true);
    if (!compared)
        buildDrawItems();
    hasFrameItems = false;
    runLayerCount = 0;
    const IntRect viewPixels = updateRegions.count > 0 ? updateRegions[0]->clippedRect : IntRect {};
    // A step's region keeps the rectangle the last frame gave it while the
    // view stays in place (layout passes clip every region again).
    const ViewRect& a = lastAreaRect;
    const bool samePlace = hasDrawnItems && a == regionsArea;
    regionsArea = a;
    const bool matched = samePlace && compared && frameMatches.size() == size_t(drawItems.count);
    if (matched)
        takeMatchedRegions();
    // The runs of a strip come one after another: its shared layer is
    // looked up once for them.
    const CImageLayer* runLayer = nullptr;
    const CColor* runColor = nullptr;
    PreparedLayer* runShared = nullptr;
    // A step the comparison found the pixels of, in an epoch that still
    // holds (the view's region and place as it saw them), has them already:
    // its region, holding its rectangle, gives the same within the layer's
    // bounds, so the region is not read again.
    const bool epochHolds = viewPixels == pixelsRegion && a.x == pixelsArea.x && a.y == pixelsArea.y;
    const bool factorsMoved = builtFactorOpacity != effectiveDrawOpacity;
    // Each group is made as soon as its steps are prepared, while they are
    // still at hand.
    drawGroups.clear();
    int32_t groupFirst = 0;
    // Held in locals, which the steps written cannot alias (the steps stay
    // where they are meanwhile).
    LevelMeterDrawItem* items = drawItems.begin();
    const int32_t count = drawItems.count;
    const int32_t epoch = pixelsEpoch;
    const int32_t* matches = frameMatches.data();
    for (int32_t i = 0; i < count; ++i) {
        LevelMeterDrawItem& item = items[i];
        const bool known = epochHolds && item.pixelsEpoch == epoch;
        IntRect pixels = known ? item.comparedPixels : viewPixels;
        if (item.hasOwnRegion) {
            const bool sameRect = matched ? matches[i] >= 0
                                          : samePlace && i < drawRegions.count && i < drawnItems.count &&
                    drawnItems[i].hasOwnRegion && std::equal(item.rect, item.rect + 4, drawnItems[i].rect);
            while (drawRegions.count <= i)
                drawRegions.append(addUpdateRegion());
            if (!sameRect)
                setRegionRect(drawRegions[i], item.rect[0], item.rect[1], item.rect[2], item.rect[3]);
            if (!known)
                pixels = updateRegions[drawRegions[i]]->clippedRect;
        }
        if (item.layer && !known)
            pixels = intersectRect(pixels, layerPixels(item));
        item.pixels = pixels;
        if (item.layer) {
            // A run blends its strip as a layer prepared at its own opacity
            // would (the view's draw opacity included).
            PreparedLayer* shared = nullptr;
            if (isLampRun(item)) {
                if (item.layer != runLayer || item.color != runColor) {
                    runLayer = item.layer;
                    runColor = item.color;
                    runShared = runLayerFor(item.layer, item.color);
                }
                shared = runShared;
            }
            if (shared) {
                item.prepared = shared;
                // Worked out when the run was built, unless the draw opacity
                // moved since.
                if (factorsMoved)
                    item.blend = blendFactor(item.opacity * effectiveDrawOpacity);
            } else {
                item.blend = 0;
                prepareImageLayer(item.prepared, item.layer, item.color, /*textColor=*/false,
                    /*opacityIsFinal=*/true, item.opacity);
            }
        }
        if (i + 1 == count || items[i + 1].group != item.group) {
            addDrawGroup(groupFirst, i + 1);
            groupFirst = i + 1;
        }
    }
    // What is drawn now stays in drawItems until the next steps are built.
    drawnInDrawItems = true;
    drawnFactorOpacity = effectiveDrawOpacity;
    hasDrawnItems = true;
    return true;
}

PreparedLayer* CLevelMeter::runLayerFor(CImageLayer* layer, CColor* color)
{
    for (int32_t i = 0; i < runLayerCount; ++i)
        if (runLayers[i].layer == layer && runLayers[i].color == color)
            return runLayers[i].prepared;
    if (runLayerCount == int32_t(std::size(runLayers)))
        return nullptr;
    // At full opacity: each run sets its own factor when it draws.
    RunLayer& r = runLayers[runLayerCount++];
    r.layer = layer;
    r.color = color;
    prepareImageLayer(r.prepared, layer, color, /*textColor=*/false, /*opacityIsFinal=*/true, 1.0);
    return r.prepared;
}

void CLevelMeter::takeMatchedRegions()
{
    // A match counts when its drawn step had a region of its own, which then
    // holds that step's rectangle, equal to the new step's.
    const size_t regions = size_t(drawRegions.count);
    // Grown by doubling, as the steps are.
    if (regionScratch.capacity() < regions) {
        regionScratch.reserve(std::max(regions, 2 * regionScratch.capacity()));
        regionTaken.reserve(std::max(regions, 2 * regionTaken.capacity()));
    }
    // The steps of a match both have a region of their own or neither (the
    // comparison listed the latter), so the steps need not be read here.
    for (int32_t j : regionlessMatches)
        frameMatches[size_t(j)] = -1;
    bool inPlace = frameMatches.size() <= regions;
    int32_t* matches = frameMatches.data();
    const int32_t count = int32_t(frameMatches.size());
    // A match counts when its drawn step (below this) has a region.
    const uint32_t limit = uint32_t(std::min(int64_t(regions), int64_t(drawnItems.count)));
    // Without branches, as one pass over the matches.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t q = matches[i];
        const bool counts = uint32_t(q) < limit;
        matches[i] = counts ? q : -1;
        inPlace &= !counts || q == i;
    }
    // Every match at its own place (a frame where no run split or merged):
    // each step without one finds its own place's region the first one
    // left, so every region stays where it is.
    if (inPlace)
        return;
    regionTaken.assign(regions, 0);
    for (int32_t i = 0; i < count; ++i)
        if (matches[i] >= 0)
            regionTaken[size_t(matches[i])] = 1;
    regionScratch.assign(drawRegions.begin(), drawRegions.end());
    // The steps without a match take the regions left in order; the regions
    // still left stay after them for later frames.
    size_t next = 0;
    auto nextFree = [&]() {
        while (next < regions && regionTaken[next])
            ++next;
        return next < regions ? regionScratch[next++] : -1;
    };
    drawRegions.count = 0;
    for (size_t i = 0; i < frameMatches.size(); ++i) {
        const int32_t q = frameMatches[i];
        int32_t region = q >= 0 ? regionScratch[size_t(q)] : nextFree();
        if (region < 0)
            region = addUpdateRegion();
        drawRegions.append(region);
    }
    for (int32_t region = nextFree(); region >= 0; region = nextFree())
        drawRegions.append(region);
}

void CLevelMeter::addDrawGroup(int32_t first, int32_t end)
{
    // One pass over the group's steps, summed in locals (the group itself is
    // handed on by reference): the bounds of their pixels and the leading
    // runs' order along the axis.
    const LevelMeterDrawItem* items = drawItems.begin();
    DrawGroup group;
    group.first = first;
    group.end = end;
    // Runs that set no pixel lead a stripe whose lamps start beyond the
    // view's end (the run from lamp -1): they are passed over.
    int32_t i = first;
    while (i < end && isLampRun(items[i]) && items[i].pixels.isEmpty())
        ++i;
    group.runsBegin = i;
    // The runs with pixels after them, and whether they follow one another
    // along the axis (the first one follows whatever came before).
    IntRect bounds;
    bool ascending = true, descending = true;
    int64_t prevStart = INT64_MAX, prevEnd = INT64_MIN;
    for (; i < end && isLampRun(items[i]) && !items[i].pixels.isEmpty(); ++i) {
        const IntRect& p = items[i].pixels;
        bounds = boundingRect(bounds, p);
        const int64_t start = isVertical ? p.y : p.x;
        const int64_t stop = isVertical ? p.bottom() : p.right();
        ascending = ascending && prevEnd <= start;
        descending = descending && stop <= prevStart;
        prevStart = start;
        prevEnd = stop;
    }
    group.runsEnd = i;
    for (; i < end; ++i)
        bounds = boundingRect(bounds, items[i].pixels);
    group.bounds = bounds;
    // A few runs are walked as they are.
    if (group.runsEnd - group.runsBegin >= 8)
        group.order = ascending ? 1 : descending ? -1 : 0;
    drawGroups.push_back(group);
}

int32_t CLevelMeter::firstRunAlong(const DrawGroup& group, int32_t lo, int32_t hi) const
{
    // Ascending: the first run ending past lo; descending: the first run
    // starting before hi.
    int32_t a = group.runsBegin, b = group.runsEnd;
    while (a < b) {
        const int32_t m = a + (b - a) / 2;
        const IntRect& p = drawItems[m].pixels;
        const bool before = group.order > 0 ? (isVertical ? p.bottom() : p.right()) <= lo
                                            : (isVertical ? p.y : p.x) >= hi;
        if (before)
            a = m + 1;
        else
            b = m;
    }
    return a;
}

bool CLevelMeter::canDraw()
{
    return minMax.resolve() && rulerScale.resolve() && hasRange && stripeCount > 0 && maskWidth > 0 &&
        maskHeight > 0;
}

bool LevelMeterDrawItem::drawsAs(const LevelMeterDrawItem& other, double drawOpacity) const
{
    const bool sameOpacity = layer ? blendFactor(opacity * drawOpacity) == blendFactor(other.opacity * drawOpacity)
                                   : opacity == other.opacity;
    return sameOpacity && rect[0] == other.rect[0] && rect[1] == other.rect[1] &&
        rect[2] == other.rect[2] && rect[3] == other.rect[3] && x == other.x && y == other.y &&
        layer == other.layer && color == other.color && hasOwnRegion == other.hasOwnRegion && group == other.group;
}

IntRect CLevelMeter::itemPixels(const LevelMeterDrawItem& item) const
{
    // The region as setRegionRect makes it, within the view's own.
    IntRect r = updateRegions.count > 0 ? updateRegions[0]->clippedRect : IntRect {};
    if (item.hasOwnRegion) {
        IntRect own = viewPixelRect(item.rect[0], item.rect[1], item.rect[2], item.rect[3]);
        own.x += viewPixel(lastAreaRect.x);
        own.y += viewPixel(lastAreaRect.y);
        r = intersectRect(own, r);
    }
    // A layer sets only its own pixels: a run's region reaches across the
    // whole view, its strip covers one stripe.
    if (item.layer)
        r = intersectRect(r, layerPixels(item));
    return r;
}

void CLevelMeter::repaintChangedItems()
{
    if (isFullyDirty)
        return;
    if (isDirty || !hasDrawnItems || !canDraw()) {
        redraw();
        return;
    }
    if (frameSource.isEmpty())
        if (CViewWindow* window = getWindowRenderer()) {
            frameSource = window->windowObject()->getFullName();
            listenObject(frameSource, CString("render"), CString("repaint-changes"));
        }
    if (frameSource.isEmpty()) {
        compareWithDrawnItems();
        return;
    }
    changesPending = true;
}

ErrorChain* CLevelMeter::onRepaintChanges()
{
    if (repaintMarker >= 0 && (lateFullRepaint || !lateRepaints.empty())) {
        if (lateFullRepaint)
            redraw();
        for (const ViewRect& r : lateRepaints)
            redrawRect(r);
        lateFullRepaint = false;
        lateRepaints.clear();
    }
    if (!changesPending)
        return nullptr;
    changesPending = false;
    if (isFullyDirty)
        return nullptr;
    if (isDirty || !hasDrawnItems || !canDraw()) {
        repaintChanges(nullptr);
        return nullptr;
    }
    compareWithDrawnItems();
    return nullptr;
}

void CLevelMeter::repaintChanges(const ViewRect* rect)
{
    if (repaintMarker < 0) {
        if (rect)
            lateRepaints.push_back(*rect);
        else
            lateFullRepaint = true;
        return;
    }
    if (rect)
        redrawRect(*rect);
    else
        redraw();
}

bool CLevelMeter::frameItemsKeyOf(FrameItemsKey& key, bool check)
{
    const CRuler* ruler = rulerScale.resolve();
    const double scale[6] = {ruler ? ruler->scale.pos0 : 0.0, ruler ? ruler->scale.pos1 : 0.0,
        ruler ? ruler->scale.minValue : 0.0, ruler ? ruler->scale.maxValue : 0.0,
        ruler ? ruler->scale.scalePower : 0.0,
        ruler ? double(ruler->scale.isLog) + 2.0 * double(ruler->scale.isWaveform) : 0.0};
    const ViewRect& a = lastAreaRect;
    const int32_t colorState = colorTable ? colorTable->currentColorState : 0;
    if (!check) {
        key.area = a;
        key.disabled = effectivelyDisabled;
        key.colorState = colorState;
        std::copy(scale, scale + 6, key.scale);
        key.hasThresholds = hasThresholdBridge;
        key.thresholds.clear();
        for (auto* n = thresholds.first(); n; n = thresholds.next(n))
            key.thresholds.emplace_back(n->key, n->value);
        return true;
    }
    if (a != key.area || effectivelyDisabled != key.disabled || colorState != key.colorState ||
        hasThresholdBridge != key.hasThresholds || !std::equal(scale, scale + 6, key.scale) || size_t(thresholds.count()) != key.thresholds.size())
        return false;
    size_t i = 0;
    for (auto* n = thresholds.first(); n; n = thresholds.next(n), ++i)
        if (key.thresholds[i].first != n->key || key.thresholds[i].second != n->value)
            return false;
    return true;
}

void CLevelMeter::beginComparedPixels()
{
    const IntRect region = updateRegions.count > 0 ? updateRegions[0]->clippedRect : IntRect {};
    const ViewRect& a = lastAreaRect;
    if (region != pixelsRegion || a.x != pixelsArea.x || a.y != pixelsArea.y) {
        ++pixelsEpoch;
        pixelsRegion = region;
        pixelsArea = a;
    }
    if (frameMatches.capacity() < size_t(drawItems.count))
        frameMatches.reserve(std::max(size_t(drawItems.count), 2 * frameMatches.capacity()));
    frameMatches.assign(size_t(drawItems.count), -1);
    regionlessMatches.clear();
}

void CLevelMeter::compareWithDrawnItems()
{
    buildDrawItems();
    beginComparedPixels();
    // The drawn step the search for the new steps' twins has reached.
    int32_t matchedUpTo = 0;
    hasFrameItems = true;
    frameItemsKeyOf(frameItemsKey, false);
    const LevelMeterDrawItem* now = drawItems.begin();
    const LevelMeterDrawItem* was = drawnItems.begin();
    const int32_t nowCount = drawItems.count, wasCount = drawnItems.count;
    int32_t i = 0, j = 0;
    while (i < wasCount || j < nowCount) {
        // The next group in either list, and its steps in both.
        const int32_t g = std::min(i < wasCount ? was[i].group : INT32_MAX, j < nowCount ? now[j].group : INT32_MAX);
        int32_t wasEnd = i, nowEnd = j;
        while (wasEnd < wasCount && was[wasEnd].group == g)
            ++wasEnd;
        while (nowEnd < nowCount && now[nowEnd].group == g)
            ++nowEnd;
        // The very pixels that may differ, so that the stripes' changes stay
        // apart in the tiles instead of merging across their neighbours.
        IntRect changed;
        if (!(isVertical ? compareGroupSteps<true>(i, wasEnd, j, nowEnd, matchedUpTo, changed)
                         : compareGroupSteps<false>(i, wasEnd, j, nowEnd, matchedUpTo, changed)) &&
            !changedLampPixels(was + i, wasEnd - i, now + j, nowEnd - j, changed))
            changed = changedStepPixels(was + i, wasEnd - i, now + j, nowEnd - j);
        if (!changed.isEmpty()) {
            // Back to view units, a hair inside the pixel edges: the window
            // rounds the rectangle outwards to these same pixels.
            constexpr double kInside = 1.0 / 256.0;
            const ViewRect r {changed.x - lastAreaRect.x + kInside, changed.y - lastAreaRect.y + kInside,
                changed.width - 2.0 * kInside, changed.height - 2.0 * kInside};
            repaintChanges(&r);
        }
        i = wasEnd;
        j = nowEnd;
    }
}

template <bool kVertical>
bool CLevelMeter::compareGroupSteps(
    int32_t wasFirst, int32_t wasEnd, int32_t nowFirst, int32_t nowEnd, int32_t& wasFrom, IntRect& changed)
{
    // The quick answer holds only where every new step of the group has the
    // drawn step at its own place as its twin (a density frame, mostly):
    // then the runs are where they were and a lamp changed where its run's
    // blend factor did, as the sweep along the axis would find. Each step is
    // weighed as soon as its pixels are found, while it is at hand.
    const int32_t count = nowEnd - nowFirst;
    bool twins = wasEnd - wasFirst == count && size_t(nowEnd) <= frameMatches.size();
    const LevelMeterDrawItem* was = drawnItems.begin() + wasFirst;
    LevelMeterDrawItem* now = drawItems.begin() + nowFirst;
    // The search for twins: steps are equal when all that their pixels come
    // from is; within a group the drawn steps are followed in order, a few
    // ahead (a density run that splits or merges shifts the ones after it).
    // Held in locals, which the steps written cannot alias.
    constexpr int32_t kLookAhead = 3;
    const LevelMeterDrawItem* drawn = drawnItems.begin();
    const int32_t drawnCount = drawnItems.count;
    const int32_t epoch = pixelsEpoch;
    int32_t* matches = frameMatches.data();
    int32_t at = wasFrom;
    // The factors the runs got when built or prepared hold while the draw
    // opacity does (a drawn run without a factor had no shared layer).
    const double drawOpacity = effectiveDrawOpacity;
    const bool drawnFactorsHold = drawnFactorOpacity == drawOpacity;
    const bool builtFactorsHold = builtFactorOpacity == drawOpacity;
    // The run all runs with pixels must match but for extent and factor:
    // they share its strip, so its factor steps, and its place across.
    const LevelMeterDrawItem* model = nullptr;
    const BlendFactorSteps* steps = nullptr;
    int32_t acrossStart = 0, acrossSize = 0;
    // The runs with pixels must follow one another along the axis, one way.
    bool ascending = true, descending = true;
    int32_t prevStart = 0, prevEnd = 0;
    // The changed runs share the model's place across, so their bounds are
    // their extent along the axis.
    int64_t runsLo = INT64_MAX, runsHi = INT64_MIN;
    IntRect others;
    bool othersChanged = false;
    // The group's drawn steps lie before wasEnd; the cursor comes to them
    // once (it stays within them while they match).
    if (count > 0)
        while (at < drawnCount && drawn[at].group < now[0].group)
            ++at;
    for (int32_t k = 0; k < count; ++k) {
        LevelMeterDrawItem& n = now[k];
        int32_t found = -1;
        for (int32_t q = at, qEnd = std::min(at + kLookAhead, wasEnd); q < qEnd; ++q) {
            const LevelMeterDrawItem& d = drawn[q];
            if (d.group != n.group)
                break;
            if (d.pixelsEpoch == epoch && d.hasOwnRegion == n.hasOwnRegion && d.layer == n.layer && d.x == n.x &&
                d.y == n.y && d.rect[0] == n.rect[0] && d.rect[1] == n.rect[1] && d.rect[2] == n.rect[2] &&
                d.rect[3] == n.rect[3]) {
                found = q;
                break;
            }
        }
        if (found >= 0) {
            n.comparedPixels = drawn[found].comparedPixels;
            matches[nowFirst + k] = found;
            at = found + 1;
            if (!n.hasOwnRegion)
                regionlessMatches.push_back(nowFirst + k);
        } else {
            n.comparedPixels = itemPixels(n);
        }
        n.pixelsEpoch = epoch;
        if (!twins)
            continue;
        if (found != wasFirst + k) {
            twins = false;
            continue;
        }
        const LevelMeterDrawItem& w = was[k];
        if (!isLampRun(n)) {
            othersChanged = othersChanged || !w.drawsAs(n, drawOpacity);
            others = boundingRect(boundingRect(others, w.pixels), n.comparedPixels);
            continue;
        }
        const IntRect& p = n.comparedPixels;
        if (p != w.pixels || n.color != w.color) {
            twins = false;
            continue;
        }
        if (p.isEmpty())
            continue;
        const int32_t start = kVertical ? p.y : p.x;
        const int32_t size = kVertical ? p.height : p.width;
        const int32_t end = start + size;
        if (!model) {
            model = &n;
            acrossStart = kVertical ? p.x : p.y;
            acrossSize = kVertical ? p.width : p.height;
            steps = stripFactorSteps[n.layer == lampStrips[1].get() ? 1 : 0].get();
        } else {
            if (n.layer != model->layer || n.color != model->color || n.x != model->x || n.y != model->y ||
                (kVertical ? p.x : p.y) != acrossStart || (kVertical ? p.width : p.height) != acrossSize) {
                twins = false;
                continue;
            }
            ascending = ascending && prevEnd <= start;
            descending = descending && end <= prevStart;
        }
        prevStart = start;
        prevEnd = end;
        // A factor that moved within one of the strip's steps sets the same
        // bytes whatever lies below: those lamps keep their pixels.
        const int32_t wasFactor = drawnFactorsHold && w.blend > 0 ? w.blend : blendFactor(w.opacity * drawOpacity);
        const int32_t nowFactor = builtFactorsHold ? n.blend : blendFactor(n.opacity * drawOpacity);
        if (!blendFactorsDrawAlike(*steps, wasFactor, nowFactor)) {
            runsLo = std::min(runsLo, int64_t(start));
            runsHi = std::max(runsHi, int64_t(start) + size);
        }
    }
    wasFrom = at;
    if (!twins || (!ascending && !descending))
        return false;
    IntRect runs;
    if (runsLo < runsHi)
        runs = kVertical ? IntRect {acrossStart, int32_t(runsLo), acrossSize, int32_t(runsHi - runsLo)}
                         : IntRect {int32_t(runsLo), acrossStart, int32_t(runsHi - runsLo), acrossSize};
    changed = boundingRect(othersChanged ? others : IntRect {}, runs);
    return true;
}

IntRect CLevelMeter::changedStepPixels(
    const LevelMeterDrawItem* was, int32_t wasCount, const LevelMeterDrawItem* now, int32_t nowCount) const
{
    // Steps equal at both ends draw the same pixels; what lies between
    // changed.
    int32_t head = 0;
    while (head < wasCount && head < nowCount && was[head].drawsAs(now[head], effectiveDrawOpacity))
        ++head;
    int32_t tail = 0;
    while (wasCount - tail > head && nowCount - tail > head &&
        was[wasCount - tail - 1].drawsAs(now[nowCount - tail - 1], effectiveDrawOpacity))
        ++tail;
    IntRect changed;
    for (int32_t k = head; k < wasCount - tail; ++k)
        changed = boundingRect(changed, was[k].pixels);
    for (int32_t k = head; k < nowCount - tail; ++k)
        changed = boundingRect(changed, now[k].comparedPixels);
    return changed;
}

bool CLevelMeter::collectLampSegments(const LevelMeterDrawItem* items, int32_t count, bool drawn,
    RunModel& model, std::vector<LampSegment>& segments) const
{
    segments.clear();
    for (int32_t k = 0; k < count; ++k) {
        const LevelMeterDrawItem& item = items[k];
        // A peak lamp is compared as a whole by the caller.
        if (!isLampRun(item))
            continue;
        const IntRect pixels = drawn ? item.pixels : item.comparedPixels;
        if (pixels.isEmpty())
            continue;
        const int32_t acrossStart = isVertical ? pixels.x : pixels.y;
        const int32_t acrossSize = isVertical ? pixels.width : pixels.height;
        if (!model.item) {
            model.item = &item;
            model.acrossStart = acrossStart;
            model.acrossSize = acrossSize;
        }
        const LevelMeterDrawItem& m = *model.item;
        if (item.layer != m.layer || item.color != m.color || item.x != m.x || item.y != m.y ||
            acrossStart != model.acrossStart || acrossSize != model.acrossSize)
            return false;
        // Below half a percent a layer draws nothing, as where no run lies.
        const int32_t key = blendFactor(item.opacity * effectiveDrawOpacity);
        if (key == 0)
            continue;
        const int32_t start = isVertical ? pixels.y : pixels.x;
        segments.push_back(LampSegment {start, start + (isVertical ? pixels.height : pixels.width), key});
    }
    // The runs come in lamp order, which runs against the axis when the
    // lamps start at its far end.
    if (segments.size() > 1 && segments.front().start > segments.back().start)
        std::reverse(segments.begin(), segments.end());
    for (size_t k = 1; k < segments.size(); ++k)
        if (segments[k].start < segments[k - 1].end)
            return false;
    return true;
}

bool CLevelMeter::changedLampPixels(const LevelMeterDrawItem* was, int32_t wasCount, const LevelMeterDrawItem* now,
    int32_t nowCount, IntRect& changed)
{
    // The runs of one strip set each lamp's pixels from the strip at the
    // run's opacity: a lamp changes only where the opacity covering it does.
    RunModel model;
    if (!collectLampSegments(was, wasCount, true, model, wasSegments) ||
        !collectLampSegments(now, nowCount, false, model, nowSegments))
        return false;
    changed = IntRect {};
    // The other steps (peak lamps) in order: where they differ, all of them.
    int32_t a = 0, b = 0;
    auto nextOther = [](const LevelMeterDrawItem* items, int32_t count, int32_t at) {
        while (at < count && isLampRun(items[at]))
            ++at;
        return at;
    };
    bool othersChanged = false;
    for (a = nextOther(was, wasCount, 0), b = nextOther(now, nowCount, 0); a < wasCount || b < nowCount;
         a = nextOther(was, wasCount, a + 1), b = nextOther(now, nowCount, b + 1))
        if (a >= wasCount || b >= nowCount || !was[a].drawsAs(now[b], effectiveDrawOpacity))
            othersChanged = true;
    if (othersChanged) {
        for (a = nextOther(was, wasCount, 0); a < wasCount; a = nextOther(was, wasCount, a + 1))
            changed = boundingRect(changed, was[a].pixels);
        for (b = nextOther(now, nowCount, 0); b < nowCount; b = nextOther(now, nowCount, b + 1))
            changed = boundingRect(changed, now[b].comparedPixels);
    }
    // Both lists of runs swept together along the axis.
    const std::vector<LampSegment>& A = wasSegments;
    const std::vector<LampSegment>& B = nowSegments;
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    size_t p = 0, q = 0;
    int32_t x = std::min(A.empty() ? INT32_MAX : A[0].start, B.empty() ? INT32_MAX : B[0].start);
    for (;;) {
        while (p < A.size() && A[p].end <= x)
            ++p;
        while (q < B.size() && B[q].end <= x)
            ++q;
        if (p >= A.size() && q >= B.size())
            break;
        const bool inA = p < A.size() && A[p].start <= x;
        const bool inB = q < B.size() && B[q].start <= x;
        int32_t next = INT32_MAX;
        if (p < A.size())
            next = std::min(next, inA ? A[p].end : A[p].start);
        if (q < B.size())
            next = std::min(next, inB ? B[q].end : B[q].start);
        if ((inA ? A[p].key : 0) != (inB ? B[q].key : 0)) {
            lo = std::min(lo, x);
            hi = std::max(hi, next);
        }
        x = next;
    }
    if (lo < hi && model.item) {
        const IntRect lamps = isVertical ? IntRect {model.acrossStart, lo, model.acrossSize, hi - lo}
                                         : IntRect {lo, model.acrossStart, hi - lo, model.acrossSize};
        changed = boundingRect(changed, lamps);
    }
    return true;
}

struct CLevelMeter::RunParts {
    // A stripe meets a tile part in up to a few dozen runs; a full batch is
    // drawn and a new one begun, so the set-up is paid once per 8 runs at
    // most, and the batch stays small on the tile thread's stack.
    static constexpr int32_t kCapacity = 8;
    const PreparedLayer* prepared = nullptr;
    int32_t x = 0, y = 0;
    int32_t count = 0;
    LayerDrawPart parts[kCapacity];

    void flush(CLinearBitmap& target)
    {
        if (count > 0)
            target.drawLayerParts(prepared->op, x, y, parts, count);
        count = 0;
    }
    // Adds a run's part of the strip layer placed at (x, y) in the tile,
    // drawing the batch first when it is full or holds another strip or
    // place.
    void add(CLinearBitmap& target, const PreparedLayer* layer, int32_t atX, int32_t atY, const LayerDrawPart& part)
    {
        if (count == kCapacity || (count > 0 && (prepared != layer || x != atX || y != atY)))
            flush(target);
        prepared = layer;
        x = atX, y = atY;
        parts[count++] = part;
    }
};

void CLevelMeter::drawContent(RenderTile& tile)
{
    // Most stripes lie in other tiles or outside the part drawn: their
    // groups' bounds tell without looking at their steps.
    const IntRect clip {tile.clip.x + tile.origin.x, tile.clip.y + tile.origin.y, tile.clip.width, tile.clip.height};
    const int32_t lo = isVertical ? clip.y : clip.x;
    const int32_t hi = int32_t(isVertical ? clip.bottom() : clip.right());
    RunParts runs;
    for (const DrawGroup& group : drawGroups) {
        if (intersectRect(group.bounds, clip).isEmpty())
            continue;
        int32_t i = group.first;
        if (group.order != 0 && group.runsEnd <= drawItems.count) {
            // Only the runs along the part drawn (those before them set no
            // pixel); then the other steps.
            i = firstRunAlong(group, lo, hi);
            if (isVertical)
                drawOrderedRuns<true>(tile, clip, group, i, runs);
            else
                drawOrderedRuns<false>(tile, clip, group, i, runs);
            i = group.runsEnd;
        }
        for (; i < group.end && i < drawItems.count; ++i)
            drawItem(tile, i, runs);
    }
    if (tile.target)
        runs.flush(*tile.target);
}

template <bool kVertical>
void CLevelMeter::drawOrderedRuns(
    RenderTile& tile, const IntRect& clip, const DrawGroup& group, int32_t from, RunParts& runs)
{
    if (from >= group.runsEnd || !tile.target)
        return;
    // What drawRun tells for each run is told once for the runs that share
    // the first one's prepared strip, its place and its pixels across the
    // axis (a stripe's runs do); any other run is drawn by drawRun.
    const LevelMeterDrawItem* items = drawItems.begin();
    const LevelMeterDrawItem& model = items[from];
    const PreparedLayer* prepared = model.prepared;
    const bool drawable = prepared && prepared->isReady && prepared->op.layer;
    const IntRect& m = model.pixels;
    const int32_t modelAcross = kVertical ? m.x : m.y, modelAcrossSize = kVertical ? m.width : m.height;
    const int64_t acrossLo = std::max<int64_t>(modelAcross, kVertical ? clip.x : clip.y);
    const int64_t acrossHi = std::min(int64_t(modelAcross) + modelAcrossSize, kVertical ? clip.right() : clip.bottom());
    const int64_t clipLo = kVertical ? clip.y : clip.x;
    const int64_t clipHi = kVertical ? clip.bottom() : clip.right();
    const int32_t x = model.x - tile.origin.x, y = model.y - tile.origin.y;
    // In the tile's pixels.
    const int32_t acrossAt = int32_t(acrossLo - (kVertical ? tile.origin.x : tile.origin.y));
    const int32_t acrossSize = int32_t(acrossHi - acrossLo);
    const int32_t alongOrigin = kVertical ? tile.origin.y : tile.origin.x;
    for (int32_t i = from; i < group.runsEnd; ++i) {
        const LevelMeterDrawItem& item = items[i];
        const IntRect& p = item.pixels;
        const int64_t start = kVertical ? p.y : p.x;
        const int64_t stop = start + (kVertical ? p.height : p.width);
        if (group.order > 0 ? start >= clipHi : stop <= clipLo)
            break;
        if (!drawable || item.prepared != prepared || item.x != model.x || item.y != model.y ||
            (kVertical ? p.x : p.y) != modelAcross || (kVertical ? p.width : p.height) != modelAcrossSize) {
            drawRun(tile, item, runs);
            continue;
        }
        const int64_t l = std::max(start, clipLo), r = std::min(stop, clipHi);
        if (r <= l || acrossHi <= acrossLo || item.blend <= 0)
            continue;
        const int32_t along = int32_t(l - alongOrigin), size = int32_t(r - l);
        runs.add(*tile.target, prepared, x, y,
            LayerDrawPart {
                kVertical ? IntRect {acrossAt, along, acrossSize, size} : IntRect {along, acrossAt, size, acrossSize},
                item.blend});
    }
}

void CLevelMeter::drawItem(RenderTile& tile, int32_t i, RunParts& runs)
{
    const LevelMeterDrawItem& item = drawItems[i];
    if (isLampRun(item)) {
        drawRun(tile, item, runs);
        return;
    }
    if (tile.target)
        runs.flush(*tile.target);
    if (!item.layer) {
        if (item.color)
            fillRegion(tile, item.hasOwnRegion ? drawRegions[i] : 1, *item.color, 255);
        return;
    }
    const IntRect clip = pixelsInPart(tile, item);
    if (clip.isEmpty() || !tile.target || !item.prepared || !item.prepared->isReady)
        return;
    tile.target->drawLayer(item.prepared->op, item.x - tile.origin.x, item.y - tile.origin.y, clip);
}

// A run draws its strip's shared layer with its own factor, gathered with
// the runs before it that draw the same strip at the same place.
inline void CLevelMeter::drawRun(RenderTile& tile, const LevelMeterDrawItem& item, RunParts& runs)
{
    // Most runs of a stripe lie outside the part drawn, and they are told
    // by their pixels without a look at their region or prepared layer.
    const IntRect clip = pixelsInPart(tile, item);
    if (clip.isEmpty() || !tile.target || item.blend <= 0 || !item.prepared || !item.prepared->isReady ||
        !item.prepared->op.layer)
        return;
    runs.add(
        *tile.target, item.prepared, item.x - tile.origin.x, item.y - tile.origin.y, LayerDrawPart {clip, item.blend});
}

void CLevelMeter::buildDrawItems()
{
    if (lampStripStale)
        logAndFree(renderLampStrip(0));
    // The steps on screen become the drawn ones; the new go where the
    // drawn ones before them were (no copy, no allocation once grown).
    if (drawnInDrawItems) {
        std::swap(drawItems, drawnItems);
        drawnInDrawItems = false;
    }
    drawItems.count = 0;
    builtFactorOpacity = effectiveDrawOpacity;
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
    auto groupOf = [&](int32_t x) { return x < first->channelGroups.count ? first->channelGroups[x] : -1; };
    for (int32_t k = 0; k < n && k < stripeCount; ++k) {
        // A stripe without data of its own shows an earlier one of its group.
        int32_t d = -1;
        if (flagOf(k)) {
            d = k;
        } else {
            for (int32_t j = 0; j < k && d < 0; ++j)
                if (flagOf(j) && (bands || groupOf(j) == groupOf(k)))
                    d = j;
        }
        if (d < 0)
            continue;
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
    if (hasThresholdBridge)
        for (int32_t k = 0; k < n && k < stripeCount; ++k)
            addThresholdMarker(k);
}

void CLevelMeter::addStripeLamps(int32_t k, bool hasData, int32_t source, double level)
{
    if (!hasData) {
        addLampRun(k, -1, lampCount, 0.0);
        return;
    }
    if (!isDensityMode) {
        addLevelLamps(k, level);
        return;
    }
    const int32_t s = source >= 0 ? source : k;
    if (densityLevels.size() <= size_t(s))
        densityLevels.resize(size_t(s) + 1);
    const std::vector<double>& values = densityLevels[size_t(s)];
    const RunStripe stripe = runStripe(k);
    int32_t start = -1;
    double current = 0.0;
    for (int32_t i = 0; i <= lampCount; ++i) {
        const double v = std::clamp(size_t(i) < values.size() ? values[size_t(i)] : 0.0, 0.0, 1.0);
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
    int32_t widened = 0;
    if (k >= 0 && k < widenedBefore.count) {
        widened = widenedBefore[k];
    } else {
        for (int32_t i = 0; i < k && i < stripeWiden.count; ++i)
            widened += stripeWiden[i];
    }
    const double origin = isVertical ? lastAreaRect.x : lastAreaRect.y;
    return double(k) * stripeThickness + widened + R(origin) - (isHalfLampMargin ? stripeThickness / 2 : 0);
}

double CLevelMeter::lampPositionAlong(int32_t lamp) const
{
    const double origin = isVertical ? lastAreaRect.y : lastAreaRect.x;
    const double p = lampsFromOrigin ? double(lamp) * lampSize : R(axisLength()) - double(lamp + 1) * lampSize;
    return p + R(origin);
}

void CLevelMeter::addLampRun(int32_t k, int32_t firstLamp, int32_t lastLamp, double x)
{
    if (lastLamp < firstLamp)
        return;
    addRun(runStripe(k), firstLamp, lastLamp, x);
}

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
    s.x = isVertical ? int32_t(across) : stripAlong;
    s.y = isVertical ? stripAlong : int32_t(across);
    s.lampSize = lampSize;
    s.fromOrigin = lampsFromOrigin;
    s.vertical = isVertical;
    s.disabled = effectivelyDisabled;
    // The partly shown last lamp never shows density.
    s.clipsDensity = isDensityMode && partialLampSize > 0 && s.acrossSize >= 1e-5;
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
    const int32_t lamp = s.fromOrigin ? firstLamp : lastLamp;
    const double along =
        (s.fromOrigin ? double(lamp) * s.lampSize : s.roundedLength - double(lamp + 1) * s.lampSize) + s.originAlong;
    double start = along - s.viewAlong;
    double size = double(lastLamp - firstLamp + 1) * s.lampSize;
    if (s.clipsDensity && size >= 1e-5) {
        const double a = std::max(start, s.densityLo), b = std::min(start + size, s.densityHi);
        start = a;
        size = b > a ? b - a : 0.0;
    }
    if (s.zeroBase)
        start += s.lampOffset;
    // Made in place, every field set once (clearing the step first costs a
    // string store per run). A field added to the step must be set here too.
    static_assert(sizeof(LevelMeterDrawItem) == 120, "addRun sets every field of a step");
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
    if (values.size() != size_t(lampCount))
        values.assign(size_t(lampCount), 0.0);
    const double dt = i < timeSteps.size() ? timeSteps[i] : 0.0;
    const double decay = densityDecay(dt, peakTime);
    for (double& v : values)
        v *= decay;
    if (!hasData)
        return;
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
        const double u = j == s.lo ? s.loFrac : (j == s.hi ? s.hiFrac : 1.0);
        if (j >= 0 && j < lampCount)
            values[size_t(j)] += gain * u;
    }
}

void CLevelMeter::updateChannelTime(int32_t c, double time)
{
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

// ---------------------------------------------------------------- the threshold knob

CKnob* CLevelMeter::getTargetKnob()
{
    if (thresholds.count() == 0)
        return nullptr;
    const CString target = getAttrString("target-knob");
    if (target.isEmpty())
        return nullptr;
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
    if (getTargetKnob()) {
        attrMapFindOrInsertCStr(args, "is-from-level-meter").setInt(1);
        attrMapFindOrInsertCStr(args, "is-level-meter-inverse").setInt(isThresholdInverse ? 1 : 0);
        attrMapFindOrInsertCStr(args, "is-level-meter-vertical").setInt(isVertical ? 1 : 0);
    }
    if (ErrorChain* e = forwardToKnob(&CView::onMouseMove, args))
        return e;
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
    movedSincePressR = false;
    return nullptr;
}

ErrorChain* CLevelMeter::onMouseRelease(CAttrMap& args)
{
    if (ErrorChain* e = forwardToKnob(&CView::onMouseRelease, args))
        return e;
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
    const auto* node = thresholds.find(activeThresholdIndex);
    const CRuler* ruler = rulerScale.resolve();
    if (!node || !ruler)
        return;
    // After a drag the cursor stays on the marker it moved.
    const double p = rulerValueToPosition(ruler->scale, false, true, node->value);
    double mouse[2] = {0.0, 0.0};
    getMousePos(mouse, false, false);
    if (isVertical)
        mouse[1] = p + lastAreaRect.y;
    else
        mouse[0] = p + lastAreaRect.x;
    moveMouseCursor(mouse[0], mouse[1]);
}

} // namespace dax
