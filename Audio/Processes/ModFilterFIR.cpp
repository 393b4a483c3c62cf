/*
 * Designs FIR kernels with filter generators and runs each channel through them by direct form,
 * partitioned convolution or both. update() calls design(), which compares the design's inputs
 * with the last ones and either restarts the kept kernel or generates stages, folds them into one
 * kernel and splits it between the two forms. process() follows the hasDirect and hasConvolver
 * flags that step leaves; a channel with neither passes its input on. kernelTaps may point into a
 * block held by stageList, so the kernel is dropped before the stages are cleared.
 */
#include "Audio/Processes/ModFilterFIR.h"

#include "Audio/AudioParamStorage.h"

#include <algorithm>
#include <cstring>

namespace dax {

namespace {

constexpr int32_t kDirectTaps = 64;
constexpr int32_t kMinLatencyExponent = 4; // partitions of 16 samples
constexpr int32_t kMaxLatencyExponent = 14; // partitions of 16384 samples
constexpr double kFixedDesignRate = 44100.0;

// A pool block of at least count samples, keeping the one held when large
// enough.
void ensureSamples(AudioPoolRow* row, double*& block, int32_t count)
{
    // Capacity is in bytes. A larger block is kept as it is, so a redesign with fewer taps
    // allocates nothing.
    if (block && audioBlockHeader(block)->capacity >= count * int32_t(sizeof(double)))
        return;
    if (block)
        releaseRefBlock(block);
    block = allocSampleBlock(row, count);
}

void releaseBlock(double*& block)
{
    if (block)
        releaseRefBlock(block);
    block = nullptr;
}

void growTo(CInlineArray<double>& array, int32_t count)
{
    // Storage only grows, and count alone shrinks, so repeated designs reuse the same memory.
    if (count > array.capacity)
        array.resize(count);
    array.count = count;
}

} // namespace

CAudioProcessBase* CModFilterFIRDef::createProcess()
{
    return new CModFilterFIR();
}

// The history is a ring of T samples stored twice, so that the last T samples can be read in one
// piece, newest first, without wrapping. With T = 4 a sample at position 1 goes to h[1] and h[5],
// and the window is h[1] to h[4]; the next sample goes to position 0. With add set, the result is
// summed onto what out already holds.
void runDirectFIR(DirectFIR& fir, const double* in, double* out, int32_t count, bool add)
{
    const int32_t T = fir.tapCount;
    if (count <= 0)
        return;
    if (T <= 0) {
        if (!add)
            std::fill(out, out + count, 0.0);
        return;
    }
    double* __restrict h = fir.history;
    const double* __restrict taps = fir.taps;
    // The first block after a set-up or reset fills the history with its first sample, as if the
    // input had held that value all along; a history of zeros would make the filter answer a jump.
    if (fir.prime) {
        fir.prime = false;
        std::fill(h, h + 2 * T, in[0]);
        fir.position = T - 1;
    }
    int32_t pos = fir.position;
    for (int32_t i = 0; i < count; ++i) {
        const double x = in[i];
        h[pos] = x;
        h[pos + T] = x;
        const double* __restrict w = h + pos;
        double y = 0.0;
        for (int32_t j = 0; j < T; ++j)
            y += taps[j] * w[j];
        out[i] = add ? out[i] + y : y;
        pos = pos == 0 ? T - 1 : pos - 1;
    }
    fir.position = pos;
}

CModFilterFIRModule::~CModFilterFIRModule()
{
    // Lowering the count to zero frees every channel's convolver and direct-form blocks.
    setChannelCount(0);
    dropKernel();
    stageList.clear();
}

void CModFilterFIRModule::registerParams()
{
    // A filter whose generator parameters come from its own allocations
    // (the resampler's stages) has no count or index.
    regOptionalModuleParam(terminal, 0, countParam);
    setChangedFlag(0, &countChanged);
    regOptionalModuleParam(terminal, 1, indexParam);
    setChangedFlag(1, &indexChanged);
    regModuleParam(terminal, 2, latencyParam);
    setChangedFlag(2, &latencyChanged);
    regModuleParam(terminal, 3, fixsrParam);
    setChangedFlag(3, &fixsrChanged);
}

void CModFilterFIRModule::init()
{
    if (initialised)
        return;
    initialised = true;
    isZeroLatency = terminal && terminal->definition && terminal->definition->getAttrBool("is-zero-latency");
    genArray = findModuleGenArray(this);
    static const char* const kOwn[] = {"count", "index", "latency", "fixsr"};
    genParams.bind(this, kOwn, 4, &genChanged);
    // The point lists' sizes follow the generator parameters.
    if (genParams.points[0] >= 0) {
        // These names get indices right after the bound parameters, in the order in which
        // buildValues() appends the values; the two must stay in step. A name that is already
        // bound keeps its own index.
        const bool more = genParams.points[1] >= 0 || genParams.points[2] >= 0;
        static const char* const kExtra[] = {"element-size", "element-count", "element-count2", "element-count3"};
        for (int32_t k = 0; k < (more ? 4 : 2); ++k)
            if (!genParams.index.find(kExtra[k]))
                strIntMapFindOrInsertCStr(genParams.index, kExtra[k])->value = genParams.storages.count + k;
    }
}

void CModFilterFIRModule::setChannelCount(int32_t n)
{
    // Only channels from n upwards are freed. Those below keep their convolvers and taps, which
    // keepDesign() needs to restart them without a new design.
    n = std::clamp(n, 0, kMaxModuleInputs);
    for (int32_t c = n; c < kMaxModuleInputs; ++c) {
        delete convolvers[c];
        convolvers[c] = nullptr;
        hasConvolver[c] = false;
        releaseBlock(direct[c].taps);
        releaseBlock(direct[c].history);
        direct[c].tapCount = 0;
        hasDirect[c] = false;
    }
    channelCount = n;
}

void CModFilterFIRModule::reset()
{
    for (int32_t c = 0; c < channelCount; ++c) {
        if (convolvers[c])
            convolvers[c]->requestPriming();
        direct[c].prime = true;
    }
}

void CModFilterFIRModule::update()
{
    if (fullUpdate) {
        // The channel count must be set before design(), which sizes its per-channel work by it
        // and makes it part of the comparison key.
        setChannelCount(inputCount);
        reset();
    }
    // A latency that moves outside a full update is reported through the terminal's formatChanged
    // flag.
    const int32_t before = outputCount > 0 ? outputs[0].latency : 0;
    design();
    if (!fullUpdate && outputCount > 0 && outputs[0].latency != before && terminal)
        terminal->formatChanged = true;
}

void CModFilterFIRModule::dropKernel()
{
    // Only a combined kernel is owned here; a single stage's taps belong to stageList, so that
    // pointer is merely cleared.
    releaseBlock(combined);
    kernelTaps = nullptr;
    kernelLength = 0;
}

void CModFilterFIRModule::buildValues(int32_t filter, int32_t extra)
{
    const int32_t n = genParams.storages.count;
    growTo(values, n + extra);
    // Each filter of the series reads its parameters one element further on than the one before.
    const int32_t e = elementIndex + filter;
    for (int32_t j = 0; j < n; ++j)
        values[j] = genParams.read(j, group, e);
    if (extra == 0)
        return;
    // element-size, then the element counts of the point lists.
    auto groupOf = [&](const CAudioParamStorage* s) { return s && s->isSingleGroup ? 0 : group; };
    // A non-zero extra means that the first point list exists, so its index is valid here.
    const CAudioParamStorage* p0 = genParams.storages[genParams.points[0]];
    values[n] = p0 ? double(p0->esize) : 0.0;
    // With extra = 2 only the first list's count is written; with 4 all three are, and an absent
    // list counts as 0.
    for (int32_t k = 0; k < 3 && 1 + k < extra; ++k) {
        const int32_t at = genParams.points[k];
        const CAudioParamStorage* s = at >= 0 ? genParams.storages[at] : nullptr;
        values[n + 1 + k] = s ? double(s->getElementCount(groupOf(s))) : 0.0;
    }
}

void CModFilterFIRModule::setupDirect(DirectFIR& fir, const double* taps, int32_t count)
{
    ensureSamples(poolRow, fir.taps, std::max(count, 1));
    ensureSamples(poolRow, fir.history, std::max(2 * count, 1));
    std::memcpy(fir.taps, taps, size_t(count) * sizeof(double));
    fir.tapCount = count;
    fir.prime = true;
    fir.position = count > 0 ? count - 1 : 0;
}

int32_t CModFilterFIRModule::gatherPointData()
{
    // Flattens the point lists one after another: 3 elements of size 2 add 6 numbers. The return
    // value is how many extra values buildValues() has to append, 0 without a first list.
    pointData.count = 0;
    if (genParams.points[0] < 0)
        return 0;
    for (int32_t at : genParams.points) {
        const CAudioParamStorage* s = at >= 0 ? genParams.storages[at] : nullptr;
        if (!s)
            continue;
        const int32_t g = s->isSingleGroup ? 0 : group;
        const double* data = s->getGroup(g);
        const int32_t count = s->getElementCount(g) * s->esize;
        for (int32_t i = 0; data && i < count; ++i)
            pointData.append(data[i]);
    }
    return genParams.points[1] >= 0 || genParams.points[2] >= 0 ? 4 : 2;
}

double CModFilterFIRModule::designRate(int32_t element) const
{
    return readParamValue(fixsrParam, group, element, 0.0) >= 0.5 ? kFixedDesignRate : sampleRate;
}

bool CModFilterFIRModule::sameInputsAsLastDesign(int32_t extra)
{
    // Everything the generators and the set-up read, in one list: what the
    // last design read gives the same kernel again.
    CInlineArray<double>& key = nextDesignInputs;
    key.count = 0;
    // The channel count belongs to the key because a channel added since the last design has no
    // taps or convolver yet, and keepDesign() makes none.
    key.append(double(channelCount));
    key.append(readParamValue(latencyParam, group, elementIndex, 7.0));
    const int32_t filters = roundParamIndex(readParamValue(countParam, group, elementIndex, 1.0));
    key.append(double(filters));
    // This bound and the one in design() must match, or a filter could change without the key
    // showing it.
    for (int32_t i = 0; i < filters && i < kMaxModuleInputs * 64; ++i) {
        const int32_t e = elementIndex + i;
        key.append(double(roundParamIndex(readParamValue(indexParam, group, e, 0.0))));
        key.append(designRate(e));
        buildValues(i, extra);
        for (int32_t j = 0; j < values.count; ++j)
            key.append(values[j]);
    }
    for (int32_t j = 0; j < pointData.count; ++j)
        key.append(pointData[j]);
    // The comparison is bitwise, so a NaN matches an identical NaN, while 0.0 and -0.0 count as
    // different and only cost a new design.
    const bool same = designKept && key.count == designInputs.count &&
        std::memcmp(key.items, designInputs.items, size_t(key.count) * sizeof(double)) == 0;
    // The swap happens on a mismatch too, since the caller then designs from exactly these inputs.
    std::swap(designInputs, nextDesignInputs);
    return same;
}

void CModFilterFIRModule::keepDesign()
{
    // The kernel, its stages and the convolvers' spectra stand; the
    // channels start from rest as after a new design. Without a kernel the
    // input passes as it did.
    if (!kernelTaps)
        return;
    // design() has just reset the latencies to the input's, so the kernel's share is added again.
    for (int32_t c = 0; c < outputCount; ++c)
        outputs[c].latency += stageList.latency + (isZeroLatency ? 0 : partitionSize);
    // The split must equal the one design() made, as it tells whether a tail was given to the
    // convolvers.
    const int32_t f = isZeroLatency ? std::min(kernelLength, kDirectTaps) : 0;
    for (int32_t c = 0; c < channelCount; ++c) {
        if (isZeroLatency) {
            direct[c].prime = true;
            hasDirect[c] = true;
        }
        if (kernelLength - f > 0 && convolvers[c]) {
            convolvers[c]->requestPriming();
            hasConvolver[c] = true;
        }
    }
}

void CModFilterFIRModule::design()
{
    // The flags start cleared, so every early return below leaves the channels passing their input
    // through at the input's latency.
    for (int32_t c = 0; c < channelCount; ++c) {
        hasConvolver[c] = false;
        hasDirect[c] = false;
    }
    for (int32_t c = 0; c < outputCount; ++c)
        outputs[c].latency = inputLatency;
    if (!genArray || !genParams.allHaveValues(group, elementIndex)) {
        dropKernel();
        stageList.clear();
        partitionSize = 0;
        // The kernel is gone, so the next call must design afresh even if its inputs equal the
        // last recorded ones.
        designKept = false;
        return;
    }
    const int32_t extra = gatherPointData();
    // A stage of the oversampling chain taken back, or a filter whose
    // inputs were prepared again at the same rate, asks for the kernel it
    // already holds: designing it again (the window, the transforms of
    // every partition) was the largest part of a mode switch's block.
    if (sameInputsAsLastDesign(extra)) {
        keepDesign();
        return;
    }
    dropKernel();
    stageList.clear();
    partitionSize = 0;
    designKept = true;
    ++designs;

    const int32_t filters = roundParamIndex(readParamValue(countParam, group, elementIndex, 1.0));
    for (int32_t i = 0; i < filters && i < kMaxModuleInputs * 64; ++i) {
        const int32_t e = elementIndex + i;
        CAudioFilterGen* gen = genArray->getItemGen(roundParamIndex(readParamValue(indexParam, group, e, 0.0)));
        if (!gen)
            continue;
        buildValues(i, extra);
        FilterGenParams set;
        set.index = &genParams.index;
        set.valueCount = values.count;
        set.values = values.items;
        set.pointData = pointData.count ? pointData.items : nullptr;
        // Kernels go straight into blocks of the row: a stage made while
        // audio runs (an oversampling stage, on a mode switch) then takes
        // nothing from the system heap for its taps.
        set.kernelRow = poolRow;
        gen->generate(stageList, set, context, designRate(e));
    }

    // The FIR stages, each with a cached copy of its taps (made here, or
    // already the taps themselves).
    int32_t firCount = 0, combinedLength = 0;
    AudioFilterStage* firstFIR = nullptr;
    for (AudioFilterStage* s : stageList.stages) {
        // Only stages with no op and no denominator, and with taps to offer, enter the kernel.
        if (s->op || s->denominator.count != 0 || (s->numerator.count == 0 && !s->cachedCoefs))
            continue;
        if (!s->cachedCoefs) {
            s->cachedCoefs = allocSampleBlock(poolRow, s->numerator.count);
            std::memcpy(s->cachedCoefs, s->numerator.items, size_t(s->numerator.count) * sizeof(double));
            s->cachedCount = s->numerator.count;
        }
        firstFIR = firstFIR ? firstFIR : s;
        // Convolving lengths A and B gives A + B - 1 taps, so each stage after the first adds one
        // less than its length: 100 and 50 taps make 149.
        combinedLength += firCount++ ? s->cachedCount - 1 : s->cachedCount;
    }
    if (firCount == 0)
        return;
    if (firCount == 1) {
        kernelTaps = firstFIR->cachedCoefs;
        kernelLength = firstFIR->cachedCount;
    } else {
        // Several kernels in series are one kernel: their convolution, whose
        // delay is the sum of theirs.
        combined = allocSampleBlock(poolRow, combinedLength);
        double* scratch = allocSampleBlock(poolRow, combinedLength);
        int32_t length = 0;
        for (AudioFilterStage* s : stageList.stages) {
            if (s->op || s->denominator.count != 0 || !s->cachedCoefs)
                continue;
            if (length == 0) {
                std::memcpy(combined, s->cachedCoefs, size_t(s->cachedCount) * sizeof(double));
                length = s->cachedCount;
                continue;
            }
            const int32_t next = length + s->cachedCount - 1;
            std::fill(scratch, scratch + next, 0.0);
            for (int32_t a = 0; a < length; ++a)
                for (int32_t b = 0; b < s->cachedCount; ++b)
                    scratch[a + b] += combined[a] * s->cachedCoefs[b];
            std::memcpy(combined, scratch, size_t(next) * sizeof(double));
            length = next;
        }
        releaseRefBlock(scratch);
        kernelTaps = combined;
        kernelLength = length;
    }

    const int32_t M = kernelLength;
    for (int32_t c = 0; c < outputCount; ++c)
        outputs[c].latency += stageList.latency;
    int32_t f = 0;
    if (isZeroLatency) {
        // The first 64 taps run directly and cover the one partition by which the convolver's
        // output lags. A kernel of 1000 taps leaves 936 for the convolver, whose first tap belongs
        // at delay 64, exactly one partition. Hence no partition is added to the latency here.
        f = std::min(M, kDirectTaps);
        partitionSize = kDirectTaps;
        for (int32_t c = 0; c < channelCount; ++c) {
            setupDirect(direct[c], kernelTaps, f);
            hasDirect[c] = true;
        }
    } else {
        // The parameter is an exponent: the default 7 gives partitions of 128 samples, which also
        // add 128 samples of latency. Values outside 4 to 14 are clamped.
        const int32_t u = std::clamp(roundParamIndex(readParamValue(latencyParam, group, elementIndex, 7.0)),
            kMinLatencyExponent, kMaxLatencyExponent);
        partitionSize = int32_t(1) << u;
        for (int32_t c = 0; c < outputCount; ++c)
            outputs[c].latency += partitionSize;
    }
    if (M - f > 0)
        for (int32_t c = 0; c < channelCount; ++c) {
            if (!convolvers[c])
                convolvers[c] = new CFFTPartitionConvolver();
            convolvers[c]->init(poolRow, partitionSize, kernelTaps + f, M - f);
            hasConvolver[c] = true;
        }
}

void CModFilterFIRModule::process()
{
    const int32_t n = std::max(blockLength, 0);
    for (int32_t c = 0; c < outputCount; ++c) {
        double* in = inputBlock(c);
        const bool filtered = c < channelCount && (hasConvolver[c] || hasDirect[c]);
        // An unfiltered channel shares its input block instead of copying it, so it takes a
        // reference for the output.
        if (!filtered && in) {
            retainRefBlock(in);
            outputs[c].block = in;
            continue;
        }
        double* out = allocSampleBlock(poolRow, n);
        outputs[c].block = out;
        if (!in) {
            std::fill(out, out + n, 0.0);
            continue;
        }
        // The convolver goes first because it writes the block and the direct part then adds to
        // it; the other order would lose the direct part's output.
        if (hasConvolver[c]) {
            convolvers[c]->process(in, out, n);
            if (hasDirect[c])
                runDirectFIR(direct[c], in, out, n, true);
        } else {
            runDirectFIR(direct[c], in, out, n, false);
        }
    }
}

} // namespace dax
