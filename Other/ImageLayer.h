#pragma once
// CImageLayer: one layer of an image, a small raster of 1, 2 or 4 bytes per
// pixel made for one display scale, placed at an offset inside its image and
// tinted through one colour of the view's colour table. Before it can be
// drawn its pixels are coded into alpha runs (AlphaRunData), so that drawing
// skips transparent pixels unseen, fills one-colour runs, copies opaque runs
// and blends only the translucent ones.
//
// AlphaRunData, little-endian, unaligned:
//   u16 row count; u32 per row: offset of the row's first run from byte 0,
//   0 for a row without runs; then the runs of every row in order.
// A run is a header (one byte for up to 31 pixels: code in bits 0-1, 0 in
// bit 2, length in bits 3-7; else a u16 with bit 2 set and the length in bits
// 3-15, never above 8191) and its bytes:
//   code 0, alpha 0..3: none;
//   code 1, alpha 4..253: per pixel B bytes (B = 1: alpha; 2: value, alpha;
//           4: colour bytes 2, 1, 0 of the source, alpha);
//   code 2, alpha 254..255: per pixel O bytes (O = 4 for B = 4 with alpha
//           255, else B - 1);
//   code 3, opaque and one colour: O bytes once.
//
// Stored form (inside an image set's payload), little-endian: i16 colour
// slot, f64 scale, i16 width, height, offsetX, offsetY, extraWidth,
// extraHeight, anchor, tintIndex, f64 advance, i16 bytesPerPixel, u8 isCoded,
// then a raw block (u32 count, bytes): raw pixels (rows of width x B bytes,
// B = 4 in the order blue, green, red, alpha) or AlphaRunData. Layers read
// from memory that outlives them point into it (externalData) instead of
// copying their bytes. A layer is checked when it is read, since drawing
// trusts the coded runs.
//
// Scaled copies: getScaled resamples a raw layer once per display scale
// (Other/ImageResampler.h) and keeps the coded copy in `copies` for the
// layer's life; one process-wide spin lock guards every layer's copies.
//
// Ownership: the layer owns `data` and every layer in `copies`, not
// `externalData` (bytes inside a loaded resource). Setup, coding, reading and
// clearing run on one thread; coded data is read by drawing threads without
// locks; getScaled may be called from any thread, several at once.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/ByteOrder.h"
#include "Core/System/ErrorChain.h"
#include "Core/Memory/InlineArray.h"

#include <cstdint>

namespace dax {

class CInputStream;
class COutputStream;

// Size and placement of a layer's copy at another scale; output pixel i of
// an axis samples the source at origin + i x step (pixel centres at whole
// numbers).
struct ScaledGeometry {
    int32_t width = 0, height = 0;
    int32_t offsetX = 0, offsetY = 0;
    double originX = 0.0, originY = 0.0;
    double step = 1.0;
};

class CImageLayer {
public:
    // Longest run of the coded form. Sides are held to kMaxSide so that the
    // row count fits its u16 and the coded bytes stay below 2 GB.
    static constexpr int32_t kMaxRunLength = 8191;
    static constexpr int32_t kMaxSide = 16384;
    // Sides of a scaled copy are cut to this, whatever scale is asked for.
    static constexpr int32_t kMaxScaledSide = 8192;

    CImageLayer() = default;
    CImageLayer(const CImageLayer&) = delete;
    CImageLayer& operator=(const CImageLayer&) = delete;
    // Destroys the copies, last first, then frees the data.
    ~CImageLayer();

    // Stores the layer's description; `data` is left for encodeAlphaRuns. A
    // negative tint index is computed from the pixels (of pixelBits bits
    // each). Sides are held to 0..kMaxSide.
    void setup(int32_t slot, int32_t layerWidth, int32_t layerHeight, int32_t layerOffsetX, int32_t layerOffsetY,
        double layerScale, double layerAdvance, int32_t layerExtraWidth, int32_t layerExtraHeight, int32_t anchorFlags,
        int32_t layerBytesPerPixel, int32_t tint, const uint8_t* pixels, int32_t pixelBits);
    // Codes width x height pixels of pixelBits bits into `data`. Alpha is byte
    // 0 of 8-bit pixels, byte 1 of 16-bit ones and byte 3 of 32-bit ones;
    // pixels of any other depth are opaque. Colour bytes the source pixel does
    // not have read as 0.
    void encodeAlphaRuns(const uint8_t* pixels, int32_t pixelBits);
    // Back to an empty layer of scale 1; `copies` and colorSlot stay.
    void clear();

