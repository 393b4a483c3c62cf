/*
 * Changes the sample rate by powers of two through a chain of linked stages, two per step. The
 * resampler's init finds the stage definitions, and update turns the two mode parameters into a
 * stage count, then inserts or removes stages until the chain has it, so init has to come first.
 * An inserted stage comes from those set aside by earlier removals when one fits. In a block, the
 * linked stages run in chain order, the interpolator or decimator handing on a block of twice or
 * half the length. Both work out rate, format and latency in update, when their inputs were
 * prepared anew.
 */
#include "Audio/Processes/ModResampler.h"

#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/AudioProcess.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dax {

namespace {

// A parameter's value rounded half away from zero, fallback when it has
// none (or none that is a number).
int32_t roundedValue(const CAudioParamStorage* storage, int32_t fallback)
{
    const double v = readParamValue(storage, 0, 0, double(fallback));
    if (!std::isfinite(v))
        return fallback;
    // The clamp works on the 64-bit value, before the narrowing, so a huge parameter value becomes
    // 1000 instead of overflowing the int32_t.
    return int32_t(std::clamp<int64_t>(roundHalfAwayToInt64(v), -1000, 1000));
}

} // namespace

// ---------------------------------------------------------------------------
// The chain

CModProcessSeq::CModProcessSeq()
{
    isLeaf = false;
}

CModProcessSeq::~CModProcessSeq()
{
    // A stage record is in one of the two lists at a time, so each is deleted once; its destructor
    // deletes the process with it.
    for (int32_t k = stages.count - 1; k >= 0; --k)
        delete stages[k];
    for (int32_t k = parkedStages.count - 1; k >= 0; --k)
        delete parkedStages[k];
}

SeqStage* CModProcessSeq::takeParkedStage(CAudioProcessDefBase* stageDef)
{
    // Definitions are compared by pointer, and the stage parked last is found first. The stage
    // leaves the list, so the caller owns it from here.
    for (int32_t k = parkedStages.count - 1; k >= 0; --k) {
        SeqStage* stage = parkedStages[k];
        if (stage->process->definition == stageDef) {
            parkedStages.removeAt(k);
            return stage;
        }
    }
    return nullptr;
}

// With stages A, B and i = 1, the link A to B is cut, B moves to position 2, and A to new and new
// to B are linked. An empty chain has nothing to cut: the new stage gets both the input and the
// output.
bool CModProcessSeq::insertStage(int32_t i, const char* suffix, CAudioProcessDefBase* stageDef)
{
    const int32_t count = stages.count;
    if (i < 0 || i > count || !stageDef)
        return false;
    SeqStage* stage = takeParkedStage(stageDef);
    const bool kept = stage != nullptr;
    if (!kept)
        stage = new SeqStage();
    // A stage taken back is named as a new one would be.
    stage->name = getName() + "." + suffix;
    // The counter advances for stages taken back too, so a number is not used twice by one
    // sequence.
    if (numberStageNames)
        stage->name += strConstructFromInt(nameCounter++);
    if (!kept) {
        if (ErrorChain* e = createProcessTree(stageDef, stage->process, stage->name, context, groupIndex,
                elementIndex, poolRow, /*isMember=*/false, /*isBand=*/false)) {
            // Creation fails before any link is touched, so the existing chain still runs as it
            // was.
            logAndFree(e);
            delete stage;
            return false;
        }
    }
    CAudioProcessBase* fresh = stage->process;
    // Open the chain at i.
    if (count > 0) {
        if (i == 0)
            disconnectInputFromProcess(this, 0, stages[0]->process, 0);
        else if (i == count)
            removeOutputSource(this, stages[count - 1]->process);
        else
            disconnectProcessOutput(stages[i - 1]->process, stages[i]->process, 0, 0);
    }
    stages.append(nullptr);
    // Moves from the back, so that no pointer is overwritten before it has been copied.
    for (int32_t k = stages.count - 1; k > i; --k)
        stages[k] = stages[k - 1];
    stages[i] = stage;
    // Close it through the new stage.
    if (i == 0)
        connectInputToProcess(this, 0, fresh, 0);
    else
        connectProcessOutput(stages[i - 1]->process, fresh, 0, 0);
    // The count already includes the new stage here, so this asks whether another stage follows
    // it.
    if (i + 1 < stages.count)
        connectProcessOutput(fresh, stages[i + 1]->process, 0, 0);
    else
        addOutputSource(this, fresh);
    return true;
}

