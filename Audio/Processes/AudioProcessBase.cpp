/*
 * Carries the connections between processes, the channel formats and blocks that travel along
 * them, and the binding of parameters. A receiver's port owns a PortInput record for each incoming
 * connection, and a leaf sender keeps borrowed pointers to those records in fedRecords. A
 * container feeds no records that way: its outgoing links are handed to its output sources or,
 * when it has none, to its own input port. Formats are announced into the records and raise the
 * receiver's changeCounter when they differ; blocks follow with one reference per record.
 * Parameter bindings add watchers, which the destructor unlinks.
 */
#include "Audio/Processes/AudioProcessBase.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/Processes/AudioProcess.h"
#include "Core/System/Log.h"

#include <cmath>

namespace dax {

namespace {

// For a leaf the index found is also the index of the link's record in fedRecords. Of several
// equal links the first is found.
int32_t findOutputLink(
    const CAudioProcessBase* source, const CAudioProcessBase* destination, int32_t port, int32_t sourcePort)
{
    for (int32_t i = 0; i < source->outputLinks.count; ++i) {
        const OutputLink& l = source->outputLinks[i];
        if (l.destination == destination && l.destPort == port && l.sourcePort == sourcePort)
            return i;
    }
    return -1;
}

// The flat list copies record pointers out of the ports, so it has to be rebuilt after a change to
// a port's through links, or it would go on naming deleted records.
void rebuildThroughList(CAudioProcessBase* process)
{
    process->throughList.count = 0;
    for (int32_t p = 0; p < process->ports.count; ++p) {
        ProcessPort* port = process->ports[p];
        for (int32_t t = 0; t < port->throughLinks.count; ++t)
            process->throughList.append(ThroughEntry {port, port->throughLinks[t].record});
    }
}

// The sender's code is packed and the slot's is split: the low four bits are the code, the rest
// the source port. A packed 35 matches a slot with code 3 and source port 2, since 35 = 2 * 16 +
// 3.
bool sameChannel(const ChannelDesc& slot, const ChannelDesc& c)
{
    return slot.code == (c.code & 15) && slot.sourcePort == (c.code >> 4) && slot.group == c.group &&
        slot.latency == c.latency;
}

CAudioParamStorage& sharedEmptyStorage()
{
    static CAudioParamStorage storage;
    return storage;
}

} // namespace

// Takes the record out of its port, deletes it and lists the inputs again. The sender's pointer to
// it, in fedRecords or a through link, is not touched here: the caller has to drop it.
void destroyPortInput(CAudioProcessBase* process, ProcessPort* port, PortInput* record)
{
    for (int32_t i = 0; i < port->inputs.count; ++i) {
        if (port->inputs[i] == record) {
            port->inputs.removeAt(i);
            break;
        }
    }
    delete record;
    ++process->changeCounter;
    rebuildInputRecordList(process);
}

// Gives unbound values something to point at, so their readers need no null test. All of them
// share the one object.
const CAudioParamStorage* emptyParamStorage()
{
    return &sharedEmptyStorage();
}

// ---------------------------------------------------------------------------
// Records and ports

PortInput::~PortInput()
{
    for (int32_t k = 0; k < delays.count; ++k)
        delete delays[k];
    // A slot holds a reference to the last block stored in it, which has to be given back when the
    // record goes.
    for (ChannelDesc& slot : slots)
        if (slot.block)
            releaseRefBlock(slot.block);
}

ProcessPort::~ProcessPort()
{
    for (int32_t k = 0; k < inputs.count; ++k)
        delete inputs[k];
    // The port gives back a block only for a channel merged from two or more inputs. With fewer,
    // the channel's block is not the port's to release.
    for (ChannelDesc& c : channels)
        if (c.mergeCount >= 2 && c.block)
            releaseRefBlock(c.block);
}

// ---------------------------------------------------------------------------
// Lifecycle

CAudioProcessBase::CAudioProcessBase()
{
    ProcessPort* port = new ProcessPort();
    port->formatChangeCounter = 1;
    ports.append(port);
}

// Unlinks the watchers first, because parameters raise flags through them that lie in or belong to
// this process.
CAudioProcessBase::~CAudioProcessBase()
{
    for (int32_t k = 0; k < watchers.count; ++k)
        watchers[k]->param->unlinkChangeFlag(watchers[k]);
    if (CAudioParamCollector* c = collector())
        for (int32_t k = 0; k < remappedNames.count(); ++k)
            c->removeParamRemap(remappedNames[k]);
    for (int32_t k = timerChunks.count - 1; k >= 0; --k)
        freePoolBlock(timerChunks[k]);
    // Filters go in reverse order of creation, so one that was set up later is gone before those
    // set up ahead of it.
    for (int32_t k = paramFilters.count - 1; k >= 0; --k)
        delete paramFilters[k];
    for (int32_t k = 0; k < ports.count; ++k)
        delete ports[k];
}

// Null without a context. The binding functions then fall back to empty or default values.
CAudioParamCollector* CAudioProcessBase::collector() const
{
    return context ? context->paramCollector : nullptr;
}

ErrorChain* CAudioProcessBase::init()
{
    return nullptr;
}

void CAudioProcessBase::reset()
{
    for (int32_t k = 0; k < delayList.count; ++k)
        clearDelayLine(delayList[k]->line);
}

void CAudioProcessBase::resetAsNew()
{
    // A virtual call, so a class that overrides only reset gets its own version here as well.
    reset();
}

void CAudioProcessBase::update() { }

void CAudioProcessBase::process() { }

void CAudioProcessBase::bindParams() { }

void CAudioProcessBase::primeCrossfades() { }

void CAudioProcessBase::primeOptionalProcesses(bool) { }

void CAudioProcessBase::restartMeasurements() { }

bool CAudioProcessBase::setAside()
{
    // False makes the container delete the process when its last link goes. A class that returns
    // true must be ready to start afresh when it is linked again.
    return false;
}

int32_t CAudioProcessBase::runLength(CAudioProcessBase* const*, int32_t)
{
    // A run of one. A class that answers with more has to override processRun too, since the
    // default below runs just this process.
    return 1;
}

void CAudioProcessBase::processRun(CAudioProcessBase* const*, int32_t)
{
    process();
}

// Cuts what this process feeds, both as a sender and through its input ports. Its own input
// records stay, as they are removed from the sender's side.
void CAudioProcessBase::disconnect()
{
    while (outputLinks.count > 0) {
        // Copied, because the call below removes the entry from the list. That removal is also
        // what makes the loop end.
        const OutputLink l = outputLinks[0];
        disconnectProcessOutput(this, l.destination, l.destPort, l.sourcePort);
    }
    // Cleared after the loop, which needs the sources to find a container's connections.
    outputSources.count = 0;
    for (int32_t p = 0; p < ports.count; ++p) {
        ProcessPort* port = ports[p];
        for (int32_t t = 0; t < port->throughLinks.count; ++t) {
            const ThroughLink& link = port->throughLinks[t];
            // The records are destroyed directly and the list is emptied afterwards, so the loop
            // does not walk an array that shifts under it.
            if (ProcessPort* dport = findProcessPort(link.destination, link.destPort))
                destroyPortInput(link.destination, dport, link.record);
        }
        port->throughLinks.count = 0;
    }
    throughList.count = 0;
}

// ---------------------------------------------------------------------------
// Ports and links

ProcessPort* findProcessPort(const CAudioProcessBase* process, int32_t number)
{
    for (int32_t k = 0; k < process->ports.count; ++k)
        if (int32_t(process->ports[k]->number) == number)
            return process->ports[k];
    return nullptr;
}

// Creates a missing port on demand, while findProcessPort never does. A negative number gives
// null, which callers have to test for.
ProcessPort* getProcessPort(CAudioProcessBase* process, int32_t number)
{
    if (number < 0)
        return nullptr;
    if (ProcessPort* port = findProcessPort(process, number))
        return port;
    auto* port = new ProcessPort();
    port->number = uint32_t(number);
    process->ports.append(port);
    return port;
}

PortInput* createPortInput(CAudioProcessBase* process, ProcessPort* port, int32_t sourcePort)
{
    auto* record = new PortInput();
    record->sourcePort = sourcePort;
    // Lets updateInputFormat mark the receiver as changed while knowing only the record.
    record->changeCounter = &process->changeCounter;
    port->inputs.append(record);
    rebuildInputRecordList(process);
    return record;
}

// Lists the records port by port for a single walk over all inputs. The ports keep ownership, so
// this must follow whenever a record is added or removed.
void rebuildInputRecordList(CAudioProcessBase* process)
{
    process->flatInputs.count = 0;
    for (int32_t p = 0; p < process->ports.count; ++p) {
        ProcessPort* port = process->ports[p];
        for (int32_t r = 0; r < port->inputs.count; ++r)
            process->flatInputs.append(port->inputs[r]);
    }
}

// Adds a link and makes it real at once. A leaf gets a record at the receiver; a container passes
// the link to each of its output sources, which may be containers themselves, so the call recurses
// down to leaves or to an input port.
void connectProcessOutput(CAudioProcessBase* source, CAudioProcessBase* destination, int32_t port, int32_t sourcePort)
{
    ProcessPort* dport = getProcessPort(destination, port);
    if (!dport)
        return;
    // fedRecords has a fixed size and is indexed like outputLinks, so a leaf must refuse the link
    // before adding it. Containers do not use that array and have no such limit here.
    if (source->isLeaf && source->outputLinks.count >= kMaxFedRecords) {
        writeObjectLogLine(source->getName(), "output link limit of %d reached", kMaxFedRecords);
        return;
    }
    // Containers keep the link as well, since addOutputSource and removeOutputSource go through
    // this list to connect a source that comes later.
    source->outputLinks.append(OutputLink {destination, port, sourcePort});
    if (source->isLeaf) {
        PortInput* record = createPortInput(destination, dport, sourcePort);
        source->fedRecords[source->outputLinks.count - 1] = record;
        // A new receiver learns the channels now; otherwise it would wait for the next
        // announcement.
        updateInputFormat(record, source->outputFormat, source->outputChannelCount, source->outputSampleRate);
    } else if (source->outputSources.count == 0) {
        // A container with no output source behaves like a wire: its receivers get what arrives at
        // its port 0.
        connectInputToProcess(source, 0, destination, port);
    } else {
        for (int32_t k = 0; k < source->outputSources.count; ++k)
            connectProcessOutput(source->outputSources[k], destination, port, sourcePort);
    }
}

void connectInputToProcess(
    CAudioProcessBase* container, int32_t portNumber, CAudioProcessBase* destination, int32_t destPort)
{
    ProcessPort* port = getProcessPort(container, portNumber);
    ProcessPort* dport = getProcessPort(destination, destPort);
    if (!port || !dport)
        return;
    // The record belongs to the receiver, while the through link on the container's port remembers
    // it for the later disconnect.
    PortInput* record = createPortInput(destination, dport, 0);
    port->throughLinks.append(ThroughLink {destination, destPort, record});
    updateInputFormat(record, port->channels, port->channelCount, container->inputSampleRate);
    rebuildThroughList(container);
}

void disconnectProcessOutput(
    CAudioProcessBase* source, CAudioProcessBase* destination, int32_t port, int32_t sourcePort)
{
    const int32_t i = findOutputLink(source, destination, port, sourcePort);
    // A link that is already gone is no error. Containers depend on this when their children were
    // disconnected ahead of them.
    if (i < 0)
        return;
    source->outputLinks.removeAt(i);
    if (source->isLeaf) {
        PortInput* record = source->fedRecords[i];
        // Shifted in step with outputLinks, so that both arrays keep the same index: with three
        // links and the middle one removed, record 2 moves to place 1.
        for (int32_t k = i; k + 1 < kMaxFedRecords; ++k)
            source->fedRecords[k] = source->fedRecords[k + 1];
        source->fedRecords[kMaxFedRecords - 1] = nullptr;
        if (ProcessPort* dport = findProcessPort(destination, port); dport && record)
            destroyPortInput(destination, dport, record);
    } else if (source->outputSources.count == 0) {
        disconnectInputFromProcess(source, 0, destination, port);
    } else {
        for (int32_t k = 0; k < source->outputSources.count; ++k)
            disconnectProcessOutput(source->outputSources[k], destination, port, sourcePort);
    }
}

void disconnectInputFromProcess(
    CAudioProcessBase* container, int32_t portNumber, CAudioProcessBase* destination, int32_t destPort)
{
    ProcessPort* port = findProcessPort(container, portNumber);
    if (!port)
        return;
    for (int32_t t = 0; t < port->throughLinks.count; ++t) {
        // Copied, as the entry is removed from the array below. One match is removed per call, so
        // a second equal link stays connected.
        const ThroughLink link = port->throughLinks[t];
        if (link.destination != destination || link.destPort != destPort)
            continue;
        if (ProcessPort* dport = getProcessPort(destination, destPort))
            destroyPortInput(destination, dport, link.record);
        port->throughLinks.removeAt(t);
        // An extra port left with neither inputs nor receivers counts as a change of the
        // container's inputs. Port 0 is exempt.
        if (portNumber != 0 && port->inputs.count == 0 && port->throughLinks.count == 0)
            ++container->changeCounter;
        break;
    }
    rebuildThroughList(container);
}

void addOutputSource(CAudioProcessBase* container, CAudioProcessBase* process)
{
    container->outputSources.append(process);
    // The first source ends the pass-through, so the receivers' records fed from port 0 are
    // removed before the source is connected. With receivers D and E, two through links go and the
    // new source gets two output links.
    if (container->outputSources.count == 1)
        for (int32_t k = 0; k < container->outputLinks.count; ++k) {
            const OutputLink& l = container->outputLinks[k];
            disconnectInputFromProcess(container, 0, l.destination, l.destPort);
        }
    for (int32_t k = 0; k < container->outputLinks.count; ++k) {
        const OutputLink l = container->outputLinks[k];
        connectProcessOutput(process, l.destination, l.destPort, l.sourcePort);
    }
}

void removeOutputSource(CAudioProcessBase* container, CAudioProcessBase* process)
{
    int32_t at = -1;
    for (int32_t k = 0; k < container->outputSources.count; ++k)
        if (container->outputSources[k] == process)
            at = k;
    if (at < 0)
        return;
    for (int32_t k = 0; k < container->outputLinks.count; ++k) {
        const OutputLink l = container->outputLinks[k];
        disconnectProcessOutput(process, l.destination, l.destPort, l.sourcePort);
    }
    container->outputSources.removeAt(at);
    // With the last source gone the container passes its input through again, which undoes what
    // addOutputSource did for the first one.
    if (container->outputSources.count == 0)
        for (int32_t k = 0; k < container->outputLinks.count; ++k) {
            const OutputLink l = container->outputLinks[k];
            connectInputToProcess(container, 0, l.destination, l.destPort);
        }
}

// Copies a sender's channel list into a record, and raises the receiver's counter only when
// something differs, so repeating an unchanged announcement triggers nothing. The count is first
// limited to between 0 and kMaxRecordChannels.
void updateInputFormat(PortInput* record, const ChannelDesc* channels, int32_t count, double sampleRate)
{
    if (!record)
        return;
    if (count > kMaxRecordChannels)
        count = kMaxRecordChannels;
    if (count < 0)
        count = 0;
    // A change of the channel count is a change too: a receiver that kept a
    // channel its sender no longer has would read a block nobody delivers.
    bool same = sampleRate == record->sampleRate && count == record->channelCount;
    for (int32_t i = 0; same && i < count; ++i)
        same = sameChannel(record->slots[i], channels[i]);
    if (same)
        return;
    ++*record->changeCounter;
    record->sampleRate = sampleRate;
    record->channelCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = channels[i].code;
        ChannelDesc& slot = record->slots[i];
        slot.code = code & 15;
        slot.sourcePort = code >> 4;
        slot.group = channels[i].group;
        slot.latency = channels[i].latency;
        // The table is indexed by the whole packed code, since that is what storeInSlot gets with
        // a block: code 35 leads straight to the slot holding code 3 and source port 2.
        if (code >= 0 && code < kMaxChannelCodes)
            record->slotTable[code] = &slot;
    }
}

