// CAudioWrapper: the hand-over from the tree heard to its spare. A change of
// the project's hand-over parameters while the host plays is not made in
// the tree heard (remaking its path would cost the callback that carries
// it): the spare starts afresh with the new settings a part per sub-block,
// then runs the host's input beside the tree heard, unheard, until it has
// settled, then the two trees' outputs crossfade and the spare becomes the
// tree heard. A callback costs the two trees' blocks at most, and the spare
// runs no input twice. The state of a hand-over (HandOverState) and its
// phases live here: the key of the settings, the start and retargeting, the
// fresh start, the warm-up, the crossfade and the swap. A whole set of
// values (a program, a host's state) is handed over in the same way, the
// tree heard held to every value it has but those changed on their own
// after the set.
//
// Ownership: the wrapper owns both trees; this only moves them between the
// roles of tree heard and spare.
//
// Threads: the audio thread only (runSubBlock); start and stop of
// processing reset the state while no block runs.
#include "Audio/AudioWrapper.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/ParamUpdateQueue.h"
#include "Audio/Processes/ModRouter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dax {

bool HandOverKey::operator==(const HandOverKey& other) const
{
    // NaN equals NaN here: a key holding one must still equal itself, or
    // every callback would start the spare afresh again.
    const auto same = [](double a, double b) { return a == b || (a != a && b != b); };
    return wholeSet == other.wholeSet && count == other.count && std::equal(values, values + count, other.values, same);
}

void CAudioWrapper::readHandOverKey(HandOverKey& key) const
{
    key.count = 0;
    key.wholeSet = treeContext.paramCollector->lastWholeSetChange;
    for (int32_t p = 0; p < handOverParamCount; ++p) {
        const CAudioParamStorage& s = handOverParams[p]->audioStorage;
        const double* v = s.getGroup(0);
        const int32_t n = v ? std::min(s.getElementCount(0) * s.esize, kHandOverKeyValues - key.count - 1) : 0;
        key.values[key.count++] = double(n);
        for (int32_t j = 0; j < n; ++j)
            key.values[key.count++] = v[j];
    }
}

void CAudioWrapper::followHandOverSettings()
{
    HandOverKey key;
    readHandOverKey(key);
    // A whole set of values that came after those the tree heard took
    // (a program, a state) is not taken in it, whatever the phase: it plays
    // on with what it has (remaking its bands would cost the callback that
    // carries the set, and switch them in place), and the spare takes the
    // set over.
    if (key.wholeSet != handOver.heard.wholeSet)
        mainContext->freezeWhole(key.wholeSet);
    switch (handOver.phase) {
    case HandOverState::Phase::idle:
        if (!(key == handOver.heard))
            startHandOver(key);
        break;
    case HandOverState::Phase::startingAfresh:
        // Back to what the tree heard has: it plays on and takes again
        // whatever else changed meanwhile; another target starts the
        // spare again (it has run no input yet, so this costs little time).
        if (key == handOver.heard)
            cancelHandOver();
        else if (!(key == handOver.target))
            startHandOver(key);
        break;
    case HandOverState::Phase::warmingUp:
        // Another target waits for this hand-over's end, the spare held to
        // the hand-over settings it runs with (it takes every other change
        // as the tree heard does): starting it again at every change
        // would let a stream of changes keep each of them from being heard
        // for as long as the stream lasts. The newest is taken once the
        // spare is heard.
        if (key == handOver.heard)
            cancelHandOver();
        else if (!(key == handOver.target))
            holdSpare(key);
        break;
    case HandOverState::Phase::crossfading:
        // Both trees are heard: the change waits for the crossfade's end.
        if (!(key == handOver.target))
            holdSpare(key);
        break;
    }
}

void CAudioWrapper::holdSpare(const HandOverKey& key)
{
    // The spare waits with the settings it was started with, and with the
    // values it has when a whole set came after them.
    spareContext->freeze();
    if (key.wholeSet != handOver.target.wholeSet)
        spareContext->freezeWhole(key.wholeSet);
}

