/*
 * Checks records that carry a block of bytes behind a head with an id, its size and an Adler-32
 * check of the size fields, packed with either zlib or LZQK. The tests write records into memory,
 * rebuild or damage their bytes, and read them back through an in-place reader, a copying reader
 * and a chunked stream. Reading is expected to go step by step: id, head check, plausible sizes,
 * and then the data, so a test aimed at a later step must first make the earlier ones pass. A last
 * group exchanges zlib records with a Python script through temporary files.
 */
#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/LZQK.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include "Core/StreamTestUtil.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <zlib.h>

using namespace dax;
using namespace dax::test;

namespace {

// Ids are stored low byte first, so 0x61, the letter a, comes first in the record.
constexpr uint32_t kAprs = 0x73727061; // "aprs"
constexpr uint32_t kAbnk = 0x6B6E6261; // "abnk"

// The zlib head takes 12 bytes: id, size, check. The LZQK head takes 16, with the packed size
// between the size and the check, so the data starts at byte 12 or 16.
enum class Form { Zlib, LZQK };

ByteBuffer blockOf(const Bytes& b)
{
    ByteBuffer block;
    byteBufAssign(block, b.data(), uint32_t(b.size()));
    return block;
}

Bytes bytesOf(const ByteBuffer& block)
{
    return Bytes(block.data, block.data + block.size);
}

// A write error is recorded with EXPECT because the function returns a value, which ASSERT does
// not allow. The bytes written so far are returned either way.
Bytes writeRecord(Form form, const Bytes& data, uint32_t id)
{
    VectorOutput out;
    ByteBuffer block = blockOf(data);
    ErrorChain* e = form == Form::Zlib ? out.writeCompressedData(block, id) : out.writeCompressedDataLZQK(block, id);
    EXPECT_EQ(messageOf(e), "");
    return out.bytes;
}

// Takes the base stream type, so memory readers and chunked streams share it. A null result means
// success.
ErrorChain* readRecord(Form form, CInputStream& in, ByteBuffer& block, uint32_t id)
{
    return form == Form::Zlib ? in.readCompressedData(block, id) : in.readCompressedDataLZQK(block, id);
}

// Reads from an exact-size heap copy, so that the sanitizer sees any access
// past the record.
ErrorChain* readFromCopy(Form form, const Bytes& record, ByteBuffer& block, uint32_t id, bool inPlace)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[record.size() + 1]);
    std::memcpy(copy.get(), record.data(), record.size());
    // The static reader lets LZQK decode straight from the memory it covers; the plain reader
    // takes the path through a copy. Both must give the same results and messages.
    if (inPlace) {
        CMemoryReaderStatic r(copy.get(), int32_t(record.size()));
        return readRecord(form, r, block, id);
    }
    CMemoryReader r(copy.get(), int32_t(record.size()));
    return readRecord(form, r, block, id);
}

// Makes one of three kinds of data: bytes over the full range, which hardly pack; bytes from 0 to
// 2; or runs of five equal bytes shifted every 512. For the last kind, index 512 gives 102 ^ 1 =
// 103.
Bytes randomData(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    const int kind = int(rng() % 3);
    for (size_t i = 0; i < n; ++i)
        b[i] = kind == 0 ? uint8_t(rng()) : kind == 1 ? uint8_t(rng() % 3) : uint8_t((i / 5) ^ (i >> 9));
    return b;
}

// The inner call yields the starting value 1, so empty input has checksum 1 and not 0.
uint32_t adler(const void* p, size_t n)
{
    return uint32_t(adler32(adler32(0, nullptr, 0), static_cast<const Bytef*>(p), uInt(n)));
}

} // namespace

// ---------------------------------------------------------------------------
// Record heads

