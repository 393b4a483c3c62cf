/*
 * Tests the byte buffer, the bounded memory readers, strings and raw data stored behind a 32-bit
 * count, text conversion to UTF-8, and the buffering output stream. Most cases build the expected
 * bytes by hand, run a read or write, and compare content, position and error text. A null error
 * pointer means success. Limits are probed on both sides, such as 64 and 65 bytes for inline
 * storage or 61440 and 61441 for strings.
 */
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/OutputBufStream.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include "Core/StreamTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace dax;
using namespace dax::test;

// ---------------------------------------------------------------------------
// ByteBuffer

TEST(ByteBuffer, StorageRule)
{
    struct Case {
        uint32_t size;
        bool inlineStorage;
        size_t capacity; // of the separate block
    };
    // 65 bytes land in an 80-byte block class, while 4081 is above the pooled sizes and gets a
    // block of exactly that size.
    for (Case c : {Case{0, true, 0}, Case{64, true, 0}, Case{65, false, 80}, Case{4080, false, 4080},
                   Case{4081, false, 4081}}) {
        ByteBuffer b;
        byteBufAllocate(b, c.size);
        EXPECT_EQ(b.size, c.size);
        EXPECT_EQ(b.isInline(), c.inlineStorage) << c.size;
        if (!c.inlineStorage) {
            EXPECT_EQ(poolBlockCapacity(b.data), c.capacity) << c.size;
            EXPECT_EQ(b.data[-1] == kBigBlockTag, c.size > 4080) << c.size;
        }
    }
}

TEST(ByteBuffer, MoveKeepsContentAndReleasesSource)
{
    // 10 bytes stay inline and 300 need a block, so both ways of moving are run. In either case
    // the source must end empty and inline, no longer referring to the block.
    for (uint32_t n : {10u, 300u}) {
        ByteBuffer a(n);
        for (uint32_t i = 0; i < n; ++i)
            a.data[i] = uint8_t(i);
        ByteBuffer b(std::move(a));
        EXPECT_EQ(a.size, 0u);
        EXPECT_TRUE(a.isInline());
        ASSERT_EQ(b.size, n);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(b.data[i], uint8_t(i));
        EXPECT_EQ(b.isInline(), n <= 64);
    }
}

// ---------------------------------------------------------------------------
// Memory readers

