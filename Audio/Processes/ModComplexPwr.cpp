#include "Audio/Processes/ModComplexPwr.h"

#include "Audio/Processes/BlockArith.h"
#include "Audio/Processes/ModGain.h"

#include <algorithm>

namespace dax {

namespace {

// A harmonic is muted once it would lie this far above the Nyquist frequency.
constexpr double kNyquistMargin = 5000.0;

// The same with y = 0: the band's real part alone.
void realPower(const double* __restrict x, double* __restrict out, int32_t count, double g, int32_t n)
{
    switch (n) {
    case 3:
        for (int32_t i = 0; i < count; ++i)
            out[i] = (x[i] * x[i]) * x[i] * g;
        break;
    case 4:
        for (int32_t i = 0; i < count; ++i) {
            const double c = x[i] * x[i];
            out[i] = (c * c) * g;
        }
        break;
    default:
        for (int32_t i = 0; i < count; ++i)
            out[i] = (x[i] * x[i]) * g;
        break;
    }
}

// The mixer adds up to four blocks in one pass.
constexpr int32_t kMaxSummedTerms = 4;

// The process a terminal's only output link feeds, at its port 0; or null.
CAudioProcessBase* soleReceiver(const CAudioProcessBase* p)
{
    return p->outputLinks.count == 1 && p->outputLinks[0].destPort == 0 ? p->outputLinks[0].destination : nullptr;
}

CModComplexPwrModule* moduleOf(const CModComplexPwr* t, int32_t m)
{
    return static_cast<CModComplexPwrModule*>(t->slots[m]->current);
}

// The receiver's input slot that channel m of a term delivers to, or null.
ChannelDesc* receiverSlot(const CModComplexPwr* t, int32_t m)
{
    const PortInput* record = t->fedRecords[0];
    const int32_t code = moduleOf(t, m)->outputs[0].code;
    return record && code >= 0 && code < kMaxChannelCodes ? record->slotTable[code] : nullptr;
}

// A merged channel of the receiver that adds one channel of every term of a
// run: that channel (the module slot m) and the terms in the mixer's order.
struct SummedChannel {
    ChannelDesc* channel;
    int32_t m;
    int32_t term[kMaxSummedTerms];
};

// Whether the sum of a run can be made in one pass in this block, and where:
// every term steady (no crossfade, its modules its slots' own), with one
// output per module and the same real and imaginary blocks per channel;
// the receiver's plan settled (nothing to prepare), adding its inputs, with
// no delay line on them, and each of its merged channels made of one channel
// of every term or of none. The number of merged channels planned, or -1.
int32_t planSum(CModComplexPwr* const* run, int32_t count, SummedChannel* plan)
{
    CAudioProcessBase* receiver = soleReceiver(run[0]);
    if (!receiver || receiver->changeCounter > 0 ||
        (receiver->definition && receiver->definition->inputComboMode != InputComboMode::kSum))
        return -1;
    const int32_t channels = run[0]->slots.count;
    if (channels > kMaxPortChannels)
        return -1;
    ChannelDesc* slot[kMaxSummedTerms][kMaxPortChannels];
    for (int32_t k = 0; k < count; ++k) {
        const CModComplexPwr* t = run[k];
        if (soleReceiver(t) != receiver || t->crossfadingSlots.count > 0 || t->slots.count != channels ||
            t->flatModules.count != channels || t->blockLength != run[0]->blockLength)
            return -1;
        for (int32_t m = 0; m < channels; ++m) {
            const CModComplexPwrModule* module = moduleOf(t, m);
            const CModComplexPwrModule* first = moduleOf(run[0], m);
            slot[k][m] = receiverSlot(t, m);
            if (module->outputCount != 1 || !slot[k][m] || !module->inputBlock(0) || !module->imaginaryBlock() ||
                module->inputBlock(0) != first->inputBlock(0) || module->imaginaryBlock() != first->imaginaryBlock())
                return -1;
        }
    }
    auto isOurs = [&](const ChannelDesc* s, int32_t& k, int32_t& m) {
        for (k = 0; k < count; ++k)
            for (m = 0; m < channels; ++m)
                if (slot[k][m] == s)
                    return true;
        return false;
    };
    for (int32_t e = 0; e < receiver->delayList.count; ++e) {
        int32_t k, m;
        if (isOurs(receiver->delayList[e]->slot, k, m))
            return -1;
    }
    // The merged channels as the mixer walks them: the last inputs of the
    // merge list's pointers belong to its first channel.
    int32_t planned = 0, covered = 0;
    int32_t end = receiver->mergePtrs.count;
    for (ChannelDesc* channel = receiver->mergeList; channel; channel = channel->nextMerged) {
        const int32_t start = end - channel->mergeCount;
        SummedChannel s {};
        int32_t ours = 0;
        for (int32_t i = start; i < end; ++i) {
            int32_t k, m;
            if (!isOurs(receiver->mergePtrs[i], k, m))
                continue;
            if (ours > 0 && m != s.m)
                return -1;
            s.m = m;
            if (ours < kMaxSummedTerms)
                s.term[ours] = k;
            ++ours;
        }
        end = start;
        if (ours == 0)
            continue;
        if (ours != count || channel->mergeCount != count)
            return -1;
        s.channel = channel;
        plan[planned++] = s;
        covered += count;
    }
    return covered == count * channels ? planned : -1;
}

// The gains of a run's two inputs whose products the powers form as they
// read them (see processGainedRun): the gain process of each port, null
// where its gain ran as usual.
struct InputGains {
    CModGain* port[2];
};

// The factor the gain of a port puts off for what a module of the run reads
// there: 1 with no such gain; 0 when the module's input is not one the gain
// delivered (the run must not take it then).
double inputFactor(const InputGains* gains, int32_t p, const CModComplexPwr* t, const CModComplexPwrModule* m)
{
    const CModGain* gain = gains ? gains->port[p] : nullptr;
    if (!gain)
        return 1.0;
    ChannelDesc** read = p == 0 ? (m->inputCount > 0 ? m->inputChannels[0] : nullptr) : m->imaginary;
    const ChannelDesc* slot = read ? *read : nullptr;
    for (int32_t i = 0; slot && i < gain->outputLinks.count && i < kMaxFedRecords; ++i) {
        const PortInput* record = gain->fedRecords[i];
        if (gain->outputLinks[i].destination != t || gain->outputLinks[i].destPort != p || !record)
            continue;
        for (int32_t k = 0; k < gain->flatModules.count; ++k) {
            const auto* g = static_cast<const CModGainModule*>(gain->flatModules[k]);
            const int32_t code = g->outputs[0].code;
            if (code >= 0 && code < kMaxChannelCodes && record->slotTable[code] == slot)
                return g->factor;
        }
    }
    return 0.0;
}

// The gains of each planned channel, the same for every term; false when a
// term reads an input the gains did not deliver, or reads it otherwise.
bool planGains(CModComplexPwr* const* run, int32_t count, const InputGains* gains, const SummedChannel* plan,
    int32_t planned, double (*factors)[2])
{
    for (int32_t c = 0; c < planned; ++c)
        for (int32_t p = 0; p < 2; ++p) {
            factors[c][p] = inputFactor(gains, p, run[0], moduleOf(run[0], plan[c].m));
            for (int32_t k = 1; k < count; ++k)
                if (inputFactor(gains, p, run[k], moduleOf(run[k], plan[c].m)) != factors[c][p])
                    return false;
            if (factors[c][p] == 0.0)
                return false;
        }
    return true;
}

// Makes each planned channel's sum in one pass and hands it to every term of
// the run as its output, marked for the receiver.
void sumInOnePass(
    CModComplexPwr* const* run, int32_t count, const SummedChannel* plan, int32_t planned, const double (*factors)[2])
{
    const int32_t n = std::max(run[0]->blockLength, 0);
    const BlockArithSet& set = blockArith();
    for (int32_t c = 0; c < planned; ++c) {
        const SummedChannel& s = plan[c];
        HarmonicTerm terms[kMaxSummedTerms];
        for (int32_t j = 0; j < count; ++j) {
            const CModComplexPwrModule* module = moduleOf(run[s.term[j]], s.m);
            terms[j] = HarmonicTerm {module->isMuted ? 0 : int32_t(module->power), module->gain};
        }
        const CModComplexPwrModule* first = moduleOf(run[0], s.m);
        double* sum = allocSampleBlock(run[0]->poolRow, n);
        set.harmonicSum(
            first->inputBlock(0), first->imaginaryBlock(), factors[c][0], factors[c][1], terms, count, sum, n);
        // One reference for each term that delivers it.
        for (int32_t k = 1; k < count; ++k)
            retainRefBlock(sum);
        for (int32_t k = 0; k < count; ++k)
            moduleOf(run[k], s.m)->outputs[0].block = sum;
        s.channel->premixed = sum;
    }
}

} // namespace

int32_t CModComplexPwr::runLength(CAudioProcessBase* const* next, int32_t count)
{
    CAudioProcessBase* receiver = soleReceiver(this);
    if (!receiver)
        return 1;
    int32_t k = 1;
    while (k < count && k < kMaxSummedTerms && dynamic_cast<CModComplexPwr*>(next[k]) && soleReceiver(next[k]) == receiver)
        ++k;
    // The receiver runs right after the run, and adds what it delivers.
    return k >= 2 && k < count && next[k] == receiver ? k : 1;
}

namespace {

// What a gain put off becomes after all: its blocks scaled as its own pass
// would have scaled them, put in place of the unscaled blocks it delivered
// (one scaled block per channel, held once by every record).
void applyPutOffGain(CModGain* gain)
{
    const int32_t n = std::max(gain->blockLength, 0);
    for (int32_t k = 0; k < gain->flatModules.count; ++k) {
        const auto* g = static_cast<const CModGainModule*>(gain->flatModules[k]);
        const int32_t code = g->outputs[0].code;
        if (code < 0 || code >= kMaxChannelCodes)
            continue;
        double* scaled = nullptr;
        for (int32_t i = 0; i < gain->outputLinks.count && i < kMaxFedRecords; ++i) {
            ChannelDesc* slot = gain->fedRecords[i] ? gain->fedRecords[i]->slotTable[code] : nullptr;
            if (!slot || !slot->block)
                continue;
            if (!scaled) {
                scaled = allocSampleBlock(gain->poolRow, n);
                blockArith().scale(slot->block, g->factor, scaled, n);
            } else {
                retainRefBlock(scaled);
            }
            releaseRefBlock(slot->block);
            slot->block = scaled;
        }
    }
}

// The block of a run of powers (next[0 .. count)) and the receiver after
// it; gains, when given, are the inputs' gains the run is to apply.
void runPowers(CAudioProcessBase* const* next, int32_t count, const InputGains* gains)
{
    CModComplexPwr* run[kMaxSummedTerms] = {};
    bool started[kMaxSummedTerms] = {};
    bool all = count >= 1 && count <= kMaxSummedTerms;
    count = std::clamp(count, 0, kMaxSummedTerms);
    // Every term's inputs and update step first: a term's update may start a
    // crossfade or change what the receiver is to prepare.
    for (int32_t k = 0; k < count; ++k) {
        run[k] = static_cast<CModComplexPwr*>(next[k]);
        started[k] = run[k]->startBlock();
        all = all && started[k];
    }
    // The receiver's plan for this block (its senders have all run their
    // update steps now): after a format change, as in the first block at a
    // new rate, it is made here rather than when the receiver runs.
    if (CAudioProcessBase* receiver = all ? soleReceiver(run[0]) : nullptr)
        receiver->prepareInputsAhead();
    SummedChannel plan[kMaxPortChannels];
    double factors[kMaxPortChannels][2] = {};
    int32_t planned = all ? planSum(run, count, plan) : -1;
    if (planned >= 0 && !planGains(run, count, gains, plan, planned, factors))
        planned = -1;
    if (planned >= 0) {
        sumInOnePass(run, count, plan, planned, factors);
    } else {
        for (int32_t p = 0; gains && p < 2; ++p)
            if (gains->port[p])
                applyPutOffGain(gains->port[p]);
        for (int32_t k = 0; k < count; ++k)
            if (started[k])
                run[k]->processModules();
    }
    for (int32_t k = 0; k < count; ++k)
        if (started[k])
            run[k]->finishBlock();
}

// Every term's inputs arrive as delivered: one record per port, nothing
// merged or delayed (the plan for this block made first).
bool readsAsDelivered(CAudioProcessBase* const* run, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        CAudioProcessBase* t = run[k];
        t->prepareInputsAhead();
        if (t->delayList.count > 0 || t->mergeList || t->flatInputs.count != 2)
            return false;
    }
    return true;
}

// Whether a process's every output link ends at port p of a term of the run.
bool feedsOnlyPort(const CAudioProcessBase* gain, CAudioProcessBase* const* run, int32_t count, int32_t p)
{
    if (gain->outputLinks.count == 0 || gain->outputLinks.count > kMaxFedRecords)
        return false;
    for (int32_t i = 0; i < gain->outputLinks.count; ++i) {
        const OutputLink& link = gain->outputLinks[i];
        if (link.destPort != p || std::find(run, run + count, link.destination) == run + count)
            return false;
    }
    return true;
}

} // namespace

