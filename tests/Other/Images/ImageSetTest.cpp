/*
 * Builds image set streams from small specs, reads them into a CImageSet and checks either the
 * resulting images, layers and ranges or the exact error text. Specs go through payloadBytes and
 * setStream into a byte stream, which readInto parses and turns into a message that is empty on
 * success. Failure tests first load a known set and afterwards check that it is still there, so a
 * refused stream must leave the target untouched. Other tests run the writer and compare its bytes
 * with the stream the helpers build. The last two read a bare layer record, without the set around
 * it.
 */
#include "Other/ImageSet.h"

#include "Core/Streams/MemoryReader.h"
#include "Core/ObjectTestSupport.h"
#include "support/ErrorText.h"
#include "support/ImageSetBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <limits>
#include <string>
#include <zlib.h>

using namespace dax;
using namespace daxtest;

namespace {

std::string readInto(CDataSet& set, const Bytes& stream)
{
    // The stream is often a temporary that dies after the calling statement, so nothing the set
    // keeps may point into these bytes. Tests that look at pixels afterwards rely on that.
    CMemoryReaderStatic in(stream.data(), int32_t(stream.size()));
    return messageOf(set.read(in));
}

Bytes setOf(const std::vector<RangeSpec>& ranges, const std::vector<ImageSpec>& images)
{
    return setStream(payloadBytes(ranges, images));
}

// The layer is one pixel high and its width acts as a fingerprint: tests give images different
// widths and check them to see which image ended up at a number.
ImageSpec image(uint32_t number, int32_t width, int32_t tag = 1)
{
    ImageSpec i;
    i.number = number;
    LayerSpec l = rawLayer(width, 1);
    l.slot = tag;
    i.layers.push_back(l);
    return i;
}

// A set holding one image at 9 with one range, to show what a failed read
// keeps.
void fillWithKnownContent(CImageSet& set)
{
    // An ASSERT inside a helper leaves only the helper, not the calling test, so a failure here is
    // reported but the test goes on.
    ASSERT_EQ(readInto(set, setOf({{"Kept", 9, 9}}, {image(9, 3)})), "");
}

void expectKnownContent(const CImageSet& set)
{
    // The count is the highest number plus one, so a single image at 9 gives 10 entries, 0 to 8
    // being null. Together with the range count of 1 this shows that nothing of the refused stream
    // was merged in.
    ASSERT_EQ(set.imageCount(), 10);
    ASSERT_NE(set.imageAt(9), nullptr);
    EXPECT_EQ(set.imageAt(9)->layer(0)->width, 3);
    ASSERT_NE(set.findRange("Kept"), nullptr);
    EXPECT_EQ(set.ranges.count(), 1);
}

// The bytes a set writes.
Bytes writtenBy(CDataSet& set)
{
    return written([&](CWriteSeqBuffer& out) { EXPECT_EQ(set.write(out), nullptr); });
}

} // namespace

TEST(ImageSet, TypeCodes)
{
    CImageSet set;
    EXPECT_EQ(set.getTypeCode(), 0x73676D69u);
    // The characters are 0x69, 0x6D, 0x67 and 0x73. Copied into a 32-bit value on a little-endian
    // machine they give 0x73676D69, so this second check depends on the byte order of the host.
    const char imgs[4] = {'i', 'm', 'g', 's'};
    uint32_t tag;
    std::memcpy(&tag, imgs, 4);
    EXPECT_EQ(set.getTypeCode(), tag);
}

TEST(ImageSet, NumbersLeaveNullEntries)
{
    CImageSet set;
    ASSERT_EQ(readInto(set, setOf({}, {image(1, 4), image(2, 5), image(5, 6)})), "");
    ASSERT_EQ(set.imageCount(), 6);
    for (int32_t n : {0, 3, 4})
        EXPECT_EQ(set.imageAt(n), nullptr) << n;
    EXPECT_EQ(set.imageAt(1)->layer(0)->width, 4);
    EXPECT_EQ(set.imageAt(2)->layer(0)->width, 5);
    EXPECT_EQ(set.imageAt(5)->layer(0)->width, 6);
    // With 6 entries and a capacity of 7, slot 6 is allocated but not in use. The lookup must
    // therefore go by the count, and must answer null for a negative number too.
    EXPECT_EQ(set.imageAt(6), nullptr);
    EXPECT_EQ(set.imageAt(-1), nullptr);
    // The array grows by the list rule: 1, 2, 4, 7.
    EXPECT_EQ(set.images.capacity, 7);
}

