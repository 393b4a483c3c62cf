#pragma once
// Helpers shared by the stream tests: byte sinks and sources, and reading
// the message line of an error chain.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Text/String.h"
#include "support/ErrorText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dax::test {

using daxtest::messageOf;
using daxtest::str;

using Bytes = std::vector<uint8_t>;

// An output stream that collects its bytes, counts its write calls and can
// be told to fail after a number of bytes.
class VectorOutput : public COutputStream {
public:
    ErrorChain* write(const void* src, int32_t count) override
    {
        ++writes;
        if (count > 0 && int64_t(bytes.size()) + count > failAfter)
            return DAX_NEW_ERROR("@daxstr_Test_write_Full Test sink is full.");
        const auto* p = static_cast<const uint8_t*>(src);
        if (count > 0)
            bytes.insert(bytes.end(), p, p + count);
        return nullptr;
    }
    Bytes bytes;
    int32_t writes = 0;
    int64_t failAfter = INT64_MAX;
};

// An input stream without a position over a copy of some bytes; readUpTo
// hands out at most `chunk` bytes a call, as a pipe would.
class ChunkedInput : public CInputStream {
public:
    explicit ChunkedInput(Bytes data, int32_t chunk = 1 << 30) : data(std::move(data)), chunk(chunk) {}
    ErrorChain* read(void* dest, int32_t count) override
    {
        if (count <= 0)
            return nullptr;
        if (pos + size_t(count) > data.size())
            return DAX_NEW_ERROR("@daxstr_Test_read_EOF Test source ended.");
        std::memcpy(dest, data.data() + pos, size_t(count));
        pos += size_t(count);
        return nullptr;
    }
    ErrorChain* readUpTo(void* dest, int32_t& count) override
    {
        size_t n = std::min({size_t(count > 0 ? count : 0), data.size() - pos, size_t(chunk)});
        std::memcpy(dest, data.data() + pos, n);
        pos += n;
        count = int32_t(n);
        return nullptr;
    }
    Bytes data;
    size_t pos = 0;
    int32_t chunk;
};

inline Bytes le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace dax::test
