#pragma once
// Input streams over a block of memory that they do not own.
// CMemoryReaderStatic is made over memory that outlives every reader (the
// embedded resources) and offers it for in-place decoding.
#include "Core/Streams/InputStream.h"

#include <cstdint>

namespace dax {

class CMemoryReader : public CPosInputStream {
public:
    CMemoryReader(const void* data, int32_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

    // Re-points the reader at another block, from its start (readers kept
    // by an object and aimed at each message it handles).
    void setData(const void* data, int32_t size)
    {
        m_data = static_cast<const uint8_t*>(data);
        m_size = size;
        m_position = 0;
    }

    ErrorChain* skip(int32_t count) override;
    ErrorChain* read(void* dest, int32_t count) override;
    // Never fails: count becomes the number of bytes left, when fewer.
    ErrorChain* readUpTo(void* dest, int32_t& count) override;

    ErrorChain* getPosition(int64_t& pos) override;
    // Moving to exactly the size is allowed.
    ErrorChain* setPosition(int64_t pos) override;
    ErrorChain* getSize(int64_t& size) override;

    const uint8_t* data() const { return m_data; }
    int32_t size() const { return m_size; }
    int32_t position() const { return m_position; }

protected:
    const uint8_t* m_data;
    int32_t m_size;
    int32_t m_position = 0;
};

class CMemoryReaderStatic : public CMemoryReader {
public:
    using CMemoryReader::CMemoryReader;

    // The unread bytes, or null at the end.
    const uint8_t* getMemoryPointer() override
    {
        return m_position < m_size ? m_data + m_position : nullptr;
    }
};

} // namespace dax
