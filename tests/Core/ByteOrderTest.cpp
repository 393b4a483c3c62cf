/*
 * Checks the 16-, 32- and 64-bit loads and stores in both byte orders at an odd offset into a byte
 * array.
 */
#include "Core/Memory/ByteOrder.h"

#include <gtest/gtest.h>

using namespace dax;

// Loads read at any address, stores write exactly their bytes, and the
// chosen-order forms agree with the fixed ones.
TEST(ByteOrder, LoadsAndStoresAtAnyAddress)
{
    const uint8_t bytes[9] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const uint8_t* p = bytes + 1;   // deliberately misaligned
    EXPECT_EQ(loadU16LE(p), 0x0201u);
    EXPECT_EQ(loadU16BE(p), 0x0102u);
    EXPECT_EQ(loadU32LE(p), 0x04030201u);
    EXPECT_EQ(loadU32BE(p), 0x01020304u);
    EXPECT_EQ(loadU64LE(p), 0x0807060504030201ull);
    EXPECT_EQ(loadU64BE(p), 0x0102030405060708ull);
    // The flag picks the order: true is little-endian, false big-endian.
    EXPECT_EQ(loadU16(p, true), loadU16LE(p));
    EXPECT_EQ(loadU32(p, false), loadU32BE(p));
    EXPECT_EQ(loadU64(p, false), loadU64BE(p));

    uint8_t out[10] = {};
    // The three stores cover 4, 2 and 2 bytes and together write 01 to 08 at offsets 1 to 8. The
    // zeros at offsets 0 and 9 show that no store spills over either end.
    storeU32LE(out + 1, 0x04030201u);
    storeU16BE(out + 5, 0x0506u);
    storeU16LE(out + 7, 0x0807u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(0, std::memcmp(out + 1, bytes + 1, 8));
    EXPECT_EQ(out[9], 0);
    storeU64BE(out + 1, 0x0102030405060708ull);
    EXPECT_EQ(0, std::memcmp(out + 1, bytes + 1, 8));
    storeU32BE(out + 1, 0xA0B0C0D0u);
    EXPECT_EQ(loadU32BE(out + 1), 0xA0B0C0D0u);
    storeU64LE(out + 1, 0x1122334455667788ull);
    EXPECT_EQ(loadU64LE(out + 1), 0x1122334455667788ull);
}
