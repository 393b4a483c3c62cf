/*
 * Checks that data sets survive the way through memory blocks, files and embedded resources, and
 * that failures leave the caller's data alone. Two small data sets defined here supply read and
 * write; the saveTo and load methods of the base class drive them with a stream and pass back the
 * error chain. The raw block format, a 4-byte size followed by the contents, is then tested
 * directly against the memory and file readers, including sizes that cannot be true.
 */
#include "Core/Streams/DataSet.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/Streams/File.h"
#include "Core/Streams/InputStream.h"
#include "Core/Streams/MemoryReader.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/WriteSeqBuffer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace dax {
// Without extern a const array at namespace scope would be local to its own source file and could
// not be linked from here.
extern const ResourceTableEntry testResourceTable[];
}

using namespace dax;
using daxtest::messageOf;
using daxtest::TempFolder;

namespace {

// Takes the length from the buffer, so zero bytes inside the data take part in comparisons.
std::string bytes(const ByteBuffer& b)
{
    return std::string(reinterpret_cast<const char*>(b.data), b.size);
}

// A small data set: a number, a string and a raw block.
class CSampleSet : public CDataSet {
public:
    uint32_t getTypeCode() override { return 0x6C706D73; } // "smpl"
    ErrorChain* read(CInputStream& stream) override
    {
        // The order of reads must match the order of writes below, as nothing in the stream marks
        // the fields. A failed step returns at once, and the members after it keep their old
        // values.
        DAX_TRY(stream.read(&number, 4));
        DAX_TRY(stream.readString(text));
        DAX_TRY(stream.readRawData(raw));
        return nullptr;
    }
    ErrorChain* write(COutputStream& stream) override
    {
        DAX_TRY(stream.write(&number, 4));
        DAX_TRY(stream.writeString(text));
        DAX_TRY(stream.writeRawData(raw));
        return nullptr;
    }
    uint32_t number = 0;
    CString text;
    ByteBuffer raw;
};

// A data set that takes every byte of its stream.
class CWholeSet : public CDataSet {
public:
    uint32_t getTypeCode() override { return 0x656C6877; }
    ErrorChain* read(CInputStream& stream) override
    {
        content.clear();
        char buf[7];
        for (;;) {
            // readUpTo takes the wanted count in n and puts the received count there, so n has to
            // be set again on each pass. With 7 bytes at a time the 18-byte resource below needs
            // at least three reads, plus one that returns 0 and ends the loop.
            int32_t n = sizeof buf;
            DAX_TRY(stream.readUpTo(buf, n));
            if (n == 0)
                return nullptr;
            content.append(buf, size_t(n));
        }
    }
    ErrorChain* write(COutputStream& stream) override
    {
        return stream.write(content.data(), int32_t(content.size()));
    }
    std::string content;
};

CSampleSet sample()
{
    CSampleSet s;
    s.number = 0xA1B2C3D4;
    s.text = "caf\xE9";
    // The length is given as 19 because the text holds a zero byte: 9 + 1 + 9.
    byteBufAssign(s.raw, "raw bytes\0with zero", 19);
    return s;
}

} // namespace

TEST(DataSet, BufferRoundTripGivesAnEqualDataSet)
{
    CSampleSet in = sample();
    ByteBuffer block;
    ASSERT_EQ(in.saveToBuffer(block), nullptr);
    // 36 bytes: 4 for the number, 9 for the string with its length, and 4 + 19 for the raw block
    // with its size.
    EXPECT_EQ(block.size, 4u + 4 + 5 + 4 + 19);
    CSampleSet out;
    ASSERT_EQ(out.loadFromBuffer(block), nullptr);
    EXPECT_EQ(out.number, in.number);
    EXPECT_EQ(out.text, in.text);
    EXPECT_EQ(bytes(out.raw), bytes(in.raw));
}

TEST(DataSet, FailedSaveLeavesTheBlockAndFailedLoadReportsTheReader)
{
    struct Failing : CSampleSet {
        ErrorChain* write(COutputStream&) override { return DAX_NEW_ERROR("@daxstr_Test Broken."); }
    } failing;
    ByteBuffer block;
    byteBufAssign(block, "keep", 4);
    EXPECT_EQ(messageOf(failing.saveToBuffer(block)), "Broken.");
    EXPECT_EQ(bytes(block), "keep");

    CSampleSet truncated;
    // The four bytes of "keep" satisfy the number, so it is the string's length that fails, at
    // position 4. With two bytes the number itself already fails, at position 0.
    EXPECT_EQ(messageOf(truncated.loadFromBuffer(block)),
              "Premature end of memory resource while reading (pos 4, count 4, size 4).");
    byteBufAssign(block, "ab", 2);
    EXPECT_EQ(messageOf(truncated.loadFromBuffer(block)),
              "Premature end of memory resource while reading (pos 0, count 4, size 2).");
}

