// CAudioWrapper: the hand-over from the tree heard to its spare. A change of
// the project's hand-over parameters while the host plays is not made in
// the tree heard (remaking its path would cost the callback that carries
// it): the spare starts afresh with the new settings a part per sub-block,
// runs the kept input up to the present a share per sub-block, then the two
// trees' outputs crossfade and the spare becomes the tree heard. The state
// of a hand-over (HandOverState) and its phases live here: the key of the
// settings, the start and retargeting, the fresh start, the catch-up, the
// crossfade and the swap.
//
// Ownership: the wrapper owns both trees; this only moves them between the
// roles of tree heard and spare.
//
// Threads: the audio thread only (runSubBlock); start and stop of
// processing reset the state while no block runs.
#include "Audio/AudioWrapper.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/ModRouter.h"

#include <algorithm>
#include <cmath>

namespace dax {

bool HandOverKey::operator==(const HandOverKey& other) const
{
    return count == other.count && std::equal(values, values + count, other.values);
}

void CAudioWrapper::readHandOverKey(HandOverKey& key) const
{
    key.count = 0;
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
    switch (handOver.phase) {
    case HandOverState::Phase::idle:
        if (!(key == handOver.heard))
            startHandOver(key);
        break;
    case HandOverState::Phase::startingAfresh:
    case HandOverState::Phase::catchingUp:
        // Back to what the tree heard has: it plays on and takes again
        // whatever else changed meanwhile; another target starts the
        // spare again.
        if (key == handOver.heard)
            cancelHandOver();
        else if (!(key == handOver.target))
            startHandOver(key);
        break;
    case HandOverState::Phase::crossfading:
        // Both trees are heard: the change waits for the crossfade's end.
        break;
    }
}

void CAudioWrapper::startHandOver(const HandOverKey& key)
{
    // The tree heard plays on with what it has; the spare starts afresh
    // over the next sub-blocks (cleared, every setting taken whole), then
    // runs the history from the span before the present.
    mainContext->isFrozen = true;
    spareContext->isFrozen = false;
    handOver.target = key;
    handOver.phase = HandOverState::Phase::startingAfresh;
    // A new pass: every process starts afresh with what this change
    // brings, also those a pass cut short had started already.
    if (++handOver.settingsPass == 0)
        handOver.settingsPass = 1;
}

void CAudioWrapper::startSpareAfresh(int32_t n)
{
    // This runs no signal, so it is spread evenly: a whole tree cleared and
    // taking every setting (a regroup remakes every band's modules) costs
    // several of its blocks.
    int32_t budget = std::max(2 * n, kMinFreshStartSteps);
    env->isCatchingUp = true;
    const bool started = spareTree->startAfresh(handOver.settingsPass, budget) &&
        spareOutputTree->startAfresh(handOver.settingsPass, budget);
    env->isCatchingUp = false;
    if (!started)
        return;
    // Its history starts the span before the end of this sub-block.
    handOver.phase = HandOverState::Phase::catchingUp;
    handOver.settling = true;
    handOver.start = catchUp.written - catchUp.span;
    handOver.read = handOver.start;
    handOver.rampsIn = catchUp.filled >= catchUp.span;
}

void CAudioWrapper::cancelHandOver()
{
    mainContext->isFrozen = false;
    spareContext->isFrozen = true;
    handOver.phase = HandOverState::Phase::idle;
}

void CAudioWrapper::catchUpSpare(int32_t n)
{
    // A share larger than the sub-block: the spare gains on the host by
    // three quarters of it in each, so the callback costs the tree heard's
    // block and not two of the spare's. Its first slice after the fresh
    // start still pays what a first block makes (its first plan of blocks,
    // cold memory): it runs the shortest slice then.
    int64_t budget = int64_t(n) + std::max<int64_t>(n * 3 / 4, 48);
    if (handOver.settling) {
        handOver.settling = false;
        budget = std::min<int64_t>(n, kSettlingSlice);
    }
    env->isCatchingUp = true;
    while (budget > 0 && handOver.read < catchUp.written) {
        const int32_t k =
            int32_t(std::min<int64_t>({int64_t(kMaxSubBlock), catchUp.written - handOver.read, budget}));
        runHistorySlice(spareTree, spareInput, spareOutputTree, handOver.read, k, handOver.start, handOver.rampsIn);
        handOver.read += k;
        budget -= k;
    }
    env->isCatchingUp = false;
    if (handOver.read < catchUp.written)
        return;
    // Level with the host: from the next sub-block on both trees run the
    // host's input, the spare too held to its settings while it is faded in.
    spareContext->isFrozen = true;
    handOver.phase = HandOverState::Phase::crossfading;
    handOver.fadeAt = 0;
    handOver.fadeLength = std::max(int32_t(kHandOverFadeSeconds * env->sampleRate), 1);
}

void CAudioWrapper::shareInputsWithSpare(int32_t n)
{
    // The spare runs the same input blocks as the tree heard, taken before
    // that tree's block lets go of them.
    for (int32_t i = 0; i < inputChannelCount && i < kMaxChannelCodes; ++i) {
        const ChannelDesc* from = mainInput->slotTable[i];
        double* block = from ? from->block : nullptr;
        if (!block)
            continue;
        retainRefBlock(block);
        setInputSlotOf(spareInput, i, block);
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
    // The tree heard now takes changes again; the other waits, frozen,
    // for the next hand-over.
    mainContext->isFrozen = false;
    spareContext->isFrozen = true;
    handOver.heard = handOver.target;
    handOver.phase = HandOverState::Phase::idle;
}

} // namespace dax
