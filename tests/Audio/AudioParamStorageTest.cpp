/*
 * Pins down how CAudioParamStorage takes updates, what it writes and reads back, and how it parses
 * default value texts. Updates are applied to groups of elements, and the tests follow the
 * resulting gaps, cuts, redefinitions and refusals. Stored forms are compared byte by byte with
 * hand-built ones, then loaded again. Refused input, whether a blob or an update record, must
 * leave its target as it was. String and raw values are ids into an item pool that travels with
 * the update or the blob.
 */
#include "Audio/AudioParamStorage.h"
#include "Core/Streams/MemoryReader.h"
#include "CollectorTestSupport.h"
#include "ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;
using daxtest::Bytes;

namespace {

// The element count is the number of values divided by esize, so four values with esize 2 are two
// elements. The update only points at the vector, which must outlive the call that applies it.
CAudioParamUpdate floatUpdate(int32_t group, int32_t offset, const std::vector<double>& v, bool replacing,
                              int32_t esize = 1)
{
    CAudioParamUpdate u;
    u.group = group;
    u.elementOffset = offset;
    u.elementCount = int32_t(v.size()) / esize;
    u.isReplacing = replacing;
    u.esize = esize;
    // An empty list gives a null pointer with a count of 0, which is how the tests clear a group.
    u.values = v.empty() ? nullptr : v.data();
    return u;
}

using h13test::groupOf;

// Any error chain goes to the caller, which passes it to takeText or expects null.
ErrorChain* loadFrom(CAudioParamStorage& s, const std::vector<uint8_t>& bytes)
{
    CMemoryReader r(bytes.data(), int32_t(bytes.size()));
    return s.load(r);
}

// Storage of one float per element. The default 7 differs from the values the tests write, so
// filled-in elements can be told from written ones.
struct FloatStorage : ::testing::Test {
    CAudioParamStorage s;
    void SetUp() override
    {
        s.reset(1, 0, false, false);
        const double def = 7;
        s.setDefaults(&def, 1, nullptr);
    }
};

} // namespace

TEST_F(FloatStorage, UpdateBeyondLastGroupAddsEmptyGroups)
{
    std::vector<double> v{1};
    s.applyUpdate(floatUpdate(1, 0, v, true));
    // Groups 0 and 1 exist by now; this adds 2 to 5, which makes six. The groups in between get no
    // elements at all, not even default ones.
    s.applyUpdate(floatUpdate(5, 0, v, true));
    EXPECT_EQ(s.groupCount, 6);
    for (int32_t g : {2, 3, 4})
        EXPECT_EQ(s.getElementCount(g), 0);
    EXPECT_EQ(groupOf(s, 5), v);
}

TEST_F(FloatStorage, GapIsFilledWithDefaultElements)
{
    std::vector<double> v{1};
    // The group does not exist yet, so elements 0 to 2 are made from the default 7 before the 1
    // lands at index 3.
    s.applyUpdate(floatUpdate(0, 3, v, false));
    EXPECT_EQ(groupOf(s, 0), (std::vector<double>{7, 7, 7, 1}));
}

TEST_F(FloatStorage, GapUsesElementKOfLongerDefaultList)
{
    CAudioParamStorage t;
    t.reset(2, 0, false, false);
    const double defs[] = {1, 2, 3, 4};
    t.setDefaults(defs, 4, nullptr);
    std::vector<double> v{9, 9};
    // The offset counts elements, not values. The list holds two elements, {1, 2} and {3, 4}, and
    // starts over when it runs out, so the gap elements 0, 1 and 2 become {1, 2}, {3, 4} and {1,
    // 2}.
    t.applyUpdate(floatUpdate(0, 3, v, false, 2));
    EXPECT_EQ(groupOf(t, 0), (std::vector<double>{1, 2, 3, 4, 1, 2, 9, 9}));
}

