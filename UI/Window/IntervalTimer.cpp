/*
 * Turns a window's "render" events into a paced "tick". At start-up the timer looks up its parents
 * for a view and listens to that view's window; each render then compares the loop's clock with
 * the last tick. createUpdateTimer builds such a timer under an owner and listens to its tick.
 */
#include "UI/Window/IntervalTimer.h"

#include "Core/Objects/AttrMap.h"
#include "Core/System/Log.h"
#include "Platform/MainLoop.h"
#include "UI/View/View.h"
#include "UI/View/ViewWindow.h"

#include <cmath>

namespace dax {

namespace {
int64_t clockNanoseconds()
{
    return int64_t(std::llround(platform::mainLoop().now() * 1e9));
}
} // namespace

// Counting starts at construction, so the first tick also waits a full interval.
CIntervalTimer::CIntervalTimer() : lastTick(clockNanoseconds()) {}

ErrorChain* CIntervalTimer::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CView* view = nullptr;
    for (CObject* p = parent; p && !view; p = p->parent)
        view = dynamic_cast<CView*>(p);
    // Without a view among its ancestors the timer stays unbound, and this is not an error.
    if (!view)
        return nullptr;
    if (CViewWindow* window = view->getWindowRenderer())
        listenObject(window->windowObject()->getFullName(), CString("render"), CString("update-timer"));
    else
        writeObjectLogLine(getFullName(), "No parent CView for the interval timer!");
    return nullptr;
}

ErrorChain* CIntervalTimer::attrInterval(CAttrValue& value)
{
    const double d = value.getDouble();
    // NaN and infinities become 0, and with 0 every render ticks.
    interval = std::isfinite(d) ? d : 0.0;
    return nullptr;
}

ErrorChain* CIntervalTimer::onUpdateTimer()
{
    const int64_t now = clockNanoseconds();
    // With interval 0.5, renders at 0.4 s and 0.6 s after the last tick give one tick at 0.6 s;
    // the next is due at 1.1 s, because lateness is not made up.
    if (double(now - lastTick) * 1e-9 < interval)
        return nullptr;
    // Set before the listeners run, so a failing listener does not cause another tick on the next
    // render.
    lastTick = now;
    if (ErrorChain* e = notifyListeners(CString("tick"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* createUpdateTimer(CObject* owner, double interval, CObject*& timer)
{
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "interval").setDouble(interval);
    DAX_TRY(owner->createChild(
        timer, owner->getAttrString("interval-timer-tag"), CString("update-timer"), false, &attrs, nullptr));
    owner->listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

} // namespace dax
