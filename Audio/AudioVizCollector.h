#pragma once
// CAudioVizCollector ("audio:viz-collector"): the per-instance hub between the
// producers of visualisation records on the audio thread and the editor. It
// keeps named sources; a source is active while something listens to it (the
// editor, or another instance through an export slot), and the collector
// writes 1 or 0 into the parameter named after the source with "-enable"
// appended, so the definitions can bypass a meter nobody watches. Producers
// post records to their source; records of a source nobody watches are
// dropped at once, the others wait in the source's queue (at most 1024, the
// oldest giving way) until the editor's "request-viz-data" writes them all
// into the "viz-data" body. The collector also publishes its records into
// the export slots bound to its channel groups and collects, for its own
// editor, what other instances publish (CAudioVizSlotManager).
//
// Threads:
// - audio thread: processBlock (through runBlockHandover), postVizData;
// - the thread that handles editor commands (the main thread): getVizSource,
//   listenSource, unlistenSource, listenExportSource, unlistenExportSource,
//   saveVizData, saveExportSlotNames.
// The environment's spin lock guards the pending listen list and the
// binding-refresh flag; sourcesLock the shape of the source map; queuesLock
// the queue map. Records are written and destroyed outside those locks, and
// the audio thread allocates only pooled blocks here.
//
// Ownership: the collector owns its sources (their addresses stay fixed for
// its life, producers keep them), the queues and every queued record.
#include "Audio/AudioEnv.h"
#include "Audio/AudioVizData.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"
#include "Core/Memory/UpdateNotifier.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace dax {

class CAudioParam;
class CAudioParamLock;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioVizCollector;
class CAudioVizSlotManager;
class COutputStream;
struct VizExportSlot;

constexpr int32_t kVizGroupCount = 8;

// A named source of visualisation records.
struct VizSource {
    CAudioVizCollector* owner = nullptr;
    // Every listener: the editor's plus those of other instances through
    // export slots; never below 0. Changed by the audio thread only.
    int32_t listenerCount = 0;
    int32_t exportListenerTotal = 0;
    int32_t exportListenerCount[kVizGroupCount] = {};
    const CString* name = nullptr;
    // The source's "-enable" parameter, found when the source is first
    // handed out.
    std::atomic<CAudioParam*> enableParam {nullptr};
};

// Listen requests not yet applied: {source, delta} in request order.
struct VizPendingListens : CDaxMemAllocator {
    // Adds delta to the source's entry, appending one when missing; a delta
    // that reaches 0 stays.
    void add(VizSource* source, int32_t delta);
    int32_t count() const { return sources.count; }

    CInlineArray<VizSource*> sources;
    CInlineArray<int32_t> deltas;
};

// The records of one source waiting for the editor, oldest first, in linked
// segments of pooled blocks.
struct VizRecordSegment : CDaxMemAllocator {
    static constexpr int32_t kCapacity = 32;
    CAudioVizData* items[kCapacity];
    int32_t begin = 0;
    int32_t end = 0;
    VizRecordSegment* next = nullptr;
};

struct VizRecordQueue : CDaxMemAllocator {
    static constexpr int32_t kMaxRecords = 1024;

    VizRecordQueue() = default;
    // Releases every record still queued.
    ~VizRecordQueue();
    VizRecordQueue(const VizRecordQueue&) = delete;
    VizRecordQueue& operator=(const VizRecordQueue&) = delete;

    // Appends a record; when the queue already held kMaxRecords the oldest
    // is taken out and returned for the caller to release.
    CAudioVizData* push(CAudioVizData* record);
    // The oldest record, taken out; null when empty.
    CAudioVizData* popFront();
    // Chains every record through batchNext, oldest first, and empties the
    // queue; returns the first.
    CAudioVizData* takeAll();

    VizRecordSegment* head = nullptr;
    VizRecordSegment* tail = nullptr;
    int32_t count = 0;
};

// Export listens of one source name: parallel lists of slot and count.
struct VizSlotCounts : CDaxMemAllocator {
    int32_t find(int32_t slot) const;
    void removeAt(int32_t i);

    CInlineArray<int32_t> slots;
    CInlineArray<int32_t> counts;
};

// What the export slot names are made of, copied from the parameters as
// they change, so that composing a name takes no parameter lock.
struct VizExportNameParts {
    enum Part : int32_t { kGroupNames, kInstanceName, kHostTrackName, kOption1, kOption2, kSlots };

    int32_t slots[kVizGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t option1[kVizGroupCount] = {};
    int32_t option2[kVizGroupCount] = {};
    CString instanceName;
    CString hostTrackName;
    CString groupNames[kVizGroupCount];
};

class CAudioVizCollector : public CObject, public CUpdateNotifier {
public:
    // The listeners read only the parameter they are told about, under the
    // lock its writer holds: a notification runs with the notifier's lock
    // held, and taking another parameter's lock there could deadlock.
    class CExportSlotParamListener : public COwnedUpdateListener<CAudioVizCollector> {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        ~CExportSlotParamListener() override { setNotifier(nullptr, nullptr); }
        void onUpdate(const UpdateRecord* record) override;
    };
    class CNameParamListener : public COwnedUpdateListener<CAudioVizCollector> {
    public:
        CNameParamListener(CAudioVizCollector* owner, VizExportNameParts::Part part)
            : COwnedUpdateListener(owner), part(part)
        {
        }
        ~CNameParamListener() override { setNotifier(nullptr, nullptr); }
        void onUpdate(const UpdateRecord* record) override;