TEST(ImageSet, RepeatedNumbersAndNamesKeepTheLast)
{
    CImageSet set;
    // The second "A" replaces the bounds 1 to 2 with 3 to 4 instead of adding an entry, which
    // leaves two ranges. The second image 2 likewise replaces the one of width 4.
    ASSERT_EQ(readInto(set, setOf({{"A", 1, 2}, {"B", 5, 6}, {"A", 3, 4}}, {image(2, 4), image(2, 7)})), "");
    EXPECT_EQ(set.imageCount(), 3);
    EXPECT_EQ(set.imageAt(2)->layer(0)->width, 7);
    EXPECT_EQ(set.ranges.count(), 2);
    EXPECT_EQ(set.findRange("A")->first, 3);
    EXPECT_EQ(set.findRange("A")->last, 4);
}

TEST(ImageSet, EmptySetAndImagesWithoutLayers)
{
    CImageSet set;
    ASSERT_EQ(readInto(set, setOf({}, {})), "");
    EXPECT_EQ(set.imageCount(), 0);
    EXPECT_TRUE(set.ranges.isEmpty());

    ImageSpec none, negative;
    none.number = 0, none.layerCount = 0;
    negative.number = 1, negative.layerCount = -3;
    // The same set is read a second time. A layer count of -3 is taken as no layers, and both
    // images still exist as objects, unlike the null entries that skipped numbers leave.
    ASSERT_EQ(readInto(set, setOf({}, {none, negative})), "");
    ASSERT_EQ(set.imageCount(), 2);
    EXPECT_EQ(set.imageAt(0)->layerCount(), 0);
    EXPECT_EQ(set.imageAt(1)->layerCount(), 0);
}

TEST(ImageSet, RangeLookup)
{
    CImageSet withEmpty, withoutEmpty;
    ASSERT_EQ(readInto(withEmpty, setOf({{"", 1, 8}, {"Knob", 10, 20}}, {})), "");
    ASSERT_EQ(readInto(withoutEmpty, setOf({{"Knob", 10, 20}}, {})), "");
    struct Case {
        const CImageSet* set;
        const char* name;
        int32_t first;
        bool logged;
    };
    // The lookup returns the first image number of the range, not its position in the table. Names
    // are case-sensitive, and a missing name gives 0 and a log line, except for the empty name,
    // which gives 0 silently.
    const Case cases[] = {
        {&withEmpty, "", 1, false},
        {&withEmpty, "Knob", 10, false},
        {&withEmpty, "knob", 0, true},
        {&withEmpty, "Missing", 0, true},
        {&withoutEmpty, "", 0, false},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the lines of one lookup from being counted in the
        // next.
        LogCapture log;
        EXPECT_EQ(c.set->findRangeIndex(c.name), c.first) << c.name;
        if (c.logged)
            EXPECT_EQ(log.lines, (std::vector<std::string> {std::string("Range not found <") + c.name + ">"}));
        else
            EXPECT_TRUE(log.lines.empty()) << c.name;
    }
    // Once per call.
    LogCapture log;
    withEmpty.findRangeIndex("Missing");
    withEmpty.findRangeIndex("Missing");
    EXPECT_EQ(log.lines.size(), 2u);

    // A range made by name alone is empty.
    CImageSet set;
    const CImageSetRange& added = set.findOrAddRange("New");
    // Both bounds are inclusive, so 0 to -1 holds -1 - 0 + 1 = 0 images, while 0 to 0 would
    // already hold one.
    EXPECT_EQ(added.first, 0);
    EXPECT_EQ(added.last, -1);
}

TEST(ImageSet, NegativeOffsetsAndExtrasReadBack)
{
    ImageSpec glyph;
    glyph.number = 65;
    LayerSpec l = rawLayer(3, 2);
    // The value -300 does not fit a signed byte, so it shows that the offset is stored wider than
    // that and keeps its sign.
    l.offsetX = -5, l.offsetY = -300, l.extraWidth = -2, l.extraHeight = -1, l.tint = -1, l.anchor = 10;
    l.advance = 13.5;
    glyph.layers.push_back(l);
    CImageSet set;
    ASSERT_EQ(readInto(set, setOf({}, {glyph})), "");
    const CImageLayer& layer = *set.imageAt(65)->layer(0);
    EXPECT_EQ(layer.offsetX, -5);
    EXPECT_EQ(layer.offsetY, -300);
    EXPECT_EQ(layer.extraWidth, -2);
    EXPECT_EQ(layer.extraHeight, -1);
    EXPECT_EQ(layer.tintIndex, -1);
    EXPECT_EQ(layer.anchor, 10);
    EXPECT_EQ(layer.advance, 13.5);
    EXPECT_EQ(layer.scale, 2.0);
    // The inverse is not set in the spec: it follows from the scale, 1 / 2.0 = 0.5.
    EXPECT_EQ(layer.invScale, 0.5);
}

