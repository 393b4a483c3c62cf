/*
 * Turns a layer's raw pixels into alpha runs and manages the layer's plain state. setup stores the
 * sides and bytes per pixel that encodeAlphaRuns relies on, so it comes first. encodeAlphaRuns
 * reserves the row table, lets RowCoder append the runs row by row, fills the offsets in and ends
 * with findOpaqueRowRuns, which records whether every row is a single opaque run. That record is
 * tied to the address of the bytes, so code that replaces or releases them has to renew or drop
 * it.
 */
#include "Other/ImageLayer.h"

#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <cmath>
#include <cstring>
#include <new>

namespace dax {

namespace {

int32_t clampSide(int32_t v)
{
    return v < 0 ? 0 : v > CImageLayer::kMaxSide ? CImageLayer::kMaxSide : v;
}

// The index that stands for the whole layer when none is given.
int32_t representativeIndex(int32_t width, int32_t height, const uint8_t* pixels, int32_t pixelBits)
{
    if (pixelBits == 32) {
        if (width < 2 || height < 2 || !pixels)
            return 255;
        // Averages byte 0 of up to 6 x 6 pixels, leaving out row and column 0: a 4 x 10 layer uses
        // 3 x 6 pixels.
        const int32_t nx = width - 1 < 6 ? width - 1 : 6, ny = height - 1 < 6 ? height - 1 : 6;
        double sum = 0;
        for (int32_t y = 1; y <= ny; ++y) {
            for (int32_t x = 1; x <= nx; ++x)
                sum += pixels[(size_t(y) * width + x) * 4];
        }
        return int32_t(std::floor(sum / (nx * ny) + 0.5));
    }
    return int64_t(width) * height != 0 && pixels ? pixels[0] : 255;
}

// One source pixel as the coder sees it.
struct SourcePixel {
    int32_t cls; // 0 transparent, 1 translucent, 2 opaque
    uint8_t bytes[4]; // coded bytes: B = 1 alpha; 2 value, alpha; 4 colour 2, 1, 0, alpha
};

// Codes one row at a time and keeps no pixels: a run's length is found first, and writeRun then
// reads the source again for its bytes.
class RowCoder {
public:
    RowCoder(const uint8_t* pixels, int32_t pixelBits, int32_t bpp, int32_t width)
        : source(pixels), layerBytes(bpp), rowWidth(width)
    {
        sourceBytes = pixelBits > 0 ? pixelBits / 8 : 0;
        // -1 stands for a depth without alpha, whose pixels count as opaque.
        alphaAt = pixelBits == 8 ? 0 : pixelBits == 16 ? 1 : pixelBits == 32 ? 3 : -1;
        // 0 for one-byte layers, whose opaque runs are a header alone.
        opaqueBytes = bpp == 4 ? 4 : bpp - 1;
    }

    // Codes row r into out; false when the row is transparent throughout.
    bool codeRow(int32_t r, CWriteSeqBuffer& out)
    {
        rowStart = source + size_t(r) * rowWidth * sourceBytes;
        int32_t start = 0;
        while (start < rowWidth) {
            const SourcePixel first = pixel(start);
            int32_t end = start + 1;
            bool uniform = true;
            while (end < rowWidth && end - start < CImageLayer::kMaxRunLength) {
                const SourcePixel p = pixel(end);
                if (p.cls != first.cls)
                    break;
                // A colour change doesn't end an opaque run, it only rules out code 3: three red
                // pixels and a blue one become one code 2 run of 4.
                if (p.cls == 2 && !sameColour(p, first))
                    uniform = false;
                ++end;
            }
            const int32_t length = end - start;
            // Can hold only with start at 0, so nothing has been written for the row when false is
            // returned. A transparent row wider than 8191 is split and gets its runs written.
            if (first.cls == 0 && length == rowWidth)
                return false;
            writeRun(out, start, length, first.cls == 2 && uniform ? 3 : first.cls);
            start = end;
        }
        return true;
    }

private:
    uint8_t srcByte(int32_t x, int32_t i) const { return i < sourceBytes ? rowStart[size_t(x) * sourceBytes + i] : 0; }

