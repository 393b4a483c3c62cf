#include "Core/Streams/DataSet.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/File.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/OutputBufStream.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/WriteSeqBuffer.h"

namespace dax {

ErrorChain* CDataSet::loadResource(const CString& name)
{
    CResourceReader reader;
    DAX_TRY(reader.open(name));
    DAX_TRY(read(reader));
    return nullptr;
}

ErrorChain* CDataSet::loadFromBuffer(const ByteBuffer& block)
{
    CMemoryReader reader(block.data, int32_t(block.size));
    DAX_TRY(read(reader));
    return nullptr;
}

ErrorChain* CDataSet::saveToBuffer(ByteBuffer& block)
{
    CWriteSeqBuffer buffer;
    DAX_TRY(write(buffer));
    buffer.moveToBuffer(block);
    return nullptr;
}

ErrorChain* CDataSet::saveToFile(const CString& path)
{
    CFileWriter file;
    DAX_TRY(file.open(path, false));
    COutputBufStream buffered;
    DAX_TRY(buffered.open(file));
    ErrorChain* e = write(buffered);
    // The buffered bytes go out in every case, so that its destruction has
    // nothing left to write; the first failure is the one returned.
    ErrorChain* f = buffered.flush();
    if (e) {
        freeErrorChain(f);
        return DAX_PASS_ERROR(e);
    }
    if (f)
        return DAX_PASS_ERROR(f);
    DAX_TRY(file.close());
    return nullptr;
}

} // namespace dax
