/*
 * Edits one palette colour through a set of controls, moving data in two directions. Loading goes
 * from the list's selected item to a path below ui.palette, from that colour's attributes into the
 * controls, and from the tone text back into hue, saturation and value. Edits run the other way:
 * gestures change hueColor, hsvSaturation and hsvValue, control events raise a pending flag, and
 * onUpdateTimer turns what is pending into attribute writes. The readout's tone text is the
 * meeting point: commitToneText writes it there and the tick copies it on to the colour.
 * initChilds must bind the targets before anything resolves them.
 */
#include "UI/Controls/Values/ColorPicker.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Other/Color.h"
#include "Other/ColorConversions.h"
#include "UI/Controls/Buttons/Button.h"
#include "UI/Controls/Buttons/ColorFill.h"
#include "UI/Controls/Buttons/Picture.h"
#include "UI/Controls/Values/ReadOut.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Text/TextView.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// A value read from a control that is not a finite number counts as 0.
double finiteOr0(double x)
{
    return std::isfinite(x) ? x : 0.0;
}

// A missing view counts as success, here and in setHiddenFlag, so applyFeatures can pass
// unresolved targets straight in.
ErrorChain* setOpacityFlag(CView* view, bool shown)
{
    return view ? view->setAttrInt(CString("opacity"), shown ? 1 : 0, true) : nullptr;
}

ErrorChain* setHiddenFlag(CView* view, bool hidden)
{
    return view ? view->setAttrInt(CString("is-hidden"), hidden ? 1 : 0, true) : nullptr;
}

} // namespace

void CColorPicker::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    // The names registered here are the ones initChilds hands to listen and listenObject as the
    // event to raise on the picker. A renamed event must change in both places, or its handler is
    // no longer reached.
    classInfoSetEvent(info, "brightness-update", DAX_EVENT_THUNK(CColorPicker, onBrightnessUpdate));
    classInfoSetEvent(info, "color-index-update", DAX_EVENT_THUNK(CColorPicker, onColorIndexUpdate));
    classInfoSetEvent(info, "color-readout-changed", DAX_EVENT_THUNK(CColorPicker, onColorReadoutChanged));
    classInfoSetEvent(info, "contrast-update", DAX_EVENT_THUNK(CColorPicker, onContrastUpdate));
    classInfoSetEvent(info, "enabled-update", DAX_EVENT_THUNK(CColorPicker, onEnabledUpdate));
    classInfoSetEvent(info, "opacity-update", DAX_EVENT_THUNK(CColorPicker, onOpacityUpdate));
    classInfoSetEvent(
        info, "palette-updated-from-param", DAX_EVENT_THUNK(CColorPicker, onPaletteUpdatedFromParam));
    classInfoSetEvent(info, "update-timer", DAX_EVENT_THUNK(CColorPicker, onUpdateTimer));
}

ErrorChain* CColorPicker::fail(ErrorChain* e)
{
    return DAX_PASS_ERROR_OBJ(e, getFullName());
}

// ---------------------------------------------------------------- life cycle

ErrorChain* CColorPicker::init()
{
    if (ErrorChain* e = CView::init())
        return fail(e);
    isWritingTone = isDraggingGrad = isDraggingSpec = false;
    // Everything starts out pending. A successful loadSelectedColor in initChilds withdraws
    // contrast, opacity and tone again, because their values then come from the colour itself.
    isBrightnessPending = isContrastPending = isEnabledPending = isOpacityPending = isTonePending = true;
    return nullptr;
}

