/*
 * Writes parameter values under a lock and carries each change onward. applyUpdate checks, widens
 * and stores an update, then afterWrite passes it to the audio queue, the bound registry, the
 * listeners and the filters, in that order; setters, resets and bindings build updates and go
 * through the same path. Parameters joined by joinParamLocks share one mutex, found by following
 * lockLink to the root, and nested calls pass their lock on as outer instead of locking again.
 * Deferred calls wait until the thread's last parameter lock or defer scope closes.
 */
#include "Audio/AudioParam.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamDef.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioParamUndo.h"
#include "Core/Streams/InputStream.h"
#include "Core/System/Log.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringUtils.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "Platform/SpinLock.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace dax {

// ---- the lock ----

namespace {

// This thread's deferral scopes and the calls waiting for them to close.
struct DeferredCalls {
    // Open defer scopes plus the outermost parameter locks of this thread; calls run only while
    // this is 0.
    int32_t depth = 0;
    // Oldest first, linked through next. The list owns its calls, and tail is null whenever head
    // is.
    CAudioParamDeferredCall* head = nullptr;
    CAudioParamDeferredCall* tail = nullptr;
};
// Initial-exec: nothing from malloc at a thread's first use (see
// PoolAllocator.h).
[[gnu::tls_model("initial-exec")]] thread_local DeferredCalls tDeferred;

// Each call leaves the list before it runs, because run may take and release a parameter lock and
// so enter this function again. The nested pass then goes on with the following call and cannot
// meet the current one. The depth is tested on every turn for the same reason.
void runDeferredCalls()
{
    DeferredCalls& d = tDeferred;
    while (d.depth == 0 && d.head) {
        CAudioParamDeferredCall* call = d.head;
        d.head = call->next;
        if (!d.head)
            d.tail = nullptr;
        call->next = nullptr;
        call->run();
        delete call;
    }
}

} // namespace

// Takes ownership: the call is deleted after it has run. With no lock or scope open on this thread
// it runs before this function returns, otherwise when the last one closes. Null is ignored.
void runAfterParamLocks(CAudioParamDeferredCall* call)
{
    if (!call)
        return;
    DeferredCalls& d = tDeferred;
    call->next = nullptr;
    if (d.tail)
        d.tail->next = call;
    else
        d.head = call;
    d.tail = call;
    runDeferredCalls();
}

// Counts like an open lock without locking anything, so calls deferred by several locks taken in
// turn inside the scope wait for its end.
CAudioParamDeferScope::CAudioParamDeferScope()
{
    ++tDeferred.depth;
}

CAudioParamDeferScope::~CAudioParamDeferScope()
{
    --tDeferred.depth;
    runDeferredCalls();
}

// An unjoined parameter is its own root. The acquire load pairs with the release store in
// joinParamLocks. Unless the root's mutex is held, the result may be out of date at once, which is
// why CAudioParamLock::acquire looks a second time.
CAudioParam* CAudioParam::lockRoot()
{
    CAudioParam* p = this;
    while (CAudioParam* up = p->lockLink.load(std::memory_order_acquire))
        p = up;
    return p;
}

// Gives the parameters one common root. The distinct roots are gathered without a lock, then
// locked and checked; if one of them was linked elsewhere in the meantime, all are unlocked and
// the gathering starts over. Fewer than two parameters, or ones that already share a root, need no
// work. No entry may be null.
void joinParamLocks(CAudioParam* const* params, int32_t count)
{
    if (count < 2)
        return;
    CInlineArray<CAudioParam*> roots;
    for (;;) {
        roots.count = 0;
        for (int32_t i = 0; i < count; ++i) {
            CAudioParam* r = params[i]->lockRoot();
            bool listed = false;
            for (int32_t k = 0; k < roots.count && !listed; ++k)
                listed = roots[k] == r;
            if (!listed)
                roots.append(r);
        }
        if (roots.count < 2)
            return;
        // Several roots are locked at once: in address order, like every
        // lock of several parameters.
        std::sort(roots.items, roots.items + roots.count, std::less<CAudioParam*>());
        for (int32_t k = 0; k < roots.count; ++k)
            roots[k]->mutex.lock();
        bool stillRoots = true;
        for (int32_t k = 0; k < roots.count && stillRoots; ++k)
            stillRoots = roots[k]->lockLink.load(std::memory_order_acquire) == nullptr;
        // Linking the roots is enough, since the parameters below them come along. With roots A, B
        // and C in address order, B and C now lead to A. The links are stored while all the
        // mutexes are held, so another thread that holds one of them keeps a stable root until it
        // unlocks.
        if (stillRoots)
            for (int32_t k = 1; k < roots.count; ++k)
                roots[k]->lockLink.store(roots[0], std::memory_order_release);
        for (int32_t k = roots.count - 1; k >= 0; --k)
            roots[k]->mutex.unlock();
        if (stillRoots)
            return;
    }
}

