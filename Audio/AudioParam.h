#pragma once
// CAudioParam: the live value of one named parameter of an instance, with
// the lock that every operation on it holds (CAudioParamLock). Every change
// goes through applyUpdate.
//
// Each write is recorded in the open undo entry (storable and persistent
// parameters), handed to the audio side (the context's batch or the
// collector's queue), told to the bound registry, announced to the
// collector's listeners and run through the attached parameter filters. A
// parameter without a collector (tests, tools) keeps its current and default
// values only.
#include "Audio/AudioParamInfo.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"
#include "Core/Memory/UpdateNotifier.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace dax {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamRegistry;
class CAudioParamUndoData;
class ParamRemapList;
struct ParamUpdateQueue;

// What a write carries besides the update.
struct CAudioParamChangeContext {
    CAudioParamUndoData* undoData = nullptr;
    ParamUpdateQueue* queue = nullptr;
    bool isImmediate = false;
    // The values make up a whole set (a program, a host's state, a preset):
    // the batch a preset's application collects them in says so
    // (ParamUpdateQueue::isWholeSet).
    bool isWholeSet = false;
};

// The scope lock of one parameter. A lock nested in an outer lock of the
// same parameter locks nothing; the outermost one owns the mutex, which is
// the mutex of the parameter's lock group (parameters joined by a filter
// share one, see joinParamLocks), and opens a deferral scope.
class CAudioParamLock {
public:
    CAudioParamLock() = default;
    CAudioParamLock(CAudioParam* p, CAudioParamLock* outerLock) { acquire(p, outerLock); }
    ~CAudioParamLock() { release(); }
    CAudioParamLock(const CAudioParamLock&) = delete;
    CAudioParamLock& operator=(const CAudioParamLock&) = delete;

    void acquire(CAudioParam* p, CAudioParamLock* outerLock);
    void release();

    CAudioParam* param = nullptr;
    CAudioParamLock* outer = nullptr;

private:
    std::recursive_mutex* m_locked = nullptr;
};

// Work that code running under parameter locks hands on because it needs a
// lock that comes earlier in the lock order (a registry's mutex, another
// instance's parameters through an application-data store). It runs on the
// same thread as soon as the thread leaves its last deferral scope: every
// outermost parameter lock, undo step and registry parameter walk opens one.
class CAudioParamDeferredCall : public CDaxMemAllocator {
public:
    CAudioParamDeferredCall() = default;
    CAudioParamDeferredCall(const CAudioParamDeferredCall&) = delete;
    CAudioParamDeferredCall& operator=(const CAudioParamDeferredCall&) = delete;
    virtual ~CAudioParamDeferredCall() = default;
    virtual void run() = 0;

    CAudioParamDeferredCall* next = nullptr;
};

// Runs call at once outside any deferral scope, else when the thread leaves
// the last one (calls run in the order they came). Takes ownership.
void runAfterParamLocks(CAudioParamDeferredCall* call);

// A deferral scope for its lifetime; open it before taking the lock it
// covers, so that it closes after that lock is released.
class CAudioParamDeferScope {
public:
    CAudioParamDeferScope();
    ~CAudioParamDeferScope();
    CAudioParamDeferScope(const CAudioParamDeferScope&) = delete;
    CAudioParamDeferScope& operator=(const CAudioParamDeferScope&) = delete;
};

// Puts the parameters into one lock group (with the groups they are in
// already): afterwards locking any of them locks them all. Parameters that a
// filter reads and writes are joined, so that writers of different sources
// never hold their locks in opposite orders. Call with no parameter lock
// held; groups are never split.
void joinParamLocks(CAudioParam* const* params, int32_t count);

// What listeners of a parameter receive for each change: the update's
// source as sender, the parameter as key.
struct CAudioParamChangeNotice : UpdateRecord {
    CAudioParam* param = nullptr;
    const CAudioParamUpdate* update = nullptr;
    CAudioParamLock* lock = nullptr;
    const CAudioParamChangeContext* context = nullptr;
};

// The change flag of an audio-side reader of a parameter.
struct CAudioParamWatcher {
    CAudioParam* param = nullptr;
    uint8_t* changeFlag = nullptr;
    uint32_t* groupMask = nullptr;
    int32_t group = -1;
    int32_t element = -1;
    CAudioParamWatcher* prev = nullptr;
    CAudioParamWatcher* next = nullptr;
};

// The bit of group i in a 32-bit group mask; groups from 32 on have none.
inline uint32_t paramGroupBit(int32_t group)
{
    return group >= 0 && group < 32 ? (uint32_t(1) << group) : 0u;
}
// Bits for groups 0 .. count - 1 (at most the 32 that a mask holds).
inline uint32_t paramGroupMaskOf(int32_t count)
{
    return count >= 32 ? 0xFFFFFFFFu : count <= 0 ? 0u : ((uint32_t(1) << count) - 1u);
}

class CAudioParam {
public:
    CAudioParam() = default;
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;

