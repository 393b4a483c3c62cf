#pragma once
// CReadOut ("ui:readout"): a text view that shows one element of a UI
// parameter as text and changes it by typing, and, with a controller child,
// by dragging and the wheel. Focus, editing, the edit box, keys, clipboard
// and drawing are the text view's; the readout adds the binding (children
// "ui-param", optional "ui-param-def" as the fallback text and optional
// "ui-param-controller", all made by init from run-time templates), the text
// shown for the value ("default-value" when the value text is empty), the
// commit of an ended edit as one undo entry, and the forwarding of pointer
// gestures to the controller. Without "bridge" and "shared-attribute" it is
// a plain editable text view whose typed text becomes its "title".
//
// The parameter children announce themselves through the update handler's
// direct-mode hooks; the readout keeps plain pointers to them and forgets
// each one as it leaves the tree.
//
// Ownership: the three children belong to the tree; the readout owns only
// its shown text. Threads: the user-interface thread only.
#include "UI/Text/TextView.h"
#include "UI/Params/UIParamUpdateHandler.h"

namespace dax {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    CReadOut() = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void removeChild(CObject* child) override;

    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;
    // An ended edit: commits the text, then raises "text-changed".
    ErrorChain* raiseTextChanged() override;

    // ---- the parameter children (direct mode) ----
    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    // Refreshes the shown text.
    ErrorChain* onUIParamChange(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    virtual ErrorChain* attrElement(CAttrValue& value);

    static void initClassInfo(CClassInfo& info)
    {
        CTextView::initClassInfo(info);
        classInfoSetAttr(info, "element", DAX_ATTR_THUNK(CReadOut, attrElement));
    }

    // Shows and edits element e (nothing before "ui-param" is there).
    ErrorChain* setElement(int32_t e);
    // Disabled while the parameter is inactive or the element negative.
    ErrorChain* updateDisabled();
    // The display text of the shown element from param (empty for a
    // negative element or no param).
    CString elementText(CUIParam* param);

    // Fields, in record order.
    CString shownText;
    int32_t element = -1;
    bool hasSharedAttribute = false;
    bool controllerDragDisabled = false;
    CUIParam* uiParam = nullptr;
    CUIParam* uiParamDef = nullptr;
    CUIParamController* controller = nullptr;

private:
    ErrorChain* createBinding(const CString& bridge, const CString& groupSelector, const CString& sharedAttribute);
    // The controller takes presses, moves and releases.
    bool controllerDrags() const { return controller && !controllerDragDisabled; }
    // The first paragraph's text, the layout brought up to date.
    CString editedText();
};

} // namespace dax