TEST(ImageSet, PixelsStayInThePayload)
{
    ImageSpec two;
    two.number = 0;
    two.layers = {rawLayer(4, 3, 4, 77), rawLayer(2, 2, 2, 9)};
    CImageSet set;
    ASSERT_EQ(readInto(set, setOf({}, {two})), "");
    ASSERT_NE(set.payload, nullptr);
    const uint8_t* begin = set.payload->data;
    const uint8_t* end = begin + set.payload->size;
    for (int32_t i = 0; i < 2; ++i) {
        const CImageLayer& layer = *set.imageAt(0)->layer(i);
        // The start and the end of the pixel block must both lie within the payload, and the
        // layer's own buffer stays empty. The pointers are therefore good only as long as the set
        // keeps its payload.
        EXPECT_GE(layer.externalData, begin);
        EXPECT_LE(layer.externalData + layer.externalBytes, end);
        EXPECT_EQ(layer.data.size, 0u);
    }
    // 4 x 3 pixels of 4 bytes make 48 bytes, so index 47 is the last one and still carries the
    // fill value 77.
    EXPECT_EQ(set.imageAt(0)->layer(0)->externalBytes, 48u);
    EXPECT_EQ(set.imageAt(0)->layer(0)->externalData[47], 77);
}

TEST(ImageSet, PixelBlockPastTheEndFails)
{
    ImageSpec i = image(0, 4);
    // Announces 14 bytes of pixels for a layer of 4 x 1, so stepping over the block would leave
    // the payload.
    i.layers[0].count = 4 + 10;
    CImageSet set;
    fillWithKnownContent(set);
    const std::string message = readInto(set, setOf({}, {i}));
    // A result of 0 from rfind with start 0 means the message begins with this text. The position
    // that follows depends on the payload layout and is left open.
    EXPECT_EQ(message.rfind("Premature end of memory resource while skipping (pos ", 0), 0u) << message;
    EXPECT_NE(message.find("count 14"), std::string::npos) << message;
    expectKnownContent(set);
}

TEST(ImageSet, PayloadEndingEarlyFails)
{
    Bytes payload = payloadBytes({{"Name", 1, 2}}, {});
    // The cut is made before setStream wraps the payload, so the outer record matches the
    // shortened bytes and the failure comes from parsing the set.
    payload.erase(payload.end() - 2, payload.end());
    CImageSet set;
    fillWithKnownContent(set);
    const std::string message = readInto(set, setStream(payload));
    EXPECT_EQ(message.rfind("Premature end of memory resource while reading (pos ", 0), 0u) << message;
    expectKnownContent(set);
}

TEST(ImageSet, UnsupportedVersionIsAnError)
{
    // Tries the neighbours on both sides of the supported version 1. The payload itself is a valid
    // empty set, so the version alone causes the error.
    for (uint32_t version : {0u, 2u}) {
        CImageSet set;
        fillWithKnownContent(set);
        EXPECT_EQ(readInto(set, setStream(payloadBytes({}, {}), version)),
            "Unsupported image set version " + std::to_string(version) + ".");
        expectKnownContent(set);
    }
}

