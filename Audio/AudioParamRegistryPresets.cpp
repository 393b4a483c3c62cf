// The registry's commands on single presets: activate and acquire (also the
// host's state), rename, factory and default presets, the master reset, the
// A/B comparison through the shadow preset, and preset selectors.
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioParamUndo.h"
#include "Audio/ParamUpdateQueue.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"

#include <cmath>

namespace dax {

namespace {

// Returns null without an undo object. The null travels through the apply calls as "do not
// record", and closeEntry ignores it.
CAudioParamUndoData* openEntry(CAudioParamUndo* undo, const CString& title)
{
    if (!undo)
        return nullptr;
    CAudioParamUndoData* entry = new CAudioParamUndoData();
    entry->title = title;
    // Not mergeable, so the command stays a step of its own instead of joining a neighbouring one.
    entry->isMergeable = false;
    entry->mergeKey = -1;
    return entry;
}

// Hands over the entry, which the caller must not use again. The undo mutex ranks above
// paramMapMutex, so this must not be called with the latter held.
void closeEntry(CAudioParamUndo* undo, CAudioParamUndoData* entry)
{
    if (undo && entry)
        recordUndoState(undo, entry);
}

// A selector's value as a preset index: rounded half away from zero.
int32_t selectorIndex(double v)
{
    // 2.5 gives floor(3.0) = 3 and -2.5 gives -floor(3.0) = -3. A slightly negative value such as
    // -0.4 gives 0 and still selects the first preset.
    const double r = v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5);
    // Written as a negated range test so that NaN fails it too. Converting such values to int32_t
    // would be undefined; the -1 is read by the callers as no preset.
    if (!(r > -2147483648.0 && r < 2147483647.0))
        return -1;
    return int32_t(r);
}

// Copies the values themselves, so the live history and the shadow's can be changed and freed
// independently.
CAudioParamUndoSnapshot* copySnapshot(const CAudioParamUndoSnapshot& s)
{
    CAudioParamUndoSnapshot* c = new CAudioParamUndoSnapshot();
    c->group = s.group;
    c->esize = s.esize;
    c->dtype = s.dtype;
    c->isSingleGroup = s.isSingleGroup;
    c->isSingleElement = s.isSingleElement;
    c->beforeCount = s.beforeCount;
    c->afterCount = s.afterCount;
    const int32_t per = s.valuesPerElement();
    // The counts are in elements, the arrays in doubles: 3 elements of 2 values each need 6. The
    // two sides are sized separately because an edit can change the number of elements.
    const int32_t nb = s.beforeCount * per, na = s.afterCount * per;
    double* b = c->beforeValues.reserve(nb);
    for (int32_t i = 0; i < nb; ++i)
        b[i] = s.beforeValues.values[i];
    double* a = c->afterValues.reserve(na);
    for (int32_t i = 0; i < na; ++i)
        a[i] = s.afterValues.values[i];
    // Item ids stay valid: the pool is copied under the same ids.
    c->data.assign(s.data);
    return c;
}

// Rebuilds the entry parameter by parameter under the same keys, with the snapshots in their old
// order.
CAudioParamUndoData* copyEntry(const CAudioParamUndoData& e)
{
    CAudioParamUndoData* c = new CAudioParamUndoData(e.title, e.isMergeable, e.mergeKey);
    for (UndoParamMap::Node* n = e.params.first(); n; n = UndoParamMap::next(n)) {
        CAudioParamUndoParam* p = undoParamMapFindOrInsert(c->params, n->key);
        for (int32_t i = 0; i < n->value->snapshots.count; ++i)
            p->snapshots.append(copySnapshot(*n->value->snapshots[i]));
        p->editedElements = n->value->editedElements;
    }
    return c;
}

} // namespace

// With the naming "Program", group -1 gives "Program activate". Group 2 gives "Program activate
// (3)" without a group-names parameter, and otherwise shows that parameter's element 2.
CString CAudioParamRegistry::activationTitle(int32_t group)
{
    if (group < 0)
        return presetNaming + " activate";
    CString element;
    if (groupNamesParam) {
        CAudioParamLock lock(groupNamesParam, nullptr);
        element = groupNamesParam->getStringValue(0, group);
    } else {
        element = strConstructFromInt(group + 1);
    }
    return presetNaming + " activate (" + element + ")";
}

