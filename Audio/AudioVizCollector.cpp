/*
 * Collects visualization records per source, queues them until they are saved to a stream, and
 * shares them between instances through numbered export slots. Listens and unlistens arrive as
 * signed deltas that runBlockHandover takes and applies, and a source's enable parameter follows
 * its listener count crossing zero. postVizData sends each record to a slot, to the local queue,
 * to both, or releases it. saveVizData takes the whole queue map, writes it, then adds what this
 * instance has not yet read from the slots it listens to. Shared state is swapped out under a
 * short lock and worked on afterwards; init must have set env and the parameter collector before
 * listens are handed over.
 */
#include "Audio/AudioVizCollector.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioVizSlotManager.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <algorithm>
#include <cmath>

namespace dax {

// ---------------------------------------------------------------- small records

void VizPendingListens::add(VizSource* source, int32_t delta)
{
    // Deltas for one source collapse into one entry, so a listen and an unlisten before the same
    // hand-over leave a delta of 0, which applyListenDelta treats as no change.
    for (int32_t i = 0; i < sources.count; ++i)
        if (sources[i] == source) {
            deltas[i] += delta;
            return;
        }
    sources.append(source);
    deltas.append(delta);
}

VizRecordQueue::~VizRecordQueue()
{
    // Draining through popFront also frees the segments, so nothing is left to delete afterwards.
    while (CAudioVizData* r = popFront())
        r->release();
}

CAudioVizData* VizRecordQueue::push(CAudioVizData* record)
{
    // The queue takes over the record. When it is full the oldest one comes back to the caller,
    // who must release it; postVizData does so after dropping its lock. The eviction must come
    // before tail is read, because popFront can delete the last segment and reset tail.
    CAudioVizData* evicted = count >= kMaxRecords ? popFront() : nullptr;
    // end only grows within a segment, so places emptied at the front are not reused; a full tail
    // gets a successor instead.
    if (!tail || tail->end == VizRecordSegment::kCapacity) {
        auto* segment = new VizRecordSegment();
        if (tail)
            tail->next = segment;
        else
            head = segment;
        tail = segment;
    }
    tail->items[tail->end++] = record;
    ++count;
    return evicted;
}

CAudioVizData* VizRecordQueue::popFront()
{
    if (!head || head->begin == head->end)
        return nullptr;
    CAudioVizData* r = head->items[head->begin++];
    --count;
    // A segment goes as soon as its last filled item is taken, even if it still had room. This
    // keeps an empty queue at head and tail both null, the state push relies on to start a new
    // chain.
    if (head->begin == head->end) {
        VizRecordSegment* drained = head;
        head = head->next;
        if (!head)
            tail = nullptr;
        delete drained;
    }
    return r;
}

CAudioVizData* VizRecordQueue::takeAll()
{
    // Chains the records oldest first through batchNext without allocating, so a caller can empty
    // the queue under a lock and release the records outside it.
    CAudioVizData* first = nullptr;
    CAudioVizData* last = nullptr;
    while (CAudioVizData* r = popFront()) {
        // Clearing the link ends the chain at the newest record and drops any link from earlier
        // use.
        r->batchNext = nullptr;
        if (last)
            last->batchNext = r;
        else
            first = r;
        last = r;
    }
    return first;
}

int32_t VizSlotCounts::find(int32_t slot) const
{
    for (int32_t i = 0; i < slots.count; ++i)
        if (slots[i] == slot)
            return i;
    return -1;
}

void VizSlotCounts::removeAt(int32_t i)
{
    // Closes the gap in both arrays together, since a slot and its count are matched by index.
    // Removing index 1 from slots 3, 7, 9 leaves 3, 9 in the same order. The index must be valid.
    for (int32_t j = i + 1; j < slots.count; ++j) {
        slots[j - 1] = slots[j];
        counts[j - 1] = counts[j];
    }
    --slots.count;
    --counts.count;
}

namespace {

void destroyExportListenMap(CAudioVizCollector::ExportListenMap& map)
{
    // The map holds its counts by pointer, so they are deleted before clear drops the nodes. The
    // map itself stays usable.
    for (CAudioVizCollector::ExportListenMap::Node* n = map.first(); n;
         n = CAudioVizCollector::ExportListenMap::next(n))
        delete n->value;
    map.clear();
}

void releaseBatch(CAudioVizData* first)
{
    while (first) {
        // The link is read before the release, which may free the record.
        CAudioVizData* next = first->batchNext;
        first->batchNext = nullptr;
        first->release();
        first = next;
    }
}

// Element 0 of group g of a parameter with one value per channel group: the
// parameter's default when the group holds nothing, 0 without a definition.
// The caller holds the parameter's lock.
double groupValue(const CAudioParam& p, int32_t g)
{
    if (!p.info || !p.storage.isDefined)
        return 0.0;
    if (p.storage.getElementCount(g) > 0)
        return p.storage.getGroup(g)[0];
    // Every group falls back to the same element 0 of the default, whatever g is.
    const double* def = p.storage.defaultElement(0);
    return def ? def[0] : 0.0;
}

// A slot number from a parameter value: 1 to 48 name slots 0 to 47; every
// other value binds nothing.
int32_t slotOfValue(double v)
{
    const double slot = paramRound(v) - 1.0;
    // The range is tested while the value is still a double, so huge values never reach the
    // integer conversion and a NaN fails the comparison. A value of 1 gives slot 0, 48 gives 47,
    // and 0 or 49 gives -1.
    return slot >= 0.0 && slot < double(CAudioVizSlotManager::kSlotCount) ? int32_t(slot) : -1;
}

// A host's track name may carry backquotes, which the slot text uses as its
// own separator.
CString withBackquotesAsApostrophes(CString text)
{
    for (int32_t i = 0; i < text.length(); ++i)
        if (text.charAt(i) == U'`')
            text.setCharAt(i, U'\'');
    return text;
}

} // namespace

void vizQueueMapDestroy(CAudioVizCollector::QueueMap* map)
{
    // Accepts null, as callers pass on whatever they took. Each queue's destructor releases its
    // records; the sources used as keys belong to the collector and are left alone.
    if (!map)
        return;
    for (CAudioVizCollector::QueueMap::Node* n = map->first(); n; n = CAudioVizCollector::QueueMap::next(n))
        delete n->value;
    delete map;
}

// ---------------------------------------------------------------- lifecycle

CAudioVizCollector::~CAudioVizCollector()
{
    // Listeners go in the reverse of the order in which setUpExportSlots made them. Without export
    // slots they are null and the deletes do nothing.
    for (int32_t i = 4; i >= 0; --i)
        delete nameListeners[i];
    delete exportSlotListener;
    destroyExportListenMap(exportListens);
    if (pendingExportListens) {
        destroyExportListenMap(*pendingExportListens);
        delete pendingExportListens;
    }
    vizQueueMapDestroy(queues);
    queues = nullptr;
    delete pendingListens;
}

ErrorChain* CAudioVizCollector::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(enableVizDef, "shared::audio.param-enable-viz"))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectByAttr(env, "env", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectByAttr(paramCollector, "param-collector", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A null slotManager is what switches exporting off: block processing, posting and saving all
    // test it before touching a slot.
    if (getAttrString("export-slot-param").isEmpty()) {
        slotManager = nullptr;
        return nullptr;
    }
    if (ErrorChain* e = setUpExportSlots())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CAudioVizCollector::uninit()
{
    // Listeners are detached before the slots are given back, so that a parameter change does not
    // ask for a new binding during the teardown.
    if (exportSlotListener)
        exportSlotListener->setNotifier(nullptr, nullptr);
    for (CNameParamListener* l : nameListeners)
        if (l)
            l->setNotifier(nullptr, nullptr);
    if (slotManager && boundSlotCount > 0)
        for (int32_t g = 0; g < kVizGroupCount; ++g)
            if (slots[g]) {
                // slotIndex still names the slot here, as releaseSlot needs it; slots being null
                // is what marks the group as unbound.
                slotManager->releaseSlot(slotIndex[g], instanceId);
                slots[g] = nullptr;
                --boundSlotCount;
            }
    CObject::uninit();
}

// ---------------------------------------------------------------- sources and listens

VizSource* CAudioVizCollector::getVizSource(const CString& name)
{
    // Finds the source or creates it on first use. The pointer is handed out, serves as a key in
    // the queue map, and name points at the node's own key, so entries must stay in place while
    // the collector lives.
    VizSource* source = nullptr;
    {
        platform::SpinLockYieldGuard guard(sourcesLock);
        SourceMap::Node* n = sources.findOrInsert(name);
        source = &n->value;
        // A missing owner marks an entry that was just inserted.
        if (!source->owner) {
            source->owner = this;
            source->name = &n->key;
        }
    }
    // The parameter is looked up outside the spin lock. Two threads may both do it, but they ask
    // for the same name. If the collector is not set yet the pointer stays null and writeEnable
    // looks it up later.
    if (!source->enableParam.load(std::memory_order_acquire) && paramCollector)
        source->enableParam.store(paramCollector->getParam(name + "-enable"), std::memory_order_release);
    return source;
}

void CAudioVizCollector::listenSource(VizSource* source)
{
    // Only notes the wish: the source's listener count and enable parameter stay as they are until
    // runBlockHandover takes the list.
    platform::SpinLockYieldGuard guard(env->syncLock);
    if (!pendingListens)
        pendingListens = new VizPendingListens();
    pendingListens->add(source, 1);
}

void CAudioVizCollector::unlistenSource(VizSource* source)
{
    platform::SpinLockYieldGuard guard(env->syncLock);
    if (!pendingListens)
        pendingListens = new VizPendingListens();
    pendingListens->add(source, -1);
}

void CAudioVizCollector::runBlockHandover()
{
    VizPendingListens* taken = nullptr;
    bool refresh = false;
    {
        // The list and the flag are taken in one step and processed after the lock is released,
        // because refreshExportBinding takes env->syncLock itself.
        platform::SpinLockYieldGuard guard(env->syncLock);
        taken = pendingListens;
        pendingListens = nullptr;
        if (slotManager) {
            refresh = refreshBinding;
            refreshBinding = false;
        }
    }
    processBlock(taken, refresh);
    delete taken;
}

void CAudioVizCollector::processBlock(VizPendingListens* listens, bool refresh)
{
    if (slotManager) {
        bool doRefresh = refresh;
        // While some wanted slot could not be acquired, a new try is made only when the manager's
        // change count has moved, not on every block. With 5 remembered and 7 read, the binding is
        // refreshed and 7 is remembered. The remembered count is not updated while nothing is
        // waiting, so the first waiting block may try once more than needed.
        if (waitingForSlot) {
            const int32_t changes = slotManager->readChangeCount();
            doRefresh |= changes != lastBindingChange;
            lastBindingChange = changes;
        }
        if (doRefresh)
            refreshExportBinding();
        if (boundSlotCount > 0)
            serviceBoundSlots();
    }
    if (!listens)
        return;
    // Group -1 marks these as local listeners, which leaves the export counts untouched.
    for (int32_t i = 0; i < listens->count(); ++i)
        applyListenDelta(listens->sources[i], listens->deltas[i], -1);
}

void CAudioVizCollector::applyListenDelta(VizSource* source, int32_t delta, int32_t group)
{
    // Only the steps between zero and non-zero reach the enable parameter. From 0 a delta of 2
    // activates, from 2 a delta of -2 deactivates, and from 3 a delta of -1 just leaves 2.
    const int32_t before = source->listenerCount;
    const bool activates = delta > 0 && before == 0;
    const bool deactivates = delta != 0 && before + delta == 0;
    source->listenerCount += delta;
    // Export listeners are counted in the overall count as well as per group; postVizData takes
    // the difference between the two totals as the local listeners.
    if (group >= 0 && group < kVizGroupCount) {
        source->exportListenerTotal += delta;
        source->exportListenerCount[group] += delta;
    }
    if (source->listenerCount < 0)
        source->listenerCount = 0;
    if (!activates && !deactivates)
        return;
    if (source->listenerCount == 0) {
        CAudioVizData* batch = nullptr;
        {
            // With no listener left the queued records are unwanted. They are unhooked under the
            // lock and released outside it; the empty queue stays in the map for later use.
            platform::SpinLockYieldGuard guard(queuesLock);
            if (QueueMap::Node* n = queues ? queues->find(source) : nullptr)
                batch = n->value->takeAll();
        }
        releaseBatch(batch);
    }
    writeEnable(source, activates ? 1.0 : 0.0);
}

void CAudioVizCollector::writeEnable(VizSource* source, double value)
{
    CAudioParam* p = source->enableParam.load(std::memory_order_acquire);
    if (!p) {
        p = paramCollector->getParam(*source->name + "-enable");
        source->enableParam.store(p, std::memory_order_release);
    }
    // One lock spans both steps, so the shared enable definition and the value are set together on
    // a parameter that has no definition yet.
    CAudioParamLock lock(p, nullptr);
    if (!p->info && enableVizDef)
        p->setParamInfo(&enableVizDef->info, &lock, CAudioParamChangeContext {});
    p->setValue(0, this, &lock, value);
}

// ---------------------------------------------------------------- records

void CAudioVizCollector::postVizData(VizSource* source, CAudioVizData* record)
{
    // Takes over the record on every path: it is queued, passed to the slot manager, or released.
    if (!record)
        return;
    if (!source) {
        record->release();
        return;
    }
    // With 3 listeners of which 2 came through slots, one is local and hasLocal is true.
    const bool hasLocal = source->listenerCount != source->exportListenerTotal;
    // The unsigned comparison turns every group number outside the range into -1, so such a record
    // can only go to local listeners.
    const int32_t g = record->group < uint32_t(kVizGroupCount) ? int32_t(record->group) : -1;
    if (g >= 0 && source->exportListenerCount[g] > 0 && slots[g] && slotManager) {
        // The slot's readers share one copy; the editor of this instance
        // keeps the original.
        CAudioVizData* forSlot = hasLocal ? record->clone() : record;
        // A failed clone costs only the exported copy; the original still reaches the local queue
        // below.
        if (forSlot) {
            forSlot->exportSlot = slotIndex[g];
            forSlot->time = 0.0;
            // The group's listener count goes along as the number of readers to expect, which
            // collectExportRecords later uses to tell the last reader.
            slotManager->postExportData(
                slotIndex[g], *source->name, forSlot, source->exportListenerCount[g], env->timePosition);
        }
        // Without local listeners the record itself went to the slot, so it must not be touched
        // again here.
        if (!hasLocal)
            return;
    } else if (!hasLocal) {
        record->release();
        return;
    }
    CAudioVizData* evicted = nullptr;
    record->exportSlot = -1;
    {
        platform::SpinLockYieldGuard guard(queuesLock);
        if (!queues)
            queues = new QueueMap();
        // The reference points into the map node, so a new queue is stored in the map by the
        // assignment.
        VizRecordQueue*& queue = queues->findOrInsert(source)->value;
        if (!queue)
            queue = new VizRecordQueue();
        evicted = queue->push(record);
    }
    if (evicted)
        evicted->release();
}

ErrorChain* CAudioVizCollector::saveVizData(COutputStream& stream, double requestedRate)
{
    // Stream layout: an 8-byte time, then for each source a 4-byte record count, the name and that
    // many framed records, and at the end a 4-byte 0.
    double rate = requestedRate;
    // NaN is replaced before the clamp, whose comparisons are all false for NaN and would let it
    // through.
    if (std::isnan(rate))
        rate = kDefaultVizRate;
    rate = rate < kMinVizRate ? kMinVizRate : rate > kMaxVizRate ? kMaxVizRate : rate;
    double audioTime = 0.0;
    {
        platform::SpinLockYieldGuard guard(env->syncLock);
        audioTime = env->blockEndTime;
        env->vizRatePending = rate;
    }
    QueueMap* taken = nullptr;
    {
        platform::SpinLockYieldGuard guard(queuesLock);
        // Taking the whole map lets postVizData start a new one while this one is written without
        // the lock. The taken records are destroyed on every exit, including a failed write.
        taken = queues;
        queues = nullptr;
    }
    auto fail = [&](ErrorChain* e) {
        vizQueueMapDestroy(taken);
        return createError(e, __FILE__, __LINE__, getFullName(), emptyString);
    };
    if (ErrorChain* e = stream.write(&audioTime, 8))
        return fail(e);
    CWriteSeqBuffer scratch;
    for (QueueMap::Node* n = taken ? taken->first() : nullptr; n; n = QueueMap::next(n)) {
        VizRecordQueue* queue = n->value;
        // Empty queues must be skipped, since a count of 0 would read as the end mark.
        if (!queue || queue->count == 0)
            continue;
        const uint32_t count = uint32_t(queue->count);
        if (ErrorChain* e = stream.write(&count, 4))
            return fail(e);
        if (ErrorChain* e = stream.writeString(*n->key->name))
            return fail(e);
        for (VizRecordSegment* s = queue->head; s; s = s->next)
            for (int32_t i = s->begin; i < s->end; ++i)
                if (ErrorChain* e = s->items[i]->saveFramed(stream, scratch))
                    return fail(e);
    }
    const bool namesMoved = slotManager ? collectExportRecords(stream) : false;
    const uint32_t endMark = 0;
    if (ErrorChain* e = stream.write(&endMark, 4))
        return fail(e);
    // The notification waits until the stream is complete, and is sent only when the slot
    // manager's change count moved since the last collection.
    if (namesMoved)
        notifyUpdate(nullptr);
    vizQueueMapDestroy(taken);
    return nullptr;
}

void CAudioVizCollector::flushPending()
{
    // Discards what is waiting, locally and in the slots this instance has bound, without writing
    // it. Listener counts stay as they are.
    QueueMap* taken = nullptr;
    {
        platform::SpinLockYieldGuard guard(queuesLock);
        taken = queues;
        queues = nullptr;
    }
    if (slotManager)
        for (int32_t g = 0; g < kVizGroupCount; ++g) {
            VizExportSlot* slot = slots[g];
            if (!slot)
                continue;
            VizExportDataMap* data = nullptr;
            {
                // The slot's data map is detached under its mutex, so readers find none, and is
                // then handed to the manager outside that mutex.
                std::lock_guard<std::recursive_mutex> guard(slot->dataMutex);
                data = slot->data;
                slot->data = nullptr;
            }
            slotManager->flushExportData(slotIndex[g], data);
        }
    vizQueueMapDestroy(taken);
}

ErrorChain* CAudioVizCollector::saveExportSlotNames(COutputStream& stream)
{
    ErrorChain* e = nullptr;
    if (slotManager) {
        e = slotManager->saveSlotNames(stream);
    } else {
        // Without a slot manager a single 4-byte zero takes the place of the names.
        const uint32_t none = 0;
        e = stream.write(&none, 4);
    }
    return e ? createError(e, __FILE__, __LINE__, getFullName(), emptyString) : nullptr;
}

// ---------------------------------------------------------------- export slots

ErrorChain* CAudioVizCollector::listenExportSource(int32_t slot, const CString& name)
{
    return queueExportListen(slot, name, 1);
}

ErrorChain* CAudioVizCollector::unlistenExportSource(int32_t slot, const CString& name)
{
    return queueExportListen(slot, name, -1);
}

// Listens and unlistens wait as signed counts per source and slot until the
// audio thread's next hand-over applies them.
ErrorChain* CAudioVizCollector::queueExportListen(int32_t slot, const CString& name, int32_t delta)
{
    if (!CAudioVizSlotManager::isSlotIndex(slot))
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
            "@daxstr_CAudioVizCollector_listenExportSource_BadSlot Export slot %1 does not exist.",
            strConstructFromInt(slot));
    // Each request is noted twice. The manager's pending count tells the instance bound to the
    // slot that its source is wanted, through serviceBoundSlots; the local count below tells
    // collectExportRecords which slots this instance reads.
    if (slotManager) {
        if (delta > 0)
            slotManager->addPendingListener(slot, name);
        else
            slotManager->removePendingListener(slot, name);
    }
    platform::SpinLockYieldGuard guard(exportListenLock);
    if (!pendingExportListens)
        pendingExportListens = new PendingExportListens();
    VizSlotCounts*& pairs = pendingExportListens->findOrInsert(name)->value;
    if (!pairs)
        pairs = new VizSlotCounts();
    const int32_t i = pairs->find(slot);
    if (i >= 0) {
        // Two listens and one unlisten on the same slot leave +1 here, whatever their order.
        pairs->counts[i] += delta;
    } else {
        pairs->slots.append(slot);
        pairs->counts.append(delta);
    }
    return nullptr;
}

ErrorChain* CAudioVizCollector::setUpExportSlots()
{
    slotManager = CAudioVizSlotManager::attach(instanceId);
    // Starting at -1 makes the first comparison with a non-negative change count report a change.
    lastNamesChange = -1;
    lastBindingChange = -1;
    exportSlotParam = paramCollector->getParam(getAttrString("export-slot-param"));
    groupNamesParam = paramCollector->getParam("plugin.modMain.io-params.group-names");
    instanceNameParam = paramCollector->getParam("plugin.modMain.instance-name");
    hostTrackNameParam = paramCollector->getParam("plugin.modMain.host-track-name");
    exportOpt1Param = paramCollector->getParam(getAttrString("export-opt-param1"));
    exportOpt2Param = paramCollector->getParam(getAttrString("export-opt-param2"));
    using Part = VizExportNameParts::Part;
    // watched and parts are matched by index, so both must keep the same order.
    CAudioParam* watched[5] = {
        groupNamesParam, instanceNameParam, hostTrackNameParam, exportOpt1Param, exportOpt2Param};
    const Part parts[5] = {
        Part::kGroupNames, Part::kInstanceName, Part::kHostTrackName, Part::kOption1, Part::kOption2};
    // The parts are read first, then watched: a change in between comes
    // through its notification.
    takeNamePart(Part::kSlots, exportSlotParam, nullptr);
    for (int32_t i = 0; i < 5; ++i)
        takeNamePart(parts[i], watched[i], nullptr);
    // The slot parameter has a listener of its own because a change there also asks for a new
    // binding, while the other five only affect the text.
    exportSlotListener = new CExportSlotParamListener(this);
    exportSlotListener->setNotifier(paramCollector, exportSlotParam);
    for (int32_t i = 0; i < 5; ++i) {
        nameListeners[i] = new CNameParamListener(this, parts[i]);
        nameListeners[i]->setNotifier(paramCollector, watched[i]);
    }
    updateExportSlotName();
    return nullptr;
}

void CAudioVizCollector::CExportSlotParamListener::onUpdate(const UpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (!notice || !notice->param)
        return;
    // The wanted slots must be stored before refreshBinding is raised. In the other order a
    // hand-over could use up the flag while still reading the old slots.
    owner->takeNamePart(VizExportNameParts::kSlots, notice->param, notice->lock);
    {
        platform::SpinLockYieldGuard guard(owner->env->syncLock);
        owner->refreshBinding = true;
    }
    owner->updateExportSlotName();
}

void CAudioVizCollector::CNameParamListener::onUpdate(const UpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    if (!notice || !notice->param)
        return;
    owner->takeNamePart(part, notice->param, notice->lock);
    owner->updateExportSlotName();
}

void CAudioVizCollector::takeNamePart(VizExportNameParts::Part part, CAudioParam* param, CAudioParamLock* outer)
{
    if (!param)
        return;
    using Part = VizExportNameParts::Part;
    int32_t numbers[kVizGroupCount] = {};
    CString text;
    CString groupTexts[kVizGroupCount];
    {
        // Values are copied to locals under the parameter's lock, which is nested in the
        // notifier's lock if there is one. The lock made here ends before the two stores below
        // take theirs.
        CAudioParamLock lock(param, outer);
        switch (part) {
        case Part::kSlots:
            for (int32_t g = 0; g < kVizGroupCount; ++g)
                numbers[g] = slotOfValue(groupValue(*param, g));
            break;
        case Part::kOption1:
        case Part::kOption2:
            for (int32_t g = 0; g < kVizGroupCount; ++g)
                numbers[g] = int32_t(paramRound(groupValue(*param, g)));
            break;
        case Part::kInstanceName:
        case Part::kHostTrackName:
            // Without a definition the text stays empty, which also clears a name stored earlier.
            if (param->info)
                text = param->getStringValue(0, 0);
            break;
        case Part::kGroupNames:
            for (int32_t g = 0; g < kVizGroupCount && param->info; ++g)
                groupTexts[g] = param->getStringValue(0, g);
            break;
        }
    }
    // Slot numbers are kept twice: wantedSlots for the block hand-over, which then needs only the
    // spin lock, and nameParts for building the texts under the mutex.
    if (part == Part::kSlots) {
        platform::SpinLockYieldGuard guard(env->syncLock);
        for (int32_t g = 0; g < kVizGroupCount; ++g)
            wantedSlots[g] = numbers[g];
    }
    std::lock_guard<std::mutex> guard(namePartsMutex);
    VizExportNameParts& n = nameParts;
    switch (part) {
    case Part::kSlots:
        std::copy(numbers, numbers + kVizGroupCount, n.slots);
        break;
    case Part::kOption1:
        std::copy(numbers, numbers + kVizGroupCount, n.option1);
        break;
    case Part::kOption2:
        std::copy(numbers, numbers + kVizGroupCount, n.option2);
        break;
    case Part::kInstanceName:
        n.instanceName = text;
        break;
    case Part::kHostTrackName:
        n.hostTrackName = text;
        break;
    case Part::kGroupNames:
        for (int32_t g = 0; g < kVizGroupCount; ++g)
            n.groupNames[g] = groupTexts[g];
        break;
    }
}

void CAudioVizCollector::updateExportSlotName()
{
    if (!slotManager)
        return;
    CIntStringMap texts;
    // The mutex is held until setSlotNames returns, so of two concurrent updates the one with
    // older parts cannot publish last.
    std::lock_guard<std::mutex> guard(namePartsMutex);
    const VizExportNameParts& n = nameParts;
    const CString name = n.instanceName.isEmpty() ? withBackquotesAsApostrophes(n.hostTrackName) : n.instanceName;
    for (int32_t g = 0; g < kVizGroupCount; ++g) {
        if (n.slots[g] < 0)
            continue;
        // A later group naming the same slot replaces an earlier one's text.
        texts.findOrInsert(n.slots[g])->value = strConstructFromInt(g + 1) + ": " + name + " (" + n.groupNames[g] +
            ")`opt1=" + strConstructFromInt(n.option1[g]) + "`opt2=" + strConstructFromInt(n.option2[g]);
    }
    slotManager->setSlotNames(texts, instanceId);
}

void CAudioVizCollector::refreshExportBinding()
{
    int32_t wanted[kVizGroupCount];
    {
        platform::SpinLockYieldGuard guard(env->syncLock);
        std::copy(wantedSlots, wantedSlots + kVizGroupCount, wanted);
    }
    waitingForSlot = false;
    for (int32_t g = 0; g < kVizGroupCount; ++g) {
        // A group is left alone if it holds the slot it wants or wants none and has none. One that
        // wants slot 4 but failed to get it has slotIndex 4 and a null slot, so it falls through
        // and tries again.
        if (wanted[g] == slotIndex[g] && (slots[g] || slotIndex[g] == -1))
            continue;
        if (VizExportSlot* bound = slots[g]) {
            --boundSlotCount;
            // The slot's listeners are subtracted from this instance's sources before the slot is
            // released, since the list belongs to the slot. A source with 2 listeners there gets
            // -2.
            if (bound->listeners)
                for (CStringIntMap::Node* n = bound->listeners->first(); n; n = CStringIntMap::next(n))
                    applyListenDelta(getVizSource(n->key), -n->value, g);
            slotManager->releaseSlot(slotIndex[g], instanceId);
            slots[g] = nullptr;
        }
        // Overwritten only after releaseSlot has used the old number, and kept even if acquiring
        // fails, so the next refresh knows what was tried.
        slotIndex[g] = wanted[g];
        if (wanted[g] == -1)
            continue;
        VizExportSlot* acquired = slotManager->acquireSlot(wanted[g], instanceId);
        if (!acquired) {
            waitingForSlot = true;
            continue;
        }
        slots[g] = acquired;
        ++boundSlotCount;
        // Listeners already registered on the slot are taken over at once, so their sources start
        // without a new listen request.
        if (acquired->listeners)
            for (CStringIntMap::Node* n = acquired->listeners->first(); n; n = CStringIntMap::next(n))
                applyListenDelta(getVizSource(n->key), n->value, g);
    }
}

void CAudioVizCollector::serviceBoundSlots()
{
    for (int32_t g = 0; g < kVizGroupCount; ++g) {
        VizExportSlot* slot = slots[g];
        if (!slot)
            continue;
        slotManager->expireExportData(slotIndex[g], env->timePosition);
        VizNameCounts* pending = slotManager->takePendingListeners(slotIndex[g]);
        if (!pending)
            continue;
        for (CStringIntMap::Node* p = pending->first(); p; p = CStringIntMap::next(p)) {
            if (!slot->listeners)
                slot->listeners = new VizNameCounts();
            CStringIntMap::Node* merged = slot->listeners->findOrInsert(p->key);
            // The slot's own list is kept up to date so that a later unbind or a new holder can
            // replay it; entries that reach 0 are removed.
            merged->value += p->value;
            if (merged->value == 0)
                slot->listeners->remove(merged);
            VizSource* source = getVizSource(p->key);
            applyListenDelta(source, p->value, g);
            // The total covers all groups, so the source is dropped from the slot only when no
            // group exports it any more.
            if (source->exportListenerTotal == 0)
                slotManager->dropExportSource(slotIndex[g], p->key);
        }
        delete pending;
    }
}

bool CAudioVizCollector::collectExportRecords(COutputStream& stream)
{
    // Guards exportListens and lastNamesChange, and stays held while the records are written.
    std::lock_guard<std::recursive_mutex> exportGuard(exportMutex);
    const int32_t changes = slotManager->readChangeCount();
    const bool moved = changes != lastNamesChange;
    lastNamesChange = changes;

    PendingExportListens* taken = nullptr;
    {
        platform::SpinLockYieldGuard guard(exportListenLock);
        taken = pendingExportListens;
        pendingExportListens = nullptr;
    }
    if (taken) {
        for (ExportListenMap::Node* n = taken->first(); n; n = ExportListenMap::next(n)) {
            VizSlotCounts* add = n->value;
            ExportListenMap::Node* target = exportListens.findOrInsert(n->key);
            if (!target->value)
                target->value = new VizSlotCounts();
            // Only positive counts are kept. A stored 2 with a delta of -2 removes the slot, and a
            // negative delta for a slot not in the list is ignored.
            for (int32_t i = 0; add && i < add->slots.count; ++i) {
                const int32_t delta = add->counts[i];
                if (delta == 0)
                    continue;
                const int32_t at = target->value->find(add->slots[i]);
                if (at >= 0) {
                    target->value->counts[at] += delta;
                    if (target->value->counts[at] <= 0)
                        target->value->removeAt(at);
                } else if (delta > 0) {
                    target->value->slots.append(add->slots[i]);
                    target->value->counts.append(delta);
                }
            }
            // A source with no slots left is removed, so the loop below visits only sources that
            // are still listened to.
            if (target->value->slots.count == 0) {
                delete target->value;
                exportListens.remove(target);
            }
        }
        destroyExportListenMap(*taken);
        delete taken;
    }

    CWriteSeqBuffer scratch;
    for (ExportListenMap::Node* n = exportListens.first(); n; n = ExportListenMap::next(n)) {
        const VizSlotCounts& pairs = *n->value;
        for (int32_t i = 0; i < pairs.slots.count; ++i) {
            VizExportSlot* slot = slotManager->slotAt(pairs.slots[i]);
            if (!slot)
                continue;
            CInlineArray<CAudioVizData*> collected;
            VizExportFifo done;
            {
                std::lock_guard<std::recursive_mutex> guard(slot->dataMutex);
                VizExportDataMap::Node* fifo = slot->data ? slot->data->find(n->key) : nullptr;
                VizExportNode* node = fifo ? fifo->value.tail : nullptr;
                // Newest first, up to what this instance already has.
                while (node && !node->wasDeliveredTo(instanceId)) {
                    // The neighbour is read first because unlink and the move to done may change
                    // the node's links.
                    VizExportNode* older = node->prev;
                    // This extra reference keeps the record alive after the mutex is released,
                    // while it is being written.
                    ++node->record->refCount;
                    collected.append(node->record);
                    // True for the last expected reader: with 3 expected and 2 already served,
                    // this instance is the third and takes the node out of the queue. With 1
                    // served it only adds itself to the list.
                    if (node->deliveredTo.count == node->readersExpected - 1) {
                        fifo->value.unlink(node);
                        done.append(node);
                    } else {
                        node->deliveredTo.append(instanceId);
                    }
                    node = older;
                }
            }
            for (VizExportNode* d = done.head; d;) {
                VizExportNode* next = d->next;
                // Drops the queue's own reference for each finished node; the one taken above
                // still holds the record for writing.
                CAudioVizSlotManager::releaseUnder(*slot, d->record);
                delete d;
                d = next;
            }
            bool writing = true;
            const uint32_t one = 1;
            for (CAudioVizData* r : collected) {
                if (writing) {
                    // Each record goes out as a group of one, in the same layout saveVizData uses,
                    // newest first.
                    ErrorChain* e = stream.write(&one, 4);
                    if (!e)
                        e = stream.writeString(n->key);
                    if (!e)
                        e = r->saveFramed(stream, scratch);
                    if (e) {
                        // A failed write ends the writing for this slot, but the loop goes on so
                        // that every collected reference is still released.
                        freeErrorChain(e);
                        writing = false;
                    }
                }
                CAudioVizSlotManager::releaseUnder(*slot, r);
            }
        }
    }
    return moved;
}

} // namespace dax