    SourcePixel pixel(int32_t x) const
    {
        SourcePixel p {};
        const int32_t a = alphaAt >= 0 ? srcByte(x, alphaAt) : 255;
        p.cls = a <= 3 ? 0 : a <= 253 ? 1 : 2;
        if (layerBytes == 1) {
            p.bytes[0] = uint8_t(a);
        } else if (layerBytes == 2) {
            p.bytes[0] = srcByte(x, 0), p.bytes[1] = uint8_t(a);
        } else {
            p.bytes[0] = srcByte(x, 2), p.bytes[1] = srcByte(x, 1), p.bytes[2] = srcByte(x, 0);
            // Alpha 254 counts as opaque and is stored as 255.
            p.bytes[3] = p.cls == 2 ? 255 : uint8_t(a);
        }
        return p;
    }

    // Opaque pixels compare their value byte (B = 2) or colour bytes (B = 4);
    // every opaque pixel of B = 1 counts as the same.
    bool sameColour(const SourcePixel& a, const SourcePixel& b) const
    {
        if (layerBytes == 1)
            return true;
        return std::memcmp(a.bytes, b.bytes, layerBytes == 2 ? 1 : 3) == 0;
    }

    void writeRun(CWriteSeqBuffer& out, int32_t start, int32_t length, int32_t code)
    {
        uint8_t header[2];
        // 31 pixels of code 3 give 31 x 8 + 3 = 251, which still fits one byte with bit 2 clear.
        // In the long form 8191 pixels of code 3 give 65535, the most a u16 holds.
        if (length <= 31) {
            header[0] = uint8_t(length << 3 | code);
            out.write(header, 1);
        } else {
            storeU16LE(header, uint16_t(length << 3 | 4 | code));
            out.write(header, 2);
        }
        // The sequence buffer's writes never fail.
        if (code == 1) {
            for (int32_t x = start; x < start + length; ++x)
                out.write(pixel(x).bytes, layerBytes);
        } else if (code == 2 && opaqueBytes > 0) {
            for (int32_t x = start; x < start + length; ++x)
                out.write(pixel(x).bytes, opaqueBytes);
        } else if (code == 3 && opaqueBytes > 0) {
            out.write(pixel(start).bytes, opaqueBytes);
        }
    }

