// CAudioWrapper: block processing. A host block is cut into sub-blocks of
// at most 512 samples that end where a parameter event falls; before a
// sub-block its events are applied and the queued parameter updates and the
// visualisation hand-over are taken; the host inputs become pooled 64-bit
// blocks (samples that are not finite silenced, those beyond the project's
// input limit held at it), the main tree runs, and what reaches the output process is
// written into the host's buffers. Everything here runs on the audio thread
// (or in the priming block of start and stop) and allocates only from the
// pools.
#include "Audio/AudioWrapper.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioVizCollector.h"
#include "Audio/ParamUpdateQueue.h"
#include "Audio/Processes/AudioBufferPool.h"
#include "Audio/Processes/ModRouter.h"
#include "Core/System/Log.h"
#include "Core/Memory/PoolAllocator.h"
#include "Platform/ThreadRules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace dax {

namespace {

// Adds one denormal-noise value to each sample (values in the generator's
// order: one step gives four, lowest 16 bits first).
void addDenormNoise(DenormNoiseState& state, double* __restrict block, int32_t n)
{
    double noise[64];
    for (int32_t done = 0; done < n; done += 64) {
        const int32_t k = n - done < 64 ? n - done : 64;
        generateDenormNoise(state, noise, k);
        double* __restrict out = block + done;
        for (int32_t j = 0; j < k; ++j)
            out[j] += noise[j];
    }
}

// Silences the samples of a block that are not finite and returns how many
// there were: a NaN or an infinity from the host would stay in every
// recursive filter it reaches. Finite samples beyond the limit are held at
// it (see "input-limit" in the product's definitions for why). The scan
// compares the magnitude bits only (a larger finite double has larger bits,
// and NaN and infinity lie above them all), so it runs as a plain integer
// loop, and a block within the limit is left as it came.
int32_t cleanHostInput(double* block, int32_t n, double limit)
{
    constexpr uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFFull;
    const uint64_t limitBits = std::bit_cast<uint64_t>(limit);
    bool any = false;
    for (int32_t j = 0; j < n; ++j) {
        uint64_t bits;
        std::memcpy(&bits, &block[j], sizeof bits);
        any |= (bits & kMagnitude) > limitBits;
    }
    if (!any)
        return 0;
    int32_t count = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (!std::isfinite(block[j])) {
            block[j] = 0.0;
            ++count;
        } else if (std::fabs(block[j]) > limit) {
            block[j] = std::copysign(limit, block[j]);
        }
    }
    return count;
}

} // namespace

// ---------------------------------------------------------------------------
// Events

bool CAudioWrapper::addParamEvent(const ParamEvent& event)
{
    if (m_eventCount >= m_eventCapacity) {
        ++droppedEventCount;
        return false;
    }
    m_events[m_eventCount++] = event;
    return true;
}

void CAudioWrapper::sortEvents()
{
    // Insertion sort: stable (two points of one queue at the same position
    // keep their order), in place, and the lists arrive nearly sorted.
    for (int32_t i = 1; i < m_eventCount; ++i) {
        const ParamEvent e = m_events[i];
        int32_t j = i - 1;
        while (j >= 0 && m_events[j].position > e.position) {
            m_events[j + 1] = m_events[j];
            --j;
        }
        m_events[j + 1] = e;
    }
    m_eventCursor = 0;
    m_blockPosition = 0;
}

int32_t CAudioWrapper::applyDueEvents(int32_t& n)
{
    int32_t applied = 0;
    while (m_eventCursor < m_eventCount) {
        const ParamEvent& e = m_events[m_eventCursor];
        if (e.position > m_blockPosition) {
            const int32_t until = e.position - m_blockPosition;
            if (until < n)
                n = until;
            break;
        }
        if (e.kind == ParamEvent::kParamChange) {
            if (!holdsHandOverEvent(e))
                applyParamEvent(e);
        } else if (e.kind == ParamEvent::kOther) {
            handleEvent(e);
        }
        ++m_eventCursor;
        ++applied;
    }
    return applied;
}

void CAudioWrapper::flushParamEvents()
{
    sortEvents();
    for (int32_t i = 0; i < m_eventCount; ++i) {
        if (m_events[i].kind == ParamEvent::kParamChange)
            applyParamEvent(m_events[i]);
        else if (m_events[i].kind == ParamEvent::kOther)
            handleEvent(m_events[i]);
    }
    m_eventCount = 0;
    m_eventCursor = 0;
}

