// Messages of the command channel: the byte layout of the fields, the
// string limit on both sides, the reads that run past the block, and the
// client-scoped ids.
#include "Other/ParamInterfaceMessage.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Text/StringUtils.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace dax;
using daxtest::messageOf;

namespace {

// Returns a copy because the block dies with this function. The check is EXPECT, since a fatal
// gtest assertion cannot be used where a value is returned; after a failed finish the test goes on
// with whatever the block holds.
std::vector<uint8_t> finished(CParamInterfaceMessage& m)
{
    ByteBuffer block;
    EXPECT_TRUE(m.finish(block));
    return std::vector<uint8_t>(block.data, block.data + block.size);
}

// Least significant byte first, whatever the host's own order: 61441 is 0xF001 and gives 01 F0 00
// 00.
std::vector<uint8_t> le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace

TEST(ParamInterfaceMessage, UnlistenParamIsTwentyTwoBytes)
{
    CParamInterfaceMessage m("unlisten-param");
    m.putU32(0x10001);
    // A 4-byte count (0x0E = 14), the 14 characters without a terminator, then 0x10001 as 1, 0, 1,
    // 0: 4 + 14 + 4 = 22 bytes.
    const std::vector<uint8_t> expected = {
        0x0E, 0, 0, 0, 'u', 'n', 'l', 'i', 's', 't', 'e', 'n', '-', 'p', 'a', 'r', 'a', 'm', 1, 0, 1, 0};
    EXPECT_EQ(finished(m), expected);
}

TEST(ParamInterfaceMessage, FieldsTravelLittleEndianWithoutPadding)
{
    CParamInterfaceMessage m("x");
    m.putI32(-1);
    m.putFlag(true);
    m.putFlag(false);
    m.putF64(0.5);
    m.putString(CString("\xE9t\xE9")); // Latin-1 "été": 5 UTF-8 bytes
    // The name comes first, as a counted string. -1 is four 0xFF bytes, and each flag takes four
    // bytes, not one.
    std::vector<uint8_t> expected = {1, 0, 0, 0, 'x', 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0};
    // 0.5 is 0x3FE0000000000000 as an IEEE double, so its two nonzero bytes come last.
    const std::vector<uint8_t> half = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    expected.insert(expected.end(), half.begin(), half.end());
    // The count is in UTF-8 bytes, not characters: each 0xE9 becomes C3 A9, so three characters
    // are counted as 5.
    const std::vector<uint8_t> text = {5, 0, 0, 0, 0xC3, 0xA9, 't', 0xC3, 0xA9};
    expected.insert(expected.end(), text.begin(), text.end());
    const std::vector<uint8_t> bytes = finished(m);
    EXPECT_EQ(bytes, expected);

    // And back through the readers.
    CMemoryReader r(bytes.data(), int32_t(bytes.size()));
    CString name, s;
    int32_t i = 0;
    // Both flags start as the opposite of what is expected, so a reader that leaves its output
    // alone is caught.
    bool a = false, b = true;
    double d = 0;
    // The fields carry no tags, so the reads must follow the order of the puts. Each one starts
    // where the last ended, which is why a failure stops the test.
    ASSERT_EQ(messageOf(readMessageString(r, name)), "");
    ASSERT_EQ(messageOf(readMessageI32(r, i)), "");
    ASSERT_EQ(messageOf(readMessageFlag(r, a)), "");
    ASSERT_EQ(messageOf(readMessageFlag(r, b)), "");
    ASSERT_EQ(messageOf(readMessageF64(r, d)), "");
    ASSERT_EQ(messageOf(readMessageString(r, s)), "");
    EXPECT_EQ(daxtest::str(name), "x");
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(s == CString("\xE9t\xE9"));
    EXPECT_EQ(r.position(), r.size());
}

TEST(ParamInterfaceMessage, StringsAboveTheLimitAreRefusedOnBothSides)
{
    daxtest::LogCapture log;
    CString longest, tooLong;
    // Exactly at the limit of 61440 bytes; the copy made below gets one character more.
    strSetLength(longest, 61440, false);
    std::memset(longest.chars8(), 'a', 61440);
    tooLong = longest;
    strAppendChar(tooLong, 'a');

    CParamInterfaceMessage ok("s");
    ok.putString(longest);
    // The name takes 4 + 1 bytes and the text 4 + 61440, so the limit applies to the string and
    // not to the whole message.
    EXPECT_EQ(finished(ok).size(), 4u + 1 + 4 + 61440);

    // 30721 Latin-1 characters above 0x7F are 61442 UTF-8 bytes.
    CString wideBytes;
    strSetLength(wideBytes, 30721, false);
    std::memset(wideBytes.chars8(), 0xE9, 30721);
    // putString reports nothing here; the refusal shows when finish returns false and leaves the
    // block empty.
    for (const CString* text : {&tooLong, &wideBytes}) {
        CParamInterfaceMessage refused("s");
        refused.putString(*text);
        ByteBuffer block;
        EXPECT_FALSE(refused.finish(block));
        EXPECT_EQ(block.size, 0u);
    }
    EXPECT_FALSE(log.lines.empty());

    // A reader refuses the count before it reads or allocates anything.
    struct Case {
        uint32_t count;
        const char* message;
    };
    // The first three counts are over the limit, and two of them would be negative as int32_t, so
    // the comparison and the message must be unsigned. 1000 is within the limit but more than the
    // three bytes that follow it.
    const Case cases[] = {
        {61441, "String length 61441 too long in readString()."},
        {0x80000000u, "String length 2147483648 too long in readString()."},
        {0xFFFFFFFFu, "String length 4294967295 too long in readString()."},
        {1000, "Size 1000 read from the stream does not fit the 3 bytes that remain."},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = le32(c.count);
        for (uint8_t ch : {'a', 'b', 'c'})
            bytes.push_back(ch);
        CMemoryReader r(bytes.data(), int32_t(bytes.size()));
        // Starts non-empty so that the check below proves a failed read clears the string.
        CString s("junk");
        EXPECT_EQ(messageOf(readMessageString(r, s)), c.message) << c.count;
        EXPECT_TRUE(s.isEmpty());
    }
}

TEST(ParamInterfaceMessage, ReadsPastTheBlockFail)
{
    const std::vector<uint8_t> three = {1, 2, 3};
    uint32_t u = 7;
    double d = 7;
    CMemoryReader r(three.data(), 3);
    EXPECT_EQ(
        messageOf(readMessageU32(r, u)), "Premature end of memory resource while reading (pos 0, count 4, size 3).");
    // The position is still 0 after the failed 4-byte read: a refused read consumes nothing, not
    // even the three bytes that were there.
    EXPECT_EQ(
        messageOf(readMessageF64(r, d)), "Premature end of memory resource while reading (pos 0, count 8, size 3).");
    EXPECT_EQ(u, 7u);
}

TEST(ParamInterfaceMessage, ClientScopedIds)
{
    daxtest::LogCapture log;
    struct Case {
        int32_t client;
        uint32_t counterBefore;
        uint32_t id;
        uint32_t counterAfter;
    };
    // The id holds the client in its upper 16 bits and the raised counter in the lower 16: client
    // 2 with counter 0 gives 0x20001 and leaves the counter at 1. A refusal returns 0 and leaves
    // the counter as it was.
    const Case cases[] = {
        {0, 0, 1, 1},
        {0, 2, 3, 3},
        {1, 0, 65537, 1},
        {2, 0, 0x20001, 1},
        {0xFFFF, 0, 0xFFFF0001u, 1},
        // Ids of one client must not run into the next client's range.
        {0, 0xFFFE, 0xFFFF, 0xFFFF},
        {0, 0xFFFF, 0, 0xFFFF},
        {3, 0xFFFF, 0, 0xFFFF},
        // Client ids that do not fit 16 bits get nothing.
        {0x10000, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t counter = c.counterBefore;
        // Cleared for each case, so that the count below belongs to this call alone: one line for
        // a refused id, none for a granted one.
        log.lines.clear();
        EXPECT_EQ(makeParamInterfaceId(c.client, counter, "test"), c.id) << c.client << " " << c.counterBefore;
        EXPECT_EQ(counter, c.counterAfter);
        EXPECT_EQ(log.lines.size(), c.id ? 0u : 1u);
    }
    EXPECT_EQ(paramInterfaceClientOf(0x20001), 2);
    // The top bit is set here, so the client must come out as 65535 and not as a negative number.
    EXPECT_EQ(paramInterfaceClientOf(0xFFFF0001u), 0xFFFF);
}
