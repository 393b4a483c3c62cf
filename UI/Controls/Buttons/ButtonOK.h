#pragma once
// CButtonOK ("ui:button-ok"): a button that confirms a finished action by
// showing a short title ("ok-title") in place of its own for at least
// "ok-title-timeout" seconds, then restores title and width by itself. Its
// commands decide when: "show-ok-title" shows it (ignored while shown),
// "hide-ok-title" restores it. While shown the button keeps its width (a
// real "width" of its current size) and has a timer child "ok-wait-timer"
// of the tag "timer-tag", whose first "tick" (at the first render of the
// window past the timeout) hides it; the timer is destroyed through the
// event bridge after that tick.
//
// A show that fails puts title and width back; a hide always ends the
// shown state, so a later show tries again.
//
// Ownership: the saved texts and the timer reference belong to the button,
// the timer to the tree (the button's child). Threads: the user-interface
// thread only (drawing as CButton).
#include "UI/Controls/Buttons/Button.h"

namespace dax {

class CIntervalTimer;

class CButtonOK : public CButton {
public:
    CButtonOK() = default;

    virtual ErrorChain* hideOkTitle();
    virtual ErrorChain* showOkTitle();

    static void initClassInfo(CClassInfo& info)
    {
        CButton::initClassInfo(info);
        classInfoSetEvent(info, "hide-ok-title", DAX_EVENT_THUNK(CButtonOK, hideOkTitle));
        classInfoSetEvent(info, "show-ok-title", DAX_EVENT_THUNK(CButtonOK, showOkTitle));
    }

    bool isOkTitleShown = false;
    CString savedTitle;
    CString savedWidth;
    CTarget<CIntervalTimer> timerTarget;

private:
    ErrorChain* restoreTitleAndWidth();
};

} // namespace dax
