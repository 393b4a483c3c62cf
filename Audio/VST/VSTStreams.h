#pragma once
// The framework's stream interfaces over a host's IBStream, made on the
// stack for one state call. Byte counts are checked: a read that delivers
// fewer bytes than asked, or a write the host does not take whole, is an
// error, so a state call never reports success with state lost.
//
// Threads: the thread of the state call (the host's main thread).
#include "Core/Streams/InputStream.h"
#include "Core/Streams/OutputStream.h"

namespace Steinberg {
class IBStream;
}

namespace dax {

class CInputStreamVST : public CInputStream {
public:
    explicit CInputStreamVST(Steinberg::IBStream* stream) : m_stream(stream) { }
    ErrorChain* read(void* dest, int32_t count) override;
    ErrorChain* readUpTo(void* dest, int32_t& count) override;

private:
    Steinberg::IBStream* m_stream;
};

class COutputStreamVST : public COutputStream {
public:
    explicit COutputStreamVST(Steinberg::IBStream* stream) : m_stream(stream) { }
    ErrorChain* write(const void* src, int32_t count) override;

private:
    Steinberg::IBStream* m_stream;
};

} // namespace dax