ErrorChain* CColorPicker::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return fail(e);
    struct Binding {
        CTargetBase* target;
        const char* attr;
    };
    const Binding bindings[] = {
        {&colorFill, "color-fill"},
        {&colorList, "color-list"},
        {&colorListObject, "color-list-object"},
        {&colorReadout, "color-readout"},
        {&grad, "grad"},
        {&gradSelector, "grad-selector"},
        {&spec, "spec"},
        {&specSelector, "spec-selector"},
        {&updateTimer, "update-timer"},
        {&brightnessParam, "brightness-param"},
        {&contrastParam, "contrast-param"},
        {&enabledCheckbox, "enabled-checkbox"},
        {&opacityParam, "opacity-param"},
        {&editGroupBrightness, "edit-group-brightness"},
        {&editGroupContrast, "edit-group-contrast"},
        {&editGroupEnabled, "edit-group-enabled"},
        {&editGroupOpacity, "edit-group-opacity"},
        {&editGroupTone, "edit-group-tone"},
    };
    // Each target takes its path from the attribute named in its row, so a new control reference
    // needs a row here. editedColor is absent because loadSelectedColor binds it anew for each
    // selected item.
    for (const Binding& b : bindings) {
        b.target->init(this, CString(), CString(), nullptr, CString(b.attr));
        b.target->required = true;
    }
    // Gives the state defined values in case no colour can be loaded: position 0, 0 means
    // saturation 0, value 1 and hue 1. This has to follow the loop, because both setters resolve
    // pictures bound there.
    setGradPosition(0.0, 0.0);
    setSpecPosition(0.0, 0.0);

    colorListObject.listen(CString("selected-paragraph-changed"), CString("color-index-update"));
    brightnessParam.listen(CString("value-changed"), CString("brightness-update"));
    colorReadout.listen(CString("text-changed"), CString("color-readout-changed"));
    contrastParam.listen(CString("value-changed"), CString("contrast-update"));
    enabledCheckbox.listen(CString("state-changed"), CString("enabled-update"));
    opacityParam.listen(CString("value-changed"), CString("opacity-update"));
    updateTimer.listen(CString("tick"), CString("update-timer"));

    // Loads the item that is already selected, for which no change event need arrive.
    if (ErrorChain* e = onColorIndexUpdate())
        return fail(e);
    listenObject(CString("ui.palette"), CString("palette-updated-from-param"), CString("palette-updated-from-param"));
    return nullptr;
}

// ---------------------------------------------------------------- events

ErrorChain* CColorPicker::onColorIndexUpdate()
{
    if (ErrorChain* e = loadSelectedColor())
        return fail(e);
    return nullptr;
}

ErrorChain* CColorPicker::onPaletteUpdatedFromParam()
{
    if (ErrorChain* e = loadSelectedColor())
        return fail(e);
    return nullptr;
}

ErrorChain* CColorPicker::onBrightnessUpdate()
{
    // Nothing is written yet: onUpdateTimer reads the control itself, so many changes between two
    // ticks end in one write of the latest value. The contrast, enabled and opacity handlers work
    // the same way.
    isBrightnessPending = true;
    return nullptr;
}

ErrorChain* CColorPicker::onContrastUpdate()
{
    isContrastPending = true;
    return nullptr;
}

ErrorChain* CColorPicker::onEnabledUpdate()
{
    isEnabledPending = true;
    return nullptr;
}

ErrorChain* CColorPicker::onOpacityUpdate()
{
    isOpacityPending = true;
    return nullptr;
}

// ---------------------------------------------------------------- geometry

double CColorPicker::displayScale() const
{
    return area ? area->scale() : 1.0;
}

void CColorPicker::placeGradSelector()
{
    CPicture* marker = gradSelector.resolve();
    if (!marker || !marker->area)
        return;
    // Saturation grows to the right and value grows upwards, hence 1 - hsvValue for the top. With
    // saturation 0.5, value 0.75 and scale 2 the marker goes to left (128 - 15) * 2 = 226 and top
    // (64 - 15) * 2 = 98.
    const double k = displayScale();
    marker->area->setOuterBorderLeft((hsvSaturation * kSide - kMarkerInset) * k);
    marker->area->setOuterBorderTop(((1.0 - hsvValue) * kSide - kMarkerInset) * k);
}