TEST_F(FloatStorage, ReplacingCutsNonReplacingNeverShortens)
{
    std::vector<double> three{1, 2, 3}, one{5};
    s.applyUpdate(floatUpdate(0, 0, three, false));
    // Without the replacing flag only element 0 changes; the two after it stay.
    s.applyUpdate(floatUpdate(0, 0, one, false));
    EXPECT_EQ(groupOf(s, 0), (std::vector<double>{5, 2, 3}));
    // A replacing update also sets the new end of the group: element 0 stays, element 1 becomes 5
    // and the old element 2 is cut off.
    s.applyUpdate(floatUpdate(0, 1, one, true));
    EXPECT_EQ(groupOf(s, 0), (std::vector<double>{5, 5}));
    // With no values, the cut at offset 0 empties the group.
    s.applyUpdate(floatUpdate(0, 0, {}, true));
    EXPECT_EQ(s.getElementCount(0), 0);
}

TEST_F(FloatStorage, RedefinitionSetsDefaultsGroupZeroAndDropsOtherGroups)
{
    std::vector<double> v{1};
    // Creates groups 0 to 3, so that the redefinition has groups to drop.
    s.applyUpdate(floatUpdate(3, 0, v, true));
    std::vector<double> three{4, 5, 6};
    s.applyUpdate(floatUpdate(kParamGroupRedefine, 0, three, true));
    EXPECT_EQ(s.groupCount, 1);
    EXPECT_EQ(groupOf(s, 0), three);
    EXPECT_EQ(std::vector<double>(s.defaultValues.items, s.defaultValues.items + s.defaultCount()), three);
}

TEST_F(FloatStorage, UpdatesOfAnotherFormatOrBadPlaceAreDropped)
{
    std::vector<double> v{1};
    CAudioParamUpdate u = floatUpdate(0, 0, v, true);
    // The storage was reset without the single-element flag, so this update has another format
    // although its values would fit.
    u.isSingleElement = true;
    s.applyUpdate(u);
    EXPECT_EQ(s.groupCount, 0);
    s.applyUpdate(floatUpdate(-1, 0, v, true));
    s.applyUpdate(floatUpdate(-5, 0, v, true));
    EXPECT_EQ(s.groupCount, 0);
    // An offset far past the end is refused, not filled up to.
    s.applyUpdate(floatUpdate(0, 0x7ffffff0, v, false));
    // Offset and count are checked together: one element at offset kMaxElements would make the
    // group one longer than the limit.
    s.applyUpdate(floatUpdate(0, CAudioParamStorage::kMaxElements, v, false));
    // Groups count from 0, so kMaxGroups is the first index out of range.
    s.applyUpdate(floatUpdate(CAudioParamStorage::kMaxGroups, 0, v, false));
    EXPECT_EQ(s.groupCount, 0);
    // Offset, count and element size are bounded together: 256-value
    // elements at an offset that alone would pass asked for 2 GB.
    std::vector<double> wide(256, 1.0);
    // 0xF0000 is 983040 elements; times 256 values of 8 bytes that is 2013265920 bytes.
    s.applyUpdate(floatUpdate(kParamGroupRedefine, 0xF0000, wide, false, 256));
    EXPECT_EQ(s.groupCount, 0);
    // A redefinition may bring a new element size, so the old size still being there shows that
    // the refusal came before anything was changed.
    EXPECT_EQ(s.esize, 1);
    // Without a reset the storage has no format, and updates to it are dropped.
    CAudioParamStorage undefined;
    undefined.applyUpdate(floatUpdate(0, 0, v, true));
    EXPECT_EQ(undefined.groupCount, 0);
}

TEST_F(FloatStorage, UpdateCarryingOwnGroupIsSafe)
{
    std::vector<double> v{1, 2, 3};
    s.applyUpdate(floatUpdate(0, 0, v, true));
    CAudioParamUpdate u = floatUpdate(0, 2, v, false);
    // The source is the very group being written. Growing it from three to five elements may move
    // the memory, and writing at offset 2 overwrites the source's last value, so the values must
    // be copied out first.
    u.values = s.getGroup(0);
    u.elementCount = 3;
    s.applyUpdate(u);
    EXPECT_EQ(groupOf(s, 0), (std::vector<double>{1, 2, 1, 2, 3}));
}

