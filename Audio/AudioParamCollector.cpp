/*
 * Keeps an instance's parameters by name and carries their changes to the audio side. Single
 * updates (enqueueUpdate) and batches (transferUpdates) gather in updateQueue under env's
 * syncLock; takeUpdateQueue hands the queue out, and applyQueuedUpdates replays it into each
 * parameter's audioStorage and raises the flags of matching watchers. Notifications for the host
 * go another way: they collect until the last open access ends and are then delivered outside the
 * lock. Names may be redirected through a counted remap map before the directory is searched.
 */
#include "Audio/AudioParamCollector.h"

#include "Audio/AudioExtParamHostBridge.h"
#include "Audio/AudioParamSharedParam.h"
#include "Core/System/Log.h"

#include <new>
#include <utility>

namespace dax {

// ---------------------------------------------------------------------------
// Pending host notifications

PendingExtParamNotifications::~PendingExtParamNotifications()
{
    // Until the first growth entries points at the array inside the object, which must not be
    // handed to the pool.
    if (entries != inlineEntries)
        freePoolBlock(entries);
}

// Adds n at the end. A full list is copied into a larger pool block before the old one is freed;
// the inline array is simply left behind. Callers share no lock here, so they must serialise calls
// themselves.
void PendingExtParamNotifications::append(const PendingExtParamNotification& n)
{
    if (count == capacity) {
        const int32_t grown = inlineArrayGrownCapacity(capacity);
        auto* block = static_cast<PendingExtParamNotification*>(poolAlloc(size_t(grown) * sizeof(n)));
        for (int32_t i = 0; i < count; ++i)
            block[i] = entries[i];
        if (entries != inlineEntries)
            freePoolBlock(entries);
        entries = block;
        capacity = grown;
    }
    entries[count++] = n;
}

// ---------------------------------------------------------------------------
// Set-up and tear-down

CAudioParamCollector::~CAudioParamCollector()
{
    // Shared parameters listen to parameters of the directory: they go first.
    for (int32_t i = sharedParams.count - 1; i >= 0; --i)
        delete sharedParams[i];
    sharedParams.count = 0;
    remapMap.clear();
    remapRefs.clear();
    // Notifications still waiting at this point are dropped, not delivered.
    delete pendingNotifications;
    pendingNotifications = nullptr;
    for (int32_t i = watcherChunks.count - 1; i >= 0; --i)
        freePoolBlock(watcherChunks[i]);
    watcherChunks.count = 0;
    registryList.count = 0;
    registryGroups.clear();
    directory.clear();
    if (updateQueue) {
        paramUpdateQueueFree(updateQueue);
        delete updateQueue;
        updateQueue = nullptr;
    }
    // Listeners must not reach the notifier part while the rest goes.
    retire();
}

ErrorChain* CAudioParamCollector::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectByAttr<CAudioEnv>(env, "env", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // While this is false, getParam creates parameters without offering them to the registries.
    defsBound = false;
    writerCount = 0;
    readerCount = 0;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The directory and the remap map

CAudioParam* CAudioParamCollector::getParam(const CString& name)
{
    std::lock_guard<std::recursive_mutex> guard(directoryMutex);
    Directory::Node* node = directory.findOrInsert(name);
    CAudioParam* param = &node->value;
    // A null collector marks a node that was just inserted, so the set-up runs once per parameter.
    // The name pointer refers to the node's own key, since the caller's string may not live as
    // long.
    if (!param->collector) {
        param->paramName = &node->key;
        param->collector = this;
        if (defsBound)
            offerToRegistries(param);
    }
    return param;
}

// Follows the map from name to name until one has no entry. With a -> b and b -> c, asking for a
// gives c; a name without an entry comes back unchanged.
CString CAudioParamCollector::resolveRemappedName(const CString& name) const
{
    CString current = name;
    // A cycle (a -> b -> a) would otherwise loop for ever: the walk stops at
    // the first name it has passed before.
    CStringSet passed;
    for (;;) {
        CStringMap::Node* n = remapMap.find(current);
        if (!n)
            return current;
        bool inserted = false;
        passed.findOrInsert(current, &inserted);
        // Both the current name and its target are tested. For a -> b -> a started at a, the
        // second step stands at b, finds a already passed, logs the cycle and returns a. A name
        // mapped to itself ends here on the first step.
        if (!inserted || passed.find(n->value)) {
            CString line = CString("Parameter remapping cycle at '") + strConstructNarrowed(n->value) + "' (from '" +
                           strConstructNarrowed(name) + "').";
            writeLogLine(strConstructNarrowed(line).c_str(), true);
            return n->value;
        }
        current = n->value;
    }
}

CAudioParam* CAudioParamCollector::getRemappedParam(const CString& name)
{
    return getParam(resolveRemappedName(name));
}

// Looks at the first step only; an entry that maps a name to itself does not count as a remap.
bool CAudioParamCollector::isParamRemapped(const CString& name) const
{
    CStringMap::Node* n = remapMap.find(name);
    return n && strCompare(n->value, name) != 0;
}

// Entries are counted per original name, and the latest target wins. Adding a -> b and then a -> c
// leaves a -> c with a count of 2, so two removals are needed before a stands for itself again.
void CAudioParamCollector::addParamRemap(const CString& origName, const CString& newName)
{
    std::lock_guard<std::recursive_mutex> guard(directoryMutex);
    strStrMapFindOrInsert(remapMap, origName)->value = newName;
    ++remapRefs.findOrInsert(origName)->value;
}

void CAudioParamCollector::removeParamRemap(const CString& origName)
{
    std::lock_guard<std::recursive_mutex> guard(directoryMutex);
    CStringIntMap::Node* ref = remapRefs.find(origName);
    if (!ref)
        return;
    // Other users of this remap remain, so the entry stays, with whichever target was set last.
    if (--ref->value > 0)
        return;
    remapRefs.remove(ref);
    remapMap.erase(origName);
}

void CAudioParamCollector::addSharedParam(const CString& paramName, CAppData* store, const CString& dataName)
{
    auto* shared = new CAudioParamSharedParam();
    // The list owns the object from here on; the destructor deletes it.
    sharedParams.append(shared);
    shared->start(this, paramName, store, dataName);
}

// ---------------------------------------------------------------------------
// The update queue

void CAudioParamCollector::applyToAudioSide(CAudioParam* param, const CAudioParamUpdate& u)
{
    param->audioStorage.applyUpdate(u);
    // The watcher lock is not taken: the flags are read on this thread.
    for (CAudioParamWatcher* w = param->watchersHead; w; w = w->next) {
        if (!paramWatcherMatches(w->group, w->element, u))
            continue;
        if (w->changeFlag)
            *w->changeFlag = 1;
        // Added to: every group changed since the reader's last update step
        // is marked, not only the last one.
        if (w->groupMask)
            *w->groupMask |= paramWatcherMaskFor(u.group);
    }
}

// Queues one update for the audio side, or writes it at once when immediate. A queued update is
// folded into an earlier node where possible, so repeated writes to one group need not lengthen
// the queue.
void CAudioParamCollector::enqueueUpdate(CAudioParam* param, const CAudioParamUpdate& u, bool immediate)
{
    // Without an environment (a collector that was never initialised) there
    // is no audio thread to hand anything to: the audio side is written now.
    if (immediate || !env) {
        applyToAudioSide(param, u);
        return;
    }
    // The copy (and, when needed, the queue record) is built before the
    // lock, so the lock is held only for the list work.
    auto* node = new ParamUpdateQueueNode(param, u);
    ParamUpdateQueue* fresh = nullptr;
    bool merged = false;
    for (;;) {
        env->syncLock.lock();
        // The queue record is allocated with the lock released, then everything is checked again,
        // because another thread may have installed a queue meanwhile. In that case fresh stays
        // unused and is deleted at the end.
        if (!updateQueue && !fresh) {
            env->syncLock.unlock();
            fresh = new ParamUpdateQueue();
            continue;
        }
        if (!updateQueue) {
            updateQueue = fresh;
            fresh = nullptr;
        }
        break;
    }
    // Looks for the last queued node of the same parameter and group. A redefinition resets the
    // search, because merging across it would move the new value ahead of the redefinition. With
    // group 0, redefinition, group 1 queued, a write to group 0 finds no target and is appended.
    // Redefinitions themselves are never merged.
    if (!env->isProcessing && u.group != kParamGroupRedefine) {
        ParamUpdateQueueNode* target = nullptr;
        for (ParamUpdateQueueNode* n = updateQueue->head; n; n = n->next) {
            if (n->parameter != param)
                continue;
            if (n->group == kParamGroupRedefine)
                target = nullptr;
            else if (n->group == u.group)
                target = n;
        }
        merged = target && target->mergeFrom(node->asUpdate());
    }
    if (!merged) {
        updateQueue->append(node);
        node = nullptr;
    }
    env->syncLock.unlock();
    // Deleted after unlocking: the node if its update was merged, the record if it was not needed.
    // Otherwise both are null.
    delete node;
    delete fresh;
}

// Detaches the whole queue, so the caller owns it and the next update starts a new one. Returns
// null when nothing is queued.
ParamUpdateQueue* CAudioParamCollector::takeUpdateQueue()
{
    if (!env)
        return nullptr;
    platform::SpinLockGuard guard(env->syncLock);
    ParamUpdateQueue* q = updateQueue;
    updateQueue = nullptr;
    return q;
}

// Moves a batch into the queue. If no queue exists the batch itself becomes the queue and the
// caller's pointer is set to null; otherwise only its nodes move and the caller keeps the record.
// An empty batch is left untouched.
void CAudioParamCollector::transferUpdates(ParamUpdateQueue*& batch)
{
    if (!batch || batch->isEmpty())
        return;
    // The mark is copied to each node, because nodes of different batches can end up in one queue,
    // where a mark on the queue could not tell them apart.
    if (batch->isWholeSet)
        for (ParamUpdateQueueNode* n = batch->head; n; n = n->next)
            n->inWholeSet = true;
    if (!env) {
        applyQueuedUpdates(batch);
        paramUpdateQueueFree(batch);
        return;
    }
    platform::SpinLockGuard guard(env->syncLock);
    if (!updateQueue) {
        updateQueue = batch;
        batch = nullptr;
        return;
    }
    if (env->isProcessing) {
        updateQueue->appendAll(*batch);
        return;
    }
    mergeOrAppendBatch(*batch);
}

// Transfers the batch and disposes of whatever the caller still owns. Without a collector the
// updates are discarded.
void transferAndFree(CAudioParamCollector* collector, ParamUpdateQueue*& batch)
{
    if (collector)
        collector->transferUpdates(batch);
    if (!batch)
        return;
    paramUpdateQueueFree(batch);
    delete batch;
    batch = nullptr;
}

// Adds the batch's nodes in order, merging where possible, by the same rule as enqueueUpdate. The
// index replaces a search of the queue for each node. The caller holds syncLock, and updateQueue
// must exist.
void CAudioParamCollector::mergeOrAppendBatch(ParamUpdateQueue& batch)
{
    // Per parameter, the last queued node of each group; a redefinition
    // node ends what earlier nodes of its parameter may take.
    using GroupIndex = CIntKeyMap<ParamUpdateQueueNode*>;
    CRBTree<CAudioParam*, GroupIndex> index;
    for (ParamUpdateQueueNode* n = updateQueue->head; n; n = n->next) {
        GroupIndex& groups = index.findOrInsert(n->parameter)->value;
        if (n->group == kParamGroupRedefine)
            groups.clear();
        else
            groups.findOrInsert(n->group)->value = n;
    }
    ParamUpdateQueueNode* n = batch.head;
    // The nodes are detached first, since each one is either deleted or relinked into updateQueue
    // below.
    batch.head = batch.tail = nullptr;
    while (n) {
        ParamUpdateQueueNode* next = n->next;
        GroupIndex& groups = index.findOrInsert(n->parameter)->value;
        GroupIndex::Node* target = n->group == kParamGroupRedefine ? nullptr : groups.find(n->group);
        if (target && target->value->mergeFrom(n->asUpdate())) {
            // A merged node counts as part of a whole set if either of its sources did.
            target->value->inWholeSet = target->value->inWholeSet || n->inWholeSet;
            delete n;
        } else {
            updateQueue->append(n);
            // The index follows the append, so later nodes of this batch can merge into this one
            // but not across a redefinition.
            if (n->group == kParamGroupRedefine)
                groups.clear();
            else
                groups.findOrInsert(n->group)->value = n;
        }
        n = next;
    }
}

// Replays the queue in order and leaves its nodes to the caller. Each node takes the next number
// of appliedChanges, so the two kinds of change can be ordered: starting from 10, a whole-set node
// sets lastWholeSetChange to 11, and a single one after it sets its parameter's lastChangeAlone to
// 12.
void CAudioParamCollector::applyQueuedUpdates(ParamUpdateQueue* queue)
{
    if (!queue)
        return;
    for (ParamUpdateQueueNode* n = queue->head; n; n = n->next) {
        ++appliedChanges;
        if (n->inWholeSet)
            lastWholeSetChange = appliedChanges;
        else
            n->parameter->audioStorage.lastChangeAlone = appliedChanges;
        applyToAudioSide(n->parameter, n->asUpdate());
    }
}

// ---------------------------------------------------------------------------
// Accesses and deferred host notifications

void CAudioParamCollector::beginAccess(int32_t kind)
{
    platform::SpinLockGuard guard(accessLock);
    if (kind == kWriterAccess)
        ++writerCount;
    else
        ++readerCount;
}

// Closes an access opened by beginAccess with the same kind. The last one to close delivers the
// pending notifications, repeating until none are left.
void CAudioParamCollector::endAccess(int32_t kind)
{
    const int32_t w = kind == kWriterAccess ? 1 : 0;
    for (;;) {
        accessLock.lock();
        // The counts as they would be without this access; they are stored only once nothing is
        // left to deliver. For a lone writer, writerCount 1 and readerCount 0 give 0 and 0.
        const int32_t writers = writerCount - w;
        const int32_t readers = readerCount - (1 - w);
        if (writers <= 0 && readers <= 0 && pendingNotifications) {
            // Deliver outside the lock; the access stays counted meanwhile,
            // so notifications added by other threads wait for this loop.
            PendingExtParamNotifications* list = pendingNotifications;
            pendingNotifications = nullptr;
            accessLock.unlock();
            for (int32_t i = 0; i < list->count; ++i)
                list->entries[i].bridge->notifyExtParamChange(list->entries[i].hostIndex, list->entries[i].normValue);
            delete list;
            continue;
        }
        writerCount = writers;
        readerCount = readers;
        accessLock.unlock();
        return;
    }
}

// Stores a notification for endAccess to deliver; the bridge is kept as a plain pointer and must
// still exist then.
void CAudioParamCollector::addPendingNotification(CAudioExtParamHostBridge* bridge, int32_t hostIndex, double normValue)
{
    // Allocated before the lock in case the list is missing.
    PendingExtParamNotifications* fresh = nullptr;
    for (;;) {
        accessLock.lock();
        if (!pendingNotifications && !fresh) {
            accessLock.unlock();
            fresh = new PendingExtParamNotifications();
            continue;
        }
        if (!pendingNotifications) {
            pendingNotifications = fresh;
            fresh = nullptr;
        }
        pendingNotifications->append({bridge, hostIndex, normValue});
        accessLock.unlock();
        break;
    }
    delete fresh;
}

// ---------------------------------------------------------------------------
// Watcher pool

CAudioParamWatcher* CAudioParamCollector::allocWatcher()
{
    // An empty free list is refilled with a whole chunk. Pool memory is raw, so each watcher is
    // constructed in place; filling from the back makes chunk[0] the first one handed out.
    if (!watcherFree) {
        auto* chunk = static_cast<CAudioParamWatcher*>(poolAlloc(sizeof(CAudioParamWatcher) * kWatcherChunk));
        for (int32_t i = kWatcherChunk - 1; i >= 0; --i) {
            new (&chunk[i]) CAudioParamWatcher();
            chunk[i].next = watcherFree;
            watcherFree = &chunk[i];
        }
        watcherChunks.append(chunk);
    }
    CAudioParamWatcher* w = watcherFree;
    watcherFree = w->next;
    *w = CAudioParamWatcher();
    // Returned with default fields and linked to no parameter; the caller sets it up.
    return w;
}

// Puts the watcher back at the head of the free list, where next serves as the link. It must be
// out of its parameter's list already, because its links are overwritten here.
void CAudioParamCollector::releaseWatcher(CAudioParamWatcher* watcher)
{
    *watcher = CAudioParamWatcher();
    watcher->next = watcherFree;
    watcherFree = watcher;
}

} // namespace dax
