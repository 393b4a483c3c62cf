/*
 * Loads, stores and saves a numbered collection of layered pictures together with named number
 * ranges. Reading decompresses one payload block, then parses ranges and images out of it in
 * memory; the layers keep pointing into that block, so images and payload are swapped together and
 * destroyed images first. A read fills a temporary set and swaps it in only on success. Writing
 * gathers the same sequence in a buffer and compresses it as one record.
 */
#include "Other/ImageSet.h"

#include "Core/Streams/InputStream.h"
#include "Core/System/Log.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include <new>
#include <utility>

namespace dax {

namespace {

CImageLayer* newLayer()
{
    // Pool memory with placement new, so a layer is not to be released with a plain delete;
    // clearLayers hands layers to the array helper instead.
    return new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
}

} // namespace

// ---------------------------------------------------------------- CImage

CImage::~CImage()
{
    clearLayers();
}

void CImage::clearLayers()
{
    imageLayerArrayDestroyRange(layers.items, 0, layers.count);
    layers.count = 0;
}

ErrorChain* CImage::read(CInputStream& stream)
{
    clearLayers();
    int16_t count = 0;
    DAX_TRY(stream.read(&count, 2));
    if (count <= 0)
        return nullptr;
    // The loop below appends through count without growing the array, so room for all layers must
    // exist first.
    if (layers.capacity < count)
        layers.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        CImageLayer* layer = newLayer();
        // Stored and counted before it is read, so that clearLayers also destroys a layer whose
        // read fails halfway.
        layers[layers.count++] = layer;
        if (ErrorChain* e = layer->read(stream)) {
            clearLayers();
            return DAX_PASS_ERROR(e);
        }
    }
    return nullptr;
}

ErrorChain* CImage::write(COutputStream& stream) const
{
    const int16_t count = int16_t(layers.count);
    DAX_TRY(stream.write(&count, 2));
    for (int32_t i = 0; i < layers.count; ++i)
        DAX_TRY(layers[i]->write(stream));
    return nullptr;
}

// ---------------------------------------------------------------- CImageSet

CImageSet::~CImageSet()
{
    clear();
}

void CImageSet::clear()
{
    // Images go first: their layers point into the payload.
    for (int32_t i = images.count - 1; i >= 0; --i) {
        delete images[i];
        images[i] = nullptr;
    }
    images.count = 0;
    ranges.clear();
    delete payload;
    payload = nullptr;
}

void CImageSet::swapContent(CImageSet& other)
{
    std::swap(images, other.images);
    std::swap(ranges, other.ranges);
    std::swap(payload, other.payload);
}

ErrorChain* CImageSet::read(CInputStream& stream)
{
    CImageSet fresh;
    DAX_TRY(fresh.readContent(stream));
    // After the swap, fresh holds the previous content, and its destructor frees that on return.
    // On an early error return it frees the partial read instead.
    swapContent(fresh);
    return nullptr;
}

