/*
 * Runs layers of one process definition in series, separately for each channel group found on port
 * 0. Within a group a layer holds slots: one per channel in use for a channel stack, otherwise a
 * single one for the whole group. update brings groups, slots and layers in line with the inputs
 * and the stack parameter, then rebuilds runList and distribution, which point into that structure
 * without owning it. Per block, process hands input blocks to the first layer through distribution
 * and runs the children in runList order; the last layer's processes are the stack's output
 * sources.
 */
#include "Audio/Processes/AudioProcessStack.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/AudioProcess.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Group numbers index arrays of kStackGroupCount entries, so those out of range are folded onto
// the ends: -1 counts as group 0.
int32_t heldGroup(int32_t group)
{
    return std::clamp(group, 0, kStackGroupCount - 1);
}

StackInstance* instanceAt(StackGroup* g, int32_t layer, int32_t slot)
{
    StackLayer* l = g->layers[layer];
    return slot < l->slots.count ? l->slots[slot] : nullptr;
}

} // namespace

StackLayer::~StackLayer()
{
    for (int32_t k = slots.count - 1; k >= 0; --k)
        delete slots[k];
}

StackGroup::~StackGroup()
{
    for (int32_t k = layers.count - 1; k >= 0; --k)
        delete layers[k];
    for (int32_t k = parked.count - 1; k >= 0; --k)
        delete parked[k];
}

CAudioProcessStack::CAudioProcessStack()
{
    isLeaf = false;
}

CAudioProcessStack::~CAudioProcessStack()
{
    // Both lists hold plain pointers into the groups, so they are emptied before the groups go.
    runList.count = 0;
    distribution.count = 0;
    for (int32_t k = groups.count - 1; k >= 0; --k)
        delete groups[k];
}

ErrorChain* CAudioProcessStack::init()
{
    // Without a stack parameter the ceiling stays 1, matching what layerCountFor answers when
    // stackParam is null.
    largestLayers = 1;
    if (!definition->stackParam->isEmpty()) {
        const CString path = resolveParamPath(definition, *definition->stackParam, getName());
        bindProcessParam(this, path, stackParam, &stackChanged, /*anyGroup=*/false, /*anyElement=*/false);
        const double most = paramMaxValue(this, path, double(kStackMaxLayers));
        largestLayers = most < 0.0 ? 0 : most >= double(kStackMaxLayers) ? kStackMaxLayers : int32_t(std::lround(most));
    }
    runList.count = 0;
    distribution.count = 0;
    return nullptr;
}

StackGroup* CAudioProcessStack::findGroup(int32_t group) const
{
    for (int32_t k = 0; k < groups.count; ++k)
        if (groups[k]->group == group)
            return groups[k];
    return nullptr;
}

// Gives one layer without a parameter or on a non-finite value. Otherwise it rounds, then clamps:
// 2.5 gives 3, and -4 gives 0, which is a valid count. The clamp works on 64 bits, so a value such
// as 3e9 is held to the limit before the narrowing to 32 bits.
int32_t CAudioProcessStack::layerCountFor(int32_t group) const
{
    if (!stackParam)
        return 1;
    const double v = readParamValue(stackParam, group, 0, 1.0);
    if (!std::isfinite(v))
        return 1;
    const int64_t n = roundHalfAwayToInt64(v);
    return int32_t(std::clamp<int64_t>(n, 0, kStackMaxLayers));
}

// ---------------------------------------------------------------------------
// Update

bool CAudioProcessStack::isPreparing() const
{
    return context && context->env && context->env->isPreparingLargest;
}