void CModComplexPwr::processRun(CAudioProcessBase* const* next, int32_t count)
{
    runPowers(next, count, nullptr);
}

int32_t gainedPowerRunLength(CAudioProcessBase* const* next, int32_t count)
{
    if (count < 5 || !dynamic_cast<CModGain*>(next[0]) || !dynamic_cast<CModGain*>(next[1]) ||
        !dynamic_cast<CModComplexPwr*>(next[2]))
        return 1;
    const int32_t terms = next[2]->runLength(next + 2, count - 2);
    if (terms < 2)
        return 1;
    // Each term reads the first gain on its port 0 and the second on its
    // port 1, and nothing else.
    for (int32_t k = 0; k < terms; ++k) {
        const CAudioProcessBase* t = next[2 + k];
        const ProcessPort* real = findProcessPort(t, 0);
        const ProcessPort* imaginary = findProcessPort(t, 1);
        if (!real || !imaginary || real->inputs.count != 1 || imaginary->inputs.count != 1 || t->ports.count != 2)
            return 1;
    }
    if (!feedsOnlyPort(next[0], next + 2, terms, 0) || !feedsOnlyPort(next[1], next + 2, terms, 1))
        return 1;
    return 2 + terms;
}

void processGainedRun(CAudioProcessBase* const* next, int32_t count)
{
    auto* real = static_cast<CModGain*>(next[0]);
    auto* imaginary = static_cast<CModGain*>(next[1]);
    const bool realStarted = real->startBlock();
    const bool imaginaryStarted = imaginary->startBlock();
    // Both gains have run their update steps: the terms' plans for this
    // block can be made, and whether the gains' products can wait known.
    InputGains gains {{realStarted && real->canPutOff() ? real : nullptr,
        imaginaryStarted && imaginary->canPutOff() ? imaginary : nullptr}};
    if ((gains.port[0] || gains.port[1]) &&
        (!realStarted || !imaginaryStarted || real->blockLength != imaginary->blockLength ||
            !readsAsDelivered(next + 2, count - 2)))
        gains = InputGains {{nullptr, nullptr}};
    for (CModGain* gain : {real, imaginary}) {
        if (gain == gains.port[0] || gain == gains.port[1]) {
            gain->handOnUnscaled();
        } else if (gain == real ? !realStarted : !imaginaryStarted) {
            continue;
        } else {
            gain->processModules();
        }
        gain->finishBlock();
    }
    runPowers(next + 2, count - 2, gains.port[0] || gains.port[1] ? &gains : nullptr);
}

