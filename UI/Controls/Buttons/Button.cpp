/*
 * Keeps a button's on/off flag, view states, shadow and disabled state consistent whichever side
 * changes first. Attribute handlers and parameter updates both end in setActive, which returns at
 * once for an unchanged flag and so stops echoes between the two. List and title changes run
 * through updateItemListState, whose "is-item-list-empty" attribute leads on to
 * updateDisabledState. In picture mode the frame's drawing is replaced: layout fixes the picture's
 * position, prepareContent readies the image, and drawContent only reads both.
 */
#include "UI/Controls/Buttons/Button.h"

#include "Core/Text/NumberText.h"
#include "Other/Color.h"
#include "Other/ImageSet.h"
#include "UI/Lists/DynListValueList.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Params/UIParam.h"

namespace dax {

// "is-disabled" has no entry here, since attrIsDisabled overrides a handler that the base class
// declares.
void CButton::initClassInfo(CClassInfo& info)
{
    CFrame::initClassInfo(info);
    classInfoSetAttr(info, "image-set-index", DAX_ATTR_THUNK(CButton, attrImageSetIndex));
    classInfoSetAttr(info, "is-active", DAX_ATTR_THUNK(CButton, attrIsActive));
    classInfoSetAttr(info, "is-item-list-empty", DAX_ATTR_THUNK(CButton, attrIsItemListEmpty));
    classInfoSetAttr(info, "is-temp-pushed", DAX_ATTR_THUNK(CButton, attrIsTempPushed));
    classInfoSetAttr(info, "selected-item", DAX_ATTR_THUNK(CButton, attrSelectedItem));
    classInfoSetAttr(info, "title", DAX_ATTR_THUNK(CButton, attrTitle));
    classInfoSetAttr(info, "ui-style-shadow-hidden", DAX_ATTR_THUNK(CButton, attrUiStyleShadowHidden));
    classInfoSetEvent(info, "item-list-updated", DAX_EVENT_THUNK(CButton, onItemListUpdated));
    classInfoSetEventWithArgs(info, "popup-toggle-check-press", DAX_EVENT_ARGS_THUNK(CButton, onPopupToggleCheckPress));
    classInfoSetEvent(info, "popup-toggle-check-release", DAX_EVENT_THUNK(CButton, onPopupToggleCheckRelease));
    classInfoSetEvent(info, "shared-attr-toggle", DAX_EVENT_THUNK(CButton, onSharedAttrToggle));
}

ErrorChain* CButton::init()
{
    if (ErrorChain* e = CFrame::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    sharedAttributeTarget.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    settingsTarget.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    settingsTarget.required = true;
    // The button decides its disabled state itself (updateDisabledState).
    isDisabledWhenAbsent = false;
    isDisabledWhenInactive = false;
    // The id is kept because onUIParamUpdate compares it to tell this parameter's updates from
    // others.
    activityId = registerUIParam(CString(".ui-param-activity"), false);
    isWheelDisabled = getAttrBool("is-mouse-wheel-disabled");
    isPicture = getAttrBool("is-picture");
    isXButtonAllowed = getAttrBool("is-x-button-allowed");
    if (isPicture) {
        pictureAlignH = viewAlignment(getAttrString("pic-alignment-h"), "right");
        pictureAlignV = viewAlignment(getAttrString("pic-alignment-v"), "bottom");
    }
    // Must be read before the shown state is worked out below.
    isInverse = getAttrBool("is-inverse");
    // The shown state is active != inverse from the start (the state's
    // declarations, children, register later and find it set). A value the
    // definition gives "is-active" counts from the start too: its handler
    // may have run before the button could show it.
    active = getAttrBool("is-active");
    // The flag was loaded directly, not through setActive, so start-up neither writes the
    // parameter nor raises "state-changed". With "is-inverse" set, a button that is off starts
    // with the view state "active" (false != true), and one that is on starts without it.
    if (active != isInverse) {
        ensureStateData();
        if (ErrorChain* e = setStates(CString("active"), true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Has to be known before updateShadow runs, because an active check box keeps its shadow while
    // other active buttons lose theirs.
    isCheckbox = getAttrBool("is-checkbox");
    // A push button the definition makes active shows pushed in from the
    // start: without its drop shadow, as after a click.
    if (ErrorChain* e = updateShadow(pushed))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isRightClickAllowed = getAttrBool("is-right-click-allowed");
    // The list reference is bound before updateItemListState, which resolves it to decide whether
    // the list is empty.
    if (ErrorChain* e = bindListTarget(this, itemListTarget, CString("item-list"), CString("item-list-updated"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateItemListState())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// isActive is an inherited flag and not this class's on/off flag active. Callers must expect null:
// the button then toggles without a parameter.
CUIParam* CButton::activityParam()
{
    return isActive ? getRegisteredUIParam(activityId) : nullptr;
}

// ---------------------------------------------------------------- state

ErrorChain* CButton::setActive(bool isOn, bool write)
{
    if (isOn == active)
        return nullptr;
    // Stored before the parameter is written, so an update that comes back with the same value
    // finds nothing to change and ends in onUIParamUpdate.
    active = isOn;
    if (ErrorChain* e = updateShadow(pushed))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (CUIParam* param = write ? activityParam() : nullptr) {
        // One undoable change per toggle: the set opens the entry, the end
        // submits it.
        param->beginChange(/*isUndoMerge=*/false, -1, nullptr, 0, /*isNoUndo=*/false);
        UIParamValue value;
        // The parameter takes the plain flag; "is-inverse" affects only the view state below.
        value.values[0] = active ? 1.0 : 0.0;
        param->setValue(0, -1, value);
        param->endChange(/*isNoSubmit=*/false);
    }
    // An inverse button that is switched on gives true != true, so its "active" view state is
    // removed; switched off, it is set.
    ErrorChain* e = active != isInverse ? setStates(CString("active"), false) : unsetStates(CString("active"), false);
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Comes last so that listeners find the flag, the shadow, the parameter and the view state
    // already changed.
    if (ErrorChain* e2 = notifyListeners(CString("state-changed"), false))
        return DAX_PASS_ERROR_OBJ(e2, getFullName());
    return nullptr;
}

ErrorChain* CButton::onUIParamUpdate(const UIParamUpdate& update)
{
    if (update.id != activityId || !update.uiParam)
        return nullptr;
    // The value is rounded before the test, so 0.2 counts as off and 0.8 as on.
    const bool isOn = roundHalfAwayToInt32(update.uiParam->getValue(0, -1).values[0]) != 0;
    if (isOn == active)
        return nullptr;
    // Queued for the handler, so the parameter is not written back.
    if (ErrorChain* e = storeAttrInt(CString("is-active"), isOn ? 1 : 0, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The flag changes here without a write. When the "is-active" handler later calls setActive
    // with write on, the flag already matches and the call returns before it reaches the
    // parameter.
    if (ErrorChain* e = setActive(isOn, false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// Takes the "is-disabled" value as an argument so that attrIsDisabled can pass the value it was
// just given; the other caller reads the stored attribute.
ErrorChain* CButton::updateDisabledState(bool isDisabledAttr)
{
    CUIParam* param = activityParam();
    // Any one of the three causes is enough. Without a usable parameter the first cause drops out,
    // so an unbound button is not disabled for lacking one.
    const bool disabled = (param && !param->checkActive()) || isDisabledAttr || getAttrBool("is-item-list-empty");
    if (ErrorChain* e = setDisabled(disabled))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The returned pointer tells a missing list from an empty one: items stays as the caller passed it
// when nothing resolves.
CDynListObject* CButton::itemList(CStringList& items)
{
    CDynListObject* list = itemListTarget.resolve();
    if (list)
        list->fetchItems(0, false, items);
    return list;
}

ErrorChain* CButton::updateItemListState()
{
    CStringList items;
    // itemList must run first, as it fills the items counted after it. A button without a list is
    // not empty, so it stays enabled; a list with no items or just "---" is empty, while "---"
    // followed by a real item is not.
    const bool empty = itemList(items) && (items.count() == 0 || (items.count() == 1 && items[0] == "---"));
    const CString& title = getAttrString("title");
    // Wider than empty: a title of "---" or "?" over a filled list marks the value undefined but
    // does not disable the button.
    const bool undefined = title == "---" || title == "?" || empty;
    if (ErrorChain* e = setAttrInt(CString("is-value-undefined"), undefined ? 1 : 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The handler of this attribute is attrIsItemListEmpty, which recomputes the disabled state.
    if (ErrorChain* e = setAttrInt(CString("is-item-list-empty"), empty ? 1 : 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::updateShadow(bool isPushed)
{
    // The shadow shows only when no cause hides it. An active check box that is not held keeps it;
    // pressing that check box hides it for as long as isPushed is true.
    const bool hidden = getAttrBool("ui-style-shadow-hidden") || isPushed || (active && !isCheckbox);
    if (ErrorChain* e = setAttrInt(CString("is-shadow-hidden"), hidden ? 1 : 0, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- attribute and event handlers

ErrorChain* CButton::attrIsDisabled(CAttrValue& value)
{
    if (ErrorChain* e = updateDisabledState(value.getBool()))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::attrImageSetIndex(CAttrValue& value)
{
    // Stored outside picture mode too, but only the picture paths below use the index, so a redraw
    // is needed for them alone.
    imageIndex = value.getInt();
    if (isPicture)
        redraw();
    return nullptr;
}

ErrorChain* CButton::attrIsItemListEmpty(CAttrValue&)
{
    // The argument is not used because updateDisabledState reads "is-item-list-empty" itself.
    if (ErrorChain* e = updateDisabledState(getAttrBool("is-disabled")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::attrIsActive(CAttrValue& value)
{
    // Write is on here: a change made through the attribute must reach the activity parameter,
    // unlike one that came from it.
    if (ErrorChain* e = setActive(value.getBool(), true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::attrIsTempPushed(CAttrValue& value)
{
    const bool isOn = value.getBool();
    if (isOn == isTempPushed)
        return nullptr;
    // Separate from pushed: this changes only a view state and leaves the shadow as it is.
    isTempPushed = isOn;
    ErrorChain* e = isOn ? setStates(CString("temp-pushed"), false) : unsetStates(CString("temp-pushed"), false);
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::attrSelectedItem(CAttrValue&)
{
    if (ErrorChain* e = updateItemListState())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::attrTitle(CAttrValue&)
{
    if (ErrorChain* e = updateItemListState())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::attrUiStyleShadowHidden(CAttrValue&)
{
    if (ErrorChain* e = updateShadow(pushed))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButton::onItemListUpdated()
{
    if (ErrorChain* e = updateItemListState())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// A hook for derived buttons; CButtonAB uses it to shift its letters.
ErrorChain* CButton::onPushedChanged(bool)
{
    return nullptr;
}

// ---------------------------------------------------------------- picture mode

ErrorChain* CButton::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CFrame::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The position is worked out during layout and kept in picturePos, so that drawContent needs
    // no layout work on the render threads.
    if (isPicture)
        getAlignedImageCoords(imageIndex, true, pictureAlignH, pictureAlignV, 1, picturePos[0], picturePos[1]);
    return nullptr;
}

ErrorChain* CButton::updateCompactSize()
{
    if (!isPicture)
        return nullptr;
    double width = 0.0, height = 0.0;
    // Unscaled, because the compact size is given in layout units.
    getImageSize(imageIndex, true, width, height, /*scaled=*/false);
    if (ErrorChain* e = setAttrDouble(CString("compact-width"), width, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = setAttrDouble(CString("compact-height"), height, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

bool CButton::prepareContent()
{
    if (!isPicture)
        return CFrame::prepareContent();
    prepareImage(pictureImage, imageIndex, true, /*opacityIsFinal=*/false, nullptr, 1.0);
    return true;
}

bool CButton::getBodyColor(CColor*& color, int32_t& index)
{
    if (!isPicture)
        return CFrame::getBodyColor(color, index);
    const CImage* image = findViewImage(imageIndex, true);
    const CImageLayer* body = image ? image->layer(0) : nullptr;
    color = body ? getSlotColor(body->colorSlot) : nullptr;
    // A layer with one byte per pixel is coverage only and takes the last colour entry; other
    // layers name their own entry in tintIndex.
    index = body && body->bytesPerPixel != 1 ? body->tintIndex : CColor::kEntryCount - 1;
    // False when the image, its first layer or the slot's colour is missing; color is then null
    // and must not be used.
    return color != nullptr;
}

void CButton::drawContent(RenderTile& tile)
{
    if (!isPicture) {
        CFrame::drawContent(tile);
        return;
    }
    drawImage(tile, pictureImage, picturePos[0], picturePos[1], 1, false, false);
}

} // namespace dax
