#pragma once
// CWindowOpener (tag "ui:window-opener"): makes popups (drop-down lists,
// editors, small dialogs) at run time from run-time templates, as children
// of the view that opens them. A request may name a window that must be gone
// first (the previous popup of the same kind, still closing): requests wait
// in a queue, each is created as soon as its window-to-wait-for no longer
// exists, or dropped once it waited longer than "wait-timeout" seconds.
// Waiting requests are looked at again on every new request and on each
// tick of the "update-timer" child, which exists only while requests wait.
//
// A popup with a window of its own is announced to the opening window's
// renderer ("popup-changed", which records it as the open popup); the
// opening view then gets "popup-created" with "is-local-popup", "window" and
// "window-tag".
//
// Attributes, read when used: "wait-timeout" (seconds, 5 when absent),
// "update-interval" (seconds, 0.2), "interval-timer-tag" (the tag of the
// update timer; "ui:update-timer" when absent, which ticks from the
// main-thread loop wherever it lives).
//
// Ownership: the child "window-opener" of the window shared data; owns its
// requests and its update timer, and drops both when it is uninitialised.
// Threads: main thread only.
#include "Core/Objects/AttrMap.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "UI/Window/PopupOpener.h"

#include <vector>

namespace dax {

struct PopupRequest {
    CString parent;     // full name of the view the popup is made under
    CString tag;        // run-time template of the popup
    CString name;       // child name of the popup
    CAttrMap attributes; // creation arguments of the popup
    bool showError = false;
    CString waitFor;    // full name of a window that must be gone; empty for none
    double requestTime = 0.0; // seconds since program start
    double waitTimeout = 0.0; // seconds
};

class CWindowOpener : public CObject, public CPopupOpener {
public:
    // The interface is going: requests still waiting are dropped (their
    // parents are being taken down) and the update timer goes with them.
    void uninit() override;

    // Queues the request (replacing one of the same parent and tag), then
    // processes the queue at once.
    ErrorChain* requestOpen(const CString& parentPath, const CString& tag, const CString& name,
                            const CAttrMap& attributes, const CString& waitFor, bool showError) override;
    // "update-timer": creates the popups whose window-to-wait-for is gone,
    // drops those that waited too long, keeps the others. A creation error
    // ends the pass: the failing request and those after it stay queued.
    virtual ErrorChain* onUpdateTimer();
    // Makes R's popup under its parent (a parent that is gone completes the
    // request silently) and announces it.
    ErrorChain* createPopup(PopupRequest& request);
    // The update timer exists exactly while requests wait.
    ErrorChain* manageUpdateTimer();

    double waitTimeout() const;
    double updateInterval() const;
    CString intervalTimerTag() const;

    static void initClassInfo(CClassInfo& info);

    std::vector<PopupRequest> requests;
    CObject* updateTimer = nullptr;
};

} // namespace dax
