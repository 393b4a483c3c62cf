/*
 * Checks the pool that holds a parameter's strings and raw blocks under integer ids. Tests fill it
 * directly or from a byte stream built by hand, then read items back by id, save them or copy them
 * to another pool. The last id used runs through all of this: new items are numbered from it, and
 * loading and assigning must carry it over.
 */
#include "Audio/AudioParamData.h"
#include "Core/Streams/MemoryReader.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

using namespace dax;
using daxtest::Bytes;

namespace {

// Returns what load reports: null on success, otherwise an error chain that the caller has to take
// over, here through takeText.
ErrorChain* loadPool(CAudioParamData& pool, const Bytes& bytes)
{
    CMemoryReader r(bytes.b.data(), int32_t(bytes.b.size()));
    return pool.load(r);
}

} // namespace

TEST(ParamData, EmptyStreamGivesEmptyPoolAndIdsStartAtOne)
{
    CAudioParamData pool;
    pool.addString("x");
    ASSERT_EQ(loadPool(pool, Bytes().i32(0)), nullptr);
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.lastId, 0);
    EXPECT_EQ(pool.addString("a"), 1);
}

TEST(ParamData, LoadKeepsHighestIdAndSavesInIdOrder)
{
    CAudioParamData pool;
    Bytes in;
    // The stream holds a count, then for each item its id, its type (1 for a string, 2 for raw)
    // and its data; raw data starts with its size. The ids come in descending order on purpose.
    in.i32(2).i32(5).i32(1).str("five").i32(3).i32(2).i32(2).raw("ab", 2);
    ASSERT_EQ(loadPool(pool, in), nullptr);
    EXPECT_EQ(pool.lastId, 5);
    EXPECT_EQ(daxtest::str(pool.getString(5)), "five");
    EXPECT_EQ(pool.getRaw(3).size, 2u);
    EXPECT_EQ(pool.addString("n"), 6);
    // Leaves just the two loaded items, which must be saved as 3 and then 5.
    pool.remove(6);

    CWriteSeqBuffer w;
    ASSERT_EQ(pool.save(w), nullptr);
    Bytes expect;
    expect.i32(2).i32(3).i32(2).i32(2).raw("ab", 2).i32(5).i32(1).str("five");
    EXPECT_EQ(daxtest::bytesOf(w), expect.b);
}

TEST(ParamData, OneBlankLoadsAsEmptyTwoBlanksStay)
{
    CAudioParamData pool;
    ASSERT_EQ(loadPool(pool, Bytes().i32(2).i32(1).i32(1).str(" ").i32(2).i32(1).str("  ")), nullptr);
    EXPECT_EQ(daxtest::str(pool.getString(1)), "");
    EXPECT_EQ(daxtest::str(pool.getString(2)), "  ");
}

TEST(ParamData, SameIdTwiceLaterReplaces)
{
    CAudioParamData pool;
    ASSERT_EQ(loadPool(pool, Bytes().i32(2).i32(4).i32(1).str("a").i32(4).i32(1).str("b")), nullptr);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(daxtest::str(pool.getString(4)), "b");
}

TEST(ParamData, UnknownTypeFailsAndLeavesPoolAsItWas)
{
    CAudioParamData pool;
    pool.addString("keep");
    // The first item is valid and has the same id as "keep". Finding "keep" afterwards shows that
    // nothing is stored until the whole stream has been read.
    std::string text = daxtest::takeText(loadPool(pool, Bytes().i32(2).i32(1).i32(1).str("a").i32(2).i32(3).i32(0).i32(0)));
    EXPECT_NE(text.find("Unknown data type 3 encountered"), std::string::npos) << "[" << text << "]";
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(daxtest::str(pool.getString(1)), "keep");
}

TEST(ParamData, CountsBeyondTheStreamAreRefusedBeforeReading)
{
    CAudioParamData pool;
    EXPECT_NE(daxtest::takeText(loadPool(pool, Bytes().i32(0x7fffffff))), "");
    // A raw item claiming more bytes than remain.
    EXPECT_NE(daxtest::takeText(loadPool(pool, Bytes().i32(1).i32(1).i32(2).i32(0x7ffffff0))), "");
    // Far above the raw item limit.
    EXPECT_NE(daxtest::takeText(loadPool(pool, Bytes().i32(1).i32(1).i32(2).i32(-1))), "");
    EXPECT_EQ(pool.count(), 0);
}

TEST(ParamData, TypesAndAbsentIdsReadEmpty)
{
    CAudioParamData pool;
    ByteBuffer raw;
    byteBufAssign(raw, "0123456789", 10);
    const int32_t r = pool.addRaw(raw);
    const int32_t s = pool.addString("text");
    // Asking for the wrong type gives the same empty result as an absent id; no bytes are
    // converted.
    EXPECT_EQ(daxtest::str(pool.getString(r)), "");
    EXPECT_EQ(daxtest::str(pool.getString(99)), "");
    EXPECT_EQ(pool.getRaw(s).size, 0u);
    EXPECT_EQ(pool.getRaw(r).size, 10u);
}

TEST(ParamData, AddRawMovesInlineAndTakesLargeBlocks)
{
    CAudioParamData pool;
    ByteBuffer small;
    byteBufAssign(small, "0123456789", 10);
    const int32_t a = pool.addRaw(small);
    EXPECT_EQ(small.size, 0u);
    EXPECT_TRUE(pool.getRaw(a).isInline());

    ByteBuffer large;
    byteBufAllocate(large, 1000);
    std::memset(large.data, 7, 1000);
    // Kept to show that a large block changes owner without a copy: the pool must hold the same
    // address, and the source is left empty.
    const uint8_t* block = large.data;
    const int32_t b = pool.addRaw(large);
    EXPECT_EQ(large.size, 0u);
    EXPECT_EQ(pool.getRaw(b).data, block);
    EXPECT_EQ(pool.getRaw(b).data[999], 7);
}

TEST(ParamData, AssignCopiesItemsUnderSameIdsAndKeepsLastId)
{
    CAudioParamData src;
    // Setting the last id by hand chooses the next one: 1 leads to 2, and 6 to 7, leaving a gap.
    src.lastId = 1;
    src.addString("two");
    src.lastId = 6;
    src.addString("seven");
    CAudioParamData dst;
    dst.addString("old");
    dst.assign(src);
    EXPECT_EQ(dst.lastId, 7);
    EXPECT_EQ(daxtest::str(dst.getString(2)), "two");
    EXPECT_EQ(daxtest::str(dst.getString(7)), "seven");
    EXPECT_EQ(dst.count(), 2);
    // Removing the highest item does not free its id, so the next string gets 8.
    dst.remove(7);
    EXPECT_EQ(dst.addString("x"), 8);
}

TEST(ParamData, AddCopyOfAbsentIdAddsEmptyItem)
{
    CAudioParamData src, dst;
    // The source is empty, so the new item is empty too but has the type asked for. Without a
    // type, as below, it is a string.
    const int32_t id = dst.addCopy(42, src, kParamItemRaw);
    ASSERT_NE(dst.find(id), nullptr);
    EXPECT_EQ(dst.find(id)->getType(), kParamItemRaw);
    EXPECT_EQ(dst.getRaw(id).size, 0u);
    const int32_t sid = dst.addCopy(-3, src);
    EXPECT_EQ(dst.find(sid)->getType(), kParamItemString);
    EXPECT_EQ(daxtest::str(dst.getString(sid)), "");
}
