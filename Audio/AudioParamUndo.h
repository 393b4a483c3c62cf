#pragma once
// The undo history of an instance. An entry (CAudioParamUndoData) records,
// for each group of each parameter that writes naming it touched, the state
// before its first change and after its last; recordUndoState appends it to
// the history (or folds it into the previous entry of the same merge key),
// and moving the history position replays before states (undo) or after
// states (redo) through the normal write path.
#include "Audio/AudioParamData.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Text/StringList.h"

#include <cstdint>
#include <mutex>

namespace dax {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamStorage;

// Float values of one state: 8 inside the record, more in a pooled block.
struct UndoValueBuffer {
    static constexpr int32_t kInline = 8;
    UndoValueBuffer() = default;
    UndoValueBuffer(const UndoValueBuffer&) = delete;
    UndoValueBuffer& operator=(const UndoValueBuffer&) = delete;
    ~UndoValueBuffer();
    // Room for n values; the old content is not kept.
    double* reserve(int32_t n);

    double* values = inlineValues;
    int32_t capacity = kInline;
    double inlineValues[kInline];
};

// One group of one parameter within an entry.
struct CAudioParamUndoSnapshot : CDaxMemAllocator {
    int32_t group = 0;
    int32_t esize = 1;
    int32_t dtype = 0;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    int32_t beforeCount = 0;
    int32_t afterCount = 0;
    UndoValueBuffer beforeValues;
    UndoValueBuffer afterValues;
    // The items that string and raw values of both states refer to.
    CAudioParamData data;

    int32_t valuesPerElement() const { return dtype == 0 ? esize : 1; }
    bool hasItems() const { return dtype == 1 || dtype == 2; }
};

// Elements editor commands touched while an entry was open: key = group in
// the low 8 bits, element index above.
using UndoEditedElements = CRBTree<int32_t, CAudioParam*>;

// One parameter of an entry.
struct CAudioParamUndoParam : CDaxMemAllocator {
    CAudioParamUndoParam() = default;
    ~CAudioParamUndoParam();
    CAudioParamUndoParam(const CAudioParamUndoParam&) = delete;
    CAudioParamUndoParam& operator=(const CAudioParamUndoParam&) = delete;

    CAudioParamUndoSnapshot* findSnapshot(int32_t group) const;

    CInlineArray<CAudioParamUndoSnapshot*> snapshots;
    UndoEditedElements editedElements;
};

using UndoParamMap = CStringKeyMap<CAudioParamUndoParam*>;

// One undo entry.
class CAudioParamUndoData : public CDaxMemAllocator {
public:
    CAudioParamUndoData() = default;
    CAudioParamUndoData(const CString& title, bool mergeable, int32_t key)
        : title(title), isMergeable(mergeable), mergeKey(key) {}
    ~CAudioParamUndoData();
    CAudioParamUndoData(const CAudioParamUndoData&) = delete;
    CAudioParamUndoData& operator=(const CAudioParamUndoData&) = delete;

    // Records the before state of group g of s (the first one of a group
    // within an entry wins). asEmpty records no elements.
    void snapshotBefore(const CString& paramName, int32_t g, const CAudioParamStorage& s, bool asEmpty);
    // Records the after state of group g of s when a before state of the
    // same format exists.
    void snapshotAfter(const CString& paramName, int32_t g, const CAudioParamStorage& s, bool asEmpty);
    // Folds entry e into this one when both touched the same parameters and
    // groups with the same formats and after counts.
    bool mergeFrom(const CAudioParamUndoData& e);
    // Write every before state (undo) or after state (redo) through the
    // collector, handed to the audio side as one batch.
    void applyBefore(CAudioParamCollector* collector);
    void applyAfter(CAudioParamCollector* collector);
    // The edited-elements map of each parameter, in parameter-name order.
    void listParamSnapshots(CInlineArray<UndoEditedElements*>& out);
    // Snapshots over all parameters.
    int32_t snapshotCount() const;

    CString title;
    // Recorded from a whole set of values (a preset) or a value handed over
    // whole (CAudioParam::isHandedOverWhole): undone and redone as a whole
    // set too, so that while the host plays the step is handed over to the
    // spare tree as the change was.
    bool isWholeSet = false;
    bool isMergeable = false;
    int32_t mergeKey = -1;
    UndoParamMap params;

private:
    void apply(CAudioParamCollector* collector, bool after);
};

// The parameter's record of an entry, created empty when absent.
CAudioParamUndoParam* undoParamMapFindOrInsert(UndoParamMap& params, const CString& name);

// Open entries by id (the command channel keeps them under the undo mutex).
using UndoDataMap = CIntKeyMap<CAudioParamUndoData*>;
// Destroys the entry of one node and removes the node.
void undoDataMapNodeRelease(UndoDataMap& map, UndoDataMap::Node* node);
// Destroys every entry and node of the map.
void undoDataMapDestroyNodes(UndoDataMap& map);

// The recorded entries and the position: entries below it are applied, the
// others are undone and can be redone.
struct CAudioParamUndoHistory : CDaxMemAllocator {
    CAudioParamUndoHistory() = default;
    ~CAudioParamUndoHistory();
    CAudioParamUndoHistory(const CAudioParamUndoHistory&) = delete;
    CAudioParamUndoHistory& operator=(const CAudioParamUndoHistory&) = delete;

    // Destroys the entries from index from to the end.
    void truncate(int32_t from);

    CInlineArray<CAudioParamUndoData*> entries;
    int32_t position = 0;
};

class CAudioParamUndo : public CObject {
public:
    static constexpr int32_t kMinUndoCount = 5;
    static constexpr int32_t kFallbackUndoCount = 4;

    CAudioParamUndo() = default;
    ~CAudioParamUndo() override;

    // Reads "undo-count-max": values below 5, or none, give 4.
    ErrorChain* init() override;
    // Called after every recorded entry and after a move with notification.
    virtual void onHistoryChanged();

    // "Undo history start" followed by every entry's title; the position.
    void getHistoryList(CStringList& list, int32_t& position);
    // Undoes or redoes entries one at a time until the position is n. The
    // collector's state watcher is told when the replays start and end.
    void setHistoryPos(int32_t n, bool notify);
    // The history starts over (no entry to undo or redo); the clients hear
    // of it.
    void clearHistory();

    std::recursive_mutex mutex;
    CAudioParamCollector* collector = nullptr;
    int32_t undoCountMax = kFallbackUndoCount;
    CAudioParamUndoHistory* history = nullptr;
};

// Appends the entry to the history or merges it into the previous one;
// ownership passes in every case.
void recordUndoState(CAudioParamUndo* undo, CAudioParamUndoData* entry);

} // namespace dax
