#pragma once
// Helpers of the audio file tests: a byte builder for files made in memory, a
// stream that pretends to be a huge file, and error-text access.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/String.h"
#include "Other/WaveFile.h"
#include "support/ErrorText.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavetest {

using daxtest::str;
// The message line of a chain (consumed); empty for null.
inline std::string message(dax::ErrorChain* e) { return daxtest::messageOf(e); }

using dax::ErrorChain;

// Builds a file byte by byte.
struct Bytes {
    std::vector<uint8_t> b;

    Bytes& raw(const void* p, size_t n)
    {
        const uint8_t* s = static_cast<const uint8_t*>(p);
        b.insert(b.end(), s, s + n);
        return *this;
    }
    Bytes& id(const char* four) { return raw(four, 4); }
    Bytes& zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& u8(uint8_t v) { return raw(&v, 1); }
    Bytes& le16(uint32_t v)
    {
        u8(uint8_t(v));
        return u8(uint8_t(v >> 8));
    }
    Bytes& le32(uint32_t v)
    {
        le16(v & 0xFFFF);
        return le16(v >> 16);
    }
    Bytes& le64(uint64_t v)
    {
        le32(uint32_t(v));
        return le32(uint32_t(v >> 32));
    }
    Bytes& be16(uint32_t v)
    {
        u8(uint8_t(v >> 8));
        return u8(uint8_t(v));
    }
    Bytes& be32(uint32_t v)
    {
        be16(v >> 16);
        return be16(v & 0xFFFF);
    }
    Bytes& text(const std::string& s) { return raw(s.data(), s.size()); }
    Bytes& guid(const dax::WaveGUID& g)
    {
        le32(g.data1).le16(g.data2).le16(g.data3);
        return raw(g.data4, 8);
    }
    Bytes& bytes(const Bytes& other) { return raw(other.b.data(), other.b.size()); }
    // A RIFF chunk: id, u32 size, body, pad byte when odd.
    Bytes& chunk(const char* four, const Bytes& body)
    {
        id(four).le32(uint32_t(body.size())).bytes(body);
        if (body.size() & 1) u8(0);
        return *this;
    }
    // An AIFF chunk: id, big-endian size, body, pad byte when odd.
    Bytes& aiffChunk(const char* four, const Bytes& body)
    {
        id(four).be32(uint32_t(body.size())).bytes(body);
        if (body.size() & 1) u8(0);
        return *this;
    }
    // A Wave64 chunk: GUID, u64 size with its 24 header bytes, body, padding to 8.
    Bytes& w64Chunk(const dax::WaveGUID& g, const Bytes& body)
    {
        guid(g).le64(body.size() + 24).bytes(body);
        zeros((8 - body.size() % 8) % 8);
        return *this;
    }
    size_t size() const { return b.size(); }
    void patchLe32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    }
};

// "fmt " body of a plain PCM (tag 1) or float (tag 3) format.
inline Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits)
{
    Bytes f;
    f.le16(tag).le16(channels).le32(rate).le32(rate * blockAlign).le16(blockAlign).le16(bits);
    return f;
}

inline Bytes extensibleFmtBody(uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits,
                               uint16_t validBits, uint32_t mask, const dax::WaveGUID& sub, uint16_t extSize = 22)
{
    Bytes f = fmtBody(0xFFFE, channels, rate, blockAlign, bits);
    f.le16(extSize).le16(validBits).le32(mask).guid(sub);
    return f;
}

// RIFF WAVE file around the given chunks.
inline Bytes riffWave(const Bytes& chunks, const char* magic = "RIFF")
{
    Bytes f;
    f.id(magic).le32(uint32_t(chunks.size() + 4)).id("WAVE").bytes(chunks);
    return f;
}

inline Bytes aiffFile(const Bytes& chunks, const char* form = "AIFF")
{
    Bytes f;
    f.id("FORM").be32(uint32_t(chunks.size() + 4)).id(form).bytes(chunks);
    return f;
}

inline Bytes wave64File(const Bytes& chunks)
{
    Bytes f;
    f.guid(dax::kWave64GuidRiff).le64(chunks.size() + 40).guid(dax::kWave64GuidWave).bytes(chunks);
    return f;
}

// COMM body; compression only for AIFC.
inline Bytes commBody(uint16_t channels, uint32_t frames, uint16_t bits, const uint8_t rate[10],
                      const char* compression = nullptr)
{
    Bytes c;
    c.be16(channels).be32(frames).be16(bits).raw(rate, 10);
    if (compression) c.id(compression).u8(0).u8(0);
    return c;
}

constexpr uint8_t kRate44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kRate96000[10] = {0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};

// A stream that looks like a file of `length` bytes: the given head, then a
// byte pattern (the low byte of each position) everywhere else. It lets the
// reader meet sizes beyond 4 GB without such a file.
class SparseStream : public dax::CPosInputStream {
public:
    SparseStream(std::vector<uint8_t> head, int64_t length) : m_head(std::move(head)), m_length(length) {}

    static uint8_t patternAt(int64_t pos) { return uint8_t(pos * 7 + (pos >> 8)); }

    ErrorChain* read(void* dest, int32_t count) override
    {
        if (count < 0 || m_pos + count > m_length) return DAX_NEW_ERROR("read beyond end");
        uint8_t* d = static_cast<uint8_t*>(dest);
        for (int32_t i = 0; i < count; ++i, ++m_pos)
            d[i] = m_pos < int64_t(m_head.size()) ? m_head[size_t(m_pos)] : patternAt(m_pos);
        return nullptr;
    }
    ErrorChain* skip(int32_t count) override { return setPosition(m_pos + count); }
    ErrorChain* getPosition(int64_t& pos) override
    {
        pos = m_pos;
        return nullptr;
    }
    ErrorChain* setPosition(int64_t pos) override
    {
        if (pos < 0 || pos > m_length) return DAX_NEW_ERROR("seek beyond end");
        m_pos = pos;
        return nullptr;
    }
    ErrorChain* getSize(int64_t& size) override
    {
        size = m_length;
        return nullptr;
    }

private:
    std::vector<uint8_t> m_head;
    int64_t m_length;
    int64_t m_pos = 0;
};

// Opens a file held in memory; the reader lives as long as the returned pair.
struct MemoryFile {
    std::vector<uint8_t> data;
    dax::CMemoryReader reader;
    explicit MemoryFile(const Bytes& b) : data(b.b), reader(data.data(), int32_t(data.size())) {}
};

inline std::string openMessage(dax::CWaveFile& wf, const Bytes& file)
{
    MemoryFile mem(file);
    return message(wf.openFile(&mem.reader));
}

} // namespace wavetest