void CAudioWrapper::applyParamEvent(const ParamEvent& event)
{
    if (event.index >= 0 && extParamList && event.index < extParamList->params.count)
        extParamList->params[event.index]->setNormValue(event.value);
}

// ---------------------------------------------------------------------------
// Host blocks

void CAudioWrapper::processBlock(const HostBlock& block)
{
    DAX_AUDIO_THREAD_SCOPE();
    setOffline(block.isOffline);
    if (block.hasTempo && useHostTempo)
        setHostBpm(block.tempo);
    for (int32_t i = 0; i < block.eventCount; ++i)
        addParamEvent(block.events[i]);
    if (!block.hasBuses) {
        if (block.length <= 0)
            flushParamEvents();
        return;
    }
    hostFormat.input = block.inputFormat;
    hostFormat.output = block.outputFormat;
    hostFormat.sideChain = block.sideChain ? block.sideChainFormat : SampleFormat {};
    hostFormat.sideChainBuffers = block.sideChain;
    setHostChannelCounts(block.mainInputs, block.sideChain ? block.sideChainInputs : 0, block.outputChannels);
    applyFormatChange();
    if (block.length > 0)
        processHostBlock(block.inputs, block.outputs, block.length);
    else
        flushParamEvents();
}

void CAudioWrapper::processHostBlock(void* const* inputs, void* const* outputs, int32_t length)
{
    DAX_AUDIO_THREAD_SCOPE();
    DenormalModeScope denormals;
    PoolRealtimeScope realtime;
    const uint32_t latencyBefore = env->latency;
    sortEvents();
    int32_t offset = 0;
    int32_t remaining = length;
    bool first = true;
    while (remaining > 0) {
        int32_t n = remaining < kMaxSubBlock ? remaining : kMaxSubBlock;
        const int32_t applied = applyDueEvents(n);
        if (applied > 0 || first) {
            beginSubBlock(first, n);
            first = false;
        }
        runSubBlock(inputs, outputs, offset, n);
        m_blockPosition += n;
        env->timePosition += double(n) / env->sampleRate;
        offset += n;
        remaining -= n;
    }
    if (env->latency != latencyBefore)
        onLatencyChanged();
    m_eventCount = 0;
    m_eventCursor = 0;
}

void CAudioWrapper::runSubBlock(void* const* inputs, void* const* outputs, int32_t offset, int32_t n)
{
    DAX_ASSERT_AUDIO_THREAD();
    const int32_t side = sideChainChannelCount;
    const int32_t mainCount = inputChannelCount - side;
    copyHostInputs(inputs, n, offset, hostFormat.input, 0, mainCount);
    if (side > 0)
        copyHostInputs(hostFormat.sideChainBuffers, n, offset, hostFormat.sideChain, mainCount, side);
    keepInputHistory(n);
    if (handOver.heldQueue && handOver.phase != HandOverState::Phase::startingAfresh)
        releaseHeldChanges(false);
    if (spareTree)
        followHandOverSettings();
    mainInput->blockLength = n;
    if (spareRunsHostInput())
        shareInputsWithSpare(n);
    env->isOutputRestarted = false;
    env->isPlayingHostAudio = true;
    mainTree->process();
    env->isPlayingHostAudio = false;
    if (handOver.phase == HandOverState::Phase::crossfading)
        mixSpareOutputs(n);
    writeHostOutputs(outputs, n, offset);
    if (handOver.phase == HandOverState::Phase::crossfading && handOver.fadeAt >= handOver.fadeLength)
        swapTrees();
    // A tree heard that prepared its path anew by itself (a change no
    // hand-over parameter names) is filled at once.
    if (env->isOutputRestarted)
        catchUpRestartedPath();
    // A sub-block that took a whole set of values has paid for writing
    // it: the spare starts afresh from the next one on.
    if (handOver.phase == HandOverState::Phase::startingAfresh && !handOver.setApplied)
        startSpareAfresh(n);
    else if (handOver.phase == HandOverState::Phase::warmingUp)
        warmUpSpare(n);
    handOver.setApplied = false;
}

void CAudioWrapper::prepareCatchUp()
{
    const double rate = env->sampleRate;
    const int32_t channels = inputChannelCount;
    if (rate != catchUp.sampleRate || channels != catchUp.channels) {
        catchUp.sampleRate = rate;
        catchUp.channels = channels;
        catchUp.span = int32_t(env->latency) + int32_t(std::ceil(kCatchUpSettleSeconds * rate));
        catchUp.length = catchUp.span + kMaxSubBlock;
        catchUp.samples.assign(size_t(channels) * size_t(catchUp.length), 0.0f);
    }
    catchUp.written = 0;
    catchUp.filled = 0;
    handOver.phase = HandOverState::Phase::idle;
    if (spareTree) {
        mainContext->release();
        spareContext->freezeHandOverOnly();
        readHandOverKey(handOver.heard);
    }
}

