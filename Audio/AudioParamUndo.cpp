/*
 * Keeps copies of parameter groups from before and after a change and writes them back when the
 * history position moves. While an entry is open, snapshotBefore and then snapshotAfter fill it
 * from a parameter's storage. recordUndoState takes the entry over, drops undone entries, and
 * merges or appends it. setHistoryPos later walks the entries, and apply turns each one into a
 * single queue of replacing updates. A snapshot owns its values and items, so an entry does not
 * depend on the storage it was read from. Recording, moving, listing and clearing all hold the
 * undo object's recursive mutex.
 */
#include "Audio/AudioParamUndo.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/ParamUpdateQueue.h"

#include <cstring>

namespace dax {

namespace {

// The elements a snapshot of group g takes from s. A redefinition (group
// 9999) defines the default list, so that list is what it records; an undo
// of it then gives the old list back instead of an empty one.
int32_t snapshotSource(const CAudioParamStorage& s, int32_t g, bool asEmpty, const double*& values)
{
    // Stays null on the paths that return 0 early; copyState then has nothing to copy.
    values = nullptr;
    if (asEmpty || !s.isDefined)
        return 0;
    // Tested ahead of the range check, because the redefinition number is not an index into the
    // groups.
    if (g == kParamGroupRedefine) {
        values = s.defaultValues.items;
        return s.defaultElementCount();
    }
    if (g < 0 || g >= s.groupCount)
        return 0;
    values = s.getGroup(g);
    return s.getElementCount(g);
}

// Copies count elements into buffer; items are copied from pool into the
// snapshot's pool under new ids.
void copyState(CAudioParamUndoSnapshot& snap, UndoValueBuffer& buffer, const double* values, int32_t count,
               const CAudioParamData& pool)
{
    // Floats take esize values per element, items one id whatever esize is. Three float elements
    // of esize 4 need 12 values, more than the 8 inline ones, so they go to a pooled block.
    const int32_t vpe = snap.valuesPerElement();
    const int32_t n = count * vpe;
    double* dest = buffer.reserve(n);
    if (n == 0 || !values)
        return;
    // An id means something only together with its pool, so the buffer gets the id that addCopy
    // returns, not the one read from the source.
    if (snap.hasItems()) {
        for (int32_t i = 0; i < count; ++i)
            dest[i] = double(snap.data.addCopy(paramValueToId(values[i]), pool, snap.dtype));
    } else {
        std::memcpy(dest, values, size_t(n) * sizeof(double));
    }
}

// Has to run before copyState refills the buffer, since the ids in it are what tells which items
// to remove. count must be the count the buffer was filled with.
void releaseItems(CAudioParamUndoSnapshot& snap, const UndoValueBuffer& buffer, int32_t count)
{
    if (!snap.hasItems())
        return;
    for (int32_t i = 0; i < count; ++i)
        snap.data.remove(paramValueToId(buffer.values[i]));
}

// Tells the collector's state watcher that the writes within its lifetime
// are replays of the history, not the user's edits.
class HistoryReplayScope {
public:
    // The watcher is read once, so the start and end calls reach the same object even if the
    // collector's pointer changes in between. Without a collector or a watcher the scope does
    // nothing.
    explicit HistoryReplayScope(CAudioParamCollector* collector)
        : watcher(collector ? collector->stateWatcher : nullptr)
    {
        if (watcher)
            watcher->onHistoryReplay(true);
    }
    ~HistoryReplayScope()
    {
        if (watcher)
            watcher->onHistoryReplay(false);
    }
    HistoryReplayScope(const HistoryReplayScope&) = delete;
    HistoryReplayScope& operator=(const HistoryReplayScope&) = delete;

private:
    CAudioParamStateWatcher* watcher;
};

// A snapshot has one format for both of its states. esize and dtype decide how the buffer is laid
// out and whether its numbers are ids, so an after state in another format could not be stored
// beside the before state.
bool sameFormat(const CAudioParamUndoSnapshot& snap, const CAudioParamStorage& s)
{
    return snap.esize == s.esize && snap.dtype == s.dtype && snap.isSingleGroup == s.isSingleGroup &&
           snap.isSingleElement == s.isSingleElement;
}

} // namespace

// ---------------------------------------------------------------------------

UndoValueBuffer::~UndoValueBuffer()
{
    // The inline array is part of the object; only a pooled block is freed.
    if (values != inlineValues)
        freePoolBlock(values);
}

double* UndoValueBuffer::reserve(int32_t n)
{
    // Capacity never shrinks: a smaller state reuses the block it finds, and the element count is
    // kept by the snapshot, not here.
    if (n <= capacity)
        return values;
    // The old block goes before the new one is requested, so the values to be copied in must not
    // come from this same buffer.
    if (values != inlineValues)
        freePoolBlock(values);
    values = static_cast<double*>(poolAlloc(size_t(n) * sizeof(double)));
    capacity = n;
    return values;
}

CAudioParamUndoParam::~CAudioParamUndoParam()
{
    editedElements.clear();
    for (int32_t i = snapshots.count - 1; i >= 0; --i)
        delete snapshots[i];
    snapshots.count = 0;
}

CAudioParamUndoSnapshot* CAudioParamUndoParam::findSnapshot(int32_t group) const
{
    for (int32_t i = 0; i < snapshots.count; ++i)
        if (snapshots[i]->group == group)
            return snapshots[i];
    return nullptr;
}

CAudioParamUndoParam* undoParamMapFindOrInsert(UndoParamMap& params, const CString& name)
{
    UndoParamMap::Node* n = params.findOrInsert(name);
    // A null value marks a node without a record yet, as after a fresh insertion.
    if (!n->value)
        n->value = new CAudioParamUndoParam();
    return n->value;
}

// ---------------------------------------------------------------------------
// Entries

CAudioParamUndoData::~CAudioParamUndoData()
{
    // The map holds plain pointers, so the records are deleted before the nodes. The walk stays
    // valid because deleting a value leaves its node in place.
    for (UndoParamMap::Node* n = params.first(); n; n = UndoParamMap::next(n))
        delete n->value;
    params.clear();
}

int32_t CAudioParamUndoData::snapshotCount() const
{
    int32_t total = 0;
    for (UndoParamMap::Node* n = params.first(); n; n = UndoParamMap::next(n))
        total += n->value->snapshots.count;
    return total;
}

void CAudioParamUndoData::snapshotBefore(const CString& paramName, int32_t g, const CAudioParamStorage& s, bool asEmpty)
{
    CAudioParamUndoParam* p = undoParamMapFindOrInsert(params, paramName);
    if (p->findSnapshot(g))
        return; // the state before the first change of the group wins
    auto* snap = new CAudioParamUndoSnapshot();
    snap->group = g;
    snap->esize = s.esize;
    snap->dtype = s.dtype;
    snap->isSingleGroup = s.isSingleGroup;
    snap->isSingleElement = s.isSingleElement;
    const double* values = nullptr;
    snap->beforeCount = snapshotSource(s, g, asEmpty, values);
    // Stays 0 until snapshotAfter runs; a redo before that would hand on no elements for the
    // group.
    snap->afterCount = 0;
    copyState(*snap, snap->beforeValues, values, snap->beforeCount, s.data);
    p->snapshots.append(snap);
}

void CAudioParamUndoData::snapshotAfter(const CString& paramName, int32_t g, const CAudioParamStorage& s, bool asEmpty)
{
    // Looks up without inserting: an after state with no before state could not be undone, so it
    // is dropped.
    UndoParamMap::Node* n = params.find(paramName);
    if (!n)
        return;
    CAudioParamUndoSnapshot* snap = n->value->findSnapshot(g);
    if (!snap || !sameFormat(*snap, s))
        return;
    // A group can be written several times within one entry, and the last state wins. The old
    // items are released under the old count, before both are replaced.
    releaseItems(*snap, snap->afterValues, snap->afterCount);
    const double* values = nullptr;
    snap->afterCount = snapshotSource(s, g, asEmpty, values);
    copyState(*snap, snap->afterValues, values, snap->afterCount, s.data);
}

bool CAudioParamUndoData::mergeFrom(const CAudioParamUndoData& e)
{
    // The first pass only compares, so a refused merge leaves this entry unchanged and the caller
    // can still append the other one.
    if (params.count() != e.params.count())
        return false;
    for (UndoParamMap::Node* n = params.first(); n; n = UndoParamMap::next(n)) {
        UndoParamMap::Node* other = e.params.find(n->key);
        if (!other)
            return false;
        const CAudioParamUndoParam& a = *n->value;
        const CAudioParamUndoParam& b = *other->value;
        if (a.snapshots.count != b.snapshots.count)
            return false;
        // Snapshots are compared by index, in the order the groups were first touched. Groups 0
        // then 1 do not merge with 1 then 0.
        for (int32_t i = 0; i < a.snapshots.count; ++i) {
            const CAudioParamUndoSnapshot& x = *a.snapshots[i];
            const CAudioParamUndoSnapshot& y = *b.snapshots[i];
            if (x.group != y.group || x.afterCount != y.afterCount || x.esize != y.esize || x.dtype != y.dtype ||
                x.isSingleGroup != y.isSingleGroup || x.isSingleElement != y.isSingleElement)
                return false;
        }
    }
    // Only after states are taken over; the before states stay. A change from 1 to 2 followed by
    // one from 2 to 3 becomes a single step from 1 to 3.
    for (UndoParamMap::Node* n = params.first(); n; n = UndoParamMap::next(n)) {
        const CAudioParamUndoParam& b = *e.params.find(n->key)->value;
        for (int32_t i = 0; i < n->value->snapshots.count; ++i) {
            CAudioParamUndoSnapshot& x = *n->value->snapshots[i];
            const CAudioParamUndoSnapshot& y = *b.snapshots[i];
            // The old ids are needed to release the items, so this precedes the copy that
            // overwrites them.
            releaseItems(x, x.afterValues, x.afterCount);
            x.afterCount = y.afterCount;
            copyState(x, x.afterValues, y.afterValues.values, y.afterCount, y.data);
        }
    }
    // Once either part was a whole set, the merged step is replayed as one.
    isWholeSet = isWholeSet || e.isWholeSet;
    return true;
}

void CAudioParamUndoData::applyBefore(CAudioParamCollector* collector)
{
    apply(collector, false);
}

void CAudioParamUndoData::applyAfter(CAudioParamCollector* collector)
{
    apply(collector, true);
}

void CAudioParamUndoData::apply(CAudioParamCollector* collector, bool after)
{
    if (!collector)
        return;
    // One batch, so the audio thread sees the whole step at once.
    auto* queue = new ParamUpdateQueue();
    queue->isWholeSet = isWholeSet;
    CAudioParamChangeContext ctx;
    ctx.queue = queue;
    ctx.isWholeSet = isWholeSet;
    for (UndoParamMap::Node* n = params.first(); n; n = UndoParamMap::next(n)) {
        CAudioParam* param = collector->getParam(n->key);
        for (int32_t i = 0; i < n->value->snapshots.count; ++i) {
            const CAudioParamUndoSnapshot& snap = *n->value->snapshots[i];
            CAudioParamUpdate u;
            u.group = snap.group;
            u.elementOffset = 0;
            u.elementCount = after ? snap.afterCount : snap.beforeCount;
            // With offset 0 this hands on the complete recorded group, not a patch. A group that
            // grew from 2 to 5 elements is undone with a count of 2.
            u.isReplacing = true;
            u.source = this;
            u.esize = snap.esize;
            u.dtype = snap.dtype;
            u.isSingleGroup = snap.isSingleGroup;
            u.isSingleElement = snap.isSingleElement;
            // Points into the snapshot, as data does for the items; the update owns neither, so
            // the entry has to outlive the call. An empty state passes null.
            u.values = u.elementCount > 0 ? (after ? snap.afterValues.values : snap.beforeValues.values) : nullptr;
            u.data = &snap.data;
            param->applyUpdate(u, nullptr, ctx);
        }
    }
    transferAndFree(collector, queue);
}

void CAudioParamUndoData::listParamSnapshots(CInlineArray<UndoEditedElements*>& out)
{
    for (UndoParamMap::Node* n = params.first(); n; n = UndoParamMap::next(n))
        out.append(&n->value->editedElements);
}

void undoDataMapNodeRelease(UndoDataMap& map, UndoDataMap::Node* node)
{
    // Deleted first, because the pointer is read from the node that the next line removes.
    delete node->value;
    map.remove(node);
}

void undoDataMapDestroyNodes(UndoDataMap& map)
{
    for (UndoDataMap::Node* n = map.first(); n; n = UndoDataMap::next(n))
        delete n->value;
    map.clear();
}

// ---------------------------------------------------------------------------
// History

CAudioParamUndoHistory::~CAudioParamUndoHistory()
{
    truncate(0);
}

void CAudioParamUndoHistory::truncate(int32_t from)
{
    if (from < 0)
        from = 0;
    for (int32_t i = entries.count - 1; i >= from; --i)
        delete entries[i];
    if (entries.count > from)
        entries.count = from;
    // Keeps the position within the entries. With 5 entries and position 4, truncate(2) leaves 2
    // entries and position 2.
    if (position > entries.count)
        position = entries.count;
}

CAudioParamUndo::~CAudioParamUndo()
{
    delete history;
    history = nullptr;
}

ErrorChain* CAudioParamUndo::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    const int32_t n = getAttrInt("undo-count-max");
    undoCountMax = n < kMinUndoCount ? kFallbackUndoCount : n;
    return nullptr;
}

