#pragma once
// Image sets: numbered images, each of one or more layers (CImageLayer), and
// named ranges of image numbers. Every picture of the editor comes from one;
// the embedded sets are made at build time (tools/imagesetgen) and loaded by
// the image-set objects of the shared definitions (UI/Resources/).
//
// Stream, little-endian: u32 version 1, then an LZQK record (id 0) whose
// payload is: u32 range count, each range as a string (u32 byte count, UTF-8)
// and u32 first, u32 last; u32 image count, each image as u32 number, i16
// layer count and the layers (Other/ImageLayer.h).
//
// A read goes into a fresh set that replaces this one's content only when
// the whole stream was good: a damaged stream, an unknown version or a layer
// that is not well formed leaves the set as it was. The layers of a read set
// point into its payload, which lives as long as the images.
//
// Ownership: the set owns its images, ranges and payload. Threads: read on
// the thread that loads the definitions; a loaded set is not changed, and
// drawing threads read it without locks (scaled copies of its layers have
// their own lock, Other/ImageLayer.h).
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/DataSet.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Other/ImageLayer.h"

#include <cstdint>

namespace dax {

// Both ends inclusive; last < first is an empty range.
struct CImageSetRange {
    int32_t first = 0;
    int32_t last = -1;
};

using ImageSetRangeMap = CRBTree<CString, CImageSetRange, StringKeyOrder>;

// One image: its layers, drawn in order. It has no name of its own.
class CImage : public CDaxMemAllocator {
public:
    CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    virtual ~CImage();

    // Replaces the layers with those of the stream (a count of 0 or less
    // gives none). On error the image holds no layers.
    ErrorChain* read(CInputStream& stream);
    ErrorChain* write(COutputStream& stream) const;
    // Destroys every layer.
    void clearLayers();

    int32_t layerCount() const { return layers.count; }
    CImageLayer* layer(int32_t index) const
    {
        return index >= 0 && index < layers.count ? layers[index] : nullptr;
    }

    CInlineArray<CImageLayer*> layers;
};

class CImageSet : public CDataSet {
public:
    // "imgs".
    static constexpr uint32_t kTypeCode = 0x73676D69;
    static constexpr uint32_t kVersion = 1;
    // Image numbers a stream may use.
    static constexpr int32_t kMaxImageNumber = 65535;
    // Largest payload a stream may announce.
    static constexpr uint32_t kMaxPayloadBytes = 64u << 20;

    CImageSet() = default;
    CImageSet(const CImageSet&) = delete;
    CImageSet& operator=(const CImageSet&) = delete;
    ~CImageSet() override;

    uint32_t getTypeCode() override { return kTypeCode; }
    ErrorChain* read(CInputStream& stream) override;
    ErrorChain* write(COutputStream& stream) override;

    // The first number of the range of that name; 0 when there is none (a
    // non-empty name that is missing is also logged).
    int32_t findRangeIndex(const CString& name) const;
    // The range of that name, or null.
    const CImageSetRange* findRange(const CString& name) const;
    // The range of that name, added empty when absent.
    CImageSetRange& findOrAddRange(const CString& name);
    // Stores an owned image at a number from 0 up, destroying one stored
    // there before; the array grows with null entries up to the number.
    void setImage(int32_t number, CImage* image);
    // Destroys every image (last number first), every range and the payload.
    void clear();

    // One more than the highest number that holds or held an image.
    int32_t imageCount() const { return images.count; }
    // The image at a number, or null (out of range or empty).
    CImage* imageAt(int32_t number) const
    {
        return number >= 0 && number < images.count ? images[number] : nullptr;
    }

    CInlineArray<CImage*> images;
    ImageSetRangeMap ranges;
    // The decompressed payload of the last read, where the layers' pixel
    // bytes lie; a block of its own, so that the set's content can move to
    // another set without the bytes moving.
    ByteBuffer* payload = nullptr;

protected:
    // Reads the stream's version and payload into this set, which is empty.
    ErrorChain* readContent(CInputStream& stream);
    // Exchanges images, ranges and payload with other.
    void swapContent(CImageSet& other);
};

} // namespace dax
