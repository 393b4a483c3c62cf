// CAudioWrapperVST3: what waits for the main thread. The host hears from
// the instance only on its main thread. What starts on the audio thread is
// left in lock-free slots, without allocation: a PendingValue per parameter
// (the value's bits, and whether it is reported to the host as an edit or
// only kept as the value the host shows), the program of a block's last
// program point with the count of that point, the flags of a program
// report and of a state edit, and over them all the one noticesPending
// flag. deliverHostNotices hands them on, on the main thread only: the
// values to the controller, the program switched to as the host's own
// change with the values the host set after its point applied again, the
// program report, and the project marked dirty. It runs from the notice
// timer (on the host context's run loop when the host offers one, else,
// while an editor is open, a timer of the main-thread loop that rides on the
// editor's wakes) and from the host's next main-thread call.
//
// Here too: the state-write watch that marks the project once per gesture
// (an undo or redo only when it leaves the state the host holds), and the
// controller's values taken again from the parameters before a save.
//
// Ownership: the slots, the notice timer and the list of editor loops
// belong to the instance; the loops are the open editors' (each leaves the
// list as its editor closes).
// Threads: postHostValue and takeProgramPoint on the audio thread (or any
// thread that is not the main thread); the rest acts on the host's main
// thread only (the state-write and history watches return when called
// elsewhere).
#include "Audio/VST/AudioWrapperVST3.h"

#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamRegistry.h"
#include "Platform/MainLoop.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace dax {

using namespace Steinberg;
using namespace Steinberg::Vst;

void CAudioWrapperVST3::postHostValue(int32_t index, double value, bool report)
{
    if (index < 0 || index >= pendingValueCount)
        return;
    PendingValue& slot = pendingValues[index];
    slot.bits.store(std::bit_cast<uint64_t>(value), std::memory_order_relaxed);
    slot.flags.fetch_or(report ? PendingValue::kStore | PendingValue::kReport : PendingValue::kStore,
        std::memory_order_release);
    noticesPending.store(true, std::memory_order_release);
}

void CAudioWrapperVST3::takeProgramPoint(IParamValueQueue* queue, int32_t lastOffset)
{
    // The last point of the block is the program the host wants; the switch
    // itself loads a program, which the audio thread must not do. It replaces
    // a program still waiting, and what the host set after that one's point.
    const int32 c = queue->getPointCount();
    int32 offset = 0;
    ParamValue value = 0.0;
    if (!programParameter || c <= 0 || queue->getPoint(c - 1, offset, value) != kResultOk || !std::isfinite(value))
        return;
    value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    if (++programPoints == 0)
        ++programPoints;
    programPointOffset = offset < 0 ? 0 : (offset > lastOffset ? lastOffset : offset);
    const uint32_t index = uint32_t(programParameter->programIndex(value));
    pendingProgram.store((uint64_t(programPoints) << 32) | index, std::memory_order_relaxed);
    programPending.store(true, std::memory_order_release);
    noticesPending.store(true, std::memory_order_release);
}

void CAudioWrapperVST3::onStateWrite(const CAudioParam*, const void*)
{
    // The audio thread writes only the host's automation; on the main thread
    // the host's own calls run in a host change.
    if (!onMainThread() || hostChangeDepth.load(std::memory_order_relaxed) > 0)
        return;
    // The host keeps a project marked until it saves it: a gesture marks it
    // once, and an undo or redo only when it leaves the state the host
    // holds (after a change the project is marked already).
    const bool mark = historyReplays > 0 ? hostStateKept : !gestureMarked;
    hostStateKept = false;
    if (historyReplays == 0)
        gestureMarked = true;
    if (!mark)
        return;
    stateEdited.store(true, std::memory_order_release);
    noticesPending.store(true, std::memory_order_release);
}

void CAudioWrapperVST3::onHistoryReplay(bool starts)
{
    if (!onMainThread())
        return;
    historyReplays += starts ? 1 : -1;
}

void CAudioWrapperVST3::endParamEdit(CAudioParam* param, uint32_t group, uint32_t element)
{
    CAudioWrapper::endParamEdit(param, group, element);
    if (onMainThread())
        gestureMarked = false;
}

void CAudioWrapperVST3::hostHoldsState()
{
    if (!onMainThread())
        return;
    hostStateKept = true;
    gestureMarked = false;
}

void CAudioWrapperVST3::deliverHostNotices()
{
    if (!onMainThread() || !noticesPending.exchange(false, std::memory_order_acq_rel))
        return;
    deliverPendingValues();
    deliverPendingProgram();
    if (programReportPending.exchange(false, std::memory_order_acquire))
        onProgramChanged();
    // A write the user made may be undone again before this runs: the
    // project was still edited.
    if (stateEdited.exchange(false, std::memory_order_acquire))
        setDirty(true);
}

