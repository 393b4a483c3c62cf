#pragma once
// CAudioParamRegistry: the preset owner of one part of an instance's
// parameter tree. It covers the parameters whose full names begin with its
// hierarchy and a '.', keeps them under the rest of their names, writes
// their values into presets and applies presets back to them. The master
// registry also owns the factory bank and the session bank, whose presets
// are the host's programs; its current preset is the state the host saves.
//
// Locks, in this order: mutex (banks, current program, shadow state,
// program histories), the undo object's mutex, the collector's writer
// access, paramMapMutex (params), then a parameter's lock or the
// collector's directory mutex (followed by claimMutex when a new parameter
// is offered). docs/lock-order.md has the whole order.
#include "Audio/AudioParam.h"
#include "Audio/AudioParamRemapDef.h"
#include "Audio/AudioPresetBank.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Core/Memory/UpdateNotifier.h"

#include <cstdint>
#include <mutex>

namespace dax {

class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioParamUndo;
class CAudioParamUndoData;
struct CAudioParamUndoHistory;
class CInputStream;
class COutputStream;

// The routing's follow-up of a load (the plug-in wrapper): every registry
// whose presets hold the routing (the master's, the routing presets') has
// its values read as channel indices after a load; the master registry's
// loads and master reset also let the automatic routing follow.
class CAudioRoutingInfoProvider {
public:
    virtual ~CAudioRoutingInfoProvider() = default;
    virtual void updateRouting(CAudioParamUndoData* entry, ParamUpdateQueue* queue) = 0;
    // After a preset's values were written (the master's or a routing
    // preset), also when one of them failed to load: the routing's values
    // become the channel indices the routing reads from them.
    virtual void takeRoutingAsIndices(CAudioParamUndoData* entry, ParamUpdateQueue* queue) = 0;
};

// Follows the registry's preset-name parameter: a name typed by the user
// renames the current session preset.
class CAudioParamRegistryNameListener : public CUpdateListener {
public:
    ~CAudioParamRegistryNameListener() override { setNotifier(nullptr, nullptr); }
    void onUpdate(const UpdateRecord* record) override;

    CAudioParamRegistry* owner = nullptr;
};

// Parameters claimed but not yet merged into the registry's map, with the
// full names as the collector keeps them.
struct ParamPendingClaims : CDaxMemAllocator {
    CInlineArray<CAudioParam*> params;
    CInlineArray<const CString*> fullNames;
    int32_t count() const { return params.count; }
};

class CAudioParamRegistry : public CObject, public CUpdateNotifier {
public:
    using ParamMap = CRBTree<CString, CAudioParam*, StringKeyOrder>;
    using HistorySlots = CInlineArray<CAudioParamUndoHistory*>;
    using ClaimList = ParamPendingClaims;

    using CObject::operator new;
    using CObject::operator delete;

    CAudioParamRegistry() = default;
    ~CAudioParamRegistry() override;

    // ---- set-up and binding ----
    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void uninit() override;
    // Called by the collector for each new parameter; true when it lies
    // under this registry's hierarchy.
    bool claimParam(const CString& fullName, CAudioParam* param);
    // Moves the pending claims into params (paramMapMutex held).
    void mergePendingClaims();
    // Names the current preset and shows its display name (mutex held).
    void setPresetName(const CString& fullName, bool undoable, bool storeInSession, bool setParameter, void* source,
                       CAudioParamUndoData* entry, int32_t group);
    // The preset's id part equals id.
    bool isCompatible(const CAudioPreset& preset) const;

    // ---- values (mutex held unless noted) ----
    // Writes the values into the parameters. A value that does not read is
    // taken as one the preset left out and the others load all the same, so
    // the parameters never hold half of one preset and half of another;
    // the error names every such value. A key of no parameter (one of
    // another version) is skipped.
    ErrorChain* applyPresetValues(const PresetValueMap& values, bool asDefaults, bool includePersistent,
                                  const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                  bool replacing);
    void storeCurrentValues(CAudioPreset& preset, int32_t group);
    void storeCurrentForBank(CAudioPreset& preset);
    // The values, then the name; the values' error as applyPresetValues'.
    ErrorChain* applyNamedPreset(const CAudioPreset& preset, CAudioParamUndoData* entry, bool includePersistent,
                                 int32_t group);
    // Post-bind step run once by the collector; takes mutex itself.
    void bindPresetParams();

