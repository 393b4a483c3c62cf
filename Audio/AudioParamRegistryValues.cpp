// The registry's value engine (presets into parameters and back), the
// host's program list and whole-bank transfer.
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioParamUndo.h"
#include "Audio/ParamUpdateQueue.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/WriteSeqBuffer.h"

namespace dax {

namespace {

using ParamSet = CRBTree<CAudioParam*, RBNoValue>;

// A collector writer access for the scope.
struct WriterAccess {
    explicit WriterAccess(CAudioParamCollector* c) : collector(c)
    {
        if (collector)
            collector->beginAccess(CAudioParamCollector::kWriterAccess);
    }
    ~WriterAccess()
    {
        if (collector)
            collector->endAccess(CAudioParamCollector::kWriterAccess);
    }
    CAudioParamCollector* collector;
};

} // namespace

ErrorChain* CAudioParamRegistry::applyPresetValues(const PresetValueMap& values, bool asDefaults,
                                                   bool includePersistent, const CAudioParamChangeContext& context,
                                                   int32_t group, int32_t element, bool replacing)
{
    WriterAccess access(collector);
    CAudioParamDeferScope defer;
    std::lock_guard<std::recursive_mutex> guard(paramMapMutex);
    mergePendingClaims();

    CAudioParamChangeContext w = context;
    ParamUpdateQueue* localQueue = nullptr;
    if (!w.queue && !w.isImmediate) {
        localQueue = new ParamUpdateQueue();
        localQueue->isWholeSet = w.isWholeSet && !asDefaults;
        w.queue = localQueue;
    }

    ParamSet unset;
    if (!asDefaults)
        for (ParamMap::Node* n = params.first(); n; n = ParamMap::next(n))
            if (!isKeptWhenLeftOut(n->key))
                unset.findOrInsert(n->value);

    // A value that does not read is taken as one the preset left out, and
    // the values after it load all the same (each value is framed by its
    // own size): the parameters end as the preset's, never half the
    // preset's and half what was there. The failures are reported together.
    ErrorChain* failure = nullptr;
    for (PresetValueMap::Node* v = values.first(); v; v = PresetValueMap::next(v)) {
        ParamMap::Node* found = params.find(v->key);
        if (!found && collector) {
            collector->getParam(hierarchyPrefix + v->key);
            mergePendingClaims();
            found = params.find(v->key);
        }
        if (!found)
            continue;
        CAudioParam* p = found->value;
        CAudioParamLock lock(p, nullptr);
        p->bindInfoByPrefix(remaps, &lock, w);
        if (!p->info || !counts(p->info, includePersistent)) {
            if (!asDefaults)
                unset.erase(p);
            continue;
        }
        if (ErrorChain* e = p->loadValue(v->value, &lock, asDefaults, w, group, element, replacing)) {
            failure = appendErrorChain(
                failure, createError(e, __FILE__, __LINE__, getFullName(),
                                     "@daxstr_CAudioParamRegistry_applyPresetValues_ValueError The stored value "
                                     "of %1 does not read; it is taken as left out.",
                                     v->key));
            continue;
        }
        if (!asDefaults)
            unset.erase(p);
    }

    if (!asDefaults) {
        for (ParamSet::Node* n = unset.first(); n; n = ParamSet::next(n)) {
            CAudioParam* p = n->key;
            CAudioParamLock lock(p, nullptr);
            p->bindInfoByPrefix(remaps, &lock, w);
            if (counts(p->info, includePersistent))
                p->resetToDefValues(group, element, replacing, &lock, w);
        }
    }
    // The routing values are read as channel indices, wherever they were
    // loaded: what plays is what a state or preset saves. The automatic
    // routing follows the master registry's loads only; a routing preset is
    // the user's routing and stays as it is.
    if (!asDefaults && routingInfoProvider) {
        routingInfoProvider->takeRoutingAsIndices(w.undoData, w.queue);
        if (isMaster)
            routingInfoProvider->updateRouting(w.undoData, w.queue);
    }

    transferAndFree(collector, localQueue);
    mergePendingClaims();
    return failure;
}

void CAudioParamRegistry::storeCurrentValues(CAudioPreset& preset, int32_t group)
{
    preset.clearValues();
    if (isMaster && sessionBank) {
        preset.name = sessionBank->preset(currentProgram)->name;
    } else if (presetNameParam) {
        CAudioParamLock lock(presetNameParam, nullptr);
        preset.name = id + ":" + presetNameParam->getStringValue(group < 0 ? 0 : group, 0);
    } else {
        preset.name = id + ":";
    }
    std::lock_guard<std::recursive_mutex> guard(paramMapMutex);
    mergePendingClaims();
    for (ParamMap::Node* n = params.first(); n; n = ParamMap::next(n)) {
        CAudioParam* p = n->value;
        CAudioParamLock lock(p, nullptr);
        if (!counts(p->info, true))
            continue;
        if (group != -1 && !(p->storage.isDefined && group < p->storage.groupCount &&
                             p->storage.getElementCount(group) > 0))
            continue;
        p->saveValue(presetMapFindOrInsert(preset.values, n->key)->value, &lock, group);
    }
}

void CAudioParamRegistry::storeCurrentForBank(CAudioPreset& preset)
{
    const CString keptName = preset.name;
    storeCurrentValues(preset, -1);
    preset.name = keptName;
    if (!isMaster || !sessionBank)
        return;
    // Persistent values belong to the instance, not to one program: every
    // program of a written bank carries the live one.
    std::lock_guard<std::recursive_mutex> guard(paramMapMutex);
    for (ParamMap::Node* n = params.first(); n; n = ParamMap::next(n)) {
        CAudioParam* p = n->value;
        CAudioParamLock lock(p, nullptr);
        if (!p->info || !p->info->isPersistent || !counts(p->info, true))
            continue;
        for (int32_t i = 0; i < sessionBank->count(); ++i) {
            CAudioPreset* other = sessionBank->preset(i);
            if (other != &preset)
                p->saveValue(presetMapFindOrInsert(other->values, n->key)->value, &lock, -1);
        }
    }
}

ErrorChain* CAudioParamRegistry::applyNamedPreset(const CAudioPreset& preset, CAudioParamUndoData* entry,
                                                  bool includePersistent, int32_t group)
{
    // The name is taken first: the preset may be the current session preset,
    // which the name listener renames when the values write the preset-name
    // parameter.
    const CString name = preset.name;
    CAudioParamChangeContext ctx;
    ctx.undoData = entry;
    ctx.isWholeSet = true;
    ErrorChain* failure = applyPresetValues(preset.values, false, includePersistent, ctx, group, -1, false);
    setPresetName(name, false, true, true, this, entry, group < 0 ? 0 : group);
    return failure;
}

void CAudioParamRegistry::bindPresetParams()
{
    if (!isMaster || !sessionBank)
        return;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const CAudioParamChangeContext ctx;
    const PresetValueMap& first = sessionBank->preset(0)->values;
    logAndFree(applyPresetValues(first, false, true, ctx, -1, -1, false));
    logAndFree(applyPresetValues(first, true, false, ctx, -1, -1, false));
    if (!hasDefaultPreset && collector) {
        // The factory presets store an instance name; a fresh instance takes
        // the definition's default name unless the user's default preset set one.
        CAudioParam* nameParam = collector->getParam("plugin.modMain.instance-name");
        nameParam->resetToDefault(0, 0, nullptr, ctx, false);
    }
}

int32_t CAudioParamRegistry::getProgramCount() const
{
    if (!isMaster || !factoryBank)
        return 0;
    return factoryBank->count() > 0 ? factoryBank->count() : 1;
}

int32_t CAudioParamRegistry::getCurrentProgram()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return currentProgram;
}

