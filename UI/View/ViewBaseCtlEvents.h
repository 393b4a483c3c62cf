#pragma once
// CViewBaseCtlEvents: the third layer of every view. It receives the
// control events of a view (mouse buttons, moves, hover, focus, keys) and
// gives each a default: most mouse events run the view command of the same
// name, "mouse-enter" and "mouse-exit" also set and clear the state "hover",
// the rest do nothing until a control overrides them. Its five flags tell
// the window's input routing how to treat the view.
//
// Ownership: flags only. Threads: the user-interface thread only.
#include "UI/View/ViewBaseState.h"

namespace dax {

class CViewColorTable;

class CViewBaseCtlEvents : public CViewBaseState {
public:
    CViewBaseCtlEvents() = default;

    // The state layer's init, then the five flags.
    ErrorChain* init() override;

    virtual ErrorChain* attrIsClickThrough(CAttrValue& value);
    virtual ErrorChain* onBlur();
    virtual ErrorChain* onFocus(CAttrMap& args);
    virtual ErrorChain* onKeyPress(CAttrMap& args);
    virtual ErrorChain* onKeyRelease(CAttrMap& args);
    virtual ErrorChain* onMouseCancel();
    virtual ErrorChain* onMouseCancelR();
    virtual ErrorChain* onMouseEnter();
    virtual ErrorChain* onMouseEnterTop();
    virtual ErrorChain* onMouseExit();
    virtual ErrorChain* onMouseExitTop();
    virtual ErrorChain* onMouseTopExit();
    virtual ErrorChain* onMouseMove(CAttrMap& args);
    virtual ErrorChain* onMousePress(CAttrMap& args);
    virtual ErrorChain* onMousePressR(CAttrMap& args);
    virtual ErrorChain* onMouseRelease(CAttrMap& args);
    virtual ErrorChain* onMouseReleaseR(CAttrMap& args);
    virtual ErrorChain* onMouseWheel(CAttrMap& args);
    virtual ErrorChain* onMouseXButtonPress(CAttrMap& args);
    virtual ErrorChain* onMouseXButtonRelease(CAttrMap& args);

    // Runs "focus-lost" on the window named by the root view's "window";
    // nothing when no such object exists.
    ErrorChain* sendFocusLost();

    // The view's colour table; the view on screen owns one, this layer none.
    virtual CViewColorTable* getColorTable();

    static void initClassInfo(CClassInfo& info);

    bool isClickThrough = false;
    bool isFocusable = false;
    bool isIntercepting = false;
    bool isInterceptingAllowChilds = false;
    bool isInterceptingHoverOther = false;

private:
    ErrorChain* runNamedCommand(const char* name, CAttrMap* args);
};

} // namespace dax
