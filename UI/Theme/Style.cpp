/*
 * Derives the style's output attributes from three palette switch colours and three boolean
 * attributes, then redraws the open windows. Changes arrive through the handlers registered in
 * initClassInfo, which all lead through recompute to updateStyle. There is no partial update: each
 * run reads the inputs again and sets the outputs from them, so a handler need not say what
 * changed. The references bound in init have to be in place before the first handler runs.
 */
#include "UI/Theme/Style.h"

#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/View/View.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

namespace {

// A switch colour's state; fallback when the palette lacks the colour.
bool switchState(CTarget<CDynamicColor>& target, bool fallback)
{
    // The fallback covers only a colour that does not resolve. One that exists but is switched off
    // gives false, even for flat panels, whose fallback is true.
    CDynamicColor* color = target.resolve();
    return color ? color->isBrightnessOn : fallback;
}

} // namespace

void CStyle::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    // Only a trigger: updateStyle takes the flat state from the FlatPanels colour and does not
    // read this attribute's value.
    classInfoSetAttr(info, "ui-flat-panels", DAX_ATTR_THUNK(CStyle, attrUiFlatPanels));
    classInfoSetAttr(info, "ui-shadows", DAX_ATTR_THUNK(CStyle, attrUiShadows));
    classInfoSetAttr(info, "ui-spotlight", DAX_ATTR_THUNK(CStyle, attrUiSpotlight));
    classInfoSetAttr(info, "ui-textures", DAX_ATTR_THUNK(CStyle, attrUiTextures));
    // The same name is passed to palette.listen in init; the two strings must stay equal for the
    // palette's event to arrive here.
    classInfoSetEvent(info, "palette-updated", DAX_EVENT_THUNK(CStyle, onPaletteUpdated));
}

ErrorChain* CStyle::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    palette.init(this, CString("ui.palette"), emptyString, nullptr, emptyString);
    palette.required = true;
    palette.listen(CString("dynamic-palette-updated"), CString("palette-updated"));
    // Not marked required, unlike the palette itself, since switchState has an answer for a
    // missing colour.
    flatPanels.init(this, CString("ui.palette.FlatPanels"), emptyString, nullptr, emptyString);
    largerPanelBorder.init(this, CString("ui.palette.LargerPanelBorder"), emptyString, nullptr, emptyString);
    meterInnerBorder.init(this, CString("ui.palette.MeterInnerBorder"), emptyString, nullptr, emptyString);
    windowSharedData.init(this, CString("ui.window-shared-data"), emptyString, nullptr, emptyString);
    windowSharedData.required = true;
    return nullptr;
}

ErrorChain* CStyle::attrUiFlatPanels()
{
    return recompute();
}

ErrorChain* CStyle::attrUiShadows()
{
    return recompute();
}

ErrorChain* CStyle::attrUiSpotlight()
{
    return recompute();
}

ErrorChain* CStyle::attrUiTextures()
{
    return recompute();
}

ErrorChain* CStyle::onPaletteUpdated()
{
    return recompute();
}

ErrorChain* CStyle::recompute()
{
    if (ErrorChain* e = updateStyle())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CStyle::updateStyle()
{
    const bool flat = switchState(flatPanels, true);
    const bool larger = switchState(largerPanelBorder, false);
    const bool meter = switchState(meterInnerBorder, false);
    if (ErrorChain* e = setOutputs(
            flat, larger, meter, getAttrBool("ui-shadows"), getAttrBool("ui-spotlight"), getAttrBool("ui-textures")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Comes after the outputs are set, so that the redraw is asked for with the new values in
    // place.
    repaintWindows();
    return nullptr;
}

// A failure part way leaves the attributes before it at their new values and those after it at
// their old ones; the next successful run sets them all again.
ErrorChain* CStyle::setOutputs(bool flat, bool larger, bool meter, bool shadows, bool spotlight, bool textures)
{
    DAX_TRY(setAttribute(CString("frame-spread"), CString(larger ? "0.25" : "1"), true));
    DAX_TRY(setAttribute(CString("title-frame-caption-border"), CString(larger ? "B4 R0.5" : "B5.5"), true));
    DAX_TRY(setAttribute(CString("title-frame-overlay-spread"), CString(larger ? "-1.75" : "-1"), true));
    DAX_TRY(setAttribute(CString("meter-inner-border"), CString(meter ? "1" : "0"), true));
    DAX_TRY(setAttribute(CString("meter-inner-border-spread"), CString(meter ? "3" : "2"), true));
    DAX_TRY(setAttribute(CString("meter-inner-border-spread2"), CString(meter ? "5" : "4"), true));
    // The inputs say "shown" and these two outputs say "hidden", hence the inversion: spotlight on
    // gives 0.
    DAX_TRY(setAttrInt(CString("is-global-light-hidden"), spotlight ? 0 : 1, true));
    DAX_TRY(setAttrInt(CString("is-shadow-hidden"), shadows ? 0 : 1, true));
    // Flat wins over spotlight: flat gives 0.0 either way, otherwise spotlight lowers 1.0 to 0.66.
    DAX_TRY(setAttrDouble(CString("overlay-gradient-opacity"), flat ? 0.0 : (spotlight ? 0.66 : 1.0), true));
    DAX_TRY(setAttrDouble(CString("scroller-shadow-opacity"), shadows ? 0.33 : 0.0, true));
    // With textures on, flat lowers 1.0 to 0.75; with textures off, flat lowers 0.33 to 0.0.
    DAX_TRY(
        setAttrDouble(CString("overlay-texture-opacity"), textures ? (flat ? 0.75 : 1.0) : (flat ? 0.0 : 0.33), true));
    DAX_TRY(setAttrDouble(CString("overlay-texture-opacity-bg"), textures ? 1.0 : 0.0, true));
    // RealisticPanel needs both textures and flat off, while the gradient name below depends on
    // textures alone.
    DAX_TRY(setAttribute(CString("panel-color"), CString(textures || flat ? "Panel" : "RealisticPanel"), true));
    DAX_TRY(setAttribute(
        CString("panel-gradient-color"), CString(textures ? "PanelGradient" : "RealisticPanelGradient"), true));
    return nullptr;
}

void CStyle::repaintWindows()
{
    // Without the window state nothing is open to repaint.
    CWindowSharedData* shared = windowSharedData.getChecked();
    if (!shared)
        return;
    for (int32_t i = 0; i < shared->windows.count(); ++i) {
        // The list is resolved entry by entry, and one that finds no object is skipped.
        CObject* window = findObject(shared->windows[i]);
        if (!window)
            continue;
        // The redraw goes to the window object's parent, and only when that parent is a view.
        if (auto* view = dynamic_cast<CView*>(window->parent))
            view->redraw();
    }
}

} // namespace dax
