/*
 * Turns process definitions into live processes, and runs a container's children in dependency
 * order. Building is lazy: a container's init records children by name and binds the link and
 * bypass states, and the processes of the children come into being in the first update, when
 * orderDirty is still set. From then on update compares the states with what it last found. A
 * difference leads to a rebuild that counts the links again, connects and disconnects what
 * changed, and writes processingSequence. process then gathers the block's inputs and walks that
 * sequence. The hold rules of ProcessTreeContext decide which state changes must wait.
 */
#include "Audio/Processes/AudioProcess.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/Processes/AudioProcessLinks.h"
#include "Audio/Processes/AudioProcessMB.h"
#include "Audio/Processes/AudioProcessStack.h"
#include "Core/System/Log.h"

#include <algorithm>

namespace dax {

// ---------------------------------------------------------------------------
// The builder

bool ProcessTreeContext::handsOver(const CAudioParamStorage* values) const
{
    for (int32_t k = 0; k < handedOverCount; ++k)
        if (handedOver[k] == values)
            return true;
    return false;
}

// The comparison is strict: with frozenSince at 40, a change numbered 41 lets the value go and one
// numbered 40 stays held. Null values count as unchanged, so a whole freeze holds them.
bool ProcessTreeContext::changedSinceFrozen(const CAudioParamStorage* values) const
{
    return values && values->lastChangeAlone > frozenSince;
}

void ProcessTreeContext::freezeWhole(uint64_t since)
{
    // A newer set holds again what a change on its own released since the
    // last one: it keeps what it took.
    isFrozen = true;
    isFrozenWhole = true;
    // The number never moves back: a freeze at 50 followed by one at 45 stays at 50, so changes 46
    // to 50 are not let through by the older number.
    frozenSince = std::max(frozenSince, since);
}

// frozenSince keeps its number. That has no effect while released, since holds asks isFrozen
// first, and a later whole freeze starts from it as a lower bound.
void ProcessTreeContext::release()
{
    isFrozen = false;
    isFrozenWhole = false;
}

namespace {

// Remaps go in first because binding looks parameters up through them: createProcessTree calls
// bindParams after this has returned. Without a collector no remap is made and no name is
// remembered.
ErrorChain* registerProcessParams(CAudioProcessBase* process, CAudioProcessDefBase* definition, const CString& fullName)
{
    CAudioParamCollector* collector = process->collector();
    for (int32_t k = 0; k < definition->remaps.count; ++k) {
        const ParamRemapList& pairs = definition->remaps[k]->remaps;
        for (int32_t p = 0; p < pairs.count(); ++p) {
            const CString orig = resolveParamPath(definition, pairs[p].origName, fullName);
            const CString target = resolveParamPath(definition, pairs[p].newName, fullName);
            if (!collector)
                continue;
            // Remembered so that the process's destructor can take the remap out of the collector
            // again.
            strListAdd(process->remappedNames, orig);
            collector->addParamRemap(orig, target);
        }
    }
    createProcessParams(definition, fullName, collector);
    for (int32_t k = 0; k < definition->paramFilters.count; ++k) {
        const DefParamEntry* entry = definition->paramFilters[k];
        DAX_TRY(createParamFilter(process, CAudioProcessDefBaseInit::filterDefOf(entry), entry->suffix, definition));
    }
    return nullptr;
}

} // namespace

ErrorChain* createProcessTree(CAudioProcessDefBase* definition, CAudioProcessBase*& slot, const CString& fullName,
    ProcessTreeContext* context, int32_t groupIndex, int32_t elementIndex, AudioPoolRow* poolRow, bool isMember,
    bool isBand)
{
    // A stacked definition becomes a stack whose instances (members) are the
    // definition's multiband wrapper or its own process; the bands of a
    // multiband process are the definition's own process.
    CAudioProcessBase* process = nullptr;
    // The stack is tested first, so a definition that is both stacked and multiband nests as
    // stack, then multiband wrapper, then own process. A band of such a definition has to be built
    // with isMember set as well as isBand, or this test would make another stack.
    if (definition->isStacked && !isMember)
        process = new CAudioProcessStack();
    else if (definition->isMultiband && !isBand)
        process = new CAudioProcessMB();
    else
        process = definition->createProcess();
    process->env = context ? context->env : nullptr;
    process->pool = context ? context->pool : nullptr;
    process->poolRow = poolRow;
    // The address is kept, not the text. For a container's child it points at
    // ProcessChild::fullName, which lives as long as the child's record.
    process->fullName = &fullName;
    process->definition = definition;
    process->context = context;
    process->groupIndex = groupIndex;
    process->isMember = isMember;
    // Shifts add up down the tree, because a container passes its own shifted index to its
    // children: built at element 0 with a shift of 1 it sits at 1, and a child with a shift of 1
    // lands at 2.
    process->elementIndex = elementIndex + definition->stackIndexShift;
    // Members and bands come from the same definition as the process around them, so the outermost
    // call registers for them all. Registering again would add the same remaps and filters a
    // second time.
    if (!isMember && !isBand) {
        if (ErrorChain* e = registerProcessParams(process, definition, fullName)) {
            // The slot has not been touched yet, so a failure here leaves the caller with the
            // process it had.
            delete process;
            return createError(e, __FILE__, __LINE__, definition->getFullName(), emptyString);
        }
    }
    // Binding needs the remaps and parameters registered above, and init may rely on the bound
    // values.
    process->bindParams();
    delete slot;
    // The slot takes the process before init runs. When init fails the slot holds a process that
    // is not fully set up, and its owner has to delete it, as acquire does.
    slot = process;
    if (ErrorChain* e = process->init())
        return createError(e, __FILE__, __LINE__, definition->getFullName(), emptyString);
    return nullptr;
}

// Equal links share one entry: two definition links from the same source port to the same input
// port give one entry with a count of 2, which is connected once. A new entry starts with
// prevCount 0, which is how applyLinks knows that it still has to be connected.
void portLinkListAdd(PortLinkList& list, ProcessChild* source, int32_t sourcePort, int32_t destPort)
{
    for (int32_t k = 0; k < list.count; ++k) {
        PortLink& l = list[k];
        if (l.source == source && l.sourcePort == sourcePort && l.destPort == destPort) {
            ++l.count;
            return;
        }
    }
    list.append(PortLink {source, sourcePort, destPort, 1, 0});
}

// ---------------------------------------------------------------------------
// The container

CAudioProcess::CAudioProcess()
{
    // Makes the link functions pass over fedRecords and work through the output sources or the
    // input port instead.
    isLeaf = false;
}

CAudioProcess::~CAudioProcess()
{
    processingSequence.count = 0;
    activeChildren.clear();
    bypassStatesById.clear();
    for (int32_t k = 0; k < linkStateBindings.count; ++k)
        delete linkStateBindings[k];
    for (int32_t k = 0; k < bypassStateBindings.count; ++k)
        delete bypassStateBindings[k];
    // A tree goes as a whole: children are destroyed without unlinking.
    for (int32_t k = 0; k < children.count; ++k) {
        // At most one of process and parked is set, as acquire and release move the process from
        // one to the other, so nothing is deleted twice.
        delete children[k]->process;
        delete children[k]->parked;
        delete children[k];
    }
    childrenByName.clear();
}

CAudioProcessDef* CAudioProcess::containerDef() const
{
    return dynamic_cast<CAudioProcessDef*>(definition);
}

ProcessChild* CAudioProcess::findChild(const CString& shortName) const
{
    auto* node = childrenByName.find(shortName);
    return node ? node->value : nullptr;
}

// Records and binds without building any child. Link-state parameters are bound by the name as
// given, while those of bypass states are first resolved against this container's name.
ErrorChain* CAudioProcess::init()
{
    CAudioProcessDef* def = containerDef();
    if (!def)
        return createError(nullptr, __FILE__, __LINE__, getName(),
            "@daxstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
            "supplied.");
    for (int32_t k = 0; k < def->childDefs.count; ++k) {
        CAudioProcessDefBase* childDef = def->childDefs[k];
        // A prototype gets no record, so findChild returns null for its name.
        if (childDef->isPrototype)
            continue;
        if (ErrorChain* e = addProcess(childDef, childDef->getShortName()))
            return DAX_PASS_ERROR_OBJ(e, getName());
    }
    for (int32_t k = 0; k < def->linkStates.count; ++k) {
        auto* b = new LinkStateBinding();
        b->groupIndex = groupIndex;
        b->def = def->linkStates[k];
        bindProcessParam(this, b->def->param, b->value, &b->changed, /*anyGroup=*/false, /*anyElement=*/false);
        linkStateBindings.append(b);
        orderDirty = true;
    }
    for (int32_t k = 0; k < def->bypassStates.count; ++k) {
        auto* b = new BypassStateBinding();
        b->groupIndex = groupIndex;
        b->def = def->bypassStates[k];
        bindProcessParam(this, resolveParamPath(def, b->def->param, getName()), b->value, &b->changed,
            /*anyGroup=*/false, /*anyElement=*/false);
        // The second parameter is optional. hasSecond guards every later look at secondValue and
        // secondChanged.
        if (!b->def->andParam.isEmpty()) {
            b->hasSecond = true;
            bindProcessParam(this, resolveParamPath(def, b->def->andParam, getName()), b->secondValue,
                &b->secondChanged, /*anyGroup=*/false, /*anyElement=*/false);
        }
        bypassStateBindings.append(b);
        // If an id occurs twice, both bindings stay in the list and are updated, but a lookup by
        // id finds the later one.
        bypassStatesById.findOrInsert(b->def->id)->value = b;
        orderDirty = true;
    }
    return nullptr;
}

ErrorChain* CAudioProcess::addProcess(CAudioProcessDefBase* childDef, const CString& shortName)
{
    bool inserted = false;
    auto* node = childrenByName.findOrInsert(shortName, &inserted);
    if (!inserted)
        return createError(nullptr, __FILE__, __LINE__, getName(),
            "@daxstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", shortName);
    auto* child = new ProcessChild();
    child->fullName = getName() + "." + shortName;
    child->isNode = childDef->tag == "audio:modNode";
    child->definition = childDef;
    // Fixed for the container's life: activeChildren uses index + 1 as its key, leaving 0 for the
    // container itself, and children[key - 1] leads back to the record.
    child->index = children.count;
    node->value = child;
    children.append(child);
    // The ends found so far may lack this child, so the names have to be looked up again at the
    // next collection.
    linkEndsFound = false;
    orderDirty = true;
    return nullptr;
}

// An unknown id counts as inactive, and so does every id while priming suspends the bypass states.
// While the tree holds a parameter of the state, the answer is the one update stored, so it agrees
// with the links as they stand.
bool CAudioProcess::isBypassStateActive(int32_t id) const
{
    auto* node = bypassStatesById.find(id);
    if (isBypassSuspended || !node)
        return false;
    const BypassStateBinding& b = *node->value;
    // A held value below zero means there is no earlier answer to keep, so the state is evaluated
    // even in a frozen tree.
    if (b.held >= 0 && isHeld(b))
        return b.held != 0;
    return evaluateBypassState(b, elementIndex);
}

// One held parameter is enough to hold a state that reads two. Without a context nothing is held.
bool CAudioProcess::isHeld(const BypassStateBinding& b) const
{
    return context && (context->holds(b.value) || (b.hasSecond && context->holds(b.secondValue)));
}

void CAudioProcess::update()
{
    // A state whose parameter the tree holds keeps what it was and waits;
    // the step runs again in the next block, until the tree lets it go.
    bool waiting = false;
    for (int32_t k = 0; k < linkStateBindings.count; ++k) {
        LinkStateBinding* b = linkStateBindings[k];
        // A state still at -99999 is read even while its value is held, so a tree that is frozen
        // before its first update gets a state to build with.
        if (b->state != -99999 && context && context->holds(b->value)) {
            // The wait latches: once a change was seen, waits stays set in later blocks even if
            // changed has gone back to zero, until the state is read again.
            b->waits = b->waits || b->changed != 0;
            waiting = waiting || b->waits;
            continue;
        }
        b->waits = false;
        // Read in each update whatever the change flag says; the comparison below keeps an
        // unchanged state from causing a rebuild.
        const int32_t state = readLinkState(*b);
        if (state != b->state) {
            b->state = state;
            orderDirty = true;
        }
    }
    // A parameter of a bypass state that moved without the state turning
    // (and every parameter, when the inputs were prepared again, as at an
    // oversampling switch) leaves the links as they are.
    for (int32_t k = 0; k < bypassStateBindings.count; ++k) {
        BypassStateBinding* b = bypassStateBindings[k];
        // waits stands in for the change flags here, so a change that came during a hold is still
        // evaluated after the release.
        if (!b->changed && !(b->hasSecond && b->secondChanged) && !b->waits)
            continue;
        if (b->held >= 0 && isHeld(*b)) {
            b->waits = true;
            waiting = true;
            continue;
        }
        b->waits = false;
        const int8_t holds = evaluateBypassState(*b, elementIndex) ? 1 : 0;
        if (holds != b->held) {
            b->held = holds;
            orderDirty = true;
        }
    }
    holdsChanges = waiting;
    if (orderDirty) {
        orderDirty = false;
        ++sequenceBuilds;
        rebuildProcessSequence();
    }
}

void CAudioProcess::process()
{
    if (startBlock())
        runSequence();
}

bool CAudioProcess::startBlock()
{
    if (!gatherProcessInputs())
        return false;
    releaseProcessInputs();
    return true;
}

// The process at the front decides how many of its followers it handles together. With five
// entries and k at 1 it is offered four; if it takes three, the loop goes on at 4. A run length
// has to be at least 1, or the loop would not advance.
void CAudioProcess::runSequence()
{
    for (int32_t k = 0; k < processingSequence.count;) {
        CAudioProcessBase* const* next = &processingSequence[k];
        const int32_t length = next[0]->runLength(next, processingSequence.count - k);
        next[0]->processRun(next, length);
        k += length;
    }
}

void CAudioProcess::reset()
{
    CAudioProcessBase::reset();
    for (int32_t k = 0; k < processingSequence.count; ++k)
        processingSequence[k]->reset();
}

void CAudioProcess::resetAsNew()
{
    // The children left out were set aside, which makes them new already.
    CAudioProcessBase::reset();
    for (int32_t k = 0; k < processingSequence.count; ++k)
        processingSequence[k]->resetAsNew();
}

// The children go first and take their records out of outside receivers. When the base class then
// walks the container's own links, it finds those connections gone and passes over them. Key 0 is
// the container and has no child record.
void CAudioProcess::disconnect()
{
    for (auto* n = activeChildren.first(); n; n = activeChildren.next(n))
        if (n->key > 0 && children[n->key - 1]->process)
            children[n->key - 1]->process->disconnect();
    CAudioProcessBase::disconnect();
}

void CAudioProcess::primeCrossfades()
{
    // Goes through the recorded children, not the sequence, and passes over those with no live
    // process, which includes the parked ones.
    for (int32_t k = 0; k < children.count; ++k)
        if (children[k]->process)
            children[k]->process->primeCrossfades();
}

void CAudioProcess::restartMeasurements()
{
    for (int32_t k = 0; k < children.count; ++k)
        if (children[k]->process)
            children[k]->process->restartMeasurements();
}

void CAudioProcess::primeOptionalProcesses(bool linked)
{
    for (int32_t k = 0; k < children.count; ++k)
        if (children[k]->process)
            children[k]->process->primeOptionalProcesses(linked);
    // The children were told above in any case, since a container without bypass states may hold
    // others that have some. Asking for the setting already in force causes no rebuild.
    if (isBypassSuspended == linked || bypassStateBindings.count == 0)
        return;
    isBypassSuspended = linked;
    // The update step rebuilds the sequence in the next block.
    orderDirty = true;
    // orderDirty is read only inside update, so the parameter flag is raised too, to ask for that
    // step.
    paramChanged = 1;
}

// ---------------------------------------------------------------------------
// The rebuild

void CAudioProcess::rebuildProcessSequence()
{
    // The order matters: the old counts are saved and zeroed before the links are counted again,
    // and links of unreachable children are cut before anything is connected. The computed order
    // comes last, because it reads the active children and the lists that applyLinks has tidied.
    saveCounts();
    collectLinks(this);
    markReachable();
    for (auto* n = childrenByName.first(); n; n = childrenByName.next(n))
        if (!n->value->isNode)
            applyLinks(n->value->inputLinks, n->value);
    applyLinks(outputLinkList, nullptr);
    computeOrder();
}

void CAudioProcess::saveCounts()
{
    for (PortLink& l : outputLinkList) {
        l.prevCount = l.count;
        l.count = 0;
    }
    for (int32_t k = 0; k < children.count; ++k)
        for (PortLink& l : children[k]->inputLinks) {
            l.prevCount = l.count;
            l.count = 0;
        }
}

// Follows the first live link into port 0 from child to child until it meets the container's
// input. For input to A to B, the walk from B goes to A and then ends as reached. Links into other
// ports do not help a child to be reached, but are cut with the rest when it is not.
bool CAudioProcess::markReachable()
{
    bool cycle = false;
    for (int32_t k = 0; k < children.count; ++k) {
        ProcessChild* child = children[k];
        ProcessChild* current = child;
        bool reached = false;
        // A chain longer than the number of children goes round in a circle.
        for (int32_t steps = 0; steps <= children.count; ++steps) {
            const PortLink* main = nullptr;
            for (const PortLink& l : current->inputLinks)
                if (l.destPort == 0 && l.count >= 1) {
                    main = &l;
                    break;
                }
            if (!main)
                break;
            if (!main->source) {
                reached = true;
                break;
            }
            current = main->source;
            // With 3 children a chain without a circle meets the input by step 2 at the latest, so
            // a hop made at step 3 proves that a child was visited twice.
            if (steps == children.count)
                cycle = true;
        }
        if (!reached)
            for (PortLink& l : child->inputLinks)
                l.count = 0;
    }
    if (cycle)
        writeObjectLogLine(getName(), "process link cycle");
    return !cycle;
}

// Compares the two counts of an entry. A count going from 2 to 1 changes nothing, 1 to 0
// disconnects, 0 to 1 connects, and an entry with both at 0 is dropped silently. Removals are
// finished before additions start, and the kept entries are packed to the front of the list.
void CAudioProcess::applyLinks(PortLinkList& list, ProcessChild* destination)
{
    int32_t kept = 0;
    for (int32_t k = 0; k < list.count; ++k) {
        const PortLink l = list[k];
        if (l.count > 0) {
            list[kept++] = l;
        } else if (l.prevCount != 0) {
            // Disconnecting comes before the releases, which may delete the processes at either
            // end.
            disconnectLink(l, destination);
            if (l.source)
                release(l.source);
            release(destination);
        }
    }
    list.count = kept;
    for (int32_t k = 0; k < kept; ++k) {
        const PortLink l = list[k];
        if (l.prevCount >= 1)
            continue;
        // Both ends have to exist before they can be connected; a first acquire builds the process
        // or takes it back from parked.
        acquire(destination);
        if (l.source)
            acquire(l.source);
        connectLink(l, destination);
    }
}

// A null destination is the container's output and a null source its input. A link from input
// straight to output needs no call: a container without output sources already passes its port 0
// on to its receivers.
void CAudioProcess::connectLink(const PortLink& l, ProcessChild* destination)
{
    // A child whose build failed has no process: its links are left out.
    if (!destination) {
        if (l.source && l.source->process)
            addOutputSource(this, l.source->process);
    } else if (!destination->process) {
        return;
    } else if (!l.source) {
        connectInputToProcess(this, l.sourcePort, destination->process, l.destPort);
    } else if (l.source->process) {
        connectProcessOutput(l.source->process, destination->process, l.destPort, l.sourcePort);
    }
}

// Makes the same choices as connectLink, so a link left out there for want of a process is left
// out here too.
void CAudioProcess::disconnectLink(const PortLink& l, ProcessChild* destination)
{
    if (!destination) {
        if (l.source && l.source->process)
            removeOutputSource(this, l.source->process);
    } else if (!destination->process) {
        return;
    } else if (!l.source) {
        disconnectInputFromProcess(this, l.sourcePort, destination->process, l.destPort);
    } else if (l.source->process) {
        disconnectProcessOutput(l.source->process, destination->process, l.destPort, l.sourcePort);
    }
}

// Counts one use for each end of a connected link; release takes it back. Only the first use
// builds or unparks.
void CAudioProcess::acquire(ProcessChild* child)
{
    bool inserted = false;
    auto* node = activeChildren.findOrInsert(child ? child->index + 1 : 0, &inserted);
    if (!inserted) {
        ++node->value;
        return;
    }
    node->value = 1;
    if (!child)
        return;
    if (child->parked) {
        child->process = child->parked;
        child->parked = nullptr;
        return;
    }
    if (ErrorChain* e = createProcessTree(child->definition, child->process, child->fullName, context, groupIndex,
            elementIndex, poolRow, /*isMember=*/false, /*isBand=*/false)) {
        logAndFree(e);
        // A failed init leaves its process in the slot. The child stays in activeChildren without
        // one, so building is not tried again until its uses have dropped to zero and a link names
        // it anew.
        delete child->process;
        child->process = nullptr;
    }
}

void CAudioProcess::release(ProcessChild* child)
{
    auto* node = activeChildren.find(child ? child->index + 1 : 0);
    if (!node || --node->value > 0)
        return;
    // The count has reached zero, so the entry goes, and the next acquire sees the child as newly
    // inserted.
    activeChildren.remove(node);
    if (child && child->process) {
        // Receivers must lose the records this process feeds before it is parked or deleted.
        child->process->disconnect();
        // Kept where it can be: building it again would happen here, on the
        // audio thread, with its parameters bound under the collector's lock.
        if (child->process->setAside())
            child->parked = child->process;
        else
            delete child->process;
        child->process = nullptr;
    }
}

// Repeats passes over the active children, placing those whose sources are all placed. If A reads
// B, B reads the input and A is visited first, the first pass places B, the second A, and the
// sequence is B, A. The loop ends with a pass that places nothing.
void CAudioProcess::computeOrder()
{
    processingSequence.count = 0;
    for (int32_t k = 0; k < children.count; ++k)
        children[k]->isPlaced = false;
    int32_t items = 0;
    for (auto* n = activeChildren.first(); n; n = activeChildren.next(n)) {
        if (n->key > 0)
            children[n->key - 1]->orderIndex = items;
        ++items;
    }
    bool selfPlaced = false;
    int32_t placed = 0;
    for (bool placedAny = true; placedAny;) {
        placedAny = false;
        for (auto* n = activeChildren.first(); n; n = activeChildren.next(n)) {
            ProcessChild* child = n->key > 0 ? children[n->key - 1] : nullptr;
            if (child ? child->isPlaced : selfPlaced)
                continue;
            const PortLinkList& list = child ? child->inputLinks : outputLinkList;
            bool ready = true;
            for (const PortLink& l : list)
                if (l.source && !l.source->isPlaced) {
                    ready = false;
                    break;
                }
            if (!ready)
                continue;
            if (child) {
                child->isPlaced = true;
                // A child whose build failed counts as placed, so the children that read it are
                // not blocked, but it takes no place in the sequence.
                if (child->process)
                    processingSequence.append(child->process);
            } else {
                selfPlaced = true;
            }
            ++placed;
            placedAny = true;
        }
    }
    // What is left over waits for a source that was never placed, as in a circle of links. It
    // stays out of the sequence and does not run.
    if (placed < items)
        writeObjectLogLine(getName(), "process seq err");
}

} // namespace dax