TEST(MemoryReader, BoundsAndMessages)
{
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CMemoryReader r(data, 10);
    uint8_t out[16];
    EXPECT_EQ(r.read(out, 10), nullptr);
    // A read past the end fails and leaves the position at 10. Moving to 10 itself is allowed,
    // since the end is a valid position.
    EXPECT_EQ(messageOf(r.read(out, 1)), "Premature end of memory resource while reading (pos 10, count 1, size 10).");
    EXPECT_EQ(r.position(), 10);
    EXPECT_EQ(r.setPosition(10), nullptr);
    EXPECT_EQ(messageOf(r.setPosition(11)), "Positioning beyond memory resource end (newpos 11, size 10).");
    EXPECT_EQ(r.setPosition(8), nullptr);
    int32_t count = 4;
    // count goes in as the wish and comes back as the bytes delivered: from position 8 of 10, a
    // request for 4 yields 2. At the end it yields 0 without an error, unlike read().
    EXPECT_EQ(r.readUpTo(out, count), nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out[0], 8);
    count = 4;
    EXPECT_EQ(r.readUpTo(out, count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(r.setPosition(3), nullptr);
    EXPECT_EQ(messageOf(r.skip(8)), "Premature end of memory resource while skipping (pos 3, count 8, size 10).");
    EXPECT_EQ(r.position(), 3);
    EXPECT_EQ(r.skip(7), nullptr);
    EXPECT_EQ(r.position(), 10);
    // A failed read copies nothing.
    EXPECT_EQ(r.setPosition(5), nullptr);
    out[0] = 0xEE;
    EXPECT_NE(messageOf(r.read(out, 6)), "");
    EXPECT_EQ(out[0], 0xEE);
}

TEST(MemoryReader, OnlyTheStaticReaderOffersItsMemory)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    CMemoryReader plain(data, 4);
    // Null here does not mean the end of the data: the plain reader never exposed its 4 bytes, so
    // a caller has to fall back to read().
    EXPECT_EQ(plain.getMemoryPointer(), nullptr);
    CMemoryReaderStatic fixed(data, 4);
    EXPECT_EQ(fixed.getMemoryPointer(), data);
    EXPECT_EQ(fixed.skip(3), nullptr);
    EXPECT_EQ(fixed.getMemoryPointer(), data + 3);
    EXPECT_EQ(fixed.skip(1), nullptr);
    EXPECT_EQ(fixed.getMemoryPointer(), nullptr);
}

// A positioned stream that reports any position, for the 2 GB limit.
class FakePosStream : public CPosStream {
public:
    // One value serves as both position and size, so a test sets it once and checks both int
    // accessors against it.
    ErrorChain* getPosition(int64_t& pos) override { pos = value; return nullptr; }
    ErrorChain* setPosition(int64_t pos) override { value = pos; return nullptr; }
    ErrorChain* getSize(int64_t& size) override { size = value; return nullptr; }
    int64_t value = 0;
};

TEST(PosStream, IntAccessorsStopAt2GB)
{
    FakePosStream s;
    int32_t v = -1;
    s.value = 0x7FFFFFFF;
    EXPECT_EQ(s.getPositionInt(v), nullptr);
    EXPECT_EQ(v, 0x7FFFFFFF);
    EXPECT_EQ(s.getSizeInt(v), nullptr);
    // This is 2147483648, one more than an int32_t can hold, so the accessors must report an error
    // and not a wrapped negative number.
    s.value = 0x80000000LL;
    EXPECT_EQ(messageOf(s.getPositionInt(v)), "The size of the stream is above allowed 2 GB.");
    EXPECT_EQ(messageOf(s.getSizeInt(v)), "The size of the stream is above allowed 2 GB.");
    s.value = -1;
    EXPECT_NE(messageOf(s.getSizeInt(v)), "");
}

// ---------------------------------------------------------------------------
// Strings

static ErrorChain* readStringFrom(const Bytes& bytes, CString& s, int32_t* consumed = nullptr)
{
    CMemoryReader r(bytes.data(), int32_t(bytes.size()));
    ErrorChain* e = r.readString(s);
    // The position is taken even after a failed read, which shows how far the reader got before it
    // gave up.
    if (consumed)
        *consumed = r.position();
    return e;
}

TEST(StreamStrings, ReadStringLimits)
{
    CString s("junk");
    int32_t consumed = 0;
    EXPECT_EQ(readStringFrom(le32(0) + Bytes({'x', 'y'}), s, &consumed), nullptr);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(consumed, 4);

    // A negative count reads as empty too.
    EXPECT_EQ(readStringFrom(le32(0xFFFFFFFF), s), nullptr);
    EXPECT_TRUE(s.isEmpty());

    // 61440 is the longest accepted count. One more is refused right after the 4 count bytes, and
    // the old text is cleared.
    Bytes longest = le32(61440) + Bytes(61440, 'a');
    EXPECT_EQ(readStringFrom(longest, s), nullptr);
    EXPECT_EQ(s.length(), 61440);

    s = "junk";
    Bytes tooLong = le32(61441) + Bytes(61441, 'a');
    EXPECT_EQ(messageOf(readStringFrom(tooLong, s, &consumed)), "String length 61441 too long in readString().");
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(consumed, 4); // the string bytes are not skipped

    s = "junk";
    EXPECT_NE(messageOf(readStringFrom(le32(5) + Bytes({'a', 'b'}), s)), "");
    EXPECT_TRUE(s.isEmpty());
}

TEST(StreamStrings, ReadStringUtf8Forms)
{
    CString s;
    // The count is in bytes, not characters. C3 A9 decodes to 0x03 << 6 | 0x29 = 0xE9 (233), which
    // fits 8 bits, so the string stays narrow; E2 82 AC gives 0x20AC and needs the wide form.
    EXPECT_EQ(readStringFrom(le32(2) + Bytes({0xC3, 0xA9}), s), nullptr);
    ASSERT_EQ(s.length(), 1);
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.charAt(0), 233u);

    EXPECT_EQ(readStringFrom(le32(3) + Bytes({0xE2, 0x82, 0xAC}), s), nullptr);
    ASSERT_EQ(s.length(), 1);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.charAt(0), 0x20ACu);
}

