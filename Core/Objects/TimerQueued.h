#pragma once
// CTimerQueued (tag "core:timer") runs its event "tick" at a steady rate on
// the main-thread loop. The rate comes from "fps" (ticks a second, at most
// 1000) or "interval" (seconds, at least 0.001); setting either installs a
// repeating timer, and a later change of the period replaces it. Objects that
// want periodic work listen to "tick".
#include "Core/Objects/Object.h"

namespace dax {

class CTimerQueued : public CObject {
public:
    CTimerQueued() = default;
    ~CTimerQueued() override;

    // Removes the timer, then the object's own tear-down.
    void uninit() override;

    // Attribute handlers of "fps", "interval" and "is-high-precision".
    virtual ErrorChain* setFps(CAttrValue& value);
    virtual ErrorChain* setInterval(CAttrValue& value);
    virtual ErrorChain* setHighPrecision(CAttrValue& value);

    // (Re)installs the timer for the current interval; none while it is 0
    // or less.
    ErrorChain* initTimer();
    // Removes the installed timer, if any.
    void stopTimer();

    static void initClassInfo(CClassInfo& info);

    // Current period in seconds; 0 until set.
    double interval = 0.0;
    bool installed = false;
    // The loop's callback and the identity of the installed timer.
    void (*timerProc)(void* context) = nullptr;
    uint64_t timerRef = 0;

private:
    ErrorChain* applyPeriod(double period);
};

} // namespace dax