TEST(ParamStorage, FloatBlobBytes)
{
    CAudioParamStorage s;
    s.reset(2, 0, false, false);
    std::vector<double> v{20, 6, 20000, 6};
    s.applyUpdate(floatUpdate(0, 0, v, true, 2));
    s.applyUpdate(floatUpdate(1, 0, {}, true, 2));
    // An index of -1 saves all groups; any other saves just that one.
    CWriteSeqBuffer w;
    ASSERT_EQ(s.save(w, -1), nullptr);
    Bytes expect;
    // Version 1, element size 2, data type 0 and two groups, then each group's element count
    // followed by its values. The second group is only a count of 0.
    expect.i32(1).i32(2).i32(0).i32(2).i32(2).f64(20).f64(6).f64(20000).f64(6).i32(0);
    EXPECT_EQ(daxtest::bytesOf(w), expect.b);

    CWriteSeqBuffer one;
    // A single group is saved as a complete blob with a group count of 1, so it loads as group 0
    // of another storage.
    ASSERT_EQ(s.save(one, 0), nullptr);
    CAudioParamStorage t;
    t.reset(2, 0, false, false);
    ASSERT_EQ(loadFrom(t, daxtest::bytesOf(one)), nullptr);
    EXPECT_EQ(t.groupCount, 1);
    EXPECT_EQ(groupOf(t, 0), v);

    // A group that does not exist is saved as an empty group.
    CWriteSeqBuffer missing;
    ASSERT_EQ(s.save(missing, 7), nullptr);
    EXPECT_EQ(daxtest::bytesOf(missing), Bytes().i32(1).i32(2).i32(0).i32(1).i32(0).b);
}

TEST(ParamStorage, StringBlobPutsFreshPoolBeforeGroupLists)
{
    CAudioParamStorage s;
    s.reset(1, 1, false, false);
    CAudioParamData pool;
    // Makes the ids 11 and 12, so that the ids written below can be seen to be new ones.
    pool.lastId = 10;
    const double ids[] = {double(pool.addString("L")), double(pool.addString("R"))};
    CAudioParamUpdate u;
    u.dtype = 1;
    u.elementCount = 2;
    u.values = ids;
    u.data = &pool;
    s.applyUpdate(u);
    CWriteSeqBuffer w;
    ASSERT_EQ(s.save(w, -1), nullptr);
    Bytes expect;
    expect.i32(1).i32(1).i32(1).i32(1);
    // The pool has its own count, then an id, a kind and the text per item. Ids are renumbered
    // from 1, whatever they were in memory.
    expect.i32(2).i32(1).i32(1).str("L").i32(2).i32(1).str("R");
    // The group list follows as 32-bit ids, not as the 8-byte floats a float blob has.
    expect.i32(2).i32(1).i32(2);
    EXPECT_EQ(daxtest::bytesOf(w), expect.b);

    CAudioParamStorage t;
    t.reset(1, 1, false, false);
    ASSERT_EQ(loadFrom(t, expect.b), nullptr);
    EXPECT_EQ(daxtest::str(t.getString(0, 0)), "L");
    EXPECT_EQ(daxtest::str(t.getString(0, 1)), "R");
}

