#pragma once
// The parameter collector: the directory of an instance's live parameters
// by full name, with the name remapping, the registries a new parameter is
// offered to, the queue that carries changes to the audio thread, the access
// counts that defer host notifications, and the pool of change watchers.
//
// Locks: the directory mutex guards the directory, the registries and the
// defs-bound flag. Three spin locks are leaves, held only for short list
// and counter updates with nothing but the pooled allocator used inside:
// the environment's sync lock (the update queue), the access lock (counts
// and pending notifications) and the watcher lock (watcher pool and every
// parameter's watcher list).
#include "Audio/AudioEnv.h"
#include "Audio/AudioParam.h"
#include "Audio/ParamUpdateQueue.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"
#include "Core/Memory/UpdateNotifier.h"
#include "Platform/SpinLock.h"

#include <cstdint>
#include <mutex>

namespace dax {

class CAppData;
class CAudioExtParamHostBridge;
class CAudioParamRegistry;
class CAudioParamSharedParam;

// Host notifications waiting until no access of the collector is open.
struct PendingExtParamNotification {
    CAudioExtParamHostBridge* bridge;
    int32_t hostIndex;
    double normValue;
};

struct PendingExtParamNotifications : CDaxMemAllocator {
    PendingExtParamNotifications() = default;
    ~PendingExtParamNotifications();
    PendingExtParamNotifications(const PendingExtParamNotifications&) = delete;
    PendingExtParamNotifications& operator=(const PendingExtParamNotifications&) = delete;

    void append(const PendingExtParamNotification& n);

    static constexpr int32_t kInlineEntries = 2;
    int32_t capacity = kInlineEntries;
    PendingExtParamNotification* entries = inlineEntries;
    PendingExtParamNotification inlineEntries[kInlineEntries];
    int32_t count = 0;
};

// Told of every write to a parameter that the saved state holds (storable
// or persistent), on the writing thread, with the parameter's lock held:
// it only notes the write. An undo or redo is told as it starts and ends
// (starts true, then false), on the thread that moves the history, outside
// the history's lock: the writes between are its replays.
class CAudioParamStateWatcher {
public:
    virtual ~CAudioParamStateWatcher() = default;
    virtual void onStateWrite(const CAudioParam* param, const void* source) = 0;
    virtual void onHistoryReplay(bool starts) = 0;
};

class CAudioParamCollector : public CObject, public CUpdateNotifier {
public:
    // Access kinds of beginAccess and endAccess.
    enum : int32_t { kReaderAccess = 0, kWriterAccess = 1 };
    static constexpr int32_t kWatcherChunk = 256;

    using Directory = CRBTree<CString, CAudioParam, StringKeyOrder>;
    using RegistryArray = CInlineArray<CAudioParamRegistry*>;
    using RegistryGroups = CRBTree<int32_t, RegistryArray>;

    using CObject::operator new;
    using CObject::operator delete;

    CAudioParamCollector() = default;
    ~CAudioParamCollector() override;

    // Resolves the required attribute "env" to the instance's CAudioEnv.
    ErrorChain* init() override;

    // The parameter of that name, created when missing; never null.
    CAudioParam* getParam(const CString& name);
    // Follows the remap chain to its end, then getParam.
    CAudioParam* getRemappedParam(const CString& name);
    // The name at the end of the remap chain. A chain that comes back to a
    // name already passed stops there, with a log line.
    CString resolveRemappedName(const CString& name) const;
    // True when the remap map sends the name to another name (one step).
    bool isParamRemapped(const CString& name) const;
    // The registry whose full object name equals name, else null.
    CAudioParamRegistry* findRegistry(const CString& name);
    // Once per collector: offers every parameter to the registries, then
    // runs each registry's post-bind step.
    void bindParamDefs();
    void addRegistry(CAudioParamRegistry* registry);
    void removeRegistry(CAudioParamRegistry* registry);

    // Remappings entered by the process graph while a process exists; each
    // pair is counted, so two processes may enter the same one.
    void addParamRemap(const CString& origName, const CString& newName);
    void removeParamRemap(const CString& origName);

    // Mirrors a parameter into an application-data item for as long as the
    // collector lives (process definitions' shared-storage children).
    void addSharedParam(const CString& paramName, CAppData* store, const CString& dataName);

    // ---- the update queue ----
    // Hands one change to the audio side: written at once when immediate,
    // else queued (merged into a queued change while processing is off).
    void enqueueUpdate(CAudioParam* param, const CAudioParamUpdate& u, bool immediate);
    // Moves a batch collected by a change context into the queue; the
    // caller's pointer is null afterwards when the batch became the queue.
    // The nodes of a whole set (ParamUpdateQueue::isWholeSet) keep that
    // mark in the queue, also where they merge into queued nodes.
    void transferUpdates(ParamUpdateQueue*& batch);
    // Audio thread: writes the queued changes to the audio-side storages and
    // raises the matching watchers, numbering each change (appliedChanges):
    // a storage notes the number of the last change that came on its own
    // (CAudioParamStorage::lastChangeAlone), and the collector that of the
    // last one that came in a whole set (lastWholeSetChange). The queue is
    // not changed.
    void applyQueuedUpdates(ParamUpdateQueue* queue);
    // Audio thread, once per block: takes the queue away under the sync
    // lock (null when nothing is queued). The caller applies it and frees
    // it with paramUpdateQueueFree and delete.
    ParamUpdateQueue* takeUpdateQueue();
    // Writes one change to the audio-side storage and raises the watchers.
    static void applyToAudioSide(CAudioParam* param, const CAudioParamUpdate& u);

    // ---- accesses and host notifications ----
    void beginAccess(int32_t kind);
    void endAccess(int32_t kind);
    void addPendingNotification(CAudioExtParamHostBridge* bridge, int32_t hostIndex, double normValue);

    // ---- watcher pool (callers hold watcherLock) ----
    CAudioParamWatcher* allocWatcher();
    void releaseWatcher(CAudioParamWatcher* watcher);

    bool defsBound = false;
    CAudioEnv* env = nullptr;
    ParamUpdateQueue* updateQueue = nullptr;
    // Audio thread (applyQueuedUpdates): the changes applied so far, and
    // the number of the last one that came in a whole set (0: none yet).
    uint64_t appliedChanges = 0;
    uint64_t lastWholeSetChange = 0;
    std::recursive_mutex directoryMutex;
    Directory directory;
    RegistryGroups registryGroups;
    RegistryArray registryList;
    platform::SpinLock watcherLock;
    CInlineArray<CAudioParamWatcher*> watcherChunks;
    CAudioParamWatcher* watcherFree = nullptr;
    PendingExtParamNotifications* pendingNotifications = nullptr;
    int32_t writerCount = 0;
    int32_t readerCount = 0;
    platform::SpinLock accessLock;
    CStringMap remapMap;
    CStringIntMap remapRefs;
    CInlineArray<CAudioParamSharedParam*> sharedParams;
    // Set on the main thread while processing is off; not owned.
    CAudioParamStateWatcher* stateWatcher = nullptr;

private:
    // Offers a parameter to the registries (directory mutex held).
    void offerToRegistries(CAudioParam* param);
    void rebuildRegistryList();
    static int32_t registryPrefixLength(CAudioParamRegistry* registry);
    void mergeOrAppendBatch(ParamUpdateQueue& batch);
};

// Hands a batch collected by a change context to collector's queue
// (transferUpdates) and frees what is left of it; without a collector the
// batch is only freed. The caller's pointer is null afterwards.
void transferAndFree(CAudioParamCollector* collector, ParamUpdateQueue*& batch);

} // namespace dax