static Bytes written(const CString& s)
{
    VectorOutput out;
    EXPECT_EQ(out.writeString(s), nullptr);
    return out.bytes;
}

TEST(StreamStrings, WriteStringUtf8Forms)
{
    CString e9;
    strSetLength(e9, 1, false);
    e9.setCharAt(0, 0xE9);
    EXPECT_EQ(written(e9), le32(2) + Bytes({0xC3, 0xA9}));
    EXPECT_EQ(written(CString("")), le32(0));

    CString wide("a");
    strWiden(wide, 1);
    strSetLength(wide, 6, true);
    // 0xD800 is a surrogate and 0x110000 lies beyond the last Unicode code point, so both are left
    // out. The rest take 1 + 3 + 4 + 2 = 10 bytes, the count written in front.
    const char32_t cps[6] = {U'a', 0x20AC, 0xD800, 0x1F600, 0x7FF, 0x110000};
    for (int i = 0; i < 6; ++i)
        wide.setCharAt(i, cps[i]);
    EXPECT_EQ(written(wide), le32(10) + Bytes({'a', 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xDF, 0xBF}));

    // Round trip of a long 8-bit text through both directions.
    CString latin;
    strSetLength(latin, 3000, false);
    // Values run from 1 to 255 and skip 0. Those from 128 up take two bytes, so the 3000
    // characters become 4476 bytes, well below the limit of readString().
    for (int i = 0; i < 3000; ++i)
        latin.setCharAt(i, char32_t(1 + i % 255));
    Bytes b = written(latin);
    CString back;
    EXPECT_EQ(readStringFrom(b, back), nullptr);
    EXPECT_TRUE(back == latin);
}

TEST(StreamStrings, ReadFixedStringCutsAtZero)
{
    Bytes b{'a', 'b', 0, 'c', 'd'};
    CMemoryReader r(b.data(), int32_t(b.size()));
    CString s;
    // All 5 bytes are consumed though the text ends at the zero, so the next read starts behind
    // the whole field.
    EXPECT_EQ(r.readFixedString(5, s), nullptr);
    EXPECT_EQ(str(s), "ab");
    EXPECT_EQ(r.position(), 5);
}

// The default text writers hand their UTF-8 to write() in pieces of at most
// 512 bytes, cut before a character that might not fit.
TEST(StreamStrings, DefaultTextWritersChunkAt512)
{
    std::string text(600, 'x');
    VectorOutput out;
    // The true flag adds the closing zero: 600 + 1 = 601 bytes, too many for one piece.
    EXPECT_EQ(out.writeText8(text.c_str(), true), nullptr);
    EXPECT_EQ(out.writes, 2);
    EXPECT_EQ(out.bytes.size(), 601u);
    EXPECT_EQ(out.bytes.back(), 0);

    // 8-bit 0xE9 is two bytes: 255 of them fill 510 bytes, the 256th goes
    // into the same piece (more than 510 held would cut).
    std::string accents(300, char(0xE9));
    VectorOutput out2;
    EXPECT_EQ(out2.writeText8(accents.c_str(), false), nullptr);
    EXPECT_EQ(out2.writes, 2);
    ASSERT_EQ(out2.bytes.size(), 600u);
    EXPECT_EQ(out2.bytes[0], 0xC3);
    EXPECT_EQ(out2.bytes[1], 0xA9);

    // Each character takes 4 bytes, so at most 128 whole ones fit a piece and 200 need two.
    std::u32string emoji(200, char32_t(0x1F600));
    VectorOutput out3;
    EXPECT_EQ(out3.writeText32(emoji.c_str(), false), nullptr);
    EXPECT_EQ(out3.bytes.size(), 800u);
    EXPECT_EQ(out3.writes, 2);
}

