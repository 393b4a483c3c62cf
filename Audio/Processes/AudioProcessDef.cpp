/*
 * Sorts the children of a process definition into typed lists, reads its attributes, and declares
 * the parameters of a process built from it. The base initChilds runs first and files the
 * parameter children, each stored with a name suffix. A container then walks the same children
 * again for sub-processes, links and states. Later, createProcessParams joins a process name with
 * those suffixes and registers the results with a collector, so one definition serves many
 * processes. The lists own their small entry records but not the child objects these point to.
 */
#include "Audio/Processes/AudioProcessDef.h"

#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioParamSharedStorage.h"
#include "Audio/Processes/AudioProcess.h"
#include "Audio/Processes/AudioProcessLinks.h"
#include "Core/Text/NumberText.h"

namespace dax {

namespace {

// Deletes the entry records only; the objects they point to are children of the definition and are
// left alone. Setting the count to zero makes a second call do nothing.
void destroyEntries(CInlineArray<DefParamEntry*>& list)
{
    for (int32_t k = 0; k < list.count; ++k)
        delete list[k];
    list.count = 0;
}

void appendEntry(CInlineArray<DefParamEntry*>& list, CObject* object, const CString& suffix)
{
    auto* e = new DefParamEntry();
    e->object = object;
    e->suffix = suffix;
    list.append(e);
}

} // namespace

// ---------------------------------------------------------------------------
// CAudioProcessDefBaseInit

CAudioProcessDefBaseInit::~CAudioProcessDefBaseInit()
{
    clearCollections();
}

// The allocations and remaps hold plain pointers to children, so emptying them is enough. The
// other three lists own their entries, which must be deleted before the list forgets them.
void CAudioProcessDefBaseInit::clearCollections()
{
    allocations.clear();
    remaps.count = 0;
    destroyEntries(sharedStorages);
    destroyEntries(paramFilters);
    destroyEntries(params);
}

// The cast is unchecked. It holds because collectChild puts only this class into sharedStorages;
// an entry from another list must not be passed. The two accessors below rely on their own lists
// in the same way.
CAudioParamSharedStorage* CAudioProcessDefBaseInit::sharedStorageOf(const DefParamEntry* entry)
{
    return static_cast<CAudioParamSharedStorage*>(entry->object);
}

CAudioParamFilterDef* CAudioProcessDefBaseInit::filterDefOf(const DefParamEntry* entry)
{
    return static_cast<CAudioParamFilterDef*>(entry->object);
}

CAudioParamDef* CAudioProcessDefBaseInit::paramDefOf(const DefParamEntry* entry)
{
    return static_cast<CAudioParamDef*>(entry->object);
}

ErrorChain* CAudioProcessDefBaseInit::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Starting from empty lists keeps a repeated call from filing each child twice.
    clearCollections();
    for (int32_t k = 0; k < children.count; ++k) {
        CObject* child = children[k];
        if (child->tag == "core:object") {
            // A parameter group: its name goes in front of its members' names.
            const CString group = child->getShortName();
            // Groups work one level deep: collectChild takes parameter classes and does not
            // descend, so the members of a group within a group are not reached. Allocations and
            // remaps are looked for only among direct children.
            for (int32_t m = 0; m < child->children.count; ++m)
                collectChild(child->children[m], group);
            continue;
        }
        if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child)) {
            // Keyed by index, so of two allocations with the same index the later child replaces
            // the earlier one.
            allocations.findOrInsert(alloc->index)->value = alloc;
            continue;
        }
        if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child)) {
            remaps.append(remap);
            continue;
        }
        collectChild(child, emptyString);
    }
    return nullptr;
}

void CAudioProcessDefBaseInit::collectChild(CObject* child, const CString& groupName)
{
    // The suffix carries its own leading dot. A parameter "gain" in group "eq" gets ".eq.gain",
    // which makes "main.eq.gain" for a process called "main"; without a group it is ".gain". A
    // filter gets just ".eq", or an empty suffix outside a group.
    const CString groupPart = groupName.isEmpty() ? CString() : CString(".") + groupName;
    if (auto* storage = dynamic_cast<CAudioParamSharedStorage*>(child)) {
        // A shared storage is named by its "param" attribute, not by its own short name as a
        // parameter definition is.
        appendEntry(sharedStorages, storage, groupPart + "." + storage->getAttrString("param"));
    } else if (auto* param = dynamic_cast<CAudioParamDef*>(child)) {
        appendEntry(params, param, groupPart + "." + param->getShortName());
    } else if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(child)) {
        appendEntry(paramFilters, filter, groupPart);
    }
}

// ---------------------------------------------------------------------------
// CAudioProcessDefBase

