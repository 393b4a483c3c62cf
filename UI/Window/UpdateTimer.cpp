#include "UI/Window/UpdateTimer.h"

#include "Core/Objects/NotifyServer.h"
#include "UI/Window/WindowSharedData.h"

#include <cmath>
#include <limits>

namespace dax {

namespace {

// Milliseconds rounded half away from zero, held to what a period can be.
int32_t roundMilliseconds(double ms)
{
    if (!(ms >= 0.0))
        return 0; // negative or not a number: the shortest period
    const double rounded = std::round(ms);
    if (rounded >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

} // namespace

// ---------------------------------------------------------------- CUpdateTimer

void CUpdateTimer::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "fps", DAX_ATTR_THUNK(CUpdateTimer, setUpdateFPS));
    classInfoSetAttr(info, "interval", DAX_ATTR_THUNK(CUpdateTimer, setUpdateInterval));
}

ErrorChain* CUpdateTimer::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    order = getAttrInt("order-asc");
    return nullptr;
}

void CUpdateTimer::uninit()
{
    CWindowSharedData* shared = nullptr;
    if (period >= 0) {
        if (ErrorChain* e = findSharedData(shared))
            freeErrorChain(e); // the editor tree is going: its groups go with it
        if (shared)
            shared->leaveTimerGroup(this);
    }
    CObject::uninit();
}

int32_t CUpdateTimer::periodOfFps(double fps)
{
    if (!(fps >= 0.001))
        fps = 0.001;
    if (fps > 1000.0)
        fps = 1000.0;
    return roundMilliseconds(1000.0 / fps);
}

int32_t CUpdateTimer::periodOfInterval(double seconds)
{
    return roundMilliseconds(seconds * 1000.0);
}

ErrorChain* CUpdateTimer::setUpdateFPS(CAttrValue& value)
{
    if (value.isEmpty())
        return nullptr;
    if (ErrorChain* e = setPeriod(periodOfFps(value.getDouble())))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CUpdateTimer::setUpdateInterval(CAttrValue& value)
{
    if (value.isEmpty())
        return nullptr;
    if (ErrorChain* e = setPeriod(periodOfInterval(value.getDouble())))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CUpdateTimer::setPeriod(int32_t milliseconds)
{
    if (milliseconds < 2)
        milliseconds = 1;
    if (milliseconds == period)
        return nullptr;
    CWindowSharedData* shared = nullptr;
    if (ErrorChain* e = findSharedData(shared))
        return DAX_PASS_ERROR(e);
    shared->leaveTimerGroup(this);
    period = milliseconds;
    if (ErrorChain* e = shared->joinTimerGroup(this)) {
        // In no group: setting the same period again tries again.
        period = -1;
        return DAX_PASS_ERROR(e);
    }
    return nullptr;
}

ErrorChain* CUpdateTimer::fire()
{
    if (!notifyServer)
        return nullptr;
    // A listener may destroy this timer: the announcement works on a copy
    // of its name, and nothing of the timer is touched afterwards.
    const CString sender = getFullName();
    CNotifyServer* server = notifyServer;
    CAttrMap args;
    if (ErrorChain* e = server->notify(sender, "tick", args, false))
        return DAX_PASS_ERROR_OBJ(e, sender);
    return nullptr;
}

ErrorChain* CUpdateTimer::findSharedData(CWindowSharedData*& out)
{
    out = nullptr;
    return findObjectChecked(out, "ui.window-shared-data");
}

// ---------------------------------------------------------------- CUpdateTimerGroup

void CUpdateTimerGroup::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEvent(info, "system-timer-tick", DAX_EVENT_THUNK(CUpdateTimerGroup, onSystemTimerTick));
}

ErrorChain* CUpdateTimerGroup::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const int32_t interval = getAttrInt("interval");
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "interval").setDouble(double(interval) * 0.001);
    CObject* timer = nullptr;
    if (ErrorChain* e = createChild(timer, getAttrString("timer-tag"), "system-timer", true, &args, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    systemTimer.init(this, ".system-timer", emptyString, nullptr, emptyString);
    systemTimer.listen("tick", "system-timer-tick");
    return nullptr;
}

void CUpdateTimerGroup::uninit()
{
    if (auto* shared = dynamic_cast<CWindowSharedData*>(parent))
        shared->forgetTimerGroup(this);
    // Timers still here outlive the group (a tear-down of the shared data
    // frees its groups first): they are in no group from now on, and their
    // own uninit leaves nothing.
    for (int32_t i = 0; i < members.count; ++i)
        members[i]->period = -1;
    members.count = 0;
    CObject::uninit();
}

void CUpdateTimerGroup::addTimer(CUpdateTimer* timer)
{
    int32_t at = 0;
    while (at < members.count && members[at]->order > timer->order)
        ++at;
    members.append(timer);
    for (int32_t i = members.count - 1; i > at; --i)
        members[i] = members[i - 1];
    members[at] = timer;
}

namespace {

bool removeFirst(CInlineArray<CUpdateTimer*>& list, CUpdateTimer* timer)
{
    for (int32_t i = 0; i < list.count; ++i) {
        if (list[i] != timer)
            continue;
        for (int32_t j = i + 1; j < list.count; ++j)
            list[j - 1] = list[j];
        --list.count;
        return true;
    }
    return false;
}

} // namespace

void CUpdateTimerGroup::removeTimer(CUpdateTimer* timer)
{
    removeFirst(members, timer);
    if (passSnapshot) {
        removeFirst(*passSnapshot, timer);
        if (passSnapshot->count == 0)
            passSnapshot = nullptr;
    }
}

void CUpdateTimerGroup::retireAfterPass()
{
    retired = true;
}

ErrorChain* CUpdateTimerGroup::onSystemTimerTick()
{
    if (members.count == 0 || retired)
        return nullptr;
    // The timers still to fire in this pass, the last entry next: a timer
    // that leaves meanwhile is taken out of it and does not fire.
    CInlineArray<CUpdateTimer*> pass;
    pass.resize(members.count);
    for (int32_t i = 0; i < members.count; ++i)
        pass[i] = members[i];
    pass.count = members.count;
    passSnapshot = &pass;
    inPass = true;
    ErrorChain* error = nullptr;
    while (pass.count > 0) {
        CUpdateTimer* timer = pass[--pass.count];
        if (pass.count == 0)
            passSnapshot = nullptr;
        if ((error = timer->fire()) != nullptr)
            break;
    }
    passSnapshot = nullptr;
    inPass = false;
    // Destroyed from the loop later, never inside its system timer's tick.
    if (retired)
        releaseViaBridge();
    if (error)
        return DAX_PASS_ERROR_OBJ(error, getFullName());
    return nullptr;
}

} // namespace dax
