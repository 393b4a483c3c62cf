/*
 * Manages banks, each a name and an array of pointers to presets that the bank owns. Loading
 * reuses the presets already there and adds more as they are read, while loading from a resource
 * fills a temporary bank and then moves its pointers over. The array helpers keep the count in
 * step with the presets that exist, and presetBankRelease brings a bank back to empty. Copies
 * between banks are deep, so no preset belongs to two banks.
 */
#include "Audio/AudioPresetBank.h"

#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/ResourceReader.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace dax {

namespace {

void destroyPreset(CAudioPreset* preset)
{
    delete preset;
}

// Capacity for at least count slots, grown by the list rule.
void reserveSlots(PresetArray& presets, int32_t count)
{
    if (count <= presets.capacity)
        return;
    int32_t capacity = presets.capacity;
    // One growth step may not reach the wanted count, so the rule is repeated until it does.
    while (capacity < count)
        capacity = inlineArrayGrownCapacity(capacity);
    presets.resize(capacity);
}

// Frees a separate slot array; the bank starts again with no capacity.
void releaseSlots(PresetArray& presets)
{
    inlineStorageFree(presets.items, presets.inlineArea);
    // Null items and zero capacity go together: reserveSlots then sees that any positive count
    // needs new storage.
    presets.items = nullptr;
    presets.capacity = 0;
}

int comparePresetNames(const void* a, const void* b)
{
    // qsort passes the addresses of the slots, so each argument is a pointer to a preset pointer.
    const CAudioPreset* pa = *static_cast<CAudioPreset* const*>(a);
    const CAudioPreset* pb = *static_cast<CAudioPreset* const*>(b);
    // Names differing only in case compare as equal, and qsort promises no order among equals.
    const int32_t c = strCompare(strToLower(pa->name), strToLower(pb->name));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

CAudioPresetBank::~CAudioPresetBank()
{
    presetBankRelease(*this);
}

ErrorChain* CAudioPresetBank::save(COutputStream& stream) const
{
    if (ErrorChain* e = stream.writeString(name))
        return DAX_PASS_ERROR(e);
    const uint32_t n = uint32_t(presets.count);
    if (ErrorChain* e = stream.write(&n, 4))
        return DAX_PASS_ERROR(e);
    for (int32_t i = 0; i < presets.count; ++i)
        if (ErrorChain* e = presets[i]->save(stream))
            return DAX_PASS_ERROR(e);
    return nullptr;
}

ErrorChain* CAudioPresetBank::load(CInputStream& stream)
{
    if (ErrorChain* e = stream.readString(name))
        return DAX_PASS_ERROR(e);
    int32_t n = 0;
    if (ErrorChain* e = stream.read(&n, 4))
        return DAX_PASS_ERROR(e);
    // A zero or negative count is a valid empty bank, not an error.
    if (n < 1) {
        presetArrayResize(presets, 0);
        return nullptr;
    }
    // The stored count is not trusted for allocation: a corrupt count must
    // not ask for millions of presets up front. The bank grows one preset at
    // a time as presets are actually read, and only a complete read trims
    // the presets beyond the count.
    for (int32_t i = 0; i < n; ++i) {
        // Presets already present are loaded in place. A bank of 5 reading a count of 3 refills
        // the first three and then drops two; if the second fails to read, all five remain, the
        // first with its new content.
        if (i == presets.count)
            presetArrayAddNew(presets);
        if (ErrorChain* e = presets[i]->load(stream))
            return DAX_PASS_ERROR(e);
    }
    presetArrayResize(presets, n);
    return nullptr;
}

ErrorChain* CAudioPresetBank::loadFromResource(const CString& resourceName)
{
    ByteBuffer bytes;
    if (ErrorChain* e = readResourceRecord(resourceName, kBankRecordId, bytes))
        return DAX_PASS_ERROR(e);
    // A damaged record must leave the bank as it was: read into a temporary
    // and take its content over only after a complete read.
    CAudioPresetBank loaded;
    CMemoryReader memory(bytes.data, int32_t(bytes.size));
    if (ErrorChain* e = loaded.load(memory))
        return DAX_PASS_ERROR(e);
    // The old presets go only now, when nothing that follows can return an error.
    presetBankRelease(*this);
    std::swap(name, loaded.name);
    reserveSlots(presets, loaded.presets.count);
    // The pointers are moved one by one, since the slots may lie in the temporary bank's own
    // inline area, which ends with it.
    for (int32_t i = 0; i < loaded.presets.count; ++i)
        presets[i] = loaded.presets[i];
    presets.count = loaded.presets.count;
    // Gives up ownership: otherwise the temporary's destructor would delete the presets just taken
    // over.
    loaded.presets.count = 0;
    return nullptr;
}

void CAudioPresetBank::copySortedTo(CAudioPresetBank& target) const
{
    if (&target == this)
        return;
    const int32_t n = presets.count;
    CAudioPreset* local[8];
    // Up to 8 pointers are sorted on the stack, more in a pooled block that is freed at the end.
    // Sorting pointers leaves the source bank's own order alone.
    CAudioPreset** sorted = n <= 8 ? local : static_cast<CAudioPreset**>(poolAlloc(size_t(n) * sizeof(CAudioPreset*)));
    for (int32_t i = 0; i < n; ++i)
        sorted[i] = presets[i];
    if (n > 1)
        std::qsort(sorted, size_t(n), sizeof(CAudioPreset*), comparePresetNames);
    target.name = name;
    presetArrayResize(target.presets, 0);
    // Space for all the copies is reserved at once, so the appends below need not grow the array.
    reserveSlots(target.presets, n);
    for (int32_t i = 0; i < n; ++i)
        presetArrayAddNew(target.presets)->assign(*sorted[i]);
    if (sorted != local)
        freePoolBlock(sorted);
}

CAudioPreset* presetArrayAddNew(PresetArray& presets)
{
    CAudioPreset* preset = new CAudioPreset();
    presets.append(preset);
    return preset;
}

void presetArrayAssign(PresetArray& target, const PresetArray& source)
{
    if (&target == &source)
        return;
    presetArrayResize(target, 0);
    reserveSlots(target, source.count);
    for (int32_t i = 0; i < source.count; ++i)
        presetArrayAddNew(target)->assign(*source[i]);
}

void presetArrayResize(PresetArray& presets, int32_t count)
{
    // A negative count is treated as 0 and empties the array.
    if (count < 0)
        count = 0;
    if (count < presets.count) {
        // The presets beyond the new count are deleted; the slots keep their capacity for later
        // growth.
        presetRangeDestroy(presets.items, presets.count, count);
        presets.count = count;
        return;
    }
    reserveSlots(presets, count);
    while (presets.count < count)
        presetArrayAddNew(presets);
}

void presetRangeDestroy(CAudioPreset** slots, int32_t from, int32_t to)
{
    // from is exclusive and to inclusive, counted downwards: from 5 to 3 destroys slots 4 and 3.
    // The array's count is left for the caller to set.
    for (int32_t i = from - 1; i >= to; --i) {
        destroyPreset(slots[i]);
        slots[i] = nullptr;
    }
}

void presetBankRelease(CAudioPresetBank& bank)
{
    // The presets are reached through the slots, so they are destroyed before the slot array is
    // released.
    presetRangeDestroy(bank.presets.items, bank.presets.count, 0);
    bank.presets.count = 0;
    releaseSlots(bank.presets);
    bank.name = CString();
}

void presetBankArrayDestroy(PresetBankArray& banks)
{
    // Deleting a bank releases its presets too, through its destructor.
    for (int32_t i = banks.count - 1; i >= 0; --i)
        delete banks[i];
    banks.count = 0;
    inlineStorageFree(banks.items, banks.inlineArea);
    banks.items = nullptr;
    banks.capacity = 0;
}

} // namespace dax
