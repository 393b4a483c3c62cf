/*
 * Keeps the process-wide table of export slots through which instances pass visualisation records
 * to each other. An instance attaches for an id, acquires a slot and posts records under source
 * names; listen requests wait in the slot until they are taken as a batch. Three locks divide the
 * state: the table's mutex covers slot names and the change count, a slot's dataMutex its owner,
 * queued records and their reference counts, and pendingMutex the waiting listens. No method here
 * takes one of them while holding another. Records are unhooked under dataMutex and destroyed
 * after it is released.
 */
#include "Audio/AudioVizSlotManager.h"

#include "Core/Streams/OutputStream.h"

namespace dax {

namespace {

// The process's table. Its holder is a plain static: it goes at unload,
// before the allocator it frees into.
std::mutex gTableMutex;
struct TableHolder {
    CAudioVizSlotManager* table = nullptr;
    ~TableHolder() { delete table; }
} gTable;

// Deletes the nodes but only collects their records, so a caller holding the slot's lock can
// release them after letting go of it.
void destroyFifo(VizExportFifo& fifo, CInlineArray<CAudioVizData*>& records)
{
    for (VizExportNode* n = fifo.head; n;) {
        VizExportNode* next = n->next;
        records.append(n->record);
        delete n;
        n = next;
    }
    fifo.head = fifo.tail = nullptr;
}

} // namespace

bool VizExportNode::wasDeliveredTo(int32_t instanceId) const
{
    for (int32_t id : deliveredTo)
        if (id == instanceId)
            return true;
    return false;
}

// The node must not be in a list, since both its links are overwritten. Appending at the tail
// keeps the oldest at the head, which expiry relies on.
void VizExportFifo::append(VizExportNode* node)
{
    node->next = nullptr;
    node->prev = tail;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
}

// The node must belong to this list and is not deleted. Its links are cleared, so it can go
// straight into another list; taking out a sole node leaves head and tail null.
void VizExportFifo::unlink(VizExportNode* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    node->next = node->prev = nullptr;
}

CAudioVizSlotManager::~CAudioVizSlotManager()
{
    for (int32_t s = kSlotCount - 1; s >= 0; --s) {
        VizExportSlot& slot = slots[s];
        // Records go first, because releasing them still locks the slot's dataMutex.
        flushExportData(s, slot.data);
        slot.data = nullptr;
        for (VizSlotNameEntry* e : slot.names)
            delete e;
        slot.names.count = 0;
        delete slot.pendingListeners;
        delete slot.listeners;
    }
}

CAudioVizSlotManager* CAudioVizSlotManager::attach(int32_t& instanceId)
{
    // Creating the table and raising the counter happen under one lock, so instances attaching at
    // the same time share one table and get different ids.
    std::lock_guard<std::mutex> guard(gTableMutex);
    if (!gTable.table)
        gTable.table = new CAudioVizSlotManager();
    instanceId = ++gTable.table->instanceCount;
    return gTable.table;
}

CAudioVizSlotManager* CAudioVizSlotManager::processTable()
{
    std::lock_guard<std::mutex> guard(gTableMutex);
    return gTable.table;
}

int32_t CAudioVizSlotManager::readChangeCount()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return changeCount;
}

// The count is tested and lowered under the slot's lock, since readers may share the record. With
// two holders the first call goes from 2 to 1 and the second deletes; by then nobody else holds
// it, so the delete needs no lock.
void CAudioVizSlotManager::releaseUnder(VizExportSlot& slot, CAudioVizData* record)
{
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> guard(slot.dataMutex);
        if (record->refCount < 2)
            last = true;
        else
            --record->refCount;
    }
    if (last)
        delete record;
}

VizExportSlot* CAudioVizSlotManager::acquireSlot(int32_t slot, int32_t instanceId)
{
    VizExportSlot* s = slotAt(slot);
    if (!s)
        return nullptr;
    // Test and claim share one lock, so two instances cannot both get the slot. An owner asking
    // again for its own slot gets null too.
    std::lock_guard<std::recursive_mutex> guard(s->dataMutex);
    if (s->ownerId != -1)
        return nullptr;
    s->ownerId = instanceId;
    return s;
}