ChannelDesc** findPortChannel(CAudioProcessBase* process, int32_t portNumber, int32_t kind, int32_t group)
{
    ProcessPort* port = findProcessPort(process, portNumber);
    if (!port)
        return nullptr;
    for (int32_t i = 0; i < port->channelCount; ++i)
        if (port->channels[i].code == kind && port->channels[i].group == group)
            return &port->channelPtrs[i];
    return nullptr;
}

// Takes over one reference to the block on every path: it is kept in the slot, or given back when
// the record or a slot for the code is missing.
void CAudioProcessBase::storeInSlot(PortInput* record, int32_t code, double* block)
{
    ChannelDesc* slot = (record && code >= 0 && code < kMaxChannelCodes) ? record->slotTable[code] : nullptr;
    if (!slot) {
        releaseRefBlock(block);
        return;
    }
    // A block still in the slot is replaced, so its reference has to be given back first.
    if (slot->block)
        releaseRefBlock(slot->block);
    slot->block = block;
}

void CAudioProcessBase::deliverBlock(int32_t code, double* block)
{
    const int32_t links = outputLinks.count;
    if (links == 0) {
        releaseRefBlock(block);
        return;
    }
    // The caller's single reference becomes one per link: with 3 links, 2 are added. This comes
    // before the first store, because a record without a matching slot releases at once and could
    // free a block the next records still need.
    audioBlockHeader(block)->refCount += links - 1;
    for (int32_t i = 0; i < links; ++i) {
        storeInSlot(fedRecords[i], code, block);
        if (fedRecords[i])
            fedRecords[i]->blockLength = blockLength;
    }
}

