// Compressed records as stored files and resources hold them: the zlib form
// (presets, banks, application data) and the LZQK form. Selector bit 0
// picks the form, bit 1 a reader that can vouch for its size (the in-place
// path) or one that cannot.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/MemoryReader.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    // Records are read whatever their id: the id is the input's own.
    uint32_t id = 0;
    for (size_t i = 0; i < 4 && i < in.size; ++i)
        id |= uint32_t(in.data[i]) << (8 * i);
    dax::ByteBuffer block;
    dax::ErrorChain* e = nullptr;
    if (in.selector & 2) {
        dax::CMemoryReaderStatic reader(in.data, int32_t(in.size));
        e = (in.selector & 1) ? reader.readCompressedDataLZQK(block, id) : reader.readCompressedData(block, id);
    } else {
        dax::CMemoryReader reader(in.data, int32_t(in.size));
        e = (in.selector & 1) ? reader.readCompressedDataLZQK(block, id) : reader.readCompressedData(block, id);
    }
    dax::freeErrorChain(e);
    return 0;
}