void CAudioParamRegistry::setCurrentProgram(int32_t index, void* source)
{
    if (!isMaster || !sessionBank)
        return;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (index < 0 || index == currentProgram || index >= sessionBank->count())
        return;
    storeCurrentValues(*sessionBank->preset(currentProgram), -1);
    if (undo) {
        std::lock_guard<std::recursive_mutex> uguard(undo->mutex);
        delete programHistories[currentProgram];
        programHistories[currentProgram] = undo->history;
        undo->history = programHistories[index];
        programHistories[index] = nullptr;
        undo->onHistoryChanged();
    }
    currentProgram = index;
    // The name is taken first: a preset without a preset-name value resets
    // that parameter, and the name listener would rename the program.
    const CString name = sessionBank->preset(index)->name;
    PresetValueMap copy;
    presetMapCopyNodes(copy, sessionBank->preset(index)->values);
    // What the registry keeps when left out belongs to the instance rather
    // than to a program: a program that stored it still leaves it as it is.
    eraseKeptValues(copy);
    CAudioParamChangeContext ctx;
    ctx.isWholeSet = true;
    logAndFree(applyPresetValues(copy, false, false, ctx, -1, -1, false));
    presetValueMapDestroyNodes(copy);
    sessionBank->preset(index)->name = name;
    if (presetNameParam) {
        CString head, display;
        strSplitAtColon(name, head, display);
        presetNameParam->setStringValue(0, 0, display, source, nullptr, ctx);
    }
    announce(source);
}

