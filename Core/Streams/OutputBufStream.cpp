/*
 * Gathers small writes in one buffer and passes them to the target when the space runs out or on
 * flush. Raw writes fill the buffer to the last byte, while text goes through reserve, which may
 * send a buffer that is not quite full so that an encoded character stays in one piece. Bytes are
 * held only after open has set a target, which is why flush uses the target without a test. The
 * target is not owned and must outlive the held bytes.
 */
#include "Core/Streams/OutputBufStream.h"

#include "Core/System/ErrorChain.h"
#include "Core/Text/Utf8Char.h"

#include <cstring>

namespace dax {

COutputBufStream::~COutputBufStream()
{
    logAndFree(flush());
}

ErrorChain* COutputBufStream::open(COutputStream& target)
{
    if (m_used > 0)
        return DAX_NEW_ERROR("@daxstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream was not flushed.");
    m_target = &target;
    // A buffer from an earlier open is reused.
    if (m_buffer.size != uint32_t(kCapacity))
        byteBufAllocate(m_buffer, kCapacity);
    return nullptr;
}

// Writing before open has nowhere to go.
static ErrorChain* noTargetError()
{
    return DAX_NEW_ERROR("@daxstr_COutputBufStream_write_NoStream Output stream not specified.");
}

ErrorChain* COutputBufStream::write(const void* src, int32_t count)
{
    if (count <= 0)
        return nullptr;
    if (!m_target)
        return noTargetError();
    const auto* bytes = static_cast<const uint8_t*>(src);
    const int32_t capacity = int32_t(m_buffer.size);
    const int32_t free = capacity - m_used;
    if (count <= free) {
        std::memcpy(m_buffer.data + m_used, bytes, size_t(count));
        m_used += count;
        return nullptr;
    }
    // Top up the buffer so that the target gets a full block. With 30000 bytes held and 5000
    // coming, 2768 go in here and the other 2232 are held afterwards.
    std::memcpy(m_buffer.data + m_used, bytes, size_t(free));
    m_used = 0;
    if (ErrorChain* e = m_target->write(m_buffer.data, capacity))
        return DAX_PASS_ERROR(e);
    const int32_t rest = count - free;
    if (rest < capacity) {
        std::memcpy(m_buffer.data, bytes + free, size_t(rest));
        m_used = rest;
        return nullptr;
    }
    // A rest of a whole buffer or more goes straight to the target, in one write and without a
    // copy.
    if (ErrorChain* e = m_target->write(bytes + free, rest))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

ErrorChain* COutputBufStream::reserve(int32_t need)
{
    if (int32_t(m_buffer.size) - m_used >= need)
        return nullptr;
    if (!m_target)
        return noTargetError();
    const int32_t held = m_used;
    // Cleared before the write, so that after a failure neither a later flush nor the destructor
    // sends these bytes again.
    m_used = 0;
    if (ErrorChain* e = m_target->write(m_buffer.data, held))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

ErrorChain* COutputBufStream::writeText8(const char* text, bool withTerminator)
{
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); p && *p; ++p) {
        // Code points up to 255 take at most two UTF-8 bytes.
        DAX_TRY(reserve(2));
        m_used += utf8EncodeChar8(*p, m_buffer.data + m_used);
    }
    if (withTerminator) {
        DAX_TRY(reserve(1));
        m_buffer.data[m_used++] = 0;
    }
    return nullptr;
}

ErrorChain* COutputBufStream::writeText32(const char32_t* text, bool withTerminator)
{
    for (const char32_t* p = text; p && *p; ++p) {
        // Four bytes is the longest UTF-8 form.
        DAX_TRY(reserve(4));
        m_used += utf8EncodeChar32(*p, m_buffer.data + m_used);
    }
    if (withTerminator) {
        DAX_TRY(reserve(1));
        m_buffer.data[m_used++] = 0;
    }
    return nullptr;
}

ErrorChain* COutputBufStream::flush()
{
    if (m_used <= 0)
        return nullptr;
    const int32_t held = m_used;
    m_used = 0;
    if (ErrorChain* e = m_target->write(m_buffer.data, held))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

} // namespace dax