TEST(ParamStorage, ItemGapsAreFilledOnlyWithinTheirBound)
{
    // Each element of a gap of string or raw data takes a copy of its
    // default item, yet the update that opens it carries none: past 1 MiB of
    // copies (64 bytes counted per item besides its content) the update is
    // dropped, as updates that do not fit are.
    struct Case {
        const char* what;
        int32_t dtype;
        size_t defaultBytes; // the one default item's content
        int32_t offset; // where the written element lands (the gap before it)
        bool redefine; // the update brings the default list itself
        bool written;
    };
    // A hundred short texts are far below the bound, while a million cost about 64 MiB from the 64
    // bytes per item alone. Twenty raw items of 65536 bytes come to 20 x 65600 = 1312000 bytes,
    // over the 1048576 allowed. For the long texts, 300 x 1064 would still fit, so characters must
    // count for more than one byte; four bytes fit both rows, with 1219200 refused and 812800
    // accepted.
    const Case cases[] = {
        {"short texts, a few", kParamDataString, 2, 100, false, true},
        {"short texts, a million", kParamDataString, 2, (1 << 20) - 1, false, false},
        {"long texts", kParamDataString, 1000, 300, false, false},
        {"long texts, fewer", kParamDataString, 1000, 200, false, true},
        {"large raw items", kParamDataRaw, 65536, 20, false, false},
        {"redefinition, a million", kParamDataString, 2, (1 << 20) - 1, true, false},
        {"raw redefinition, a million", kParamDataRaw, 1, (1 << 20) - 1, true, false},
    };
    for (const Case& c : cases) {
        CAudioParamData pool;
        double id = 0;
        if (c.dtype == kParamDataString) {
            id = pool.addString(CString(std::string(c.defaultBytes, 'a').c_str()));
        } else {
            // Only the size of the raw item matters for the bound, so its content is not filled
            // in.
            ByteBuffer bytes;
            byteBufAllocate(bytes, uint32_t(c.defaultBytes));
            id = pool.addRaw(bytes);
        }
        CAudioParamStorage s;
        s.reset(1, c.dtype, false, false);
        s.setDefaults(&id, 1, &pool);
        CAudioParamUpdate u;
        u.dtype = c.dtype;
        u.group = c.redefine ? kParamGroupRedefine : 0;
        u.elementOffset = c.offset;
        u.elementCount = 1;
        u.values = &id;
        u.data = &pool;
        s.applyUpdate(u);
        // A written update leaves the gap plus one element, 101 for offset 100. A dropped one
        // leaves no group 0, whose count is then 0.
        EXPECT_EQ(s.getElementCount(0), c.written ? c.offset + 1 : 0) << c.what;
        if (c.written && c.dtype == kParamDataString) {
            // Looks into the middle of the gap, where the element must hold a full copy of the
            // default text.
            EXPECT_EQ(s.getString(0, c.offset / 2).length(), int32_t(c.defaultBytes)) << c.what;
        }
    }
}

TEST(ParamStorage, LoadErrorsLeaveTheStorageAsItWas)
{
    CAudioParamStorage s;
    s.reset(1, 0, false, false);
    std::vector<double> v{3};
    s.applyUpdate(floatUpdate(0, 0, v, true));

    std::string text = daxtest::takeText(loadFrom(s, Bytes().i32(2).i32(1).i32(0).i32(0).b));
    EXPECT_NE(text.find("Unsupported data set version 2."), std::string::npos) << text;
    text = daxtest::takeText(loadFrom(s, Bytes().i32(1).i32(2).i32(0).i32(1).i32(1).f64(1).f64(2).b));
    EXPECT_NE(text.find("Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."),
              std::string::npos)
        << text;
    // Cut short after the first group.
    text = daxtest::takeText(loadFrom(s, Bytes().i32(1).i32(1).i32(0).i32(2).i32(1).f64(9).i32(1).b));
    EXPECT_NE(text, "");
    // Counts that could not fit.
    EXPECT_NE(daxtest::takeText(loadFrom(s, Bytes().i32(1).i32(1).i32(0).i32(-1).b)), "");
    // 0x10000000 elements of 8 bytes are 2^31 bytes, one more than a signed 32-bit size can hold.
    EXPECT_NE(daxtest::takeText(loadFrom(s, Bytes().i32(1).i32(1).i32(0).i32(1).i32(0x10000000).b)), "");
    // After five refused loads the storage still holds its one group with the value 3.
    EXPECT_EQ(s.groupCount, 1);
    EXPECT_EQ(groupOf(s, 0), v);

    CAudioParamStorage str;
    str.reset(1, 1, false, false);
    CAudioParamData pool;
    const double id = pool.addString("keep");
    CAudioParamUpdate u;
    u.dtype = 1;
    u.elementCount = 1;
    u.values = &id;
    u.data = &pool;
    str.applyUpdate(u);
    // The pool announces one item and gives its id and kind, but the text itself is missing.
    EXPECT_NE(daxtest::takeText(loadFrom(str, Bytes().i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).b)), "");
    EXPECT_EQ(daxtest::str(str.getString(0, 0)), "keep");
}

