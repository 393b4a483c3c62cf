#pragma once
// CProgressBar ("ui:progress-bar"): the progress window of long work that
// runs on the user-interface thread. It shows a caption ("current-caption"),
// a bar for the current step and optionally one for the whole job and a
// pause button ("do-show-overall-progress", "do-show-pause-button"), and
// keeps the user interface alive: every report of the current step runs up
// to 10 waiting window events, and holds there while paused. The work reads
// isCancelled before each step; the window sets it when the user cancels or
// when no window of the interface is left. It can be dragged (CWinDrag).
//
// A job: open, setCurrentCaption, then per step: test isCancelled,
// setCurrentProgress, now and then setOverallProgress; close unless the
// window is gone (closedFlag, set by the caller after open, learns that).
// The bars' fills are the views named by "path-current-bar-fill" and
// "path-overall-bar-fill"; a bar's "width" is the fraction as a percentage
// with four decimals (0.123456789: "12.3457%"), not clamped.
//
// Ownership: made by open as a child of the opening view and destroyed
// with it or when it closes; closedFlag belongs to the caller. Threads: the
// user-interface thread only.
#include "UI/Controls/Buttons/WinDrag.h"

namespace dax {

class CProgressBar : public CWinDrag {
public:
    CProgressBar() = default;

    // Opens the window ("ui:progress-bar" from its run-time template) as a
    // child of opener named "progress-bar", at the opener's window position.
    static ErrorChain* open(
        CView* opener, CProgressBar*& out, const CString& title, bool showPauseButton, bool showOverallProgress);

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void uninit() override;

    ErrorChain* setCurrentCaption(const CString& text);
    // fraction of the current step, 0 to 1; runs window events.
    ErrorChain* setCurrentProgress(double fraction);
    // fraction of the whole job; runs no events.
    ErrorChain* setOverallProgress(double fraction);
    ErrorChain* close();
    // The window's cancel and pause controls.
    virtual ErrorChain* cancel();
    virtual ErrorChain* togglePause();

    static void initClassInfo(CClassInfo& info)
    {
        CFrame::initClassInfo(info);
        classInfoSetEvent(info, "cancel", DAX_EVENT_THUNK(CProgressBar, cancel));
        classInfoSetEvent(info, "toggle-pause", DAX_EVENT_THUNK(CProgressBar, togglePause));
    }

    // The bar's "width" for a fraction.
    static CString barWidthText(double fraction);

    CTarget<CView> currentBarTarget;
    bool* closedFlag = nullptr;
    bool isCancelled = false;
    bool isPaused = false;
    CTarget<CView> overallBarTarget;

private:
    ErrorChain* setBar(CTarget<CView>& bar, double fraction);
    // Runs waiting window events; no window left cancels the work.
    void pump(bool wait);
};

} // namespace dax
