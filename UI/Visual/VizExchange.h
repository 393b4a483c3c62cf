#pragma once
// CVizExchange ("ui:viz-exchange", the editor's "ui.viz-exchange"): the
// editor end of the visualisation channel.
//
// - It paces the editor's requests: its timer child "timer" (made from the
//   run-time template named by "timer-tag" at the rate "fps") asks the
//   audio side for "viz-data" on every tick, at a rate that follows how
//   often the editor really ticks (1 to 144 a second).
// - It hands each record of a "viz-data" message to the CVizListener
//   objects registered for the record's source, filtered by export slot,
//   group and channel. A record stamped later than the audio side's current
//   visualisation time waits until a message reaches that time; records
//   that cannot be ordered (a stamp that is not finite) go at once, all
//   waiting records go when the audio side's time goes back, and at most
//   kMaxPendingRecords wait (a record beyond them goes at once).
// - It tells a listener when its source has stopped delivering for
//   "inactive-timeout" seconds (counted in ticks) and when the audio side
//   clears the client.
// - It keeps the export-slot names the audio side announces: one
//   "export-slot-names" message (a count, then per slot a u32 slot number,
//   0-based, and a string) replaces the whole map and raises
//   "export-slot-names-changed" on the exchange. A name text is the slot's
//   name followed by optional parts, each introduced by a grave accent:
//   "opt1=<colour index>", "opt2=<integer>"; getExportSlotName splits it.
//
// Listeners may register and unregister while records are being handed
// out: an entry removed during a pass stops receiving at once and leaves
// the tables when the pass ends. After a message's records, each listener
// that received some is told once (CVizListener::onVizDataEnd).
//
// Ownership: the names, the listener tables and the waiting records belong
// to the exchange; the listeners and the client are not owned (the client
// points back at the exchange while both exist). Threads: the editor's
// main thread only.
#include "Audio/AudioInterfaceClient.h"
#include "Audio/AudioVizData.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"
#include "Core/Objects/Target.h"

#include <cstdint>

namespace dax {

// What the exchange hands records to: the level-meter listener and the
// spectrum view.
class CVizListener : public CCheckedObject {
public:
    virtual ~CVizListener() = default;
    // The listener's data is no longer current (no record for the inactive
    // period, or the audio side cleared the client): clear what it shows.
    virtual void onVizDataLost() = 0;
    // One record of sourceName that passed the listener's filters. The
    // exchange owns the record and releases it after the call.
    virtual void onVizData(const CString& sourceName, CAudioVizData* record) = 0;
    // Every record of one "viz-data" message has been handed out. Called
    // on the listeners that received records during the message; while the
    // message runs, isInVizMessage is set on them, so that work whose
    // result only the last record decides can wait for this call. Records
    // handed out otherwise come with the flag clear.
    virtual void onVizDataEnd() {}

    bool isInVizMessage = false;
};

// One listener's registration under a source.
struct VizListenerEntry {
    uint32_t listenerId = 0; // from CAudioInterfaceClient::listenViz
    int32_t exportSlot = -1; // -1: this instance's own sources
    int32_t group = -1;      // -1: any
    int32_t channel = -1;    // -1: any
    int32_t inactiveTicks = 0;
    bool isInactive = true;  // nothing reported before the first record
    bool isRemoved = false;  // unregistered during a pass; erased after it
    bool hasMessageRecords = false; // received records of the current message
};

// A record waiting for its time stamp, with a copy of its source's name.
struct VizPendingEntry : CDaxMemAllocator {
    CString sourceName;
    CAudioVizData* record = nullptr;
};

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    using ListenerTable = CRBTree<CVizListener*, VizListenerEntry>;
    using SourceMap = CStringKeyMap<ListenerTable>;
    using PendingList = CInlineArray<VizPendingEntry*>;
    using PendingMap = CRBTree<double, PendingList>;

    static constexpr double kMinFps = 1.0;
    static constexpr double kMaxFps = 144.0;
    static constexpr int32_t kMaxPendingRecords = 4096;

    CVizExchange();
    ~CVizExchange() override;

