#pragma once
// A preset: a name and one opaque value blob per parameter of one registry.
// The preset never interprets its blobs (apart from the routing test in
// isApplicable and the reading test in checkValues); filling them from
// parameters and applying them back is the registry's work.
//
// Name form: the owning registry's id, ':' and the name shown to the user.
// Keys: a parameter's full name without the registry's hierarchy prefix.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CInputStream;
class COutputStream;

// Record ids of the compressed records: a preset, a bank, a list of banks.
constexpr uint32_t kPresetRecordId = 0x73727061;   // "aprs"
constexpr uint32_t kBankRecordId = 0x6b6e6261;     // "abnk"
constexpr uint32_t kBankListRecordId = 0x74736c61; // "alst"

using PresetValueMap = CRBTree<CString, ByteBuffer, StringKeyOrder>;

class CAudioPreset : public CDaxMemAllocator {
public:
    CAudioPreset() = default;
    CAudioPreset(const CAudioPreset&) = delete;
    CAudioPreset& operator=(const CAudioPreset&) = delete;
    ~CAudioPreset();

    // The stored form: name, entry count, then each key and blob in
    // ascending key order. The first stream error ends the save.
    ErrorChain* save(COutputStream& stream) const;
    // Replaces the content by a stored form. On an error the preset keeps
    // what was read so far; callers that must not see that load into a
    // temporary preset first.
    ErrorChain* load(CInputStream& stream);
    // Reads an "aprs" record from the embedded resource of that exact name,
    // else from the file of that name. A failure leaves the preset as it was.
    ErrorChain* loadFromResource(const CString& resourceName);
    // False for a routing preset that needs mid/side pairs or side-chain
    // inputs that the caller says are not available.
    bool isApplicable(bool msAvailable, bool sidechainAvailable) const;
    // Whether every value reads whole as a stored value (a definition name,
    // then values in the format they name), as a file must before it is
    // taken; the error names the values that do not. Whether a value fits
    // its parameter is the registry's to tell.
    ErrorChain* checkValues() const;
    // Empties the values; the name stays.
    void clearValues();
    // Deep copy of another preset's name and values.
    void assign(const CAudioPreset& source);

    CString name;
    PresetValueMap values;
};

// The entry of key, created with an empty blob when missing.
PresetValueMap::Node* presetMapFindOrInsert(PresetValueMap& values, const CString& key);
// Makes target a deep copy of source.
void presetMapCopyNodes(PresetValueMap& target, const PresetValueMap& source);
// Frees every node with its key and blob.
void presetValueMapDestroyNodes(PresetValueMap& values);

// The routing test of one stored value (a definition name followed by a
// one-component number storage): mode 0 and 2, some element rounds to a
// value other than 0; mode 1, some element i rounds to a value other than i.
// A value that cannot be decoded passes no test.
bool presetValueTest(const ByteBuffer& blob, int32_t mode);

} // namespace dax