void CAudioWrapperVST3::deliverPendingValues()
{
    for (int32_t i = 0; i < pendingValueCount; ++i) {
        const uint32_t flags = pendingValues[i].flags.exchange(0, std::memory_order_acquire);
        if (!flags)
            continue;
        const double value = std::bit_cast<double>(pendingValues[i].bits.load(std::memory_order_relaxed));
        if (flags & PendingValue::kReport) {
            setHostParamValue(i, value);
        } else {
            keepHostValue(i, value);
        }
    }
}

void CAudioWrapperVST3::deliverPendingProgram()
{
    if (!programPending.exchange(false, std::memory_order_acquire) || !programParameter || !paramRegistry)
        return;
    const uint64_t program = pendingProgram.load(std::memory_order_relaxed);
    const uint32_t point = uint32_t(program >> 32);
    const int32_t before = paramRegistry->getCurrentProgram();
    {
        // The host chose the program: as its own set, nothing is echoed.
        HostChangeScope scope(*this);
        programParameter->setNormalized(programParameter->toNormalized(int32_t(uint32_t(program))));
        applyValuesAfterProgram(point);
    }
    // From now on the host's points are applied after the program already.
    programPointsApplied.store(point, std::memory_order_release);
    // It made no controller call: it rereads the values the program brought.
    if (paramRegistry->getCurrentProgram() != before)
        if (IComponentHandler* handler = getComponentHandler())
            handler->restartComponent(kParamValuesChanged);
}

void CAudioWrapperVST3::applyValuesAfterProgram(uint32_t point)
{
    // The audio thread took these after the program's point, but the
    // program came later and wrote over them. Notes of an earlier point
    // came before this program; those of a later one wait for theirs.
    for (int32_t i = 0; i < pendingValueCount; ++i) {
        CAudioParamLock lock(extParamList->params[i]->param, nullptr);
        const ValueAfterProgram after = valuesAfterProgram[i];
        if (after.point != point)
            continue;
        CAudioWrapper::applyParamEvent({0, ParamEvent::kParamChange, i, after.value});
        keepHostValue(i, after.value);
    }
}

bool CAudioWrapperVST3::takeHeldValues()
{
    // A host value read back through the plain value it was stored as may
    // differ in its last bits: no change the host could see.
    constexpr double kRoundingSlack = 1e-9;
    bool moved = false;
    for (int32_t i = 0; i < extParamList->params.count; ++i) {
        auto* p = dynamic_cast<CAudioWrapperVST3Parameter*>(parameters.getParameter(ParamID(i)));
        if (!p)
            continue;
        const double v = extParamList->params[i]->currentNormValue();
        moved = moved || std::fabs(v - p->getNormalized()) > kRoundingSlack;
        p->setNormalizedQuietly(v);
    }
    if (programParameter && paramRegistry) {
        const ParamValue v = programParameter->toNormalized(paramRegistry->getCurrentProgram());
        moved = moved || v != programParameter->getNormalized();
        programParameter->setNormalizedQuietly(v);
    }
    return moved;
}

void CAudioWrapperVST3::moveNoticeTimer(VSTRunLoop* loop)
{
    if (noticeLoop == loop)
        return;
    if (noticeLoop)
        noticeLoop->removeTimer(this);
    noticeLoop = loop && loop->addTimer(this, kNoticePeriodMs) ? loop : nullptr;
}

void CAudioWrapperVST3::editorLoopJoined(VSTRunLoop* loop)
{
    if (!loop || std::find(editorLoops.begin(), editorLoops.end(), loop) != editorLoops.end())
        return;
    editorLoops.push_back(loop);
    // A notice timer on the host context's loop stays there. Else, while an
    // editor is open, the main-thread loop runs on the host's loop, which it
    // wakes once a frame: the notices ride on those wakes instead of waking
    // the host on a clock of their own.
    if (noticeLoop == nullptr && noticeTick == 0) {
        const double period = kNoticePeriodMs * 0.001;
        auto tick = [](void* self) { static_cast<CAudioWrapperVST3*>(self)->deliverHostNotices(); };
        if (platform::mainLoop().installTimer(period, period, tick, this, noticeTick) != 0)
            noticeTick = 0;
    }
}

void CAudioWrapperVST3::editorLoopLeft(VSTRunLoop* loop)
{
    auto it = std::find(editorLoops.begin(), editorLoops.end(), loop);
    if (it == editorLoops.end())
        return;
    editorLoops.erase(it);
    if (!editorLoops.empty())
        return;
    stopNoticeTick();
    deliverHostNotices();
}

void CAudioWrapperVST3::stopNoticeTick()
{
    platform::mainLoop().removeTimer(noticeTick);
    noticeTick = 0;
}

} // namespace dax