// Leaves early unless the inputs were prepared anew, the stack parameter changed or the preparing
// state differs from the one last applied. The order matters: groups first, then each group's port
// entries, which settle its slots, then its layers, which are filled up to that slot count.
// runList and distribution come last because the earlier steps may have deleted instances and port
// records they pointed to.
void CAudioProcessStack::update()
{
    const bool preparing = isPreparing();
    if (!inputsReprepared && !stackChanged && preparing == preparedLargest)
        return;
    preparedLargest = preparing;
    // Port 0 alone decides which groups exist; a group seen solely on another port gets no record.
    bool present[kStackGroupCount] = {};
    if (ProcessPort* port0 = findProcessPort(this, 0))
        for (int32_t i = 0; i < port0->channelCount; ++i)
            present[heldGroup(port0->channels[i].group)] = true;
    for (int32_t k = groups.count - 1; k >= 0; --k)
        if (!present[groups[k]->group])
            removeGroup(k);
    for (int32_t g = 0; g < kStackGroupCount; ++g) {
        if (!present[g] || findGroup(g))
            continue;
        auto* record = new StackGroup();
        record->group = g;
        groups.append(record);
    }
    runList.count = 0;
    for (int32_t k = 0; k < groups.count; ++k) {
        StackGroup* g = groups[k];
        syncEntries(g);
        syncLayers(g);
        // A lower layer is appended before the one it feeds, so that within a block each child
        // runs after its source.
        for (int32_t l = 0; l < g->layers.count; ++l)
            for (int32_t s = 0; s < g->layers[l]->slots.count; ++s)
                if (StackInstance* inst = g->layers[l]->slots[s]; inst && inst->process)
                    runList.append(inst->process);
    }
    rebuildDistribution();
}

// Only the top layer is registered as an output source, so only its processes are withdrawn. All
// live instances are disconnected before the group is deleted, because neighbouring layers hold
// links to each other.
void CAudioProcessStack::removeGroup(int32_t at)
{
    StackGroup* g = groups[at];
    if (g->layers.count > 0) {
        StackLayer* last = g->layers[g->layers.count - 1];
        for (int32_t s = 0; s < last->slots.count; ++s)
            if (last->slots[s]->process)
                removeOutputSource(this, last->slots[s]->process);
    }
    for (int32_t l = 0; l < g->layers.count; ++l)
        for (int32_t s = 0; s < g->layers[l]->slots.count; ++s)
            if (CAudioProcessBase* p = g->layers[l]->slots[s]->process)
                p->disconnect();
    groups.removeAt(at);
    delete g;
}

