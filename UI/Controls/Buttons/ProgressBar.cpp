/*
 * Shows the progress of work that occupies the user-interface thread and lets window events in
 * between its steps. open collects the window's settings as attributes and creates it;
 * setCurrentProgress then moves the bar and calls pump, through which clicks can reach cancel and
 * togglePause. Those two only change flags: the pause is acted on in setCurrentProgress, the
 * cancel also by the work itself.
 */
#include "UI/Controls/Buttons/ProgressBar.h"

#include "Core/Text/NumberText.h"
#include "UI/Window/WindowRenderer.h"
#include "UI/Window/WindowSharedData.h"

namespace dax {

namespace {
constexpr int32_t kEventsPerReport = 10;
} // namespace

ErrorChain* CProgressBar::open(
    CView* opener, CProgressBar*& out, const CString& title, bool showPauseButton, bool showOverallProgress)
{
    // Cleared first, so a failure before createChild leaves the caller with null.
    out = nullptr;
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "title").setText(title);
    attrMapFindOrInsertCStr(args, "opener").setText(opener->getFullName());
    // An opener without a root view is taken as the root itself.
    CView* root = opener->rootViewOf ? opener->rootViewOf : opener;
    CWindowRenderer* window = nullptr;
    if (ErrorChain* e = root->findObjectByAttr(window, CString("window"), true))
        return DAX_PASS_ERROR(e);
    attrMapFindOrInsertCStr(args, "window-x").setDouble(window->getAttrDouble("actual-x"));
    attrMapFindOrInsertCStr(args, "window-y").setDouble(window->getAttrDouble("actual-y"));
    attrMapFindOrInsertCStr(args, "do-show-overall-progress").setInt(showOverallProgress ? 1 : 0);
    attrMapFindOrInsertCStr(args, "do-show-pause-button").setInt(showPauseButton ? 1 : 0);
    if (ErrorChain* e = opener->createChild(
            out, CString("ui:progress-bar"), CString("progress-bar"), /*isTemplateRequired=*/true, &args, nullptr))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

ErrorChain* CProgressBar::init()
{
    if (ErrorChain* e = CWinDrag::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // init clears the flag pointer, so a caller has to set it after open.
    closedFlag = nullptr;
    isCancelled = false;
    isPaused = false;
    return nullptr;
}

ErrorChain* CProgressBar::initChilds()
{
    if (ErrorChain* e = CWinDrag::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    currentBarTarget.init(this, CString(), CString(), nullptr, CString("path-current-bar-fill"));
    currentBarTarget.required = true;
    overallBarTarget.init(this, CString(), CString(), nullptr, CString("path-overall-bar-fill"));
    overallBarTarget.required = true;
    return nullptr;
}

void CProgressBar::uninit()
{
    // Writes through the caller's pointer, so that bool must outlive the window.
    if (closedFlag)
        *closedFlag = true;
    CWinDrag::uninit();
}

CString CProgressBar::barWidthText(double fraction)
{
    // Scales to ten-thousandths of a percent: 1/3 becomes 333333.33, rounds to 333333 and reads
    // "33.3333%".
    CString text = strFromFixedPoint(roundHalfAwayToInt64(fraction * 100.0 * 10000.0), 4);
    text += "%";
    return text;
}

ErrorChain* CProgressBar::setBar(CTarget<CView>& bar, double fraction)
{
    // A missing bar is logged by its reference and left alone.
    CView* fill = bar.getChecked();
    if (!fill)
        return nullptr;
    if (ErrorChain* e = fill->setAttribute(CString("width"), barWidthText(fraction), true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CProgressBar::pump(bool wait)
{
    // A false result from pumpEvents goes on to cancel; without shared window data nothing is
    // pumped and the flags stay as they are.
    if (!windowSharedData || windowSharedData->pumpEvents(wait, kEventsPerReport))
        return;
    isCancelled = true;
    // Clearing the pause along with the cancel keeps the two flags from holding the work together.
    isPaused = false;
}

ErrorChain* CProgressBar::setCurrentProgress(double fraction)
{
    if (ErrorChain* e = setBar(currentBarTarget, fraction))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The bar is already updated when the hold begins. Each round waits for events, until one of
    // them resumes or cancels.
    while (isPaused) {
        pump(/*wait=*/true);
        if (isCancelled)
            return nullptr;
    }
    pump(/*wait=*/false);
    return nullptr;
}

ErrorChain* CProgressBar::setOverallProgress(double fraction)
{
    if (ErrorChain* e = setBar(overallBarTarget, fraction))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CProgressBar::setCurrentCaption(const CString& text)
{
    if (ErrorChain* e = setAttribute(CString("current-caption"), text, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CProgressBar::close()
{
    if (ErrorChain* e = runEvent(CString("close-window")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CProgressBar::cancel()
{
    // The window stays open here; the work has to notice the flag and call close.
    isCancelled = true;
    isPaused = false;
    return nullptr;
}

ErrorChain* CProgressBar::togglePause()
{
    // A pause set between reports takes hold at the next setCurrentProgress.
    isPaused = !isPaused;
    return nullptr;
}

} // namespace dax