void CColorPicker::setGradPosition(double x, double y)
{
    // Device pixels become shares of the side, clamped to 0..1 so that a drag beyond the square
    // sticks to its edge. At scale 2 the point 128, 384 gives sx 0.25 and sy 0.75, so saturation
    // is 0.25 and value 0.25.
    const double k = displayScale();
    const double sx = x / k / kSide;
    const double sy = y / k / kSide;
    // NaN compares false everywhere: it lands on the edge a negative value
    // takes, never inside the state.
    hsvSaturation = !(sx >= 0.0) ? 0.0 : std::min(1.0, sx);
    hsvValue = !(sy >= 0.0) ? 1.0 : 1.0 - std::min(1.0, sy);
    placeGradSelector();
}

void CColorPicker::setSpecPosition(double x, double y)
{
    (void)x;
    // The strip runs from hue 1 at the top to hue 0 at the bottom, and x plays no part. At scale
    // 1, y = 64 gives hy 0.25 and hue 0.75. The hue itself is not kept, just its RGB form in
    // hueColor, which commitToneText mixes from.
    const double k = displayScale();
    const double hy = y / k / kSide;
    const double hue = !(hy >= 0.0) ? 1.0 : 1.0 - std::min(1.0, hy);
    CColor::hueToRGB(hue, hueColor[0], hueColor[1], hueColor[2]);
    // The fill shows the pure hue, without saturation and value, so it changes with the strip and
    // not with the square's marker.
    if (CColorFill* fill = colorFill.resolve()) {
        fill->color.setFromColor(roundHalfAwayToInt32(hueColor[0] * 255.0), roundHalfAwayToInt32(hueColor[1] * 255.0),
            roundHalfAwayToInt32(hueColor[2] * 255.0), 0.5, 1.0, 0.0);
        fill->redraw();
    }
    // The offset counts upwards from the strip's lower end and is therefore zero or negative: hue
    // 0 gives 0, hue 0.75 at scale 1 gives -192.
    if (CPicture* marker = specSelector.resolve(); marker && marker->area)
        marker->area->setOuterBorderTop(hue * -kSide * k);
}

void CColorPicker::syncFromToneText()
{
    if (isWritingTone)
        return;
    CReadOut* readout = colorReadout.resolve();
    if (!readout)
        return;
    // A negative result means the text is no tone, for example while it is half typed; hue,
    // saturation, value and markers then stay as they were.
    const int32_t tone = parseTone(readout->getAttrString("title"));
    if (tone < 0)
        return;
    ColorRGB rgb;
    rgb.red = ((tone >> 16) & 0xFF) / 255.0;
    rgb.green = ((tone >> 8) & 0xFF) / 255.0;
    rgb.blue = (tone & 0xFF) / 255.0;
    ColorHSV hsv;
    colorRgbToHsv(rgb, hsv);
    // The setters expect device pixels and divide by the same scale again, so clamping and marker
    // placement stay in one place. Tone 0x804020 has saturation 0.75 and value 128 / 255, which at
    // scale 1 gives x = 192 and y = 127.5 in the square.
    const double k = displayScale();
    setSpecPosition(0.0, (1.0 - hsv.hue) * kSide * k);
    setGradPosition(hsv.saturation * kSide * k, (1.0 - hsv.value) * kSide * k);
}

// ---------------------------------------------------------------- palette to controls

void CColorPicker::logTargetNull()
{
    writeObjectLogLine(getFullName(), "%s", "target null");
}

CDynamicColor* CColorPicker::resolveColor()
{
    CDynamicColor* color = editedColor.resolve();
    if (!color)
        logTargetNull();
    return color;
}