void CModProcessSeq::removeStage(int32_t i)
{
    if (i < 0 || i >= stages.count)
        return;
    SeqStage* stage = stages[i];
    CAudioProcessBase* gone = stage->process;
    // Taken before the list shrinks; the output has to be moved only when the last stage leaves.
    const bool last = i == stages.count - 1;
    if (i == 0) {
        disconnectInputFromProcess(this, 0, gone, 0);
        if (!last) {
            disconnectProcessOutput(gone, stages[1]->process, 0, 0);
            connectInputToProcess(this, 0, stages[1]->process, 0);
        }
    } else {
        disconnectProcessOutput(stages[i - 1]->process, gone, 0, 0);
        if (!last) {
            disconnectProcessOutput(gone, stages[i + 1]->process, 0, 0);
            connectProcessOutput(stages[i - 1]->process, stages[i + 1]->process, 0, 0);
        }
    }
    if (last) {
        // The stage before becomes an output source before the leaving one stops being one. When
        // the only stage leaves, no stage takes its place.
        if (i > 0)
            addOutputSource(this, stages[i - 1]->process);
        removeOutputSource(this, gone);
    }
    // Unlinking comes before setAside, because a process may refuse to be kept while linked: a
    // sequence does so while one of its ports has inputs.
    gone->disconnect();
    stages.removeAt(i);
    if (gone->setAside())
        parkedStages.append(stage);
    else
        delete stage;
}

bool CModProcessSeq::setAside()
{
    for (const ProcessPort* port : ports)
        if (port->inputs.count > 0)
            return false; // still linked: not the container's to keep
    // Taken from the back, each stage is the last one when it goes, so no link between neighbours
    // has to be closed again.
    while (stages.count > 0)
        removeStage(stages.count - 1);
    restartInputPlan();
    CAudioProcessBase::reset();
    return true;
}

void CModProcessSeq::reset()
{
    CAudioProcessBase::reset();
    for (int32_t k = 0; k < stages.count; ++k)
        stages[k]->process->reset();
}

void CModProcessSeq::process()
{
    if (!gatherProcessInputs())
        return;
    releaseProcessInputs();
    // Chain order matters: each stage works on what the one before it delivered in this same
    // block.
    for (int32_t k = 0; k < stages.count; ++k)
        stages[k]->process->process();
}

void CModProcessSeq::disconnect()
{
    // Covers the linked stages only; parked ones were disconnected when they were removed.
    for (int32_t k = 0; k < stages.count; ++k)
        stages[k]->process->disconnect();
    CAudioProcessBase::disconnect();
}

void CModProcessSeq::primeCrossfades()
{
    for (int32_t k = 0; k < stages.count; ++k)
        stages[k]->process->primeCrossfades();
}

void CModProcessSeq::restartMeasurements()
{
    for (int32_t k = 0; k < stages.count; ++k)
        stages[k]->process->restartMeasurements();
}

void CModProcessSeq::primeOptionalProcesses(bool linked)
{
    for (int32_t k = 0; k < stages.count; ++k)
        stages[k]->process->primeOptionalProcesses(linked);
}

// ---------------------------------------------------------------------------
// The resampler

CModResampler::CModResampler()
{
    // Every step uses the same two suffixes, so only the number keeps the stage names of one chain
    // apart.
    numberStageNames = true;
}

ErrorChain* CModResampler::init()
{
    isUpsampler = definition->getAttrBool("is-upsampler");
    const char* const stagePath =
        isUpsampler ? "shared::audio.modUpsamplerInterpolator" : "shared::audio.modDownsamplerDecimator";
    struct Lookup {
        const char* path;
        CAudioProcessDefBase** out;
    };
    // Each row pairs a path with the member that receives the definition. The first lookup that
    // fails ends init with its error.
    const Lookup lookups[] = {
        {stagePath, &stageDef},
        {"shared::audio.modUpsamplerFilterSteep", &steepUpDef},
        {"shared::audio.modDownsamplerFilterSteep", &steepDownDef},
        {"shared::audio.modResamplerFilterSoft", &softDef},
    };
    for (const Lookup& l : lookups)
        if (ErrorChain* e = definition->findObjectChecked(*l.out, CString(l.path)))
            return DAX_PASS_ERROR_OBJ(e, getName());
    return nullptr;
}

