/*
 * Stores, loads, copies and tests presets, each a name and a sorted map from parameter keys to
 * value blobs. save and load mirror each other field by field, so a change to one needs the same
 * change in the other. Loading from a resource goes through a temporary preset, while load works
 * in place. Blobs pass through undecoded except in checkValues and presetValueTest, which read
 * them through a temporary parameter storage. Errors travel up as chains, and a null chain means
 * success.
 */
#include "Audio/AudioPreset.h"

#include "Audio/AudioParamStorage.h"

#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/ResourceReader.h"

#include <utility>

namespace dax {

CAudioPreset::~CAudioPreset()
{
    presetValueMapDestroyNodes(values);
}

void CAudioPreset::clearValues()
{
    presetValueMapDestroyNodes(values);
}

void CAudioPreset::assign(const CAudioPreset& source)
{
    // Without this test the copy would read from the object it is writing to.
    if (this == &source)
        return;
    name = source.name;
    presetMapCopyNodes(values, source.values);
}

ErrorChain* CAudioPreset::save(COutputStream& stream) const
{
    if (ErrorChain* e = stream.writeString(name))
        return DAX_PASS_ERROR(e);
    const uint32_t count = uint32_t(values.count());
    if (ErrorChain* e = stream.write(&count, 4))
        return DAX_PASS_ERROR(e);
    // The count written above must match the pairs written here, because load relies on it to know
    // where the preset ends.
    for (PresetValueMap::Node* n = values.first(); n; n = PresetValueMap::next(n)) {
        if (ErrorChain* e = stream.writeString(n->key))
            return DAX_PASS_ERROR(e);
        if (ErrorChain* e = stream.writeRawData(n->value))
            return DAX_PASS_ERROR(e);
    }
    return nullptr;
}

ErrorChain* CAudioPreset::load(CInputStream& stream)
{
    // Keys absent from the stream must not survive, as a bank loads into presets that already hold
    // values.
    clearValues();
    if (ErrorChain* e = stream.readString(name))
        return DAX_PASS_ERROR(e);
    int32_t count = 0;
    if (ErrorChain* e = stream.read(&count, 4))
        return DAX_PASS_ERROR(e);
    // The count only bounds the loop: nothing is sized from it, so a corrupt
    // count ends at the first missing byte instead of asking for memory.
    CString key;
    // A zero or negative count reads no pairs and leaves an empty preset without an error.
    for (int32_t i = 0; i < count; ++i) {
        if (ErrorChain* e = stream.readString(key))
            return DAX_PASS_ERROR(e);
        // A key stored twice keeps its later blob.
        PresetValueMap::Node* entry = presetMapFindOrInsert(values, key);
        if (ErrorChain* e = stream.readRawData(entry->value))
            return DAX_PASS_ERROR(e);
    }
    return nullptr;
}

ErrorChain* CAudioPreset::loadFromResource(const CString& resourceName)
{
    ByteBuffer bytes;
    if (ErrorChain* e = readResourceRecord(resourceName, kPresetRecordId, bytes))
        return DAX_PASS_ERROR(e);
    // Read into a temporary so that a record whose content is damaged
    // leaves this preset as it was.
    CAudioPreset loaded;
    CMemoryReader memory(bytes.data, int32_t(bytes.size));
    if (ErrorChain* e = loaded.load(memory))
        return DAX_PASS_ERROR(e);
    // The old name and nodes move into the temporary, whose destructor frees them.
    std::swap(name, loaded.name);
    std::swap(values.head, loaded.values.head);
    return nullptr;
}

bool CAudioPreset::isApplicable(bool msAvailable, bool sidechainAvailable) const
{
    // The routing parameters, present in presets of the registry whose
    // hierarchy holds them.
    PresetValueMap::Node* msPairs = values.find("ms-pairs");
    PresetValueMap::Node* sidechain = values.find("sidechain");
    PresetValueMap::Node* sidechainMute = values.find("sidechain-mute");
    // A missing key counts as not using the feature, so a preset without these three parameters is
    // applicable everywhere.
    const bool usesMidSide = msPairs && presetValueTest(msPairs->value, 0);
    const bool usesSidechain = (sidechain && presetValueTest(sidechain->value, 1)) ||
                               (sidechainMute && presetValueTest(sidechainMute->value, 2));
    return (!usesMidSide || msAvailable) && (!usesSidechain || sidechainAvailable);
}

ErrorChain* CAudioPreset::checkValues() const
{
    // Failures are collected instead of ending the loop, so one call reports all unreadable
    // values.
    ErrorChain* failure = nullptr;
    for (PresetValueMap::Node* n = values.first(); n; n = PresetValueMap::next(n)) {
        CMemoryReader reader(n->value.data, int32_t(n->value.size));
        CString definitionName;
        // The stored values name their element size and data type after
        // their version; they are read in that format.
        int32_t head[3] = {0, 0, 0};
        ErrorChain* e = reader.readString(definitionName);
        // The header is only peeked at: the storage needs its format before loading, but load
        // expects to read from the version onwards. The reader therefore returns to this position.
        const int32_t start = reader.position();
        if (!e)
            e = reader.read(head, sizeof head);
        if (!e)
            e = reader.setPosition(start);
        if (!e) {
            CAudioParamStorage storage;
            // head[0] is the version; head[1] gives the element size and head[2] the data type.
            storage.reset(head[1], head[2], false, false);
            e = storage.load(reader);
        }
        if (e)
            failure = appendErrorChain(
                failure, DAX_ADD_ERROR(e, "@daxstr_CAudioPreset_checkValues_ValueError The stored value of %1 does "
                                          "not read.",
                                       n->key));
    }
    return failure;
}

bool presetValueTest(const ByteBuffer& blob, int32_t mode)
{
    CAudioParamStorage storage;
    // The format is fixed here, unlike in checkValues, because the routing values are single
    // floats.
    storage.reset(1, kParamDataFloat, false, false);
    CMemoryReader reader(blob.data, int32_t(blob.size));
    CString definitionName;
    ErrorChain* e = reader.readString(definitionName);
    if (!e)
        e = storage.load(reader);
    // The error is used up here, so its chain has to be freed.
    if (e) {
        // A value that cannot be decoded needs nothing.
        freeErrorChain(e);
        return false;
    }
    // Only group 0 is tested, and it needs at least one element.
    if (!storage.isDefined || storage.groupCount < 1 || storage.getElementCount(0) < 1)
        return false;
    const double* v = storage.getGroup(0);
    const int32_t n = storage.getElementCount(0);
    for (int32_t i = 0; i < n; ++i) {
        const double r = paramRound(v[i]);
        // Mode 1 looks for a departure from the identity order: 0, 1, 2 gives false, while 0, 0, 2
        // gives true because element 1 is not 1. In the other modes 0, 0 gives false and 0, 1
        // gives true.
        if (mode == 1 ? r != double(i) : r != 0.0)
            return true;
    }
    return false;
}

PresetValueMap::Node* presetMapFindOrInsert(PresetValueMap& values, const CString& key)
{
    return values.findOrInsert(key);
}

void presetMapCopyNodes(PresetValueMap& target, const PresetValueMap& source)
{
    // Emptying the target would otherwise destroy the source before it is read.
    if (&target == &source)
        return;
    presetValueMapDestroyNodes(target);
    for (PresetValueMap::Node* n = source.first(); n; n = PresetValueMap::next(n)) {
        PresetValueMap::Node* copy = target.findOrInsert(n->key);
        // The bytes are copied into the new node, so the maps share no blob.
        byteBufAssign(copy->value, n->value.data, n->value.size);
    }
}

void presetValueMapDestroyNodes(PresetValueMap& values)
{
    values.clear();
}

} // namespace dax
