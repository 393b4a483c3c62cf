#pragma once
// What the fuzz targets share: the first input byte as a selector between
// the readers of one target, and a file in memory for readers that take a
// path or a file. Every target runs on one thread; nothing here is shared
// between processes.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Text/String.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace daxfuzz {

// The selector byte (0 for an empty input) and the bytes after it.
struct Split {
    uint8_t selector = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline Split splitSelector(const uint8_t* data, size_t size)
{
    Split s;
    if (size == 0)
        return s;
    s.selector = data[0];
    s.data = data + 1;
    s.size = size - 1;
    return s;
}

// The bytes as a framework block.
inline dax::ByteBuffer bufferOf(const uint8_t* data, size_t size)
{
    dax::ByteBuffer block(static_cast<uint32_t>(size));
    for (size_t i = 0; i < size; ++i)
        block.data[i] = data[i];
    return block;
}

// The bytes as a file that exists only in memory, under a path of
// /proc/self/fd (no disk and no name anybody else could choose).
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size)
    {
        m_fd = memfd_create("daxfuzz", 0);
        if (m_fd < 0)
            return;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(m_fd, data + done, size - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool ok() const { return m_fd >= 0; }
    dax::CString path() const { return dax::CString(m_path.c_str()); }

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace daxfuzz