// Compares the group's recorded channels on each port with those there now and passes only the
// differences on, so the instances of channels that stay are kept. A port going from channels 0, 1
// to 1, 2 drops 0, adds 2 and leaves 1 alone. The first layer's port records follow: an instance
// has one for a port that carries channels of the group, and none for an empty port.
void CAudioProcessStack::syncEntries(StackGroup* g)
{
    for (int32_t e = 0; e < g->entryCount; ++e)
        g->entries[e].visited = false;
    for (int32_t k = 0; k < ports.count; ++k) {
        ProcessPort* port = ports[k];
        // Port numbers index StackInstance::inputs, so higher ones are left out.
        if (port->number >= uint32_t(kStackMaxPorts))
            continue;
        StackPortEntry* entry = nullptr;
        for (int32_t e = 0; e < g->entryCount; ++e)
            if (g->entries[e].port == int32_t(port->number))
                entry = &g->entries[e];
        if (!entry) {
            entry = &g->entries[g->entryCount++];
            *entry = StackPortEntry {};
            entry->port = int32_t(port->number);
        }
        entry->portPtr = port;
        entry->visited = true;
        // The group's channels on the port now.
        int32_t now[kStackMaxChannels];
        int32_t nowCount = 0;
        for (int32_t i = 0; i < port->channelCount && nowCount < kStackMaxChannels; ++i)
            if (heldGroup(port->channels[i].group) == g->group)
                now[nowCount++] = port->channels[i].code & 15;
        // Drops come before additions, so a channel stack has its freed slots back before new ones
        // count against kStackMaxChannels.
        for (int32_t c = entry->channelCount - 1; c >= 0; --c) {
            const int32_t ch = entry->channels[c];
            if (std::find(now, now + nowCount, ch) != now + nowCount)
                continue;
            std::copy(entry->channels + c + 1, entry->channels + entry->channelCount, entry->channels + c);
            --entry->channelCount;
            dropChannel(g, ch);
        }
        for (int32_t i = 0; i < nowCount; ++i) {
            // The search also covers channels added by this loop, so a channel listed twice on the
            // port is counted once.
            const int32_t ch = now[i];
            if (std::find(entry->channels, entry->channels + entry->channelCount, ch) !=
                entry->channels + entry->channelCount)
                continue;
            // The channel is entered before addChannel runs: a slot created there calls
            // giveInputs, which makes records only for entries that already have channels.
            entry->channels[entry->channelCount++] = ch;
            addChannel(g, ch);
        }
        if (g->layers.count == 0)
            continue;
        StackLayer* first = g->layers[0];
        for (int32_t s = 0; s < first->slots.count; ++s) {
            StackInstance* inst = first->slots[s];
            if (!inst->process)
                continue;
            PortInput*& record = inst->inputs[entry->port];
            if (entry->channelCount > 0 && !record)
                record = createPortInput(inst->process, getProcessPort(inst->process, entry->port), 0);
            else if (entry->channelCount == 0 && record) {
                destroyPortInput(inst->process, getProcessPort(inst->process, entry->port), record);
                record = nullptr;
            }
        }
    }
    // Ports that are gone take their channels and records with them.
    for (int32_t e = g->entryCount - 1; e >= 0; --e) {
        StackPortEntry& entry = g->entries[e];
        if (entry.visited)
            continue;
        // Dropping the channels may remove slots, so this goes first and the loop below meets only
        // the instances that remain.
        while (entry.channelCount > 0)
            dropChannel(g, entry.channels[--entry.channelCount]);
        if (g->layers.count > 0)
            for (int32_t s = 0; s < g->layers[0]->slots.count; ++s) {
                StackInstance* inst = g->layers[0]->slots[s];
                if (inst->process && inst->inputs[entry.port]) {
                    destroyPortInput(inst->process, getProcessPort(inst->process, entry.port), inst->inputs[entry.port]);
                    inst->inputs[entry.port] = nullptr;
                }
            }
        std::copy(g->entries + e + 1, g->entries + g->entryCount, g->entries + e);
        --g->entryCount;
    }
}

// A channel is counted once per port that carries it. With channels 0 and 1 on two ports,
// channelUse is 2 for each and useCount is 4: a channel stack then has two slots, made at each
// channel's first use, and the other kind has one, made at the group's first use.
void CAudioProcessStack::addChannel(StackGroup* g, int32_t channel)
{
    ++g->channelUse[channel];
    ++g->useCount;
    if (definition->isChannelStack) {
        if (g->channelUse[channel] == 1)
            createSlot(g, channel);
    } else if (g->useCount == 1) {
        createSlot(g, channel);
    }
}

// A channel stack gives up a slot with its channel's last use, the other kind only when the group
// has no use left; its slot is 0 whichever channel went last.
void CAudioProcessStack::dropChannel(StackGroup* g, int32_t channel)
{
    --g->channelUse[channel];
    --g->useCount;
    if (g->channelUse[channel] > 0 || (!definition->isChannelStack && g->useCount > 0))
        return;
    const int32_t slot = definition->isChannelStack ? g->channelToSlot[channel] : 0;
    if (slot < g->slotCount)
        removeSlot(g, slot);
}

// A failed build is logged and leaves an instance with a null process. The instance still takes
// its place in the layer, so slot numbers stay aligned across layers, and the wiring code tests
// process before using it.
StackInstance* CAudioProcessStack::makeInstance(StackGroup* g, int32_t layer)
{
    auto* inst = new StackInstance();
    if (ErrorChain* e = createProcessTree(definition, inst->process, getName(), context, g->group, layer, poolRow,
            /*isMember=*/true, /*isBand=*/false)) {
        logAndFree(e);
        delete inst->process;
        inst->process = nullptr;
    }
    return inst;
}

// Makes only the records that are missing. It serves first-layer instances; higher layers get
// their input from the instance below through connectProcessOutput.
void CAudioProcessStack::giveInputs(StackGroup* g, StackInstance* inst)
{
    if (!inst->process)
        return;
    for (int32_t e = 0; e < g->entryCount; ++e) {
        const StackPortEntry& entry = g->entries[e];
        if (entry.channelCount > 0 && !inst->inputs[entry.port])
            inst->inputs[entry.port] =
                createPortInput(inst->process, getProcessPort(inst->process, entry.port), 0);
    }
}

