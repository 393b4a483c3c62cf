/*
 * Builds font streams in memory, reads them into CFont and checks the fields, the bytes written
 * back and the behaviour on bad streams. expectLoaded describes one particular font, the one made
 * of glyphSet and kMetrics, so a change to either must be made there too.
 */
#include "Other/Font.h"

#include "Core/Streams/MemoryReader.h"
#include "support/ErrorText.h"
#include "support/ImageSetBuilder.h"

#include <gtest/gtest.h>

#include <string>

using namespace dax;
using namespace daxtest;

namespace {

// In stream order: ascent, descent, spareMetric, height. All four have exact binary values, so
// they can be compared without tolerance.
const double kMetrics[4] = {12.375, 3.125, 1.5, 9.0};

ImageSpec glyph(uint32_t code, int32_t w, int32_t h)
{
    ImageSpec i;
    i.number = code;
    LayerSpec l = rawLayer(w, h, 1, uint8_t(code));
    // The bottom row ends at offset 0, since -h + h = 0, and the advance equals width plus extra
    // width: glyph 65 is 5 wide and advances by 7.
    l.offsetX = 1, l.offsetY = -h, l.advance = double(w + 2), l.extraWidth = 2;
    i.layers.push_back(l);
    return i;
}

Bytes glyphSet()
{
    return setStream(payloadBytes({}, {glyph(32, 0, 0), glyph(65, 5, 7), glyph(164, 4, 4)}));
}

std::string readInto(CFont& font, const Bytes& stream)
{
    CMemoryReaderStatic in(stream.data(), int32_t(stream.size()));
    return messageOf(font.read(in));
}

void expectLoaded(const CFont& font)
{
    // Images are indexed by code, so the count is the highest code plus one, with gaps for the
    // unused codes.
    EXPECT_EQ(font.imageCount(), 165);
    ASSERT_NE(font.imageAt(164), nullptr);
    EXPECT_EQ(font.imageAt(65)->layer(0)->advance, 7.0);
    EXPECT_EQ(font.ascent, 12.375);
    EXPECT_EQ(font.descent, 3.125);
    EXPECT_EQ(font.spareMetric, 1.5);
    EXPECT_EQ(font.height, 9.0);
}

} // namespace

TEST(Font, TypeCode)
{
    CFont font;
    const char tag[4] = {'f', 'o', 'n', 't'};
    uint32_t code;
    std::memcpy(&code, tag, 4);
    EXPECT_EQ(font.getTypeCode(), code);
    // The number is the tag's four bytes read low byte first, so this line and the one above agree
    // only on a little-endian machine.
    EXPECT_EQ(font.getTypeCode(), 0x746E6F66u);
}

TEST(Font, RoundTripByteForByte)
{
    const Bytes stream = fontStream(glyphSet(), kMetrics);
    CFont font;
    ASSERT_EQ(readInto(font, stream), "");
    expectLoaded(font);
    EXPECT_TRUE(font.ranges.isEmpty());
    const Bytes out = written([&](CWriteSeqBuffer& w) { EXPECT_EQ(font.write(w), nullptr); });
    EXPECT_EQ(out, stream);
    CFont again;
    ASSERT_EQ(readInto(again, out), "");
    expectLoaded(again);
}

TEST(Font, BadStreamsLeaveTheFontAsItWas)
{
    const double otherMetrics[4] = {1, 2, 3, 4};
    // The font version and the set, without the metrics.
    Bytes endsAfterSet;
    putU32(endsAfterSet, 1);
    const Bytes set = glyphSet();
    endsAfterSet.insert(endsAfterSet.end(), set.begin(), set.end());
    // Reading stops here with the four doubles still to come, hence count 32 in the message.
    const int32_t setEnd = int32_t(endsAfterSet.size());
    struct Case {
        const char* what;
        Bytes stream;
        std::string message;
    };
    const Case cases[] = {
        {"font version 0", fontStream(glyphSet(), otherMetrics, 0), "Unsupported font version 0."},
        {"font version 2", fontStream(glyphSet(), otherMetrics, 2), "Unsupported font version 2."},
        {"set version 2", fontStream(setStream(payloadBytes({}, {}), 2), otherMetrics),
            "Unsupported image set version 2."},
        {"ends after the set", endsAfterSet,
            "Premature end of memory resource while reading (pos " + std::to_string(setEnd) + ", count 32, size " +
                std::to_string(setEnd) + ")."},
    };
    for (const Case& c : cases) {
        CFont font;
        // The font is filled first, so a failed read has something to damage. In the last case the
        // new set has already been read completely when the metrics turn out to be missing, and
        // even then the old images must stay.
        ASSERT_EQ(readInto(font, fontStream(glyphSet(), kMetrics)), "");
        EXPECT_EQ(readInto(font, c.stream), c.message) << c.what;
        expectLoaded(font);
    }
}