// With an outer lock nothing is locked; only the outermost holder is remembered, so chains stay
// one step deep. Whether that lock covers p is not checked: the caller has to pass one taken on p
// or on a parameter joined with it. A null p without an outer lock gives an empty lock.
void CAudioParamLock::acquire(CAudioParam* p, CAudioParamLock* outerLock)
{
    param = p;
    if (outerLock) {
        outer = outerLock->outer ? outerLock->outer : outerLock;
        return;
    }
    outer = nullptr;
    if (!param)
        return;
    // The access is counted first, so the collector holds its host
    // notifications back while any parameter lock is open.
    if (param->collector)
        param->collector->beginAccess(CAudioParamCollector::kReaderAccess);
    ++tDeferred.depth;
    // A join may move the parameter to another root while this thread
    // waits: the root is checked again once its mutex is held.
    for (;;) {
        CAudioParam* root = param->lockRoot();
        root->mutex.lock();
        if (param->lockRoot() == root) {
            // The mutex itself is kept, so release unlocks the very one taken here without looking
            // for the root again.
            m_locked = &root->mutex;
            return;
        }
        root->mutex.unlock();
    }
}

// param is cleared first, so a second release does nothing. The mutex goes before the collector's
// access ends, and the depth drops last; deferred calls therefore start with this lock fully given
// up.
void CAudioParamLock::release()
{
    if (outer || !param) {
        param = nullptr;
        return;
    }
    CAudioParam* p = param;
    param = nullptr;
    m_locked->unlock();
    m_locked = nullptr;
    if (p->collector)
        p->collector->endAccess(CAudioParamCollector::kReaderAccess);
    --tDeferred.depth;
    runDeferredCalls();
}

namespace {

// For these types the stored doubles are ids into a CAudioParamData pool. An id means nothing in
// another pool, so moving an item between storages takes addCopy and the new id it returns.
bool isItemData(int32_t dtype)
{
    return dtype == kParamDataString || dtype == kParamDataRaw;
}

CAudioParamUpdate updateOf(const CAudioParamStorage& format, int32_t group, int32_t offset, int32_t count,
                           const double* values, bool replacing, void* source)
{
    // The update borrows values and the pool of format without copying, so it must not outlive
    // them. Null values force the count to 0 whatever the caller passed.
    CAudioParamUpdate u;
    u.group = group;
    u.elementOffset = offset;
    u.elementCount = values ? count : 0;
    u.isReplacing = replacing;
    u.source = source;
    u.setFormat(format);
    u.values = values;
    u.data = &format.data;
    return u;
}

} // namespace

// ---- writes ----

