/*
 * Checks the two zip streams against zlib's own calls. Bytes written through COutputZipStream must
 * equal what compress2 gives and must unpack with uncompress; CInputZipStream is fed compress2
 * output and must return the original bytes. Both streams are opened on a source or target, then
 * used, then closed, and they report failure by returning an error object, with null for success.
 * The last test calls the allocation hooks directly.
 */
#include "Core/Streams/MemoryReader.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/ZipStream.h"

#include "Core/StreamTestUtil.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace dax;
using namespace dax::test;

namespace {

// compressBound gives the largest size the result can have, and compress2 then replaces n with the
// real length, so the resize cuts the unused tail. The default level 5 matches the open(target, 5)
// calls; a different level on either side could break the byte comparisons.
Bytes zlibCompress(const Bytes& in, int level = 5)
{
    uLongf n = compressBound(uLong(in.size()));
    Bytes out(n);
    EXPECT_EQ(compress2(out.data(), &n, in.data(), uLong(in.size()), level), Z_OK);
    out.resize(n);
    return out;
}

// Repeatable data that starts with long runs and then changes faster: i = 0 to 11 give 0, since
// 121 >> 7 is 0, and i = 12 to 15 give 1, since 144 >> 7 is 1.
Bytes sample(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i * i) >> 7);
    return b;
}

} // namespace

TEST(ZipStream, DeflatesWhatZlibInflates)
{
    // With n = 0 the write loop does not run at all, so open and close alone must produce a valid
    // stream. With 40000 the fifth piece covers bytes 31108 to 38884 and so crosses 32768.
    for (size_t n : {size_t(0), size_t(1), size_t(40000), size_t(200000)}) {
        Bytes data = sample(n);
        VectorOutput target;
        COutputZipStream z;
        ASSERT_EQ(z.open(target, 5), nullptr);
        // In uneven pieces, so that the 32768-byte buffer fills mid-write.
        for (size_t i = 0; i < n; i += 7777)
            ASSERT_EQ(z.write(data.data() + i, int32_t(std::min<size_t>(7777, n - i))), nullptr);
        ASSERT_EQ(z.close(), nullptr);
        EXPECT_EQ(target.bytes, zlibCompress(data)) << n; // same settings, same bytes
        // The spare byte keeps the buffer from being empty at n = 0. It also lets a result that is
        // one byte too long show up as a difference in the last comparison.
        Bytes back(n + 1);
        uLongf len = uLongf(back.size());
        ASSERT_EQ(uncompress(back.data(), &len, target.bytes.data(), uLong(target.bytes.size())), Z_OK);
        back.resize(len);
        EXPECT_EQ(back, data);
    }
}

