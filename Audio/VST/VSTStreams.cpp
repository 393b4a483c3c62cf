/*
 * Forwards reads and writes to the host's stream, where read and write insist on the exact byte
 * count while readUpTo reports whatever arrived.
 */
#include "Audio/VST/VSTStreams.h"

#include "Core/System/ErrorChain.h"
#include "Core/Text/NumberText.h"
#include "pluginterfaces/base/ibstream.h"

namespace dax {

ErrorChain* CInputStreamVST::read(void* dest, int32_t count)
{
    if (count <= 0)
        return nullptr;
    Steinberg::int32 got = 0;
    if (!m_stream || m_stream->read(dest, count, &got) != Steinberg::kResultOk || got != count)
        return DAX_NEW_ERROR("@daxstr_CInputStreamVST_read_Short Host stream delivered %1 of %2 bytes.",
            strConstructFromInt(got), strConstructFromInt(count));
    return nullptr;
}

ErrorChain* CInputStreamVST::readUpTo(void* dest, int32_t& count)
{
    if (count <= 0) {
        count = 0;
        return nullptr;
    }
    Steinberg::int32 got = 0;
    // A null stream or a failed host call counts as zero bytes, not as an error.
    if (!m_stream || m_stream->read(dest, count, &got) != Steinberg::kResultOk)
        got = 0;
    // Keeps the result between 0 and the request whatever the host reports: for 100 bytes asked,
    // 120 becomes 100 and -1 becomes 0.
    count = got < 0 ? 0 : (got > count ? count : got);
    return nullptr;
}

ErrorChain* COutputStreamVST::write(const void* src, int32_t count)
{
    if (count <= 0)
        return nullptr;
    Steinberg::int32 written = 0;
    // The cast is needed because IBStream::write takes a non-const pointer.
    if (!m_stream || m_stream->write(const_cast<void*>(src), count, &written) != Steinberg::kResultOk ||
        written != count)
        return DAX_NEW_ERROR("@daxstr_COutputStreamVST_write_Short Host stream took %1 of %2 bytes.",
            strConstructFromInt(written), strConstructFromInt(count));
    return nullptr;
}

} // namespace dax
