// The stored form of an image layer: reading (with the checks that make a
// layer from outside safe to scale and draw) and writing.
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/ByteOrder.h"
#include "Core/Streams/InputStream.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "Other/ImageLayer.h"

#include <cmath>
#include <cstring>

namespace dax {

namespace {

// Bytes of the stored fields after the colour slot, up to and including
// isCoded.
constexpr int32_t kFieldBytes = 35;

// The stored fields, as read, before they are checked and taken over.
struct StoredFields {
    int32_t colorSlot, width, height, offsetX, offsetY, extraWidth, extraHeight, anchor, tintIndex, bytesPerPixel;
    double scale, advance;
    uint8_t isCoded;
};

int32_t i16At(const uint8_t* p)
{
    // The cast through int16_t carries the sign, so stored 0xFFFF reads as -1; a size with its top
    // bit set comes out negative and checkStored refuses it.
    return int16_t(loadU16LE(p));
}

double f64At(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// Fills every field but colorSlot, which read() takes from the stream beforehand. The offsets add
// up as 8 + 8 * 2 + 8 + 2 + 1 = 35 and must match encodeFields.
void decodeFields(const uint8_t* f, StoredFields& out)
{
    // f starts at the scale (stored offset 2).
    out.scale = f64At(f);
    out.width = i16At(f + 8), out.height = i16At(f + 10);
    out.offsetX = i16At(f + 12), out.offsetY = i16At(f + 14);
    out.extraWidth = i16At(f + 16), out.extraHeight = i16At(f + 18);
    out.anchor = i16At(f + 20), out.tintIndex = i16At(f + 22);
    out.advance = f64At(f + 24);
    out.bytesPerPixel = i16At(f + 32);
    out.isCoded = f[34];
}

// Mirror of decodeFields. The casts keep the low 16 bits, so an offset of -3 is stored as 0xFFFD
// and i16At gives -3 back.
void encodeFields(const CImageLayer& layer, uint8_t* f)
{
    std::memcpy(f, &layer.scale, 8);
    storeU16LE(f + 8, uint16_t(layer.width));
    storeU16LE(f + 10, uint16_t(layer.height));
    storeU16LE(f + 12, uint16_t(layer.offsetX));
    storeU16LE(f + 14, uint16_t(layer.offsetY));
    storeU16LE(f + 16, uint16_t(layer.extraWidth));
    storeU16LE(f + 18, uint16_t(layer.extraHeight));
    storeU16LE(f + 20, uint16_t(layer.anchor));
    storeU16LE(f + 22, uint16_t(layer.tintIndex));
    std::memcpy(f + 24, &layer.advance, 8);
    storeU16LE(f + 32, uint16_t(layer.bytesPerPixel));
    f[34] = layer.isCoded;
}

CString text(int64_t v)
{
    return strConstructFromInt64(v);
}

ErrorChain* badRun(int32_t row, const char* what)
{
    return DAX_NEW_ERROR("@daxstr_CImageLayerData_checkStored_BadRuns Coded row %1 of the layer %2.", text(row), what);
}

// The runs of one coded row, from offset on, must stay inside the block and
// cover exactly width pixels.
ErrorChain* checkRow(const uint8_t* bytes, uint32_t count, uint32_t offset, int32_t row, int32_t width, int32_t bpp)
{
    // Payload bytes by run code: code 0 has none, code 1 stores bpp bytes per pixel, code 2 the
    // same less one byte unless bpp is 4, and code 3 a single value for the whole run. With bpp 4,
    // five pixels take 20 bytes in code 1 but 4 in code 3.
    const int64_t perPixel[4] = {0, bpp, bpp == 4 ? 4 : bpp - 1, 0};
    const int64_t perRun[4] = {0, 0, 0, bpp == 4 ? 4 : bpp - 1};
    int64_t at = offset, covered = 0;
    // At least one run is read even when width is 0, and then just a run of length 0 passes. Runs
    // of length 0 still move at forward by their header, so the loop ends at the end of the data
    // at the latest.
    do {
        if (at >= count)
            return badRun(row, "runs past the end of its data");
        const uint8_t first = bytes[at];
        int64_t length, code;
        // Bit 2 picks the header size. 0x29 is a one-byte header for 5 pixels of code 1; the
        // two-byte word 0x0325 stands for 100 pixels of code 1. One byte reaches 31 pixels, two
        // reach 8191.
        if (first & 4) {
            if (at + 2 > count)
                return badRun(row, "runs past the end of its data");
            const int32_t h = loadU16LE(bytes + at);
            length = h >> 3, code = h & 3, at += 2;
        } else {
            length = first >> 3, code = first & 3, at += 1;
        }
        at += length * perPixel[code] + perRun[code];
        if (at > count)
            return badRun(row, "runs past the end of its data");
        covered += length;
    } while (covered < width);
    if (covered != width)
        return badRun(row, "covers more pixels than the layer is wide");
    return nullptr;
}

ErrorChain* checkCoded(const uint8_t* bytes, uint32_t count, int32_t width, int32_t height, int32_t bpp)
{
    // The block opens with a 2-byte row count and a 4-byte offset per row, 14 bytes for 3 rows.
    // Its length is tested before the count or an offset is read.
    const int64_t table = 2 + 4 * int64_t(height);
    if (count < table)
        return DAX_NEW_ERROR("@daxstr_CImageLayerData_checkStored_ShortTable Coded layer of %1 rows has only %2 bytes.",
            text(height), text(count));
    if (loadU16LE(bytes) != uint32_t(height))
        return DAX_NEW_ERROR("@daxstr_CImageLayerData_checkStored_RowCount Coded layer holds %1 rows, not %2.",
            text(loadU16LE(bytes)), text(height));
    for (int32_t r = 0; r < height; ++r) {
        const uint32_t offset = alphaRunRowOffset(bytes, r);
        // Offset 0 marks a row without runs; it can't be a real start, as the table lies there.
        if (offset == 0)
            continue;
        if (offset < table || offset >= count)
            return badRun(r, "starts outside its data");
        DAX_TRY(checkRow(bytes, count, offset, r, width, bpp));
    }
    return nullptr;
}

} // namespace

ErrorChain* CImageLayer::checkStored(const uint8_t* bytes, uint32_t count) const
{
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4)
        return DAX_NEW_ERROR("@daxstr_CImageLayerData_checkStored_BytesPerPixel Layer has %1 bytes per pixel.",
            text(bytesPerPixel));
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return DAX_NEW_ERROR("@daxstr_CImageLayerData_checkStored_Size Layer size %1 x %2 is not allowed.", text(width),
            text(height));
    // A zero scale would break the inverse that read() computes.
    if (!(std::isfinite(scale) && scale > 0.0))
        return DAX_NEW_ERROR("@daxstr_CImageLayerData_checkStored_Scale Layer scale is not a finite number above 0.");
    if (isCoded > 1)
        return DAX_NEW_ERROR("@daxstr_CImageLayerData_checkStored_Coding Layer coding %1 is unknown.", text(isCoded));
    if (isCoded)
        return checkCoded(bytes, count, width, height, bytesPerPixel);
    // Raw pixels must match to the byte: 10 x 4 pixels of 2 bytes need exactly 80. 64 bits keep
    // the product from overflowing.
    const int64_t expected = int64_t(width) * height * bytesPerPixel;
    if (int64_t(count) != expected)
        return DAX_NEW_ERROR("@daxstr_CImageLayerData_checkStored_RawSize Raw layer of %1 x %2 x %3 bytes holds %4 bytes.",
            text(width), text(height), text(bytesPerPixel), text(count));
    return nullptr;
}

ErrorChain* CImageLayer::read(CInputStream& stream)
{
    int16_t slot = 0;
    DAX_TRY(stream.read(&slot, 2));
    uint8_t f[kFieldBytes];
    DAX_TRY(stream.read(f, kFieldBytes));
    StoredFields in {};
    decodeFields(f, in);

    // The pixel block: left in place in memory that outlives the layer,
    // else read into a block of its own.
    const uint8_t* memory = stream.getMemoryPointer();
    ByteBuffer block;
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    if (memory) {
        DAX_TRY(stream.read(&count, 4));
        // Beyond 2 GB the count would turn negative as a skip count.
        if (count > ByteBuffer::kMaxSize)
            return DAX_NEW_ERROR("@daxstr_CImageLayerData_read_TooLarge Pixel block of %1 bytes is too large.",
                text(count));
        DAX_TRY(stream.skip(int32_t(count)));
        // memory was taken before the 4-byte count was read, so the pixels begin 4 bytes after it.
        bytes = memory + 4;
    } else {
        DAX_TRY(stream.readRawData(block));
        bytes = block.data;
        count = block.size;
    }

    // The checks run on a description of the new layer, so a refused layer
    // leaves this one untouched.
    CImageLayer probe;
    probe.width = in.width, probe.height = in.height;
    probe.scale = in.scale;
    probe.bytesPerPixel = in.bytesPerPixel;
    probe.isCoded = in.isCoded;
    DAX_TRY(probe.checkStored(bytes, count));

    // From here on no step can return an error, so the layer changes as a whole.
    colorSlot = slot;
    scale = in.scale;
    invScale = 1.0 / in.scale;
    width = in.width, height = in.height;
    offsetX = in.offsetX, offsetY = in.offsetY;
    extraWidth = in.extraWidth, extraHeight = in.extraHeight;
    anchor = in.anchor;
    tintIndex = in.tintIndex;
    advance = in.advance;
    bytesPerPixel = in.bytesPerPixel;
    isCoded = in.isCoded;
    // The pixels live either in data or behind externalData, so taking one clears the other. The
    // external block is merely pointed at.
    if (memory) {
        byteBufRelease(data);
        externalData = bytes;
        externalBytes = count;
    } else {
        data = static_cast<ByteBuffer&&>(block);
        externalData = nullptr;
        externalBytes = 0;
    }
    findOpaqueRowRuns();
    return nullptr;
}

// Writes what read() expects: 2 bytes of slot, 35 of fields, 4 of count and then the pixels, so 80
// pixel bytes make a record of 121. An empty layer ends after the count.
ErrorChain* CImageLayer::write(COutputStream& stream) const
{
    const int16_t slot = int16_t(colorSlot);
    DAX_TRY(stream.write(&slot, 2));
    uint8_t f[kFieldBytes];
    encodeFields(*this, f);
    DAX_TRY(stream.write(f, kFieldBytes));
    const uint32_t count = pixelByteCount();
    DAX_TRY(stream.write(&count, 4));
    if (count > 0)
        DAX_TRY(stream.write(pixelBytes(), int32_t(count)));
    return nullptr;
}

} // namespace dax
