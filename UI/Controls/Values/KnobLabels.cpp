/*
 * Keeps one caption slot per item of a knob's value list and lays the captions out on an arc. A
 * changed list arrives through refresh, which sets needsRebuild and calls layoutLabels to match
 * the slots, set the titles and place them. Area updates call layoutLabels directly, so with the
 * flag clear they only move captions. The flag stays set until both the list and the parent view
 * are there.
 */
#include "UI/Controls/Values/KnobLabels.h"

#include "Core/Text/NumberText.h"
#include "UI/Controls/Buttons/Caption.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <cmath>
#include <numbers>

namespace dax {

CKnobLabels::~CKnobLabels()
{
    valueList.reset();
}

ErrorChain* CKnobLabels::init()
{
    if (ErrorChain* e = CPicture::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (CObject* knob = parent) {
        // Fractions of the knob's width and height, not pixels; placeLabels multiplies them by the
        // current area.
        centerX = knob->getAttrDouble("center-x");
        centerY = knob->getAttrDouble("center-y");
    }
    labelRadius = getAttrDouble("label-radius");
    useSmallCircles = getAttrBool("use-small-circles");
    return nullptr;
}

ErrorChain* CKnobLabels::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    valueList.init(this, CString(".scale"), CString(), nullptr, CString());
    valueList.required = true;
    valueList.listen(CString("values-changed"), CString("scale-values-change"));
    if (ErrorChain* e = refresh())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnobLabels::refresh()
{
    needsRebuild = true;
    if (ErrorChain* e = layoutLabels())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CKnobLabels::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CPicture::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = layoutLabels())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CKnobLabels::drawContent(RenderTile& tile)
{
    if (!useSmallCircles)
        CPicture::drawContent(tile);
}

ErrorChain* CKnobLabels::rebuildLabels(int32_t itemCount)
{
    // Surplus captions are released before the count is cut, while the array still points at them.
    for (int32_t i = itemCount; i < labelViews.count; ++i)
        if (labelViews[i])
            labelViews[i]->releaseViaBridge();
    if (labelViews.count > itemCount)
        labelViews.count = itemCount;
    const CString tag = getAttrString("label-tag");
    for (int32_t i = labelViews.count; i < itemCount; ++i) {
        CCaption* caption = nullptr;
        // Skipped items still get a null slot, so a slot's index stays the item's index. Seven
        // items with small circles give captions at 0, 3 and 6.
        if (!useSmallCircles || i % 3 == 0)
            if (ErrorChain* e = createChild(caption, tag, CString("label"), true, nullptr, nullptr))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        labelViews.append(caption);
    }
    return nullptr;
}

ErrorChain* CKnobLabels::layoutLabels()
{
    CValueList* list = valueList.resolve();
    if (!list || !parentViewOf)
        return nullptr;
    if (needsRebuild) {
        needsRebuild = false;
        const int32_t n = list->values.count();
        if (ErrorChain* e = rebuildLabels(n))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        for (int32_t i = 0; i < labelViews.count; ++i)
            if (labelViews[i])
                if (ErrorChain* e = labelViews[i]->setAttribute(CString("title"), list->values[i], true))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    if (labelViews.count > 0)
        placeLabels();
    return nullptr;
}

void CKnobLabels::placeLabels()
{
    CValueList* list = valueList.resolve();
    if (!area || !parentViewOf->area)
        return;
    const ViewRect& k = parentViewOf->area->areaRect;
    const ViewRect& l = area->areaRect;
    const double s = windowScale();
    // The knob's centre relative to this view's own left edge: knob at 100, 60 wide, centre 0.5
    // and this view at 80 give 30 + 20 = 50.
    const int32_t cx = viewPixel(k.width * centerX + (k.x - l.x));
    const int32_t cy = viewPixel(k.height * centerY + (k.y - l.y));
    const int32_t n = labelViews.count;
    for (int32_t i = 0; i < n; ++i) {
        CCaption* caption = labelViews[i];
        if (!caption || !caption->area)
            continue;
        // A single slot or item sits in the middle, which also avoids dividing by zero.
        const double f = (list && list->values.count() == 1) || n < 2 ? 0.5 : double(i) / double(n - 1);
        // The arc covers 0.7 of a turn and leaves 0.15 free on each side of the bottom. f 0 gives
        // -36 degrees, f 0.5 gives 90; as the offsets are subtracted, 90 lies straight above the
        // centre.
        const double a = (f * 0.7 + 0.15) * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
        double w = 0.0, h = 0.0;
        caption->measureText(w, h, true);
        // Half the text size is included so that the caption's middle, not its corner, lies on the
        // circle.
        const int32_t dx = viewPixel(std::cos(a) * labelRadius * s + w / 2.0);
        const int32_t dy = viewPixel(std::sin(a) * labelRadius * s + h / 2.0);
        caption->area->setOuterBorderLeft(cx - dx);
        caption->area->setOuterBorderTop(cy - dy);
    }
}

} // namespace dax
