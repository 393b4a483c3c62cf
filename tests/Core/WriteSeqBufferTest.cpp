/*
 * Checks a byte buffer that grows by segments, the first of which lies inside the object. Tests
 * write raw bytes or text, then compare both the segment layout and the complete content, read
 * back by copying, by moving into a block, or by writing to a stream or standard output. The sizes
 * used sit on or next to the limits where the layout changes.
 */
#include "Core/Memory/ByteBuffer.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include "Core/StreamTestUtil.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include <csignal>
#include <cstdio>
#include <sys/time.h>
#include <unistd.h>

using namespace dax;
using namespace dax::test;

namespace {

// The shifted term makes each 256-byte block differ from the one before it: index 0 gives the seed
// and index 256 gives seed + 1. Segments that were swapped or repeated would therefore show up in
// a comparison.
Bytes pattern(size_t n, uint8_t seed = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 31 + (i >> 8));
    return b;
}

Bytes contentOf(const CWriteSeqBuffer& w)
{
    Bytes b(size_t(w.getSize()));
    w.copyTo(b.data());
    return b;
}

} // namespace

TEST(WriteSeqBuffer, FirstKilobyteIsInsideTheObject)
{
    CWriteSeqBuffer w;
    Bytes data = pattern(1025);
    w.write(data.data(), 1024);
    EXPECT_EQ(w.segmentCount(), 1);
    EXPECT_EQ(w.getSize(), 1024);
    // The first 1024 bytes fill the inner segment exactly without adding another; this single byte
    // forces the second.
    w.write(data.data() + 1024, 1);
    ASSERT_EQ(w.segmentCount(), 2);
    EXPECT_EQ(w.segmentCapacity(1), 2048);
    EXPECT_EQ(w.segmentUsed(1), 1);
    EXPECT_EQ(contentOf(w), data);
}

TEST(WriteSeqBuffer, LargeWriteGetsASegmentOfItsSize)
{
    CWriteSeqBuffer w;
    Bytes data = pattern(5000);
    w.write(data.data(), 5000);
    ASSERT_EQ(w.segmentCount(), 2);
    EXPECT_EQ(w.segmentUsed(0), 1024);
    // 5000 - 1024 = 3976 bytes remain, more than the usual 2048, so the new segment is made
    // exactly that large and ends up full.
    EXPECT_EQ(w.segmentCapacity(1), 3976);
    EXPECT_EQ(w.segmentUsed(1), 3976);
    EXPECT_EQ(contentOf(w), data);
}

TEST(WriteSeqBuffer, SegmentSizesAndEntryArrayGrowth)
{
    CWriteSeqBuffer w;
    Bytes expected;
    // Each write of one byte more than is free adds one segment.
    std::vector<int32_t> sizes;
    std::vector<int32_t> arrayCaps;
    for (int i = 0; i < 9; ++i) {
        // Free bytes in the last segment: 1024 in the first pass, then 2047, since each new
        // segment already holds the one byte that spilled over.
        int32_t fill = w.segmentCapacity(w.segmentCount() - 1) - w.segmentUsed(w.segmentCount() - 1);
        Bytes chunk = pattern(size_t(fill) + 1, uint8_t(i));
        w.write(chunk.data(), int32_t(chunk.size()));
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        sizes.push_back(w.segmentCapacity(w.segmentCount() - 1));
        arrayCaps.push_back(w.segmentArrayCapacity());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{2048, 2048, 2048, 2048, 2048, 32768, 32768, 32768, 32768}));
    // Capacities 1, 2, 4, 7, 12: segment counts 2..10.
    EXPECT_EQ(arrayCaps, (std::vector<int32_t>{2, 4, 4, 7, 7, 7, 12, 12, 12}));
    EXPECT_EQ(w.getSize(), int32_t(expected.size()));
    EXPECT_EQ(contentOf(w), expected);
    // The capacity of the inner segment and the five 2048-byte ones, all full when the first
    // 32768-byte segment is added.
    EXPECT_EQ(1024 + 5 * 2048, 11264);
}

TEST(WriteSeqBuffer, TextMovesOnWhenACharacterMightNotFit)
{
    CWriteSeqBuffer w;
    Bytes filler(1023, 'f');
    w.write(filler.data(), 1023);
    // The character becomes two UTF-8 bytes but only one is free, so both go into the next segment
    // instead of being split. With false no terminating zero is written, hence 1023 + 2 = 1025
    // bytes.
    EXPECT_EQ(w.writeText8("\xE9", false), nullptr);
    ASSERT_EQ(w.segmentCount(), 2);
    EXPECT_EQ(w.segmentUsed(0), 1023); // left one byte short of full
    EXPECT_EQ(w.getSize(), 1025);
    Bytes expected = filler + Bytes({0xC3, 0xA9});
    EXPECT_EQ(contentOf(w), expected);

    CWriteSeqBuffer w32;
    Bytes filler32(1021, 'g');
    w32.write(filler32.data(), 1021);
    const char32_t text[] = {U'a', 0x1F600, 0};
    EXPECT_EQ(w32.writeText32(text, true), nullptr);
    // 32-bit text wants 4 free bytes before every character, even 'a'.
    ASSERT_EQ(w32.segmentCount(), 2);
    EXPECT_EQ(w32.segmentUsed(0), 1021);
    EXPECT_EQ(contentOf(w32), filler32 + Bytes({'a', 0xF0, 0x9F, 0x98, 0x80, 0}));
}