    // Reads the stored form. The pixel bytes stay in place when the stream
    // is memory that outlives the layer (getMemoryPointer), else they are
    // copied into data. A layer that is not well formed (see checkStored) is
    // an error; on any error the layer is left as it was.
    ErrorChain* read(CInputStream& stream);
    // Writes the stored form, the pixel bytes from externalData or data.
    ErrorChain* write(COutputStream& stream) const;
    // Null when the stored fields and the count pixel bytes at bytes form a
    // layer that can be scaled and drawn safely: bytes per pixel 1, 2 or 4,
    // sides 0..kMaxSide, a finite scale above 0, isCoded 0 or 1; raw: count
    // = width x height x bytes per pixel; coded: the row table of height
    // rows inside the block, each row's runs inside it and covering the row
    // exactly.
    ErrorChain* checkStored(const uint8_t* bytes, uint32_t count) const;

    // The drawable copy for a display scale, owned by this layer: the layer
    // itself when it is coded; a coded copy resampled (or, at the layer's own
    // scale, only coded) on the first request and reused afterwards. A scale
    // that is not finite or not above 0 gets a shared empty coded layer.
    // Safe to call from several threads at once.
    CImageLayer* getScaled(double displayScale);
    // Size, offsets and sampling of the copy for displayScale.
    ScaledGeometry computeScaledGeometry(double displayScale) const;

    // The pixel bytes (raw or coded) and their count, wherever they are.
    const uint8_t* pixelBytes() const { return externalData ? externalData : data.data; }
    uint32_t pixelByteCount() const { return externalData ? externalBytes : data.size; }

    // The coded (or raw) bytes drawing reads.
    const uint8_t* codedBytes() const { return externalData ? externalData : data.data; }

    // When every row of the coded bytes is one opaque run (code 2 or 3)
    // across the whole width, each with a header of the same size: that
    // size (1 or 2), else 0. Drawing then takes each row's run from its
    // code alone, with no length to read or test. It is worked out from the
    // bytes themselves (findOpaqueRowRuns: by encodeAlphaRuns and read, or
    // by whoever places coded bytes by hand) and holds only for the bytes
    // it was found in.
    int32_t opaqueRowRunHeader() const
    {
        return opaqueRowsFound && opaqueRowsFound == codedBytes() ? opaqueRowHeader : 0;
    }
    // Works that out again from the coded bytes now held (pixelByteCount of
    // them, which need not have been checked: they are read with bounds).
    void findOpaqueRowRuns();

    double scale = 1.0;
    double invScale = 1.0;
    int32_t width = 0, height = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t extraWidth = 0, extraHeight = 0;
    int32_t anchor = 0;
    int32_t tintIndex = 128;
    double advance = 0.0;
    int32_t bytesPerPixel = 1;
    uint8_t isCoded = 0;
    ByteBuffer data;
    const uint8_t* externalData = nullptr;
    // Bytes at externalData (the stored block's count).
    uint32_t externalBytes = 0;
    CInlineArray<CImageLayer*> copies;
    int32_t colorSlot = 0;
    // See opaqueRowRunHeader: the coded bytes it was found in, and the
    // header size.
    const uint8_t* opaqueRowsFound = nullptr;
    int32_t opaqueRowHeader = 0;
};

// Destroys and frees layers[from .. to-1], last first.
void imageLayerArrayDestroyRange(CImageLayer** layers, int32_t first, int32_t end);

// The run header at p: length, code and header size.
struct AlphaRun {
    int32_t length;
    int32_t code;
    int32_t headerBytes;
};
inline AlphaRun readAlphaRunHeader(const uint8_t* header)
{
    if (header[0] & 4) {
        const int32_t h = loadU16LE(header);
        return AlphaRun {h >> 3, h & 3, 2};
    }
    return AlphaRun {header[0] >> 3, header[0] & 3, 1};
}

// The offset of row r's first run (0 when the row has none).
inline uint32_t alphaRunRowOffset(const uint8_t* coded, int32_t row)
{
    return loadU32LE(coded + 2 + 4 * row);
}

} // namespace dax
