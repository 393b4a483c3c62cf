/*
 * Maps channels from one numbering to another and carries sample blocks along that map, leaving
 * their contents alone except where several sources are averaged. The router's update turns the
 * parameter tables and the channels at port 0 into routes, announces one output channel per route
 * and publishes group sizes when they change. Its process then follows the stored routes, so they
 * must come from an update made for the current inputs. Routes with one source pass the incoming
 * block on by reference, while the others go through the mixer. The node forwards its input under
 * unchanged codes, and the output only records latency.
 */
#include "Audio/Processes/ModRouter.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamStorage.h"

#include <algorithm>

namespace dax {

namespace {

// Element e of group 0, rounded; the caller checked that it exists.
int32_t roundedElement(const CAudioParamStorage* s, int32_t e)
{
    // Elements lie esize values apart, so with an esize of 2, element 3 is read at index 6.
    return paramValueToId(s->getGroup(0)[size_t(e) * size_t(s->esize)]);
}

bool hasGroup0(const CAudioParamStorage* s)
{
    return s && s->isDefined && s->groupCount >= 1;
}

// Hands a block held by the caller to every output link of a process.
void handOn(CAudioProcessBase* process, int32_t code, double* block)
{
    // The input side gives up its hold in releaseProcessInputs, so the delivery needs a reference
    // of its own. Blocks that the router allocates itself are delivered without this extra retain.
    retainRefBlock(block);
    process->deliverBlock(code, block);
}

} // namespace

CAudioProcessBase* CModRouterDef::createProcess()
{
    return new CModRouter();
}
CAudioProcessBase* CModNodeDef::createProcess()
{
    return new CModNode();
}
CAudioProcessBase* CModOutputDef::createProcess()
{
    return new CModOutput();
}

// ---------------------------------------------------------------------------
// Router

ErrorChain* CModRouter::init()
{
    isOutput = definition && definition->getAttrBool("is-output");
    const CString& name = definition ? definition->getAttrString("channel-counts-param") : emptyString;
    channelCountsParam = nullptr;
    if (!name.isEmpty())
        if (CAudioParamCollector* c = collector())
            channelCountsParam = c->getRemappedParam(name);
    // No count can equal -1, so the first update with a counts parameter publishes all eight
    // groups, empty ones included.
    std::fill(publishedCounts, publishedCounts + kGroupCount, -1);
    return nullptr;
}

void CModRouter::bindParams()
{
    bindParamAlloc(this, 0, routingParam, &routingChanged);
    bindParamAlloc(this, 1, groupingParam, &groupingChanged);
}

// Finds the route for a target or claims the next free entry. It returns null only when the table
// is full and the target is new, a case addSource accepts.
CModRouter::Route* CModRouter::routeOf(int32_t target)
{
    for (int32_t k = 0; k < routeCount; ++k)
        if (routes[k].target == target)
            return &routes[k];
    if (routeCount == kMaxRoutes)
        return nullptr;
    Route& r = routes[routeCount++];
    // Entries are reused from one rebuild to the next, so old sources and list links must be wiped
    // here.
    r = Route {};
    r.target = target;
    return &r;
}

void CModRouter::rebuildRoutes()
{
    routeCount = 0;
    // Both lists link entries of routes, so they have to be emptied together with the table.
    singleSources = multiSources = nullptr;
    ProcessPort* port0 = getProcessPort(this, 0);
    const CAudioParamStorage* routing = routingParam;
    auto addSource = [](Route* r, ChannelDesc** source) {
        if (r && r->sourceCount < kMaxSources)
            r->sources[r->sourceCount++] = source;
    };
    // Values beyond the channel numbers are held to the last one rather than
    // wrapped onto another channel.
    auto channelOf = [](int32_t v) { return std::clamp(v, 0, kMaxRoutes); };
    if (!isOutput) {
        if (port0->channelCount > 0 && hasGroup0(routing)) {
            // On the way in, the table is indexed by the arriving channel's code. If codes 0 and 3
            // both hold the value 1, they become two sources of target 0. A value of 20 is held to
            // 16 and feeds target 15.
            for (int32_t i = 0; i < port0->channelCount; ++i) {
                const int32_t h = port0->channels[i].code;
                if (h >= routing->getElementCount(0))
                    continue;
                const int32_t v = channelOf(roundedElement(routing, h));
                if (v > 0)
                    addSource(routeOf(v - 1), &port0->channelPtrs[i]);
            }
        }
    } else if (hasGroup0(routing)) {
        // On the way out, the table is indexed by the output channel. A value of 3 at element 0
        // makes output 0 take the arriving channel with code 2; if no such channel arrives, output
        // 0 gets no route.
        const int32_t outputs = std::min(routing->getElementCount(0), kMaxRoutes);
        for (int32_t o = 0; o < outputs; ++o) {
            const int32_t v = channelOf(roundedElement(routing, o));
            if (v <= 0)
                continue;
            for (int32_t i = 0; i < port0->channelCount; ++i)
                if (port0->channels[i].code == v - 1) {
                    addSource(routeOf(o), &port0->channelPtrs[i]);
                    // Stopping at the first match gives each output exactly one source, so nothing
                    // is averaged in this direction.
                    break;
                }
        }
    }
    const CAudioParamStorage* grouping = groupingParam;
    for (int32_t k = 0; k < routeCount; ++k) {
        Route& r = routes[k];
        r.gain = 1.0 / double(r.sourceCount);
        int32_t group = 0;
        // The group comes from the table if it reaches this target, otherwise from the parameter's
        // default element, otherwise it is 0.
        if (grouping && grouping->isDefined) {
            if (grouping->groupCount >= 1 && r.target < grouping->getElementCount(0))
                group = roundedElement(grouping, r.target);
            else if (const double* def = grouping->defaultElement(r.target))
                group = paramValueToId(def[0]);
        }
        r.group = std::clamp(group, 0, kGroupCount - 1);
        Route*& list = r.sourceCount == 1 ? singleSources : multiSources;
        r.next = list;
        list = &r;
    }
}

void CModRouter::update()
{
    rebuildRoutes();
    outputSampleRate = inputSampleRate;
    // Without routes one channel with code 0 is still announced, matching the silent block that
    // process delivers. It counts as one channel of group 0.
    if (routeCount == 0) {
        outputFormat[0].code = 0;
        outputFormat[0].group = 0;
        outputFormat[0].latency = maxInputLatency;
        outputChannelCount = 1;
    } else {
        for (int32_t k = 0; k < routeCount; ++k) {
            outputFormat[k].code = routes[k].target;
            outputFormat[k].group = routes[k].group;
            outputFormat[k].latency = maxInputLatency;
        }
        outputChannelCount = routeCount;
    }
    if (channelCountsParam) {
        int32_t counts[kGroupCount] = {};
        for (int32_t k = 0; k < outputChannelCount; ++k)
            ++counts[std::clamp(outputFormat[k].group, 0, kGroupCount - 1)];
        for (int32_t g = 0; g < kGroupCount; ++g) {
            if (counts[g] == publishedCounts[g])
                continue;
            publishedCounts[g] = counts[g];
            channelCountsParam->setValue(g, this, nullptr, double(counts[g]));
        }
    }
    announceOutputFormat();
}

void CModRouter::process()
{
    if (!gatherProcessInputs())
        return;
    if (routeCount == 0) {
        double* block = allocSampleBlock(poolRow, blockLength);
        // A negative blockLength would give std::fill an end before its start, so it is held to 0.
        std::fill(block, block + std::max(blockLength, 0), 0.0);
        deliverBlock(0, block);
    }
    // Sources hold the address of the port's channel pointer, so the channel is looked up afresh
    // in each block. If it or its block is null, the route delivers nothing.
    for (Route* r = singleSources; r; r = r->next)
        if (double* block = (*r->sources[0]) ? (*r->sources[0])->block : nullptr)
            handOn(this, r->target, block);
    for (Route* r = multiSources; r; r = r->next) {
        mixer.begin(poolRow, blockLength, InputComboMode::kAvg);
        for (int32_t s = 0; s < r->sourceCount; ++s)
            if (double* block = (*r->sources[s]) ? (*r->sources[s])->block : nullptr)
                mixer.add(block);
        if (double* out = mixer.finish())
            deliverBlock(r->target, out);
    }
    releaseProcessInputs();
}

// ---------------------------------------------------------------------------
// Node and output

void CModNode::update()
{
    if (inputsReprepared)
        passInputFormat();
}

void CModNode::process()
{
    if (!gatherProcessInputs())
        return;
    ProcessPort* port0 = getProcessPort(this, 0);
    for (int32_t i = 0; i < port0->channelCount; ++i)
        if (double* block = port0->channelPtrs[i] ? port0->channelPtrs[i]->block : nullptr)
            handOn(this, port0->channels[i].code, block);
    releaseProcessInputs();
}

void CModOutput::update()
{
    // A negative latency would wrap to a huge unsigned number, -1 becoming 4294967295, so it is
    // stored as 0.
    if (inputsReprepared && env)
        env->latency = uint32_t(std::max(maxInputLatency, 0));
}

} // namespace dax