TEST(ParamStorage, LoadedCopiesHoldNoMoreThanTheStoredItems)
{
    // Every element of a stored form names an item of the stored pool and
    // takes a copy of it. Saved values name one item each; a record whose
    // elements name the same items again and again (a million copies of a
    // text from 4 bytes each) is refused, and the storage stays as it was.
    struct Case {
        const char* what;
        std::vector<std::string> items; // ids 1, 2, ...
        std::vector<int32_t> ids; // the group's elements
        bool loads;
    };
    // What counts is the size of all copies against that of all stored items. With "l" and "right"
    // the pool holds 6 characters: naming "l" three times takes 3 and loads, while naming "right",
    // "l", "right" takes 11 and is refused. Ids that name no item copy nothing.
    const Case cases[] = {
        {"one item each", {"left", "right"}, {1, 2}, true},
        {"in another order", {"left", "right"}, {2, 1}, true},
        {"an item named twice", {"left"}, {1, 1}, false},
        {"a short item again, within the bytes of all", {"l", "right"}, {1, 1, 1}, true},
        {"a long item again", {"l", "right"}, {2, 1, 2}, false},
        {"empty texts and absent ids, many", {" "}, std::vector<int32_t>(1000, 1), true},
        {"absent ids", {"x"}, {7, 8, 9}, true},
        {"one text a million times", {"abc"}, std::vector<int32_t>(1 << 20, 1), false},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.i32(1).i32(1).i32(kParamDataString).i32(1);
        b.i32(int32_t(c.items.size()));
        // Ids follow the order of the items from 1, so the numbers in the table point at the texts
        // by position.
        for (size_t i = 0; i < c.items.size(); ++i)
            b.i32(int32_t(i + 1)).i32(kParamItemString).str(c.items[i].c_str());
        b.i32(int32_t(c.ids.size()));
        for (int32_t id : c.ids)
            b.i32(id);
        CAudioParamStorage s;
        s.reset(1, kParamDataString, false, false);
        CAudioParamData pool;
        // Gives the storage content of its own, so that a refused load which had already cleared
        // or replaced something would show.
        const double keep = pool.addString("keep");
        CAudioParamUpdate u;
        u.dtype = kParamDataString;
        u.elementCount = 1;
        u.values = &keep;
        u.data = &pool;
        s.applyUpdate(u);
        const std::string text = daxtest::takeText(loadFrom(s, b.b));
        if (c.loads) {
            EXPECT_EQ(text, "") << c.what;
            EXPECT_EQ(s.getElementCount(0), int32_t(c.ids.size())) << c.what;
        } else {
            EXPECT_NE(text.find("name their items more often than they hold them"), std::string::npos)
                << c.what << ": " << text;
            EXPECT_EQ(daxtest::str(s.getString(0, 0)), "keep") << c.what;
            EXPECT_EQ(s.getElementCount(0), 1) << c.what;
        }
    }
}

TEST(ParamStorage, ClampUsesEitherOrderOfBounds)
{
    // The second position has its bounds reversed, 5 down to -5. The elements are {-1, 9} and {11,
    // -9}: -1 rises to 0, 9 falls to 5, 11 falls to 10 and -9 rises to -5.
    daxtest::TestInfo ti({"real", "real"}, {0, 5}, {10, -5});
    CAudioParamStorage s;
    s.reset(2, 0, false, false);
    std::vector<double> v{-1, 9, 11, -9};
    s.applyUpdate(floatUpdate(0, 0, v, true, 2));
    s.clampToInfo(ti.info);
    EXPECT_EQ(groupOf(s, 0), (std::vector<double>{0, 5, 10, -5}));
}

