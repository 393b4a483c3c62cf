/*
 * Draws a slider with one thumb on a three-piece track and turns mouse input into changes of a UI
 * parameter through a controller object. Layout measures the images and stores the thumb's travel,
 * prepareContent places the thumb from the current value and prepares the image layers, and
 * drawContent only paints them. Mouse handlers never set the value themselves: they drive the
 * controller, and the new value arrives through onUIParamChange, which stores it and asks for a
 * redraw. Hit tests use the last computed thumb position, so layout and prepareContent have to run
 * before they mean anything.
 */
#include "UI/Controls/Values/SimpleSlider.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Text/NumberText.h"
#include "UI/Controls/Values/MultiChangeDisplay.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/UIParam.h"
#include "UI/View/ViewArea.h"
#include "UI/View/ViewColorTable.h"

#include <cmath>

namespace dax {

namespace {
// Colour names of the table, by use.
enum { kColorThumb = 0, kColorPit = 1, kColorShadow = 2 };
} // namespace

ErrorChain* CSimpleSlider::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    settingsRef.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    hover = false;
    shadowHidden = false;
    // Orientation is read once here; layout, drawing and the release handler all pick their axis
    // from this flag.
    vertical = getAttrBool("is-vertical");
    value = 0.0;
    for (int32_t& region : pieceRegions)
        region = addUpdateRegion();
    if (colorTable) {
        colorTable->setColorName(kColorThumb, CString("/CSSliderBar"));
        colorTable->setColorName(kColorPit, CString("/CSSliderBarPit"));
        colorTable->setColorName(kColorShadow, CString("/Shadow"));
    }
    return nullptr;
}

ErrorChain* CSimpleSlider::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(controller, CString(".ui-param-controller")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The display is optional: each use resolves the reference again and skips the work when it
    // yields null.
    displayRef.init(this, CString(), CString(), nullptr, CString("multichange-display"));
    return nullptr;
}

// ---------------------------------------------------------------- geometry

void CSimpleSlider::thumbCentre(double& x, double& y) const
{
    // Stored positions share the coordinate space of the area rectangle, while mouse coordinates
    // are local to the view, so the area's origin is taken off before the two are compared.
    const ViewRect r = area ? area->areaRect : ViewRect {};
    x = double(thumbPos[0]) - r.x;
    y = double(thumbPos[1]) - r.y;
}

// Only the middle 80% of the thumb image reacts, edges included: a thumb 20 wide centred at 55 is
// hit from 47 to 63.
bool CSimpleSlider::hitsThumb(double x, double y) const
{
    double cx = 0.0, cy = 0.0;
    thumbCentre(cx, cy);
    const double w = 0.4 * thumbSize[0], h = 0.4 * thumbSize[1];
    return cx - w <= x && x <= cx + w && cy - h <= y && y <= cy + h;
}

ErrorChain* CSimpleSlider::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    getImageSize(kThumb, true, thumbSize[0], thumbSize[1], true);
    const int32_t main = vertical ? 1 : 0, cross = 1 - main;
    const double viewSize[2] = {areaRect.width, areaRect.height};
    // The thumb's centre stays half a thumb away from both ends, so the value range 0 to 1 is
    // spread over the view length less one thumb length.
    travel = viewSize[main] - thumbSize[main];
    getAlignedImageCoords(kThumb, true, -1, -1, 1, base[0], base[1]);
    thumbPos[0] = base[0];
    thumbPos[1] = base[1];
    // Only the cross axis is final here. The main axis stays at the base until prepareContent adds
    // the part that depends on the value.
    thumbPos[cross] += roundHalfAwayToInt32(viewSize[cross] * 0.5);
    double startSize[2] = {0.0, 0.0}, endSize[2] = {0.0, 0.0};
    getImageSize(kPitStart, true, startSize[0], startSize[1], true);
    getImageSize(kPitEnd, true, endSize[0], endSize[1], true);
    // The copy is taken before any main-axis shift, so the track pieces share the thumb's
    // cross-axis centre and the middle piece keeps the base position.
    for (auto& pos : piecePos) {
        pos[0] = thumbPos[0];
        pos[1] = thumbPos[1];
    }
    const double start = startSize[main], end = endSize[main], length = viewSize[main];
    // Start and length of each piece's region along the axis. With a length of 200 and end images
    // of 10, the regions are 0 to 10, 10 to 190 and 190 to 200, and the two end images are centred
    // at 5 and 195 from the base.
    const double along[3][2] = {{0.0, start}, {start, length - start - end}, {length - end, end}};
    for (int32_t k = 0; k < 3; ++k) {
        if (vertical)
            setRegionRect(pieceRegions[k], 0.0, along[k][0], viewSize[0], along[k][1]);
        else
            setRegionRect(pieceRegions[k], along[k][0], 0.0, along[k][1], viewSize[1]);
    }
    piecePos[0][main] += roundHalfAwayToInt32(start * 0.5);
    piecePos[2][main] += roundHalfAwayToInt32(length - end * 0.5);
    return nullptr;
}

