#include "UI/Controls/Buttons/ButtonOK.h"

#include "UI/Window/IntervalTimer.h"

namespace dax {

ErrorChain* CButtonOK::showOkTitle()
{
    // A second confirmation while the first shows neither restarts nor
    // extends it.
    if (isOkTitleShown)
        return nullptr;
    savedTitle = getAttrString("title");
    savedWidth = getAttrString("width");
    ErrorChain* error = nullptr;
    // The button keeps its size while the shorter title shows.
    const double scale = totalScale();
    error = setAttrDouble(CString("width"), lastAreaRect.width / (scale > 0.0 ? scale : 1.0), true);
    if (!error)
        error = setAttribute(CString("title"), getAttrString("ok-title"), true);
    CIntervalTimer* timer = nullptr;
    if (!error) {
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "interval").setDouble(getAttrDouble("ok-title-timeout"));
        // Over the template's defaults.
        error = createChild(
            timer, getAttrString("timer-tag"), CString("ok-wait-timer"), /*isTemplateRequired=*/true, &attrs, nullptr);
    }
    if (error) {
        // Nothing shows the confirmation: the button looks as before.
        logAndFree(restoreTitleAndWidth());
        return DAX_PASS_ERROR_OBJ(error, getFullName());
    }
    timerTarget.init(this, timer->getFullName(), CString(), nullptr, CString());
    timerTarget.required = true;
    timerTarget.listen(CString("tick"), CString("hide-ok-title"));
    isOkTitleShown = true;
    return nullptr;
}

ErrorChain* CButtonOK::hideOkTitle()
{
    isOkTitleShown = false;
    if (CIntervalTimer* timer = timerTarget.resolve()) {
        // Destroyed after the tick that runs this has returned.
        timer->releaseViaBridge();
        timerTarget.reset();
    }
    if (ErrorChain* e = restoreTitleAndWidth())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CButtonOK::restoreTitleAndWidth()
{
    if (ErrorChain* e = setAttribute(CString("title"), savedTitle, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = setAttribute(CString("width"), savedWidth, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
