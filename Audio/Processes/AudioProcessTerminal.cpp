#include "Audio/Processes/AudioProcessTerminal.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/AudioProcessDef.h"
#include "Audio/Processes/BlockArith.h"
#include "Core/Objects/Object.h"
#include "Core/System/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace dax {

// ---------------------------------------------------------------------------
// The module base

CAudioModule::~CAudioModule() = default;

void CAudioModule::init() { }

void CAudioModule::reset() { }

void CAudioModule::update() { }

void CAudioModule::registerParams() { }

void CAudioModule::setChangedFlag(int32_t index, uint8_t* flag)
{
    if (index >= 0 && index < changedFlags.count)
        changedFlags[index] = flag;
}

namespace {

void setChangedBytes(CAudioModule* m, uint8_t value)
{
    for (int32_t k = 0; k < m->changedFlags.count; ++k)
        if (m->changedFlags[k])
            *m->changedFlags[k] = value;
}

// Whether the processes of a definition each serve the channels of one
// group: a stacked definition, and every one inside it, is made once per
// channel group. Elsewhere a process's modules serve the channels of every
// group, each reading its own group's values.
bool servesOneGroup(const CAudioProcessDefBase* definition)
{
    for (const CObject* d = definition; d; d = d->parent)
        if (const auto* def = dynamic_cast<const CAudioProcessDefBase*>(d); def && def->isStacked)
            return true;
    return false;
}

bool sameOutputs(const CAudioModule* a, const CAudioModule* b)
{
    if (a->outputCount != b->outputCount)
        return false;
    for (int32_t c = 0; c < a->outputCount; ++c)
        if (a->outputs[c].code != b->outputs[c].code || a->outputs[c].group != b->outputs[c].group)
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up and tear-down

CAudioProcessTerminalBase::~CAudioProcessTerminalBase()
{
    for (int32_t k = 0; k < retiredModules.count; ++k)
        delete retiredModules[k];
    for (int32_t k = 0; k < slots.count; ++k) {
        delete slots[k]->current;
        delete slots[k]->old;
        delete slots[k];
    }
}

ErrorChain* CAudioProcessTerminalBase::init()
{
    highestParamIndex = -1;
    paramRecords.count = 0;
    if (definition) {
        // Modules of several groups (one per channel) mark their own
        // group's changes, so the records then watch every group; one
        // module for the whole process takes its process's group.
        const bool everyGroup = !definition->isTerminalWhole && !servesOneGroup(definition);
        // Sized once: the change watchers point into the records.
        paramRecords.resize(definition->allocations.count());
        for (auto* n = definition->allocations.first(); n; n = definition->allocations.next(n)) {
            const CAudioParamAllocDef* alloc = n->value;
            ModuleParamRecord& r =
                paramRecords.append(ModuleParamRecord {n->key, 0, alloc->isSmoothUpdate, alloc->useAllGroups, nullptr});
            highestParamIndex = std::max(highestParamIndex, n->key);
            bindParamAlloc(this, n->key, r.storage, &r.changeMask, everyGroup);
        }
        xfadeLength = definition->getAttrDouble("xfade-length");
    }
    if (!(xfadeLength >= 0.0001))
        xfadeLength = 0.0001;
    flatModules.count = 0;
    return nullptr;
}

ModuleParamRecord* CAudioProcessTerminalBase::findParamRecord(int32_t index)
{
    for (ModuleParamRecord& r : paramRecords)
        if (r.index == index)
            return &r;
    return nullptr;
}

void regModuleParam(CAudioProcessTerminalBase* terminal, int32_t index, const CAudioParamStorage*& out)
{
    if (ModuleParamRecord* r = terminal->findParamRecord(index)) {
        out = r->storage;
        return;
    }
    // Formatting and writing a log line is no work for the audio thread,
    // which makes modules for crossfades and whole processes when links
    // change, and every one of them would repeat the line of the first.
    if (index >= 0 && index < 64) {
        const uint64_t bit = uint64_t(1) << index;
        if (CAudioProcessDefBase* d = terminal->definition) {
            if (d->loggedMissingParams.fetch_or(bit, std::memory_order_relaxed) & bit)
                return;
        } else {
            if (terminal->loggedMissingParams & bit)
                return;
            terminal->loggedMissingParams |= bit;
        }
    }
    writeObjectLogLine(terminal->getName(), "regModuleParam error %i", index);
}

void regOptionalModuleParam(CAudioProcessTerminalBase* terminal, int32_t index, const CAudioParamStorage*& out)
{
    if (ModuleParamRecord* r = terminal->findParamRecord(index))
        out = r->storage;
}

void findPortChannels(
    CAudioProcessTerminalBase* terminal, ChannelDesc*** out, const ChannelDesc* wanted, int32_t n, int32_t portNumber)
{
    ProcessPort* port = findProcessPort(terminal, portNumber);
    for (int32_t j = 0; j < n; ++j)
        out[j] = nullptr;
    if (!port)
        return;
    for (int32_t j = 0; j < n; ++j) {
        ChannelDesc** sameGroup = nullptr;
        for (int32_t i = 0; i < port->channelCount; ++i) {
            const ChannelDesc& c = port->channels[i];
            if (c.group != wanted[j].group)
                continue;
            if (c.code == wanted[j].code) {
                out[j] = &port->channelPtrs[i];
                break;
            }
            sameGroup = &port->channelPtrs[i];
        }
        if (n == 1 && !out[0])
            out[0] = sameGroup;
    }
}

// ---------------------------------------------------------------------------
// Modules

CAudioModule* CAudioProcessTerminalBase::obtainModule()
{
    if (retiredModules.count > 0) {
        CAudioModule* m = retiredModules[--retiredModules.count];
        // A module taken back starts without the history of its last use.
        m->reset();
        return m;
    }
    CAudioModule* m = createModule();
    m->terminal = this;
    m->context = pool;
    m->poolRow = poolRow;
    m->elementIndex = elementIndex;
    m->paramSlotCount = highestParamIndex + 1;
    m->changedFlags.resize(m->paramSlotCount);
    m->changedFlags.count = m->paramSlotCount;
    for (int32_t k = 0; k < m->paramSlotCount; ++k)
        m->changedFlags[k] = nullptr;
    m->registerParams();
    return m;
}

void CAudioProcessTerminalBase::retire(CAudioModule* module)
{
    if (module)
        retiredModules.append(module);
}

void CAudioProcessTerminalBase::setupModule(CAudioModule* m, bool isNew)
{
    m->sampleRate = inputSampleRate;
    m->inputLatency = maxInputLatency;
    m->outputCount = m->inputCount;
    for (int32_t i = 0; i < m->inputCount; ++i) {
        const ChannelDesc* in = *m->inputChannels[i];
        ChannelDesc& out = m->outputs[i];
        out.code = in ? in->code & 15 : 0;
        out.group = in ? in->group : m->group;
        out.latency = maxInputLatency;
        out.block = nullptr;
    }
    if (isNew)
        m->init();
}

void CAudioProcessTerminalBase::rebuildModules()
{
    ProcessPort* port0 = getProcessPort(this, 0);
    if (definition && definition->isTerminalWhole) {
        bool isNew = false;
        if (slots.count == 0) {
            auto* slot = new ModuleSlot();
            slot->current = obtainModule();
            slots.append(slot);
            isNew = true;
        }
        CAudioModule* m = slots[0]->current;
        m->group = groupIndex;
        m->kind = -1;
        m->inputCount = std::min(port0->channelCount, kMaxModuleInputs);
        for (int32_t i = 0; i < m->inputCount; ++i)
            m->inputChannels[i] = &port0->channelPtrs[i];
        setupModule(m, isNew);
    } else {
        int32_t indexOf[kMaxPortChannels];
        bool taken[kMaxPortChannels] = {};
        for (int32_t& i : indexOf)
            i = -1;
        for (int32_t i = 0; i < port0->channelCount; ++i)
            indexOf[port0->channels[i].code & 15] = i;
        for (int32_t s = 0; s < slots.count; ++s) {
            ModuleSlot* slot = slots[s];
            const int32_t kind = slot->current->kind;
            if (kind >= 0 && kind < kMaxPortChannels && indexOf[kind] >= 0 && !taken[kind]) {
                slot->current->group = port0->channels[indexOf[kind]].group;
                taken[kind] = true;
                continue;
            }
            retire(slot->current);
            retire(slot->old);
            delete slot;
            slots.removeAt(s--);
        }
        const int32_t kept = slots.count;
        for (int32_t kind = 0; kind < kMaxPortChannels; ++kind) {
            if (indexOf[kind] < 0 || taken[kind])
                continue;
            auto* slot = new ModuleSlot();
            slot->current = obtainModule();
            slot->current->kind = kind;
            slot->current->group = port0->channels[indexOf[kind]].group;
            slots.append(slot);
        }
        for (int32_t s = 0; s < slots.count; ++s) {
            CAudioModule* m = slots[s]->current;
            m->inputCount = 1;
            m->inputChannels[0] = &port0->channelPtrs[indexOf[m->kind]];
            setupModule(m, s >= kept);
        }
    }
    moduleListChanged = true;
    pointersChanged = true;
}

// ---------------------------------------------------------------------------
// Crossfades

bool CAudioProcessTerminalBase::startCrossfade(ModuleSlot* slot)
{
    retire(slot->old);
    CAudioModule* old = slot->current;
    old->paramsChanged = false;
    CAudioModule* m = obtainModule();
    slot->old = old;
    slot->current = m;
    pointersChanged = true;
    moduleListChanged = true;

    m->group = old->group;
    m->kind = old->kind;
    m->sampleRate = old->sampleRate;
    m->inputLatency = old->inputLatency;
    m->inputCount = old->inputCount;
    for (int32_t i = 0; i < old->inputCount; ++i)
        m->inputChannels[i] = old->inputChannels[i];
    m->outputCount = old->outputCount;
    for (int32_t c = 0; c < old->outputCount; ++c) {
        m->outputs[c] = old->outputs[c];
        m->outputs[c].latency = old->inputLatency;
        m->outputs[c].block = nullptr;
    }
    m->init();
    setChangedBytes(m, 1);
    m->fullUpdate = true;
    m->update();
    m->fullUpdate = false;
    m->paramsChanged = false;

    if (!sameOutputs(old, m)) {
        // Other channels cannot be faded into each other: the switch is made
        // at once.
        retire(old);
        slot->old = nullptr;
        slot->crossfading = false;
        return false;
    }
    int32_t latency = 0;
    for (int32_t c = 0; c < m->outputCount; ++c) {
        if (m->outputs[c].latency != old->outputs[c].latency)
            formatChanged = true;
        latency = std::max(latency, m->outputs[c].latency);
    }
    const int32_t L = std::max(crossfadeLength, 1);
    const double cosine = std::cos(std::numbers::pi / double(L));
    slot->oscillators.count = 0;
    for (int32_t c = 0; c < m->outputCount; ++c)
        slot->oscillators.append(FadeOscillator {0.5, 0.5 * cosine, 2.0 * cosine});
    slot->crossfading = true;
    slot->finished = false;
    slot->restartPending = false;
    slot->holdSamples = std::max(latency - maxInputLatency, 0);
    slot->fadeLeft = L;
    startSmoothTimer(double(slot->holdSamples + L) / inputSampleRate, &slot->finished);
    return true;
}

namespace {

constexpr int32_t kFadeCurveWorkspaceId = 65534;

// The weights of a crossfade over one block as its oscillator runs them,
// kept per instance: every channel whose fade is at the same point (all
// that started together, as after a program change) reads one run of the
// oscillator's recursion, whose steps wait on each other, instead of
// repeating it.
class CFadeCurve final : public CAudioPoolWorkspace {
public:
    ~CFadeCurve() override
    {
        if (values)
            releaseRefBlock(values);
    }
    double* values = nullptr; // a pool block of capacity weights
    int32_t capacity = 0;
    int32_t count = 0;
    FadeOscillator from {}; // the state the weights start from
    FadeOscillator to {}; // the state after them
};

bool sameState(const FadeOscillator& a, const FadeOscillator& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

CFadeCurve* fadeCurve(AudioBufferPool& pool)
{
    if (auto* node = pool.workspaces.find(kFadeCurveWorkspaceId))
        return static_cast<CFadeCurve*>(node->value);
    auto* curve = new CFadeCurve();
    pool.workspaces.findOrInsert(kFadeCurveWorkspaceId)->value = curve;
    return curve;
}

} // namespace

void CAudioProcessTerminalBase::restartMeasurements()
{
    for (int32_t s = 0; s < slots.count; ++s)
        for (CAudioModule* m : {slots[s]->current, slots[s]->old})
            if (m)
                m->restartMeasurement();
}

void CAudioProcessTerminalBase::primeCrossfades()
{
    bool smooth = definition && definition->isSmoothUpdate;
    for (const ModuleParamRecord& r : paramRecords)
        smooth = smooth || r.isSmoothUpdate;
    if (!smooth)
        return;
    // The instance's fade curve is made here, not by a first crossfade on
    // the audio thread.
    if (pool)
        fadeCurve(*pool);
    bool started = false;
    for (int32_t s = 0; s < slots.count; ++s) {
        ModuleSlot* slot = slots[s];
        if (slot->crossfading)
            continue;
        if (startCrossfade(slot))
            crossfadingSlots.append(slot);
        started = true;
    }
    // The update step takes the new module lists and runs the crossfades'
    // timers.
    if (started)
        paramChanged = 1;
}

bool CAudioProcessTerminalBase::setAside()
{
    for (const ProcessPort* port : ports)
        if (port->inputs.count > 0 || port->throughLinks.count > 0)
            return false; // still linked: not the container's to keep
    // The plan first: the delay lines it lists went with the input records.
    restartInputPlan();
    reset();
    for (int32_t s = 0; s < slots.count; ++s) {
        retire(slots[s]->current);
        retire(slots[s]->old);
        delete slots[s];
    }
    slots.count = 0;
    flatModules.count = 0;
    crossfadingSlots.count = 0;
    outputPtrCount = 0;
    formatChanged = pointersChanged = moduleListChanged = false;
    return true;
}

void CAudioProcessTerminalBase::cutCrossfades()
{
    for (int32_t s = 0; s < slots.count; ++s) {
        ModuleSlot* slot = slots[s];
        retire(slot->old);
        slot->old = nullptr;
        slot->crossfading = false;
        slot->finished = false;
        slot->restartPending = false;
    }
    crossfadingSlots.count = 0;
    moduleListChanged = true;
}

const double* CAudioProcessTerminalBase::fadeWeights(FadeOscillator& osc, int32_t count)
{
    CFadeCurve* curve = fadeCurve(*pool);
    if (curve->count == count && sameState(curve->from, osc)) {
        osc = curve->to;
        return curve->values;
    }
    if (count > curve->capacity) {
        if (curve->values)
            releaseRefBlock(curve->values);
        curve->values = allocSampleBlock(poolRow, count);
        curve->capacity = count;
    }
    curve->from = osc;
    double x = osc.x, px = osc.prevX;
    const double coef = osc.coef;
    for (int32_t k = 0; k < count; ++k) {
        curve->values[k] = x;
        const double next = coef * x - px;
        px = x;
        x = next;
    }
    osc.x = x;
    osc.prevX = px;
    curve->to = osc;
    curve->count = count;
    return curve->values;
}

void CAudioProcessTerminalBase::mixCrossfade(ModuleSlot* slot)
{
    CAudioModule* old = slot->old;
    CAudioModule* m = slot->current;
    const int32_t n = blockLength;
    const int32_t hold = std::min(slot->holdSamples, n);
    const int32_t fade = std::min(slot->fadeLeft, n - hold);
    for (int32_t c = 0; c < m->outputCount; ++c) {
        double* nb = m->outputs[c].block;
        double* ob = c < old->outputCount ? old->outputs[c].block : nullptr;
        if (c < old->outputCount)
            old->outputs[c].block = nullptr;
        if (!nb || !ob) {
            if (!nb)
                m->outputs[c].block = ob;
            else if (ob)
                releaseRefBlock(ob);
            continue;
        }
        double* __restrict out = allocSampleBlock(poolRow, n);
        std::memcpy(out, ob, size_t(hold) * sizeof(double));
        if (fade > 0) {
            const double* w = fadeWeights(slot->oscillators[c], fade);
            blockArith().crossfade(ob + hold, nb + hold, w, out + hold, fade);
        }
        std::memcpy(out + hold + fade, nb + hold + fade, size_t(n - hold - fade) * sizeof(double));
        releaseRefBlock(ob);
        releaseRefBlock(nb);
        m->outputs[c].block = out;
    }
    slot->holdSamples -= hold;
    slot->fadeLeft -= fade;
}

// ---------------------------------------------------------------------------
// Output

void CAudioProcessTerminalBase::rebuildOutputPointers()
{
    int32_t n = 0;
    for (int32_t s = 0; s < slots.count; ++s) {
        CAudioModule* m = slots[s]->current;
        for (int32_t c = 0; c < m->outputCount && n < kMaxOutputChannels; ++c)
            outputPtrs[n++] = &m->outputs[c];
    }
    outputPtrCount = n;
}

void CAudioProcessTerminalBase::announceFormat()
{
    outputSampleRate = inputSampleRate;
    int32_t n = 0;
    for (int32_t s = 0; s < slots.count; ++s) {
        const CAudioModule* m = slots[s]->current;
        for (int32_t c = 0; c < m->outputCount && n < kMaxOutputChannels; ++c) {
            ChannelDesc& d = outputFormat[n++];
            d.code = m->outputs[c].code;
            d.group = m->outputs[c].group;
            d.latency = m->outputs[c].latency;
        }
    }
    outputChannelCount = n;
    rebuildOutputPointers();
    announceOutputFormat();
}

void CAudioProcessTerminalBase::rebuildFlatList()
{
    flatModules.count = 0;
    for (int32_t s = 0; s < slots.count; ++s) {
        flatModules.append(slots[s]->current);
        if (slots[s]->crossfading && slots[s]->old)
            flatModules.append(slots[s]->old);
    }
}

// ---------------------------------------------------------------------------
// Per block

void CAudioProcessTerminalBase::update()
{
    bool anything = false;
    bool smooth = false;
    if (inputsReprepared || takesSettingsWhole) {
        cutCrossfades();
        if (inputsReprepared) {
            rebuildModules();
            formatChanged = true;
        }
        takesSettingsWhole = false;
        dropSmoothTimers();
        paramChanged = 0;
        crossfadeLength = std::max(int32_t(paramRound(inputSampleRate * xfadeLength)), 1);
        for (int32_t s = 0; s < slots.count; ++s) {
            CAudioModule* m = slots[s]->current;
            setChangedBytes(m, 1);
            m->fullUpdate = true;
            m->paramsChanged = true;
        }
        anything = true;
    } else {
        bool recordSmooth = false;
        for (const ModuleParamRecord& r : paramRecords) {
            if (r.changeMask == 0)
                continue;
            anything = true;
            recordSmooth = recordSmooth || r.isSmoothUpdate;
            const bool valid = r.storage && r.storage->isDefined;
            for (int32_t s = 0; s < slots.count; ++s) {
                CAudioModule* m = slots[s]->current;
                bool concerned;
                if (r.useAllGroups)
                    concerned = true;
                else if (valid)
                    concerned = (r.changeMask & paramGroupBit(r.storage->isSingleGroup ? 0 : m->group)) != 0;
                else
                    concerned = (r.changeMask & 1u) != 0;
                if (!concerned)
                    continue;
                if (r.index < m->changedFlags.count && m->changedFlags[r.index])
                    *m->changedFlags[r.index] = 1;
                m->paramsChanged = true;
            }
        }
        smooth = anything && ((definition && definition->isSmoothUpdate) || recordSmooth);
    }
    if (smooth) {
        for (int32_t s = 0; s < slots.count; ++s) {
            ModuleSlot* slot = slots[s];
            if (!slot->current->paramsChanged)
                continue;
            if (slot->crossfading) {
                slot->restartPending = true;
                slot->current->paramsChanged = false;
            } else if (startCrossfade(slot)) {
                crossfadingSlots.append(slot);
            }
        }
    } else {
        for (int32_t s = 0; s < slots.count; ++s) {
            CAudioModule* m = slots[s]->current;
            if (!m->paramsChanged)
                continue;
            m->update();
            m->fullUpdate = false;
            m->paramsChanged = false;
        }
    }
    if (anything)
        for (int32_t s = 0; s < slots.count; ++s) {
            setChangedBytes(slots[s]->current, 0);
            if (slots[s]->old)
                setChangedBytes(slots[s]->old, 0);
        }
    for (int32_t k = 0; k < crossfadingSlots.count; ++k) {
        ModuleSlot* slot = crossfadingSlots[k];
        if (!slot->finished)
            continue;
        slot->finished = false;
        if (slot->restartPending) {
            slot->restartPending = false;
            if (startCrossfade(slot))
                continue;
        } else {
            retire(slot->old);
            slot->old = nullptr;
            slot->crossfading = false;
            moduleListChanged = true;
        }
        crossfadingSlots.removeAt(k--);
    }
    if (formatChanged) {
        formatChanged = false;
        pointersChanged = false;
        announceFormat();
    } else if (pointersChanged) {
        pointersChanged = false;
        rebuildOutputPointers();
    }
    if (moduleListChanged) {
        moduleListChanged = false;
        rebuildFlatList();
    }
}

void CAudioProcessTerminalBase::process()
{
    if (!startBlock())
        return;
    processModules();
    finishBlock();
}

bool CAudioProcessTerminalBase::startBlock()
{
    return gatherProcessInputs();
}

void CAudioProcessTerminalBase::processModuleBatch(CAudioModule* const* modules, int32_t count)
{
    for (int32_t k = 0; k < count; ++k)
        modules[k]->process();
}

bool CAudioProcessTerminalBase::readsSoleSenderAsDelivered()
{
    const ProcessPort* port = findProcessPort(this, 0);
    if (ports.count != 1 || !port || port->inputs.count != 1)
        return false;
    // A plan made for this block (as in the first block at a new rate) is
    // followed by the update step that remakes the modules: run now, so the
    // sender sees the modules that will read its blocks.
    prepareInputsAhead();
    updateAfterPreparingAhead();
    return paramChanged == 0 && flatInputs.count == 1 && delayList.count == 0 && !mergeList &&
        crossfadingSlots.count == 0 && flatModules.count == slots.count;
}

void CAudioProcessTerminalBase::finishBlock()
{
    // Once per block and module, a look at the recursive state: what this
    // block brought in stays in this block's output.
    int32_t cleared = 0;
    for (int32_t k = 0; k < flatModules.count; ++k)
        cleared += flatModules[k]->clearNonFiniteState() ? 1 : 0;
    if (cleared > 0 && env)
        env->nonFiniteStateResets.fetch_add(uint32_t(cleared), std::memory_order_relaxed);
    for (int32_t k = 0; k < crossfadingSlots.count; ++k)
        mixCrossfade(crossfadingSlots[k]);
    for (int32_t i = 0; i < outputPtrCount; ++i) {
        double* block = outputPtrs[i]->block;
        outputPtrs[i]->block = nullptr;
        if (block)
            deliverBlock(outputPtrs[i]->code, block);
    }
    releaseProcessInputs();
}

void CAudioProcessTerminalBase::processModules()
{
    for (int32_t k = 0; k < flatModules.count; ++k) {
        flatModules[k]->blockLength = blockLength;
        flatModules[k]->process();
    }
}

void CAudioProcessTerminalBase::reset()
{
    CAudioProcessBase::reset();
    dropSmoothTimers();
    // Parameter changes not read yet stay pending: a reset clears the
    // signal, not the settings the modules still have to take.
    paramChanged = 0;
    for (const ModuleParamRecord& r : paramRecords)
        if (r.changeMask != 0)
            paramChanged = 1;
    // A module swapped in since the last update step (a crossfade primed on
    // a parked band, which runs no block until a count change takes it back
    // and resets it) leaves its output pointers and format to that step: it
    // stays due. Otherwise the next blocks deliver the outputs of the module
    // the fade retires, and the new module's blocks are overwritten, never
    // released.
    if (formatChanged || pointersChanged)
        paramChanged = 1;
    // A change that came while a crossfade ran waits for its end, its
    // flags already taken: cutting the crossfade would leave the module
    // with the settings before it for good. The next step takes the
    // settings whole instead, as after a fresh start.
    for (int32_t s = 0; s < slots.count; ++s)
        if (slots[s]->restartPending) {
            takesSettingsWhole = true;
            paramChanged = 1;
        }
    for (int32_t s = 0; s < slots.count; ++s)
        slots[s]->current->reset();
    cutCrossfades();
    rebuildFlatList();
    moduleListChanged = false;
}

void CAudioProcessTerminalBase::resetAsNew()
{
    reset();
    takesSettingsWhole = true;
    paramChanged = 1;
}

} // namespace dax