TEST(ParamUpdate, RecordBytesAndRoundTrip)
{
    CAudioParamData pool;
    // Makes the ids 5 and 6 in memory, while the record below numbers them 1 and 2.
    pool.lastId = 4;
    const double ids[] = {double(pool.addString("a")), double(pool.addString("b"))};
    CAudioParamUpdate u;
    u.group = 2;
    u.elementOffset = 1;
    u.elementCount = 2;
    u.isReplacing = true;
    u.dtype = 1;
    u.isSingleElement = true;
    u.values = ids;
    u.data = &pool;
    CWriteSeqBuffer w;
    ASSERT_EQ(u.save(w), nullptr);
    Bytes expect;
    // Eight header words come first: group, offset, count, replacing flag, element size, data type
    // and the two single flags, the element one last. The ids follow, and the pool comes after
    // them, the other way round from a storage blob.
    expect.i32(2).i32(1).i32(2).i32(1).i32(1).i32(1).i32(0).i32(1).i32(1).i32(2);
    expect.i32(2).i32(1).i32(1).str("a").i32(2).i32(1).str("b");
    EXPECT_EQ(daxtest::bytesOf(w), expect.b);

    // Byte 12 is in the fourth header word. A reader that compared the flag with 1 would miss this
    // one.
    expect.b[12] = 5; // any non-zero replacing flag
    CAudioParamUpdateBuffer buffer;
    CAudioParamUpdate back;
    CMemoryReader r(expect.b.data(), int32_t(expect.b.size()));
    // Only the address is used, as a mark that load must pass on as the update's source.
    int marker = 0;
    ASSERT_EQ(CAudioParamUpdate::load(buffer, r, back, &marker), nullptr);
    EXPECT_TRUE(back.isReplacing);
    EXPECT_TRUE(back.isSingleElement);
    EXPECT_EQ(back.source, &marker);
    EXPECT_EQ(back.elementCount, 2);
    EXPECT_EQ(daxtest::str(back.data->getString(paramValueToId(back.values[1]))), "b");
}

TEST(ParamUpdate, BadRecordsAreRefusedAndLeaveTheUpdate)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Every row has the eight header words, then whatever values or pool it claims to have. Most
    // rows break a single rule, so that one check cannot hide the absence of another.
    std::vector<Case> cases{
        {"esize 0", Bytes().i32(0).i32(0).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).f64(1)},
        {"dtype 3", Bytes().i32(0).i32(0).i32(1).i32(0).i32(1).i32(3).i32(0).i32(0).f64(1)},
        {"string esize 2", Bytes().i32(0).i32(0).i32(1).i32(0).i32(2).i32(1).i32(0).i32(0).i32(1).i32(0)},
        {"negative count", Bytes().i32(0).i32(0).i32(-1).i32(0).i32(1).i32(0).i32(0).i32(0)},
        {"count x esize past the end", Bytes().i32(0).i32(0).i32(1000).i32(0).i32(200).i32(0).i32(0).i32(0).f64(1)},
        {"negative offset", Bytes().i32(0).i32(-4).i32(1).i32(0).i32(1).i32(0).i32(0).i32(0).f64(1)},
        // 32 bytes that asked a storage for 2 GB: a redefinition of 256-value
        // elements at a large offset.
        {"offset x esize past the bound", Bytes().i32(9999).i32(0xF0000).i32(0).i32(0).i32(256).i32(0).i32(0).i32(0)},
        {"cut short", Bytes().i32(0).i32(0).i32(2).i32(0).i32(1).i32(0).i32(0).i32(0).f64(1)},
    };
    for (const Case& c : cases) {
        CAudioParamUpdateBuffer buffer;
        CAudioParamUpdate u;
        // None of the records names group 77, so finding it afterwards shows that load fills in
        // the update only once the whole record has passed.
        u.group = 77;
        CMemoryReader r(c.bytes.b.data(), int32_t(c.bytes.b.size()));
        EXPECT_NE(daxtest::takeText(CAudioParamUpdate::load(buffer, r, u, nullptr)), "") << c.what;
        EXPECT_EQ(u.group, 77) << c.what;
    }
}