void CAudioProcessStack::dropInputs(StackInstance* inst)
{
    for (int32_t p = 0; p < kStackMaxPorts; ++p) {
        if (!inst->inputs[p])
            continue;
        if (inst->process)
            destroyPortInput(inst->process, getProcessPort(inst->process, p), inst->inputs[p]);
        inst->inputs[p] = nullptr;
    }
}

// Adds the slot to the live layers and wires it upwards: the first layer gets port records, a
// higher one the output below, and the top one becomes an output source. With a single layer the
// same instance is both first and top. A group without layers only gets its slot maps set here;
// syncLayers makes the instances later.
void CAudioProcessStack::createSlot(StackGroup* g, int32_t channel)
{
    if (g->slotCount >= kStackMaxChannels)
        return;
    const int32_t slot = g->slotCount++;
    g->slotToChannel[slot] = channel;
    if (definition->isChannelStack)
        g->channelToSlot[channel] = slot;
    else
        std::fill(g->channelToSlot, g->channelToSlot + kStackMaxChannels, 0);
    for (int32_t l = 0; l < g->layers.count; ++l) {
        StackInstance* inst = makeInstance(g, l);
        g->layers[l]->slots.append(inst);
        if (!inst->process)
            continue;
        if (l == 0)
            giveInputs(g, inst);
        else if (StackInstance* below = instanceAt(g, l - 1, slot); below && below->process)
            connectProcessOutput(below->process, inst->process, 0, 0);
        if (l == g->layers.count - 1)
            addOutputSource(this, inst->process);
    }
}

// Goes from the top layer down, so each instance is unlinked from the one below while both still
// exist.
void CAudioProcessStack::removeSlot(StackGroup* g, int32_t slot)
{
    for (int32_t l = g->layers.count - 1; l >= 0; --l) {
        StackLayer* layer = g->layers[l];
        if (slot >= layer->slots.count)
            continue;
        StackInstance* inst = layer->slots[slot];
        if (inst->process) {
            if (l == g->layers.count - 1)
                removeOutputSource(this, inst->process);
            if (StackInstance* below = l > 0 ? instanceAt(g, l - 1, slot) : nullptr; below && below->process)
                disconnectProcessOutput(below->process, inst->process, 0, 0);
            inst->process->disconnect();
        }
        layer->slots.removeAt(slot);
        delete inst;
    }
    // Kept layers lose the slot too, so their slots stay in step.
    for (int32_t l = 0; l < g->parked.count; ++l)
        if (StackLayer* layer = g->parked[l]; layer && slot < layer->slots.count) {
            delete layer->slots[slot];
            layer->slots.removeAt(slot);
        }
    // Later slots move down by one in both maps. With channels 0, 1, 2 in slots 0, 1, 2, removing
    // slot 0 leaves channels 1, 2 in slots 0, 1. The removed channel's own entry is not cleared;
    // createSlot sets it again before its next use.
    for (int32_t s = slot; s + 1 < g->slotCount; ++s)
        g->slotToChannel[s] = g->slotToChannel[s + 1];
    --g->slotCount;
    for (int32_t c = 0; c < kStackMaxChannels; ++c)
        if (g->channelToSlot[c] > slot)
            --g->channelToSlot[c];
}