void CModResampler::bindParams()
{
    bindParamAlloc(this, 0, modeParam, &modeChanged);
    bindParamAlloc(this, 1, hostModeParam, &hostModeChanged);
}

// A mode other than Auto decides unless the host mode is negative, which overrides it. Mode 3 with
// host mode 0 gives 2 * (3 - 1) = 4 stages; with host mode -1 it gives 2. Mode 0 with host mode 2
// gives 4. The result is even, from 0 to 6.
int32_t CModResampler::stageCountFor(int32_t mode, int32_t hostMode)
{
    const int32_t m = std::clamp(mode, 0, 4);
    const int32_t h = std::clamp(hostMode, -3, 3);
    return (m != 0 && h >= 0) ? 2 * (m - 1) : 2 * std::abs(h);
}

void CModResampler::update()
{
    // Without usable values the host mode is 0 and the mode is 1, which gives no stages.
    const int32_t h = roundedValue(hostModeParam, 0);
    const int32_t m = roundedValue(modeParam, 1);
    const int32_t n = stageCountFor(m, h);
    // The high-rate end is the back of an upsampler and the front of a downsampler.
    while (stages.count > n)
        removeStage(isUpsampler ? stages.count - 1 : 0);
    while (stages.count < n) {
        const int32_t c = stages.count;
        bool made;
        // The steep filter goes to the step nearest the base rate, the soft one to the others.
        // Four stages are interpolator, steep, interpolator, soft when upsampling. A downsampler
        // inserts at the front, decimator first and then its filter, which gives soft, decimator,
        // steep, decimator: each filter runs before the samples are dropped.
        if (isUpsampler)
            made = insertStage(c, "modInterpInterp", stageDef) &&
                insertStage(c + 1, "modFilter", c == 0 ? steepUpDef : softDef);
        else
            made = insertStage(0, "modInterpDecim", stageDef) &&
                insertStage(0, "modFilter", c == 0 ? steepDownDef : softDef);
        // Without leaving the loop here, a stage that cannot be made would be tried forever, since
        // the count would not reach n.
        if (!made) // logged; the chain stays as far as it got
            break;
    }
}

// ---------------------------------------------------------------------------
// Interpolator and decimator

void CModInterpolator::update()
{
    if (!inputsReprepared)
        return;
    ProcessPort* port0 = getProcessPort(this, 0);
    outputSampleRate = 2.0 * inputSampleRate;
    outputChannelCount = std::min(port0->channelCount, kMaxOutputChannels);
    for (int32_t i = 0; i < outputChannelCount; ++i) {
        outputFormat[i].code = port0->channels[i].code & 15;
        outputFormat[i].group = port0->channels[i].group;
        // Latency is counted in samples, so the same time is twice as many at the doubled rate: 10
        // becomes 20.
        outputFormat[i].latency = 2 * maxInputLatency;
    }
    announceOutputFormat();
}

bool CModInterpolator::setAside()
{
    // Nothing of its own to let go: it holds no signal.
    restartInputPlan();
    return true;
}

void CModInterpolator::process()
{
    if (!gatherProcessInputs())
        return;
    ProcessPort* port0 = getProcessPort(this, 0);
    const int32_t n = blockLength > 0 ? blockLength : 0;
    for (int32_t i = 0; i < port0->channelCount; ++i) {
        const double* in = port0->channelPtrs[i] ? port0->channelPtrs[i]->block : nullptr;
        double* __restrict out = allocSampleBlock(poolRow, 2 * n);
        for (int32_t j = 0; j < n; ++j) {
            // Inserting zeros halves the level of the original band, and the factor 2 makes up for
            // it: 0.5, -0.25 becomes 1.0, 0, -0.5, 0. A channel without a block gives silence.
            out[2 * j] = in ? 2.0 * in[j] : 0.0;
            out[2 * j + 1] = 0.0;
        }
        // deliverBlock is given no length, so blockLength holds the output's during the call and
        // is then put back for the next channel.
        blockLength = 2 * n;
        deliverBlock(port0->channels[i].code & 15, out);
        blockLength = n;
    }
    releaseProcessInputs();
}

