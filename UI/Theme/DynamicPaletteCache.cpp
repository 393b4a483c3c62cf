// The palette cache: every colour record, inputs and finished ramps, kept in
// the product's application-data item "ui-palette-cache" between uses of
// the editor.
#include "UI/Theme/DynamicPalette.h"

#include "Core/App/AppData.h"
#include "Core/System/Log.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "UI/Theme/DynamicColorData.h"

#include <utility>

namespace dax {

namespace {

const char* const kCacheItem = "ui-palette-cache";

// The smallest stored record: an empty name and a record without colours.
constexpr int64_t kMinRecordBytes = 4 + CDynamicColorData::kFixedBytes;

using RecordMap = CStringKeyMap<CDynamicColorData*>;

} // namespace

void CDynamicPalette::readCache()
{
    ByteBuffer block;
    appDataLocal().loadItem(CString(kCacheItem), block, kCacheRecordId, false);
    if (block.size == 0)
        return;
    if (ErrorChain* e = readCacheData(block)) {
        // A damaged cache only costs time: the colours are computed afresh
        // and a whole cache is written at detach.
        e = createError(e, __FILE__, __LINE__, getFullName(),
            "@daxstr_CDynamicPalette_readCache_Damaged The palette cache is damaged; its records are "
            "dropped.");
        logAndFree(e);
        isCacheDirty = true;
    }
}

ErrorChain* CDynamicPalette::readCacheData(const ByteBuffer& block)
{
    CMemoryReader reader(block.data, int32_t(block.size));
    uint32_t version = 0;
    DAX_TRY(reader.read(&version, 4));
    if (version != kCacheVersion) {
        isCacheDirty = false;
        return nullptr;
    }
    int32_t count = 0;
    DAX_TRY(reader.read(&count, 4));
    if (count < 0 || int64_t(count) * kMinRecordBytes > reader.knownRemaining())
        return DAX_NEW_ERROR("@daxstr_CDynamicPalette_readCache_BadCount The palette cache announces %1 records "
                             "that its data cannot hold.",
            strConstructFromInt(count));
    // Read whole first; a damaged record leaves the palette's records as
    // they were.
    CStringList names;
    CInlineArray<CDynamicColorData*> records;
    ErrorChain* e = nullptr;
    for (int32_t i = 0; i < count && !e; ++i) {
        CString& name = strListAddNew(names);
        records.append(new CDynamicColorData);
        e = reader.readString(name);
        if (!e)
            e = records[i]->read(reader);
    }
    if (!e) {
        // In stored order, so a later record of a name wins; swapped into a
        // record already there, so a colour that uses it keeps a valid
        // pointer.
        for (int32_t i = 0; i < records.count; ++i) {
            auto* target = colorDataByName.findOrInsert(names[i]);
            if (!target->value)
                std::swap(target->value, records[i]);
            else
                target->value->swap(*records[i]);
        }
        isCacheDirty = false;
    }
    for (CDynamicColorData* record : records)
        delete record;
    if (e)
        return DAX_PASS_ERROR(e);
    return nullptr;
}

void CDynamicPalette::writeCacheData(ByteBuffer& out) const
{
    CWriteSeqBuffer body;
    uint32_t count = 0;
    for (auto* n = colorDataByName.first(); n; n = RecordMap::next(n)) {
        // Each record goes in whole or not at all: a half-written one would
        // shift every record after it.
        CWriteSeqBuffer one;
        ErrorChain* e = one.writeString(n->key);
        if (!e)
            e = n->value->write(one);
        ByteBuffer bytes;
        one.moveToBuffer(bytes);
        if (!e)
            e = body.write(bytes.data, int32_t(bytes.size));
        if (e) {
            e = createError(e, __FILE__, __LINE__, getFullName(),
                "@daxstr_CDynamicPalette_writeCache_LeftOut The colour '%1' is left out of the palette "
                "cache.",
                n->key);
            logAndFree(e);
            continue;
        }
        ++count;
    }
    ByteBuffer records;
    body.moveToBuffer(records);
    CWriteSeqBuffer w;
    const uint32_t version = kCacheVersion;
    ErrorChain* e = w.write(&version, 4);
    if (!e)
        e = w.write(&count, 4);
    if (!e)
        e = w.write(records.data, int32_t(records.size));
    if (e) {
        logAndFree(e);
    }
    w.moveToBuffer(out);
}

void CDynamicPalette::writeCache()
{
    if (!isCacheDirty)
        return;
    isCacheDirty = false;
    ByteBuffer block;
    writeCacheData(block);
    appDataLocal().saveItem(CString(kCacheItem), block, this, kCacheRecordId);
}

} // namespace dax