// ---------------------------------------------------------------------------
// Raw data

TEST(StreamRawData, RoundTripAndStorage)
{
    // The sizes cover the empty block, the last inline size, the first that needs a pool block,
    // and one above the 4080-byte limit.
    for (uint32_t n : {0u, 64u, 65u, 5000u}) {
        ByteBuffer block(n);
        for (uint32_t i = 0; i < n; ++i)
            block.data[i] = uint8_t(i * 7);
        VectorOutput out;
        EXPECT_EQ(out.writeRawData(block), nullptr);
        ASSERT_EQ(out.bytes.size(), 4 + n);
        CMemoryReader r(out.bytes.data(), int32_t(out.bytes.size()));
        ByteBuffer back;
        EXPECT_EQ(r.readRawData(back), nullptr);
        ASSERT_EQ(back.size, n);
        EXPECT_EQ(back.isInline(), n <= 64);
        EXPECT_EQ(std::memcmp(back.data, block.data, n), 0);
    }
}

TEST(StreamRawData, OutsideSizesAreRefusedBeforeAllocation)
{
    ByteBuffer block;
    // More than the stream holds.
    Bytes b = le32(100) + Bytes(10, 1);
    CMemoryReader r(b.data(), int32_t(b.size()));
    EXPECT_EQ(messageOf(r.readRawData(block)), "Size 100 read from the stream does not fit the 10 bytes that remain.");
    EXPECT_EQ(block.size, 0u);
    // 2 GB or more, also on a stream that cannot tell its size.
    ChunkedInput huge(le32(0x80000000u));
    // This stream cannot report how much remains, so only the fixed limit can stop the count.
    EXPECT_EQ(messageOf(huge.readRawData(block)), "Size 2147483648 read from the stream is 2 GB or more.");
    EXPECT_EQ(block.size, 0u);
}

namespace {

// A stream without a position that notes the largest read asked of it: what
// a reader asks to read it has allocated room for.
class ReadSizeInput : public ChunkedInput {
public:
    using ChunkedInput::ChunkedInput;
    ErrorChain* read(void* dest, int32_t count) override
    {
        largest = std::max(largest, count);
        return ChunkedInput::read(dest, count);
    }
    int32_t largest = 0;
};

} // namespace

TEST(StreamRawData, AStreamOfUnknownSizeGrowsTheBlockAsDataArrives)
{
    // A count of nearly 2 GB followed by ten bytes: the whole count was
    // allocated before the first byte was read.
    ByteBuffer block;
    byteBufAssign(block, "kept", 4);
    // 0x7FFFFFF0 is just below 2 GB and passes the size limit, so the false count shows only when
    // the source runs dry.
    ReadSizeInput liar(le32(0x7FFFFFF0u) + Bytes(10, 7));
    EXPECT_EQ(messageOf(liar.readRawData(block)), "Test source ended.");
    EXPECT_LE(liar.largest, 64 * 1024);
    // A failed read leaves the block as it was.
    ASSERT_EQ(block.size, 4u);
    EXPECT_EQ(std::memcmp(block.data, "kept", 4), 0);

    // An honest count of any size comes through whole, in pieces.
    for (uint32_t n : {0u, 10u, 65536u, 65537u, 300000u}) {
        Bytes data(n);
        // Adding i / 256 shifts the pattern every 256 bytes: byte 0 is 0 but byte 256 is 1, so
        // data stored 256 bytes off would not match.
        for (uint32_t i = 0; i < n; ++i)
            data[i] = uint8_t(i * 13 + i / 256);
        ReadSizeInput in(le32(n) + data, 1000);
        ByteBuffer back;
        ASSERT_EQ(messageOf(in.readRawData(back)), "") << n;
        ASSERT_EQ(back.size, n);
        // An empty vector may return a null data(), which memcmp must not receive even for length
        // 0.
        EXPECT_TRUE(n == 0 || std::memcmp(back.data, data.data(), n) == 0) << n;
    }
}