TEST(DataSet, SaveToFileWritesWhatSaveToBufferMakes)
{
    TempFolder dir;
    CSampleSet in = sample();
    const std::string path = dir / "set.bin";
    ASSERT_EQ(in.saveToFile(path.c_str()), nullptr);
    ByteBuffer block;
    ASSERT_EQ(in.saveToBuffer(block), nullptr);
    std::ifstream f(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), bytes(block));

    CSampleSet back;
    ASSERT_EQ(back.loadResource(path.c_str()), nullptr); // not a resource: the file
    EXPECT_EQ(back.text, in.text);

    const std::string bad = dir / "no/such/set.bin";
    EXPECT_EQ(messageOf(in.saveToFile(bad.c_str())),
              "Unable to open file '" + bad + "' for rewriting (error 2).");
}

TEST(DataSet, LoadResourcePrefersTheEmbeddedResource)
{
    registerResources(testResourceTable);
    TempFolder dir;
    { std::ofstream(dir / "hello.txt") << "the loose file"; }
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    CWholeSet set;
    // The relative name would also find the loose file in the current folder. The results are only
    // checked after the old folder is restored, so that a failing check cannot leave later tests
    // in a folder that is about to be deleted.
    ErrorChain* e = set.loadResource("hello.txt");
    CWholeSet missing;
    ErrorChain* m = missing.loadResource("absent.bin");
    EXPECT_EQ(chdir(old), 0);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(set.content, "Hello, resources.\n");
    ASSERT_NE(m, nullptr);
    const std::string text = errorChainText(m).c_str();
    EXPECT_NE(text.find("DataSet.cpp"), std::string::npos) << text;
    EXPECT_EQ(messageOf(m), "Resource 'absent.bin' is neither embedded nor in the resource folder.");
}

TEST(RawData, StorageBySize)
{
    // 64 bytes is the largest size kept inside the buffer object, and 65 the first that is not.
    struct Case {
        uint32_t size;
        bool inlineStorage;
    } cases[] = {{0, true}, {64, true}, {65, false}, {4080, false}, {5000, false}};
    for (const Case& c : cases) {
        ByteBuffer block;
        byteBufAllocate(block, c.size);
        // The pattern repeats only after 256 bytes, so shifted or dropped data shows up in the
        // comparison.
        for (uint32_t i = 0; i < c.size; ++i)
            block.data[i] = uint8_t(i * 31 + 7);
        CWriteSeqBuffer out;
        ASSERT_EQ(out.writeRawData(block), nullptr);
        ByteBuffer stream;
        out.moveToBuffer(stream);
        ASSERT_EQ(stream.size, 4 + c.size);
        uint32_t n;
        std::memcpy(&n, stream.data, 4);
        EXPECT_EQ(n, c.size);

        CMemoryReader reader(stream.data, int32_t(stream.size));
        ByteBuffer back;
        // 300 bytes lie outside the object, so for sizes 0 and 64 the read also has to switch back
        // to inline storage.
        byteBufAllocate(back, 300); // old storage is released
        ASSERT_EQ(reader.readRawData(back), nullptr);
        EXPECT_EQ(back.size, c.size);
        EXPECT_EQ(back.isInline(), c.inlineStorage) << c.size;
        EXPECT_EQ(bytes(back), bytes(block));
    }
}

TEST(RawData, SizesFromOutsideAreCheckedBeforeAnythingIsAllocated)
{
    // 2^31 or more, and more than the stream still holds, in memory and in a
    // file: an error, and the block keeps what it had.
    TempFolder dir;
    // The first two sizes are negative when taken as int32_t, the third is the largest positive
    // one, and 100 is modest but more than the 4 bytes that follow the size in the stream.
    for (uint32_t size : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 100u}) {
        uint8_t head[8] = {};
        std::memcpy(head, &size, 4);
        CMemoryReader reader(head, 8);
        ByteBuffer block;
        byteBufAssign(block, "old", 3);
        EXPECT_NE(messageOf(reader.readRawData(block)), "") << size;
        EXPECT_EQ(bytes(block), "old");

        // The stream below is a temporary that closes at the end of its statement, so the 8 bytes
        // are in the file before the reader opens it.
        const std::string path = dir / "raw";
        { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(head), 8); }
        CFileReader file;
        ASSERT_EQ(file.open(path.c_str()), nullptr);
        EXPECT_NE(messageOf(file.readRawData(block)), "") << size;
        EXPECT_EQ(bytes(block), "old");
    }
}