void CAudioWrapper::keepInputHistory(int32_t n)
{
    const int32_t length = catchUp.length;
    if (length <= 0)
        return;
    const int32_t channels = std::min(catchUp.channels, inputChannelCount);
    const int32_t pos = int32_t(catchUp.written % length);
    for (int32_t i = 0; i < channels; ++i) {
        const ChannelDesc* desc = i < kMaxChannelCodes ? mainInput->slotTable[i] : nullptr;
        const double* block = desc ? desc->block : nullptr;
        float* ring = catchUp.samples.data() + size_t(i) * size_t(length);
        int32_t at = pos;
        for (int32_t j = 0; j < n; ++j) {
            ring[at] = block ? float(block[j]) : 0.0f;
            at = at + 1 == length ? 0 : at + 1;
        }
    }
    catchUp.written += n;
    catchUp.filled = std::min(length, catchUp.filled + n);
}

void CAudioWrapper::setHistoryInputs(PortInput* input, int64_t from, int32_t k, int64_t start, bool rampsIn)
{
    const int32_t length = catchUp.length;
    // The time before the history began counts as the silence the graph
    // had then; a catch-up that starts on a full history rises along the
    // ramp, so the rebuilt path meets no step.
    const int64_t oldest = catchUp.written - catchUp.filled;
    const int32_t ramp = rampsIn ? catchUpRampLength() : 0;
    for (int32_t i = 0; i < inputChannelCount; ++i) {
        double* __restrict block = allocSampleBlock(treeContext.poolRow, k);
        const float* ring = i < catchUp.channels ? catchUp.samples.data() + size_t(i) * size_t(length) : nullptr;
        for (int32_t j = 0; j < k; ++j) {
            const int64_t a = from + j;
            double v = ring && a >= oldest && a < catchUp.written ? double(ring[a % length]) : 0.0;
            block[j] = v * catchUpRampGain(a - start, ramp);
        }
        setInputSlotOf(input, i, block);
    }
    input->blockLength = k;
}

int32_t CAudioWrapper::catchUpRampLength() const
{
    return int32_t(kCatchUpRampSeconds * env->sampleRate) + 1;
}

double CAudioWrapper::catchUpRampGain(int64_t r, int32_t ramp)
{
    return r < ramp ? 0.5 - 0.5 * std::cos(M_PI * double(r) / double(ramp)) : 1.0;
}

void CAudioWrapper::runHistorySlice(CAudioProcessBase* tree, PortInput* input, CAudioProcessBase* output, int64_t from,
    int32_t k, int64_t start, bool rampsIn)
{
    setHistoryInputs(input, from, k, start, rampsIn);
    tree->process();
    if (output->gatherProcessInputs())
        output->releaseProcessInputs();
}

void CAudioWrapper::catchUpRestartedPath()
{
    env->isOutputRestarted = false;
    const int32_t span = catchUp.span;
    if (span <= 0)
        return;
    // The whole span runs: the delays and filters that were not rebuilt end
    // where they were, holding the same input. Only a full history starts
    // along the ramp (a shorter one began where the graph itself began).
    const int64_t start = catchUp.written - span;
    const bool rampsIn = catchUp.filled >= span;
    env->isCatchingUp = true;
    for (int64_t from = start; from < catchUp.written;) {
        const int32_t k = int32_t(std::min<int64_t>(kMaxSubBlock, catchUp.written - from));
        runHistorySlice(mainTree, mainInput, outputTree, from, k, start, rampsIn);
        from += k;
    }
    env->isCatchingUp = false;
    env->isOutputRestarted = false;
}

void CAudioWrapper::beginSubBlock(bool withVisualisation, int32_t n)
{
    if (withVisualisation) {
        {
            platform::SpinLockGuard guard(env->syncLock);
            env->blockEndTime = env->timePosition + double(n) / env->sampleRate;
            env->vizRate = env->vizRatePending;
        }
        if (treeContext.vizCollector)
            treeContext.vizCollector->runBlockHandover();
    }
    if (ParamUpdateQueue* queue = treeContext.paramCollector->takeUpdateQueue())
        if (!holdsHandOverQueue(queue))
            handOver.setApplied = applyUpdateQueue(queue);
}

