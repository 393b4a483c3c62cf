/*
 * Turns one element of a UI parameter into a list of prepared image layers and paints that list
 * tile by tile. Parameter, element and activity changes end in a stored normalised value or
 * disabled state. A view area update fixes the position, the style and the image ranges; preparing
 * content then combines these with the value into the draw list, whose order is the paint order.
 * Beside this path, the hover flags feed two independent results: a time-based glow level, which
 * goes into the classic list, and a labels view that is created and released on demand.
 */
#include "UI/Controls/Values/Knob.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Text/NumberText.h"
#include "Other/ImageSet.h"
#include "UI/Theme/ColorSwatch.h"
#include "UI/Controls/Values/KnobLabels.h"
#include "UI/Controls/Values/MultiChangeDisplay.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"
#include "UI/View/ViewWindow.h"

#include <cmath>
#include <numbers>

namespace dax {

// ---------------------------------------------------------------- edit sets

void KnobEditSet::clear()
{
    // The three counts go to zero together because groups and values are parallel arrays: index i
    // in one belongs to index i in the other.
    distinctGroups.count = 0;
    groups.count = 0;
    values.count = 0;
}

// Appends to both parallel arrays so they stay the same length. Duplicates are not checked here,
// and distinctGroups is left to the caller.
void KnobEditSet::add(int32_t group, double value)
{
    groups.append(group);
    values.append(value);
}

// Linear search in which the first entry of a group wins. On false, value keeps whatever the
// caller had in it.
bool KnobEditSet::find(int32_t group, double& value) const
{
    for (int32_t i = 0; i < groups.count; ++i)
        if (groups[i] == group) {
            value = values[i];
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- life cycle

CKnob::~CKnob()
{
    // linkedKnobs holds heap-allocated references, not the knobs themselves, so the loop below
    // frees the references and leaves the ganged knobs alone.
    multiChangeRef.reset();
    for (int32_t i = linkedKnobs.count - 1; i >= 0; --i)
        delete linkedKnobs[i];
    linkedKnobs.count = 0;
}

// Resolves the reference on each call. The result can be null, which updateLabels treats like
// labels being switched off.
CGlobalSettings* CKnob::settings()
{
    return settingsRef.resolve();
}

ErrorChain* CKnob::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    swatchRef.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    swatchRef.required = true;
    settingsRef.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    settingsRef.required = true;
    readoutHovered = false;
    lastInversion = false;
    gangedEngaged = false;
    linkInversed = getAttrBool("is-link-inversed");
    labelsEnabled = getAttrBool("is-knob-labels");
    centerX = getAttrDouble("center-x");
    centerY = getAttrDouble("center-y");
    zoneStart = getAttrDouble("zone-start");
    zoneEnd = getAttrDouble("zone-end");
    innerRadius = getAttrDouble("inner-radius");
    outerRadius = getAttrDouble("outer-radius");
    colorIndex = getAttrInt("color-index");
    element = getAttrInt("element");
    minLabelRef.init(this, CString(), CString(), nullptr, CString("knob-path-label-min"));
    maxLabelRef.init(this, CString(), CString(), nullptr, CString("knob-path-label-max"));
    labelValuesRef.init(this, CString(), CString(), nullptr, CString("knob-path-label-values"));
    labelValuesRef.listen(CString("values-changed"), CString("knob-label-values-change"));
    // Fills the captions once by hand, since the listener above reports only later changes. It
    // must follow the three label references, which the handler resolves.
    if (ErrorChain* e = onKnobLabelValuesChange())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    pointerColorMode = getAttrBool("is-use-knob-pointer-color");
    // Comes after the colour index and the pointer colour mode are read, because both decide what
    // the pointer slot is given.
    nameColorSlots();
    return nullptr;
}

// Slot 2 colours the pointer. Without a swatch there is no name to take, so
// the palette's own knob pointer colour stands in rather than no colour.
void CKnob::nameColorSlots()
{
    if (!colorTable)
        return;
    colorTable->setColorName(kSlotBase, CString());
    colorTable->setColorName(kSlotIndicator, CString("Indicator"));
    if (pointerColorMode) {
        // Forces the first updatePointerColor to build the ramp. With the default stamp 0 and no
        // source, a missing palette colour (stamp 0, source null) would look unchanged and the
        // slot would never be set.
        pointerColorStamp = -1;
    } else if (CColorSwatch* swatch = swatchRef.resolve()) {
        colorTable->setColorName(kSlotPointer, "/" + swatch->getColorName(colorIndex));
    } else {
        colorTable->setColorName(kSlotPointer, CString("/KnobPointer"));
    }
    colorTable->setColorName(kSlotLabelText, CString("/RulerLabelText"));
    colorTable->setColorName(kSlotGlow, CString("/KnobHoverGlow"));
}

ErrorChain* CKnob::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(controller, CString(".ui-param-controller")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    multiChangeRef.init(this, CString(), CString(), nullptr, CString("multichange-display"));
    // Sets the starting state; a parameter that has not registered yet does not count as inactive.
    if (ErrorChain* e = updateDisabled())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- parameter

void CKnob::onRegisterUIParam(CUIParam* param)
{
    // Parameters with another short name are ignored, so uiParam stays null until the matching one
    // registers, and the code that uses it tests for that.
    if (param && param->getShortName() == "ui-param")
        uiParam = param;
}

void CKnob::onUIParamActivated(CUIParam* param)
{
    // Activation and deactivation lead to the same call, since updateDisabled asks the parameter
    // for its state. This handler returns nothing, so an error is logged here instead of passed
    // on.
    if (param && param == uiParam)
        logAndFree(updateDisabled());
}

void CKnob::onUIParamDeactivated(CUIParam* param)
{
    if (param && param == uiParam)
        logAndFree(updateDisabled());
}

ErrorChain* CKnob::updateDisabled()
{
    // A negative element means nothing is assigned and disables the knob whatever the parameter
    // says.
    const bool disabled = element < 0 || (uiParam && !uiParam->checkActive());
    if (ErrorChain* e = setDisabled(disabled))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::onUIParamChange(CUIParam* param, int32_t first, int32_t count)
{
    if (element < 0 || !param || param != uiParam)
        return nullptr;
    // A count of 0 or less skips this test and means the whole parameter changed; attrElement
    // relies on that. Otherwise first 2 with count 3 covers elements 2 to 4, and a knob on element
    // 5 returns here.
    if (count > 0 && (element < first || element > first + count - 1))
        return nullptr;
    // A controller that delays its writes lands them after the move that
    // asked for them (at its timer, or as the gesture ends): the ganged
    // knobs follow each write as it lands, while the gesture is still open.
    if (controller && controller->updateTimer && controller->isDragging())
        moveLinkedKnobs(getActiveGroupChange());
    const double v = uiParam->getNormValue(element, -1).values[0];
    // The ganged knobs were served above, so an equal value skips only the store and the redraw.
    if (viewValuesEqual(v, value))
        return nullptr;
    value = v;
    redraw();
    return nullptr;
}

ErrorChain* CKnob::attrElement(CAttrValue& v)
{
    const int32_t e = v.getInt();
    if (e == element)
        return nullptr;
    // Stored before the two calls below because both read it. With a negative element the knob
    // becomes disabled and the last value stays, as onUIParamChange returns early.
    element = e;
    if (ErrorChain* error = updateDisabled())
        return DAX_PASS_ERROR_OBJ(error, getFullName());
    if (ErrorChain* error = onUIParamChange(uiParam, 0, 0))
        return DAX_PASS_ERROR_OBJ(error, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- geometry

bool CKnob::zeroMarkFraction(double d0, double d1, double& z)
{
    // Equal display values at both ends have no place for zero.
    z = -d0 / (d1 - d0);
    if (!std::isfinite(z))
        return false;
    // From -60 to 12, z is 60 / 72 = 0.83 and gets a mark; from -12 to 12, z is 0.5 and gets none.
    // z is written even when the result is false.
    return z >= 0.05 && z <= 0.95 && !(z > 0.45 && z < 0.55);
}

void CKnob::zeroMarkOffset(double r, double z, int32_t& dx, int32_t& dy)
{
    // The sweep runs clockwise from 225 degrees at z = 0 over 90 (straight up) at 0.5 to -45 at 1.
    // For r = 20 and z = 0.25 the angle is 157.5 degrees, giving dx = -18 and dy = -8; dy is
    // negated because window y grows downwards.
    const double a = (225.0 - 270.0 * z) * std::numbers::pi / 180.0;
    dx = roundHalfAwayToInt32(r * std::cos(a));
    dy = -roundHalfAwayToInt32(r * std::sin(a));
}

CImageSetRange CKnob::findImageRange(const CString& name) const
{
    if (!imageSet)
        return {};
    const CString* key = &name;
    if (name.isEmpty()) {
        // For the empty name, a range given by the current look takes precedence over the view's
        // own attribute.
        key = &getAttrString("image-set-range");
        if (stateData && !stateData->fromLook.imageSetRange.isEmpty())
            key = &stateData->fromLook.imageSetRange;
    }
    const CImageSetRange* range = imageSet->findRange(*key);
    return range ? *range : CImageSetRange {};
}

void CKnob::updateGeometry(const ViewRect& areaRect)
{
    const double w = areaRect.width, h = areaRect.height;
    pixelCenter[0] = centerX * w;
    pixelCenter[1] = centerY * h;
    // Both radii scale with the width alone, while the centre follows width and height, so the
    // zones stay circular in a view that is not square.
    innerRadiusPx = innerRadius * w;
    outerRadiusPx = outerRadius * w;
    zeroMarkPos[0] = zeroMarkPos[1] = 0;
    double z = 0.0;
    if (uiParam && zeroMarkFraction(uiParam->normToDisplay(0, 0.0), uiParam->normToDisplay(0, 1.0), z)) {
        int32_t dx = 0, dy = 0;
        zeroMarkOffset(outerRadiusPx, z, dx, dy);
        zeroMarkPos[0] = basePos[0] + dx;
        zeroMarkPos[1] = basePos[1] + dy;
    }
}

ErrorChain* CKnob::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // basePos has to be known before updateGeometry, which places the zero mark relative to it.
    getAlignedImageCoords(0, true, 0, 0, 1, basePos[0], basePos[1]);
    updateGeometry(areaRect);
    const bool hasSet = imageSet != nullptr;
    // KnobTeeth is tested first, so a set that has both marker ranges is drawn layered.
    if (hasSet && imageSet->findRange(CString("KnobTeeth")))
        imageStyle = kKnobStyleLayered;
    else if (hasSet && imageSet->findRange(CString("BG")))
        imageStyle = kKnobStyleClassic;
    else
        imageStyle = kKnobStyleStrip;
    // Indexed by the Range enum: names and enumerators must keep the same order.
    static const char* const kNames[kRangeCount] = {"Base", "Indicator", "LED", "Color", "ColorHover", "Hairlines",
        "HairlineZero", "KnobPointer", "KnobLight", "KnobTeeth", "KnobStatic", "KnobStaticColor"};
    // Only the ranges of the chosen style are refreshed. The others may keep values from an
    // earlier style, which is harmless as long as each list builder reads only its own style's
    // ranges.
    if (imageStyle == kKnobStyleLayered) {
        for (int32_t r = kKnobPointer; r <= kKnobStaticColor; ++r)
            ranges[r] = findImageRange(CString(kNames[r]));
    } else if (imageStyle == kKnobStyleClassic) {
        for (int32_t r = kBase; r <= kHairlineZero; ++r)
            ranges[r] = findImageRange(CString(kNames[r]));
    } else {
        ranges[kBase] = findImageRange(CString());
    }
    return nullptr;
}

// ---------------------------------------------------------------- drawing

int32_t CKnob::frameOf(const CImageSetRange& range, double x)
{
    // An empty range gives -1, which addDrawEntry skips. For a range of 10 to 40, x = 0.5 gives
    // frame 25, and x outside 0 to 1 gives an end frame.
    if (range.last < range.first)
        return -1;
    return roundHalfAwayToInt32(range.first + (range.last - range.first) * clamp01(x));
}

void CKnob::updatePointerColor()
{
    if (!colorTable)
        return;
    CColorSwatch* swatch = swatchRef.resolve();
    const CString name = swatch ? swatch->getColorName(colorIndex) : CString();
    colorTable->update();
    // Without a palette the pointer is white, as for a colour without a
    // table, rather than left without a colour.
    CColor* source = colorTable->palette ? colorTable->palette->findColor(name, 0.0) : nullptr;
    const int32_t stamp = source ? source->changeCount : 0;
    // A palette that replaced the colour may start its counter where the
    // old one stood: the colour itself counts as a change too.
    if (stamp == pointerColorStamp && source == pointerColorSource)
        return;
    double rgb[3] = {1.0, 1.0, 1.0};
    if (source && source->entries())
        for (int32_t c = 0; c < 3; ++c)
            rgb[c] = source->entries()[4 * 255 + c] / 255.0;
    pointerColor.setPointerRamp(rgb[0], rgb[1], rgb[2]);
    pointerColorStamp = stamp;
    pointerColorSource = source;
    colorTable->setRawColor(kSlotPointer, &pointerColor);
}

void CKnob::addDrawEntry(int32_t imageNumber, int32_t layerIndex, int32_t x, int32_t y, double opacity)
{
    // Absent images and layers are skipped silently, so the list builders can ask for optional
    // parts without testing for them first.
    if (!imageSet || imageNumber < 0)
        return;
    CImage* image = imageSet->imageAt(imageNumber);
    CImageLayer* layer = image ? image->layer(layerIndex) : nullptr;
    if (!layer)
        return;
    // The image layer itself names the slot it is tinted from, so the same slot numbers must be
    // used in nameColorSlots. The colour may be null.
    CColor* color = colorTable ? colorTable->getColor(layer->colorSlot) : nullptr;
    KnobDrawEntry entry;
    entry.x = x;
    entry.y = y;
    entry.image = imageNumber;
    entry.layerIndex = layerIndex;
    prepareImageLayer(entry.layer, layer, color, false, false, opacity);
    drawList.append(entry);
}

void CKnob::buildLayeredList(int32_t x, int32_t y)
{
    const CImageSetRange& teeth = ranges[kKnobTeeth];
    const CImageSetRange& pointer = ranges[kKnobPointer];
    addDrawEntry(ranges[kKnobStatic].first, 0, x, y, 1.0);
    // The teeth turn with the pointer frames; a range stored backwards has
    // no teeth to turn.
    if (teeth.last >= teeth.first) {
        // k counts the frames the pointer has moved, and the modulo repeats the shorter teeth
        // cycle. With a pointer range of 100 to 200, value 0.37 gives k = 37; teeth 50 to 59 then
        // show frame 50 + 7 = 57.
        const int32_t k = roundHalfAwayToInt32((pointer.last - pointer.first) * value);
        addDrawEntry(teeth.first + k % (teeth.last - teeth.first + 1), 0, x, y, 1.0);
    }
    addDrawEntry(frameOf(pointer, value), 0, x, y, 1.0);
    addDrawEntry(ranges[kKnobStaticColor].first, 0, x, y, 1.0);
    addDrawEntry(frameOf(ranges[kKnobLight], value), 0, x, y, 1.0);
}

void CKnob::buildClassicList(int32_t offset, int32_t x, int32_t y)
{
    // Tests the frame before adding the offset: an empty range's -1 plus an offset of 20 would
    // otherwise pass as image 19.
    auto add = [&](int32_t frame, int32_t px, int32_t py, double opacity) {
        if (frame >= 0)
            addDrawEntry(offset + frame, 0, px, py, opacity);
    };
    add(frameOf(ranges[kHairlines], 0.0), x, y, 1.0);
    if (zeroMarkPos[0] != 0 || zeroMarkPos[1] != 0)
        add(frameOf(ranges[kHairlineZero], 0.0), zeroMarkPos[0], zeroMarkPos[1], 1.0);
    add(0, x, y, 1.0);
    // The fade level is multiplied by the glow colour's own opacity, or by 1 when there is no such
    // colour.
    if (glowLevel != 0.0) {
        CColor* glow = colorTable ? colorTable->getColor(kSlotGlow) : nullptr;
        add(frameOf(ranges[kColorHover], 0.0), x, y, glowLevel * (glow ? glow->opacity : 1.0));
    }
    // Whole degrees of the 270 degree sweep. The LED and indicator below use this rounded angle
    // rather than the raw value, so they step together.
    const int32_t a = roundHalfAwayToInt32(value * 270.0);
    // The base repeats every 10 degrees. At value 0.5, a is 135 and (135 + 45) % 10 = 0 picks the
    // first frame; at a = 139 the fraction is 4 / 9, the fifth of ten frames.
    add(frameOf(ranges[kBase], double((a + 45) % 10) / 9.0), x, y, 1.0);
    add(frameOf(ranges[kLED], a / 270.0), x, y, 1.0);
    add(frameOf(ranges[kColor], 0.0), x, y, 1.0);
    add(frameOf(ranges[kIndicator], a / 270.0), x, y, 1.0);
}

void CKnob::buildStripList(int32_t offset, int32_t x, int32_t y)
{
    // More than 200 images guarantees that index 200 exists. It is added first and so lies beneath
    // the frames.
    if (imageSet && imageSet->imageCount() > 200)
        addDrawEntry(200, 0, x, y, 1.0);
    const int32_t frame = frameOf(ranges[kBase], value);
    if (frame >= 0) {
        addDrawEntry(offset + frame, 0, x, y, 1.0);
        addDrawEntry(offset + frame, 1, x, y, 1.0);
    }
    // Layer 2 comes from the image at the offset, not from the current frame, so it does not turn
    // with the value.
    addDrawEntry(offset, 2, x, y, 1.0);
}

bool CKnob::prepareContent()
{
    // Runs before the list is built, because addDrawEntry takes the pointer's colour from the
    // table while preparing each layer.
    if (pointerColorMode)
        updatePointerColor();
    drawList.count = 0;
    if (!imageSet)
        return true;
    // The same precedence as findImageRange applies to the empty name; the two must agree, or
    // offset and ranges would describe different parts of the set.
    const CString& range = stateData && !stateData->fromLook.imageSetRange.isEmpty()
        ? stateData->fromLook.imageSetRange
        : getAttrString("image-set-range");
    // The empty name is the whole set: its images count from 0.
    const int32_t offset = range.isEmpty() ? 0 : imageSet->findRangeIndex(range);
    if (imageStyle == kKnobStyleLayered)
        buildLayeredList(basePos[0], basePos[1]);
    else if (imageStyle == kKnobStyleClassic)
        buildClassicList(offset, basePos[0], basePos[1]);
    else
        buildStripList(offset, basePos[0], basePos[1]);
    return true;
}

void CKnob::drawContent(RenderTile& tile)
{
    if (!tile.target)
        return;
    const IntRect clip = regionInTile(tile, 1);
    if (clip.isEmpty())
        return;
    // Entries hold window pixels, so the tile origin is subtracted: x = 110 in a tile starting at
    // 64 is drawn at 46. Layers that are not ready are left out.
    for (const KnobDrawEntry& entry : drawList)
        if (entry.layer && entry.layer->isReady)
            tile.target->drawLayer(entry.layer->op, entry.x - tile.origin.x, entry.y - tile.origin.y, clip);
}

// ---------------------------------------------------------------- hover glow

void CKnob::updateHoverGlow()
{
    const double now = getTime();
    // The readout takes the glow away from the knob, although updateLabels keeps the labels up for
    // either of the two.
    const bool target = hovered && !readoutHovered;
    const double a = target ? 1.0 : 0.0;
    // Starts a new fade when the target flips or none has run yet. Leaving at level 0.4 sets the
    // start to now - 0.15 x 0.6, so b below is 0.6 and the level 1 - 0.6 = 0.4: no jump.
    if (target != glowTarget || glowStartTime < 0.0) {
        glowTarget = target;
        // A reversal continues from the level reached.
        glowStartTime = now - kGlowFadeSeconds * (1.0 - std::fabs(a - glowLevel));
    }
    const double b = clamp01((now - glowStartTime) / kGlowFadeSeconds);
    glowLevel = target ? b : 1.0 - b;
    redraw();
    // Frames are wanted until b reaches 1. This must be set before updateRenderListening, which
    // reads it to subscribe or unsubscribe.
    glowAnimating = !viewValuesEqual(b, 1.0);
    updateRenderListening();
}

void CKnob::updateRenderListening()
{
    // renderListening mirrors the subscription, so it is made once per fade. Without a window
    // renderer the flag stays false and the next call tries again.
    if (glowAnimating && !renderListening) {
        if (getWindowRenderer()) {
            listenWindowRender(CString("window-render"));
            renderListening = true;
        }
    } else if (!glowAnimating && renderListening) {
        if (CViewWindow* window = getWindowRenderer())
            unlistenObject(window->windowObject()->getFullName(), CString("render"));
        renderListening = false;
    }
}

ErrorChain* CKnob::onWindowRender()
{
    // A render event that arrives after the fade has ended does nothing.
    if (glowAnimating)
        updateHoverGlow();
    return nullptr;
}

ErrorChain* CKnob::onReadoutEnter()
{
    // Set before the two calls below, since both derive their result from it.
    readoutHovered = true;
    updateHoverGlow();
    if (ErrorChain* e = updateLabels())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::onReadoutExit()
{
    readoutHovered = false;
    updateHoverGlow();
    // If the knob itself is still hovered the labels stay and the glow returns; otherwise the
    // labels view is released.
    if (ErrorChain* e = updateLabels())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- labels

ErrorChain* CKnob::createLabelsView()
{
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "bridge").setText(getAttrString("bridge"));
    attrMapFindOrInsertCStr(attrs, "group-selector").setText(getAttrString("group-selector"));
    attrMapFindOrInsertCStr(attrs, "knob-label-count").setInt(getAttrInt("knob-label-count"));
    CKnobLabels* made = nullptr;
    if (ErrorChain* e = createChild(made, getAttrString("knob-labels-tag"), CString("knob-labels"), true, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Kept only once creation has succeeded, so after a failure the pointer is still null and the
    // next updateLabels tries again. The area update that follows comes before updateLabels reads
    // the label area's size.
    labelsView = made;
    if (ErrorChain* e = updateViewArea())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnob::updateLabels()
{
    // Hiding is decided before the settings are looked at, so labels already on screen go away
    // even if they have been switched off meanwhile.
    if ((!hovered && !readoutHovered) || !isKnobEnabled()) {
        if (labelsView) {
            labelsView->releaseViaBridge();
            // The view is released through the bridge, not deleted, and the pointer is dropped at
            // once; the next hover creates a new view.
            labelsView = nullptr;
        }
        labelsShown = false;
        return nullptr;
    }
    CGlobalSettings* s = settings();
    if (!labelsEnabled || labelsShown || !s || !s->showKnobLabels)
        return nullptr;
    if (!labelsView)
        if (ErrorChain* e = createLabelsView())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (area && labelsView->area) {
        // Centres the labels over the knob, with borders relative to the knob's corner. A knob at
        // x = 100, 40 wide, with labels 60 wide gives 100 + 20 - 30 = 90 and a left border of -10;
        // negative borders are normal for labels larger than the knob.
        const ViewRect& k = area->areaRect;
        const ViewRect& l = labelsView->area->areaRect;
        const int32_t px = viewPixel(k.x + k.width / 2.0 - l.width / 2.0);
        const int32_t py = viewPixel(k.y + k.height / 2.0 - l.height / 2.0);
        labelsView->area->setOuterBorderLeft(px - k.x);
        labelsView->area->setOuterBorderTop(py - k.y);
    }
    if (ErrorChain* e = labelsView->setStates(CString("show"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = labelsView->refresh())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Set last, so a failed state change or refresh is attempted again on the next call instead of
    // counting as shown.
    labelsShown = true;
    return nullptr;
}

ErrorChain* CKnob::onKnobLabelValuesChange()
{
    CValueList* list = labelValuesRef.resolve();
    CView* minLabel = minLabelRef.resolve();
    CView* maxLabel = maxLabelRef.resolve();
    // Needs both captions and exactly two values, minimum first. Anything else leaves the captions
    // as they are and is not an error, which also lets init call this when no captions are
    // configured.
    if (!list || !minLabel || !maxLabel || list->values.count() != 2)
        return nullptr;
    if (ErrorChain* e = minLabel->setAttribute(CString("title"), list->values[0], true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = maxLabel->setAttribute(CString("title"), list->values[1], true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