// On a refusal loaded may already be filled, so callers must not use it after an error.
ErrorChain* CAudioParamRegistry::loadCompatiblePreset(CInputStream& stream, CAudioPreset& loaded)
{
    if (ErrorChain* e = loaded.load(stream))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!isCompatible(loaded))
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    return nullptr;
}

ErrorChain* CAudioParamRegistry::activatePreset(CInputStream& stream, bool includePersistent, int32_t group)
{
    CAudioPreset loaded;
    // Reading comes before the undo entry is opened, so a preset that is refused changes no
    // parameter and leaves no empty undo step.
    if (ErrorChain* e = loadCompatiblePreset(stream, loaded))
        return e;
    CAudioParamUndoData* entry = undo ? openEntry(undo, activationTitle(group)) : nullptr;
    // Kept instead of returned at once: the values that did load have been written, and the entry
    // must still be closed so that they can be undone.
    ErrorChain* failure = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        failure = applyNamedPreset(loaded, entry, includePersistent, group);
    }
    closeEntry(undo, entry);
    return failure ? DAX_PASS_ERROR_OBJ(failure, getFullName()) : nullptr;
}

ErrorChain* CAudioParamRegistry::activatePresetAsStart(CInputStream& stream, bool includePersistent, bool* applied)
{
    // Cleared first, so each early return below reports that nothing was written.
    if (applied)
        *applied = false;
    CAudioPreset loaded;
    if (ErrorChain* e = loadCompatiblePreset(stream, loaded))
        return e;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Clearing the history and passing a null entry below belong together: no older step remains
    // and the load adds none, so undo cannot go back behind the loaded state.
    if (undo)
        undo->clearHistory();
    // Set before the outcome is known, because an error from applyNamedPreset means some values
    // did not load, not that none were written.
    if (applied)
        *applied = true;
    if (ErrorChain* e = applyNamedPreset(loaded, nullptr, includePersistent, -1))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// A registry without a session bank writes its current values for group and ignores index. The
// master picks a stored preset by index, and group plays no part there.
ErrorChain* CAudioParamRegistry::acquirePreset(bool factory, int32_t index, int32_t group, COutputStream& stream)
{
    auto indexError = [&](int32_t n) {
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 "
                           "specified.",
                           strConstructFromInt(n));
    };
    if (!isMaster || !sessionBank) {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        CAudioPreset temp;
        storeCurrentValues(temp, group);
        if (ErrorChain* e = temp.save(stream))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    if (factory) {
        if (index < 0 || index >= factoryBank->count())
            return indexError(index);
        if (ErrorChain* e = factoryBank->preset(index)->save(stream))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // An index of -1 stands for the current program; any other negative one is an error.
    const int32_t n = index == -1 ? currentProgram : index;
    if (n < 0 || n >= sessionBank->count())
        return indexError(n);
    // Edits live in the parameters and not in the bank, so the current program is refreshed before
    // saving. Other programs are saved as the bank holds them.
    if (n == currentProgram)
        storeCurrentValues(*sessionBank->preset(n), -1);
    if (ErrorChain* e = sessionBank->preset(n)->save(stream))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CAudioParamRegistry::renamePreset(int32_t index, const CString& displayName, void* source)
{
    if (!isMaster || !sessionBank)
        return;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // The current program's name is also shown by the name parameter, so its rename goes through
    // setPresetName and can be undone. For another program just the bank changes, without an undo
    // step.
    if (index == currentProgram) {
        setPresetName(id + ":" + displayName, true, true, true, source, nullptr, 0);
        return;
    }
    if (index < 0 || index >= sessionBank->count())
        return;
    sessionBank->preset(index)->name = id + ":" + displayName;
    announce(source);
}

void CAudioParamRegistry::activateFactoryPreset(int32_t index)
{
    if (!isMaster || !factoryBank)
        return;
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // An index outside the factory bank is ignored without an error.
    if (index < 0 || index >= factoryBank->count())
        return;
    CAudioParamUndoData* entry = openEntry(undo, "ROM preset activate");
    // The command returns nothing, so an error goes to the log; the entry is closed either way and
    // covers the values that were written.
    logAndFree(applyNamedPreset(*factoryBank->preset(index), entry, false, -1));
    closeEntry(undo, entry);
}

void CAudioParamRegistry::setDefaultPreset(CInputStream& stream)
{
    if (!isMaster)
        return;
    CAudioPreset loaded;
    // A preset that cannot be read is dropped without a log line, before anything has changed.
    if (ErrorChain* e = loaded.load(stream)) {
        freeErrorChain(e);
        return;
    }
    eraseKeptValues(loaded.values);
    std::lock_guard<std::recursive_mutex> guard(mutex);
    const CAudioParamChangeContext ctx;
    // asDefaults is true here, and -1 for group and element covers all of them. The empty context
    // means no undo entry is made.
    logAndFree(applyPresetValues(loaded.values, true, false, ctx, -1, -1, false));
}

// Resets the parameters one by one from the map and gathers the changes in one undo entry and one
// queue.
void CAudioParamRegistry::activateDefaultPreset()
{
    if (!isMaster)
        return;
    CAudioParamUndoData* entry = openEntry(undo, "Master reset");
    ParamUpdateQueue* queue = new ParamUpdateQueue();
    queue->isWholeSet = true;
    {
        // Declared before the guard and so destroyed after it: paramMapMutex is free by the time
        // the scope ends. A rename deferred by the name reset takes the registry's mutex, which
        // must come before that one.
        CAudioParamDeferScope defer;
        std::lock_guard<std::recursive_mutex> guard(paramMapMutex);
        CAudioParamChangeContext ctx;
        ctx.undoData = entry;
        ctx.queue = queue;
        // The reset is the empty preset's: what it keeps when left out
        // stays as it is.
        for (ParamMap::Node* n = params.first(); n; n = ParamMap::next(n)) {
            CAudioParam* p = n->value;
            CAudioParamLock lock(p, nullptr);
            // Tests the storable flag alone, so parameters that are merely persistent or global
            // keep their values.
            if (p->info && p->info->isStorable && !isKeptWhenLeftOut(n->key))
                p->resetToDefault(-1, -1, &lock, ctx, false);
        }
        // Reset apart from the loop, so the name returns to its default even when the name
        // parameter is not storable or lies outside this hierarchy.
        if (presetNameParam)
            presetNameParam->resetToDefault(-1, -1, nullptr, ctx, false);
        if (routingInfoProvider)
            routingInfoProvider->updateRouting(entry, queue);
        if (collector)
            collector->transferUpdates(queue);
    }
    // The undo mutex comes before the parameter map's.
    closeEntry(undo, entry);
    // The queue was made here and remains this function's to free after the transfer.
    if (queue) {
        paramUpdateQueueFree(queue);
        delete queue;
    }
}

// Makes the shadow equal to the present state, values and undo history alike, so an exchange right
// after it changes nothing the user would notice.
void CAudioParamRegistry::updateShadowPreset()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (!shadowPreset)
        shadowPreset = new CAudioPreset();
    storeCurrentValues(*shadowPreset, -1);
    if (undo)
        undoHistoryCopyInto(undo, shadowHistory);
}

void CAudioParamRegistry::exchangeShadowPreset()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // On first use the shadow starts as a copy of the present state; the two sides differ once one
    // of them is edited.
    if (!shadowPreset) {
        shadowPreset = new CAudioPreset();
        storeCurrentValues(*shadowPreset, -1);
        if (undo)
            undoHistoryCopyInto(undo, shadowHistory);
    }
    // Taken before the shadow is applied, as that overwrites the parameters this reads.
    CAudioPreset* live = new CAudioPreset();
    storeCurrentValues(*live, -1);
    // A and B compare settings of one instance: what is kept when left out
    // (the routing) stays the one in use.
    eraseKeptValues(shadowPreset->values);
    // No entry is passed: the exchange is not an undo step, because each side brings its own
    // history with it.
    logAndFree(applyNamedPreset(*shadowPreset, nullptr, false, -1));
    if (undo) {
        std::lock_guard<std::recursive_mutex> uguard(undo->mutex);
        // Only the pointers change places, so each history keeps one owner. Both happens under the
        // undo mutex, and listeners are told once the new history is in place.
        CAudioParamUndoHistory* left = undo->history;
        undo->history = shadowHistory;
        shadowHistory = left;
        undo->onHistoryChanged();
    }
    delete shadowPreset;
    // The state just left becomes the shadow, so a second exchange returns to it.
    shadowPreset = live;
}

void CAudioParamRegistry::applySelectorUpdate(const CAudioParamUpdate& u, const CAudioParamChangeContext& c)
{
    if (!storeBank)
        return;
    // Takes over the queue and immediacy but not the undo entry, so the values a selector brings
    // in are not recorded in the selector's own step.
    CAudioParamChangeContext w;
    w.queue = c.queue;
    w.isImmediate = c.isImmediate;
    const int32_t count = storeBank->count();
    // Values lie esize apart with the first one as the selector: with esize 2, element 3 is read
    // from values[6]. The minimum of 1 keeps the index moving when esize is 0.
    const int32_t stride = u.esize > 0 ? u.esize : 1;
    if (isElementEnum) {
        // A replacing update with no elements empties the selector list, so the whole group goes
        // back to its defaults.
        if (u.isReplacing && u.elementOffset == 0 && u.elementCount == 0) {
            resetSelectedValues(w, u.group, -1, false);
            return;
        }
        for (int32_t i = 0; i < u.elementCount; ++i) {
            const int32_t e = u.elementOffset + i;
            // Only the last element passes the replacing flag on: three elements give false,
            // false, true.
            const bool last = u.isReplacing && i == u.elementCount - 1;
            // An index outside the store bank, including the -1 for unusable values, resets the
            // element instead of leaving the previous preset's values in place.
            const int32_t k = selectorIndex(u.values[i * stride]);
            if (k >= 0 && k < count)
                logAndFree(applyPresetValues(storeBank->preset(k)->values, false, false, w, u.group, e, last));
            else
                resetSelectedValues(w, u.group, e, last);
        }
        return;
    }
    // Here one selector serves the whole group, and it is element 0; updates that start further on
    // do not concern it.
    if (u.elementOffset > 0)
        return;
    // An update without elements has no value to read and counts as no preset, which resets the
    // group.
    const int32_t k = u.elementCount > 0 ? selectorIndex(u.values[0]) : -1;
    if (k >= 0 && k < count)
        logAndFree(applyPresetValues(storeBank->preset(k)->values, false, false, w, u.group, -1, false));
    else
        resetSelectedValues(w, u.group, -1, false);
}

void CAudioParamRegistry::resetSelectedValues(const CAudioParamChangeContext& c, int32_t group, int32_t element,
                                              bool replacing)
{
    // Writer access ranks before paramMapMutex in the lock order. The inner block ends first, so
    // the mutex is released before the access is.
    if (collector)
        collector->beginAccess(CAudioParamCollector::kWriterAccess);
    {
        CAudioParamDeferScope defer;
        std::lock_guard<std::recursive_mutex> guard(paramMapMutex);
        // Merged before the loop so that newly claimed parameters are reset as well.
        mergePendingClaims();
        CAudioParamChangeContext w = c;
        ParamUpdateQueue* localQueue = nullptr;
        // A queue is made only when the caller gave none and did not ask for immediate changes. A
        // queue from the caller is filled here but left for the caller to pass on.
        if (!w.queue && !w.isImmediate) {
            localQueue = new ParamUpdateQueue();
            w.queue = localQueue;
        }
        for (ParamMap::Node* n = params.first(); n; n = ParamMap::next(n)) {
            CAudioParam* p = n->value;
            CAudioParamLock lock(p, nullptr);
            // Binding comes before the test below because a parameter may not have its info yet,
            // and one without info is passed over.
            p->bindInfoByPrefix(remaps, &lock, w);
            if (p->info && (p->info->isStorable || (isGlobalParamStorable && p->info->isGlobal)))
                p->resetToDefValues(group, element, replacing, &lock, w);
        }
        transferAndFree(collector, localQueue);
        // Picks up claims that arrived during the loop; they are entered in the map but were not
        // reset by it.
        mergePendingClaims();
    }
    if (collector)
        collector->endAccess(CAudioParamCollector::kWriterAccess);
}

} // namespace dax

namespace dax {

// Without an undo object the slot is left untouched. Otherwise its old history is deleted first,
// so slot must own what it points to or be null.
void undoHistoryCopyInto(CAudioParamUndo* undo, CAudioParamUndoHistory*& slot)
{
    if (!undo)
        return;
    std::lock_guard<std::recursive_mutex> guard(undo->mutex);
    delete slot;
    // Nulled at once, since the return below for a missing history would otherwise leave a
    // dangling pointer.
    slot = nullptr;
    const CAudioParamUndoHistory* h = undo->history;
    if (!h)
        return;
    slot = new CAudioParamUndoHistory();
    for (int32_t i = 0; i < h->entries.count; ++i)
        slot->entries.append(copyEntry(*h->entries[i]));
    // Copied along with the entries, so the copy stands at the same step as the original.
    slot->position = h->position;
}

} // namespace dax