bool CAudioWrapper::applyUpdateQueue(ParamUpdateQueue* queue)
{
    CAudioParamCollector* collector = treeContext.paramCollector;
    const uint64_t wholeSet = collector->lastWholeSetChange;
    collector->applyQueuedUpdates(queue);
    paramUpdateQueueFree(queue);
    delete queue;
    return collector->lastWholeSetChange != wholeSet;
}

void CAudioWrapper::setInputSlot(int32_t slot, double* block)
{
    setInputSlotOf(mainInput, slot, block);
}

void CAudioWrapper::setInputSlotOf(PortInput* input, int32_t slot, double* block)
{
    ChannelDesc* desc = slot >= 0 && slot < kMaxChannelCodes ? input->slotTable[slot] : nullptr;
    if (!desc) {
        releaseRefBlock(block);
        return;
    }
    if (desc->block)
        releaseRefBlock(desc->block);
    desc->block = block;
}

void CAudioWrapper::copyHostInputs(
    void* const* channels, int32_t n, int32_t offset, SampleFormat format, int32_t firstSlot, int32_t count)
{
    const bool interleaved = format.isInterleaved, is64 = format.is64;
    for (int32_t i = 0; i < count; ++i) {
        double* __restrict block = allocSampleBlock(treeContext.poolRow, n);
        const void* source = nullptr;
        if (channels)
            source = interleaved ? channels[0] : channels[i];
        if (!source) {
            if (useDenorm)
                generateDenormNoise(noiseState, block, n);
            else
                std::memset(block, 0, sizeof(double) * size_t(n));
            setInputSlot(firstSlot + i, block);
            continue;
        }
        if (!interleaved || count == 1) {
            if (is64) {
                std::memcpy(block, static_cast<const double*>(source) + offset, sizeof(double) * size_t(n));
            } else {
                const float* __restrict src = static_cast<const float*>(source) + offset;
                for (int32_t j = 0; j < n; ++j)
                    block[j] = double(src[j]);
            }
        } else {
            if (is64) {
                const double* src = static_cast<const double*>(source);
                for (int32_t j = 0; j < n; ++j)
                    block[j] = src[(offset + j) * count + i];
            } else {
                const float* src = static_cast<const float*>(source);
                for (int32_t j = 0; j < n; ++j)
                    block[j] = double(src[(offset + j) * count + i]);
            }
        }
        if (const int32_t silenced = cleanHostInput(block, n, inputLimit))
            env->nonFiniteInputSamples.fetch_add(uint32_t(silenced), std::memory_order_relaxed);
        if (useDenorm)
            addDenormNoise(noiseState, block, n);
        setInputSlot(firstSlot + i, block);
    }
}

void CAudioWrapper::writeHostOutputs(void* const* outputs, int32_t n, int32_t offset)
{
    const SampleFormat output = hostFormat.output;
    int32_t written[kMaxHostChannels] = {};
    const int32_t outCount = outputChannelCount < kMaxHostChannels ? outputChannelCount : kMaxHostChannels;
    const bool gathered = outputTreeGathered || outputTree->gatherProcessInputs();
    outputTreeGathered = false;
    if (gathered) {
        ProcessPort* port = getProcessPort(outputTree, 0);
        for (int32_t c = 0; c < port->channelCount; ++c) {
            const int32_t h = port->channels[c].code;
            if (h < 0 || h >= outCount || !port->channelPtrs[c])
                continue;
            const double* __restrict src = port->channelPtrs[c]->block;
            if (!src)
                continue;
            int32_t k = n - written[h];
            if (outputTree->blockLength < k)
                k = outputTree->blockLength;
            if (k <= 0)
                continue;
            const int32_t at = offset + written[h];
            if (output.isInterleaved) {
                if (outputs && outputs[0]) {
                    if (output.is64) {
                        double* dst = static_cast<double*>(outputs[0]);
                        for (int32_t j = 0; j < k; ++j)
                            dst[(at + j) * outCount + h] = src[j];
                    } else {
                        float* dst = static_cast<float*>(outputs[0]);
                        for (int32_t j = 0; j < k; ++j)
                            dst[(at + j) * outCount + h] = float(src[j]);
                    }
                }
            } else if (outputs && outputs[h]) {
                if (output.is64) {
                    std::memcpy(static_cast<double*>(outputs[h]) + at, src, sizeof(double) * size_t(k));
                } else {
                    float* __restrict dst = static_cast<float*>(outputs[h]) + at;
                    for (int32_t j = 0; j < k; ++j)
                        dst[j] = float(src[j]);
                }
            }
            written[h] += k;
        }
        outputTree->releaseProcessInputs();
    }
    if (!outputs)
        return;
    for (int32_t h = 0; h < outCount; ++h) {
        const int32_t from = written[h];
        if (from >= n)
            continue;
        if (output.isInterleaved) {
            if (!outputs[0])
                continue;
            for (int32_t j = from; j < n; ++j) {
                if (output.is64)
                    static_cast<double*>(outputs[0])[(offset + j) * outCount + h] = 0.0;
                else
                    static_cast<float*>(outputs[0])[(offset + j) * outCount + h] = 0.0f;
            }
        } else if (outputs[h]) {
            if (output.is64)
                std::memset(static_cast<double*>(outputs[h]) + offset + from, 0, sizeof(double) * size_t(n - from));
            else
                std::memset(static_cast<float*>(outputs[h]) + offset + from, 0, sizeof(float) * size_t(n - from));
        }
    }
}