void CAudioParam::applyUpdate(const CAudioParamUpdate& u, CAudioParamLock* outer, const CAudioParamChangeContext& ctx)
{
    CAudioParamLock lock(this, outer);
    // A redefinition may bring a new format and skips these checks. Any other update has to fit
    // the stored format and the size limits, or it is dropped with no notice to anyone.
    if (u.group != kParamGroupRedefine) {
        // The storage refuses these; do not widen for them.
        if (u.group < 0 || u.group >= CAudioParamStorage::kMaxGroups || u.elementOffset < 0 || u.elementCount < 0 ||
            !CAudioParamStorage::groupFits(int64_t(u.elementOffset) + int64_t(u.elementCount), u.esize) ||
            !storage.isDefined || !storage.sameFormat(u.esize, u.dtype, u.isSingleGroup, u.isSingleElement))
            return;
        const int32_t current = storage.getElementCount(u.group);
        if (!CAudioParamStorage::gapFillFits(storage.dtype, storage.defaultValues.items, storage.defaultValues.count,
                                             storage.data, current, u.elementOffset))
            return;
        // With 2 elements stored and one written at offset 5, gap is 3. The array then holds four
        // elements, the defaults for 2, 3 and 4 followed by the written one, and the inner call
        // writes them from offset 2. There the offset equals the count, so it does not widen
        // again.
        if (current < u.elementOffset) {
            // Widen the write so that it starts at the group's end: the gap
            // takes default elements.
            const int32_t gap = u.elementOffset - current;
            const int32_t es = u.esize;
            CInlineArray<double> values;
            values.resize((gap + u.elementCount) * es);
            // Starting from a copy of the update's pool keeps the incoming ids valid. The
            // defaults' ids belong to the storage's pool, so each is copied in and gets a new id.
            CAudioParamData pool;
            if (isItemData(u.dtype) && u.data)
                pool.assign(*u.data);
            for (int32_t k = 0; k < gap; ++k) {
                const double* def = storage.defaultElement(current + k);
                double* dst = values.items + size_t(k) * size_t(es);
                if (isItemData(u.dtype))
                    dst[0] = pool.addCopy(def ? paramValueToId(def[0]) : 0, storage.data, u.dtype);
                else if (def)
                    std::memcpy(dst, def, size_t(es) * sizeof(double));
                else
                    std::fill(dst, dst + es, 0.0);
            }
            if (u.elementCount > 0 && u.values)
                std::memcpy(values.items + size_t(gap) * size_t(es), u.values,
                            size_t(u.elementCount) * size_t(es) * sizeof(double));
            CAudioParamUpdate wider = u;
            wider.elementOffset = current;
            wider.elementCount = gap + (u.values ? u.elementCount : 0);
            wider.values = values.items;
            wider.data = isItemData(u.dtype) ? &pool : u.data;
            applyUpdate(wider, &lock, ctx);
            return;
        }
    }
    // The two snapshots have to enclose the storage write. isWholeSet is only ever raised here,
    // because one set of undo data can collect several writes and a later plain one must not clear
    // it.
    if (ctx.undoData && info && (info->isStorable || info->isPersistent)) {
        ctx.undoData->isWholeSet = ctx.undoData->isWholeSet || ctx.isWholeSet || isHandedOverWhole;
        ctx.undoData->snapshotBefore(name(), u.group, storage, false);
        storage.applyUpdate(u);
        ctx.undoData->snapshotAfter(name(), u.group, storage, false);
    } else {
        storage.applyUpdate(u);
    }
    afterWrite(u, &lock, ctx, true);
}

void CAudioParam::afterWrite(const CAudioParamUpdate& u, CAudioParamLock* lock, const CAudioParamChangeContext& ctx,
                             bool tellRegistry)
{
    // A parameter handed over whole gets a queue for this one write. The function calls itself
    // with that queue in the context, so writes that filters or the registry make with the same
    // context gather there too, and all of it is transferred together. The queue being set is what
    // keeps the inner call from coming here again.
    if (isHandedOverWhole && !ctx.queue && !ctx.isImmediate && collector) {
        CAudioParamChangeContext whole = ctx;
        whole.isWholeSet = true;
        whole.queue = new ParamUpdateQueue();
        whole.queue->isWholeSet = true;
        afterWrite(u, lock, whole, tellRegistry);
        transferAndFree(collector, whole.queue);
        return;
    }
    // The change is queued before the registry, listeners and filters hear of it, so whatever they
    // write in response to it lines up behind it.
    if (ctx.queue)
        ctx.queue->append(new ParamUpdateQueueNode(this, u));
    else if (collector)
        collector->enqueueUpdate(this, u, ctx.isImmediate);
    // The bound registry applies the preset that the new value names.
    if (registry && tellRegistry)
        registry->applySelectorUpdate(u, ctx);
    if (collector) {
        // The notice points at the caller's update, lock and context, so it is good only for the
        // length of the notifyUpdate call.
        CAudioParamChangeNotice notice;
        notice.sender = u.source;
        notice.key = collector->getListenerKey(this);
        notice.param = this;
        notice.update = &u;
        notice.lock = lock;
        notice.context = &ctx;
        collector->notifyUpdate(&notice);
        if (collector->stateWatcher && info && (info->isStorable || info->isPersistent))
            collector->stateWatcher->onStateWrite(this, u.source);
    }
    // A filter may detach others while it runs: walk by index.
    for (int32_t k = 0; k < filters.count; ++k)
        filters[k]->run(lock, u, ctx);
}