CModComplexPwrModule::Kernel complexPowerKernel(int32_t factor)
{
    const BlockArithSet& set = blockArith();
    return factor == 3 ? set.cube : factor == 4 ? set.fourth : set.square;
}

CAudioProcessBase* CModComplexPwrDef::createProcess()
{
    return new CModComplexPwr();
}

void CModComplexPwrModule::registerParams()
{
    regModuleParam(terminal, 0, freqParam);
    setChangedFlag(0, &freqChanged);
    regModuleParam(terminal, 1, gainParam);
    setChangedFlag(1, &gainChanged);
    regModuleParam(terminal, 2, muteParam);
    setChangedFlag(2, &muteChanged);
}

void CModComplexPwrModule::init()
{
    const int32_t factor = terminal && terminal->definition ? terminal->definition->getAttrInt("factor") : 0;
    power = factor == 3 ? 3.0 : factor == 4 ? 4.0 : 2.0;
}

void CModComplexPwrModule::update()
{
    if (fullUpdate) {
        ChannelDesc wanted;
        wanted.code = kind;
        wanted.group = group;
        findPortChannels(terminal, &imaginary, &wanted, 1, 1);
    }
    const double f = readParamValue(freqParam, group, elementIndex, 1000.0);
    if (f * power > 0.5 * sampleRate + kNyquistMargin) {
        isMuted = true;
        return;
    }
    isMuted = readParamValue(muteParam, group, elementIndex, 0.0) >= 0.5;
    gain = readParamValue(gainParam, group, elementIndex, 1.0);
}

void CModComplexPwrModule::process()
{
    const int32_t n = std::max(blockLength, 0);
    double* out = allocSampleBlock(poolRow, n);
    outputs[0].block = out;
    const double* x = inputBlock(0);
    if (isMuted || !x) {
        std::fill(out, out + n, 0.0);
        return;
    }
    // Without an imaginary part the band's real part is raised alone.
    const double* y = imaginaryBlock();
    if (y)
        complexPowerKernel(int32_t(power))(x, y, out, n, gain);
    else
        realPower(x, out, n, gain, int32_t(power));
}

} // namespace dax