// ---------------------------------------------------------------------------
// Start, stop and the priming block

void CAudioWrapper::startProcessing()
{
    DenormalModeScope denormals;
    {
        platform::SpinLockGuard guard(env->syncLock);
        if (env->isProcessing)
            return;
        env->isProcessing = true;
    }
    interfaceBase->sendStartViz(-1);
    if (!isVizAlwaysActive)
        interfaceBase->sendClearClient();
    // Off the audio thread: every band and layer the count parameters allow
    // is built and run once here, and parked by the priming block after it,
    // so count changes while audio runs build nothing.
    // Set-up runs both trees with every change, so that each has built what
    // its settings need; a hand-over under way when processing stopped is
    // dropped.
    releaseHeldChanges(true);
    handOver.phase = HandOverState::Phase::idle;
    if (spareTree) {
        mainContext->release();
        spareContext->release();
    }
    const double time = env->timePosition;
    env->isPreparingLargest = true;
    runPrimingBlock();
    env->isPreparingLargest = false;
    const bool primed = primeForPeakMemory();
    env->timePosition = time;
    runPrimingBlock();
    // A later start finds its trees at rest as this one leaves them.
    if (primed)
        priming.freeAtRest = bufferPoolFreeBlockCount(*treeContext.poolRow);
    prepareCatchUp();
    // Classes that run empty on the audio thread later (a routing preset's
    // new channel group, meters first watched, a second instance's first
    // use of what this one primed) grow from their reserves.
    poolTopUpReserves();
}

void CAudioWrapper::stopProcessing()
{
    DenormalModeScope denormals;
    {
        platform::SpinLockGuard guard(env->syncLock);
        if (!env->isProcessing)
            return;
        env->isProcessing = false;
    }
    // A hand-over under way ends here: the priming block gives both trees
    // the settings in force.
    releaseHeldChanges(true);
    handOver.phase = HandOverState::Phase::idle;
    if (spareTree) {
        mainContext->release();
        spareContext->release();
    }
    runPrimingBlock();
    forEachMainTree([](CAudioProcessBase* tree, CAudioProcessBase* output) {
        tree->reset();
        output->reset();
    });
    if (!isVizAlwaysActive)
        interfaceBase->sendStopViz(-1);
    if (treeContext.vizCollector)
        treeContext.vizCollector->flushPending();
    if (isVizAlwaysActive)
        interfaceBase->sendClearClient();
    logNonFiniteValues();
}

void CAudioWrapper::logNonFiniteValues()
{
    // The audio thread only counts: a log line may wait on a lock.
    const uint32_t samples = env->nonFiniteInputSamples.exchange(0, std::memory_order_relaxed);
    const uint32_t states = env->nonFiniteStateResets.exchange(0, std::memory_order_relaxed);
    if (samples == 0 && states == 0)
        return;
    writeLogLineF("Values that were not finite reached the audio path while processing: %u input samples silenced, "
                  "%u filter states reset.",
        samples, states);
}

