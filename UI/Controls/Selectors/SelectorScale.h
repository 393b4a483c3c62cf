#pragma once
// CSelectorScale ("ui:selector-scale"): the interface-scale drop-down. Its
// button (".button" by "dropdown-button-path") shows the scale in "scale"
// as a percentage ("125%") and selects the item of the value list
// ".ui-scale-titles" ("125%;1.25": title, ';', factor) that carries that
// title. A pick ("select-scale", argument "text": the item) stores the
// factor with four decimals in the shared attribute "shared-attribute";
// unless the host imposes its own scale (the root's "VisualScale"), every
// open window is told to keep its place ("update-window-scale" mode 1)
// before the store and to rescale (mode 2) after it.
//
// "scale", "scale2" and "scale-usesr" are bound in the definitions to the
// stored items; the second scale is kept in step but never chosen here.
//
// Ownership: the button, the list and the shared attributes belong to the
// tree. Threads: the user-interface thread only.
#include "Core/Objects/Target.h"
#include "UI/View/View.h"

namespace dax {

class CButton;
class CSharedAttribute;

class CSelectorScale : public CView {
public:
    CSelectorScale() = default;
    ~CSelectorScale() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;

    virtual ErrorChain* attrScale(CAttrValue& value);
    virtual ErrorChain* attrScale2(CAttrValue& value);
    virtual ErrorChain* attrScaleUsesr(CAttrValue& value);
    virtual ErrorChain* onSelectScale(CAttrMap& args);

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetAttr(info, "scale", DAX_ATTR_THUNK(CSelectorScale, attrScale));
        classInfoSetAttr(info, "scale2", DAX_ATTR_THUNK(CSelectorScale, attrScale2));
        classInfoSetAttr(info, "scale-usesr", DAX_ATTR_THUNK(CSelectorScale, attrScaleUsesr));
        classInfoSetEventWithArgs(info, "select-scale", DAX_EVENT_ARGS_THUNK(CSelectorScale, onSelectScale));
    }

    // The button's title and selected item from "scale".
    ErrorChain* updateButton();
    // Stores value and has the windows follow it (see above).
    ErrorChain* applyScale(double value);

    CTarget<CButton> dropdownButton;
    CTarget<CSharedAttribute> sharedAttribute;
    CTarget<CSharedAttribute> sharedAttribute2;

private:
    // Runs "update-window-scale" with mode on every open window.
    ErrorChain* tellWindows(int32_t mode);
};

} // namespace dax