// The caller holds the table's mutex. Later entries move down to keep their order, and the result
// tells whether the slot's first name, the one saveSlotNames writes, has changed.
bool CAudioVizSlotManager::removeNameAt(VizExportSlot& slot, int32_t i)
{
    delete slot.names[i];
    for (int32_t j = i + 1; j < slot.names.count; ++j)
        slot.names[j - 1] = slot.names[j];
    --slot.names.count;
    return i == 0 || slot.names.count == 0;
}

void CAudioVizSlotManager::releaseSlot(int32_t slot, int32_t instanceId)
{
    VizExportSlot* s = slotAt(slot);
    if (!s)
        return;
    VizExportDataMap* taken = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(s->dataMutex);
        // An instance that does not own the slot leaves everything as it is, its name entry
        // included.
        if (s->ownerId != instanceId)
            return;
        s->ownerId = -1;
        // The map is detached together with the ownership, so the next owner starts with no
        // records of this one.
        taken = s->data;
        s->data = nullptr;
    }
    flushExportData(slot, taken);
    // Taken only after dataMutex is free again, which keeps the two locks from nesting.
    std::lock_guard<std::recursive_mutex> guard(mutex);
    for (int32_t i = 0; i < s->names.count; ++i)
        if (s->names[i]->instanceId == instanceId) {
            if (removeNameAt(*s, i))
                ++changeCount;
            break;
        }
}

void CAudioVizSlotManager::adjustPending(int32_t slot, const CString& sourceName, int32_t delta)
{
    VizExportSlot* s = slotAt(slot);
    if (!s)
        return;
    std::lock_guard<std::recursive_mutex> guard(s->pendingMutex);
    if (!s->pendingListeners)
        s->pendingListeners = new VizNameCounts();
    // Opposite requests cancel out: a listen and an unlisten before the next take leave no entry.
    // An unlisten whose listen was already taken leaves -1, so counts are changes and may be
    // negative.
    CStringIntMap::Node* n = s->pendingListeners->findOrInsert(sourceName);
    n->value += delta;
    if (n->value == 0)
        s->pendingListeners->remove(n);
}

void CAudioVizSlotManager::addPendingListener(int32_t slot, const CString& sourceName)
{
    adjustPending(slot, sourceName, 1);
}

void CAudioVizSlotManager::removePendingListener(int32_t slot, const CString& sourceName)
{
    adjustPending(slot, sourceName, -1);
}

VizNameCounts* CAudioVizSlotManager::takePendingListeners(int32_t slot)
{
    VizExportSlot* s = slotAt(slot);
    if (!s)
        return nullptr;
    // Hands the whole map to the caller, who must delete it; the next request starts a new one.
    // Null means that nothing is waiting.
    std::lock_guard<std::recursive_mutex> guard(s->pendingMutex);
    VizNameCounts* taken = s->pendingListeners;
    s->pendingListeners = nullptr;
    return taken;
}

// The caller must hold the slot's dataMutex for as long as it uses the returned reference, as the
// queue can be removed by another thread.
VizExportFifo& CAudioVizSlotManager::findOrInsertSource(VizExportSlot& slot, const CString& sourceName)
{
    if (!slot.data)
        slot.data = new VizExportDataMap();
    return slot.data->findOrInsert(sourceName)->value;
}

// Takes over the caller's hold on the record, even when the slot number is refused. The node is
// filled before the lock is taken, which keeps the locked part short.
void CAudioVizSlotManager::postExportData(
    int32_t slot, const CString& sourceName, CAudioVizData* record, int32_t readersExpected, double now)
{
    VizExportSlot* s = slotAt(slot);
    if (!s) {
        record->release();
        return;
    }
    auto* node = new VizExportNode();
    node->time = now;
    node->record = record;
    node->readersExpected = readersExpected;
    std::lock_guard<std::recursive_mutex> guard(s->dataMutex);
    findOrInsertSource(*s, sourceName).append(node);
}