// Brings the filter up to date by replaying the present state: the default list as a redefinition
// first, then each group in full. A filter that is already listed gets the replay again. Without
// info there is nothing to replay yet; the writes made by setParamInfo reach the filter later.
void CAudioParam::attachFilter(CAudioParamFilter* filter, CAudioParamLock* lock)
{
    // A filter that reads this parameter twice (a source listed twice) is
    // still run once per write.
    bool listed = false;
    for (int32_t k = 0; k < filters.count && !listed; ++k)
        listed = filters[k] == filter;
    if (!listed)
        filters.append(filter);
    if (!info)
        return;
    const CAudioParamChangeContext ctx{nullptr, nullptr, true};
    CAudioParamUpdate u = updateOf(storage, kParamGroupRedefine, 0, storage.defaultElementCount(),
                                   storage.defaultElementCount() ? storage.defaultValues.items : nullptr, true, this);
    u.setFormat(*info);
    filter->run(lock, u, ctx);
    for (int32_t g = 0; g < storage.groupCount; ++g) {
        const int32_t n = storage.getElementCount(g);
        CAudioParamUpdate gu = updateOf(storage, g, 0, n, n ? storage.getGroup(g) : nullptr, true, this);
        filter->run(lock, gu, ctx);
    }
}

// The audio-side storage is handed out in any case. Without a collector the result is null, and
// flag and mask stay as they were. The watcher list changes only under the collector's
// watcherLock, here and in unlinkChangeFlag.
CAudioParamWatcher* CAudioParam::linkChangeFlag(CAudioParamStorage*& audio, uint8_t* flag, uint32_t* groupMask,
                                                int32_t group, int32_t element)
{
    audio = &audioStorage;
    if (!collector)
        return nullptr;
    platform::SpinLockGuard guard(collector->watcherLock);
    CAudioParamWatcher* w = collector->allocWatcher();
    w->param = this;
    w->changeFlag = flag;
    w->groupMask = groupMask;
    w->group = group;
    w->element = element;
    w->next = nullptr;
    w->prev = watchersTail;
    if (watchersTail)
        watchersTail->next = w;
    else
        watchersHead = w;
    watchersTail = w;
    // The mask starts from the groups that exist now. With 3 groups, -1 gives the mask for all
    // three, group 1 its own bit, and group 3 gives 0.
    if (groupMask) {
        const int32_t n = audioStorage.groupCount;
        if (!audioStorage.isDefined)
            *groupMask = 0;
        else if (group == -1)
            *groupMask = paramGroupMaskOf(n);
        else
            *groupMask = group >= 0 && group < n ? paramGroupBit(group) : 0u;
    }
    return w;
}

// The neighbours, or head and tail at the ends, are joined up before the watcher is released, so
// the list never leads to a released one. The caller must not use w afterwards; null is ignored.
void CAudioParam::unlinkChangeFlag(CAudioParamWatcher* w)
{
    if (!w || !collector)
        return;
    platform::SpinLockGuard guard(collector->watcherLock);
    if (w->prev)
        w->prev->next = w->next;
    else
        watchersHead = w->next;
    if (w->next)
        w->next->prev = w->prev;
    else
        watchersTail = w->prev;
    w->prev = w->next = nullptr;
    collector->releaseWatcher(w);
}

// Writes a single float element with the first component set. With element size 3, a default of
// 0.1, 0.2, 0.3 and a value of 0.9, the element is 0.9, 0.2, 0.3. Undefined storage and other data
// types are left alone. The empty context means no undo data and no caller's queue.
void CAudioParam::setValue(int32_t group, void* source, CAudioParamLock* outer, double value)
{
    CAudioParamLock lock(this, outer);
    if (!storage.isDefined || storage.dtype != kParamDataFloat)
        return;
    // The components after the first keep the default element's values.
    CInlineArray<double> element;
    element.resize(storage.esize);
    const double* def = storage.defaultElement(0);
    for (int32_t c = 0; c < storage.esize; ++c)
        element[c] = def ? def[c] : 0.0;
    element[0] = value;
    CAudioParamUpdate u = updateOf(storage, group, 0, 1, element.items, true, source ? source : this);
    applyUpdate(u, &lock, CAudioParamChangeContext{});
}

// Both callers hold the lock and have tested info, which is read here before applyUpdate locks
// anything. The id has to come from pool, and it travels as a double like every item value.
void CAudioParam::writeItem(int32_t group, int32_t element, CAudioParamData& pool, int32_t id, void* source,
                            CAudioParamLock* outer, const CAudioParamChangeContext& ctx)
{
    const double value = id;
    CAudioParamUpdate u;
    u.group = group;
    u.elementOffset = element;
    u.elementCount = 1;
    u.source = source ? source : this;
    u.setFormat(*info);
    u.values = &value;
    u.data = &pool;
    applyUpdate(u, outer, ctx);
}