ErrorChain* CColorPicker::applyFeatures(const CDynamicColor& color)
{
    const bool tone = color.isEditTone;
    struct Write {
        CView* view;
        bool isHidden;
        bool value;
    };
    // In rows with isHidden set, value says whether to hide the view; in the others it says
    // whether to show it. That is why the two markers take !tone. The Enable group follows
    // isEditBrightness because its switch edits the brightness.
    const Write writes[] = {
        {grad.resolve(), false, tone},
        {spec.resolve(), false, tone},
        {gradSelector.resolve(), true, !tone},
        {specSelector.resolve(), true, !tone},
        {editGroupBrightness.resolve(), false, color.isEditBrightness},
        {editGroupContrast.resolve(), false, color.isEditContrast},
        {editGroupEnabled.resolve(), false, color.isEditBrightness},
        {editGroupOpacity.resolve(), false, color.isEditOpacity},
        {editGroupTone.resolve(), false, tone},
    };
    for (const Write& w : writes)
        if (ErrorChain* e = w.isHidden ? setHiddenFlag(w.view, w.value) : setOpacityFlag(w.view, w.value))
            return e;
    // The switch and the slider edit the same brightness: one of them shows.
    const bool isSwitch = color.isBrightnessSwitch;
    if (ErrorChain* e = setHiddenFlag(editGroupBrightness.resolve(), isSwitch))
        return e;
    return setHiddenFlag(editGroupEnabled.resolve(), !isSwitch);
}

ErrorChain* CColorPicker::loadSelectedColor()
{
    CValueList* list = colorList.resolve();
    CTextView* listView = colorListObject.resolve();
    CString item;
    // An unresolved list or view, or an index outside the values, leaves item empty, which then
    // fails the test for two parts below.
    if (list && listView && listView->wrapper) {
        const int32_t index = listView->wrapper->selectedParagraph;
        if (index >= 0 && index < list->values.count())
            item = list->values[index];
    }
    CStringList parts;
    strSplit(item, parts, U';', false, true);
    // An item has exactly two parts around a semicolon, and the second names the colour:
    // "Text;main" leads to "ui.palette.main". Anything else returns before editedColor is bound
    // again, so the colour chosen earlier stays the edited one.
    if (parts.count() != 2)
        return nullptr;
    editedColor.init(this, CString("ui.palette.") + parts[1], CString(), nullptr, CString());
    editedColor.required = true;
    CDynamicColor* color = resolveColor();
    if (!color)
        return nullptr;

    // The readout must be filled before syncFromToneText runs at the end, since that takes the
    // tone from the readout and not from the colour.
    if (CReadOut* readout = colorReadout.resolve())
        if (ErrorChain* e = readout->setAttribute(CString("title"), color->getAttrString("tone"), true))
            return fail(e);
    const double b = color->getAttrDouble("brightness");
    const double lo = color->editableBrightnessMin;
    const double hi = color->editableBrightnessMax;
    // The slider works in 0..1 across the colour's editable range: brightness 30 in a range of 20
    // to 60 shows as 0.25. An empty range or a brightness that is not finite shows as 0, which
    // also avoids dividing by zero.
    double shown = 0.0;
    if (hi > lo && std::isfinite(b))
        shown = std::clamp((b - lo) / (hi - lo), 0.0, 1.0);
    if (CUIParam* p = brightnessParam.resolve())
        if (ErrorChain* e = p->setAttrDouble(CString("shared-attribute-value"), shown, true))
            return fail(e);
    if (CButton* button = enabledCheckbox.resolve()) {
        const int32_t on = color->isBrightnessOn ? 1 : 0;
        if (ErrorChain* e = button->setAttrInt(CString("is-active"), on, true))
            return fail(e);
        if (button->parent)
            if (ErrorChain* e = button->parent->setAttrInt(CString("checked"), on, true))
                return fail(e);
    }
    // The slider runs against the contrast: contrast 0.3 shows as 0.7. onUpdateTimer applies the
    // same 1 - x on the way back, so the two must change together.
    if (CUIParam* p = contrastParam.resolve())
        if (ErrorChain* e =
                p->setAttrDouble(CString("shared-attribute-value"), 1.0 - color->getAttrDouble("contrast"), true))
            return fail(e);
    if (CUIParam* p = opacityParam.resolve())
        if (ErrorChain* e = p->setAttrDouble(CString("shared-attribute-value"), color->getAttrDouble("opacity"), true))
            return fail(e);
    if (ErrorChain* e = applyFeatures(*color))
        return fail(e);
    syncFromToneText();
    // These values have just come from the colour, so marks raised before or during the load are
    // dropped rather than written back. This has to stay after the control writes above.
    isContrastPending = isOpacityPending = isTonePending = false;
    return nullptr;
}

