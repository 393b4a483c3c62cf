#pragma once
// COutputBufStream: buffers writes to another output stream in 32768-byte
// steps. A caller that needs the result of the last write calls flush()
// before destruction.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/OutputStream.h"

#include <cstdint>

namespace dax {

class COutputBufStream : public COutputStream {
public:
    static constexpr int32_t kCapacity = 32768;

    COutputBufStream() = default;
    COutputBufStream(const COutputBufStream&) = delete;
    COutputBufStream& operator=(const COutputBufStream&) = delete;
    // Flushes; an error is logged and dropped.
    ~COutputBufStream() override;

    // Fails while bytes of an earlier target are still held.
    ErrorChain* open(COutputStream& target);
    ErrorChain* write(const void* src, int32_t count) override;
    ErrorChain* writeText8(const char* text, bool withTerminator) override;
    ErrorChain* writeText32(const char32_t* text, bool withTerminator) override;
    // Writes the held bytes to the target; they are dropped also on failure.
    ErrorChain* flush();

    int32_t used() const { return m_used; }

private:
    // Writes the held bytes when fewer than need are free.
    ErrorChain* reserve(int32_t need);

    COutputStream* m_target = nullptr;
    ByteBuffer m_buffer;
    int32_t m_used = 0;
};

} // namespace dax