TEST(WriteSeqBuffer, MoveToBufferUsesTheStorageRule)
{
    // The sizes lie on both sides of two limits: up to 64 bytes are stored inline, and above 4080
    // the block carries the big-block tag.
    for (int32_t n : {0, 64, 65, 4080, 4081, 70000}) {
        CWriteSeqBuffer w;
        Bytes data = pattern(size_t(n));
        w.write(data.data(), n);
        ByteBuffer block(10);
        w.moveToBuffer(block);
        ASSERT_EQ(block.size, uint32_t(n));
        EXPECT_EQ(block.isInline(), n <= 64) << n;
        // The byte before the data is examined only for blocks that are not inline.
        if (n > 64) {
            EXPECT_EQ(block.data[-1] == kBigBlockTag, n > 4080) << n;
        }
        EXPECT_EQ(Bytes(block.data, block.data + n), data);
        // Empty afterwards and ready for new writes.
        EXPECT_EQ(w.getSize(), 0);
        EXPECT_EQ(w.segmentCount(), 1);
        w.write("ok", 2);
        EXPECT_EQ(contentOf(w), (Bytes{'o', 'k'}));
    }
}

TEST(WriteSeqBuffer, ClearStartsAgainInTheFirstSegment)
{
    CWriteSeqBuffer w;
    Bytes data = pattern(40000);
    w.write(data.data(), 40000);
    int32_t caps = w.segmentArrayCapacity();
    w.clear();
    EXPECT_EQ(w.getSize(), 0);
    EXPECT_EQ(w.segmentCount(), 1);
    // Clearing drops the added segments but keeps the grown entry array for later writes.
    EXPECT_EQ(w.segmentArrayCapacity(), caps);
    w.write(data.data(), 1024);
    EXPECT_EQ(w.segmentCount(), 1);
}

TEST(WriteSeqBuffer, WriteToStreamStopsAtTheFirstFailure)
{
    CWriteSeqBuffer w;
    Bytes data = pattern(10000);
    // Pieces of 700 bytes do not line up with the segments: the second is split after 324 bytes.
    // The last piece has only 200, so the length is capped.
    for (size_t i = 0; i < data.size(); i += 700)
        w.write(data.data() + i, int32_t(std::min<size_t>(700, data.size() - i)));
    VectorOutput out;
    EXPECT_EQ(w.writeToStream(out), nullptr);
    EXPECT_EQ(out.bytes, data);
    EXPECT_EQ(w.getSize(), 10000); // unchanged

    VectorOutput failing;
    // The first segment's 1024 bytes fit under 2000 but the next 2048 do not, so the second write
    // fails and no third is tried.
    failing.failAfter = 2000;
    EXPECT_EQ(messageOf(w.writeToStream(failing)), "Test sink is full.");
    EXPECT_EQ(failing.writes, 2); // 1024 bytes, then the failing segment
}

// writeToStdout over a pipe that a slow reader drains while a timer keeps
// interrupting the writer: short writes and EINTR must lose no byte.
namespace {
// Does nothing, but has to be installed: by default SIGALRM ends the process, and an ignored
// signal would not interrupt a write.
void onAlarm(int) {}
} // namespace

TEST(WriteSeqBuffer, WriteToStdoutSurvivesShortWritesAndSignals)
{
    CWriteSeqBuffer w;
    Bytes data = pattern(300000);
    w.write(data.data(), int32_t(data.size()));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int savedStdout = ::dup(1);
    ASSERT_GE(savedStdout, 0);
    ::fflush(stdout);
    // Standard output was flushed just before, or text still buffered from earlier could end up in
    // the pipe and among the received bytes.
    ASSERT_EQ(::dup2(fds[1], 1), 1);

    struct sigaction sa {}, old {};
    sa.sa_handler = onAlarm; // no SA_RESTART: blocked writes are interrupted
    ::sigaction(SIGALRM, &sa, &old);
    // Fires every 500 microseconds, starting after the first 500.
    itimerval every{{0, 500}, {0, 500}}, off{};
    ::setitimer(ITIMER_REAL, &every, nullptr);

    Bytes received;
    std::thread reader([&] {
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            // The alarm may be delivered to this thread as well, so an interrupted read is simply
            // repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            received.insert(received.end(), buf, buf + n);
            ::usleep(50);
        }
    });
    ErrorChain* e = w.writeToStdout();

    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old, nullptr);
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    ::close(fds[1]);
    // The reader stops at end of file, which comes only when both write ends, descriptor 1 and
    // fds[1], are closed. Joining any earlier would hang.
    reader.join();
    ::close(fds[0]);

    // Checked only after standard output is restored, so failure messages do not go into the pipe.
    EXPECT_EQ(messageOf(e), "");
    EXPECT_EQ(received, data);
}