// The callers here hold the mutex when they call this. It is recursive, so an override may call
// getHistoryList on the same thread.
void CAudioParamUndo::onHistoryChanged()
{
}

void CAudioParamUndo::getHistoryList(CStringList& list, int32_t& position)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    strListClear(list);
    // The start row makes the position usable as a row index: two applied entries give three rows
    // and position 2, the last row; position 0 is the start row.
    strListAddCStr(list, "Undo history start");
    position = 0;
    if (!history)
        return;
    for (int32_t i = 0; i < history->entries.count; ++i)
        strListAdd(list, history->entries[i]->title);
    position = history->position;
}

void CAudioParamUndo::setHistoryPos(int32_t n, bool notify)
{
    // Opened first, so that it also covers what the replays hand on.
    HistoryReplayScope replay(collector);
    // What the replayed writes hand on (a preset rename) takes the
    // registry's mutex, which comes before this one: it waits until the
    // step is done.
    CAudioParamDeferScope defer;
    // Destroyed first of the three, so the mutex is free again before the deferred work runs, and
    // the watcher hears of the end last.
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // A position out of range or already reached writes nothing, though the watcher still gets its
    // start and end calls.
    if (n < 0 || !history || n > history->entries.count || n == history->position)
        return;
    // The position counts applied entries, so it is also the index of the next one to redo. An
    // undo therefore steps down first: from 3 to 1 it replays the before states of entry 2, then
    // of entry 1.
    while (history->position < n) {
        history->entries[history->position]->applyAfter(collector);
        ++history->position;
    }
    while (history->position > n) {
        --history->position;
        history->entries[history->position]->applyBefore(collector);
    }
    if (notify)
        onHistoryChanged();
}