    const uint8_t* source;
    const uint8_t* rowStart = nullptr;
    int32_t layerBytes;
    int32_t rowWidth;
    int32_t sourceBytes;
    int32_t alphaAt;
    int32_t opaqueBytes;
};

} // namespace

// The layers must sit in pool blocks, since each is destroyed in place and its block freed. Null
// slots are skipped, and emptied ones become null.
void imageLayerArrayDestroyRange(CImageLayer** layers, int32_t first, int32_t end)
{
    for (int32_t i = end - 1; i >= first; --i) {
        if (CImageLayer* layer = layers[i]) {
            layer->~CImageLayer();
            freePoolBlock(layer);
            layers[i] = nullptr;
        }
    }
}

CImageLayer::~CImageLayer()
{
    imageLayerArrayDestroyRange(copies.items, 0, copies.count);
    copies.count = 0;
}

void CImageLayer::setup(int32_t slot, int32_t layerWidth, int32_t layerHeight, int32_t layerOffsetX,
    int32_t layerOffsetY, double layerScale, double layerAdvance, int32_t layerExtraWidth, int32_t layerExtraHeight,
    int32_t anchorFlags, int32_t layerBytesPerPixel, int32_t tint, const uint8_t* pixels, int32_t pixelBits)
{
    colorSlot = slot;
    width = clampSide(layerWidth);
    height = clampSide(layerHeight);
    offsetX = layerOffsetX, offsetY = layerOffsetY;
    scale = layerScale;
    // Needs a scale other than 0.
    invScale = 1.0 / layerScale;
    advance = layerAdvance;
    extraWidth = layerExtraWidth, extraHeight = layerExtraHeight;
    anchor = anchorFlags;
    bytesPerPixel = layerBytesPerPixel == 2 || layerBytesPerPixel == 4 ? layerBytesPerPixel : 1;
    isCoded = 0;
    opaqueRowsFound = nullptr;
    tintIndex = tint >= 0 ? tint : representativeIndex(width, height, pixels, pixelBits);
}

void CImageLayer::encodeAlphaRuns(const uint8_t* pixels, int32_t pixelBits)
{
    const int32_t tableBytes = height * 4 + 2;
    isCoded = 1;
    externalData = nullptr;
    externalBytes = 0;
    // No pixels still gives a coded layer: the row count and an offset of 0 for each row.
    if (width == 0 || height == 0 || !pixels) {
        byteBufAllocate(data, uint32_t(tableBytes));
        std::memset(data.data, 0, size_t(tableBytes));
        storeU16LE(data.data, uint16_t(height));
        findOpaqueRowRuns();
        return;
    }
    // The row offsets are known only as rows are coded: the table is written
    // as zeros first and filled in once the runs are in place.
    CWriteSeqBuffer* out = new CWriteSeqBuffer;
    uint8_t zeros[256] = {};
    for (int32_t left = tableBytes; left > 0; left -= int32_t(sizeof zeros))
        out->write(zeros, left < int32_t(sizeof zeros) ? left : int32_t(sizeof zeros));
    RowCoder coder(pixels, pixelBits, bytesPerPixel, width);
    uint32_t* offsets = static_cast<uint32_t*>(poolAlloc(size_t(height) * 4));
    for (int32_t r = 0; r < height; ++r) {
        // Taken before the row is coded, so it is where the row's first run will start. Real
        // offsets begin at tableBytes, which leaves 0 free to mean a row without runs.
        const uint32_t at = uint32_t(out->getSize());
        offsets[r] = coder.codeRow(r, *out) ? at : 0;
    }
    out->moveToBuffer(data);
    delete out;
    storeU16LE(data.data, uint16_t(height));
    for (int32_t r = 0; r < height; ++r)
        storeU32LE(data.data + 2 + 4 * r, offsets[r]);
    freePoolBlock(offsets);
    // Has to wait until the offsets are in the table, as it reads them from there.
    findOpaqueRowRuns();
}

void CImageLayer::findOpaqueRowRuns()
{
    // Cleared first, so that each early return below leaves opaqueRowRunHeader at 0.
    opaqueRowsFound = nullptr;
    opaqueRowHeader = 0;
    const uint8_t* bytes = codedBytes();
    const int64_t count = pixelByteCount(), table = 2 + 4 * int64_t(height);
    if (!isCoded || !bytes || width <= 0 || height <= 0 || count < table)
        return;
    const int64_t s = bytesPerPixel == 4 ? 4 : bytesPerPixel - 1;
    // Data bytes of an opaque run of the whole width: pixels or one value.
    const int64_t runData[2] = {int64_t(width) * s, s};
    int32_t header = 0;
    for (int32_t r = 0; r < height; ++r) {
        const int64_t at = alphaRunRowOffset(bytes, r);
        // An offset of 0 also fails here, so one row without runs is enough to end the search.
        if (at < table || at >= count)
            return;
        const int32_t size = bytes[at] & 4 ? 2 : 1;
        if (at + size > count || (header != 0 && size != header))
            return;
        const int32_t h = size == 2 ? int32_t(loadU16LE(bytes + at)) : bytes[at];
        // Code 2 picks runData[0] and code 3 runData[1]. A 20-pixel row of one colour at 4 bytes a
        // pixel has header 20 x 8 + 3 = 163 and needs 1 + 4 bytes; with mixed colours it needs 1 +
        // 80.
        if (h >> 3 != width || (h & 3) < 2 || at + size + runData[h & 1] > count)
            return;
        header = size;
    }
    opaqueRowsFound = bytes;
    opaqueRowHeader = header;
}

void CImageLayer::clear()
{
    scale = invScale = 1.0;
    width = height = offsetX = offsetY = extraWidth = extraHeight = anchor = 0;
    tintIndex = 128;
    advance = 0.0;
    bytesPerPixel = 1;
    isCoded = 0;
    externalData = nullptr;
    externalBytes = 0;
    byteBufRelease(data);
    // A later buffer may get the same address, and the old finding would then seem to hold for it.
    opaqueRowsFound = nullptr;
}

} // namespace dax