void CAudioWrapper::runPrimingBlock()
{
    applyFormatChange();
    sortEvents();
    int32_t n = 1;
    while (m_eventCursor < m_eventCount && m_events[m_eventCursor].position <= 0) {
        const ParamEvent& e = m_events[m_eventCursor++];
        if (e.kind == ParamEvent::kParamChange)
            applyParamEvent(e);
        else if (e.kind == ParamEvent::kOther)
            handleEvent(e);
    }
    (void)n;
    beginSubBlock(true, 1);
    const uint32_t latencyBefore = env->latency;
    forEachMainTree([&](CAudioProcessBase* tree, CAudioProcessBase* output) {
        PortInput* input = tree == mainTree ? mainInput : spareInput;
        for (int32_t i = 0; i < inputChannelCount; ++i) {
            double* block = allocSampleBlock(treeContext.poolRow, 1);
            block[0] = 0.0;
            setInputSlotOf(input, i, block);
        }
        input->blockLength = 1;
        tree->process();
        if (output->gatherProcessInputs())
            output->releaseProcessInputs();
    });
    env->timePosition += 1.0 / env->sampleRate;
    if (env->latency != latencyBefore)
        onLatencyChanged();
    m_eventCount = 0;
    m_eventCursor = 0;
}

void CAudioWrapper::runPrimingSubBlock(int32_t n)
{
    beginSubBlock(false, n);
    // Both trees run at once, each on noise of its own, as they run
    // together while one hands over to the other: the pool holds the peak
    // of both.
    forEachMainTree([&](CAudioProcessBase* tree, CAudioProcessBase* output) {
        if (tree != mainTree && !priming.spareRuns)
            return;
        // The spare's meters measure nothing here: what they make to post
        // the tree heard makes too, and a spare posts only once heard.
        env->isCatchingUp = tree != mainTree;
        PortInput* input = tree == mainTree ? mainInput : spareInput;
        for (int32_t i = 0; i < inputChannelCount; ++i) {
            double* block = allocSampleBlock(treeContext.poolRow, n);
            for (int32_t j = 0; j < n; ++j) {
                priming.noise = priming.noise * 6364136223846793005ull + 1442695040888963407ull;
                block[j] = double(int64_t(priming.noise >> 11) - (int64_t(1) << 52)) * 0x1p-53;
            }
            setInputSlotOf(input, i, block);
        }
        input->blockLength = n;
        tree->process();
        if (output->gatherProcessInputs())
            output->releaseProcessInputs();
        env->isCatchingUp = false;
    });
}

bool CAudioWrapper::primeForPeakMemory()
{
    // A first switch to a higher oversampling mode builds the resampler
    // stages and runs every band at the new rate, with crossfades, on the
    // audio thread: the block pool grows then, and larger blocks than 1X
    // uses come from the system. Here, on the thread that sets processing
    // up, the same path runs at the two highest modes (full sub-blocks of
    // broadband noise, so every band works) and back, long enough for the
    // delay histories to fill, so the pool holds its peak before the host's
    // first block. The trees are reset after it, as at a restart.
    if (!hostOversamplingModeParam)
        return false;
    if (priming.sampleRate == env->sampleRate && priming.channelCount == inputChannelCount) {
        // A start at the format primed last keeps the room that peak left
        // above the trees at rest, which the hand-overs and first switches
        // take. The start's priming block may have built into it: a layout
        // regrouped since (a routing preset, a host's state) has its new
        // groups' bands built at the largest counts in both trees, and a
        // hand-over from it would find too few blocks free and make new ones
        // from the system on the audio thread. As many are made here. Where
        // the allocator passes every request through, no peak is held.
        if (!poolPassesThrough())
            bufferPoolKeepFree(treeContext.poolRow, priming.freeAtRest);
        return false;
    }
    priming.sampleRate = env->sampleRate;
    priming.channelCount = inputChannelCount;
    const uint32_t latencyBefore = env->latency;
    const double mode = double(currentOversamplingMode);
    // A switch runs the modes on both sides of it for a while (the
    // crossfades), so the peak is that of the two highest modes together,
    // each with its delay histories filled.
    const int32_t fill = primingBlocks(poolPassesThrough() ? kPrimingCrossfadeSeconds : kPrimingFillSeconds);
    // Blocks made before (at lower rates) would not serve the highest mode.
    bufferPoolRaiseClass(treeContext.poolRow, int32_t(sizeof(double)) * (kMaxSubBlock << kPrimingStageLevel));
    // Where the allocator passes every request through, the spare has no
    // peak to hold: it builds what it needs in the priming block of the
    // start and at its first hand-over.
    const bool spareHoldsPeak = !poolPassesThrough();
    priming.spareRuns = spareHoldsPeak;
    auto runAt = [&](double level, int32_t blocks) {
        runPrimingSubBlock(kMaxSubBlock / 3);
        hostOversamplingModeParam->setValue(0, this, nullptr, level);
        runPrimingSubBlock(kMaxSubBlock - kMaxSubBlock / 3);
        for (int32_t b = 0; b < blocks; ++b)
            runPrimingSubBlock(kMaxSubBlock);
    };
    runAt(-double(kPrimingStageLevel), fill);
    // The processes a program brings in stay with their containers once
    // made (set aside while left out) and keep their memory, so they are
    // made first; the switches after them, from the current mode up and
    // between the highest two, then leave free what the audio thread's
    // switches take again.
    primeProgramChanges(1);
    // The spare has run the highest mode together with the tree heard,
    // which is the peak of a hand-over between them; the switches between
    // the modes are the tree heard's own.
    priming.spareRuns = false;
    runAt(mode, fill);
    runAt(-double(kPrimingStageLevel), fill);
    runAt(-double(kPrimingStageLevel - 1), fill);
    runAt(-double(kPrimingStageLevel), fill);
    priming.spareRuns = spareHoldsPeak;
    runAt(mode, 4);
    primeLargestLayout(fill);
    priming.spareRuns = true;
    forEachMainTree([](CAudioProcessBase* tree, CAudioProcessBase* output) {
        tree->reset();
        output->reset();
    });
    // The blocks freed here wait in this thread's cache; the audio thread
    // finds them only on the shared queues.
    poolReturnThreadCache();
    if (env->latency != latencyBefore)
        onLatencyChanged();
    return true;
}

