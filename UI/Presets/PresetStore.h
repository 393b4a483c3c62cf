#pragma once
// What the editor's preset objects share: the display form of a stored
// preset name, the application-data items that hold lists of banks ("alst":
// a u32 bank count, then the banks), preset records in byte buffers, array
// insertion for presets and banks, and the application-data listener that
// only posts a named event to its owner (the reload then runs on the
// owner's event-bridge thread, never on the thread that saved the item).
//
// Ownership: bank arrays own their banks. Threads: the listener's onUpdate
// runs on the saving thread; everything else on the caller's.
#include "Audio/AudioPresetBank.h"
#include "Core/System/ErrorChain.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/UpdateNotifier.h"

namespace dax {

class CAppData;

// The application-data item of a product that holds its default preset.
extern const CString kDefaultPresetItem;

// The part of a stored name ("<registry id>:<name>") after its first ':',
// the whole text when it has none.
CString presetDisplayName(const CString& storedName);
// The part before the first ':', empty when there is none.
CString presetIdPart(const CString& storedName);

// Whether a file name chosen in a dialog names a file inside the chosen
// folder: not empty, ".", ".." and without '/' or '\\'.
bool isPlainFileName(const CString& name);

// The store of the preset objects: the vendor-wide one or the product's.
CAppData& presetStore(bool isGlobal);

// Reads the "alst" item into banks. The item is read whole into new banks
// first: a damaged item gives its error and leaves banks as they were.
// loaded is false (and banks untouched) when the item is absent or empty.
ErrorChain* loadBankListItem(CAppData& store, const CString& item, bool reload, PresetBankArray& banks,
                             bool& loaded);
// The "alst" form of banks (write errors, which a memory buffer does not
// have, are logged).
void bankListToBuffer(const PresetBankArray& banks, ByteBuffer& out);
// Saves banks as the "alst" item, sender being the saver's tag.
void saveBankListItem(CAppData& store, const CString& item, const PresetBankArray& banks, void* sender);

// The preset's stored form in out.
void presetToBuffer(const CAudioPreset& preset, ByteBuffer& out);
void bankToBuffer(const CAudioPresetBank& bank, ByteBuffer& out);

// Inserts a new empty preset (bank) at index, clamped to 0..count.
CAudioPreset* presetArrayInsertNew(PresetArray& presets, int32_t index);
CAudioPresetBank* bankArrayInsertNew(PresetBankArray& banks, int32_t index);
// Removes and frees the item at index (nothing out of range).
void presetArrayRemove(PresetArray& presets, int32_t index);
void bankArrayRemove(PresetBankArray& banks, int32_t index);
// Target takes source's name and deep copies of its presets.
void bankAssign(CAudioPresetBank& target, const CAudioPresetBank& source);

// Posts eventName, with no arguments, to its owner through the owner's
// event bridge whenever the watched item was saved.
class CAppDataEventListener : public CAppDataListener<CObject> {
public:
    CAppDataEventListener(CObject* owner, const char* eventName)
        : CAppDataListener<CObject>(owner), eventName(eventName) {}
    ~CAppDataEventListener() override;
    void onUpdate(const UpdateRecord* record) override;

    const char* eventName;
};

// The two stored bank lists a preset pop-up offers: the banks of its
// "store-name" item and of its "store-name-user" item, each item watched so
// that a save of it anywhere in the process posts "shared-banks-update" to
// the owner.
struct StoredBankLists {
    StoredBankLists();
    // Stops watching, then frees both arrays.
    ~StoredBankLists();
    StoredBankLists(const StoredBankLists&) = delete;
    StoredBankLists& operator=(const StoredBankLists&) = delete;

    // Watches the items of store for owner; an empty name is not watched.
    void watch(CObject* owner, CAppData& store, const CString& sharedName, const CString& userName);
    void stopWatching();
    PresetBankArray& banks(bool isUser) { return isUser ? userBanks : sharedBanks; }

    // Fields, in record order. The listeners point at the item names.
    CString sharedItem;
    CString userItem;
    PresetBankArray sharedBanks;
    PresetBankArray userBanks;
    CAppDataEventListener sharedListener;
    CAppDataEventListener userListener;
};

} // namespace dax
