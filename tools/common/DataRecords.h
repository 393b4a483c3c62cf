#pragma once
// What the build-time writers of default data (tools/factorybank,
// tools/palettegen) share: preset values in the form the parameter
// registries store them, and compressed record files as the application
// data stores and the bank loader read them. Header only: each tool links
// the dax library as a file and includes this.
#include "Audio/AudioParamStorage.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/File.h"
#include "Core/Text/String.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <string>

namespace datarecords {

// Writes elements (of the storage's element size; string and raw values are
// ids of pool items) as group g of the storage, replacing what it held.
// False when the storage refused them.
inline bool setGroupValues(dax::CAudioParamStorage& storage, int32_t group, const double* values, int32_t elements,
    const dax::CAudioParamData* pool)
{
    dax::CAudioParamUpdate u;
    u.group = group;
    u.elementOffset = 0;
    u.elementCount = elements;
    u.isReplacing = true;
    u.setFormat(storage);
    u.values = values;
    u.data = pool;
    storage.applyUpdate(u);
    return storage.getElementCount(group) == elements;
}

// The stored form of one preset value: the definition's name, then every
// group of the storage.
inline dax::ErrorChain* presetValueBlob(
    const dax::CString& definition, const dax::CAudioParamStorage& storage, dax::ByteBuffer& out)
{
    dax::CWriteSeqBuffer sink;
    DAX_TRY(sink.writeString(definition));
    DAX_TRY(storage.save(sink, -1));
    sink.moveToBuffer(out);
    return nullptr;
}

// Writes block as one compressed record with that id into the file at path.
inline dax::ErrorChain* writeRecordFile(const std::string& path, const dax::ByteBuffer& block, uint32_t recordId)
{
    dax::CFileWriter file;
    dax::ErrorChain* e = file.open(dax::CString(path.c_str()));
    if (!e)
        e = file.writeCompressedData(block, recordId);
    if (!e)
        e = file.flush();
    if (dax::ErrorChain* c = file.close(); c && !e)
        e = c;
    else if (c)
        dax::freeErrorChain(c);
    return e;
}

} // namespace datarecords