    void applyUpdate(const CAudioParamUpdate& u, CAudioParamLock* outer, const CAudioParamChangeContext& ctx);
    void setValue(int32_t group, void* source, CAudioParamLock* outer, double value);
    void setStringValue(int32_t group, int32_t element, const CString& text, void* source, CAudioParamLock* outer,
                        const CAudioParamChangeContext& ctx);
    // Takes the bytes over.
    void setRawValue(int32_t group, int32_t element, ByteBuffer& bytes, void* source, CAudioParamLock* outer,
                     const CAudioParamChangeContext& ctx);
    // Callers hold the lock.
    CString getStringValue(int32_t group, int32_t element) const;
    void resetToDefault(int32_t group, int32_t element, CAudioParamLock* outer, const CAudioParamChangeContext& ctx,
                        bool useFirstElement);
    void resetToDefValues(int32_t group, int32_t element, bool replacing, CAudioParamLock* outer,
                          const CAudioParamChangeContext& ctx);
    void saveValue(ByteBuffer& out, CAudioParamLock* outer, int32_t group);
    // A stored value (saveValue's form) as the values, the defaults
    // (asDefaults) or one group or element of them; what it holds is held
    // to the info's range first, and a value that is not a number takes a
    // defined one (CAudioParamStorage::clampToInfo).
    ErrorChain* loadValue(const ByteBuffer& value, CAudioParamLock* outer, bool asDefaults,
                          const CAudioParamChangeContext& ctx, int32_t group, int32_t element, bool replacing);
    void setParamInfo(const CAudioParamInfo* newInfo, CAudioParamLock* outer, const CAudioParamChangeContext& ctx);
    bool bindInfoByPrefix(const ParamRemapList& remaps, CAudioParamLock* outer, const CAudioParamChangeContext& ctx);
    // Adds an input filter and replays the current state to it.
    void attachFilter(CAudioParamFilter* filter, CAudioParamLock* lock);
    // A change watcher of the audio-side storage (group/element -1: any);
    // the mask starts with the bits of the groups that exist now. Null
    // without a collector.
    CAudioParamWatcher* linkChangeFlag(CAudioParamStorage*& audio, uint8_t* flag, uint32_t* groupMask, int32_t group,
                                       int32_t element);
    void unlinkChangeFlag(CAudioParamWatcher* watcher);
    // Marks the presets of the registries listing this parameter as
    // user-modified ("User") in group g, recorded in the undo entry. The
    // caller holds lock on this parameter.
    void setPresetNamesToUser(CAudioParamLock* lock, int32_t g, CAudioParamUndoData* undo);

    const CString& name() const { return paramName ? *paramName : emptyString; }
    // The parameter whose mutex this one's lock takes (itself unless joined).
    CAudioParam* lockRoot();

    std::recursive_mutex mutex;
    // Towards the lock group's root: null for a root; set once, while the
    // mutexes of both roots are held.
    std::atomic<CAudioParam*> lockLink{nullptr};
    CAudioParamCollector* collector = nullptr;
    const CAudioParamInfo* info = nullptr;
    const CString* paramName = nullptr;
    CAudioParamStorage storage;
    CAudioParamStorage defaultStorage;
    CInlineArray<CAudioParamFilter*> filters;
    CAudioParamWatcher* watchersHead = nullptr;
    CAudioParamWatcher* watchersTail = nullptr;
    CAudioParamStorage audioStorage;
    CAudioParamRegistry* registry = nullptr;
    // A change of this parameter remakes the graph's bands (the band
    // count): a write of it alone goes to the audio side as a whole set,
    // with what filters derive from it, so that while the host plays it is
    // handed over to the spare tree as a program is. Set by the wrapper
    // before processing starts.
    bool isHandedOverWhole = false;
    // Its values are indices read rounded, NaN as 0 (the routing's channel
    // indices): a stored value that is not a number loads as 0 rather than
    // as the default, as the routing plays it. Set by the wrapper at set-up.
    bool readsNonNumbersAsZero = false;
    std::recursive_mutex registryMutex;
    CInlineArray<CAudioParamRegistry*> registries;

private:
    // What follows a write: the audio side, the listeners, the filters.
    void afterWrite(const CAudioParamUpdate& u, CAudioParamLock* lock, const CAudioParamChangeContext& ctx,
                    bool tellRegistry);
    // One-element update of storage's (or another storage's) element.
    void writeElement(int32_t group, int32_t offset, const double* element, const CAudioParamStorage& from,
                      bool replacing, CAudioParamLock* lock, const CAudioParamChangeContext& ctx);
    void writeItem(int32_t group, int32_t element, CAudioParamData& pool, int32_t id, void* source,
                   CAudioParamLock* outer, const CAudioParamChangeContext& ctx);
    void redefineAppending(int32_t element, const CAudioParamStorage& from, const double* appended,
                           CAudioParamLock* lock, const CAudioParamChangeContext& ctx);
};

} // namespace dax