    // ---- programs (master registry) ----
    int32_t getProgramCount() const;
    int32_t getCurrentProgram();
    void setCurrentProgram(int32_t index, void* source);
    CString getProgramName(int32_t index);
    CString getCurrentPresetName();
    void getPresetNameList(bool factory, CStringList& names, int32_t& index);

    // ---- banks (master registry) ----
    ErrorChain* activateBank(CInputStream& stream, bool includePersistent);
    ErrorChain* acquireBank(bool factory, COutputStream& stream);

    // ---- preset commands ----
    ErrorChain* activatePreset(CInputStream& stream, bool includePersistent, int32_t group);
    // Applies a preset as the instance's new start (the state a host
    // loads): no undo entry, and the current undo history starts over at
    // it, as a fresh instance's starts at its defaults. applied tells
    // whether the values were written (a preset that reads whole, also when
    // one of its values did not: see applyPresetValues).
    ErrorChain* activatePresetAsStart(CInputStream& stream, bool includePersistent, bool* applied = nullptr);
    ErrorChain* acquirePreset(bool factory, int32_t index, int32_t group, COutputStream& stream);
    void renamePreset(int32_t index, const CString& displayName, void* source);
    void activateFactoryPreset(int32_t index);
    void setDefaultPreset(CInputStream& stream);
    void activateDefaultPreset();
    void updateShadowPreset();
    void exchangeShadowPreset();
    // Every write to a parameter whose definition names this registry.
    void applySelectorUpdate(const CAudioParamUpdate& update, const CAudioParamChangeContext& context);
    void resetSelectedValues(const CAudioParamChangeContext& context, int32_t group, int32_t element, bool replacing);

    // Announces a change with source as sender and no key.
    void announce(void* source);

    CString hierarchyPrefix;
    ParamRemapList remaps;
    bool isEnumerated = false;
    bool isElementEnum = false;
    bool isMaster = false;
    bool isGlobalParamStorable = false;
    bool hasDefaultPreset = false;
    CString id;
    CAudioParamCollector* collector = nullptr;
    CString presetNaming;
    CAudioParamUndo* undo = nullptr;
    CAudioPresetBank* factoryBank = nullptr;
    std::recursive_mutex mutex;
    CAudioPresetBank* sessionBank = nullptr;
    CAudioPreset* shadowPreset = nullptr;
    CAudioParamUndoHistory* shadowHistory = nullptr;
    int32_t currentProgram = 0;
    CAudioParam* presetNameParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParamRegistryNameListener nameListener;
    std::recursive_mutex paramMapMutex;
    ParamMap params;
    HistorySlots programHistories;
    std::recursive_mutex claimMutex;
    ClaimList* pendingClaims = nullptr;
    CAudioPresetBank* storeBank = nullptr;
    CAudioRoutingInfoProvider* routingInfoProvider = nullptr;
    // The keys of the parameters that a preset leaving them out keeps as
    // they are instead of resetting them ("kept-when-left-out", keys
    // separated by spaces): names that belong to the host's buses or to
    // the user rather than to any one preset. A preset that stores them
    // still sets them; a program switch, the A/B exchange, the master reset
    // and the user's default preset leave them as they are.
    CStringList keptWhenLeftOut;

private:
    // The counting rule: whether a parameter takes part in presets.
    bool counts(const CAudioParamInfo* info, bool includePersistent) const;
    void loadDefaultPresetItem();
    ErrorChain* loadStoreBank();
    // Sets programHistories to exactly count slots.
    void resizeProgramHistories(int32_t count);
    bool isKeptWhenLeftOut(const CString& key) const;
    // Takes the values of the parameters kept when left out out of values.
    void eraseKeptValues(PresetValueMap& values) const;
    // Title of a preset activation for group (-1 all).
    CString activationTitle(int32_t group);
    // Reads a preset from stream; one of another registry is refused.
    ErrorChain* loadCompatiblePreset(CInputStream& stream, CAudioPreset& loaded);
};

// Makes slot a deep copy of the undo object's current history (none when
// it has none); onHistoryChanged is not called.
void undoHistoryCopyInto(CAudioParamUndo* undo, CAudioParamUndoHistory*& slot);

} // namespace dax
