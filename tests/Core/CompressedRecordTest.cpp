#include "Core/ByteBuffer.h"
#include "Core/LZQK.h"
#include "Core/MemoryReader.h"
#include "Core/WriteSeqBuffer.h"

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

constexpr uint32_t kAprs = 0x73727061; // "aprs"
constexpr uint32_t kAbnk = 0x6B6E6261; // "abnk"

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

Bytes writeRecord(Form form, const Bytes& data, uint32_t id)
{
    VectorOutput out;
    ByteBuffer block = blockOf(data);
    ErrorChain* e = form == Form::Zlib ? out.writeCompressedData(block, id) : out.writeCompressedDataLZQK(block, id);
    EXPECT_EQ(messageOf(e), "");
    return out.bytes;
}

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
    if (inPlace) {
        CMemoryReaderStatic r(copy.get(), int32_t(record.size()));
        return readRecord(form, r, block, id);
    }
    CMemoryReader r(copy.get(), int32_t(record.size()));
    return readRecord(form, r, block, id);
}

Bytes randomData(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    const int kind = int(rng() % 3);
    for (size_t i = 0; i < n; ++i)
        b[i] = kind == 0 ? uint8_t(rng()) : kind == 1 ? uint8_t(rng() % 3) : uint8_t((i / 5) ^ (i >> 9));
    return b;
}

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
    Bytes head = Bytes{'a', 'p', 'r', 's'} + le32(0) + le32(0x00040001);
    ASSERT_GE(rec.size(), 12u);
    EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 12), head);
    uLongf n = 1;
    uint8_t dummy;
    EXPECT_EQ(uncompress(&dummy, &n, rec.data() + 12, uLong(rec.size() - 12)), Z_OK);
    EXPECT_EQ(n, 0u);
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
    EXPECT_EQ(rec, le32(0) + le32(0) + le32(0) + le32(0x00080001));
    ByteBuffer back(10);
    EXPECT_EQ(readFromCopy(Form::LZQK, rec, back, 0, true), nullptr);
    EXPECT_EQ(back.size, 0u);
}

TEST(CompressedRecord, LZQKRecordLayout)
{
    Bytes zeros(64, 0);
    Bytes rec = writeRecord(Form::LZQK, zeros, kAbnk);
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
        for (int bit = 0; bit < sizeBytes * 8; ++bit) {
            Bytes bad = rec;
            bad[4 + bit / 8] ^= uint8_t(1u << (bit % 8));
            uint32_t stored = 0, computed = adler(&bad[4], size_t(sizeBytes));
            std::memcpy(&stored, &bad[4 + sizeBytes], 4);
            ByteBuffer block(5);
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
    rec[16] = uint8_t(0x45);
    ByteBuffer block;
    EXPECT_EQ(messageOf(readFromCopy(Form::LZQK, rec, block, kAprs, false)),
              "Invalid uncompressed data (expected 50 bytes, read -6).");
}

TEST(CompressedRecord, LZQKReadsInPlaceOrThroughACopyAlike)
{
    std::mt19937 rng(5);
    Bytes data = randomData(rng, 20000);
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
        ChunkedInput in(le32(0) + s + le32(adler(s.data(), 8)));
        ByteBuffer block;
        EXPECT_NE(messageOf(in.readCompressedDataLZQK(block, 0)).find("is 2 GB or more"), std::string::npos);
        EXPECT_EQ(block.size, 0u);
    }
    // A non-empty block with no packed bytes never allocates.
    Bytes s = le32(0x7FFFFFFF) + le32(0);
    ChunkedInput empty(le32(0) + s + le32(adler(s.data(), 8)));
    ByteBuffer block;
    EXPECT_EQ(messageOf(empty.readCompressedDataLZQK(block, 0)),
              "Invalid uncompressed data (expected 2147483647 bytes, read -1).");
    EXPECT_EQ(block.size, 0u);

    // zlib: more than the remaining bytes could ever inflate to.
    Bytes zsize = le32(2000000);
    Bytes zrec = Bytes{'a', 'p', 'r', 's'} + zsize + le32(adler(zsize.data(), 4)) + Bytes(100, 0);
    EXPECT_EQ(messageOf(readFromCopy(Form::Zlib, zrec, block, kAprs, false)),
              "Size 2000000 read from the stream does not fit the 100 bytes that remain.");
    Bytes hsize = le32(0x90000000u);
    ChunkedInput huge(Bytes{'a', 'p', 'r', 's'} + hsize + le32(adler(hsize.data(), 4)));
    EXPECT_EQ(messageOf(huge.readCompressedData(block, kAprs)),
              "Size 2415919104 read from the stream is 2 GB or more.");
    EXPECT_EQ(block.size, 0u);
}