CString CAudioParamRegistry::getProgramName(int32_t index)
{
    if (!isMaster || !sessionBank)
        return CString();
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (index < 0 || index >= sessionBank->count())
        return CString();
    return sessionBank->preset(index)->name;
}

CString CAudioParamRegistry::getCurrentPresetName()
{
    if (!isMaster || !sessionBank)
        return CString();
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return sessionBank->preset(currentProgram)->name;
}

void CAudioParamRegistry::getPresetNameList(bool factory, CStringList& names, int32_t& index)
{
    if (!isMaster || !sessionBank) {
        strListClear(names);
        index = -1;
        return;
    }
    if (factory) {
        index = -1;
        strListResize(names, factoryBank->count());
        for (int32_t i = 0; i < factoryBank->count(); ++i)
            names[i] = factoryBank->preset(i)->name;
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex);
    index = currentProgram;
    strListResize(names, sessionBank->count());
    for (int32_t i = 0; i < sessionBank->count(); ++i)
        names[i] = sessionBank->preset(i)->name;
}

ErrorChain* CAudioParamRegistry::activateBank(CInputStream& stream, bool includePersistent)
{
    if (!isMaster || !sessionBank)
        return nullptr;
    CAudioPresetBank loaded;
    if (ErrorChain* e = loaded.load(stream))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const int32_t k = loaded.count() < sessionBank->count() ? loaded.count() : sessionBank->count();
    for (int32_t i = 0; i < k; ++i)
        if (!isCompatible(*loaded.preset(i)))
            return createError(nullptr, __FILE__, __LINE__, getFullName(),
                               "@daxstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    for (int32_t i = 0; i < k; ++i) {
        sessionBank->preset(i)->assign(*loaded.preset(i));
        delete programHistories[i];
        programHistories[i] = nullptr;
    }
    if (currentProgram < loaded.count()) {
        if (undo)
            undo->clearHistory();
        if (ErrorChain* e = applyNamedPreset(*sessionBank->preset(currentProgram), nullptr, includePersistent, -1))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    } else {
        announce(this);
    }
    return nullptr;
}

ErrorChain* CAudioParamRegistry::acquireBank(bool factory, COutputStream& stream)
{
    if (!isMaster || !sessionBank)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a non-master "
                           "registry is an error.");
    if (factory) {
        if (ErrorChain* e = factoryBank->save(stream))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex);
    storeCurrentForBank(*sessionBank->preset(currentProgram));
    if (ErrorChain* e = sessionBank->save(stream))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