// ---------------------------------------------------------------- controls to palette

ErrorChain* CColorPicker::commitToneText()
{
    CDynamicColor* color = resolveColor();
    if (!color || !color->isEditTone)
        return nullptr;
    int32_t channel[3];
    for (int32_t i = 0; i < 3; ++i) {
        // Saturation mixes the pure hue with white, and value then darkens the result. Pure red
        // with saturation 0.75 and value 0.5 gives 1, 0.25, 0.25, then 127.5, 31.875, 31.875,
        // rounded to 128, 32, 32: tone 0x802020.
        const double c = std::clamp(hueColor[i] + (1.0 - hueColor[i]) * (1.0 - hsvSaturation), 0.0, 1.0);
        channel[i] = roundHalfAwayToInt32(c * hsvValue * 255.0);
    }
    const CString text = toneToHexText((channel[0] << 16) | (channel[1] << 8) | channel[2]);
    // Without the readout the text has nowhere to go: the edit stays pending.
    CReadOut* readout = colorReadout.getChecked();
    if (!readout)
        return nullptr;
    if (ErrorChain* e = readout->setAttribute(CString("title"), text, true))
        return fail(e);
    isTonePending = false;
    return nullptr;
}

ErrorChain* CColorPicker::onColorReadoutChanged()
{
    CDynamicColor* color = resolveColor();
    CReadOut* readout = colorReadout.resolve();
    if (!color || !readout || !color->isEditTone)
        return nullptr;
    // The text is handed on as it stands, without going through parseTone or the picker's hue,
    // saturation and value.
    if (ErrorChain* e = color->setAttribute(CString("tone"), readout->getAttrString("title"), true))
        return fail(e);
    return nullptr;
}

ErrorChain* CColorPicker::onUpdateTimer()
{
    if (isTonePending) {
        // Resolved first so that a missing colour logs one line per tick;
        // without a colour the commit changes nothing either.
        CDynamicColor* color = resolveColor();
        if (!color)
            return nullptr;
        if (ErrorChain* e = commitToneText())
            return fail(e);
        // A cleared mark tells that commitToneText did put its text into the readout; otherwise
        // the old text there must not reach the colour.
        if (color->isEditTone && !isTonePending) {
            CReadOut* readout = colorReadout.resolve();
            isWritingTone = true;
            ErrorChain* e =
                readout ? color->setAttribute(CString("tone"), readout->getAttrString("title"), true) : nullptr;
            // Lowered before the error is looked at, so a failed write cannot leave
            // syncFromToneText switched off.
            isWritingTone = false;
            if (e)
                return fail(e);
        }
    }
    if (isBrightnessPending) {
        // The mark goes down before the work, here and in the blocks below, so a change that
        // arrives during the write is kept for the next tick. A failed write is not repeated by
        // itself.
        isBrightnessPending = false;
        CDynamicColor* color = resolveColor();
        if (!color)
            return nullptr;
        CUIParam* p = brightnessParam.resolve();
        if (p && color->isEditBrightness && !color->isBrightnessSwitch) {
            const double lo = color->editableBrightnessMin, hi = color->editableBrightnessMax;
            // Reverses the scaling of loadSelectedColor: slider 0.25 in a range of 20 to 60 gives
            // 0.25 * 40 + 20 = 30. The result is stored as a whole number.
            const double v = finiteOr0(p->getAttrDouble("shared-attribute-value")) * (hi - lo) + lo;
            if (ErrorChain* e = color->setAttrInt(CString("brightness"), roundHalfAwayToInt32(v), true))
                return fail(e);
        }
    }
    if (isContrastPending) {
        isContrastPending = false;
        CDynamicColor* color = resolveColor();
        if (!color)
            return nullptr;
        CUIParam* p = contrastParam.resolve();
        if (p && color->isEditContrast)
            if (ErrorChain* e = color->setAttrDouble(
                    CString("contrast"), 1.0 - finiteOr0(p->getAttrDouble("shared-attribute-value")), true))
                return fail(e);
    }
    if (isEnabledPending) {
        isEnabledPending = false;
        CDynamicColor* color = resolveColor();
        if (!color)
            return nullptr;
        CButton* button = enabledCheckbox.resolve();
        // Takes over where the slider block above steps aside: a switched colour knows two
        // brightness values, the ends of its editable range.
        if (button && color->isEditBrightness && color->isBrightnessSwitch) {
            const double v = color->getAttrDouble(button->active ? "editable-brightness-max" : "editable-brightness-min");
            if (ErrorChain* e = color->setAttrDouble(CString("brightness"), v, true))
                return fail(e);
        }
    }
    if (isOpacityPending) {
        isOpacityPending = false;
        CDynamicColor* color = resolveColor();
        if (!color)
            return nullptr;
        CUIParam* p = opacityParam.resolve();
        if (p && color->isEditOpacity)
            if (ErrorChain* e =
                    color->setAttrDouble(CString("opacity"), finiteOr0(p->getAttrDouble("shared-attribute-value")), true))
                return fail(e);
    }
    return nullptr;
}