// Adds or takes layers at the top only. The old top layer is withdrawn as output source first and
// the new one registered last; a target of 0 leaves the group with no output source. While
// preparing, the target is largestLayers, so the first call afterwards parks the layers above the
// parameter's count.
void CAudioProcessStack::syncLayers(StackGroup* g)
{
    const int32_t target = isPreparing() ? largestLayers : layerCountFor(g->group);
    const int32_t current = g->layers.count;
    if (target == current)
        return;
    if (current > 0) {
        StackLayer* last = g->layers[current - 1];
        for (int32_t s = 0; s < last->slots.count; ++s)
            if (last->slots[s]->process)
                removeOutputSource(this, last->slots[s]->process);
    }
    if (target < current) {
        // The layers above are unlinked and kept for a later return (only
        // their links go: a container's own disconnect would take its inner
        // wiring apart as well).
        while (g->layers.count > target) {
            const int32_t l = g->layers.count - 1;
            StackLayer* layer = g->layers[l];
            for (int32_t s = 0; s < layer->slots.count; ++s) {
                StackInstance* inst = layer->slots[s];
                dropInputs(inst);
                StackInstance* below = l > 0 ? instanceAt(g, l - 1, s) : nullptr;
                if (below && below->process && inst->process)
                    disconnectProcessOutput(below->process, inst->process, 0, 0);
            }
            --g->layers.count;
            // A layer is parked under its own number, with nulls filling the gaps, as its
            // instances were created for that number. Going from 4 layers to 2 for the first time
            // parks 3, then 2, and leaves entries 0 and 1 null.
            while (g->parked.count <= l)
                g->parked.append(nullptr);
            delete g->parked[l];
            g->parked[l] = layer;
        }
    } else {
        for (int32_t l = current; l < target; ++l) {
            StackLayer* layer = l < g->parked.count ? g->parked[l] : nullptr;
            if (layer) {
                g->parked[l] = nullptr;
                // The stack's own reset goes through runList and misses parked layers, so state
                // from their last use is cleared here.
                for (int32_t s = 0; s < layer->slots.count; ++s)
                    if (layer->slots[s]->process)
                        layer->slots[s]->process->reset();
            } else {
                layer = new StackLayer();
            }
            // Slots created while the layer was parked are missing at its end, since createSlot
            // appends to live layers only.
            while (layer->slots.count < g->slotCount)
                layer->slots.append(makeInstance(g, l));
            g->layers.append(layer);
            if (l == 0)
                continue;
            for (int32_t s = 0; s < g->slotCount; ++s) {
                StackInstance* below = instanceAt(g, l - 1, s);
                StackInstance* inst = layer->slots[s];
                if (below && below->process && inst->process)
                    connectProcessOutput(below->process, inst->process, 0, 0);
            }
        }
    }
    if (target >= 1) {
        // Coming from zero layers, the first layer has no port records: it is either new or lost
        // them to dropInputs when it was parked.
        if (current == 0)
            for (int32_t s = 0; s < g->layers[0]->slots.count; ++s)
                giveInputs(g, g->layers[0]->slots[s]);
        StackLayer* last = g->layers[target - 1];
        for (int32_t s = 0; s < last->slots.count; ++s)
            if (last->slots[s]->process)
                addOutputSource(this, last->slots[s]->process);
    }
}