void CAudioProcessBase::announceOutputFormat()
{
    for (int32_t i = 0; i < outputLinks.count && i < kMaxFedRecords; ++i)
        updateInputFormat(fedRecords[i], outputFormat, outputChannelCount, outputSampleRate);
}

// For a process whose output has the same channels as its input port 0: copies the description and
// announces it. No audio is moved here.
void CAudioProcessBase::passInputFormat()
{
    ProcessPort* port0 = getProcessPort(this, 0);
    outputSampleRate = inputSampleRate;
    outputChannelCount = port0->channelCount;
    for (int32_t i = 0; i < port0->channelCount; ++i) {
        outputFormat[i].code = port0->channels[i].code;
        outputFormat[i].group = port0->channels[i].group;
        outputFormat[i].latency = port0->channels[i].latency;
    }
    announceOutputFormat();
}

// ---------------------------------------------------------------------------
// Parameters

void bindProcessParam(CAudioProcessBase* process, const CString& name, const CAudioParamStorage*& value, uint32_t* flag,
    bool anyGroup, bool anyElement)
{
    CAudioParamCollector* collector = process->collector();
    if (!collector) {
        // Without a collector the value reads as empty and the flag is never linked.
        value = emptyParamStorage();
        return;
    }
    CAudioParam* param = collector->getRemappedParam(name);
    CAudioParamStorage* storage = nullptr;
    // Links the process's common flag together with the caller's own. An index of -1 asks for any
    // group or element in place of the process's own.
    CAudioParamWatcher* w = param->linkChangeFlag(storage, &process->paramChanged, flag,
        anyGroup ? -1 : process->groupIndex, anyElement ? -1 : process->elementIndex);
    value = storage;
    // Kept so that the destructor can unlink it.
    if (w)
        process->watchers.append(w);
}