        VizExportNameParts::Part part;
    };

    using SourceMap = CRBTree<CString, VizSource, StringKeyOrder>;
    using QueueMap = CPooled<CRBTree<VizSource*, VizRecordQueue*>>;
    using ExportListenMap = CStringKeyMap<VizSlotCounts*>;
    using PendingExportListens = CPooled<ExportListenMap>;

    using CObject::operator new;
    using CObject::operator delete;

    // The rate a request asks for is held to this range; not a number gives
    // the default.
    static constexpr double kMinVizRate = 1.0;
    static constexpr double kMaxVizRate = 144.0;
    static constexpr double kDefaultVizRate = 30.0;

    CAudioVizCollector() = default;
    ~CAudioVizCollector() override;

    // Finds "shared::audio.param-enable-viz", "env" and "param-collector"
    // (all required) and, when "export-slot-param" names a parameter, joins
    // the export slots.
    ErrorChain* init() override;
    // Detaches the parameter listeners and releases the bound slots.
    void uninit() override;

    static void initClassInfo(CClassInfo& info) { CObject::initClassInfo(info); }

    // The source of that name, created when missing.
    VizSource* getVizSource(const CString& name);
    // The editor's listen and unlisten of a source of this instance.
    void listenSource(VizSource* source);
    void unlistenSource(VizSource* source);
    // The same for a source of another instance through an export slot; a
    // slot outside 0 .. 47 is an error.
    ErrorChain* listenExportSource(int32_t slot, const CString& name);
    ErrorChain* unlistenExportSource(int32_t slot, const CString& name);

    // Audio thread, once per block with visualisation: takes the pending
    // listens and the refresh flag under the environment's lock and runs
    // processBlock with them.
    void runBlockHandover();
    // Audio thread: applies the taken listens (and the export binding).
    void processBlock(VizPendingListens* listens, bool refresh);
    // Audio thread: takes the record over.
    void postVizData(VizSource* source, CAudioVizData* record);
    // Writes the "viz-data" body: f64 audio time, blocks {u32 n >= 1, source
    // name, n framed records}, u32 0. The rate (frames a second) becomes the
    // environment's requested rate, held to 1 .. 144.
    ErrorChain* saveVizData(COutputStream& stream, double requestedRate);
    // The "export-slot-names" body; u32 0 without export slots.
    ErrorChain* saveExportSlotNames(COutputStream& stream);
    // Processing stopped: drops every queued and published record.
    void flushPending();

    // Export slots: copies one part from its parameter (lock: the caller's
    // lock on that parameter, or null to take it) and gives the slots this
    // instance exports to their names.
    void takeNamePart(VizExportNameParts::Part part, CAudioParam* param, CAudioParamLock* outer);
    void updateExportSlotName();
    void refreshExportBinding();

    // Applies a listener change to a source; group -1 for the editor's own
    // listeners, 0 .. 7 for those through that group's export slot.
    void applyListenDelta(VizSource* source, int32_t delta, int32_t group);

    CAudioVizSlotManager* slotManager = nullptr;
    std::recursive_mutex exportMutex;
    int32_t lastNamesChange = -1;
    int32_t lastBindingChange = -1;
    CAudioParamDef* enableVizDef = nullptr;
    int32_t slotIndex[kVizGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    VizExportSlot* slots[kVizGroupCount] = {};
    int32_t boundSlotCount = 0;
    bool refreshBinding = true;
    int32_t instanceId = 0;
    bool waitingForSlot = false;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
    VizPendingListens* pendingListens = nullptr;
    platform::SpinLock sourcesLock;
    SourceMap sources;
    platform::SpinLock queuesLock;
    QueueMap* queues = nullptr;
    platform::SpinLock exportListenLock;
    PendingExportListens* pendingExportListens = nullptr;
    ExportListenMap exportListens;
    CExportSlotParamListener* exportSlotListener = nullptr;
    CAudioParam* exportSlotParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParam* instanceNameParam = nullptr;
    CAudioParam* hostTrackNameParam = nullptr;
    CAudioParam* exportOpt1Param = nullptr;
    CAudioParam* exportOpt2Param = nullptr;
    CNameParamListener* nameListeners[5] = {};
    // Guards nameParts; a leaf, except for the slot table's mutex.
    std::mutex namePartsMutex;
    VizExportNameParts nameParts;
    // The slot each group selects, as the audio thread binds them; guarded
    // by the environment's spin lock.
    int32_t wantedSlots[kVizGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

private:
    ErrorChain* queueExportListen(int32_t slot, const CString& name, int32_t delta);
    ErrorChain* setUpExportSlots();
    void serviceBoundSlots();
    // Export collection of a request: writes the records other instances
    // published for this editor; true when the slot names moved.
    bool collectExportRecords(COutputStream& stream);
    void writeEnable(VizSource* source, double value);
};

// Destroys a taken queue map with every record in it.
void vizQueueMapDestroy(CAudioVizCollector::QueueMap* map);

} // namespace dax