CModDecimator::~CModDecimator()
{
    dropLines();
}

void CModDecimator::dropLines()
{
    for (int32_t k = lines.count - 1; k >= 0; --k)
        delete lines[k];
    // The deleted pointers must not be reached again: process and reset go by this count.
    lines.count = 0;
}

void CModDecimator::reset()
{
    CAudioProcessBase::reset();
    for (int32_t k = 0; k < lines.count; ++k)
        clearDelayLine(*lines[k]);
}

bool CModDecimator::setAside()
{
    // Its lines are made again when its inputs are prepared anew.
    restartInputPlan();
    dropLines();
    CAudioProcessBase::reset();
    return true;
}

void CModDecimator::update()
{
    if (!inputsReprepared)
        return;
    ProcessPort* port0 = getProcessPort(this, 0);
    const int32_t latency = maxInputLatency;
    outputSampleRate = 0.5 * inputSampleRate;
    outputChannelCount = std::min(port0->channelCount, kMaxOutputChannels);
    for (int32_t i = 0; i < outputChannelCount; ++i) {
        outputFormat[i].code = port0->channels[i].code & 15;
        outputFormat[i].group = port0->channels[i].group;
        // An odd latency is rounded up to match the extra sample of delay: 7 becomes (7 + 1) / 2 =
        // 4, and 8 also becomes 4.
        outputFormat[i].latency = (latency + (latency & 1)) / 2;
    }
    announceOutputFormat();
    // The old lines go even when the latency is now even; an empty list is what tells process to
    // drop samples without delaying.
    dropLines();
    if ((latency & 1) == 0)
        return;
    // An odd latency is made even by one more input sample of delay.
    const int32_t fade = int32_t(std::max<int64_t>(roundHalfAwayToInt64(0.015 * inputSampleRate), 1));
    for (int32_t i = 0; i < port0->channelCount; ++i) {
        auto* line = new CDSPModDelay();
        initDelayLine(*line, poolRow, 512, fade, /*fillFromFirst=*/false, 0);
        setDelayTap(line->mainTap, 1, 0.5);
        lines.append(line);
    }
}

void CModDecimator::process()
{
    if (!gatherProcessInputs())
        return;
    ProcessPort* port0 = getProcessPort(this, 0);
    const int32_t b = blockLength > 0 ? blockLength : 0;
    const int32_t n = b / 2;
    for (int32_t i = 0; i < port0->channelCount; ++i) {
        const double* in = port0->channelPtrs[i] ? port0->channelPtrs[i]->block : nullptr;
        double* __restrict out;
        if (i < lines.count) {
            // The delay line writes the full input length, so this block needs b samples although
            // only n are delivered.
            out = allocSampleBlock(poolRow, b);
            if (in) {
                lines[i]->isReset = false;
                processDelayLine(*lines[i], in, out, b);
            } else {
                std::fill(out, out + b, 0.0);
            }
            // Halving in place is sound because the read index 2 * j is never behind the write
            // index j. Inputs x0 to x3 come out of the line as p, x0, x1, x2, where p is the
            // sample before them, and p and x1 are kept; without a line it would be x0 and x2.
            for (int32_t j = 0; j < n; ++j)
                out[j] = out[2 * j];
        } else {
            out = allocSampleBlock(poolRow, n);
            for (int32_t j = 0; j < n; ++j)
                out[j] = in ? in[2 * j] : 0.0;
        }
        blockLength = n;
        deliverBlock(port0->channels[i].code & 15, out);
        blockLength = b;
    }
    releaseProcessInputs();
}

// ---------------------------------------------------------------------------
// Definitions

CAudioProcessBase* CModResamplerDef::createProcess()
{
    // The new resampler has no stages yet; they appear in update, once init has found their
    // definitions.
    return new CModResampler();
}

CAudioProcessBase* CModInterpolatorDef::createProcess()
{
    return new CModInterpolator();
}

CAudioProcessBase* CModDecimatorDef::createProcess()
{
    // Starts without delay lines; update makes them if the input latency turns out odd.
    return new CModDecimator();
}

} // namespace dax