TEST(ZipStream, EmptyWriteGivesACompleteEmptyStream)
{
    VectorOutput target;
    COutputZipStream z;
    ASSERT_EQ(z.open(target, 5), nullptr);
    EXPECT_EQ(z.write("", 0), nullptr);
    EXPECT_EQ(z.close(), nullptr);
    EXPECT_EQ(target.bytes, (Bytes{0x78, 0x5E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    // Closing again does nothing.
    EXPECT_EQ(z.close(), nullptr);
    EXPECT_EQ(target.bytes.size(), 8u);
}

TEST(ZipStream, UnopenedStreamsFail)
{
    COutputZipStream out;
    EXPECT_EQ(messageOf(out.write("a", 1)), "Output stream not specified.");
    CInputZipStream in;
    uint8_t b;
    EXPECT_EQ(messageOf(in.read(&b, 1)), "Input stream not specified.");
    EXPECT_EQ(in.close(), nullptr);
}

TEST(ZipStream, InflatesInChunksFromAnySource)
{
    Bytes data = sample(150000);
    // Level 9 differs from the level used for writing; inflating needs no knowledge of it.
    Bytes packed = zlibCompress(data, 9);
    // A source that hands out 1000 bytes at a time.
    ChunkedInput source(packed, 1000);
    CInputZipStream z;
    ASSERT_EQ(z.open(source), nullptr);
    EXPECT_EQ(source.pos, 1000u); // open reads ahead once
    Bytes out(data.size());
    EXPECT_EQ(z.read(out.data(), 0), nullptr);
    EXPECT_EQ(source.pos, 1000u); // reading 0 bytes takes nothing more
    for (size_t i = 0; i < out.size(); i += 50000)
        ASSERT_EQ(z.read(out.data() + i, 50000), nullptr);
    EXPECT_EQ(out, data);
    EXPECT_EQ(z.close(), nullptr);
}

TEST(ZipStream, ShortDataIsAPrematureEnd)
{
    // Asking for 1001 bytes of a 1000-byte stream must fail. The 500 bytes behind the stream must
    // not fill the gap.
    Bytes data = sample(1000);
    // More data after the zlib stream does not make it longer.
    Bytes packed = zlibCompress(data) + Bytes(500, 0x42);
    CMemoryReader source(packed.data(), int32_t(packed.size()));
    CInputZipStream z;
    ASSERT_EQ(z.open(source), nullptr);
    Bytes out(1001);
    EXPECT_EQ(messageOf(z.read(out.data(), 1001)), "Premature end of file.");

    // Cut off inside the stream.
    Bytes cut = zlibCompress(sample(100000));
    cut.resize(cut.size() / 2);
    CMemoryReader source2(cut.data(), int32_t(cut.size()));
    CInputZipStream z2;
    ASSERT_EQ(z2.open(source2), nullptr);
    Bytes out2(100000);
    EXPECT_EQ(messageOf(z2.read(out2.data(), 100000)), "Premature end of file.");
}

TEST(ZipStream, DamagedDataGivesZlibsCodeAndMessage)
{
    Bytes packed = zlibCompress(sample(1000));
    // open still succeeds, because the header is judged only when the first read inflates
    // something.
    packed[0] = 0x00; // not a zlib header
    CMemoryReader source(packed.data(), int32_t(packed.size()));
    CInputZipStream z;
    ASSERT_EQ(z.open(source), nullptr);
    Bytes out(1000);
    EXPECT_EQ(messageOf(z.read(out.data(), 1000)), "zlib inflate error -3 (incorrect header check).");
}

// A second open closes the stream on the first target before it switches. The bytes in first are
// therefore complete although close was not called for them.
TEST(ZipStream, ReopeningFinishesTheOldTarget)
{
    VectorOutput first, second;
    COutputZipStream z;
    ASSERT_EQ(z.open(first, 5), nullptr);
    ASSERT_EQ(z.write("hello", 5), nullptr);
    ASSERT_EQ(z.open(second, 5), nullptr);
    EXPECT_EQ(first.bytes, zlibCompress(Bytes{'h', 'e', 'l', 'l', 'o'}));
    ASSERT_EQ(z.close(), nullptr);
    EXPECT_EQ(second.bytes, zlibCompress(Bytes{}));
}

TEST(ZipStream, TargetFailureIsReturnedFromClose)
{
    VectorOutput target;
    target.failAfter = 4;
    COutputZipStream z;
    ASSERT_EQ(z.open(target, 5), nullptr);
    // Five bytes stay buffered, so write succeeds and the full target is noticed only when close
    // pushes the output out. The stream counts as closed even then.
    ASSERT_EQ(z.write("hello", 5), nullptr);
    EXPECT_EQ(messageOf(z.close()), "Test sink is full.");
    EXPECT_FALSE(z.isOpen());
}

TEST(ZipStream, AllocationHookSizesIn64Bits)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Setting up the shadow of a 4 GB block takes a sanitizer many seconds.
    GTEST_SKIP() << "4 GB block";
#endif
    // 65537 x 65536 wraps to 65536 in 32 bits.
    void* block = CZipStream::zlibAlloc(nullptr, 0x10001u, 0x10000u);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(poolBlockCapacity(block), size_t(0x10001u) * 0x10000u);
    CZipStream::zlibFree(nullptr, block);
    // A product of 0 still gives a real block, with capacity 16, and freeing null is accepted.
    void* small = CZipStream::zlibAlloc(nullptr, 0, 8);
    EXPECT_EQ(poolBlockCapacity(small), 16u);
    CZipStream::zlibFree(nullptr, small);
    CZipStream::zlibFree(nullptr, nullptr);
}