void CAudioWrapper::primeLargestLayout(int32_t blocks)
{
    // A stored setting may switch to any count the parameters allow while
    // audio runs, with the editor's meters watched: every band then runs,
    // its output held until the bands are summed, and every band's
    // smooth-update terminals crossfade to the new frequencies at once. The
    // modes' peaks above were reached at the current counts, and more bands
    // take more blocks at the same time; the largest counts run here at the
    // mode in force, with every process a bypass state can leave out and
    // with crossfades, and the states and counts are put back before the
    // trees are reset.
    env->isPreparingLargest = true;
    runPrimingSubBlock(kMaxSubBlock);
    // Every band and layer takes the states back while it still runs, so
    // that none rebuilds its sequence on the audio thread when it returns.
    primeProgramChanges(blocks);
    runPrimingSubBlock(kMaxSubBlock);
    env->isPreparingLargest = false;
    runPrimingSubBlock(kMaxSubBlock);
    // The meters of the bands above the current count posted records while
    // they ran: an open editor must not show bands the instance does not
    // have.
    if (treeContext.vizCollector)
        treeContext.vizCollector->flushPending();
}

int32_t CAudioWrapper::primingBlocks(double seconds) const
{
    return int32_t(env->sampleRate / double(kMaxSubBlock) * seconds) + 1;
}

void CAudioWrapper::primeProgramChanges(int32_t blocks)
{
    // A program change may bring in processes that bypass states leave out
    // (the saturators), and crossfades every smooth-update terminal at once
    // (or a parameter every band follows does): a terminal's first crossfade
    // makes its spare module, its timer and lists, and the crossfades'
    // blocks add to the peak. Both are made here, at the highest mode, with
    // modules of the current settings, through the same paths; the optional
    // processes are taken away again by the switch back.
    forEachMainTree([](CAudioProcessBase* tree, CAudioProcessBase* output) {
        tree->primeOptionalProcesses(true);
        output->primeOptionalProcesses(true);
    });
    for (int32_t b = 0; b < blocks; ++b)
        runPrimingSubBlock(kMaxSubBlock);
    forEachMainTree([](CAudioProcessBase* tree, CAudioProcessBase* output) {
        tree->primeCrossfades();
        output->primeCrossfades();
    });
    const int32_t fade = primingBlocks(kPrimingCrossfadeSeconds);
    for (int32_t b = 0; b < fade; ++b)
        runPrimingSubBlock(kMaxSubBlock);
    forEachMainTree([](CAudioProcessBase* tree, CAudioProcessBase* output) {
        tree->primeOptionalProcesses(false);
        output->primeOptionalProcesses(false);
    });
}

void CAudioWrapper::applyFormatChange()
{
    int32_t inputs = 0;
    double rate = 0.0;
    {
        platform::SpinLockGuard guard(env->syncLock);
        if (!formatChanged)
            return;
        formatChanged = false;
        inputs = inputChannelCount;
        rate = env->sampleRate;
    }
    // The input kept so far no longer matches the channels.
    catchUp.filled = 0;
    interfaceBase->sendIOChannelCounts(-1);
    ChannelDesc channels[kMaxHostChannels * 2];
    const int32_t count = inputs < kMaxHostChannels * 2 ? inputs : kMaxHostChannels * 2;
    for (int32_t i = 0; i < count; ++i) {
        channels[i] = ChannelDesc {};
        channels[i].code = i;
        channels[i].group = 0;
        channels[i].latency = 0;
    }
    updateInputFormat(mainInput, channels, count, rate);
    if (spareInput)
        updateInputFormat(spareInput, channels, count, rate);
}