void CAudioVizSlotManager::expireExportData(int32_t slot, double now)
{
    VizExportSlot* s = slotAt(slot);
    if (!s)
        return;
    VizExportFifo expired;
    {
        std::lock_guard<std::recursive_mutex> guard(s->dataMutex);
        if (!s->data)
            return;
        // Each queue is read from its head and left at the first node young enough, which counts
        // on records being posted in time order. Expired nodes are relinked into a local list, so
        // nothing is allocated or freed under the lock.
        for (VizExportDataMap::Node* n = s->data->first(); n; n = VizExportDataMap::next(n))
            while (n->value.head && n->value.head->time < now - kExpirySeconds) {
                VizExportNode* node = n->value.head;
                n->value.unlink(node);
                expired.append(node);
            }
    }
    for (VizExportNode* n = expired.head; n;) {
        VizExportNode* next = n->next;
        releaseUnder(*s, n->record);
        delete n;
        n = next;
    }
}

void CAudioVizSlotManager::dropExportSource(int32_t slot, const CString& sourceName)
{
    VizExportSlot* s = slotAt(slot);
    if (!s)
        return;
    CInlineArray<CAudioVizData*> records;
    {
        std::lock_guard<std::recursive_mutex> guard(s->dataMutex);
        VizExportDataMap::Node* n = s->data ? s->data->find(sourceName) : nullptr;
        if (!n)
            return;
        // Empties the queue before its map entry goes, as the nodes are deleted by hand here.
        destroyFifo(n->value, records);
        s->data->remove(n);
    }
    for (CAudioVizData* r : records)
        releaseUnder(*s, r);
}

// The map must already be detached from its slot, so it is walked without a lock. Its records may
// still be shared with readers, which is why they go through releaseUnder.
void CAudioVizSlotManager::flushExportData(int32_t slot, VizExportDataMap* taken)
{
    if (!taken)
        return;
    VizExportSlot* s = slotAt(slot);
    CInlineArray<CAudioVizData*> records;
    for (VizExportDataMap::Node* n = taken->first(); n; n = VizExportDataMap::next(n))
        destroyFifo(n->value, records);
    delete taken;
    for (CAudioVizData* r : records)
        releaseUnder(*s, r);
}

// Makes the given texts the instance's complete set of names: slots missing from them lose its
// entry, the others gain or update one. An instance has at most one entry in a slot.
void CAudioVizSlotManager::setSlotNames(const CIntStringMap& texts, int32_t instanceId)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    bool changed = false;
    for (int32_t s = 0; s < kSlotCount; ++s) {
        VizExportSlot& slot = slots[s];
        if (texts.find(s))
            continue;
        for (int32_t i = 0; i < slot.names.count; ++i)
            if (slot.names[i]->instanceId == instanceId) {
                changed |= removeNameAt(slot, i);
                break;
            }
    }
    for (CIntStringMap::Node* t = texts.first(); t; t = CIntStringMap::next(t)) {
        VizExportSlot* slot = slotAt(t->key);
        if (!slot)
            continue;
        bool found = false;
        for (int32_t i = 0; i < slot->names.count && !found; ++i) {
            VizSlotNameEntry* e = slot->names[i];
            if (e->instanceId != instanceId)
                continue;
            found = true;
            // Only the first entry is shown, so renaming a later one does not count as a change.
            if (!(e->name == t->value)) {
                e->name = t->value;
                changed |= i == 0;
            }
        }
        if (found)
            continue;
        auto* e = new VizSlotNameEntry();
        e->instanceId = instanceId;
        e->name = t->value;
        // A new entry goes to the end, so it is visible only when the slot had no name before.
        changed |= slot->names.count == 0;
        slot->names.append(e);
    }
    // One step covers the whole call, however many slots changed, so readers compare the count for
    // inequality and not for the number of changes.
    if (changed)
        ++changeCount;
}

ErrorChain* CAudioVizSlotManager::saveSlotNames(COutputStream& stream)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // The number of entries precedes them, so the slots are counted first; the mutex held over
    // both passes keeps that number true.
    uint32_t used = 0;
    for (const VizExportSlot& s : slots)
        used += s.names.count > 0 ? 1u : 0u;
    DAX_TRY(stream.write(&used, 4));
    for (uint32_t s = 0; s < uint32_t(kSlotCount); ++s) {
        if (slots[s].names.count == 0)
            continue;
        DAX_TRY(stream.write(&s, 4));
        // With several instances naming a slot the earliest entry wins, and the next one shows
        // once that is removed.
        DAX_TRY(stream.writeString(slots[s].names[0]->name));
    }
    return nullptr;
}

} // namespace dax