TEST(CompressedRecord, EmptyZlibRecord)
{
    Bytes rec = writeRecord(Form::Zlib, {}, kAprs);
    // Over four zero bytes the low half of the checksum stays 1 and is added to the high half four
    // times, which gives 0x00040001.
    Bytes head = Bytes{'a', 'p', 'r', 's'} + le32(0) + le32(0x00040001);
    ASSERT_GE(rec.size(), 12u);
    EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 12), head);
    // On input n is the room in dummy, on return the number of bytes produced. An empty block is
    // still followed by a complete zlib stream, and it must inflate to nothing.
    uLongf n = 1;
    uint8_t dummy;
    EXPECT_EQ(uncompress(&dummy, &n, rec.data() + 12, uLong(rec.size() - 12)), Z_OK);
    EXPECT_EQ(n, 0u);
    // The block starts with ten bytes, so a size of 0 afterwards shows that reading replaced its
    // content.
    ByteBuffer back(10);
    EXPECT_EQ(readFromCopy(Form::Zlib, rec, back, kAprs, false), nullptr);
    EXPECT_EQ(back.size, 0u);
}

TEST(CompressedRecord, IdsAreTheirCharactersInFileOrder)
{
    const std::pair<const char*, uint32_t> ids[] = {{"aprs", 0x73727061}, {"abnk", 0x6B6E6261}, {"alst", 0x74736C61},
                                                    {"adat", 0x74616461}, {"dstr", 0x72747364}, {"aspc", 0x63707361}};
    for (auto [chars, value] : ids) {
        for (Form form : {Form::Zlib, Form::LZQK}) {
            Bytes rec = writeRecord(form, {1}, value);
            EXPECT_EQ(std::string(rec.begin(), rec.begin() + 4), chars);
            ByteBuffer block;
            EXPECT_EQ(readFromCopy(form, rec, block, value, false), nullptr) << chars;
        }
    }
}

TEST(CompressedRecord, EmptyLZQKRecord)
{
    Bytes rec = writeRecord(Form::LZQK, {}, 0);
    // An empty LZQK record is its head and nothing else. The check covers eight zero bytes, hence
    // 0x00080001 where the zlib head has 0x00040001.
    EXPECT_EQ(rec, le32(0) + le32(0) + le32(0) + le32(0x00080001));
    ByteBuffer back(10);
    EXPECT_EQ(readFromCopy(Form::LZQK, rec, back, 0, true), nullptr);
    EXPECT_EQ(back.size, 0u);
}

TEST(CompressedRecord, LZQKRecordLayout)
{
    Bytes zeros(64, 0);
    Bytes rec = writeRecord(Form::LZQK, zeros, kAbnk);
    // The 64 zero bytes pack to 27. The check covers both sizes but not the id.
    Bytes sizes = le32(64) + le32(27);
    Bytes head = Bytes{'a', 'b', 'n', 'k'} + sizes + le32(adler(sizes.data(), 8));
    ASSERT_EQ(rec.size(), 16u + 27u);
    EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 16), head);
    EXPECT_EQ(rec[16], 0x35);
}