TEST(ImageSet, ImageNumbersOutsideTheRangeFail)
{
    CImageSet set;
    ASSERT_EQ(readInto(set, setOf({}, {image(65535, 1)})), "");
    EXPECT_EQ(set.imageCount(), 65536);
    // The number is unsigned in the stream but printed signed: 0xFFFFFFFF appears as -1. The check
    // must therefore hold at both ends, with 65536 as the first value refused above.
    for (uint32_t number : {65536u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        CImageSet other;
        fillWithKnownContent(other);
        const std::string message = readInto(other, setOf({}, {image(number, 1)}));
        EXPECT_EQ(message,
            "Image number " + std::to_string(int32_t(number)) + " is outside 0 to 65535.");
        expectKnownContent(other);
    }
}

TEST(ImageSet, PayloadAboveTheCapIsRefusedBeforeDecoding)
{
    // A record that announces 64 MiB + 1 bytes, with a good head check.
    const uint32_t sizes[2] = {(64u << 20) + 1, 8};
    Bytes stream;
    putU32(stream, 1);
    putU32(stream, 0);
    putU32(stream, sizes[0]);
    putU32(stream, sizes[1]);
    // The sum covers the two sizes as they lie in host memory, so it matches only if putU32 writes
    // the same byte order. It has to match, or the head check would fail before the limit is
    // tested.
    putU32(stream, uint32_t(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(sizes), 8)));
    stream.insert(stream.end(), 8, 0);
    CImageSet set;
    fillWithKnownContent(set);
    EXPECT_EQ(readInto(set, stream), "Uncompressed size 67108865 is above the limit of 67108864 bytes.");
    expectKnownContent(set);
}

TEST(ImageSet, LayersAreCheckedWhenRead)
{
    // A well-formed coded layer of 10 x 2 pixels: row 0 one opaque run, row 1
    // without runs.
    CImageLayer model;
    Bytes pixels(20, 0);
    for (int i = 0; i < 10; ++i)
        pixels[i] = 255;
    model.setup(0, 10, 2, 0, 0, 2.0, 0.0, 0, 0, 0, 1, 255, pixels.data(), 8);
    model.encodeAlphaRuns(pixels.data(), 8);
    const Bytes good(model.data.data, model.data.data + model.data.size);
    // Two bytes give the row count 2, then come two 4-byte offsets: 10 for row 0, just after the
    // table, and 0 for row 1, which has no runs. The run header 0x53 is 10 << 3 | 3: ten pixels of
    // kind 3, one opaque colour. With one byte per pixel no colour bytes follow.
    ASSERT_EQ(good, (Bytes {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x53}));
    auto codedLayer = [&](Bytes bytes, int32_t width = 10, int32_t height = 2) {
        LayerSpec l;
        l.width = width, l.height = height, l.coded = 1, l.pixels = bytes;
        return l;
    };
    // Each edit is a pair of byte index and new value, applied to a copy, so the cases do not
    // affect one another.
    auto changed = [&](std::initializer_list<std::pair<size_t, uint8_t>> edits, size_t size = 0) {
        Bytes b = good;
        if (size)
            b.resize(size, 0);
        for (auto [at, v] : edits)
            b[at] = v;
        return b;
    };

    struct Case {
        const char* what;
        LayerSpec layer;
        const char* message; // "" = accepted
    };
    LayerSpec bpp3 = rawLayer(2, 2, 1), bpp0 = rawLayer(2, 2, 1), negative = rawLayer(0, 0), wide = rawLayer(0, 1);
    // 2 x 2 x 3 is 12 bytes, so the block length fits and only the pixel size is wrong.
    bpp3.bytesPerPixel = 3, bpp3.pixels.assign(12, 1);
    bpp0.bytesPerPixel = 0;
    negative.width = -1;
    // No pixels are supplied for this width, yet the expected message is about the size: the
    // dimensions are checked before the byte count.
    wide.width = 16385;
    LayerSpec scale0 = rawLayer(1, 1), scaleNaN = rawLayer(1, 1), scaleInf = rawLayer(1, 1), scaleNeg = rawLayer(1, 1);
    // NaN compares false with everything, so a plain test for scale <= 0 would let it through.
    scale0.scale = 0.0, scaleNaN.scale = std::nan(""), scaleInf.scale = std::numeric_limits<double>::infinity();
    scaleNeg.scale = -2.0;
    LayerSpec shortRaw = rawLayer(3, 3, 2), longRaw = rawLayer(3, 3, 2), coding2 = rawLayer(1, 1);
    // A full 3 x 3 layer of 2 bytes per pixel holds 18 bytes; one fewer and one more must both be
    // refused.
    shortRaw.pixels.pop_back();
    longRaw.pixels.push_back(0);
    coding2.coded = 2;
    // Byte 2 is the offset of row 0: 4 lies inside the 10-byte table and 11 is the data size. Byte
    // 10 is the run header: 0x51 wants ten pixel bytes that are not there, 0x5B covers 11 pixels,
    // 0x4B covers 9 and needs another header, and 0x54 sets the bit for a longer header. At width
    // 0 a run of length 0, 0x03, is still accepted.
    const Case cases[] = {
        {"raw 4 bytes", rawLayer(5, 3, 4), ""},
        {"raw 2 bytes", rawLayer(5, 3, 2), ""},
        {"empty raw", rawLayer(0, 7, 4), ""},
        {"coded", codedLayer(good), ""},
        {"3 bytes per pixel", bpp3, "Layer has 3 bytes per pixel."},
        {"0 bytes per pixel", bpp0, "Layer has 0 bytes per pixel."},
        {"negative width", negative, "Layer size -1 x 0 is not allowed."},
        {"too wide", wide, "Layer size 16385 x 1 is not allowed."},
        {"scale 0", scale0, "Layer scale is not a finite number above 0."},
        {"scale NaN", scaleNaN, "Layer scale is not a finite number above 0."},
        {"scale inf", scaleInf, "Layer scale is not a finite number above 0."},
        {"scale -2", scaleNeg, "Layer scale is not a finite number above 0."},
        {"raw short", shortRaw, "Raw layer of 3 x 3 x 2 bytes holds 17 bytes."},
        {"raw long", longRaw, "Raw layer of 3 x 3 x 2 bytes holds 19 bytes."},
        {"coding 2", coding2, "Layer coding 2 is unknown."},
        {"coded table cut", codedLayer(Bytes(good.begin(), good.begin() + 9)), "Coded layer of 2 rows has only 9 bytes."},
        {"coded row count", codedLayer(changed({{0, 3}})), "Coded layer holds 3 rows, not 2."},
        {"offset in table", codedLayer(changed({{2, 4}})), "Coded row 0 of the layer starts outside its data."},
        {"offset past data", codedLayer(changed({{2, 11}})), "Coded row 0 of the layer starts outside its data."},
        {"runs past the end", codedLayer(changed({{10, 0x51}})), "Coded row 0 of the layer runs past the end of its data."},
        {"run too long", codedLayer(changed({{10, 0x5B}})), "Coded row 0 of the layer covers more pixels than the layer is wide."},
        {"layer too narrow", codedLayer(good, 9), "Coded row 0 of the layer covers more pixels than the layer is wide."},
        {"runs cover less", codedLayer(changed({{10, 0x4B}})), "Coded row 0 of the layer runs past the end of its data."},
        {"long header cut", codedLayer(changed({{10, 0x54}})), "Coded row 0 of the layer runs past the end of its data."},
        {"empty run of an empty row", codedLayer(changed({{10, 0x03}}), 0), ""},
        {"runs in an empty row", codedLayer(good, 0), "Coded row 0 of the layer covers more pixels than the layer is wide."},
    };
    for (const Case& c : cases) {
        ImageSpec i;
        i.number = 0;
        i.layers.push_back(c.layer);
        CImageSet set;
        // Starting from known content tests both outcomes: a refused layer must leave the 10
        // entries, an accepted one must replace them with a single image.
        fillWithKnownContent(set);
        const std::string message = readInto(set, setOf({}, {i}));
        EXPECT_EQ(message, c.message) << c.what;
        if (*c.message)
            expectKnownContent(set);
        else
            EXPECT_EQ(set.imageCount(), 1) << c.what;
    }
}