void CAudioParam::setStringValue(int32_t group, int32_t element, const CString& text, void* source,
                                 CAudioParamLock* outer, const CAudioParamChangeContext& ctx)
{
    // Locking before the test keeps the data type from changing between the test and the write.
    // The text sits in a pool that lives only for this call, and the update carries its id in that
    // pool.
    CAudioParamLock lock(this, outer);
    if (!info || info->dataType != kParamDataString)
        return;
    CAudioParamData pool;
    const int32_t id = pool.addString(text);
    writeItem(group, element, pool, id, source, &lock, ctx);
}

void CAudioParam::setRawValue(int32_t group, int32_t element, ByteBuffer& bytes, void* source, CAudioParamLock* outer,
                              const CAudioParamChangeContext& ctx)
{
    // The same steps as in setStringValue, with a block of bytes in place of the text.
    CAudioParamLock lock(this, outer);
    if (!info || info->dataType != kParamDataRaw)
        return;
    CAudioParamData pool;
    const int32_t id = pool.addRaw(bytes);
    writeItem(group, element, pool, id, source, &lock, ctx);
}

// Takes no lock, so the caller holds one while other threads may write. An element past the
// group's end is read from the default list, and one past that list from its first entry: with
// defaults A and B, element 1 gives B and element 5 gives A. A negative element gives an empty
// string.
CString CAudioParam::getStringValue(int32_t group, int32_t element) const
{
    if (!info || info->dataType != kParamDataString || !storage.isDefined)
        return CString();
    if (element >= 0 && element < storage.getElementCount(group))
        return storage.getString(group, element);
    const int32_t d = storage.defaultElementCount();
    if (d <= 0 || element < 0)
        return CString();
    const double* def = storage.defaultValues.items + (element < d ? element : 0);
    return storage.data.getString(paramValueToId(*def));
}

// from has to be the storage whose pool the element's ids belong to, since its format and pool go
// along with the update. A null element writes nothing.
void CAudioParam::writeElement(int32_t group, int32_t offset, const double* element, const CAudioParamStorage& from,
                               bool replacing, CAudioParamLock* lock, const CAudioParamChangeContext& ctx)
{
    if (!element)
        return;
    CAudioParamUpdate u = updateOf(from, group, offset, 1, element, replacing, this);
    applyUpdate(u, lock, ctx);
}

// Resets from defaultStorage, which loadValue can replace, whereas resetToDefValues goes back to
// the definition. A group that the storage does not have is ignored.
void CAudioParam::resetToDefault(int32_t g, int32_t e, CAudioParamLock* outer, const CAudioParamChangeContext& ctx,
                                 bool useFirstElement)
{
    CAudioParamLock lock(this, outer);
    if (!info || (g >= 0 && g >= storage.groupCount))
        return;
    if (g < 0 || e == -1) {
        const int32_t first = g < 0 ? 0 : g;
        // The larger count covers both directions. With 3 groups stored and 1 default group,
        // groups 1 and 2 are written with no elements; default groups that the storage lacks are
        // written too.
        const int32_t last = g < 0 ? std::max(storage.groupCount, defaultStorage.groupCount) : g + 1;
        for (int32_t i = first; i < last; ++i) {
            const int32_t n = defaultStorage.isDefined ? defaultStorage.getElementCount(i) : 0;
            CAudioParamUpdate u = updateOf(defaultStorage, i, 0, n, n ? defaultStorage.getGroup(i) : nullptr, true,
                                           this);
            applyUpdate(u, &lock, ctx);
        }
        return;
    }
    if (e < 0)
        return;
    // Elements between the group's end and e take their own defaults first. With 1 element stored
    // and e at 3, this writes 1 and 2, so the final write lands right at the end.
    if (!storage.isDefined || storage.getElementCount(g) <= e)
        for (int32_t k = storage.getElementCount(g); k < e; ++k)
            writeElement(g, k, storage.defaultElement(k), storage, false, &lock, ctx);
    // useFirstElement changes only where the value comes from; it is still written to g and e. If
    // defaultStorage has no such element, the default list supplies it.
    const int32_t sg = useFirstElement ? 0 : g, se = useFirstElement ? 0 : e;
    if (defaultStorage.isDefined && se < defaultStorage.getElementCount(sg)) {
        const double* src = defaultStorage.getGroup(sg) + size_t(se) * size_t(defaultStorage.esize);
        writeElement(g, e, src, defaultStorage, false, &lock, ctx);
    } else {
        writeElement(g, e, storage.defaultElement(se), storage, false, &lock, ctx);
    }
}