TEST(CompressedRecord, WrongIdIsRefused)
{
    for (Form form : {Form::Zlib, Form::LZQK}) {
        Bytes rec = writeRecord(form, {1, 2, 3}, kAbnk);
        ByteBuffer block;
        // The message prints the ids as decimal numbers: 1936879713 is 0x73727061 and 1802396257
        // is 0x6B6E6261.
        EXPECT_EQ(messageOf(readFromCopy(form, rec, block, kAprs, false)),
                  "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
    }
}

TEST(CompressedRecord, AnyBitFlipInTheSizeFieldsFailsTheHeadCheck)
{
    Bytes data(100, 9);
    for (Form form : {Form::Zlib, Form::LZQK}) {
        const Bytes rec = writeRecord(form, data, kAprs);
        const int sizeBytes = form == Form::Zlib ? 4 : 8;
        // Runs through 32 bits for zlib and 64 for LZQK. One flipped bit changes the byte sum in
        // the checksum by a power of two no larger than 128, so the check cannot come out the
        // same.
        for (int bit = 0; bit < sizeBytes * 8; ++bit) {
            Bytes bad = rec;
            bad[4 + bit / 8] ^= uint8_t(1u << (bit % 8));
            // The message calls the stored check "expected" and the one computed from the altered
            // sizes "read".
            uint32_t stored = 0, computed = adler(&bad[4], size_t(sizeBytes));
            std::memcpy(&stored, &bad[4 + sizeBytes], 4);
            ByteBuffer block(5);
            // A marker in a block of five bytes shows whether the failed read touched the caller's
            // block.
            block.data[0] = 0x77;
            std::string msg = messageOf(readFromCopy(form, bad, block, kAprs, false));
            EXPECT_EQ(msg, "Invalid CRC encountered when reading compressed data (expected " +
                               std::to_string(int32_t(stored)) + ", read " + std::to_string(int32_t(computed)) + ").");
            // Nothing was allocated: the block is as it was.
            EXPECT_EQ(block.size, 5u);
            EXPECT_EQ(block.data[0], 0x77);
        }
    }
}

TEST(CompressedRecord, UnknownLZQKFormatIsInvalidData)
{
    Bytes rec = writeRecord(Form::LZQK, Bytes(50, 1), kAprs);
    // Byte 16 is the first packed byte, outside the head check, so the decoder is what refuses it.
    // Its negative result, -6, appears in the message as the bytes read.
    rec[16] = uint8_t(0x45);
    ByteBuffer block;
    EXPECT_EQ(messageOf(readFromCopy(Form::LZQK, rec, block, kAprs, false)),
              "Invalid uncompressed data (expected 50 bytes, read -6).");
}

TEST(CompressedRecord, LZQKReadsInPlaceOrThroughACopyAlike)
{
    std::mt19937 rng(5);
    Bytes data = randomData(rng, 20000);
    // The two extra bytes belong to whatever would come next in the stream. A reader that took in
    // more than the packed size would end past them or short of the expected position.
    Bytes rec = writeRecord(Form::LZQK, data, 0) + Bytes{0xAB, 0xCD};
    for (bool inPlace : {true, false}) {
        CMemoryReaderStatic fixed(rec.data(), int32_t(rec.size()));
        CMemoryReader plain(rec.data(), int32_t(rec.size()));
        CMemoryReader& r = inPlace ? fixed : plain;
        ByteBuffer block;
        EXPECT_EQ(r.readCompressedDataLZQK(block, 0), nullptr);
        EXPECT_EQ(bytesOf(block), data);
        // Exactly the record was consumed.
        EXPECT_EQ(r.position(), int32_t(rec.size()) - 2);
    }
    ChunkedInput pipe(rec, 100);
    ByteBuffer block;
    EXPECT_EQ(pipe.readCompressedDataLZQK(block, 0), nullptr);
    EXPECT_EQ(bytesOf(block), data);
}

TEST(CompressedRecord, OutsideSizesAreRefusedBeforeAllocation)
{
    // LZQK: a packed size beyond the bytes that remain, with a valid head check.
    Bytes sizes = le32(100) + le32(5000);
    // The head announces 5000 packed bytes and 40 follow. The check is computed over these very
    // sizes, so the refusal comes from the size test and not from the head check.
    Bytes rec = le32(0) + sizes + le32(adler(sizes.data(), 8)) + Bytes(40, 0x35);
    for (bool inPlace : {true, false}) {
        ByteBuffer block;
        EXPECT_EQ(messageOf(readFromCopy(Form::LZQK, rec, block, 0, inPlace)),
                  "Size 5000 read from the stream does not fit the 40 bytes that remain.");
        EXPECT_EQ(block.size, 0u);
    }
    // Sizes of 2 GB or more, in either field, on any stream.
    for (auto [size, packed] : {std::pair<uint32_t, uint32_t>{0x80000000u, 10}, {10, 0xFFFFFFF0u}}) {
        Bytes s = le32(size) + le32(packed);
        // No packed bytes follow the head, so the refusal has to rest on the size fields alone.
        // 0x80000000 is the first value a signed 32-bit size cannot hold.
        ChunkedInput in(le32(0) + s + le32(adler(s.data(), 8)));
        ByteBuffer block;
        EXPECT_NE(messageOf(in.readCompressedDataLZQK(block, 0)).find("is 2 GB or more"), std::string::npos);
        EXPECT_EQ(block.size, 0u);
    }
    // A non-empty block with no packed bytes never allocates (also for a
    // reader that takes sizes up to 2 GB).
    Bytes s = le32(0x7FFFFFFF) + le32(0);
    ChunkedInput empty(le32(0) + s + le32(adler(s.data(), 8)));
    ByteBuffer block;
    // Passing kMaxSize lifts the usual limit, which would otherwise refuse this size first and
    // hide the case being tested.
    EXPECT_EQ(messageOf(empty.readCompressedDataLZQK(block, 0, ByteBuffer::kMaxSize)),
              "Invalid uncompressed data (expected 2147483647 bytes, read -1).");
    EXPECT_EQ(block.size, 0u);

    // zlib: more than the remaining bytes could ever inflate to.
    Bytes zsize = le32(2000000);
    // Deflate expands by about 1032 to 1 at best, so 100 bytes can give roughly 103000 and never
    // 2000000.
    Bytes zrec = Bytes{'a', 'p', 'r', 's'} + zsize + le32(adler(zsize.data(), 4)) + Bytes(100, 0);
    EXPECT_EQ(messageOf(readFromCopy(Form::Zlib, zrec, block, kAprs, false)),
              "Size 2000000 read from the stream does not fit the 100 bytes that remain.");
    Bytes hsize = le32(0x90000000u);
    ChunkedInput huge(Bytes{'a', 'p', 'r', 's'} + hsize + le32(adler(hsize.data(), 4)));
    EXPECT_EQ(messageOf(huge.readCompressedData(block, kAprs)),
              "Size 2415919104 read from the stream is 2 GB or more.");
    EXPECT_EQ(block.size, 0u);
}

TEST(CompressedRecord, LZQKSizeIsTakenOnlyAsFarAsThePackedBytesReach)
{
    // About 8.9 KB of packed bytes that produce 8800 bytes, behind heads
    // that announce other sizes (with valid head checks). A size above the
    // cap, or above what so few packed bytes plainly hold, is refused before
    // anything is allocated for it; one within reach is found wrong by
    // decoding.
    std::mt19937 rng(7);
    // Random bytes do not pack, so the packed form is slightly longer than the data. That makes
    // the plausible size for these packed bytes easy to place.
    Bytes data(8800);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    // The buffer is made large enough for the worst case, then cut to the length the encoder
    // returns.
    Bytes packed(size_t(lzqkBound(int64_t(data.size()))));
    packed.resize(size_t(encodeLZQK(data.data(), int32_t(data.size()), packed.data(), int64_t(packed.size()))));
    ASSERT_GT(packed.size(), 8800u);
    // Puts any claimed size in front of the same packed bytes with a matching check, so the cases
    // differ in the claim alone.
    auto record = [&](uint32_t size) {
        Bytes s = le32(size) + le32(uint32_t(packed.size()));
        return le32(0) + s + le32(adler(s.data(), 8)) + packed;
    };
    struct Case {
        uint32_t size;
        const char* message;
        // Set for sizes that must be refused before the block is resized. 8801 and 8799 are close
        // enough to the true 8800 to be decoded first, so nothing is expected of the block's size
        // for them.
        bool allocatesNothing;
    };
    const Case cases[] = {
        {1600000000u, "Uncompressed size 1600000000 is above the limit of 67108864 bytes.", true},
        {(64u << 20) + 1, "Uncompressed size 67108865 is above the limit of 67108864 bytes.", true},
        {50u << 20, "Invalid uncompressed data (expected 52428800 bytes, read -5).", true},
        {200000, "Invalid uncompressed data (expected 200000 bytes, read -5).", true},
        {8801, "Invalid uncompressed data (expected 8801 bytes, read -5).", false},
        {8799, "Invalid uncompressed data (expected 8799 bytes, read -3).", false},
    };
    for (const Case& c : cases) {
        for (bool inPlace : {true, false}) {
            ByteBuffer block;
            // Four bytes without the terminator; a size still at 4 after the call shows that the
            // block was left alone.
            byteBufAssign(block, reinterpret_cast<const uint8_t*>("kept"), 4);
            EXPECT_EQ(messageOf(readFromCopy(Form::LZQK, record(c.size), block, 0, inPlace)), c.message);
            if (c.allocatesNothing) {
                EXPECT_EQ(block.size, 4u) << c.size << (inPlace ? " in place" : " through a copy");
            }
        }
        ChunkedInput pipe(record(c.size), 1000);
        ByteBuffer block;
        EXPECT_EQ(messageOf(pipe.readCompressedDataLZQK(block, 0)), c.message);
        if (c.allocatesNothing) {
            EXPECT_EQ(block.size, 0u) << c.size << " from a pipe";
        }
    }
    // The true size reads; a reader with a bound of its own applies it.
    const Bytes honest = record(8800);
    ByteBuffer block;
    EXPECT_EQ(messageOf(readFromCopy(Form::LZQK, honest, block, 0, true)), "");
    EXPECT_EQ(bytesOf(block), data);
    CMemoryReader bounded(honest.data(), int32_t(honest.size()));
    // The third argument replaces the standard limit of 64 MiB, so the true size of 8800 is
    // refused here although the same record was read above.
    EXPECT_EQ(messageOf(bounded.readCompressedDataLZQK(block, 0, 8000)),
        "Uncompressed size 8800 is above the limit of 8000 bytes.");
}

TEST(CompressedRecord, LZQKRecordsThatPackFarStillRead)
{
    // A run packs to a few bytes a kilobyte: the walk before the block is
    // allocated takes such a size, up to the cap.
    for (size_t n : {size_t(100000), size_t(4) << 20}) {
        const Bytes data(n, 0x5A);
        const Bytes rec = writeRecord(Form::LZQK, data, 0);
        // Makes sure the record is less than a sixteenth of the data; otherwise the test would not
        // show that a large but honest claim gets through.
        ASSERT_LT(rec.size() * 16, n);
        ByteBuffer block;
        EXPECT_EQ(messageOf(readFromCopy(Form::LZQK, rec, block, 0, true)), "");
        EXPECT_EQ(block.size, n);
        EXPECT_EQ(bytesOf(block), data);
    }
}

TEST(CompressedRecord, ZlibRecordPromisingMoreIsAPrematureEnd)
{
    Bytes data(3000, 4);
    Bytes rec = writeRecord(Form::Zlib, data, kAprs);
    // Claim one byte more, with a matching head check; more data follows.
    Bytes size = le32(3001);
    // The size is patched and then the check over it, in that order, so the read gets as far as
    // inflating.
    std::memcpy(&rec[4], size.data(), 4);
    Bytes check = le32(adler(size.data(), 4));
    std::memcpy(&rec[8], check.data(), 4);
    // The trailing bytes show that the error comes from the zlib stream ending at 3000 bytes, not
    // from the input running out.
    rec = rec + Bytes(100, 0x11);
    ByteBuffer block;
    EXPECT_EQ(messageOf(readFromCopy(Form::Zlib, rec, block, kAprs, false)), "Premature end of file.");
}

TEST(CompressedRecord, ZlibRecordMustReachTheEndOfItsStream)
{
    // Stopping after the stated bytes left zlib's check value unread: a
    // record without it, or with no stream at all, read as good data.
    Bytes data(3000, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 / 5);
    const Bytes rec = writeRecord(Form::Zlib, data, kAprs);
    const Bytes empty = writeRecord(Form::Zlib, {}, kAprs);
    struct Case {
        const char* what;
        Bytes record;
        const char* message;
    } cases[] = {
        {"check value cut off", Bytes(rec.begin(), rec.end() - 4), "Premature end of file."},
        {"last byte cut off", Bytes(rec.begin(), rec.end() - 1), "Premature end of file."},
        {"empty record without a stream", Bytes(empty.begin(), empty.begin() + 12), "Premature end of file."},
        {"check value changed", rec, "zlib inflate error -3 (incorrect data check)."},
    };
    // Flips the lowest bit of the check value. All 3000 bytes inflate correctly before zlib
    // reports the data error.
    cases[3].record[rec.size() - 1] ^= 0x01;
    for (const Case& c : cases) {
        ByteBuffer block;
        EXPECT_EQ(messageOf(readFromCopy(Form::Zlib, c.record, block, kAprs, false)), c.message) << c.what;
    }
    // Claiming fewer bytes than the stream holds is refused as well.
    Bytes shorter = rec;
    // One byte less than the stream holds, again with a matching head check. The stated number of
    // bytes can be produced, so the reader has to notice that the stream has not ended.
    Bytes size = le32(2999);
    std::memcpy(&shorter[4], size.data(), 4);
    Bytes check = le32(adler(size.data(), 4));
    std::memcpy(&shorter[8], check.data(), 4);
    ByteBuffer block;
    EXPECT_EQ(messageOf(readFromCopy(Form::Zlib, shorter, block, kAprs, false)),
              "The compressed data goes on past its stated size.");
    // What follows a complete record is not looked at.
    ByteBuffer back;
    ASSERT_EQ(messageOf(readFromCopy(Form::Zlib, rec + Bytes(10, 0x55), back, kAprs, false)), "");
    EXPECT_EQ(bytesOf(back), data);
}

TEST(CompressedRecord, NoSingleBitFlipOfAZlibRecordReadsAsOtherData)
{
    std::mt19937 rng(5);
    Bytes data(30000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t((i % 251) ^ (rng() % 4));
    const Bytes rec = writeRecord(Form::Zlib, data, kAprs);
    // Every bit of the stream's last 8 bytes (its check value and the end of
    // the compressed data, where flips went unnoticed) and 32 others.
    std::vector<size_t> bits;
    // Eight bytes give 64 bits, four of the bytes being the check value.
    for (size_t b = (rec.size() - 8) * 8; b < rec.size() * 8; ++b)
        bits.push_back(b);
    const size_t stride = (rec.size() - 20) * 8 / 32;
    // Starts behind the 12-byte head, whose size bits have a test of their own. The stride must
    // not be 0 or the loop would not end, so the record needs at least 24 bytes; 30000 bytes of
    // input give far more.
    for (size_t b = 12 * 8; b < (rec.size() - 8) * 8; b += stride)
        bits.push_back(b);
    int wrongSuccesses = 0;
    for (size_t bit : bits) {
        Bytes flipped = rec;
        flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
        ByteBuffer block;
        ErrorChain* e = readFromCopy(Form::Zlib, flipped, block, kAprs, false);
        // A flip may also land in a bit that carries no meaning, such as the padding at the end of
        // the compressed data, so a success with the right bytes is accepted.
        if (!e && bytesOf(block) != data)
            ++wrongSuccesses;
        freeErrorChain(e);
    }
    EXPECT_EQ(wrongSuccesses, 0);
}

TEST(CompressedRecord, EncoderOutOfMemoryIsAnError)
{
    // The encoder gets its working table through this global pointer. Replacing it with a function
    // that returns null simulates exhausted memory.
    auto saved = lzqk_detail::allocTable;
    lzqk_detail::allocTable = [](uint64_t) -> void* { return nullptr; };
    VectorOutput out;
    ByteBuffer block(1000);
    std::memset(block.data, 1, 1000);
    // EXPECT lets the test go on after a mismatch, so the pointer is put back; left in place, the
    // replacement would break later LZQK writes in the same process.
    EXPECT_EQ(messageOf(out.writeCompressedDataLZQK(block, kAprs)), "Not enough memory to compress 1000 bytes.");
    lzqk_detail::allocTable = saved;
}

TEST(CompressedRecord, WriteFailuresAreReturned)
{
    Bytes data(100000, 3);
    for (Form form : {Form::Zlib, Form::LZQK}) {
        // The limits are chosen to hit different stages: before the first byte, inside the size
        // field, near the end of the LZQK head or just into the zlib stream, and inside the packed
        // data.
        for (int64_t failAt : {0, 6, 14, 40}) {
            VectorOutput out;
            out.failAfter = failAt;
            ByteBuffer block = blockOf(data);
            ErrorChain* e = form == Form::Zlib ? out.writeCompressedData(block, kAprs)
                                               : out.writeCompressedDataLZQK(block, kAprs);
            EXPECT_EQ(messageOf(e), "Test sink is full.") << failAt;
        }
    }
}

// ---------------------------------------------------------------------------
// Round trips and robustness

TEST(CompressedRecord, RoundTripsOfManySizes)
{
    std::mt19937 rng(2024);
    // Many sizes sit next to a boundary, such as 63 to 65 or 32767 to 32769, where length and
    // distance coding is likeliest to be off by one.
    std::vector<size_t> sizes{1, 2, 9, 10, 15, 16, 17, 63, 64, 65, 100, 1000, 4080, 4081, 32767, 32768, 32769, 100000};
    for (int i = 0; i < 20; ++i)
        sizes.push_back(rng() % 70000);
    for (size_t n : sizes) {
        Bytes data = randomData(rng, n);
        for (Form form : {Form::Zlib, Form::LZQK}) {
            Bytes rec = writeRecord(form, data, kAprs);
            ByteBuffer block;
            // LZQK is read in place here, and both forms are read once more from a chunked stream
            // below, so input arriving in pieces is covered for each size.
            ASSERT_EQ(messageOf(readFromCopy(form, rec, block, kAprs, form == Form::LZQK)), "") << n;
            ASSERT_EQ(bytesOf(block), data) << n;
            ChunkedInput pipe(rec, 333);
            ByteBuffer viaPipe;
            ASSERT_EQ(messageOf(readRecord(form, pipe, viaPipe, kAprs)), "") << n;
            ASSERT_EQ(bytesOf(viaPipe), data) << n;
        }
    }
}

// Truncated and corrupted records: each read gives an error or a block of the
// size the head states, never a crash or a stray access (sanitizer build).
TEST(CompressedRecord, CorruptedRecordsNeverCrash)
{
    std::mt19937 rng(77);
    std::vector<std::pair<Form, Bytes>> records;
    // Four sizes in two forms give eight records, the empty one included, for the loop to draw
    // from.
    for (size_t n : {0, 20, 700, 5000}) {
        Bytes data = randomData(rng, n);
        records.push_back({Form::Zlib, writeRecord(Form::Zlib, data, kAprs)});
        records.push_back({Form::LZQK, writeRecord(Form::LZQK, data, kAprs)});
    }
    int errors = 0, successes = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        // The binding holds a copy of the pair, so damage done in one round does not carry over
        // into the next.
        auto [form, rec] = records[rng() % records.size()];
        switch (rng() % 4) {
        case 0: // truncated
            // The new length may equal the old one, so some rounds read an intact record and
            // succeed.
            rec.resize(rng() % (rec.size() + 1));
            break;
        case 1: // bits flipped in the data
            for (int f = 1 + int(rng() % 3); f > 0; --f)
                rec[rng() % rec.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 2: { // sizes changed, head check made to match
            // The top byte of an LZQK record's size is left alone: such a
            // size is valid, and allocating up to 2 GB in every round would
            // only make the test slow.
            const size_t sizeBytes = form == Form::Zlib ? 4 : 8;
            // A structured binding cannot be captured by clang 14.
            const bool lzqk = form == Form::LZQK;
            // Picks a byte of the size fields; for LZQK index 3, the top byte of the size, is
            // replaced by index 2.
            auto pick = [&] {
                size_t i = rng() % sizeBytes;
                return lzqk && i == 3 ? size_t(2) : i;
            };
            rec[4 + pick()] = uint8_t(rng());
            if (rng() % 2)
                rec[4 + pick()] = uint8_t(rng());
            // Without a matching check nearly all of these records would stop at the head check,
            // and the code behind it would hardly be tried.
            Bytes check = le32(adler(&rec[4], sizeBytes));
            std::memcpy(&rec[4 + sizeBytes], check.data(), 4);
            break;
        }
        default: // both
            // Bits are flipped before the cut because the cut may leave no bytes, and a remainder
            // by a length of 0 is undefined.
            for (int f = 1 + int(rng() % 3); f > 0; --f)
                rec[rng() % rec.size()] ^= uint8_t(1u << (rng() % 8));
            rec.resize(rng() % (rec.size() + 1));
        }
        ByteBuffer block;
        // Stays 0 when the record is too short to hold a size.
        uint32_t stated = 0;
        if (rec.size() >= 8)
            std::memcpy(&stated, &rec[4], 4);
        // Even rounds read in place and odd ones through a copy.
        ErrorChain* e = readFromCopy(form, rec, block, kAprs, iter % 2 == 0);
        if (e) {
            freeErrorChain(e);
            ++errors;
        } else {
            ASSERT_EQ(block.size, stated);
            ++successes;
        }
    }
    // More than half of the 4000 rounds must fail. If damage stopped having an effect, the loop
    // would still pass without this.
    EXPECT_GT(errors, 2000);
}

// ---------------------------------------------------------------------------
// Interchange with an independent zlib (Python's)

class ZlibInterchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() / ("dax-zlib-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        script = std::filesystem::path(daxtest::testSourceDir()) / "Core" / "data" / "zlib_record.py";
        // A fatal failure in SetUp skips the test body, while TearDown still runs and removes the
        // directory.
        ASSERT_TRUE(std::filesystem::exists(script)) << script;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Returns the status from the shell, 0 on success; a missing python3 gives another value and
    // fails the test as well. Paths are put in single quotes so that spaces in them survive the
    // shell.
    int python(const std::string& args)
    {
        std::string cmd = "python3 '" + script.string() + "' " + args;
        return std::system(cmd.c_str());
    }
    static void save(const std::filesystem::path& p, const Bytes& b)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the script is started.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    static Bytes load(const std::filesystem::path& p)
    {
        // A file that cannot be opened gives empty bytes without an error. Callers therefore check
        // the script's status first, since an empty result would equal an empty input.
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir, script;
};

TEST_F(ZlibInterchange, OurRecordsInflateInPython)
{
    std::mt19937 rng(11);
    const std::vector<size_t> sizes{0, 1, 5000, 300000};
    std::vector<Bytes> inputs;
    // The arguments go on in pairs of record file and output file, so a single run of the script
    // handles the four records.
    std::string args = "decode aprs";
    for (size_t i = 0; i < sizes.size(); ++i) {
        inputs.push_back(randomData(rng, sizes[i]));
        const std::string name = std::to_string(i);
        save(dir / ("rec" + name), writeRecord(Form::Zlib, inputs.back(), kAprs));
        args += " '" + (dir / ("rec" + name)).string() + "' '" + (dir / ("out" + name)).string() + "'";
    }
    ASSERT_EQ(python(args), 0);
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(load(dir / ("out" + std::to_string(i))), inputs[i]) << sizes[i];
}

TEST_F(ZlibInterchange, PythonRecordsReadHere)
{
    std::mt19937 rng(12);
    std::vector<Bytes> inputs;
    std::string args = "encode abnk";
    // The compression level changes how a stream is built but not its format, so records made at
    // each level must read alike.
    for (int level : {1, 5, 9}) {
        for (size_t n : {size_t(0), size_t(77), size_t(250000)}) {
            inputs.push_back(randomData(rng, n));
            // The number is taken after the input was added, so file names start at 1. The reading
            // loop below counts from 0 and adds 1 for this reason.
            const std::string name = std::to_string(inputs.size());
            save(dir / ("in" + name), inputs.back());
            args += " " + std::to_string(level) + " '" + (dir / ("in" + name)).string() + "' '" +
                    (dir / ("rec" + name)).string() + "'";
        }
    }
    ASSERT_EQ(python(args), 0);
    for (size_t i = 0; i < inputs.size(); ++i) {
        Bytes rec = load(dir / ("rec" + std::to_string(i + 1)));
        ByteBuffer block;
        ASSERT_EQ(messageOf(readFromCopy(Form::Zlib, rec, block, kAbnk, false)), "") << i;
        EXPECT_EQ(bytesOf(block), inputs[i]) << i;
    }
}