void CAudioWrapper::startHandOver(const HandOverKey& key)
{
    // The tree heard plays on with what it has; the spare starts afresh
    // over the next sub-blocks (cleared, every setting taken whole), then
    // runs the host's input from there on.
    mainContext->freeze();
    spareContext->release();
    handOver.target = key;
    handOver.phase = HandOverState::Phase::startingAfresh;
    // A new pass: every process starts afresh with what this change
    // brings, also those a pass cut short had started already.
    if (++handOver.settingsPass == 0)
        handOver.settingsPass = 1;
}

bool CAudioWrapper::holdsHandOverEvent(const ParamEvent& event)
{
    // Only while the spare starts afresh: the settings it takes then are
    // read as it reaches each process, so a newer value would start it
    // again. Later (warming up, faded in) the spare is held to its settings
    // and the change waits for the hand-over's end by itself.
    if (handOver.phase != HandOverState::Phase::startingAfresh || event.kind != ParamEvent::kParamChange ||
        !extParamList || event.index < 0 || event.index >= extParamList->params.count)
        return false;
    const CAudioParam* param = extParamList->params[event.index]->param;
    if (!param || std::find(handOverParams, handOverParams + handOverParamCount, param) ==
            handOverParams + handOverParamCount)
        return false;
    int32_t k = 0;
    while (k < handOver.heldCount && handOver.held[k].index != event.index)
        ++k;
    if (k == kMaxHandOverParams)
        return false;
    handOver.held[k] = event;
    handOver.heldAfterQueue[k] = handOver.heldQueue != nullptr;
    handOver.heldCount = std::max(handOver.heldCount, k + 1);
    return true;
}

bool CAudioWrapper::holdsHandOverQueue(ParamUpdateQueue* queue)
{
    // What comes after a held change waits behind it, in its order, also
    // while the held changes are let go a part per sub-block.
    if (!handOver.heldQueue) {
        bool retargets = false;
        for (const ParamUpdateQueueNode* n = queue->head; n && !retargets; n = n->next)
            retargets = n->inWholeSet ||
                std::find(handOverParams, handOverParams + handOverParamCount, n->parameter) !=
                    handOverParams + handOverParamCount;
        if (!retargets || handOver.phase != HandOverState::Phase::startingAfresh)
            return false;
    }
    // Automation held so far that the queue writes again (a program's
    // Oversampling) is older than it: the queue's value stands, as it does
    // on the editor's side.
    for (int32_t k = 0; k < handOver.heldCount;) {
        const CAudioParam* param = extParamList->params[handOver.held[k].index]->param;
        bool written = false;
        for (const ParamUpdateQueueNode* n = queue->head; n && !written; n = n->next)
            written = n->parameter == param;
        if (written) {
            --handOver.heldCount;
            handOver.held[k] = handOver.held[handOver.heldCount];
            handOver.heldAfterQueue[k] = handOver.heldAfterQueue[handOver.heldCount];
        } else {
            ++k;
        }
    }
    if (!handOver.heldQueue) {
        handOver.heldQueue = queue;
        handOver.heldQueueNodes = 0;
        for (const ParamUpdateQueueNode* n = queue->head; n; n = n->next)
            ++handOver.heldQueueNodes;
        return true;
    }
    handOver.heldQueue->appendAll(*queue);
    delete queue;
    return true;
}

void CAudioWrapper::applyHeldEvents(bool afterQueue)
{
    for (int32_t k = 0; k < handOver.heldCount;) {
        if (handOver.heldAfterQueue[k] != afterQueue) {
            ++k;
            continue;
        }
        const ParamEvent event = handOver.held[k];
        --handOver.heldCount;
        handOver.held[k] = handOver.held[handOver.heldCount];
        handOver.heldAfterQueue[k] = handOver.heldAfterQueue[handOver.heldCount];
        applyParamEvent(event);
    }
}