double paramMaxValue(CAudioProcessBase* process, const CString& name, double fallback)
{
    CAudioParamCollector* collector = process->collector();
    const CAudioParam* param = collector ? collector->getRemappedParam(name) : nullptr;
    if (!param || !param->info || param->info->maxValues.count == 0)
        return fallback;
    const double v = param->info->maxValues[0];
    // An infinite or undefined limit is of no use as a maximum, so the fallback stands in. Only
    // the first entry of the maximum values is looked at.
    return std::isfinite(v) ? v : fallback;
}

// Chooses between live and fixed values: a remapped or global parameter is bound through the
// collector, any other reads the definition's defaults. An index without an allocation leaves
// value as it was, so the caller must have set it beforehand.
void bindParamAlloc(CAudioProcessBase* process, int32_t index, const CAudioParamStorage*& value, uint32_t* flag,
    bool everyGroup)
{
    CAudioProcessDefBase* def = process->definition;
    auto* node = def ? def->allocations.find(index) : nullptr;
    if (!node)
        return;
    const CAudioParamAllocDef* alloc = node->value;
    const CString name = process->getName() + "." + alloc->paramName;
    const bool anyGroup = alloc->useAllGroups || everyGroup;
    CAudioParamCollector* collector = process->collector();
    if (collector && collector->isParamRemapped(name)) {
        bindProcessParam(process, name, value, flag, anyGroup, alloc->useAllElements);
        return;
    }
    auto* paramDef = dynamic_cast<CAudioParamDef*>(def->findChildByName(alloc->paramName));
    if (paramDef && paramDef->info.isGlobal) {
        bindProcessParam(process, name, value, flag, anyGroup, alloc->useAllElements);
        return;
    }
    // A parameter of the definition's own, or none: the definition's values
    // (or none) are read, and only a full update marks them changed.
    value = paramDef ? &paramDef->info.defaults : emptyParamStorage();
    if (flag)
        process->unboundSlots.append(flag);
}