    // Rates from "fps", binds "interface-client", becomes its visualisation
    // processor and asks for the export-slot names.
    ErrorChain* init() override;
    // Leaves the client and unlistens every registration (the tables stay
    // until destruction).
    void uninit() override;

    // "fps": the timer's rate and the inactive limit; makes the timer on the
    // first call.
    virtual ErrorChain* attrFps(CAttrValue& value);
    // Each tick of the timer: inactive timeouts, then the adapted request.
    virtual ErrorChain* adaptFrameRate();

    void startViz() override { isActive = true; }
    // Inactive timeouts pause; requests go on.
    void stopViz() override { isActive = false; }
    // Drops the waiting records and tells every listener its data is lost.
    void clearViz() override;
    ErrorChain* processVizData(CInputStream& reader) override;
    // Reads a whole name list into a temporary; a read failure leaves the
    // names as they were and raises nothing.
    ErrorChain* processExportSlotNames(CInputStream& reader) override;

    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetAttr(info, "fps", DAX_ATTR_THUNK(CVizExchange, attrFps));
        classInfoSetEvent(info, "on-timer", DAX_EVENT_THUNK(CVizExchange, adaptFrameRate));
    }

    // A listener of sourceName's records (exportSlot -1: this instance's own
    // sources; group and channel -1: any). A listener registered under the
    // name already keeps its first filters.
    void registerListener(CVizListener* listener, const CString& sourceName, int32_t exportSlot, int32_t group,
                          int32_t channel);
    void unregisterListener(CVizListener* listener, const CString& sourceName);

    // The stored text of a 0-based slot, split: the name (the whole text
    // unless it has at least two non-empty parts) and the options asked
    // for (-1 when absent or not numbers).
    void getExportSlotName(int32_t slot, CString& name, int32_t* opt1, int32_t* opt2) const;
    // The stored text of a slot, empty when none.
    CString getExportSlotText(int32_t slot) const;
    // Replaces the names and raises "export-slot-names-changed".
    ErrorChain* setExportSlotNames(const CIntStringMap& names);

    int32_t pendingCount() const { return pendingTotal; }

    // The inactive limit of a timeout and a rate: ceil(seconds x fps), held
    // to the i32 range; a timeout below 0.01 or not finite counts as 0.5.
    static int32_t inactiveLimitOf(double timeoutSeconds, double fps);
    // A rate as the timer takes it: at least 1; a rate that is not finite
    // counts as 1.
    static double timerRateOf(double fps);

    // Fields, in record order.
    bool isActive = false;
    CTarget<CAudioInterfaceClient> interfaceClient;
    double configuredFps = kMinFps;
    double requestedFps = kMinFps;
    double frameInterval = 1.0;       // seconds, first smoothing stage
    double frameIntervalSmooth = 1.0; // seconds, second smoothing stage
    double lastTickTime = 0.0;        // seconds on the loop's clock
    CObject* timer = nullptr;         // the child "timer", once made
    CIntStringMap exportSlotNames;
    SourceMap sources;
    int32_t inactiveTickLimit = 0;
    PendingMap pendingRecords;
    int32_t pendingTotal = 0;
    double lastVizTime = 0.0;  // current time of the last "viz-data" message
    bool hasVizTime = false;
    int32_t passDepth = 0;     // > 0 while listeners are being called
    bool hasRemovedEntries = false;
    bool isInMessage = false;        // a "viz-data" message is being handed out
    bool hasMessageListeners = false; // some entry has hasMessageRecords

private:
    // The records of one message (processVizData without the closing calls).
    ErrorChain* readVizMessage(CInputStream& reader);
    // Tells the listeners that received records of the message.
    void endVizMessage();
    void dispatchVizData(const CString& sourceName, CAudioVizData* record);
    // Dispatches and releases the waiting records of every key up to time
    // (all of them with +infinity), earliest first.
    void dispatchPendingUpTo(double time);
    void queuePending(const CString& sourceName, CAudioVizData* record);
    void releasePending();
    // Erases the entries unregistered during a pass, and sources left empty.
    void sweepRemoved();
};

} // namespace dax