ErrorChain* CAudioProcessDefBase::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isStacked = getAttrBool("is-stacked");
    isSmoothUpdate = getAttrBool("is-smooth-update");
    // These three keep the address of the attribute's string rather than a copy, so the attributes
    // must stay in place as long as the definition is used.
    multibandFreqParam = &getAttrString("multiband-freq-param");
    multibandCountParam = &getAttrString("multiband-count-param");
    stackParam = &getAttrString("stack-param");
    stackIndexShift = getAttrInt("stack-index-shift");
    // Returning here leaves the attributes read further down at their defaults.
    if (stackIndexShift < 0)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value "
            "'%1' specified.",
            strConstructFromInt(stackIndexShift));
    isMultiband = getAttrBool("is-multiband");
    isTerminalWhole = getAttrBool("is-terminal-whole");
    isChannelStack = getAttrBool("is-channel-stack");
    isPrototype = getAttrBool("is-prototype");
    isOutOfOrder = getAttrBool("is-outoforder");
    bypassStateId = getAttrInt("bypass-state-id");
    isCompInput = getAttrBool("is-comp-input");
    const CString& combo = getAttrString("input-combo-mode");
    // Text other than "avg" or "max", a missing value included, selects the sum without an error.
    inputComboMode = combo == "avg" ? InputComboMode::kAvg
        : combo == "max"            ? InputComboMode::kMax
                                    : InputComboMode::kSum;
    return nullptr;
}

// ---------------------------------------------------------------------------
// CAudioProcessDef

ErrorChain* CAudioProcessDef::initChilds()
{
    if (ErrorChain* e = CAudioProcessDefBaseInit::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isAutoLinks = getAttrBool("is-auto-links");
    childDefs.count = 0;
    linksByState.clear();
    linkStates.count = 0;
    bypassStates.count = 0;
    // Links are grouped by state id and keep their child order within each group. A child of none
    // of these classes is passed over without an error, since the parameter children handled by
    // the base are in the same list.
    for (int32_t k = 0; k < children.count; ++k) {
        CObject* child = children[k];
        if (auto* def = dynamic_cast<CAudioProcessDefBase*>(child))
            childDefs.append(def);
        else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child))
            linksByState.findOrInsert(link->stateId)->value.append(link);
        else if (auto* state = dynamic_cast<CAudioProcessLinkStateDef*>(child))
            linkStates.append(state);
        else if (auto* bypass = dynamic_cast<CAudioProcessBypassStateDef*>(child))
            bypassStates.append(bypass);
    }
    return nullptr;
}

CAudioProcessBase* CAudioProcessDef::createProcess()
{
    return new CAudioProcess();
}

// ---------------------------------------------------------------------------
// Parameter names

CString resolveParamPath(const CAudioProcessDefBase*, const CString& path, const CString& processName)
{
    // For the process "a.b.c", "gain" gives "a.b.c.gain", "^gain" gives "a.b.gain", "^^.x" gives
    // "a.x" and "/m.n" gives "m.n".
    const int32_t length = path.length();
    if (length > 0 && path.charAt(0) == U'/')
        return strConstructSubstring(path, 1, -1);
    CString base = processName;
    int32_t pos = 0;
    while (pos < length && path.charAt(pos) == U'^') {
        int32_t dot = base.length() - 1;
        while (dot >= 0 && base.charAt(dot) != U'.')
            --dot;
        // A name without a dot has no parent, so the base becomes empty, and further carets leave
        // it empty.
        base = dot > 0 ? strConstructSubstring(base, 0, dot) : CString();
        ++pos;
    }
    // An empty path, or one made only of carets, names the process itself or one of its ancestors.
    if (pos == length)
        return base;
    const CString rest = strConstructSubstring(path, pos, -1);
    if (rest.charAt(0) == U'.')
        return base + rest;
    return base + "." + rest;
}

void createProcessParams(
    const CAudioProcessDefBase* definition, const CString& processName, CAudioParamCollector* collector)
{
    if (!collector)
        return;
    for (int32_t k = 0; k < definition->params.count; ++k) {
        const DefParamEntry* entry = definition->params[k];
        CAudioParamDef* def = CAudioProcessDefBaseInit::paramDefOf(entry);
        if (!def->info.isGlobal)
            continue;
        const CString name = processName + entry->suffix;
        // A remapped name is skipped before getParam is called for it.
        if (collector->isParamRemapped(name))
            continue;
        collector->getParam(name)->setParamInfo(&def->info, nullptr, CAudioParamChangeContext {});
    }
    // Shared parameters are added whatever the remaps say; the test above applies only to
    // parameter definitions.
    for (int32_t k = 0; k < definition->sharedStorages.count; ++k) {
        const DefParamEntry* entry = definition->sharedStorages[k];
        CAudioParamSharedStorage* storage = CAudioProcessDefBaseInit::sharedStorageOf(entry);
        collector->addSharedParam(processName + entry->suffix, storage->store, storage->dataName);
    }
}

} // namespace dax