ErrorChain* createParamFilter(CAudioProcessBase* process, CAudioParamFilterDef* filterDef, const CString& suffix,
    CAudioProcessDefBase* processDef)
{
    CAudioParamFilter* filter = filterDef->createFilter();
    // The suffix is joined to the process name without a separator, and the filter's source and
    // destination names are resolved against the result.
    const CString base = suffix.isEmpty() ? process->getName() : process->getName() + suffix;
    CStringList srcNames, dstNames;
    for (int32_t k = 0; k < filterDef->srcNames.count(); ++k)
        strListAdd(srcNames, resolveParamPath(processDef, filterDef->srcNames[k], base));
    for (int32_t k = 0; k < filterDef->dstNames.count(); ++k)
        strListAdd(dstNames, resolveParamPath(processDef, filterDef->dstNames[k], base));
    if (ErrorChain* e = filter->init(filterDef, process->collector(), srcNames, dstNames)) {
        delete filter;
        return DAX_PASS_ERROR_OBJ(e, process->getName());
    }
    // Attached only once init has succeeded, then handed to the process, whose destructor deletes
    // it.
    filter->attach();
    process->paramFilters.append(filter);
    return nullptr;
}

// Reads one number with two safety nets: the fallback when the storage is missing, undefined or
// has no such component, and the default element when the wanted element does not exist.
double readParamValue(
    const CAudioParamStorage* storage, int32_t group, int32_t element, double fallback, int32_t component)
{
    if (!storage || !storage->isDefined || component < 0 || component >= storage->esize)
        return fallback;
    const int32_t g = storage->isSingleGroup ? 0 : group;
    const int32_t e = storage->isSingleElement ? 0 : element;
    // Elements lie one after another: element 3 with an esize of 2 and component 1 is at 3 * 2 + 1
    // = 7.
    if (e >= 0 && e < storage->getElementCount(g))
        return storage->getGroup(g)[size_t(e) * size_t(storage->esize) + size_t(component)];
    // A negative element reads the default of element 0.
    const double* def = storage->defaultElement(e < 0 ? 0 : e);
    return def ? def[component] : fallback;
}

} // namespace dax