void CAudioParamUndo::clearHistory()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // The next recorded entry creates a new history.
    delete history;
    history = nullptr;
    onHistoryChanged();
}

void recordUndoState(CAudioParamUndo* undo, CAudioParamUndoData* entry)
{
    if (!entry)
        return;
    if (!undo) {
        delete entry;
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(undo->mutex);
    // An entry that captured nothing is dropped ahead of the truncation below, so it does not cost
    // the user the redo entries.
    if (entry->snapshotCount() == 0) {
        delete entry;
        return;
    }
    if (!undo->history)
        undo->history = new CAudioParamUndoHistory();
    CAudioParamUndoHistory& h = *undo->history;

    // The redo tail goes before any merge: folded into the entry before the
    // position, the new change would otherwise sit in front of undone
    // entries whose redo would overwrite it.
    const bool cut = h.position < h.entries.count;
    h.truncate(h.position);

    if (h.position > 0 && entry->isMergeable) {
        CAudioParamUndoData* previous = h.entries[h.position - 1];
        // mergeFrom stands last because it changes the previous entry when it succeeds. It copies
        // what it needs, so the new entry can be deleted afterwards.
        if (previous->isMergeable && previous->mergeKey == entry->mergeKey && previous->mergeFrom(*entry)) {
            delete entry;
            // A merge alone leaves titles and position as they were; only a removed redo tail
            // changes the list.
            if (cut)
                undo->onHistoryChanged();
            return;
        }
    }
    // In a full history the oldest entry makes room and the position stays. With a limit of 5 and
    // position 5, four entries remain, the append makes five again, and 5 still means that all are
    // applied.
    if (h.entries.count >= undo->undoCountMax && h.entries.count > 0) {
        delete h.entries[0];
        for (int32_t i = 1; i < h.entries.count; ++i)
            h.entries[i - 1] = h.entries[i];
        --h.entries.count;
    } else {
        ++h.position;
    }
    h.entries.append(entry);
    undo->onHistoryChanged();
}

} // namespace dax
