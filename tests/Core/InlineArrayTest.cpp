/*
 * Checks where small arrays keep their elements: inside the object up to 64 bytes, then in a pool
 * block, and above 4080 bytes in a block with the big tag. The tests resize across these limits,
 * read the storage state back and confirm that contents survive. Appending and moving whole arrays
 * come last.
 */
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"

#include <gtest/gtest.h>

using namespace dax;

namespace {
// The tag sits in the byte just before a block, so this may be called only while the array uses a
// block.
uint8_t tagOf(const void* block) { return static_cast<const uint8_t*>(block)[-1]; }
} // namespace

TEST(InlineArray, GrowthStepsFromEmpty) {
    // Each step equals the previous capacity times 13/8, rounded down, plus 1: 88 gives 143 + 1 =
    // 144.
    const int32_t expected[] = {1, 2, 4, 7, 12, 20, 33, 54, 88, 144, 235, 382, 621};
    int32_t capacity = 0;
    for (int32_t want : expected) {
        capacity = inlineArrayGrownCapacity(capacity);
        EXPECT_EQ(capacity, want);
    }
}

TEST(InlineArray, PointerFormInlineThenBlockNeverBack) {
    CInlineArray<void*> array;
    EXPECT_EQ(array.items, nullptr);
    // Eight pointers of 8 bytes fill the 64 inline bytes; a ninth makes 72 and forces a block.
    inlinePtrArrayResize(array, 8);
    EXPECT_TRUE(array.usesInline());
    for (int i = 0; i < 8; ++i) array.items[i] = reinterpret_cast<void*>(uintptr_t(i + 1));
    inlinePtrArrayResize(array, 9);
    ASSERT_TRUE(array.usesBlock());
    EXPECT_EQ(poolBlockCapacity(array.items), 80u);   // class of 72 bytes
    for (int i = 0; i < 8; ++i) EXPECT_EQ(array.items[i], reinterpret_cast<void*>(uintptr_t(i + 1)));
    // Shrinking lowers the capacity to 4 but keeps the block, even though 32 bytes would fit
    // inline again.
    inlinePtrArrayResize(array, 4);
    EXPECT_TRUE(array.usesBlock());
    EXPECT_EQ(array.capacity, 4);
    EXPECT_EQ(array.items[3], reinterpret_cast<void*>(uintptr_t(4)));
}

TEST(InlineArray, ElementFormLimits) {
    {
        CInlineArray<int32_t> ints;
        inlineIntArrayResize(ints, 16);
        EXPECT_TRUE(ints.usesInline());
        inlineIntArrayResize(ints, 17);
        EXPECT_TRUE(ints.usesBlock());
        EXPECT_NE(tagOf(ints.items), kBigBlockTag);
        // 1020 ints are 4080 bytes, the last size without the big tag; one more makes 4084.
        inlineIntArrayResize(ints, 1020);
        EXPECT_NE(tagOf(ints.items), kBigBlockTag);
        inlineIntArrayResize(ints, 1021);
        EXPECT_EQ(tagOf(ints.items), kBigBlockTag);
    }
    {
        CInlineArray<uint8_t> bytes;
        inlineBufferResize(bytes, 64);
        EXPECT_TRUE(bytes.usesInline());
        inlineBufferResize(bytes, 65);
        EXPECT_TRUE(bytes.usesBlock());
        EXPECT_EQ(bytes.capacity, 65);
        inlineBufferResize(bytes, 4080);
        EXPECT_NE(tagOf(bytes.items), kBigBlockTag);
        inlineBufferResize(bytes, 4081);
        EXPECT_EQ(tagOf(bytes.items), kBigBlockTag);
        EXPECT_EQ(poolBlockCapacity(bytes.items), 4081u);
    }
    {
        CInlineArray<void*> ptrs;
        inlinePtrArrayResize(ptrs, 510);
        EXPECT_NE(tagOf(ptrs.items), kBigBlockTag);
        inlinePtrArrayResize(ptrs, 511);
        EXPECT_EQ(tagOf(ptrs.items), kBigBlockTag);
    }
}

TEST(InlineArray, AppendKeepsValuesAcrossMovesToBlocks) {
    CInlineArray<double> array;
    for (int i = 0; i < 1000; ++i) {
        double* slot = doubleArrayAppend(array, i * 0.5);
        EXPECT_EQ(*slot, i * 0.5);
    }
    EXPECT_EQ(array.count, 1000);
    EXPECT_EQ(array.capacity, 1010);    // ... 621 -> 1010
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(array[i], i * 0.5);

    CInlineArray<double> moved(std::move(array));
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(moved.count, 1000);
    EXPECT_EQ(moved[999], 999 * 0.5);

    // Two doubles sit inside the object itself, so this move has to carry the elements over, not
    // just a block pointer.
    CInlineArray<double> small;
    small.append(1.0);
    small.append(2.0);
    CInlineArray<double> smallMoved(std::move(small));
    EXPECT_TRUE(smallMoved.usesInline());
    EXPECT_EQ(smallMoved[1], 2.0);
}