// Works out in advance what process repeats per block: which port record takes which input
// channel, and under which code. For two channels, a whole-group slot has one record fed by two
// entries, while a channel stack has two one-channel records with an entry each.
void CAudioProcessStack::rebuildDistribution()
{
    distribution.count = 0;
    for (int32_t k = 0; k < groups.count; ++k) {
        StackGroup* g = groups[k];
        if (g->layers.count == 0 || g->entryCount == 0)
            continue;
        StackLayer* first = g->layers[0];
        for (int32_t e = 0; e < g->entryCount; ++e) {
            const StackPortEntry& entry = g->entries[e];
            ProcessPort* port = entry.portPtr;
            ChannelDesc descs[kStackMaxChannels];
            ChannelDesc** sources[kStackMaxChannels];
            int32_t count = 0;
            for (int32_t c = 0; c < entry.channelCount; ++c) {
                for (int32_t i = 0; i < port->channelCount; ++i) {
                    const ChannelDesc& ch = port->channels[i];
                    if (ch.code != entry.channels[c] || heldGroup(ch.group) != g->group)
                        continue;
                    descs[count].code = ch.code;
                    descs[count].group = ch.group;
                    descs[count].latency = maxInputLatency;
                    // The address of the port's channel pointer is kept, not its value, so process
                    // reads the current channel at each block.
                    sources[count] = &port->channelPtrs[i];
                    ++count;
                    break;
                }
            }
            if (!definition->isChannelStack) {
                StackInstance* inst = first->slots.count > 0 ? first->slots[0] : nullptr;
                PortInput* record = inst ? inst->inputs[entry.port] : nullptr;
                if (!record)
                    continue;
                updateInputFormat(record, descs, count, inputSampleRate);
                for (int32_t c = 0; c < count; ++c)
                    distribution.append(StackDistribution {record, sources[c], descs[c].code});
                continue;
            }
            for (int32_t c = 0; c < count; ++c) {
                const int32_t slot = g->channelToSlot[descs[c].code];
                StackInstance* inst = slot < first->slots.count ? first->slots[slot] : nullptr;
                PortInput* record = inst ? inst->inputs[entry.port] : nullptr;
                if (!record)
                    continue;
                updateInputFormat(record, &descs[c], 1, inputSampleRate);
                distribution.append(StackDistribution {record, sources[c], descs[c].code});
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Per block

void CAudioProcessStack::raiseBlockFlags()
{
    // The wrapper's preparing state, set or cleared off the audio thread, is
    // taken up at the next block as a count change would be.
    if (isPreparing() != preparedLargest)
        paramChanged = 1;
}

// The preparing state is checked first, so a change is already flagged when the inputs are
// gathered. All input blocks are handed over before the first child runs, and a channel without a
// block stores nothing.
void CAudioProcessStack::process()
{
    raiseBlockFlags();
    if (!gatherProcessInputs())
        return;
    for (int32_t k = 0; k < distribution.count; ++k) {
        const StackDistribution& d = distribution[k];
        ChannelDesc* channel = *d.source;
        double* block = channel ? channel->block : nullptr;
        if (!block)
            continue;
        // The record gets a reference of its own, counted before releaseProcessInputs gives up
        // those of the stack.
        ++audioBlockHeader(block)->refCount;
        storeInSlot(d.record, d.kind, block);
        d.record->blockLength = blockLength;
    }
    releaseProcessInputs();
    for (int32_t k = 0; k < runList.count; ++k)
        runList[k]->process();
}

// Reaches the layers in use; parked ones are reset by syncLayers when they return.
void CAudioProcessStack::reset()
{
    CAudioProcessBase::reset();
    for (int32_t k = 0; k < runList.count; ++k)
        runList[k]->reset();
}

// Parked layers are included, since syncLayers brings them back with a reset but no priming. Null
// entries mark numbers with nothing parked.
void CAudioProcessStack::primeCrossfades()
{
    for (int32_t k = 0; k < groups.count; ++k) {
        StackGroup* g = groups[k];
        for (const CInlineArray<StackLayer*>* list : {&g->layers, &g->parked})
            for (int32_t l = 0; l < list->count; ++l) {
                const StackLayer* layer = (*list)[l];
                if (!layer)
                    continue;
                for (int32_t s = 0; s < layer->slots.count; ++s)
                    if (CAudioProcessBase* p = layer->slots[s]->process)
                        p->primeCrossfades();
            }
    }
}

void CAudioProcessStack::restartMeasurements()
{
    for (int32_t k = 0; k < runList.count; ++k)
        runList[k]->restartMeasurements();
}

void CAudioProcessStack::primeOptionalProcesses(bool linked)
{
    for (int32_t k = 0; k < runList.count; ++k)
        runList[k]->primeOptionalProcesses(linked);
}

// Takes the live instances' wiring apart before the stack's own. Parked layers are left out, as
// syncLayers cut their links to the stack when it parked them.
void CAudioProcessStack::disconnect()
{
    for (int32_t k = 0; k < groups.count; ++k) {
        StackGroup* g = groups[k];
        for (int32_t l = 0; l < g->layers.count; ++l)
            for (int32_t s = 0; s < g->layers[l]->slots.count; ++s)
                if (CAudioProcessBase* p = g->layers[l]->slots[s]->process)
                    p->disconnect();
    }
    CAudioProcessBase::disconnect();
}

} // namespace dax
