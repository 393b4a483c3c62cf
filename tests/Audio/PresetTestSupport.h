/*
 * Turns objects, raw bytes and hand-built fields into byte vectors that tests can compare, alter
 * and put on disk. An object's save runs into a VectorOutput, whose bytes storedForm returns;
 * recordOf wraps such bytes in a compressed record, and writeFile puts them in a file.
 * saveRecordFile goes from object to file in one call and hands its errors to the caller. setBlob
 * and blobOf reach into the value map of a preset.
 */
#pragma once
// Helpers of the preset and bank tests: byte sinks, stored forms built by
// hand, records written to temporary files.
#include "Audio/AudioPresetBank.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/System/ErrorChain.h"
#include "Core/Streams/File.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "support/ErrorText.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace h13test {

using daxtest::messageOf;
using daxtest::str;

using Bytes = std::vector<uint8_t>;

class VectorOutput : public dax::COutputStream {
public:
    dax::ErrorChain* write(const void* src, int32_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(src);
        // A zero or negative count appends nothing; without the guard a negative one would form a
        // reversed range.
        if (count > 0)
            bytes.insert(bytes.end(), p, p + count);
        return nullptr;
    }
    Bytes bytes;
};

// Builds a stored form by hand.
struct ByteWriter {
    Bytes bytes;
    // Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    void u32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i))); }
    // The length counts bytes and no terminator follows: "ab" gives 02 00 00 00 61 62.
    void str(const std::string& s) { u32(uint32_t(s.size())); bytes.insert(bytes.end(), s.begin(), s.end()); }
    void raw(const Bytes& b) { u32(uint32_t(b.size())); bytes.insert(bytes.end(), b.begin(), b.end()); }
    // The bits are copied unchanged, then written low byte first: 1.0 gives six zero bytes, F0,
    // 3F.
    void f64(double d) { uint64_t v; std::memcpy(&v, &d, 8); for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(v >> (8 * i))); }
};

// Replaces the value of an existing key and creates a missing one.
inline void setBlob(dax::CAudioPreset& p, const char* key, const Bytes& blob)
{
    dax::PresetValueMap::Node* n = dax::presetMapFindOrInsert(p.values, key);
    dax::byteBufAssign(n->value, blob.data(), uint32_t(blob.size()));
}

// Returns a copy; a missing key and an empty value both give an empty vector.
inline Bytes blobOf(const dax::CAudioPreset& p, const char* key)
{
    dax::PresetValueMap::Node* n = p.values.find(key);
    if (!n)
        return {};
    return Bytes(n->value.data, n->value.data + n->value.size);
}

template <class T>
Bytes storedForm(const T& object)
{
    VectorOutput out;
    dax::ErrorChain* e = object.save(out);
    if (e)
        dax::freeErrorChain(e);
    return out.bytes;
}

// The stored form inside a compressed record with the given id.
inline Bytes recordOf(const Bytes& content, uint32_t id)
{
    dax::ByteBuffer block;
    dax::byteBufAssign(block, content.data(), uint32_t(content.size()));
    VectorOutput out;
    if (dax::ErrorChain* e = out.writeCompressedData(block, id))
        dax::freeErrorChain(e);
    return out.bytes;
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline Bytes readFile(const std::string& path)
{
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return b;
    int c;
    // The result stays an int until it is compared, so that a byte of 0xFF is not taken for EOF.
    while ((c = std::fgetc(f)) != EOF)
        b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

// Writes the object's record through the project's own file writer.
template <class T>
dax::ErrorChain* saveRecordFile(const T& object, const std::string& path, uint32_t id)
{
    dax::CWriteSeqBuffer seq;
    // The object is saved to memory first, so a failing save returns before the file is opened.
    if (dax::ErrorChain* e = object.save(seq))
        return e;
    dax::ByteBuffer block;
    seq.moveToBuffer(block);
    dax::CFileWriter file;
    if (dax::ErrorChain* e = file.open(path.c_str()))
        return e;
    if (dax::ErrorChain* e = file.writeCompressedData(block, id))
        return e;
    // Closing can fail too, so its result is the result of the whole call.
    return file.close();
}

} // namespace h13test
