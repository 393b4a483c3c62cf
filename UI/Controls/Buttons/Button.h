#pragma once
// CButton ("ui:button-base"): the general button. Switches, check boxes,
// push buttons, picture buttons, drop-down list buttons, the buttons of
// selectors and the windows' close and tool buttons are buttons. It is a
// frame (or, with "is-picture", one image of its image set) whose captions,
// glyphs and drop shadows are child views of the definitions bound to its
// attributes.
//
// What a click means is written as view commands under the button; the
// button supplies what they act on:
// - the active (on/off) state: the view state "active" (inverted by
//   "is-inverse"), mirrored in the ui-param ".ui-param-activity" when it has
//   one (one undo entry per toggle; an update from the parameter is not
//   written back);
// - the pushed look while a mouse button holds it ("pushed", drop shadows
//   hidden through "is-shadow-hidden"), the hover look, "temp-pushed";
// - the disabled state from the activity parameter, "is-disabled" and an
//   empty item list ("---" alone);
// - the item list behind drop-down buttons ("item-list"): stepping by wheel
//   and extra mouse buttons, and the pop-up list protocol (three items or
//   more open the list, one or two are stepped by a click);
// - the toggle of a shared attribute ("shared-attr-toggle").
// "state-changed" follows every change of the active state; stepping and
// the two-item click raise "popup-result" on the button, as a pick in the
// pop-up list would.
//
// The button computes its disabled state itself: its ui-param handler part
// never writes it.
//
// Ownership: the references, the prepared picture and the registration
// table belong to the button; the item list, the shared attribute and the
// settings object to the tree. Threads: everything on the user-interface
// thread except drawContent, which runs on render threads, several tiles at
// once, and reads only what prepareContent prepared.
#include "Core/Objects/Target.h"
#include "UI/Controls/Buttons/Frame.h"
#include "UI/Params/UIParamUpdateHandler.h"

namespace dax {

class CDynListObject;
class CGlobalSettings;
class CSharedAttribute;

class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    CButton() = default;

    ErrorChain* init() override;
    ErrorChain* attrIsDisabled(CAttrValue& value) override;

    // ---- input (ButtonInput.cpp) ----
    ErrorChain* onMouseCancel() override;
    ErrorChain* onMouseCancelR() override;
    ErrorChain* onMouseEnterTop() override;
    ErrorChain* onMouseExitTop() override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMousePressR(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseReleaseR(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;
    ErrorChain* onMouseXButtonRelease(CAttrMap& args) override;
    ErrorChain* onPopupClosed() override;
    ErrorChain* onPopupToggle(CAttrMap& args) override;

    // ---- drawing ----
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;
    // Picture mode: the picture's first layer, its body, in the colour of its
    // slot (a coverage layer in the colour's full entry); else the frame's.
    bool getBodyColor(CColor*& color, int32_t& index) override;
    // Picture mode: "compact-width" and "compact-height" are the picture's
    // size in layout units.
    ErrorChain* updateCompactSize() override;

    // ---- attribute and event handlers ----
    virtual ErrorChain* attrImageSetIndex(CAttrValue& value);
    virtual ErrorChain* attrIsItemListEmpty(CAttrValue& value);
    virtual ErrorChain* attrIsActive(CAttrValue& value);
    virtual ErrorChain* attrIsTempPushed(CAttrValue& value);
    virtual ErrorChain* attrSelectedItem(CAttrValue& value);
    virtual ErrorChain* attrTitle(CAttrValue& value);
    virtual ErrorChain* attrUiStyleShadowHidden(CAttrValue& value);
    virtual ErrorChain* onItemListUpdated();
    virtual ErrorChain* onPopupToggleCheckPress(CAttrMap& args);
    virtual ErrorChain* onPopupToggleCheckRelease();
    virtual ErrorChain* onSharedAttrToggle();
    ErrorChain* onUIParamUpdate(const UIParamUpdate& update) override;
    // Steps "selected-item" by step (+1 or -1) to the next selectable item,
    // wrapping at both ends, and raises "popup-result" with it.
    virtual ErrorChain* stepSelectedItem(int32_t step, bool combine);
    // The pushed look starts (true) or ends (false).
    virtual ErrorChain* onPushedChanged(bool pushed);

    // ---- state ----
    // Stores the flag; with write, the activity parameter takes it as one
    // undoable change. Nothing happens for the current flag.
    ErrorChain* setActive(bool active, bool write);
    ErrorChain* updateItemListState();
    ErrorChain* updateDisabledState(bool isDisabledAttr);
    ErrorChain* updateShadow(bool pushed);
    // The activity parameter when it is bound and usable, else null.
    CUIParam* activityParam();

    static void initClassInfo(CClassInfo& info);

    CTarget<CGlobalSettings> settingsTarget;
    PreparedImage pictureImage;
    int32_t pictureAlignH = -1;
    int32_t pictureAlignV = -1;
    int32_t imageIndex = 0;
    bool active = false;
    bool isInverse = false;
    bool isCheckbox = false;
    bool isWheelDisabled = false;
    bool isPicture = false;
    bool pushed = false;
    bool isRightClickAllowed = false;
    bool isTempPushed = false;
    bool isXButtonAllowed = false;
    CTarget<CDynListObject> itemListTarget;
    int32_t picturePos[2] = {0, 0};
    CTarget<CSharedAttribute> sharedAttributeTarget;
    int32_t activityId = -1;

private:
    // Press, release and cancel of one button, named by its events.
    ErrorChain* press(const char* event);
    ErrorChain* releaseOrCancel(const char* event);
    // Entering and leaving share one path: a pushed button looks released
    // outside and pushed again inside.
    ErrorChain* hoverChanged(bool entered);
    // The items of list 0 of the item list (null when it does not resolve).
    CDynListObject* itemList(CStringList& items);
};

} // namespace dax
