#pragma once
// CIntervalTimer (tag "ui:interval-timer"): raises "tick" at most once per
// "interval" seconds, paced by the frames of its window rather than by a
// system timer: on each "render" of the window renderer of its nearest view
// ancestor it reads the clock once. A window that does not paint does not
// tick its timers. The time is the main-thread loop's clock, so tests move
// it by hand.
//
// Ownership: a child of the tree (usually of a window renderer). Threads:
// main thread only.
#include "Core/Objects/ClassInfo.h"
#include "Core/Objects/Object.h"

namespace dax {

class CIntervalTimer : public CObject {
public:
    CIntervalTimer();

    // Binds "update-timer" to the window's "render", once the children are up.
    ErrorChain* initChilds() override;
    virtual ErrorChain* attrInterval(CAttrValue& value);
    virtual ErrorChain* onUpdateTimer();

    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetAttr(info, "interval", DAX_ATTR_THUNK(CIntervalTimer, attrInterval));
        classInfoSetEvent(info, "update-timer", DAX_EVENT_THUNK(CIntervalTimer, onUpdateTimer));
    }

    // Fields, in record order.
    double interval = 0.0;  // seconds between ticks
    int64_t lastTick = 0;   // nanoseconds on the loop's clock
};

// Makes owner's child "update-timer" from the tag or run-time template that
// owner's "interval-timer-tag" names, ticking every interval seconds, and
// routes its "tick" to owner's own "update-timer" event.
ErrorChain* createUpdateTimer(CObject* owner, double interval, CObject*& timer);

} // namespace dax