// ---------------------------------------------------------------- gestures

ErrorChain* CColorPicker::onMousePress(CAttrMap& args)
{
    double pos[2] = {};
    // The return value serves as the hit test. A press on the square or the strip ends here even
    // if the tone cannot be edited, and the base class does not see it.
    if (CPicture* g = grad.resolve(); g && g->getMousePos(pos, false, true)) {
        if (CDynamicColor* color = resolveColor(); color && color->isEditTone) {
            isDraggingGrad = true;
            setGradPosition(pos[0], pos[1]);
            isTonePending = true;
        }
        return nullptr;
    }
    if (CPicture* s = spec.resolve(); s && s->getMousePos(pos, false, true)) {
        if (CDynamicColor* color = resolveColor(); color && color->isEditTone) {
            isDraggingSpec = true;
            setSpecPosition(pos[0], pos[1]);
            isTonePending = true;
        }
        return nullptr;
    }
    if (ErrorChain* e = CView::onMousePress(args))
        return fail(e);
    return nullptr;
}

ErrorChain* CColorPicker::onMouseMove(CAttrMap& args)
{
    double pos[2] = {};
    if (isDraggingGrad) {
        if (CPicture* g = grad.resolve()) {
            // The result is ignored on purpose of the drag: leaving the square does not end it,
            // and setGradPosition clamps the point to the edge.
            g->getMousePos(pos, false, true);
            setGradPosition(pos[0], pos[1]);
            isTonePending = true;
        }
        return nullptr;
    }
    if (!isDraggingSpec) {
        if (ErrorChain* e = CView::onMouseMove(args))
            return fail(e);
        return nullptr;
    }
    CDynamicColor* color = resolveColor();
    CPicture* s = spec.resolve();
    if (color && color->isEditTone && s) {
        s->getMousePos(pos, false, true);
        setSpecPosition(pos[0], pos[1]);
        isTonePending = true;
    }
    return nullptr;
}

ErrorChain* CColorPicker::onMouseRelease(CAttrMap& args)
{
    // Cleared before the base class runs, so an error there cannot leave a drag going. A pending
    // tone stays marked and is written by the next tick.
    isDraggingGrad = isDraggingSpec = false;
    if (ErrorChain* e = CView::onMouseRelease(args))
        return fail(e);
    return nullptr;
}

} // namespace dax
