/*
 * Builds the shared readers for strings and raw blocks on the one read method that a concrete
 * stream supplies. Those with a length prefix take a four-byte count, check it and then read that
 * many bytes. Where the stream is also a CPosStream, knownRemaining lets checkIncomingSize refuse
 * a count before memory is allocated for it. Errors are returned at once, so a failed call can
 * leave the stream partly advanced.
 */
#include "Core/Streams/InputStream.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/String.h"
#include "Core/Text/StringUtils.h"

namespace dax {

namespace {
constexpr int32_t kSkipChunk = 32768;
}

ErrorChain* CInputStream::skip(int32_t count)
{
    if (count < 1)
        return nullptr;
    ByteBuffer scratch(uint32_t(count < kSkipChunk ? count : kSkipChunk));
    int32_t left = count;
    while (left > 0) {
        // A count of 70000 is read as 32768, 32768 and 4464 bytes, all into the same scratch
        // buffer.
        const int32_t n = left < int32_t(scratch.size) ? left : int32_t(scratch.size);
        DAX_TRY(read(scratch.data, n));
        left -= n;
    }
    return nullptr;
}

ErrorChain* CInputStream::readUpTo(void* dest, int32_t& count)
{
    return read(dest, count);
}

ErrorChain* CInputStream::checkIncomingSize(uint32_t count, uint32_t maxRatio)
{
    if (count > ByteBuffer::kMaxSize)
        return DAX_NEW_ERROR("@daxstr_CInputStream_checkIncomingSize_TooLarge Size %1 read from the stream is 2 GB or more.",
                             strConstructFromInt64(count));
    if (maxRatio == 0)
        return nullptr;
    // Only streams with a position know how much is left; for the others the
    // read itself finds the end.
    const int64_t remaining = knownRemaining();
    // With 100 bytes left and a maxRatio of 4, a count of 400 passes and 401 is refused. The
    // 64-bit product keeps ordinary sizes from wrapping.
    if (remaining >= 0 && int64_t(count) > remaining * int64_t(maxRatio))
        return DAX_NEW_ERROR("@daxstr_CInputStream_checkIncomingSize_BeyondEnd Size %1 read from the stream does not fit the %2 bytes that remain.",
                             strConstructFromInt64(count), strConstructFromInt64(remaining));
    return nullptr;
}

int64_t CInputStream::knownRemaining()
{
    // CInputStream does not derive from CPosStream, so the cast has to look at the whole object at
    // run time.
    auto* positioned = dynamic_cast<CPosStream*>(this);
    if (!positioned)
        return -1;
    int64_t pos = 0, size = 0;
    // A stream that cannot tell (a pipe) is no error here: it just cannot
    // be checked ahead.
    if (ErrorChain* e = positioned->getPosition(pos)) {
        freeErrorChain(e);
        return -1;
    }
    if (ErrorChain* e = positioned->getSize(size)) {
        freeErrorChain(e);
        return -1;
    }
    // A position past the end gives 0, since a negative difference would be taken for "unknown".
    return size > pos ? size - pos : 0;
}

ErrorChain* CInputStream::readString(CString& str)
{
    str = "";
    uint32_t n = 0;
    DAX_TRY(read(&n, 4));
    // The signed view turns a count with its top bit set into a negative number, which is read as
    // an empty string, like 0.
    if (int32_t(n) <= 0)
        return nullptr;
    if (n > kMaxStringBytes)
        return DAX_NEW_ERROR("@daxstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
                             strConstructFromInt(int32_t(n)));
    ByteBuffer bytes(n);
    DAX_TRY(read(bytes.data, int32_t(n)));
    strAssignUtf8Len(str, bytes.data, int32_t(n));
    return nullptr;
}

ErrorChain* CInputStream::readStringStrict(CString& str)
{
    str = "";
    uint32_t n = 0;
    DAX_TRY(read(&n, 4));
    // Compared unsigned, so a count with its top bit set is refused here.
    if (n > kMaxStringBytes)
        return DAX_NEW_ERROR(
            "@daxstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
            strConstructFromInt64(n));
    if (n == 0)
        return nullptr;
    DAX_TRY(checkIncomingSize(n));
    ByteBuffer bytes(n);
    DAX_TRY(read(bytes.data, int32_t(n)));
    strAssignUtf8Len(str, bytes.data, int32_t(n));
    return nullptr;
}

ErrorChain* CInputStream::readFixedString(int32_t count, CString& str)
{
    str = "";
    if (count <= 0)
        return nullptr;
    strSetLength(str, count, false);
    DAX_TRY(read(str.chars8(), count));
    // The stream has moved by the full count wherever the text ends: for 8 bytes that start with
    // "abc" and a 0, len is 3.
    int32_t len = 0;
    while (len < count && str.chars8()[len] != 0)
        ++len;
    strSetLength(str, len, true);
    return nullptr;
}

ErrorChain* CInputStream::readRawData(ByteBuffer& block)
{
    uint32_t n = 0;
    DAX_TRY(read(&n, 4));
    DAX_TRY(checkIncomingSize(n));
    ByteBuffer incoming;
    if (knownRemaining() >= 0) {
        // The stream holds the n bytes (checked above).
        byteBufAllocate(incoming, n);
        DAX_TRY(read(incoming.data, int32_t(n)));
    } else {
        // A stream that cannot tell its size: the buffer grows as the bytes
        // arrive, so a false count asks for no more memory than the data
        // that is really there (twice at most).
        constexpr uint32_t kFirstPiece = 64u * 1024u;
        uint32_t have = 0;
        uint32_t capacity = n < kFirstPiece ? n : kFirstPiece;
        byteBufAllocate(incoming, capacity);
        while (have < n) {
            if (have == capacity) {
                // For n = 200000 the capacity goes 65536, 131072, 200000. Comparing n - capacity
                // with capacity avoids doubling past n, and with it any overflow.
                capacity = n - capacity < capacity ? n : capacity * 2;
                byteBufResize(incoming, int32_t(capacity));
            }
            const uint32_t piece = capacity - have;
            DAX_TRY(read(incoming.data + have, int32_t(piece)));
            have += piece;
        }
    }
    // Moved only after the whole read succeeded, so on failure block keeps its old content.
    block = std::move(incoming);
    return nullptr;
}

} // namespace dax