void CAudioWrapper::releaseHeldChanges(bool all)
{
    applyHeldEvents(false);
    if (ParamUpdateQueue* queue = handOver.heldQueue) {
        // A stream of sets came one per block while the spare started
        // afresh: written all at once they would cost one callback as many
        // blocks' worth. Twice the first queue's nodes per sub-block lets
        // them go faster than they come.
        ParamUpdateQueue part;
        int32_t budget = all ? std::numeric_limits<int32_t>::max() : std::max(2 * handOver.heldQueueNodes, 1);
        while (queue->head && budget-- > 0) {
            ParamUpdateQueueNode* n = queue->head;
            queue->head = n->next;
            n->next = nullptr;
            part.append(n);
        }
        if (!queue->head) {
            queue->tail = nullptr;
            delete queue;
            handOver.heldQueue = nullptr;
        }
        treeContext.paramCollector->applyQueuedUpdates(&part);
        paramUpdateQueueFree(&part);
    }
    if (!handOver.heldQueue)
        applyHeldEvents(true);
}

void CAudioWrapper::startSpareAfresh(int32_t n)
{
    // This runs no signal, so it is spread evenly: a whole tree cleared and
    // taking every setting (a regroup remakes every band's modules) costs
    // several of its blocks.
    int32_t budget = std::max(n, kMinFreshStartSteps);
    env->isCatchingUp = true;
    const bool started = spareTree->startAfresh(handOver.settingsPass, budget) &&
        spareOutputTree->startAfresh(handOver.settingsPass, budget);
    env->isCatchingUp = false;
    if (!started)
        return;
    handOver.phase = HandOverState::Phase::warmingUp;
    handOver.settling = true;
    handOver.ran = 0;
    // What the host automated and the queue brought meanwhile is taken
    // from now on: the spare, started, is held to its settings from the
    // next sub-block on, and the newest follows once it is heard.
    releaseHeldChanges(false);
}

void CAudioWrapper::cancelHandOver()
{
    mainContext->release();
    spareContext->freezeHandOverOnly();
    handOver.phase = HandOverState::Phase::idle;
    releaseHeldChanges(false);
}

bool CAudioWrapper::spareRunsHostInput() const
{
    return handOver.phase == HandOverState::Phase::crossfading ||
        (handOver.phase == HandOverState::Phase::warmingUp && !handOver.settling);
}

void CAudioWrapper::warmUpSpare(int32_t n)
{
    // Its outputs are dropped and its meters stay quiet until it has run
    // the latency and the settle time: then the delays that carry its
    // signal hold none of its ramp, and its filters have settled.
    env->isCatchingUp = true;
    env->isOutputRestarted = false;
    if (handOver.settling) {
        // Its first block pays for its first plan of blocks and cold
        // memory: it runs only the end of this sub-block, kept in the
        // history, and the host's blocks from the next one on.
        handOver.settling = false;
        const int32_t k = std::min(n, kSettlingSlice);
        const int64_t from = catchUp.written - k;
        runHistorySlice(spareTree, spareInput, spareOutputTree, from, k, from, true);
        handOver.ran = k;
    } else {
        spareTree->process();
        if (spareOutputTree->gatherProcessInputs())
            spareOutputTree->releaseProcessInputs();
        handOver.ran += n;
    }
    // A path the spare prepared anew by itself (a change no hand-over
    // parameter names) starts empty: it runs the settle time again before
    // it is heard.
    if (env->isOutputRestarted)
        handOver.ran = std::min<int64_t>(handOver.ran, catchUpRampLength());
    env->isOutputRestarted = false;
    env->isCatchingUp = false;
    if (handOver.ran < catchUp.span)
        return;
    // From the next sub-block on both trees are heard, the spare too held
    // to its hand-over settings while it is faded in.
    spareContext->freeze();
    handOver.phase = HandOverState::Phase::crossfading;
    handOver.fadeAt = 0;
    handOver.fadeLength = std::max(int32_t(kHandOverFadeSeconds * env->sampleRate), 1);
}