// ---- def-values ----

namespace {

// Returns the error text, which is empty when parsing succeeded.
std::string parse(CAudioParamStorage& s, const daxtest::TestInfo& ti, const char* text)
{
    return daxtest::takeText(s.parseDefValues(text, ti.info));
}

} // namespace

TEST(ParamDefValues, PointsGroupsAndDefaultList)
{
    daxtest::TestInfo ti({"freq", "gain"}, {20, 0.015848931924611134}, {20000, 15.848931924611133});
    // No reset is needed before parsing: the element size and data type come from the parameter's
    // info.
    CAudioParamStorage s;
    // A space separates the values of an element, a comma the elements and a semicolon the groups.
    ASSERT_EQ(parse(s, ti, "20 6,20000 6;100 0"), "");
    EXPECT_EQ(s.groupCount, 2);
    ASSERT_EQ(s.getElementCount(0), 2);
    EXPECT_DOUBLE_EQ(groupOf(s, 0)[2], 20000);
    // Gain is written in decibels and stored as a factor: 6 dB becomes about 1.995, and the 0 dB
    // of the second group becomes 1.
    EXPECT_NEAR(groupOf(s, 0)[3], std::exp(6 / 8.685889638065037), 1e-12);
    EXPECT_DOUBLE_EQ(groupOf(s, 1)[1], 1.0);
    // The default list is group 0 alone, and defaultCount counts values: two points of two values
    // make 4.
    EXPECT_EQ(s.defaultCount(), 4);
}

TEST(ParamDefValues, Messages)
{
    daxtest::TestInfo ti({"freq", "gain"}, {20, 0.01}, {20000, 16});
    CAudioParamStorage s;
    // The second point lacks its gain. The text is 10 characters long, so the reported position is
    // its end.
    const char* text = "20 6,20000";
    std::string e = parse(s, ti, text);
    EXPECT_NE(e.find("Not enough default elements at pos 10."), std::string::npos) << e;
    // A third value stands where only a comma, a semicolon or the end may follow.
    e = parse(s, ti, "20 6 7");
    EXPECT_NE(e.find("Default values parsing error."), std::string::npos) << e;
    // A space after the comma is refused too, as it is a separator between values and not padding.
    e = parse(s, ti, "20 6, 20000 6");
    EXPECT_NE(e.find("Default values parsing error."), std::string::npos) << e;
    e = parse(s, ti, "abc 6");
    EXPECT_NE(e.find("Default values parsing error."), std::string::npos) << e;
}

TEST(ParamDefValues, StringValues)
{
    daxtest::TestInfo ti({"text"}, {0}, {8388608}, 1);
    CAudioParamStorage s;
    ASSERT_EQ(parse(s, ti, "L,R,IN3,IN4,IN5,IN6,IN7,IN8,IN9,IN10,IN11,IN12,IN13,IN14,IN15,IN16"), "");
    EXPECT_EQ(s.getElementCount(0), 16);
    EXPECT_EQ(daxtest::str(s.getString(0, 15)), "IN16");

    CAudioParamStorage empty;
    // An empty text still defines one group with one empty string, rather than no group.
    ASSERT_EQ(parse(empty, ti, ""), "");
    EXPECT_EQ(empty.groupCount, 1);
    EXPECT_EQ(empty.getElementCount(0), 1);
    EXPECT_EQ(daxtest::str(empty.getString(0, 0)), "");

    CAudioParamStorage trailing;
    // The space belongs to the string here, as an element has only one value. The semicolon at the
    // end opens a second group, which gets one element just as an empty text does.
    ASSERT_EQ(parse(trailing, ti, "a b;"), "");
    EXPECT_EQ(trailing.groupCount, 2);
    EXPECT_EQ(daxtest::str(trailing.getString(0, 0)), "a b");
    EXPECT_EQ(trailing.getElementCount(1), 1);
}
