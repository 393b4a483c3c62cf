/*
 * Runs zlib between a caller and another stream, with one 32768-byte buffer on the compressed
 * side. Reading refills that buffer from the source whenever zlib has used it up; writing passes
 * it to the target each time it is full, and close() sends the remainder. A non-null m_source or
 * m_target means that zlib holds live state, so each close() clears the pointer and ends that
 * state once. The source or target is only borrowed and must outlive the open stream.
 */
#include "Core/Streams/ZipStream.h"

#include "Core/System/ErrorChain.h"
#include "Core/Text/NumberText.h"

#include <cstring>

namespace dax {

namespace {

// zlib's message text, or empty when it left none.
CString zlibMessage(const z_stream& zs)
{
    return CString(zs.msg ? zs.msg : "");
}

} // namespace

// ---------------------------------------------------------------------------
// CZipStream

CZipStream::CZipStream()
{
    std::memset(&m_zs, 0, sizeof m_zs);
}

voidpf CZipStream::zlibAlloc(voidpf, uInt items, uInt size)
{
    // Computed in 64 bits: items x size must not wrap into a small block.
    const uint64_t n = uint64_t(items) * uint64_t(size);
    return poolAlloc(size_t(n));
}

void CZipStream::zlibFree(voidpf, voidpf block)
{
    if (block)
        freePoolBlock(block);
}

void CZipStream::installAllocationHooks()
{
    // The init calls allocate through these hooks, so they must be installed before inflateInit or
    // deflateInit2 runs.
    m_zs.zalloc = zlibAlloc;
    m_zs.zfree = zlibFree;
    m_zs.opaque = nullptr;
}

// ---------------------------------------------------------------------------
// CInputZipStream

CInputZipStream::CInputZipStream()
    : m_buffer(uint32_t(kBufferBytes))
{
}

CInputZipStream::~CInputZipStream()
{
    logAndFree(close());
}

ErrorChain* CInputZipStream::fillInput()
{
    // n goes in as the room available and comes back as the bytes obtained. Callers take an
    // avail_in of 0 after this as the end of the source. Since whole buffers are read ahead, the
    // source may end up positioned beyond the compressed data.
    int32_t n = kBufferBytes;
    DAX_TRY(m_source->readUpTo(m_buffer.data, n));
    m_zs.next_in = m_buffer.data;
    m_zs.avail_in = uInt(n > 0 ? n : 0);
    return nullptr;
}

ErrorChain* CInputZipStream::open(CInputStream& source)
{
    DAX_TRY(close());
    m_source = &source;
    installAllocationHooks();
    m_zs.next_in = nullptr;
    m_zs.avail_in = 0;
    m_zs.msg = nullptr;
    // zlib has no state yet, so m_source is cleared to keep close() from calling inflateEnd on it.
    // The same holds when inflateInit fails.
    if (ErrorChain* e = fillInput()) {
        m_source = nullptr;
        return DAX_PASS_ERROR(e);
    }
    const int r = inflateInit(&m_zs);
    if (r != Z_OK) {
        m_source = nullptr;
        return DAX_NEW_ERROR("@daxstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                             strConstructFromInt(r), zlibMessage(m_zs));
    }
    return nullptr;
}

ErrorChain* CInputZipStream::read(void* dest, int32_t count)
{
    if (!m_source)
        return DAX_NEW_ERROR("@daxstr_CInputZipStream_read_NoStream Input stream not specified.");
    if (count <= 0)
        return nullptr;
    m_zs.next_out = static_cast<Bytef*>(dest);
    m_zs.avail_out = uInt(count);
    // zlib keeps its place between calls, so one read may span several refills, and input left in
    // the buffer serves the next read.
    while (m_zs.avail_out > 0) {
        if (m_zs.avail_in == 0) {
            DAX_TRY(fillInput());
            if (m_zs.avail_in == 0)
                return DAX_NEW_ERROR("@daxstr_CInputZipStream_read_EOF Premature end of file.");
        }
        const int r = inflate(&m_zs, Z_SYNC_FLUSH);
        // Z_STREAM_END is accepted here because the data may end exactly with the last byte
        // requested; the check below rejects an earlier end.
        if (r != Z_OK && r != Z_STREAM_END)
            return DAX_NEW_ERROR("@daxstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                                 strConstructFromInt(r), zlibMessage(m_zs));
        // The compressed data ended before count bytes came out.
        if (r == Z_STREAM_END && m_zs.avail_out > 0)
            return DAX_NEW_ERROR("@daxstr_CInputZipStream_read_EOF Premature end of file.");
    }
    return nullptr;
}

ErrorChain* CInputZipStream::readEnd()
{
    if (!m_source)
        return DAX_NEW_ERROR("@daxstr_CInputZipStream_read_NoStream Input stream not specified.");
    // One byte of room: a stream that still has output is longer than its
    // reader was told. zlib checks the stream's check value before it
    // reports the end.
    uint8_t extra = 0;
    for (;;) {
        m_zs.next_out = &extra;
        m_zs.avail_out = 1;
        const int r = inflate(&m_zs, Z_SYNC_FLUSH);
        // The end counts only if the spare byte is still untouched. If zlib reports the end but
        // has filled that byte, the next test returns the too-long error.
        if (r == Z_STREAM_END && m_zs.avail_out == 1)
            return nullptr;
        if (m_zs.avail_out == 0)
            return DAX_NEW_ERROR("@daxstr_CInputZipStream_readEnd_TooLong The compressed data goes on past its "
                                 "stated size.");
        // zlib could make no progress for lack of input, which is not fatal: refill and try again.
        // Z_OK without output also loops, as zlib may have consumed input that yields no bytes.
        if (r == Z_BUF_ERROR && m_zs.avail_in == 0) {
            DAX_TRY(fillInput());
            if (m_zs.avail_in == 0)
                return DAX_NEW_ERROR("@daxstr_CInputZipStream_read_EOF Premature end of file.");
            continue;
        }
        if (r != Z_OK)
            return DAX_NEW_ERROR("@daxstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                                 strConstructFromInt(r), zlibMessage(m_zs));
    }
}

ErrorChain* CInputZipStream::close()
{
    if (!m_source)
        return nullptr;
    m_source = nullptr;
    const int r = inflateEnd(&m_zs);
    if (r != Z_OK)
        return DAX_NEW_ERROR("@daxstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
                             strConstructFromInt(r), zlibMessage(m_zs));
    return nullptr;
}

// ---------------------------------------------------------------------------
// COutputZipStream

COutputZipStream::COutputZipStream()
    : m_buffer(uint32_t(kBufferBytes))
{
}

COutputZipStream::~COutputZipStream()
{
    logAndFree(close());
}

ErrorChain* COutputZipStream::open(COutputStream& target, int32_t level)
{
    DAX_TRY(close());
    installAllocationHooks();
    m_zs.msg = nullptr;
    // Window bits of 15 give a window of 2^15 = 32768 bytes, and a positive value selects the zlib
    // header and trailer.
    const int r = deflateInit2(&m_zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (r != Z_OK)
        return DAX_NEW_ERROR("@daxstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                             strConstructFromInt(r), zlibMessage(m_zs));
    // Set only after zlib is initialised, so a failed open leaves the stream closed and close()
    // has nothing to end.
    m_target = &target;
    m_zs.next_in = nullptr;
    m_zs.avail_in = 0;
    m_zs.next_out = m_buffer.data;
    m_zs.avail_out = uInt(kBufferBytes);
    return nullptr;
}

ErrorChain* COutputZipStream::write(const void* src, int32_t count)
{
    if (!m_target)
        return DAX_NEW_ERROR("@daxstr_COutputZipStream_write_NoStream Output stream not specified.");
    if (count <= 0)
        return nullptr;
    m_zs.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    m_zs.avail_in = uInt(count);
    // Returning means that zlib has taken all the input, not that the target has it: compressed
    // bytes may wait in zlib or m_buffer until close().
    while (m_zs.avail_in > 0) {
        const int r = deflate(&m_zs, Z_NO_FLUSH);
        if (r != Z_OK)
            return DAX_NEW_ERROR("@daxstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).",
                                 strConstructFromInt(r), zlibMessage(m_zs));
        // Emptied at once, because deflate called with no output room returns Z_BUF_ERROR, which
        // the check above treats as a failure.
        if (m_zs.avail_out == 0) {
            DAX_TRY(m_target->write(m_buffer.data, kBufferBytes));
            m_zs.next_out = m_buffer.data;
            m_zs.avail_out = uInt(kBufferBytes);
        }
    }
    return nullptr;
}

ErrorChain* COutputZipStream::close()
{
    if (!m_target)
        return nullptr;
    COutputStream* target = m_target;
    // Cleared before anything can fail, so a second close(), such as the destructor's, does
    // nothing even after an error.
    m_target = nullptr;
    ErrorChain* error = nullptr;
    // Z_FINISH is repeated until zlib reports the end, since its pending output may exceed the
    // buffer. Each Z_OK with a full buffer sends 32768 bytes and makes room again.
    for (;;) {
        const int r = deflate(&m_zs, Z_FINISH);
        if (r == Z_OK) {
            if (m_zs.avail_out == 0) {
                if ((error = target->write(m_buffer.data, kBufferBytes)))
                    break;
                m_zs.next_out = m_buffer.data;
                m_zs.avail_out = uInt(kBufferBytes);
            }
            continue;
        }
        if (r == Z_STREAM_END) {
            // Only the filled part is sent: with avail_out at 32000, that is 768 bytes.
            error = target->write(m_buffer.data, kBufferBytes - int32_t(m_zs.avail_out));
            break;
        }
        error = DAX_NEW_ERROR("@daxstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
                              strConstructFromInt(r), zlibMessage(m_zs));
        break;
    }
    // Runs after a failure too, so zlib's memory is released on every path. An earlier error takes
    // precedence over the result of deflateEnd, which also complains when a stream is ended
    // unfinished.
    const int r = deflateEnd(&m_zs);
    if (error)
        return DAX_PASS_ERROR(error);
    if (r != Z_OK)
        return DAX_NEW_ERROR("@daxstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                             strConstructFromInt(r), zlibMessage(m_zs));
    return nullptr;
}

} // namespace dax
