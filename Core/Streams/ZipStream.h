#pragma once
// Streams that put zlib between a caller and another stream: CInputZipStream
// inflates what it reads from a source, COutputZipStream deflates what is
// written to it into a target (RFC 1950 wrapper, 32 KB window). zlib's own
// memory comes from the pooled allocator through its allocation hooks.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Memory/PoolAllocator.h"

#include <zlib.h>

namespace dax {

class CZipStream : public CDaxMemAllocator {
public:
    static constexpr int32_t kBufferBytes = 32768;

    CZipStream();
    virtual ~CZipStream() = default;

    // zlib's allocation hooks over the pooled allocator.
    static voidpf zlibAlloc(voidpf opaque, uInt items, uInt size);
    static void zlibFree(voidpf opaque, voidpf block);

protected:
    void installAllocationHooks();

    z_stream m_zs;
};

class CInputZipStream : public virtual CInputStream, public virtual CZipStream {
public:
    CInputZipStream();
    ~CInputZipStream() override;

    // Closes first; then reads ahead from source and starts inflating.
    ErrorChain* open(CInputStream& source);
    // Produces exactly count bytes.
    ErrorChain* read(void* dest, int32_t count) override;
    // Requires the compressed stream to end here: with no byte of output
    // left, and with its check value read and matched. A stream that ends
    // later or never fails.
    ErrorChain* readEnd();
    ErrorChain* close();
    bool isOpen() const { return m_source != nullptr; }

private:
    ErrorChain* fillInput();

    ByteBuffer m_buffer;
    CInputStream* m_source = nullptr;
};

class COutputZipStream : public virtual COutputStream, public virtual CZipStream {
public:
    COutputZipStream();
    // Closes (an error is logged and dropped); callers that need the result
    // call close() themselves.
    ~COutputZipStream() override;

    // Closes first (finishing into the old target); then starts deflating at
    // level into target.
    ErrorChain* open(COutputStream& target, int32_t level);
    ErrorChain* write(const void* src, int32_t count) override;
    // Finishes the zlib stream and writes the rest to the target.
    ErrorChain* close();
    bool isOpen() const { return m_target != nullptr; }

private:
    ByteBuffer m_buffer;
    COutputStream* m_target = nullptr;
};

} // namespace dax
