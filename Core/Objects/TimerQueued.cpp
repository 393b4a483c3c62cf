#include "Core/Objects/TimerQueued.h"

#include "Core/Text/NumberText.h"
#include "Platform/MainLoop.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Runs "tick" on the loop thread; a listener's failure is logged and the
// timer keeps running.
void timerQueuedProc(void* context)
{
    auto* timer = static_cast<CTimerQueued*>(context);
    logAndFree(timer->notifyListeners("tick", false));
}

// The same period within the rounding of one double.
bool samePeriod(double a, double b)
{
    return std::fabs(b - a) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

} // namespace

void CTimerQueued::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "fps", DAX_ATTR_THUNK(CTimerQueued, setFps));
    classInfoSetAttr(info, "interval", DAX_ATTR_THUNK(CTimerQueued, setInterval));
    classInfoSetAttr(info, "is-high-precision", DAX_ATTR_THUNK(CTimerQueued, setHighPrecision));
}

CTimerQueued::~CTimerQueued()
{
    // An object is uninitialised before it is freed; this only guards
    // against a loop calling into freed memory should that ever be skipped.
    stopTimer();
}

void CTimerQueued::uninit()
{
    stopTimer();
    CObject::uninit();
}

ErrorChain* CTimerQueued::setFps(CAttrValue& value)
{
    const double fps = value.getDouble();
    // At most 1000 ticks a second, at least one every 1000 seconds.
    const double period = fps < 0.001 ? 1000.0 : 1.0 / std::min(fps, 1000.0);
    return applyPeriod(period);
}

ErrorChain* CTimerQueued::setInterval(CAttrValue& value)
{
    return applyPeriod(std::max(0.001, value.getDouble()));
}

ErrorChain* CTimerQueued::setHighPrecision(CAttrValue&)
{
    return nullptr;
}

ErrorChain* CTimerQueued::applyPeriod(double period)
{
    if (samePeriod(interval, period))
        return nullptr;
    interval = period;
    if (ErrorChain* e = initTimer())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CTimerQueued::initTimer()
{
    platform::MainLoop& loop = platform::mainLoop();
    if (installed) {
        loop.removeTimer(timerRef);
        installed = false;
    }
    if (!(interval > 0.0))
        return nullptr;
    timerProc = timerQueuedProc;
    const int16_t status = int16_t(loop.installTimer(interval, interval, timerProc, this, timerRef));
    if (status == 0) {
        installed = true;
        return nullptr;
    }
    return createError(nullptr, __FILE__, __LINE__, getFullName(),
                       "@daxstr_CTimerQueued_initTimer_createTimer Timer creation error %1.",
                       strConstructFromInt(status));
}

void CTimerQueued::stopTimer()
{
    if (!installed)
        return;
    platform::mainLoop().removeTimer(timerRef);
    installed = false;
}

} // namespace dax