// ---------------------------------------------------------------------------
// COutputBufStream

TEST(OutputBufStream, OpenNeedsAFlushedBuffer)
{
    VectorOutput a, b;
    COutputBufStream s;
    EXPECT_EQ(s.open(a), nullptr);
    EXPECT_EQ(s.write("abc", 3), nullptr);
    // Held bytes belong to the stream opened first, so a switch is refused until they are flushed.
    // The refusal keeps the old target: the flush below still delivers abc to a.
    EXPECT_EQ(messageOf(s.open(b)), "A previously opened stream was not flushed.");
    EXPECT_EQ(s.flush(), nullptr);
    EXPECT_EQ(a.bytes, (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(s.open(b), nullptr);
    EXPECT_EQ(s.writeText8("\xE9", true), nullptr);
    EXPECT_EQ(s.flush(), nullptr);
    EXPECT_EQ(b.bytes, (Bytes{0xC3, 0xA9, 0}));
}

TEST(OutputBufStream, FullBufferGoesOutOnTheNextWrite)
{
    VectorOutput target;
    COutputBufStream s;
    ASSERT_EQ(s.open(target), nullptr);
    Bytes big(COutputBufStream::kCapacity, 5);
    // A write of exactly kCapacity bytes only fills the buffer. It goes out when the next byte
    // needs room, and that byte is then the one held.
    EXPECT_EQ(s.write(big.data(), int32_t(big.size())), nullptr);
    EXPECT_EQ(target.writes, 0);
    EXPECT_EQ(s.write("z", 1), nullptr);
    EXPECT_EQ(target.writes, 1);
    EXPECT_EQ(target.bytes.size(), size_t(COutputBufStream::kCapacity));
    EXPECT_EQ(s.used(), 1);
    // A write larger than the buffer goes straight through after the fill.
    Bytes huge(100000, 6);
    // The held byte has to leave ahead of the large write, or the output would be out of order.
    EXPECT_EQ(s.write(huge.data(), int32_t(huge.size())), nullptr);
    EXPECT_EQ(s.flush(), nullptr);
    EXPECT_EQ(target.bytes.size(), size_t(COutputBufStream::kCapacity) + 1 + 100000);
}

TEST(OutputBufStream, WriteBeforeOpenFails)
{
    COutputBufStream s;
    EXPECT_EQ(messageOf(s.write("a", 1)), "Output stream not specified.");
    EXPECT_EQ(messageOf(s.writeText8("a", false)), "Output stream not specified.");
}

TEST(OutputBufStream, FailedFlushDropsTheHeldBytes)
{
    VectorOutput target;
    // With 0 the sink refuses its first write. The error surfaces in flush(), because write() had
    // only stored the three bytes.
    target.failAfter = 0;
    COutputBufStream s;
    ASSERT_EQ(s.open(target), nullptr);
    EXPECT_EQ(s.write("abc", 3), nullptr);
    EXPECT_EQ(messageOf(s.flush()), "Test sink is full.");
    // Nothing is left for a second flush to send, so a caller who wants to retry has to write the
    // bytes again.
    EXPECT_EQ(s.used(), 0);
}