// ---------------------------------------------------------------------------
// Host state

void CAudioWrapper::setHostChannelCounts(int32_t mainInputs, int32_t sideChain, int32_t outputs)
{
    auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > kMaxHostChannels ? kMaxHostChannels : v); };
    const int32_t m = clamp(mainInputs), s = clamp(sideChain), o = clamp(outputs);
    platform::SpinLockGuard guard(env->syncLock);
    if (m + s != inputChannelCount || s != sideChainChannelCount) {
        inputChannelCount = m + s;
        sideChainChannelCount = s;
        formatChanged = true;
    }
    if (o != outputChannelCount) {
        outputChannelCount = o;
        formatChanged = true;
    }
}

void CAudioWrapper::setSampleRate(double rate)
{
    // A rate that is not a number the graph serves would poison every time
    // and filter computation of the graph: it is refused.
    if (!isServedSampleRate(rate))
        return;
    {
        platform::SpinLockYieldGuard guard(env->syncLock);
        if (rate == env->sampleRate)
            return;
        env->sampleRate = rate;
        formatChanged = true;
    }
    interfaceBase->sendSampleRate(-1);
}

void CAudioWrapper::setOffline(bool flag)
{
    if (flag == offline)
        return;
    offline = flag;
    if (hostOfflineParam)
        hostOfflineParam->setValue(0, this, nullptr, flag ? 1.0 : 0.0);
    selectOversamplingMode(flag);
}

void CAudioWrapper::setHostBpm(double tempo)
{
    if (!useHostTempo)
        return;
    if (tempo == hostTempo && !std::isnan(tempo))
        return;
    hostTempo = tempo;
    if (hostBpmParam)
        hostBpmParam->setValue(0, this, nullptr, tempo);
}

void CAudioWrapper::setHostRecording(bool flag)
{
    if (!useHostRecording || flag == hostRecording)
        return;
    hostRecording = flag;
    if (hostRecParam)
        hostRecParam->setValue(0, this, nullptr, flag ? 1.0 : 0.0);
}

void CAudioWrapper::selectOversamplingMode(bool isOffline)
{
    int32_t mode;
    if (!isOffline) {
        mode = realtimeOversamplingMode - 1;
    } else {
        int32_t level = offlineOversamplingLevel;
        const double rate = env->sampleRate;
        if (rate < 72000.0)
            level += 1;
        else if (rate >= 144000.0)
            level -= 1;
        level = level < 0 ? 0 : (level > 3 ? 3 : level);
        mode = forceAutoOversampling ? -level : level;
    }
    if (mode == currentOversamplingMode)
        return;
    currentOversamplingMode = mode;
    if (hostOversamplingModeParam)
        hostOversamplingModeParam->setValue(0, this, nullptr, double(mode));
}

void CAudioWrapper::onLatencyChanged()
{
    latencyAcknowledged = false;
    if (hostLatencyChangeParam)
        hostLatencyChangeParam->setValue(0, this, nullptr, 1.0);
}

void CAudioWrapper::acknowledgeLatency()
{
    if (latencyAcknowledged)
        return;
    latencyAcknowledged = true;
    if (hostLatencyChangeParam)
        hostLatencyChangeParam->setValue(0, this, nullptr, 0.0);
}

// ---------------------------------------------------------------------------
// Channel queries

uint32_t CAudioWrapper::getInternalChannelCount()
{
    return uint32_t(internalChannelCount);
}

uint32_t CAudioWrapper::getGroupCount()
{
    return uint32_t(groupCount);
}

uint32_t CAudioWrapper::getInputChannelCount()
{
    platform::SpinLockYieldGuard guard(env->syncLock);
    return uint32_t(inputChannelCount);
}

uint32_t CAudioWrapper::getOutputChannelCount()
{
    platform::SpinLockYieldGuard guard(env->syncLock);
    return uint32_t(outputChannelCount);
}

uint32_t CAudioWrapper::getSideChainChannelCount()
{
    platform::SpinLockYieldGuard guard(env->syncLock);
    return uint32_t(sideChainChannelCount);
}

double CAudioWrapper::getSampleRate()
{
    platform::SpinLockYieldGuard guard(env->syncLock);
    return env->sampleRate;
}

} // namespace dax