// Builds the complete new list, because a redefinition carries all the default elements at once. e
// must equal the length of the present list, which both callers check, as that many elements are
// copied from it. With element size 2 and e at 3, six doubles are copied and the two appended ones
// follow.
void CAudioParam::redefineAppending(int32_t e, const CAudioParamStorage& from, const double* appended,
                                    CAudioParamLock* lock, const CAudioParamChangeContext& ctx)
{
    // The current default list followed by one element of from; for items
    // the list's ids are kept by carrying a copy of the storage's pool.
    const int32_t es = storage.esize;
    CInlineArray<double> values;
    values.resize((e + 1) * es);
    if (e * es > 0)
        std::memcpy(values.items, storage.defaultValues.items, size_t(e) * size_t(es) * sizeof(double));
    CAudioParamData pool;
    // An item takes one double, so values[e] is the slot of the new element. Its id comes from the
    // pool of from and is exchanged for one in the copied pool.
    if (isItemData(storage.dtype)) {
        pool.assign(storage.data);
        values[e] = pool.addCopy(paramValueToId(appended[0]), from.data, storage.dtype);
    } else {
        std::memcpy(values.items + size_t(e) * size_t(es), appended, size_t(es) * sizeof(double));
    }
    CAudioParamUpdate u = updateOf(storage, kParamGroupRedefine, 0, e + 1, values.items, true, this);
    u.data = &pool;
    applyUpdate(u, lock, ctx);
}

void CAudioParam::resetToDefValues(int32_t g, int32_t e, bool replacing, CAudioParamLock* outer,
                                   const CAudioParamChangeContext& ctx)
{
    CAudioParamLock lock(this, outer);
    if (!info)
        return;
    // This list may differ from the definition's defaults, since a redefinition, for example by
    // redefineAppending, changes it without touching info.
    const int32_t listCount = storage.defaultElementCount();
    const double* list = listCount ? storage.defaultValues.items : nullptr;
    const CAudioParamStorage& defs = info->defaults;
    // Group 0 takes the default list; a later group the definition's own
    // defaults for it ("0.5;0.25"), or nothing where it defines none.
    auto resetGroup = [&](int32_t i) {
        const int32_t n = i > 0 && defs.isDefined && i < defs.groupCount ? defs.getElementCount(i) : 0;
        CAudioParamUpdate u = n ? updateOf(defs, i, 0, n, defs.getGroup(i), true, this)
                                : updateOf(storage, i, 0, i == 0 ? listCount : 0, i == 0 ? list : nullptr, true, this);
        applyUpdate(u, &lock, ctx);
    };
    if (g < 0) {
        // Group 0 is reset even when nothing is stored. With 1 group stored and 3 defined, all
        // three are written; with 3 stored and 1 defined, groups 1 and 2 end up with no elements.
        const int32_t n = std::max({1, storage.groupCount, defs.isDefined ? defs.groupCount : 0});
        for (int32_t i = 0; i < n; ++i)
            resetGroup(i);
        return;
    }
    if (e == -1) {
        if (g == kParamGroupRedefine) {
            const int32_t n = defs.getElementCount(0);
            CAudioParamUpdate u = updateOf(defs, g, 0, n, n ? defs.getGroup(0) : nullptr, true, this);
            applyUpdate(u, &lock, ctx);
            return;
        }
        resetGroup(g);
        return;
    }
    if (g != kParamGroupRedefine) {
        writeElement(g, e, list, storage, replacing, &lock, ctx);
        return;
    }
    if (e < 1) {
        if (defs.getElementCount(0) > 0) {
            CAudioParamUpdate u = updateOf(defs, g, 0, 1, defs.getGroup(0), true, this);
            applyUpdate(u, &lock, ctx);
        }
        return;
    }
    // The default list can grow only at its end: with 3 elements, e has to be 3. Any other index
    // is logged and changes nothing.
    if (e != listCount) {
        writeObjectLogLine(name(), "Unexpected Element %i (expected %i), param '%s'.", e, listCount,
                           strConstructNarrowed(name()).c_str());
        return;
    }
    const int32_t n = defs.getElementCount(0);
    if (n <= 0)
        return;
    // A definition with too few elements lends its first one: with 2 defined and e at 3, element 0
    // is appended.
    const double* appended = defs.getGroup(0) + size_t(e < n ? e : 0) * size_t(defs.esize);
    redefineAppending(e, defs, appended, &lock, ctx);
}

// ---- stored values ----

