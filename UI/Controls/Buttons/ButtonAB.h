#pragma once
// CButtonAB ("ui:button-ab"): the button that switches the plug-in between
// its two comparison states, A and B. A click toggles the state, writes it
// to the ui-param ".ui-param-ab-state" (0 A, 1 B) and sends "on-ab" to the
// plug-in control "ui.plugin-control"; a change of that parameter from
// elsewhere (host, undo) only updates the look. The look: the view state
// "b-state" on the button and on its companion copy button
// ("copy-button-path", which may come later in the tree: the button then
// waits for its "view-ready"), the colours of the letter labels
// ".labels.a" and ".labels.b" ("Selection" for the current one, "ButtonAB"
// for the other) and their one-unit offset while the button is pushed.
//
// A missing or unbound A/B parameter is no error: the click still toggles
// and sends "on-ab". When "on-ab" fails, the state and the parameter go
// back to what they were.
//
// Ownership: the references belong to the button; labels, copy button and
// plug-in control to the tree. Threads: the user-interface thread only
// (drawing as CButton).
#include "Core/Objects/ObjectHandle.h"
#include "UI/Controls/Buttons/Button.h"

namespace dax {

class CButtonAB : public CButton {
public:
    CButtonAB() = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onUIParamUpdate(const UIParamUpdate& update) override;
    ErrorChain* onPushedChanged(bool pushed) override;
    virtual ErrorChain* onCopyButtonReady();

    // Stores the state (isStateA) and, with apply, writes the parameter and
    // sends "on-ab" when it changed; then applies the look.
    ErrorChain* setABState(bool isStateA, bool apply);

    static void initClassInfo(CClassInfo& info)
    {
        CButton::initClassInfo(info);
        classInfoSetEvent(info, "copy-button-ready", DAX_EVENT_THUNK(CButtonAB, onCopyButtonReady));
    }

    CTarget<CButton> copyButtonTarget;
    bool isA = true;
    ObjectHandle labels;
    ObjectHandle labelA;
    ObjectHandle labelB;
    ObjectHandle pluginControl;
    int32_t abParamId = -1;

private:
    // Writes the state to the A/B parameter when it is bound and usable.
    void writeParam(bool isStateA);
    ErrorChain* applyLook();
};

} // namespace dax
