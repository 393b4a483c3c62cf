/*
 * Lists an element's value in several channel groups while a drag changes them together. setShown
 * switches the view state and the controller's linkedGroupsEnabled as a pair, and updateItems does
 * nothing until that has happened. Each update reads labels and values afresh, reuses the item
 * views it has, creates or releases the difference, and then places the frame. Callers therefore
 * show first and update after each change of values.
 */
#include "UI/Controls/Values/MultiChangeDisplay.h"

#include "Core/Text/NumberText.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <algorithm>

namespace dax {

namespace {

const char* const kShowState = "show";

} // namespace

CMultiChangeDisplay::~CMultiChangeDisplay()
{
    controllerTarget.reset();
    ownerTarget.reset();
}

ErrorChain* CMultiChangeDisplay::init()
{
    if (ErrorChain* e = CFrame::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    element = getAttrInt("element");
    shown = false;
    offsetY = getAttrDouble("offset-y");
    ownerTarget.init(this, CString(), CString(), nullptr, CString("owner-path"));
    ownerTarget.required = true;
    controllerTarget.init(this, CString(), CString(), nullptr, CString("ui-param-controller-path"));
    controllerTarget.required = true;
    return nullptr;
}

// ---------------------------------------------------------------- showing

ErrorChain* CMultiChangeDisplay::setShown(bool show)
{
    CUIParamController* controller = controllerTarget.resolve();
    // Without a controller the state stays as it was, so a hidden display remains hidden and
    // updateItems stays idle.
    if (!controller || show == shown)
        return nullptr;
    ErrorChain* e = show ? setStates(CString(kShowState), false) : unsetStates(CString(kShowState), false);
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Changed only after the view state was switched without error, so the controller's flag and
    // shown keep agreeing.
    controller->linkedGroupsEnabled = show;
    shown = show;
    return nullptr;
}

// ---------------------------------------------------------------- the items

ErrorChain* CMultiChangeDisplay::collectActiveGroups(CStringList& labels, CStringList& values)
{
    strListClear(labels);
    strListClear(values);
    CUIParamController* controller = controllerTarget.resolve();
    if (controller)
        controller->resolveReferences();
    CUIParam* param = controller ? controller->uiParam : nullptr;
    if (!param)
        return nullptr;
    CValueList* list = nullptr;
    if (ErrorChain* e = findObjectByAttr(list, CString("active-audio-groups"), true))
        return DAX_PASS_ERROR(e);
    CStringList parts;
    for (int32_t i = 0; i < list->values.count(); ++i) {
        strSplit(list->values[i], parts, U';', true, true);
        // An entry must split into exactly two parts: "Lead;2" gives the label "Lead" and group
        // index 1. Others are left out.
        if (parts.count() != 2)
            continue;
        const int32_t group = strToInt(parts[1], 0) - 1;
        strListAdd(labels, parts[0]);
        // A negative element still adds an empty text, because updateItems reads both lists with
        // the same index.
        strListAdd(values, element < 0 ? CString() : param->formatValue(element, 0, group, -1));
    }
    return nullptr;
}

double CMultiChangeDisplay::placeX(double ownerX, double ownerW, double dispW, double rootW)
{
    // Owner at 10, 40 wide, display 100, window 800: centring gives -30, the left edge limits it
    // to -10, so the display starts at 0. With the owner at 760 the right edge limits it to -60,
    // so it ends at 800.
    return std::min(rootW - dispW - ownerX, std::max(-ownerX, (ownerW - dispW) * 0.5));
}

ErrorChain* CMultiChangeDisplay::updateItems()
{
    CView* owner = shown ? ownerTarget.resolve() : nullptr;
    if (!owner)
        return nullptr;
    CStringList labels, values;
    if (ErrorChain* e = collectActiveGroups(labels, values))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* items = nullptr;
    if (ErrorChain* e = findObjectChecked(items, CString(".items")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Items released before stay children until the event bridge takes
    // them; hidden, they no longer count.
    CInlineArray<CObject*> live;
    for (int32_t i = 0; i < items->children.count; ++i)
        if (!items->children[i]->getAttrBool("is-hidden"))
            live.append(items->children[i]);
    const CString& tag = getAttrString("multichange-item-tag");
    while (live.count < labels.count()) {
        CObject* item = nullptr;
        if (ErrorChain* e = items->createChild(item, tag, CString("item"), true, nullptr, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        live.append(item);
    }
    // Surplus items are taken from the end, so the remaining ones still pair with the labels by
    // index.
    for (int32_t i = live.count - 1; i >= labels.count(); --i) {
        if (ErrorChain* e = live[i]->setAttrInt(CString("is-hidden"), 1, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        live[i]->releaseViaBridge();
    }
    // Group labels are names a user typed: shown as they stand.
    for (int32_t i = 0; i < labels.count(); ++i) {
        if (ErrorChain* e = live[i]->setAttributeVerbatim(CString("group-name"), labels[i], true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = live[i]->setAttributeVerbatim(CString("value"), values[i], true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // The new items can change the frame's width, and placeOverOwner centres by that width, so the
    // area is updated first.
    if (ErrorChain* e = updateViewArea())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = placeOverOwner(*owner))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CMultiChangeDisplay::placeOverOwner(CView& owner)
{
    CView* root = rootViewOf;
    if (!area || !owner.area || !root || !root->area)
        return nullptr;
    const ViewRect& o = owner.area->areaRect;
    const double x = placeX(o.x, o.width, area->areaRect.width, root->area->areaRect.width);
    area->setOuterBorderLeft(x);
    // offsetY is in layout units and needs scaling, while x is already in window pixels. A
    // negative value puts the display higher.
    area->setOuterBorderTop(offsetY * totalScale());
    return nullptr;
}

} // namespace dax