void CAudioParam::saveValue(ByteBuffer& out, CAudioParamLock* outer, int32_t group)
{
    // The name goes before the values because loadValue reads them back in that order. Write
    // errors are logged and not returned, so the caller gets a buffer either way.
    CAudioParamLock lock(this, outer);
    CWriteSeqBuffer w;
    logAndFree(w.writeString(info ? info->name : emptyString));
    logAndFree(storage.save(w, group));
    w.moveToBuffer(out);
}

// Reads what saveValue wrote and uses it in one of three ways: as new defaults, as the full set of
// groups when g is -1, or as a single value for group g. The stored name is read only to get past
// it and is not compared with this parameter's own.
ErrorChain* CAudioParam::loadValue(const ByteBuffer& value, CAudioParamLock* outer, bool asDefaults,
                                   const CAudioParamChangeContext& ctx, int32_t g, int32_t e, bool replacing)
{
    CAudioParamLock lock(this, outer);
    CMemoryReader reader(value.data, int32_t(value.size));
    CString storedName;
    DAX_TRY(reader.readString(storedName));
    // New defaults matter only to a later resetToDefault: the current values stay, and neither the
    // audio side nor the listeners are told.
    if (asDefaults) {
        DAX_TRY(defaultStorage.load(reader));
        if (info)
            defaultStorage.clampToInfo(*info, readsNonNumbersAsZero);
        return nullptr;
    }
    if (g == -1) {
        const int32_t before = storage.groupCount;
        // Loading into a separate storage leaves the present values untouched if the data cannot
        // be read.
        CAudioParamStorage loaded;
        loaded.resetLike(storage);
        DAX_TRY(loaded.load(reader));
        CAudioParamUndoData* undo = ctx.undoData;
        if (undo) {
            undo->isWholeSet = undo->isWholeSet || ctx.isWholeSet || isHandedOverWhole;
            for (int32_t i = 0; i < before; ++i)
                undo->snapshotBefore(name(), i, storage, false);
        }
        storage.takeGroupsFrom(loaded);
        if (info)
            storage.clampToInfo(*info, readsNonNumbersAsZero);
        const int32_t after = storage.groupCount;
        // The last argument marks a group as absent on that side of the change. Going from 1 group
        // to 3, groups 1 and 2 get a before entry marked absent; going from 3 to 1, they get an
        // after entry marked absent. The old groups were captured above, because takeGroupsFrom
        // replaces them.
        if (undo) {
            for (int32_t i = before; i < after; ++i)
                undo->snapshotBefore(name(), i, storage, true);
            for (int32_t i = 0; i < after; ++i)
                undo->snapshotAfter(name(), i, storage, false);
            for (int32_t i = after; i < before; ++i)
                undo->snapshotAfter(name(), i, storage, true);
        }
        // Every group, and every group that vanished (as an empty one), goes
        // to the audio side, the listeners and the filters; the values are
        // already written. The registry hears only of the groups that remain.
        for (int32_t i = 0; i < std::max(before, after); ++i) {
            const int32_t n = storage.getElementCount(i);
            CAudioParamUpdate u = updateOf(storage, i, 0, n, n ? storage.getGroup(i) : nullptr, true, this);
            afterWrite(u, &lock, ctx, i < after);
        }
        return nullptr;
    }
    // From here on only group 0 of the stored value counts. It is read in the definition's format,
    // or in the storage's while no definition is bound, and a value without elements turns into a
    // reset.
    CAudioParamStorage temp;
    if (info)
        temp.reset(*info);
    else
        temp.resetLike(storage);
    DAX_TRY(temp.load(reader));
    if (info)
        temp.clampToInfo(*info, readsNonNumbersAsZero);
    const int32_t n = temp.getElementCount(0);
    if (!temp.isDefined || n == 0) {
        resetToDefValues(g, e, replacing, &lock, ctx);
        return nullptr;
    }
    const double* first = temp.getGroup(0);
    // An e of -1 writes all n loaded elements; with any other e just the first one is used.
    if (e == -1) {
        CAudioParamUpdate u = updateOf(temp, g, 0, n, first, true, this);
        applyUpdate(u, &lock, ctx);
    } else if (g != kParamGroupRedefine) {
        CAudioParamUpdate u = updateOf(temp, g, e, 1, first, replacing, this);
        applyUpdate(u, &lock, ctx);
    } else if (e < 1) {
        CAudioParamUpdate u = updateOf(temp, g, 0, 1, first, true, this);
        applyUpdate(u, &lock, ctx);
    } else if (e == storage.defaultElementCount()) {
        redefineAppending(e, temp, first, &lock, ctx);
    } else {
        writeObjectLogLine(name(), "Unexpected LoadElement %i (expected %i).", e, storage.defaultElementCount());
    }
    return nullptr;
}