TEST(CompressedRecord, ZlibRecordPromisingMoreIsAPrematureEnd)
{
    Bytes data(3000, 4);
    Bytes rec = writeRecord(Form::Zlib, data, kAprs);
    // Claim one byte more, with a matching head check; more data follows.
    Bytes size = le32(3001);
    std::memcpy(&rec[4], size.data(), 4);
    Bytes check = le32(adler(size.data(), 4));
    std::memcpy(&rec[8], check.data(), 4);
    rec = rec + Bytes(100, 0x11);
    ByteBuffer block;
    EXPECT_EQ(messageOf(readFromCopy(Form::Zlib, rec, block, kAprs, false)), "Premature end of file.");
}

TEST(CompressedRecord, EncoderOutOfMemoryIsAnError)
{
    auto saved = lzqk_detail::allocTable;
    lzqk_detail::allocTable = [](uint64_t) -> void* { return nullptr; };
    VectorOutput out;
    ByteBuffer block(1000);
    std::memset(block.data, 1, 1000);
    EXPECT_EQ(messageOf(out.writeCompressedDataLZQK(block, kAprs)), "Not enough memory to compress 1000 bytes.");
    lzqk_detail::allocTable = saved;
}

TEST(CompressedRecord, WriteFailuresAreReturned)
{
    Bytes data(100000, 3);
    for (Form form : {Form::Zlib, Form::LZQK}) {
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
    std::vector<size_t> sizes{1, 2, 9, 10, 15, 16, 17, 63, 64, 65, 100, 1000, 4080, 4081, 32767, 32768, 32769, 100000};
    for (int i = 0; i < 20; ++i)
        sizes.push_back(rng() % 70000);
    for (size_t n : sizes) {
        Bytes data = randomData(rng, n);
        for (Form form : {Form::Zlib, Form::LZQK}) {
            Bytes rec = writeRecord(form, data, kAprs);
            ByteBuffer block;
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
    for (size_t n : {0, 20, 700, 5000}) {
        Bytes data = randomData(rng, n);
        records.push_back({Form::Zlib, writeRecord(Form::Zlib, data, kAprs)});
        records.push_back({Form::LZQK, writeRecord(Form::LZQK, data, kAprs)});
    }
    int errors = 0, successes = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        auto [form, rec] = records[rng() % records.size()];
        switch (rng() % 4) {
        case 0: // truncated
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
            auto pick = [&] {
                size_t i = rng() % sizeBytes;
                return form == Form::LZQK && i == 3 ? size_t(2) : i;
            };
            rec[4 + pick()] = uint8_t(rng());
            if (rng() % 2)
                rec[4 + pick()] = uint8_t(rng());
            Bytes check = le32(adler(&rec[4], sizeBytes));
            std::memcpy(&rec[4 + sizeBytes], check.data(), 4);
            break;
        }
        default: // both
            for (int f = 1 + int(rng() % 3); f > 0; --f)
                rec[rng() % rec.size()] ^= uint8_t(1u << (rng() % 8));
            rec.resize(rng() % (rec.size() + 1));
        }
        ByteBuffer block;
        uint32_t stated = 0;
        if (rec.size() >= 8)
            std::memcpy(&stated, &rec[4], 4);
        ErrorChain* e = readFromCopy(form, rec, block, kAprs, iter % 2 == 0);
        if (e) {
            freeErrorChain(e);
            ++errors;
        } else {
            ASSERT_EQ(block.size, stated);
            ++successes;
        }
    }
    EXPECT_GT(errors, 2000);
}

// ---------------------------------------------------------------------------
// Interchange with an independent zlib (Python's)

class ZlibInterchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("dax-zlib-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        script = std::filesystem::path(daxtest::testSourceDir()) / "Core" / "data" / "zlib_record.py";
        ASSERT_TRUE(std::filesystem::exists(script)) << script;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    int python(const std::string& args)
    {
        std::string cmd = "python3 '" + script.string() + "' " + args;
        return std::system(cmd.c_str());
    }
    static void save(const std::filesystem::path& p, const Bytes& b)
    {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    static Bytes load(const std::filesystem::path& p)
    {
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
    for (int level : {1, 5, 9}) {
        for (size_t n : {size_t(0), size_t(77), size_t(250000)}) {
            inputs.push_back(randomData(rng, n));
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
