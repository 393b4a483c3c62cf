#pragma once
// A bank: a named, ordered list of presets that it owns. Banks are stored as
// their name, a preset count and the presets in bank order; bank files and
// the embedded factory bank hold that form in an "abnk" record, lists of
// banks in an "alst" record.
#include "Audio/AudioPreset.h"
#include "Core/Memory/InlineArray.h"

namespace dax {

using PresetArray = CInlineArray<CAudioPreset*>;

class CAudioPresetBank : public CDaxMemAllocator {
public:
    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;
    ~CAudioPresetBank();

    ErrorChain* save(COutputStream& stream) const;
    // Reads a stored form, reusing the bank's preset objects. On an error
    // the bank keeps what was read so far.
    ErrorChain* load(CInputStream& stream);
    // Reads an "abnk" record from the embedded resource of that exact name,
    // else from the file of that name. A failure leaves the bank as it was.
    ErrorChain* loadFromResource(const CString& resourceName);
    // Makes target a deep copy of this bank with the presets sorted by name,
    // ignoring case.
    void copySortedTo(CAudioPresetBank& target) const;

    int32_t count() const { return presets.count; }
    CAudioPreset* preset(int32_t i) const { return presets[i]; }

    CString name;
    PresetArray presets;
};

// Appends a new empty preset and returns it.
CAudioPreset* presetArrayAddNew(PresetArray& presets);
// Destroys the target's presets, then appends a deep copy of each source preset.
void presetArrayAssign(PresetArray& target, const PresetArray& source);
// Appends empty presets or destroys those past count (last first).
void presetArrayResize(PresetArray& presets, int32_t count);
// Destroys the presets in slots from - 1 down to to.
void presetRangeDestroy(CAudioPreset** slots, int32_t from, int32_t to);
// Destroys every preset, frees a separate slot array and the name.
void presetBankRelease(CAudioPresetBank& bank);

// A list of owned banks (the editor's shared bank lists).
using PresetBankArray = CInlineArray<CAudioPresetBank*>;
// Releases and frees every bank, last first, then the slot array.
void presetBankArrayDestroy(PresetBankArray& banks);


} // namespace dax
