/*
 * Moves presets and banks between arrays in memory, byte buffers and application-data items. A
 * bank list is turned into bytes and saved as one item; a listener watching that item then posts
 * an event to its owner, which can read the list back with loadBankListItem. The arrays hold plain
 * pointers to objects made with new, so insertion, removal and destruction go through the
 * functions here. Listeners must be detached before the item names they point at change or
 * disappear.
 */
#include "UI/Presets/PresetStore.h"

#include "Core/App/AppData.h"
#include "Core/Objects/AttrMap.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/StringUtils.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cstring>

namespace dax {

const CString kDefaultPresetItem("default-preset");

CString presetDisplayName(const CString& storedName)
{
    // Only the first colon divides, so "reg:Pad:Soft" gives "Pad:Soft".
    const int32_t colon = strFindChar(storedName, U':');
    return colon < 0 ? storedName : strConstructSubstring(storedName, colon + 1, -1);
}

CString presetIdPart(const CString& storedName)
{
    const int32_t colon = strFindChar(storedName, U':');
    return colon < 0 ? CString() : strConstructSubstring(storedName, 0, colon);
}

bool isPlainFileName(const CString& name)
{
    // Both kinds of slash are refused on every platform.
    return !name.isEmpty() && !(name == ".") && !(name == "..") && strFindChar(name, U'/') < 0 &&
        strFindChar(name, U'\\') < 0;
}

CAppData& presetStore(bool isGlobal)
{
    return isGlobal ? appDataGlobal() : appDataLocal();
}

ErrorChain* loadBankListItem(CAppData& store, const CString& item, bool reload, PresetBankArray& banks,
                             bool& loaded)
{
    loaded = false;
    if (item.isEmpty())
        return nullptr;
    ByteBuffer bytes;
    store.loadItem(item, bytes, kBankListRecordId, reload);
    if (bytes.size == 0)
        return nullptr;
    CMemoryReader reader(bytes.data, int32_t(bytes.size));
    uint32_t count = 0;
    DAX_TRY(reader.read(&count, 4));
    // Every bank takes at least its name's length and its preset count.
    if (count > bytes.size / 8)
        return DAX_NEW_ERROR("@daxstr_CPresetStore_loadBankListItem_BadCount The bank list '%1' names more "
                             "banks than it holds.",
                             item);
    PresetBankArray read;
    for (uint32_t i = 0; i < count; ++i) {
        CAudioPresetBank* bank = bankArrayInsertNew(read, read.count);
        if (ErrorChain* e = bank->load(reader)) {
            // The array does not free its banks by itself, so those read so far, including the
            // failed one, are destroyed here.
            presetBankArrayDestroy(read);
            return DAX_PASS_ERROR(e);
        }
    }
    // The old banks are freed only once every new one has been read. After a success, pointers
    // into the previous list are no longer valid.
    presetBankArrayDestroy(banks);
    banks = static_cast<PresetBankArray&&>(read);
    loaded = true;
    return nullptr;
}

void bankListToBuffer(const PresetBankArray& banks, ByteBuffer& out)
{
    CWriteSeqBuffer buffer;
    const uint32_t count = uint32_t(banks.count);
    logAndFree(buffer.write(&count, 4));
    for (const CAudioPresetBank* bank : banks)
        logAndFree(bank->save(buffer));
    buffer.moveToBuffer(out);
}

void saveBankListItem(CAppData& store, const CString& item, const PresetBankArray& banks, void* sender)
{
    if (item.isEmpty())
        return;
    ByteBuffer bytes;
    bankListToBuffer(banks, bytes);
    store.saveItem(item, bytes, sender, kBankListRecordId);
}

void presetToBuffer(const CAudioPreset& preset, ByteBuffer& out)
{
    CWriteSeqBuffer buffer;
    logAndFree(preset.save(buffer));
    buffer.moveToBuffer(out);
}

void bankToBuffer(const CAudioPresetBank& bank, ByteBuffer& out)
{
    CWriteSeqBuffer buffer;
    logAndFree(bank.save(buffer));
    buffer.moveToBuffer(out);
}

namespace {

// Appending first lets the array grow by itself; the tail then moves up one place. Inserting X at
// 1 into A, B, C gives A, B, C, X with count 4, moves 4 - 1 - 1 = 2 pointers to give A, B, B, C,
// and puts X over the first B. At the end nothing moves.
template <class T>
void insertSlot(CInlineArray<T*>& array, int32_t index, T* item)
{
    index = index < 0 ? 0 : index > array.count ? array.count : index;
    array.append(item);
    std::memmove(static_cast<void*>(array.items + index + 1), static_cast<const void*>(array.items + index),
                 size_t(array.count - 1 - index) * sizeof(T*));
    array.items[index] = item;
}

} // namespace

CAudioPreset* presetArrayInsertNew(PresetArray& presets, int32_t index)
{
    auto* preset = new CAudioPreset();
    insertSlot(presets, index, preset);
    return preset;
}

CAudioPresetBank* bankArrayInsertNew(PresetBankArray& banks, int32_t index)
{
    auto* bank = new CAudioPresetBank();
    insertSlot(banks, index, bank);
    return bank;
}

void presetArrayRemove(PresetArray& presets, int32_t index)
{
    if (index < 0 || index >= presets.count)
        return;
    // Deleted first, while the array still holds the pointer.
    delete presets[index];
    presets.removeAt(index);
}

void bankArrayRemove(PresetBankArray& banks, int32_t index)
{
    if (index < 0 || index >= banks.count)
        return;
    delete banks[index];
    banks.removeAt(index);
}

void bankAssign(CAudioPresetBank& target, const CAudioPresetBank& source)
{
    if (&target == &source)
        return;
    target.name = source.name;
    presetArrayAssign(target.presets, source.presets);
}

CAppDataEventListener::~CAppDataEventListener()
{
    // Detached before this object is half gone, so that no save on another
    // thread reaches it any more.
    setNotifier(nullptr, nullptr);
}

// Runs on the saving thread, so it touches no bank and just posts the event. A listener without an
// owner ignores the save.
void CAppDataEventListener::onUpdate(const UpdateRecord*)
{
    if (!owner)
        return;
    CAttrMap args;
    owner->postToEventBridge(CString(), CString(eventName), args);
}

// Both listeners post the same event, so the owner cannot tell from it which of the two lists was
// saved. They have no owner until watch sets one.
StoredBankLists::StoredBankLists()
    : sharedListener(nullptr, "shared-banks-update"), userListener(nullptr, "shared-banks-update")
{
}

StoredBankLists::~StoredBankLists()
{
    // Detached before the arrays are freed and the item names the listeners point at are
    // destroyed.
    stopWatching();
    presetBankArrayDestroy(sharedBanks);
    presetBankArrayDestroy(userBanks);
}

void StoredBankLists::watch(CObject* owner, CAppData& store, const CString& sharedName, const CString& userName)
{
    // May be called again with other names: the listeners point at sharedItem and userItem, so
    // they are detached before those strings are overwritten.
    stopWatching();
    sharedItem = sharedName;
    userItem = userName;
    if (!sharedItem.isEmpty()) {
        // The owner is set before the listener is attached, because a save on another thread can
        // call onUpdate from then on.
        sharedListener.owner = owner;
        sharedListener.setNotifier(&store, &sharedItem);
    }
    if (!userItem.isEmpty()) {
        userListener.owner = owner;
        userListener.setNotifier(&store, &userItem);
    }
}

// Can be repeated without effect. The owners stay set, but detached listeners get no more updates.
void StoredBankLists::stopWatching()
{
    sharedListener.setNotifier(nullptr, nullptr);
    userListener.setNotifier(nullptr, nullptr);
}

} // namespace dax