// ---- binding ----

void CAudioParam::setParamInfo(const CAudioParamInfo* newInfo, CAudioParamLock* outer,
                               const CAudioParamChangeContext& ctx)
{
    CAudioParamLock lock(this, outer);
    if (!newInfo || (info && info->isSameAs(*newInfo)))
        return;
    // The definition is kept by pointer, so it has to outlive its use here. If an equal one was
    // already bound, the test above keeps the earlier pointer.
    info = newInfo;
    // The registry is looked up before the defaults are written, so afterWrite can already pass it
    // the default value. Only a parameter with single float elements gets one, and an object of
    // another type leaves it null.
    registry = nullptr;
    if (collector && !newInfo->registryName.isEmpty() && newInfo->elementSize == 1 &&
        newInfo->dataType == kParamDataFloat)
        registry = dynamic_cast<CAudioParamRegistry*>(collector->findObject(newInfo->registryName));
    const CAudioParamStorage& defs = newInfo->defaults;
    // Binding leaves no undo entries, but the writes still follow the caller's queue and immediate
    // setting.
    CAudioParamChangeContext noUndo{nullptr, ctx.queue, ctx.isImmediate};
    // Group 0 has to go first and as a redefinition: applyUpdate refuses ordinary groups while the
    // storage is undefined. defaultStorage takes the same updates, so resetToDefault starts out
    // from the definition's values.
    for (int32_t i = 0; i < defs.groupCount; ++i) {
        CAudioParamUpdate u;
        u.group = i == 0 ? kParamGroupRedefine : i;
        u.elementCount = defs.getElementCount(i);
        u.isReplacing = true;
        u.source = this;
        u.setFormat(*newInfo);
        u.values = defs.getGroup(i);
        u.data = &defs.data;
        applyUpdate(u, &lock, noUndo);
        defaultStorage.applyUpdate(u);
    }
}

// Tries the pairs in order until a renamed path leads to a CAudioParamDef. A pair from "a/" to
// "b/" turns "a/gain" into "b/gain"; if nothing suitable is found there, the next pair is tried. A
// parameter that is already bound counts as success without a look at the pairs.
bool CAudioParam::bindInfoByPrefix(const ParamRemapList& remaps, CAudioParamLock* outer,
                                   const CAudioParamChangeContext& ctx)
{
    CAudioParamLock lock(this, outer);
    if (info)
        return true;
    CObject* shared = sharedTreeRoot();
    if (!shared)
        return false;
    const CString& own = name();
    for (int32_t k = 0; k < remaps.count(); ++k) {
        const ParamRemapPair& pair = remaps[k];
        if (!strStartsWith(own, pair.origName))
            continue;
        const CString path = pair.newName + strConstructSubstring(own, pair.origName.length(), -1);
        auto* def = dynamic_cast<CAudioParamDef*>(shared->findObject(path));
        if (!def)
            continue;
        setParamInfo(&def->info, &lock, ctx);
        return true;
    }
    return false;
}

} // namespace dax

namespace dax {

// Sets the preset name of group g to "User" in each listed registry for which this parameter
// counts: it is storable, or it is global and the registry stores global ones. registryMutex is
// held for the whole walk over the list.
void CAudioParam::setPresetNamesToUser(CAudioParamLock* lock, int32_t g, CAudioParamUndoData* undo)
{
    (void)lock;
    std::lock_guard<std::recursive_mutex> guard(registryMutex);
    for (int32_t k = 0; k < registries.count; ++k) {
        CAudioParamRegistry* r = registries[k];
        CAudioParam* nameParam = r ? r->presetNameParam : nullptr;
        if (!nameParam || !info)
            continue;
        const bool counts = info->isStorable || (r->isGlobalParamStorable && info->isGlobal);
        if (!counts)
            continue;
        // The name belongs to another parameter and so needs that one's lock. Passing it on as
        // outer makes the test of the old name and the write one step.
        CAudioParamLock nameLock(nameParam, nullptr);
        if (!nameParam->info || nameParam->info->dataType != kParamDataString)
            continue;
        // Skipping a name that is already set spares the undo data, the listeners and the audio
        // side a write that changes nothing.
        if (nameParam->getStringValue(g, 0) == "User")
            continue;
        const CAudioParamChangeContext ctx{undo, nullptr, false};
        nameParam->setStringValue(g, 0, "User", this, &nameLock, ctx);
    }
}

} // namespace dax