ErrorChain* CSimpleSlider::updateCompactSize()
{
    // A slider placed at its compact size takes its thumb's size in points.
    double width = 0.0, height = 0.0;
    getImageSize(kThumb, true, width, height, /*scaled=*/false);
    if (ErrorChain* e = setAttrDouble(CString("compact-width"), width, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = setAttrDouble(CString("compact-height"), height, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- drawing

bool CSimpleSlider::isControllerDragging() const
{
    return controller && controller->drag.isDragging();
}

bool CSimpleSlider::prepareContent()
{
    const int32_t main = vertical ? 1 : 0;
    // With a view length of 200 and a thumb of 20, travel is 180, so a value of 0.25 puts the
    // centre at 10 + 45 = 55 from the base. This comes before the colour table check so that hit
    // tests follow the value even without a table.
    thumbPos[main] = base[main] + roundHalfAwayToInt32(thumbSize[main] * 0.5 + value * travel);
    if (!colorTable)
        return true;
    // The table's current state is changed below to pick colours, so it is saved here and put back
    // at the end.
    const int32_t savedState = colorTable->currentColorState;
    colorTable->selectColorState(CString());
    CColor* pit = colorTable->getColor(kColorPit);
    for (int32_t image : {kPitStart, kPitMiddle, kPitEnd})
        prepareImage(prepared[image], image, true, false, pit, 1.0);
    if (!shadowHidden)
        prepareImage(prepared[kShadow], kShadow, true, false, colorTable->getColor(kColorShadow), 1.0);
    else
        prepared[kShadow].count = 0;
    // Selected only after the track and shadow are prepared, so hovering affects the thumb's
    // colour alone.
    colorTable->selectColorState(hover ? CString("Hover") : CString());
    CColor* thumb = colorTable->getColor(kColorThumb);
    prepareImage(prepared[kThumb], kThumb, true, false, thumb, 1.0);
    // Both thumb images are prepared each time because drawContent chooses between them by the
    // drag state at the moment of drawing.
    prepareImage(prepared[kThumbPushed], kThumbPushed, true, false, thumb, 1.0);
    colorTable->currentColorState = savedState;
    return true;
}

// The images carry their own offsets (the thumb's centre on its position);
// a repeated image fills its region along the slider's axis.
void CSimpleSlider::drawAt(RenderTile& tile, const PreparedImage& image, const int32_t pos[2], int32_t region, bool repeat)
{
    drawImage(tile, image, pos[0], pos[1], region, repeat && !vertical, repeat && vertical);
}

void CSimpleSlider::drawContent(RenderTile& tile)
{
    // Indexing from the first track image relies on the start, middle and end images having
    // consecutive indices in that order; only the middle one repeats. Shadow and thumb follow, so
    // they lie on top.
    for (int32_t k = 0; k < 3; ++k)
        drawAt(tile, prepared[kPitStart + k], piecePos[k], pieceRegions[k], k == 1);
    const bool dragging = isControllerDragging();
    if (!shadowHidden && !dragging)
        drawAt(tile, prepared[kShadow], thumbPos, 1, false);
    drawAt(tile, prepared[dragging ? kThumbPushed : kThumb], thumbPos, 1, false);
}

// ---------------------------------------------------------------- parameters

ErrorChain* CSimpleSlider::onUIParamChange(CUIParam* uiParam, int32_t, int32_t)
{
    const double v = uiParam->getNormValue(0, -1).values[0];
    // An unchanged value causes no redraw. A changed one moves the thumb at the next
    // prepareContent, not here.
    if (viewValuesEqual(v, value))
        return nullptr;
    value = v;
    redraw();
    return nullptr;
}

void CSimpleSlider::onUIParamActivated(CUIParam*)
{
    // Activation goes back to the slider's own "is-disabled" attribute rather than simply enabling
    // it. The callback returns nothing, so an error is logged and freed here.
    logAndFree(setDisabled(getAttrBool("is-disabled")));
}

void CSimpleSlider::onUIParamDeactivated(CUIParam*)
{
    logAndFree(setDisabled(true));
}

ErrorChain* CSimpleSlider::attrUiStyleShadowHidden(CAttrValue& v)
{
    shadowHidden = v.getBool();
    redraw();
    return nullptr;
}

// ---------------------------------------------------------------- input

ErrorChain* CSimpleSlider::onMouseExit()
{
    if (hover) {
        hover = false;
        redraw();
    }
    return nullptr;
}

ErrorChain* CSimpleSlider::onMouseMove(CAttrMap& args)
{
    const bool over = hitsThumb(attrArgDouble(args, "x"), attrArgDouble(args, "y"));
    if (over != hover) {
        hover = over;
        redraw();
    }
    if (!controller)
        return nullptr;
    // Called on every move, whether or not this slider began a drag.
    controller->updateDrag(attrArgBool(args, "is-shift"), false, true);
    if (CMultiChangeDisplay* display = displayRef.resolve())
        if (ErrorChain* e = display->updateItems())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSimpleSlider::onMousePress(CAttrMap& args)
{
    if (!controller)
        return nullptr;
    bool alt = attrArgBool(args, "is-alt");
    // Every group shares a single-group parameter: there is nothing to link.
    controller->resolveReferences();
    // Read after the references are resolved. The parameter may still be null or inactive, in
    // which case the alt key keeps its effect.
    CUIParam* param = controller->uiParam;
    if (param && param->checkActive() && param->bridge && param->bridge->isSingleGroup())
        alt = false;
    const double x = attrArgDouble(args, "x"), y = attrArgDouble(args, "y");
    if (!hitsThumb(x, y))
        return nullptr;
    if (attrArgBool(args, "is-double-click")) {
        // A double click on the thumb resets the value and returns before a drag begins, so the
        // release that follows finds nothing to end.
        controller->resetElements(0, 1);
        return nullptr;
    }
    double cx = 0.0, cy = 0.0;
    thumbCentre(cx, cy);
    // Distance from the thumb's centre to the grabbed point, kept until the release puts the
    // cursor back on that point.
    grabOffset[0] = x - cx;
    grabOffset[1] = y - cy;
    controller->beginDrag(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
    controller->drag.dragFactor = 2.0 * controller->valuePerPoint();
    if (CMultiChangeDisplay* display = displayRef.resolve()) {
        if (ErrorChain* e = display->setShown(alt))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = display->updateItems())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    redraw();
    return nullptr;
}

ErrorChain* CSimpleSlider::onMouseRelease(CAttrMap&)
{
    // Also covers a missing controller, so the calls below can use it without a check.
    if (!isControllerDragging())
        return nullptr;
    controller->endDrag();
    if (CMultiChangeDisplay* display = displayRef.resolve())
        if (ErrorChain* e = display->setShown(false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The cursor goes back onto the spot of the thumb it grabbed.
    const int32_t main = vertical ? 1 : 0;
    // The value may have changed since the last prepareContent, so the position is recomputed
    // before the cursor is placed. A thumb grabbed 3 right of its centre that ends centred at 55
    // gets the cursor at 58.
    thumbPos[main] = base[main] + roundHalfAwayToInt32(thumbSize[main] * 0.5 + value * travel);
    double cx = 0.0, cy = 0.0;
    thumbCentre(cx, cy);
    moveMouseCursorLocal(cx + grabOffset[0], cy + grabOffset[1]);
    hover = hitsThumb(cx + grabOffset[0], cy + grabOffset[1]);
    redraw();
    return nullptr;
}

ErrorChain* CSimpleSlider::onMouseWheel(CAttrMap& args)
{
    // The wheel works anywhere over the slider, with no hit test on the thumb.
    if (controller)
        controller->applyWheelDelta(0, 1, attrArgBool(args, "is-shift"), attrArgDouble(args, "delta"));
    return nullptr;
}

} // namespace dax
