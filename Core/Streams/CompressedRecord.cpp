// Compressed records: a four-character id, the uncompressed size guarded by an
// Adler-32 head check, and the bytes compressed with zlib or LZQK.
//
// zlib form:  id, u32 size, u32 adler32(size bytes), zlib stream
// LZQK form:  id, u32 size, u32 packedSize, u32 adler32(8 size bytes),
//             packedSize bytes of LZQK stream
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/LZQK.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/ZipStream.h"

#include <cstring>
#include <zlib.h>

namespace dax {

namespace {

constexpr int32_t kRecordZlibLevel = 5;
// Deflate cannot expand data by more than this factor, so a zlib record's
// size beyond it is refused before its block is allocated.
constexpr uint32_t kZlibMaxRatio = 1032;

uint32_t headCheck(const void* bytes, uInt count)
{
    return uint32_t(adler32(adler32(0, nullptr, 0), static_cast<const Bytef*>(bytes), count));
}

CString signedText(uint32_t value)
{
    return strConstructFromInt(int32_t(value));
}

// An LZQK record whose size is at most this many times its packed bytes
// is decoded straight away; a larger ratio has its stream walked first.
// Ordinary data packs far below it, and a stream that packs further is
// mostly long references, which the walk passes quickly.
constexpr uint64_t kLZQKPlainRatio = 16;

// A pooled or big block freed at the end of the scope.
struct ScopedPoolBlock {
    explicit ScopedPoolBlock(size_t n) : bytes(static_cast<uint8_t*>(poolAlloc(n))) {}
    ~ScopedPoolBlock() { freePoolBlock(bytes); }
    ScopedPoolBlock(const ScopedPoolBlock&) = delete;
    ScopedPoolBlock& operator=(const ScopedPoolBlock&) = delete;
    uint8_t* bytes;
};

// Decodes an LZQK stream into out (size bytes), or with out null only finds
// the result decoding would give; the result is size on success.
int32_t decodeLZQKInto(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t size)
{
    if (int32_t(packedSize) < 0)
        return kLZQKBadArguments;
    if (packedSize == 0)
        return size == 0 ? 0 : kLZQKBadArguments;
    if (int32_t(size) <= 0 || packed == out)
        return kLZQKBadArguments;
    switch (packed[0] >> 4) {
    case 3:
        return out ? decodeLZQKFormat3(packed, out, int32_t(packedSize), int32_t(size))
                   : measureLZQKFormat3(packed, int32_t(packedSize), int32_t(size));
    case 2:
        return out ? decodeLZQKFormat2(packed, out, int32_t(packedSize), int32_t(size))
                   : measureLZQKFormat2(packed, int32_t(packedSize), int32_t(size));
    default:
        return kLZQKUnknownFormat;
    }
}

} // namespace

ErrorChain* COutputStream::writeCompressedData(const ByteBuffer& block, uint32_t id)
{
    uint32_t head[3] = {id, block.size, 0};
    head[2] = headCheck(&head[1], 4);
    DAX_TRY(write(head, sizeof head));
    COutputZipStream zip;
    DAX_TRY(zip.open(*this, kRecordZlibLevel));
    DAX_TRY(zip.write(block.data, int32_t(block.size)));
    DAX_TRY(zip.close());
    return nullptr;
}

ErrorChain* COutputStream::writeCompressedDataLZQK(const ByteBuffer& block, uint32_t id)
{
    DAX_TRY(write(&id, 4));
    const int64_t bound = lzqkBound(block.size);
    if (bound > 0x7FFFFFFF)
        return DAX_NEW_ERROR("@daxstr_COutputStream_writeCompressedDataLZQK_TooLarge Block of %1 bytes is too large for an LZQK record.",
                             strConstructFromInt64(block.size));
    ScopedPoolBlock packed{size_t(bound)};
    int32_t packedSize = 0;
    if (block.size > 0) {
        packedSize = encodeLZQK(block.data, int32_t(block.size), packed.bytes, bound);
        // A record with packedSize 0 for a non-empty block could never be read.
        if (packedSize <= 0)
            return DAX_NEW_ERROR("@daxstr_COutputStream_writeCompressedDataLZQK_NoMemory Not enough memory to compress %1 bytes.",
                                 strConstructFromInt64(block.size));
    }
    uint32_t head[3] = {block.size, uint32_t(packedSize), 0};
    head[2] = headCheck(head, 8);
    DAX_TRY(write(head, sizeof head));
    if (packedSize > 0)
        DAX_TRY(write(packed.bytes, packedSize));
    return nullptr;
}

ErrorChain* CInputStream::readCompressedData(ByteBuffer& block, uint32_t id)
{
    uint32_t readId = 0;
    DAX_TRY(read(&readId, 4));
    if (readId != id)
        return DAX_NEW_ERROR("@daxstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
                             signedText(id), signedText(readId));
    uint32_t head[2] = {0, 0}; // size, head check
    DAX_TRY(read(head, sizeof head));
    const uint32_t computed = headCheck(&head[0], 4);
    if (computed != head[1])
        return DAX_NEW_ERROR("@daxstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
                             signedText(head[1]), signedText(computed));
    DAX_TRY(checkIncomingSize(head[0], kZlibMaxRatio));
    byteBufAllocate(block, head[0]);
    CInputZipStream zip;
    DAX_TRY(zip.open(*this));
    DAX_TRY(zip.read(block.data, int32_t(block.size)));
    // Every record we write ends its stream right after the stated bytes;
    // only the end proves the stream's check value.
    DAX_TRY(zip.readEnd());
    DAX_TRY(zip.close());
    return nullptr;
}

ErrorChain* CInputStream::readCompressedDataLZQK(ByteBuffer& block, uint32_t id, uint32_t maxSize)
{
    uint32_t readId = 0;
    DAX_TRY(read(&readId, 4));
    if (readId != id)
        return DAX_NEW_ERROR("@daxstr_CInputStream_readCompressedDataLZQK_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
                             signedText(id), signedText(readId));
    uint32_t head[3] = {0, 0, 0}; // size, packedSize, head check
    DAX_TRY(read(head, sizeof head));
    const uint32_t size = head[0], packedSize = head[1];
    const uint32_t computed = headCheck(head, 8);
    if (computed != head[2])
        return DAX_NEW_ERROR("@daxstr_CInputStream_readCompressedDataLZQK_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
                             signedText(head[2]), signedText(computed));
    // Both sizes come from outside: refuse 2 GB or more, and packed bytes
    // that the stream does not hold, before anything is allocated.
    DAX_TRY(checkIncomingSize(size, 0));
    DAX_TRY(checkIncomingSize(packedSize));
    if (size > maxSize || int64_t(packedSize) > lzqkBound(maxSize))
        return DAX_NEW_ERROR("@daxstr_CInputStream_readCompressedDataLZQK_TooLarge Uncompressed size %1 is above the limit of %2 bytes.",
                             strConstructFromInt64(size), strConstructFromInt64(maxSize));
    auto invalidData = [&](int32_t result) {
        return DAX_NEW_ERROR("@daxstr_CInputStream_readCompressedDataLZQK_InvalidData2 Invalid uncompressed data (expected %1 bytes, read %2).",
                             signedText(size), strConstructFromInt(result));
    };
    if (packedSize == 0 && size != 0)
        return invalidData(kLZQKBadArguments);

    // The size is believed as far as the packed bytes, which are there, can
    // hold it: up to kLZQKPlainRatio bytes for each of them. A size beyond
    // that is taken only when the stream produces exactly that many bytes,
    // found by walking its blocks before the block is allocated.
    auto decode = [&](const uint8_t* packed) {
        if (uint64_t(size) > uint64_t(packedSize) * kLZQKPlainRatio) {
            const int32_t measured = decodeLZQKInto(packed, packedSize, nullptr, size);
            if (measured != int32_t(size))
                return measured;
        }
        byteBufAllocate(block, size);
        return decodeLZQKInto(packed, packedSize, block.data, size);
    };
    int32_t result;
    const uint8_t* memory = getMemoryPointer();
    // Decode in place only where the stream can vouch for packedSize bytes.
    if (memory && packedSize > 0 && knownRemaining() >= int64_t(packedSize)) {
        result = decode(memory);
        DAX_TRY(skip(int32_t(packedSize)));
    } else {
        ByteBuffer packed(packedSize);
        DAX_TRY(read(packed.data, int32_t(packedSize)));
        result = decode(packed.data);
    }
    if (result != int32_t(size))
        return invalidData(result);
    return nullptr;
}

} // namespace dax
