/*
 * Runs a queue of popup requests. requestOpen stores an entry and calls onUpdateTimer, which walks
 * the queue, has createPopup make what is ready and then has manageUpdateTimer bring the child
 * timer in line with what is left. The timer's tick leads back to onUpdateTimer, so new and
 * waiting requests take the same path. The shared state is requests and updateTimer: code that
 * changes requests outside a pass has to call manageUpdateTimer afterwards, as uninit does.
 */
#include "UI/Window/WindowOpener.h"

#include "Core/Objects/ClassInfo.h"
#include "Platform/MainLoop.h"
#include "UI/View/View.h"
#include "UI/View/ViewWindow.h"

#include <cmath>

namespace dax {

namespace {

double nowSeconds()
{
    return platform::mainLoop().secondsSinceStart();
}

} // namespace

// ---------------------------------------------------------------- attributes

double CWindowOpener::waitTimeout() const
{
    // The test is for presence, so an explicit 0 is honoured and not replaced by 5.
    return attributes.find(CString("wait-timeout")) ? getAttrDouble("wait-timeout") : 5.0;
}

double CWindowOpener::updateInterval() const
{
    return attributes.find(CString("update-interval")) ? getAttrDouble("update-interval") : 0.2;
}

CString CWindowOpener::intervalTimerTag() const
{
    // The frame-paced "ui:interval-timer" ticks only under a view of a
    // window; the opener lives beside the windows, so its default ticks from
    // the main-thread loop.
    const CString& tag = getAttrString("interval-timer-tag");
    return tag.isEmpty() ? CString("ui:update-timer") : tag;
}

// ---------------------------------------------------------------- requests

void CWindowOpener::uninit()
{
    // Clearing comes first because manageUpdateTimer removes the timer only when it finds the
    // queue empty.
    requests.clear();
    // With no request left this only takes the timer down; it cannot fail.
    logAndFree(manageUpdateTimer());
    CObject::uninit();
}

ErrorChain* CWindowOpener::requestOpen(const CString& parentPath, const CString& tag, const CString& name,
    const CAttrMap& attrs, const CString& waitFor, bool showError)
{
    PopupRequest* request = nullptr;
    // A match is reused in place and keeps its turn in the queue. The name is not compared, so of
    // two waiting requests that differ only in name the later one wins.
    for (PopupRequest& r : requests)
        if (r.parent == parentPath && r.tag == tag) {
            request = &r;
            break;
        }
    if (!request)
        request = &requests.emplace_back();
    request->parent = parentPath;
    request->tag = tag;
    request->name = name;
    request->attributes = attrs;
    request->showError = showError;
    request->waitFor = waitFor;
    request->requestTime = nowSeconds();
    // Copied into the request: a later change of the attribute does not affect requests already
    // waiting.
    request->waitTimeout = waitTimeout();
    if (ErrorChain* e = onUpdateTimer())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowOpener::onUpdateTimer()
{
    // The pass works on its own list: creating a popup may queue new
    // requests, which wait for the next pass.
    std::vector<PopupRequest> pending;
    // createPopup gets a reference into pending, which stays valid even if a handler calls
    // requestOpen and makes requests grow.
    pending.swap(requests);
    std::vector<PopupRequest> kept;
    ErrorChain* error = nullptr;
    size_t i = 0;
    for (; i < pending.size(); ++i) {
        PopupRequest& r = pending[i];
        CObject* waited = r.waitFor.isEmpty() ? nullptr : findObject(r.waitFor);
        if (!waited) {
            if ((error = createPopup(r)))
                break;
            continue;
        }
        // Only a blocked request is timed; one whose window has gone is created however late. With
        // a timeout of 5, a request made at 10.0 is kept at 15.0 and silently dropped at 15.3.
        if (nowSeconds() - r.requestTime <= r.waitTimeout)
            kept.push_back(std::move(r));
    }
    // After an error i still points at the failing request, so that one is kept too; after a full
    // pass there is nothing left to move.
    for (; i < pending.size(); ++i)
        kept.push_back(std::move(pending[i]));
    // Requests queued during the pass go behind the older ones; without this step the swap below
    // would discard them.
    for (PopupRequest& r : requests)
        kept.push_back(std::move(r));
    requests.swap(kept);
    if (error)
        return DAX_PASS_ERROR_OBJ(error, getFullName());
    if (ErrorChain* e = manageUpdateTimer())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowOpener::createPopup(PopupRequest& request)
{
    auto* parentView = dynamic_cast<CView*>(findObject(request.parent));
    if (!parentView)
        return nullptr;
    CAttrMap args(request.attributes);
    CObject* popup = nullptr;
    if (ErrorChain* e = parentView->createChild(popup, request.tag, request.name, true, &args, nullptr)) {
        // An error shown on the parent view completes the request and the pass goes on; an error
        // returned ends the pass.
        if (!request.showError)
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        parentView->showError(e, CString(), true);
        return nullptr;
    }
    // Copied while popup is certain to exist: the handlers run below may destroy it, and the later
    // lookup needs the name.
    const CString popupName = popup->getFullName();
    bool isLocal = popup->getAttrBool("is-local-popup");
    if (popup->getAttrBool("is-popup-window")) {
        isLocal = true;
        if (CViewWindow* window = parentView->getWindowRenderer()) {
            CAttrMap changed;
            attrMapFindOrInsertCStr(changed, "opener").setFromText(parentView->getFullName());
            attrMapFindOrInsertCStr(changed, "popup").setFromText(popupName);
            if (ErrorChain* e = window->windowObject()->runEventWithArgs(CString("popup-changed"), changed))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    }
    CAttrMap created;
    attrMapFindOrInsertCStr(created, "is-local-popup").setInt(isLocal ? 1 : 0);
    // Read afresh: the events before may have taken the popup down.
    CObject* stillThere = findObject(popupName);
    attrMapFindOrInsertCStr(created, "window").setFromText(stillThere ? stillThere->getAttrString("window") : CString());
    attrMapFindOrInsertCStr(created, "window-tag").setFromText(request.tag);
    if (ErrorChain* e = parentView->runEventWithArgs(CString("popup-created"), created))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CWindowOpener::manageUpdateTimer()
{
    if (requests.empty()) {
        if (updateTimer) {
            // The field is cleared before destroy, so code reached from there sees no timer.
            // Unlistening needs the timer's name and therefore comes before it as well.
            CObject* timer = updateTimer;
            updateTimer = nullptr;
            unlistenObject(timer->getFullName(), CString("tick"));
            timer->destroy();
        }
        return nullptr;
    }
    if (updateTimer)
        return nullptr;
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "interval").setDouble(updateInterval());
    CObject* timer = nullptr;
    if (ErrorChain* e = createChild(timer, intervalTimerTag(), CString("update-timer"), true, &args, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Set only after createChild succeeded, so a failed creation leaves the field null and the
    // next call tries again.
    updateTimer = timer;
    listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

void CWindowOpener::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    // The event name has to equal the last argument of listenObject in manageUpdateTimer, or ticks
    // would not reach onUpdateTimer.
    classInfoSetEvent(info, "update-timer", DAX_EVENT_THUNK(CWindowOpener, onUpdateTimer));
}

} // namespace dax