void CAudioWrapper::shareInputsWithSpare(int32_t n)
{
    // The spare runs the same input blocks as the tree heard, taken before
    // that tree's block lets go of them; while its first samples rise along
    // the ramp, copies that rise.
    const int32_t ramp = catchUpRampLength();
    const int64_t at = handOver.ran;
    for (int32_t i = 0; i < inputChannelCount && i < kMaxChannelCodes; ++i) {
        const ChannelDesc* from = mainInput->slotTable[i];
        double* block = from ? from->block : nullptr;
        if (!block)
            continue;
        if (at >= ramp) {
            retainRefBlock(block);
            setInputSlotOf(spareInput, i, block);
            continue;
        }
        double* __restrict rising = allocSampleBlock(treeContext.poolRow, n);
        for (int32_t j = 0; j < n; ++j)
            rising[j] = block[j] * catchUpRampGain(at + j, ramp);
        setInputSlotOf(spareInput, i, rising);
    }
    spareInput->blockLength = n;
}

void CAudioWrapper::mixSpareOutputs(int32_t n)
{
    // The spare's meters stay quiet: what they would measure the tree heard
    // measures.
    env->isCatchingUp = true;
    spareTree->process();
    env->isCatchingUp = false;
    // The host's outputs are the tree heard's, faded out along a raised
    // cosine, and the spare's, faded in.
    const bool gathered = outputTree->gatherProcessInputs();
    const bool spareGathered = spareOutputTree->gatherProcessInputs();
    ProcessPort* port = gathered ? getProcessPort(outputTree, 0) : nullptr;
    ProcessPort* sparePort = spareGathered ? getProcessPort(spareOutputTree, 0) : nullptr;
    const int32_t at = handOver.fadeAt, length = handOver.fadeLength;
    for (int32_t c = 0; port && c < port->channelCount; ++c) {
        ChannelDesc* heard = port->channelPtrs[c];
        if (!heard || !heard->block)
            continue;
        const double* other = nullptr;
        for (int32_t d = 0; sparePort && d < sparePort->channelCount; ++d) {
            const ChannelDesc* s = sparePort->channelPtrs[d];
            if (s && s->block && port->channels[c].code == sparePort->channels[d].code)
                other = s->block;
        }
        double* __restrict out = allocSampleBlock(treeContext.poolRow, n);
        const double* a = heard->block;
        for (int32_t j = 0; j < n; ++j) {
            const double w = at + j >= length ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * double(at + j) / double(length));
            out[j] = (1.0 - w) * a[j] + w * (other ? other[j] : 0.0);
        }
        releaseRefBlock(heard->block);
        heard->block = out;
    }
    if (spareGathered)
        spareOutputTree->releaseProcessInputs();
    // writeHostOutputs writes the mixed blocks from the output process as
    // gathered here, without gathering it again.
    outputTreeGathered = gathered;
    handOver.fadeAt += n;
}

void CAudioWrapper::swapTrees()
{
    std::swap(mainTree, spareTree);
    std::swap(mainInput, spareInput);
    std::swap(outputTree, spareOutputTree);
    std::swap(mainContext, spareContext);
    modOutput = dynamic_cast<CModOutput*>(outputTree);
    // The tree heard now takes changes again, unless a whole set of values
    // came while it warmed up or was faded in: it keeps what it has for the
    // hand-over that follows at once. The other waits, frozen, for the next
    // one.
    if (!mainContext->isFrozenWhole)
        mainContext->release();
    spareContext->freezeHandOverOnly();
    handOver.heard = handOver.target;
    handOver.phase = HandOverState::Phase::idle;
}

} // namespace dax
