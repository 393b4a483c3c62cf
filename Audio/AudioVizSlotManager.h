#pragma once
// CAudioVizSlotManager: the 48 visualisation export slots that every plug-in
// instance of the process shares, so that the editor of one instance can
// show the meters of another. An instance's collector owns the slot its
// channel group selects and publishes records into it; any instance's
// collector may read them for its own editor. Each owner gives its slot a
// shown name; editors receive the list of names.
//
// There is one table per process, made by the first collector that takes
// part (attach) and destroyed when the executable unloads.
//
// Locks: mutex guards every slot's name list and the change count; a slot's
// dataMutex guards its owner, its published data and the reference counts of
// the records in it; its pendingMutex the listener changes that editors ask
// for. No two slot mutexes are held at once; a collector's spin locks are
// never held while one of these is taken.
#include "Audio/AudioVizData.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StringList.h"

#include <cstdint>
#include <mutex>

namespace dax {

class COutputStream;

// One published record and the collectors that have read it.
struct VizExportNode : CDaxMemAllocator {
    double time = 0.0;
    CAudioVizData* record = nullptr;
    CInlineArray<int32_t> deliveredTo;
    int32_t readersExpected = 0;
    VizExportNode* next = nullptr;
    VizExportNode* prev = nullptr;

    bool wasDeliveredTo(int32_t instanceId) const;
};

// The records published for one source name, oldest at head.
struct VizExportFifo {
    VizExportNode* head = nullptr;
    VizExportNode* tail = nullptr;

    void append(VizExportNode* node);
    void unlink(VizExportNode* node);
};

using VizExportDataMap = CPooled<CStringKeyMap<VizExportFifo>>;
// Listener counts per source name.
using VizNameCounts = CPooled<CStringIntMap>;

// The name an instance gave a slot.
struct VizSlotNameEntry : CDaxMemAllocator {
    int32_t instanceId = 0;
    CString name;
};

struct VizExportSlot {
    std::recursive_mutex dataMutex;
    std::recursive_mutex pendingMutex;
    // Listener changes asked for by editors, not yet taken by the owner.
    VizNameCounts* pendingListeners = nullptr;
    // Remote listeners per source name as the owner merged them; touched by
    // the owner's audio thread only, and kept across a change of owner.
    VizNameCounts* listeners = nullptr;
    int32_t ownerId = -1;
    // The first entry is the slot's shown name.
    CInlineArray<VizSlotNameEntry*> names;
    VizExportDataMap* data = nullptr;
};

class CAudioVizSlotManager : public CDaxMemAllocator {
public:
    static constexpr int32_t kSlotCount = 48;
    // Published records older than this leave their slot.
    static constexpr double kExpirySeconds = 0.75;

    CAudioVizSlotManager() = default;
    ~CAudioVizSlotManager();
    CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
    CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

    // The process's table, made on first use, and a new instance id (1, 2,
    // ...; never reused).
    static CAudioVizSlotManager* attach(int32_t& instanceId);
    // The process's table, or null while nobody attached.
    static CAudioVizSlotManager* processTable();

    static bool isSlotIndex(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
    VizExportSlot* slotAt(int32_t slot) { return isSlotIndex(slot) ? &slots[slot] : nullptr; }

    // The slot when it was free (it is the instance's now), else null.
    VizExportSlot* acquireSlot(int32_t slot, int32_t instanceId);
    // Frees the slot when the instance owns it: its published records are
    // released and the instance's name entry removed.
    void releaseSlot(int32_t slot, int32_t instanceId);
    // +1 or -1 to the name's pending delta; an entry that reaches 0 goes.
    void addPendingListener(int32_t slot, const CString& sourceName);
    void removePendingListener(int32_t slot, const CString& sourceName);
    // Takes the slot's pending listener changes away (null when none).
    VizNameCounts* takePendingListeners(int32_t slot);
    // Appends a record (its reference passes to the slot).
    void postExportData(
        int32_t slot, const CString& sourceName, CAudioVizData* record, int32_t readersExpected, double now);
    // Drops, from the head of every FIFO, records published before
    // now - kExpirySeconds.
    void expireExportData(int32_t slot, double now);
    // Drops a name's FIFO with its records.
    void dropExportSource(int32_t slot, const CString& sourceName);
    // Releases every record of a data map taken from a slot and frees it.
    void flushExportData(int32_t slot, VizExportDataMap* taken);
    // The instance's shown names: slot -> text; slots of the instance that
    // the map does not name lose its entry.
    void setSlotNames(const CIntStringMap& texts, int32_t instanceId);
    // u32 count of slots in use, then for each in slot order u32 index and
    // the first entry's name as a string.
    ErrorChain* saveSlotNames(COutputStream& stream);
    // The name FIFO of a slot's data, inserted (empty) when missing; the
    // caller holds the slot's dataMutex.
    VizExportFifo& findOrInsertSource(VizExportSlot& slot, const CString& sourceName);
    int32_t readChangeCount();
    // Releases a record whose count is guarded by a slot's dataMutex; the
    // last reference is destroyed after the mutex is released.
    static void releaseUnder(VizExportSlot& slot, CAudioVizData* record);

    std::recursive_mutex mutex;
    int32_t changeCount = 0;
    VizExportSlot slots[kSlotCount];
    int32_t instanceCount = 0;

private:
    void adjustPending(int32_t slot, const CString& sourceName, int32_t delta);
    // Removes entry i of a slot's names (mutex held); true when the shown
    // name changed.
    bool removeNameAt(VizExportSlot& slot, int32_t i);
};

} // namespace dax
