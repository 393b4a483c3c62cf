// The registry's set-up, tear-down and binding: which parameters it covers,
// the banks of the master registry, the preset-name parameter.
#include "Audio/AudioParamRegistry.h"

#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamUndo.h"
#include "Core/App/AppData.h"
#include "Core/System/ErrorChain.h"
#include "Core/System/Log.h"
#include "Core/Streams/MemoryReader.h"

namespace dax {

namespace {

// The error of a fallible registry step that may leave the preset or bank
// behind it damaged: the fallback keeps the instance working, the log says
// what was not read.
void logFallback(const CString& objectName, const char* what, ErrorChain* e)
{
    writeObjectLogLine(objectName, "%s could not be read; using the built-in fallback.", what);
    // logAndFree consumes the chain, so a caller must not touch e after this call.
    logAndFree(e);
}

} // namespace

// Deletes what the registry owns; each pointer may still be null when set-up ended early.
// Parameters are not deleted here, since one parameter can be claimed by several registries.
CAudioParamRegistry::~CAudioParamRegistry()
{
    delete storeBank;
    delete pendingClaims;
    resizeProgramHistories(0);
    params.clear();
    // The listener is a member, so its own destructor would detach it only after this body, when
    // the session bank its callback leads to is already gone.
    nameListener.setNotifier(nullptr, nullptr);
    delete shadowHistory;
    delete shadowPreset;
    delete sessionBank;
    delete factoryBank;
    // Listeners on other threads must not reach a half-destroyed registry.
    retire();
}

// The record lives on the stack for the length of the call, so a listener must not keep the
// pointer.
void CAudioParamRegistry::announce(void* source)
{
    UpdateRecord record;
    record.sender = source;
    record.key = 0;
    notifyUpdate(&record);
}

// A null info counts as not taking part. A parameter that is persistent but neither storable nor
// global counts with includePersistent and is left out without it.
bool CAudioParamRegistry::counts(const CAudioParamInfo* info, bool includePersistent) const
{
    if (!info)
        return false;
    return info->isStorable || (info->isPersistent && includePersistent) || (isGlobalParamStorable && info->isGlobal);
}

// Keys are compared as params holds them, without the hierarchy prefix.
bool CAudioParamRegistry::isKeptWhenLeftOut(const CString& key) const
{
    for (int32_t i = 0; i < keptWhenLeftOut.count(); ++i)
        if (keptWhenLeftOut[i] == key)
            return true;
    return false;
}

// With its key gone, a preset looks as if it had never stored the value, so the current one
// survives the preset's activation.
void CAudioParamRegistry::eraseKeptValues(PresetValueMap& values) const
{
    for (int32_t i = 0; i < keptWhenLeftOut.count(); ++i)
        values.erase(keptWhenLeftOut[i]);
}

// With the id "synth", a preset named "synth:Lead" is accepted and "synth2:Lead" is refused.
bool CAudioParamRegistry::isCompatible(const CAudioPreset& preset) const
{
    CString head, tail;
    strSplitAtColon(preset.name, head, tail);
    return head.length() == id.length() && strCompare(head, id) == 0;
}

// Going from 4 slots to 2 deletes histories 3 and 2; going from 2 to 5 sets slots 2 to 4 to null,
// so a later delete of an unused slot does nothing.
void CAudioParamRegistry::resizeProgramHistories(int32_t count)
{
    for (int32_t i = programHistories.count - 1; i >= count; --i) {
        delete programHistories[i];
        programHistories[i] = nullptr;
    }
    if (count > programHistories.capacity)
        programHistories.resize(count);
    for (int32_t i = programHistories.count; i < count; ++i)
        programHistories[i] = nullptr;
    // Written last, because both loops above work from the old count.
    programHistories.count = count < 0 ? 0 : count;
}

// Reads the attributes, finds the collector and looks up parameters through it, then fills the
// banks. Joining the collector waits for initChilds, when the fields claimParam reads are set.
ErrorChain* CAudioParamRegistry::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());

    // The dot belongs to the prefix: "Synth1." does not match "Synth10.Gain", which a bare
    // "Synth1" would.
    hierarchyPrefix = getAttrString("hierarchy") + ".";

    // The text is a list of old=new pairs separated by spaces: "Gain=Volume Pan=Balance" gives two
    // pairs. A part that does not split into exactly two pieces ends init with an error.
    const CString& remapText = getAttrString("def-name-remap");
    if (remapText.length() > 0) {
        CStringList parts;
        strSplit(remapText, parts, U' ', true, true);
        for (int32_t i = 0; i < parts.count(); ++i) {
            CStringList pieces;
            strSplit(parts[i], pieces, U'=', true, true);
            if (pieces.count() != 2)
                return createError(nullptr, __FILE__, __LINE__, getFullName(),
                                   "@daxstr_CAudioParamRegistry_init_InvalidRemap Invalid remapping string '%1' defined.",
                                   remapText);
            ParamRemapPair& pair = remaps.append();
            pair.origName = pieces[0];
            pair.newName = pieces[1];
        }
    }

    strSplit(getAttrString("kept-when-left-out"), keptWhenLeftOut, U' ', true, true);

    isMaster = getAttrBool("is-master");
    isEnumerated = getAttrBool("is-enumerated");
    isElementEnum = getAttrBool("is-element-enum");
    id = getAttrString("id");
    isGlobalParamStorable = getAttrBool("is-global-param-storable");
    hasDefaultPreset = false;

    if (ErrorChain* e = findObjectByAttr(collector, "param-collector", true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    presetNaming = getAttrString("preset-naming");

    // Held to the end of init, since the steps below write the current program and the banks that
    // this mutex guards.
    std::lock_guard<std::recursive_mutex> guard(mutex);
    currentProgram = 0;
    undo = nullptr;
    // A path that leads to an object of another class leaves undo null through the cast; the
    // commands then run without undo entries.
    const CString& undoPath = getAttrString("param-undo");
    if (undoPath.length() > 0)
        undo = dynamic_cast<CAudioParamUndo*>(findObject(undoPath));

    const CString& nameParam = getAttrString("preset-name-param");
    if (nameParam.length() > 0)
        presetNameParam = collector->getParam(nameParam);
    const CString& groupNames = getAttrString("group-names-param");
    if (groupNames.length() > 0)
        groupNamesParam = collector->getParam(groupNames);

    if (isMaster) {
        // Deleting the old banks first lets init run again without leaking them.
        delete factoryBank;
        delete sessionBank;
        factoryBank = new CAudioPresetBank();
        sessionBank = new CAudioPresetBank();
        const CString& file = getAttrString("file");
        if (file.length() > 0) {
            if (ErrorChain* e = factoryBank->loadFromResource(file)) {
                // The instance still starts, with the single default program.
                logFallback(getFullName(), "The factory bank", e);
                // A failed load may have filled part of the bank. The session bank is still
                // untouched here, so its name serves as that of a fresh bank.
                factoryBank->name = sessionBank->name;
                presetArrayResize(factoryBank->presets, 0);
            } else {
                sessionBank->name = factoryBank->name;
                // Program n starts out as factory preset n.
                presetArrayAssign(sessionBank->presets, factoryBank->presets);
            }
        }
        factoryBank->name = "Factory ROM";
        sessionBank->name = "Session Bank";
        // There has to be a program 0: currentProgram starts there and loadDefaultPresetItem
        // writes into it. The id in front of the colon makes the name pass isCompatible.
        if (sessionBank->count() == 0)
            presetArrayAddNew(sessionBank->presets)->name = id + ":Default";
        resizeProgramHistories(sessionBank->count());
        loadDefaultPresetItem();
    } else if (isEnumerated && getAttrString("store-name").length() > 0) {
        // Unlike a bad factory bank, a store bank that cannot be read ends init with an error.
        if (ErrorChain* e = loadStoreBank())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// Replaces the content of program 0 with the user's stored default, so the session bank must
// already have its first preset. An absent or empty item leaves the program as it is.
void CAudioParamRegistry::loadDefaultPresetItem()
{
    ByteBuffer bytes;
    appDataLocal().loadItem("default-preset", bytes, kPresetRecordId, false);
    if (bytes.size == 0)
        return;
    // Read into a local preset first, so a damaged record cannot leave program 0 half overwritten.
    CAudioPreset loaded;
    CMemoryReader reader(bytes.data, int32_t(bytes.size));
    if (ErrorChain* e = loaded.load(reader)) {
        logFallback(getFullName(), "The stored default preset", e);
        return;
    }
    // The default is the start of new instances' sound; what is kept when
    // left out (the routing) follows the host's buses there.
    eraseKeptValues(loaded.values);
    CAudioPreset* first = sessionBank->preset(0);
    first->name = loaded.name;
    // Emptied before the copy, so no factory value stays behind under a key the default lacks.
    presetValueMapDestroyNodes(first->values);
    presetMapCopyNodes(first->values, loaded.values);
    hasDefaultPreset = true;
}

// A leading '/' selects the global store and is cut off: "/Banks" loads the global item "Banks",
// while "Banks" loads the local one. A missing item is no error; storeBank stays as it was and,
// when null, selector updates do nothing.
ErrorChain* CAudioParamRegistry::loadStoreBank()
{
    const CString& storeName = getAttrString("store-name");
    ByteBuffer bytes;
    if (storeName.length() > 0 && storeName.charAt(0) == U'/')
        appDataGlobal().loadItem(strConstructSubstring(storeName, 1, -1), bytes, kBankListRecordId, false);
    else
        appDataLocal().loadItem(storeName, bytes, kBankListRecordId, false);
    if (bytes.size == 0)
        return nullptr;
    CMemoryReader reader(bytes.data, int32_t(bytes.size));
    uint32_t count = 0;
    // The record begins with a four-byte count of banks. Just the first bank is read, and a count
    // of 0 is treated like a missing item.
    DAX_TRY(reader.read(&count, 4));
    if (count < 1)
        return nullptr;
    delete storeBank;
    // Stored in the member before loading, so the destructor frees the bank even when load fails.
    storeBank = new CAudioPresetBank();
    DAX_TRY(storeBank->load(reader));
    return nullptr;
}

ErrorChain* CAudioParamRegistry::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Without the collector that init finds there is nothing to join.
    if (!collector)
        return createError(nullptr, __FILE__, __LINE__, getFullName(),
                           "@daxstr_CAudioParamRegistry_initChilds_NoCollector The registry has no parameter "
                           "collector.");
    if (presetNameParam) {
        // Set before the listener is attached, because an update can arrive from then on and
        // onUpdate drops it while owner is null.
        nameListener.owner = this;
        nameListener.setNotifier(collector, presetNameParam);
    }
    // Comes last: once joined, the registry can be offered parameters, and claimParam relies on
    // the prefix and the name parameter from init.
    collector->addRegistry(this);
    return nullptr;
}

// Takes back the links claimParam made, under the same conditions, so no claimed parameter keeps a
// pointer to this registry. The name parameter is skipped because claimParam does not link it.
void CAudioParamRegistry::uninit()
{
    if (presetNameParam) {
        if (!isEnumerated && !isMaster) {
            std::lock_guard<std::recursive_mutex> guard(paramMapMutex);
            // Parameters still waiting as claims already carry the link but are not yet in params;
            // without the merge the loop would miss them.
            mergePendingClaims();
            for (ParamMap::Node* n = params.first(); n; n = ParamMap::next(n)) {
                CAudioParam* p = n->value;
                if (p == presetNameParam)
                    continue;
                std::lock_guard<std::recursive_mutex> rguard(p->registryMutex);
                for (int32_t i = 0; i < p->registries.count; ++i) {
                    if (p->registries[i] != this)
                        continue;
                    // Closes the gap and keeps the order of the others: [A, this, B] becomes [A,
                    // B]. One removal is enough, since claimParam lists a registry once.
                    for (int32_t k = i + 1; k < p->registries.count; ++k)
                        p->registries[k - 1] = p->registries[k];
                    --p->registries.count;
                    break;
                }
            }
        }
        nameListener.setNotifier(nullptr, nullptr);
    }
    if (collector)
        collector->removeRegistry(this);
    CObject::uninit();
}

// Only notes the claim and leaves params alone: the caller may hold the collector's directory
// mutex, which is not to be followed by paramMapMutex. With the prefix "Synth.", "Synth.Gain" is
// claimed, while "Synth." itself is refused because its key would be empty.
bool CAudioParamRegistry::claimParam(const CString& fullName, CAudioParam* param)
{
    const int32_t k = hierarchyPrefix.length();
    if (fullName.length() <= k)
        return false;
    for (int32_t i = 0; i < k; ++i)
        if (fullName.charAt(i) != hierarchyPrefix.charAt(i))
            return false;
    std::lock_guard<std::recursive_mutex> guard(claimMutex);
    if (!pendingClaims)
        pendingClaims = new ClaimList();
    pendingClaims->params.append(param);
    // Keeps the address, not a copy, so the caller's string has to outlive the merge.
    pendingClaims->fullNames.append(&fullName);
    if (presetNameParam && !isEnumerated && !isMaster && param != presetNameParam) {
        std::lock_guard<std::recursive_mutex> rguard(param->registryMutex);
        // A parameter offered twice must not be listed twice, as uninit removes a single entry.
        bool listed = false;
        for (int32_t i = 0; i < param->registries.count && !listed; ++i)
            listed = param->registries[i] == this;
        if (!listed)
            param->registries.append(this);
    }
    return true;
}

// Takes the whole list under claimMutex and works on it after the release, so claims made
// meanwhile go into a new list and wait for the next merge.
void CAudioParamRegistry::mergePendingClaims()
{
    ClaimList* claims = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(claimMutex);
        claims = pendingClaims;
        pendingClaims = nullptr;
    }
    if (!claims)
        return;
    const int32_t k = hierarchyPrefix.length();
    // Runs from the newest claim to the oldest, so when two claims share a name the earlier one is
    // written last and stays.
    for (int32_t i = claims->count() - 1; i >= 0; --i) {
        // With the prefix "Synth.", "Synth.Filter.Cutoff" gets the key "Filter.Cutoff".
        const CString key = strConstructSubstring(*claims->fullNames[i], k, -1);
        params.findOrInsert(key)->value = claims->params[i];
    }
    delete claims;
}

namespace {

// Renames the current session preset once the writer's parameter locks are
// released: the registry's mutex comes before parameter locks.
class CRenameCurrentPreset : public CAudioParamDeferredCall {
public:
    // The name is copied because the call runs later, after the caller's string is gone. The
    // registry is held by plain pointer and must still exist then.
    CRenameCurrentPreset(CAudioParamRegistry* registry, const CString& name) : registry(registry), name(name) {}
    void run() override
    {
        std::lock_guard<std::recursive_mutex> guard(registry->mutex);
        // The parameter already holds the new name, so setParameter is false; writing it again
        // would only raise another change.
        registry->setPresetName(name, false, true, false, registry, nullptr, 0);
    }

    CAudioParamRegistry* registry;
    CString name;
};

} // namespace

void CAudioParamRegistryNameListener::onUpdate(const UpdateRecord* record)
{
    const auto* notice = static_cast<const CAudioParamChangeNotice*>(record);
    CAudioParamRegistry* r = owner;
    // setPresetName writes the parameter with the registry as sender. Dropping those notices keeps
    // a rename from coming back as a new one.
    if (!r || !notice || !notice->param || notice->sender == r)
        return;
    if (!notice->update || notice->update->group != 0)
        return;
    // Only the master registry keeps session presets to rename.
    if (!r->isMaster)
        return;
    CString name;
    {
        CAudioParamLock lock(notice->param, notice->lock);
        // With the id "synth" and the typed text "Lead" this gives "synth:Lead", the form
        // isCompatible expects.
        name = r->id + ":" + notice->param->getStringValue(0, 0);
    }
    runAfterParamLocks(new CRenameCurrentPreset(r, name));
}

// Has two independent halves: the name in the session bank, with its announcement, and the text in
// the name parameter. A given entry collects the parameter's change and is left for the caller to
// close; undoable matters only without one.
void CAudioParamRegistry::setPresetName(const CString& fullName, bool undoable, bool storeInSession,
                                        bool setParameter, void* source, CAudioParamUndoData* entry, int32_t group)
{
    if (isMaster && storeInSession && sessionBank) {
        sessionBank->preset(currentProgram)->name = fullName;
        announce(source);
    }
    if (!setParameter || !presetNameParam)
        return;
    CString head, display;
    // The parameter shows just the part after the colon: "synth:Lead" is displayed as "Lead".
    strSplitAtColon(fullName, head, display);
    CAudioParamChangeContext ctx;
    if (!entry && undoable) {
        if (!undo) {
            // The sender is this registry rather than source, which is how the name listener
            // recognises the write as its own.
            presetNameParam->setStringValue(group, 0, display, this, nullptr, ctx);
            return;
        }
        CAudioParamUndoData* opened = new CAudioParamUndoData();
        opened->title = "Program name change";
        opened->isMergeable = false;
        opened->mergeKey = -1;
        ctx.undoData = opened;
        presetNameParam->setStringValue(group, 0, display, this, nullptr, ctx);
        // The entry is handed over to the undo object here and not used afterwards.
        recordUndoState(undo, opened);
        return;
    }
    ctx.undoData = entry;
    presetNameParam->setStringValue(group, 0, display, this, nullptr, ctx);
}

} // namespace dax