TEST(ImageSet, RoundTripByteForByte)
{
    ImageSpec a = image(0, 3), b, c = image(300, 2);
    b.number = 7;
    LayerSpec glyph = rawLayer(2, 3, 1, 128);
    glyph.offsetX = -1, glyph.offsetY = -9, glyph.advance = 11.0, glyph.extraWidth = 4;
    LayerSpec colour = rawLayer(3, 2, 4, 40);
    colour.slot = 3, colour.anchor = 8;
    b.layers = {glyph, colour};
    // The specs are already in the order the writer uses, names sorted and numbers ascending;
    // otherwise the bytes could not match. Image 7 has two layers, so layer order is covered too.
    const Bytes stream = setOf({{"", 1, 8}, {"GlyphClose", 7, 7}, {"Zed", 300, 301}}, {a, b, c});
    CImageSet set;
    ASSERT_EQ(readInto(set, stream), "");
    EXPECT_EQ(writtenBy(set), stream);

    // And again through a set read from the written bytes.
    CImageSet again;
    ASSERT_EQ(readInto(again, writtenBy(set)), "");
    EXPECT_EQ(writtenBy(again), stream);
}

TEST(ImageSet, WriterOrdersRangesAndSkipsEmptyNumbers)
{
    CImageSet set;
    CImage* seven = new CImage;
    CImageLayer* layer = new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
    Bytes pixels(6, 99);
    layer->setup(1, 3, 2, 0, 0, 2.0, 0.0, 0, 0, 0, 1, 255, pixels.data(), 8);
    // The stored bytes are filled in by hand: 3 x 2 pixels of one byte, uncoded, the same as the
    // rawLayer(3, 2, 1, 99) expected below.
    byteBufAssign(layer->data, pixels.data(), 6);
    seven->layers.append(layer);
    // Image 7 goes in before 3 and range "b" before "a", so the sorted output must come from the
    // writer. Storing at 3 afterwards does not shrink the count of 8.
    set.setImage(7, seven);
    set.setImage(3, new CImage);
    set.findOrAddRange("b") = {3, 7};
    set.findOrAddRange("a") = {7, 7};
    EXPECT_EQ(set.imageCount(), 8);

    ImageSpec three, sevenSpec;
    three.number = 3;
    sevenSpec.number = 7;
    LayerSpec l = rawLayer(3, 2, 1, 99);
    l.slot = 1;
    sevenSpec.layers.push_back(l);
    // Null entries such as 4 are left out, but image 3 is written although it has no layers.
    EXPECT_EQ(writtenBy(set), setOf({{"a", 7, 7}, {"b", 3, 7}}, {three, sevenSpec}));

    // Storing at a number again destroys the image stored there.
    set.setImage(7, new CImage);
    EXPECT_EQ(set.imageAt(7)->layerCount(), 0);
    set.clear();
    EXPECT_EQ(set.imageCount(), 0);
    EXPECT_TRUE(set.ranges.isEmpty());
}

