#pragma once
// Image-set and font streams written byte by byte for tests, so that a test
// can give what the writer never makes: repeated numbers or names, odd
// versions, layers that are not well formed, payloads cut short. Also a
// resource table over such streams, for tests that load them by name.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/ResourceTable.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace daxtest {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& b, int32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void putU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void putF64(Bytes& b, double v)
{
    uint8_t raw[8];
    std::memcpy(raw, &v, 8);
    b.insert(b.end(), raw, raw + 8);
}

// One stored layer. count < 0 stores pixels.size() as the byte count.
struct LayerSpec {
    int32_t slot = 0;
    double scale = 2.0;
    int32_t width = 0, height = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t extraWidth = 0, extraHeight = 0;
    int32_t anchor = 0;
    int32_t tint = 255;
    double advance = 0.0;
    int32_t bytesPerPixel = 1;
    uint8_t coded = 0;
    Bytes pixels;
    int64_t count = -1;
};

// A raw layer of w x h pixels of bpp bytes, every byte set to fill.
inline LayerSpec rawLayer(int32_t w, int32_t h, int32_t bpp = 1, uint8_t fill = 200)
{
    LayerSpec l;
    l.width = w, l.height = h, l.bytesPerPixel = bpp;
    l.pixels.assign(size_t(w) * size_t(h) * size_t(bpp), fill);
    return l;
}

inline void putLayer(Bytes& b, const LayerSpec& l)
{
    putU16(b, l.slot);
    putF64(b, l.scale);
    putU16(b, l.width);
    putU16(b, l.height);
    putU16(b, l.offsetX);
    putU16(b, l.offsetY);
    putU16(b, l.extraWidth);
    putU16(b, l.extraHeight);
    putU16(b, l.anchor);
    putU16(b, l.tint);
    putF64(b, l.advance);
    putU16(b, l.bytesPerPixel);
    b.push_back(l.coded);
    putU32(b, uint32_t(l.count < 0 ? int64_t(l.pixels.size()) : l.count));
    b.insert(b.end(), l.pixels.begin(), l.pixels.end());
}

// layerCount < -32768 stores layers.size().
struct ImageSpec {
    uint32_t number = 0;
    std::vector<LayerSpec> layers;
    int32_t layerCount = -40000;
};

struct RangeSpec {
    std::string name;
    int32_t first = 0, last = -1;
};

inline Bytes payloadBytes(const std::vector<RangeSpec>& ranges, const std::vector<ImageSpec>& images)
{
    Bytes b;
    putU32(b, uint32_t(ranges.size()));
    for (const RangeSpec& r : ranges) {
        putU32(b, uint32_t(r.name.size()));
        b.insert(b.end(), r.name.begin(), r.name.end());
        putU32(b, uint32_t(r.first));
        putU32(b, uint32_t(r.last));
    }
    putU32(b, uint32_t(images.size()));
    for (const ImageSpec& i : images) {
        putU32(b, i.number);
        putU16(b, i.layerCount < -32768 ? int32_t(i.layers.size()) : i.layerCount);
        for (const LayerSpec& l : i.layers)
            putLayer(b, l);
    }
    return b;
}

// The bytes a COutputStream writer produced.
template <typename Write>
Bytes written(Write&& write)
{
    dax::CWriteSeqBuffer out;
    write(out);
    Bytes b(size_t(out.getSize()));
    if (!b.empty())
        out.copyTo(b.data());
    return b;
}

// The image-set stream: u32 version, then the payload as an LZQK record.
inline Bytes setStream(const Bytes& payload, uint32_t version = 1)
{
    return written([&](dax::CWriteSeqBuffer& out) {
        out.write(&version, 4);
        dax::ByteBuffer block;
        dax::byteBufAssign(block, payload.data(), uint32_t(payload.size()));
        dax::freeErrorChain(out.writeCompressedDataLZQK(block, 0));
    });
}

// The font stream: u32 font version, the set stream, the four metrics.
inline Bytes fontStream(const Bytes& set, const double metrics[4], uint32_t version = 1)
{
    Bytes b;
    putU32(b, version);
    b.insert(b.end(), set.begin(), set.end());
    for (int i = 0; i < 4; ++i)
        putF64(b, metrics[i]);
    return b;
}

// A resource table over streams, in the embedded form (u32 length, bytes).
// Keeps the bytes and names alive as long as it lives.
class TestResources {
public:
    void add(const std::string& name, const Bytes& content)
    {
        Bytes& blob = blobs.emplace_back();
        putU32(blob, uint32_t(content.size()));
        blob.insert(blob.end(), content.begin(), content.end());
        names.push_back(name);
    }
    // The table, ending with its null entry; valid until the next add.
    const dax::ResourceTableEntry* table()
    {
        entries.clear();
        for (size_t i = 0; i < blobs.size(); ++i)
            entries.push_back({blobs[i].data(), names[i].c_str()});
        entries.push_back({nullptr, ""});
        return entries.data();
    }

private:
    std::deque<Bytes> blobs;
    std::deque<std::string> names;
    std::vector<dax::ResourceTableEntry> entries;
};

} // namespace daxtest
