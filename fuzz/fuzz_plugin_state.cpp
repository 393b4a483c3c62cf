// The plug-in state as a host hands it back, loaded into a fresh instance
// of the wrapper fixture: an "aprs" state record read from a host stream
// (which cannot tell its size and may deliver fewer bytes than asked) or
// from memory, and the bank form (a preset or a bank record, with or without
// its 16-byte prefix). The selector byte picks the form. A load that
// succeeds is followed by one processed block, and the state saved then
// must load again into another instance and save to the same bytes.
//
// A state record ends in zlib's checksum, so bytes changed inside it almost
// never read: the custom mutator mostly changes the record's content and
// packs it again (with a head that matches), and otherwise the bytes as
// they stand, which reaches the record's own layer.
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/WrapperFixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// A host's stream over the bytes: no position or size, and reads of at most
// `piece` bytes at a time.
class HostStream : public dax::CInputStream {
public:
    HostStream(const uint8_t* data, size_t size, int32_t piece) : m_data(data), m_size(size), m_piece(piece) { }
    dax::ErrorChain* read(void* dest, int32_t count) override
    {
        uint8_t* to = static_cast<uint8_t*>(dest);
        while (count > 0) {
            int32_t got = count;
            DAX_TRY(readUpTo(to, got));
            if (got <= 0)
                return DAX_NEW_ERROR("Host stream ended early.");
            to += got;
            count -= got;
        }
        return nullptr;
    }
    dax::ErrorChain* readUpTo(void* dest, int32_t& count) override
    {
        if (count <= 0) {
            count = 0;
            return nullptr;
        }
        size_t n = size_t(count) < size_t(m_piece) ? size_t(count) : size_t(m_piece);
        n = n < m_size - m_pos ? n : m_size - m_pos;
        if (n)
            std::memcpy(dest, m_data + m_pos, n);
        m_pos += n;
        count = int32_t(n);
        return nullptr;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    int32_t m_piece;
};

[[noreturn]] void fault(const char* what, dax::ErrorChain* e)
{
    std::fprintf(stderr, "fuzz_plugin_state: %s%s%s\n", what, e ? ": " : "", e ? dax::errorChainText(e).c_str() : "");
    std::abort();
}

std::unique_ptr<daxfuzz::HostlessWrapper> instance()
{
    std::string error;
    std::unique_ptr<daxfuzz::HostlessWrapper> w(daxfuzz::makeWrapper(error));
    if (!w) {
        std::fprintf(stderr, "fuzz_plugin_state: the wrapper fixture does not load: %s\n", error.c_str());
        std::abort();
    }
    return w;
}

int formOf(uint8_t selector)
{
    return (selector & 7) % 6;
}

// The selector: bits 0-2 the form (0 a host stream, 1 memory, 2 and 3 the
// bank form of a preset, 4 and 5 of a bank, the odd ones with the prefix;
// 6 and 7 as 0 and 1), bits 3-7 the host stream's piece size.
dax::ErrorChain* load(dax::CAudioWrapper& w, uint8_t selector, const uint8_t* data, size_t size)
{
    const int form = formOf(selector);
    if (form == 0) {
        HostStream stream(data, size, int32_t(1 + (selector >> 3) * 257));
        return w.loadPresetState(stream);
    }
    if (form == 1) {
        dax::CMemoryReader reader(data, int32_t(size));
        return w.loadPresetState(reader);
    }
    return w.loadBankState(data, int32_t(size), form < 4, form % 2 == 1);
}

std::vector<uint8_t> savedState(dax::CAudioWrapper& w)
{
    dax::CWriteSeqBuffer out;
    if (dax::ErrorChain* e = w.savePresetState(out))
        fault("a loaded state does not save", e);
    dax::ByteBuffer b;
    out.moveToBuffer(b);
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

// One block of two channels through the loaded instance.
void runBlock(dax::CAudioWrapper& w)
{
    std::vector<float> in[2], out[2];
    void* ip[2];
    void* op[2];
    for (int c = 0; c < 2; ++c) {
        in[c].assign(64, 0.25f * float(c + 1));
        out[c].assign(64, 0.0f);
        ip[c] = in[c].data();
        op[c] = out[c].data();
    }
    w.setHostChannelCounts(2, 0, 2);
    w.applyFormatChange();
    w.processHostBlock(ip, op, 64);
}

// The record of an input: where its head starts (after the selector and
// any prefix), and its content if its zlib stream reads to exactly the
// stored size.
bool recordContent(const uint8_t* data, size_t size, size_t& head, std::vector<uint8_t>& content)
{
    if (size == 0)
        return false;
    const int form = formOf(data[0]);
    head = 1 + (form == 3 || form == 5 ? 16 : 0);
    if (size < head + 12)
        return false;
    uint32_t stored = 0;
    std::memcpy(&stored, data + head + 4, 4);
    if (stored > (4u << 20))
        return false;
    content.resize(stored);
    uLongf produced = stored;
    const int r = uncompress(content.data(), &produced, data + head + 12, uLong(size - head - 12));
    return r == Z_OK && produced == stored;
}

// Mutates a record's content and packs it again into data; 0 when it does
// not fit maxSize.
size_t mutateContent(uint8_t* data, size_t head, std::vector<uint8_t>& content, size_t maxSize, std::minstd_rand& rng)
{
    const size_t used = content.size();
    content.resize(used * 2 + 64);
    content.resize(LLVMFuzzerMutate(content.data(), used, content.size()));
    uLongf packedSize = compressBound(uLong(content.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, content.data(), uLong(content.size()), int(rng() % 10)) != Z_OK)
        return 0;
    if (head + 12 + packedSize > maxSize)
        return 0;
    const uint32_t stored = uint32_t(content.size());
    const uint32_t check = uint32_t(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(&stored), 4));
    std::memcpy(data + head + 4, &stored, 4);
    std::memcpy(data + head + 8, &check, 4);
    std::memcpy(data + head + 12, packed.data(), packedSize);
    return head + 12 + packedSize;
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand rng(seed);
    size_t head = 0;
    std::vector<uint8_t> content;
    if (rng() % 4 != 0 && recordContent(data, size, head, content))
        if (const size_t n = mutateContent(data, head, content, maxSize, rng))
            return n;
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const daxfuzz::Split in = daxfuzz::splitSelector(data, size);
    if (in.size > (8u << 20))
        return 0;
    std::unique_ptr<daxfuzz::HostlessWrapper> w = instance();
    if (dax::ErrorChain* e = load(*w, in.selector, in.data, in.size)) {
        dax::freeErrorChain(e);
        return 0;
    }
    runBlock(*w);
    const std::vector<uint8_t> first = savedState(*w);
    std::unique_ptr<daxfuzz::HostlessWrapper> again = instance();
    dax::CMemoryReader reader(first.data(), int32_t(first.size()));
    if (dax::ErrorChain* e = again->loadPresetState(reader))
        fault("a saved state does not load again", e);
    if (savedState(*again) != first)
        fault("a saved state loads as another", nullptr);
    return 0;
}