TEST(ImageSet, ReadingFromAStreamWithoutMemoryCopiesThePixels)
{
    // A layer read from a stream that does not expose its memory owns its
    // bytes.
    Bytes stored;
    putLayer(stored, rawLayer(2, 2, 2, 5));
    CMemoryReader in(stored.data(), int32_t(stored.size()));
    CImageLayer layer;
    ASSERT_EQ(layer.read(in), nullptr);
    EXPECT_EQ(layer.externalData, nullptr);
    ASSERT_EQ(layer.data.size, 8u);
    EXPECT_EQ(layer.data.data[7], 5);
    // Writing gives back the same record, so the writer also takes pixels from the layer's own
    // buffer.
    EXPECT_EQ(written([&](CWriteSeqBuffer& out) { EXPECT_EQ(layer.write(out), nullptr); }), stored);
}

TEST(ImageSet, LayersReadFindRowsOfOneOpaqueRun)
{
    // A coded layer of 3 x 2 bytes a pixel whose rows are each one opaque
    // run (pixels, then one colour), and the same with its second row
    // translucent.
    const Bytes opaque = {2, 0, 10, 0, 0, 0, 14, 0, 0, 0, 3 << 3 | 2, 1, 2, 3, 3 << 3 | 3, 4};
    Bytes translucent = opaque;
    translucent[14] = 3 << 3 | 1;
    // A kind 1 run stores both bytes of each pixel, 3 x 2 = 6: the 4 already there and these five.
    // Without them the row would run past its data and the read would fail.
    translucent.insert(translucent.end(), {5, 6, 7, 8, 9});
    struct Case {
        const Bytes* bytes;
        int32_t header;
    };
    for (const Case& c : {Case {&opaque, 1}, Case {&translucent, 0}}) {
        LayerSpec l;
        l.width = 3, l.height = 2, l.bytesPerPixel = 2, l.coded = 1, l.pixels = *c.bytes;
        Bytes stored;
        putLayer(stored, l);
        // In place in memory that outlives the layer, and copied.
        CMemoryReaderStatic inPlace(stored.data(), int32_t(stored.size()));
        CImageLayer kept;
        ASSERT_EQ(kept.read(inPlace), nullptr);
        ASSERT_NE(kept.externalData, nullptr);
        // The result is 1 when each row is a single opaque run, here with one-byte headers, and 0
        // as soon as one row is not. It must be the same whether the bytes are used in place or
        // copied.
        EXPECT_EQ(kept.opaqueRowRunHeader(), c.header);
        CMemoryReader copying(stored.data(), int32_t(stored.size()));
        CImageLayer owned;
        ASSERT_EQ(owned.read(copying), nullptr);
        ASSERT_EQ(owned.externalData, nullptr);
        EXPECT_EQ(owned.opaqueRowRunHeader(), c.header);
    }
}
