/*
 * Converts chosen channel pairs between left/right and mid/side and hands the remaining channels
 * on as shared blocks. update() turns the parameters into two index lists, coded pairs and
 * pass-through channels, and picks the kernel; process() only walks these lists. The lists hold
 * positions in port 0, so they are rebuilt whenever the inputs are prepared again.
 */
#include "Audio/Processes/ModMSCoder.h"

#include "Audio/AudioParamStorage.h"

namespace dax {

void msEncode(const double* __restrict left, const double* __restrict right, double* __restrict mid,
    double* __restrict side, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // Half the difference is formed once and serves both outputs. Left 1.0 and right 0.5 give
        // h = 0.25, so mid = 0.75 and side = 0.25; msDecode() returns 1.0 and 0.5 from these.
        const double h = (right[i] - left[i]) * -0.5;
        mid[i] = right[i] + h;
        side[i] = h;
    }
}

void msDecode(const double* __restrict mid, const double* __restrict side, double* __restrict left,
    double* __restrict right, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        left[i] = side[i] + mid[i];
        right[i] = mid[i] - side[i];
    }
}

CAudioProcessBase* CModMSCoderDef::createProcess()
{
    return new CModMSCoder();
}

void CModMSCoder::bindParams()
{
    bindParamAlloc(this, 0, pairsParam, &pairsChanged);
    bindParamAlloc(this, 1, modeParam, &modeChanged);
    bindParamAlloc(this, 2, bypassParam, &bypassChanged);
}

void CModMSCoder::update()
{
    if (inputsReprepared)
        passInputFormat();
    if (pairsChanged || bypassChanged || inputsReprepared)
        rebuildPairs();
    // The null test makes the first update choose a kernel even if the mode was never reported as
    // changed.
    if (modeChanged || !kernel) {
        const int32_t m = paramValueToId(readParamValue(modeParam, 0, 0, 0.0));
        kernel = m != 0 ? &msDecode : &msEncode;
    }
}

void CModMSCoder::rebuildPairs()
{
    ProcessPort* port0 = getProcessPort(this, 0);
    pairCount = 0;
    passCount = 0;
    bool paired[kMaxPortChannels] = {};
    const bool bypassed = readParamValue(bypassParam, groupIndex, elementIndex, 0.0) >= 0.5;
    const CAudioParamStorage* p = pairsParam;
    // Under bypass the loop does not run, no channel is marked as paired, and the list below
    // passes them all through.
    for (int32_t i = 0; i < port0->channelCount && !bypassed; ++i) {
        const int32_t kind = port0->channels[i].code;
        if (!p || !p->isDefined || p->groupCount < 1 || kind >= p->getElementCount(0))
            continue;
        const int32_t number = paramValueToId(p->getGroup(0)[size_t(kind) * size_t(p->esize)]);
        if (number == 0)
            continue;
        Pair* pair = nullptr;
        for (int32_t k = 0; k < pairCount; ++k)
            if (pairs[k].number == number - 1)
                pair = &pairs[k];
        // The first channel with a number opens the pair and the second completes it. With numbers
        // 1, 1, 1 the third finds a full pair, stays unmarked and passes through.
        if (!pair) {
            if (pairCount < kMaxPortChannels)
                pairs[pairCount++] = Pair {number - 1, i, -1};
        } else if (pair->second < 0) {
            pair->second = i;
            paired[pair->first] = paired[i] = true;
        }
    }
    // Pairs left with one channel are squeezed out in place; that channel was never marked in
    // paired, so it lands in passThrough.
    int32_t complete = 0;
    for (int32_t k = 0; k < pairCount; ++k)
        if (pairs[k].second >= 0)
            pairs[complete++] = pairs[k];
    pairCount = complete;
    for (int32_t i = 0; i < port0->channelCount; ++i)
        if (!paired[i])
            passThrough[passCount++] = i;
}

void CModMSCoder::process()
{
    if (!gatherProcessInputs())
        return;
    ProcessPort* port0 = getProcessPort(this, 0);
    for (int32_t k = 0; k < passCount; ++k) {
        const int32_t i = passThrough[k];
        if (i >= port0->channelCount || !port0->channelPtrs[i] || !port0->channelPtrs[i]->block)
            continue;
        double* block = port0->channelPtrs[i]->block;
        retainRefBlock(block);
        deliverBlock(port0->channels[i].code, block);
    }
    for (int32_t k = 0; k < pairCount; ++k) {
        const Pair& pair = pairs[k];
        if (pair.first >= port0->channelCount || pair.second >= port0->channelCount)
            continue;
        const double* a = port0->channelPtrs[pair.first]->block;
        const double* b = port0->channelPtrs[pair.second]->block;
        if (!a || !b)
            continue;
        // The outputs need fresh blocks: the kernels' pointers are declared __restrict, so they
        // must not overlap the inputs, which other readers may share.
        double* first = allocSampleBlock(poolRow, blockLength);
        double* second = allocSampleBlock(poolRow, blockLength);
        kernel(a, b, first, second, blockLength);
        deliverBlock(port0->channels[pair.first].code, first);
        deliverBlock(port0->channels[pair.second].code, second);
    }
    releaseProcessInputs();
}

} // namespace dax