ErrorChain* CImageSet::readContent(CInputStream& stream)
{
    uint32_t version = 0;
    DAX_TRY(stream.read(&version, 4));
    if (version != kVersion)
        return DAX_NEW_ERROR("@daxstr_CImageSet_read_UnsupportedVersion Unsupported image set version %1.",
            strConstructFromInt64(version));
    // Owned by the set before it is filled, so a failed decompression leaves nothing to free here.
    payload = new ByteBuffer;
    DAX_TRY(stream.readCompressedDataLZQK(*payload, 0, kMaxPayloadBytes));

    // The size cast cannot overflow: the payload limit is 64 MiB (67108864), far below the int32
    // maximum.
    CMemoryReaderStatic in(payload->data, int32_t(payload->size));
    uint32_t rangeCount = 0;
    DAX_TRY(in.read(&rangeCount, 4));
    for (uint32_t i = 0; i < rangeCount; ++i) {
        CString name;
        int32_t ends[2] = {0, 0};
        DAX_TRY(in.readString(name));
        DAX_TRY(in.read(ends, 8));
        // A name that occurs twice in the stream yields one range, with the ends read last.
        CImageSetRange& range = findOrAddRange(name);
        range.first = ends[0];
        range.last = ends[1];
    }
    uint32_t imageCount = 0;
    DAX_TRY(in.read(&imageCount, 4));
    for (uint32_t i = 0; i < imageCount; ++i) {
        uint32_t number = 0;
        DAX_TRY(in.read(&number, 4));
        // Compared unsigned, so 0xFFFFFFFF is refused here rather than becoming -1 in the cast
        // below.
        if (number > uint32_t(kMaxImageNumber))
            return DAX_NEW_ERROR("@daxstr_CImageSet_read_BadImageNumber Image number %1 is outside 0 to %2.",
                strConstructFromInt64(int32_t(number)), strConstructFromInt(kMaxImageNumber));
        CImage* image = new CImage;
        // The image joins the set only after a good read; until then this function must delete it.
        if (ErrorChain* e = image->read(in)) {
            delete image;
            return DAX_PASS_ERROR(e);
        }
        setImage(int32_t(number), image);
    }
    return nullptr;
}

ErrorChain* CImageSet::write(COutputStream& stream)
{
    const uint32_t version = kVersion;
    DAX_TRY(stream.write(&version, 4));
    CWriteSeqBuffer out;
    const uint32_t rangeCount = uint32_t(ranges.count());
    out.write(&rangeCount, 4);
    for (ImageSetRangeMap::Node* n = ranges.first(); n; n = ImageSetRangeMap::next(n)) {
        DAX_TRY(out.writeString(n->key));
        const int32_t ends[2] = {n->value.first, n->value.last};
        out.write(ends, 8);
    }
    // The count precedes the images in the stream, so occupied slots are counted first. With
    // images at 0 and 5 only, it writes 2, then each image after its own number.
    uint32_t imageCount = 0;
    for (int32_t i = 0; i < images.count; ++i)
        imageCount += images[i] ? 1 : 0;
    out.write(&imageCount, 4);
    for (int32_t i = 0; i < images.count; ++i) {
        if (!images[i])
            continue;
        const uint32_t number = uint32_t(i);
        out.write(&number, 4);
        DAX_TRY(images[i]->write(out));
    }
    ByteBuffer block;
    out.moveToBuffer(block);
    DAX_TRY(stream.writeCompressedDataLZQK(block, 0));
    return nullptr;
}

const CImageSetRange* CImageSet::findRange(const CString& name) const
{
    const ImageSetRangeMap::Node* n = ranges.find(name);
    return n ? &n->value : nullptr;
}

int32_t CImageSet::findRangeIndex(const CString& name) const
{
    if (const CImageSetRange* range = findRange(name))
        return range->first;
    if (!name.isEmpty())
        writeLogLineF("Range not found <%s>", strConstructNarrowed(name).c_str());
    // Zero can also be a range's real first number; findRange tells the two cases apart.
    return 0;
}

CImageSetRange& CImageSet::findOrAddRange(const CString& name)
{
    return ranges.findOrInsert(name)->value;
}

void CImageSet::setImage(int32_t number, CImage* image)
{
    // Ownership passes to the set even when the number is refused, so the image is deleted here.
    if (number < 0) {
        delete image;
        return;
    }
    if (number >= images.count) {
        if (number >= images.capacity) {
            int32_t capacity = images.capacity;
            while (capacity <= number)
                capacity = inlineArrayGrownCapacity(capacity);
            images.resize(capacity);
        }
        // New slots must be null before the delete below reads one. With count 3 and number 5,
        // slots 3 to 5 are cleared and count becomes 6.
        for (int32_t i = images.count; i <= number; ++i)
            images[i] = nullptr;
        images.count = number + 1;
    }
    delete images[number];
    images[number] = image;
}

} // namespace dax
