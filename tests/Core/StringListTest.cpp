/*
 * Checks the string list with its split and join helpers, and the ordered maps and sets keyed by
 * strings, integers or pointer-sized numbers. The list tests follow one list through a series of
 * changes, so later expectations depend on the counts and capacities left by earlier steps. Whole
 * lists are compared by turning them into standard vectors first. The map tests compare node
 * pointers: getting the same node back proves that two keys were taken as equal.
 */
#include "Core/Text/StringList.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;

namespace {

using dax::test::wideOf;

// Cuts each character down to one char, so it suits lists of 8-bit text only; codes above 255
// would lose their upper bits.
std::vector<std::string> texts(const CStringList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i) {
        std::string t;
        for (int32_t k = 0; k < list[i].length(); ++k) t.push_back(char(list[i].charAt(k)));
        out.push_back(t);
    }
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(StringList, GrowthFromInlineSlotsToABlock) {
    CStringList list;
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.items.items, nullptr);
    // Capacity after each of the seven adds. The third add raises it from 2 to 4, so the fourth
    // needs no growth, and the fifth raises it to 7, the last size seen in the inline slots.
    const int32_t capacities[] = {1, 2, 4, 4, 7, 7, 7};
    for (int32_t i = 0; i < 7; ++i) {
        strListAddCStr(list, "x");
        EXPECT_EQ(list.capacity(), capacities[i]);
        EXPECT_TRUE(list.items.usesInline());
    }
    // The eighth add no longer fits and moves the list to a block of 12. The returned reference
    // must name the element in its new place, which the address check below confirms.
    CString& eighth = strListAddCStr(list, "eighth");
    EXPECT_EQ(list.capacity(), 12);
    EXPECT_TRUE(list.items.usesBlock());
    EXPECT_EQ(&list[7], &eighth);
    EXPECT_EQ(list[7], "eighth");
    for (int32_t i = 8; i < 700; ++i) strListAdd(list, CString("y"));
    EXPECT_EQ(list.capacity(), 1010);
}

TEST(StringList, ResizeClearAssignAndDestroy) {
    CStringList list;
    for (const char* t : {"a", "b", "c", "d", "e"}) strListAddCStr(list, t);
    // Shrinking drops the tail but leaves the remaining elements where they are, so this pointer
    // stays valid.
    CString* kept = &list[1];
    strListResize(list, 2);
    EXPECT_EQ(texts(list), (V{"a", "b"}));
    EXPECT_EQ(&list[1], kept);
    // The slots that come back are new empty strings, not the old "c", "d" and "e".
    strListResize(list, 5);
    EXPECT_EQ(texts(list), (V{"a", "b", "", "", ""}));

    CStringList other;
    strListAddCStr(other, "old");
    strListAssign(other, list);
    EXPECT_EQ(texts(other), texts(list));
    // Different addresses show that the assignment copied the elements instead of sharing them.
    EXPECT_NE(&other[0], &list[0]);

    CStringList copy(list);
    EXPECT_EQ(texts(copy), texts(list));

    strListResize(list, 40);
    EXPECT_EQ(list.capacity(), 54);
    // Clearing keeps the room for 54 elements, while destroying gives it up. The list can still be
    // used after either.
    strListClear(list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 54);
    strListDestroy(list);
    EXPECT_EQ(list.capacity(), 0);
    strListAddCStr(list, "again");
    EXPECT_EQ(list.count(), 1);

    CStringList reserved;
    // Reserving gives exactly the room asked for, whereas the resize to 40 above left spare room.
    strListReserve(reserved, 30);
    EXPECT_EQ(reserved.capacity(), 30);
}

TEST(StringList, SplitTable) {
    struct Case { const char* src; bool skipEmpty; V pieces; };
    // Without skipping, n separators give n + 1 pieces: "a;;b;" has three and gives four. The
    // empty source is the exception and gives none.
    const Case cases[] = {
        {"", false, {}},              {"", true, {}},
        {"a;;b;", false, {"a", "", "b", ""}}, {"a;;b;", true, {"a", "b"}},
        {";a", false, {"", "a"}},      {";a", true, {"a"}},
        {"abc", false, {"abc"}},       {";", false, {"", ""}},
    };
    for (const Case& c : cases) {
        CStringList list;
        strSplit(CString(c.src), list, ';', c.skipEmpty, true);
        EXPECT_EQ(texts(list), c.pieces) << c.src << " skip=" << c.skipEmpty;
    }
    CStringList list;
    // The low byte of 0x13B is 0x3B, the semicolon, so a comparison cut to 8 bits would wrongly
    // split this text.
    strSplit(CString("a;b"), list, 0x13B, false, true);   // a code above 255 never matches 8-bit text
    EXPECT_EQ(texts(list), (V{"a;b"}));

    strSplit(wideOf(U"x\u013By"), list, 0x13B, false, true);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list[1], "y");

    strListAddCStr(list, "kept");
    // With false as the last argument the list is not cleared first: "x", "y" and "kept" stay and
    // two pieces join them, making five.
    strSplit(CString("p,q"), list, ',', false, false);
    EXPECT_EQ(list.count(), 5);
}

TEST(StringList, Join) {
    CStringList list;
    CString out("previous");
    // Joining replaces the target, so even an empty list wipes the previous text.
    strListJoin(out, list, ", ");
    EXPECT_TRUE(out.isEmpty());
    for (const char* t : {"a", "b", "c"}) strListAddCStr(list, t);
    strListJoin(out, list, ", ");
    EXPECT_EQ(out, "a, b, c");

    // A single wide element makes the whole result wide, since U+0100 does not fit in 8 bits.
    strListAdd(list, wideOf(U"\u0100"));
    strListJoin(out, list, "|");
    EXPECT_TRUE(out.isWide());
    EXPECT_EQ(out, wideOf(U"a|b|c|\u0100"));
}

TEST(StringMap, KeysOfEitherWidthAreTheSameKey) {
    CStringMap map;
    auto* wideNode = strStrMapFindOrInsert(map, wideOf(U"name"));
    strAssignCStr(wideNode->value, "v");
    EXPECT_EQ(strStrMapFindOrInsert(map, CString("name")), wideNode);
    EXPECT_EQ(strMapFindOrInsertCStr(map, "name"), wideNode);
    EXPECT_EQ(map.count(), 1);

    auto* fresh = strMapFindOrInsertCStr(map, "other");
    EXPECT_TRUE(fresh->value.isEmpty());
    EXPECT_FALSE(fresh->value.isWide());
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(map.find("\xE9"), nullptr);
}

TEST(StringMap, OrderCopyAndOtherKeyForms) {
    CStringMap map;
    for (const char* k : {"delta", "alpha", "\xE9t\xE9", "charlie", "bravo", "ab"})
        strAssignCStr(strMapFindOrInsertCStr(map, k)->value, k);
    V keys;
    for (auto* n = map.first(); n; n = CStringMap::next(n)) keys.push_back(n->key.c_str());
    // The key starting with 0xE9 comes last only if characters compare as unsigned; as a signed
    // char it would be negative and come first.
    EXPECT_EQ(keys, (V{"ab", "alpha", "bravo", "charlie", "delta", "\xE9t\xE9"}));

    CStringMap copy(map);
    EXPECT_EQ(copy.count(), map.count());
    // The copy has the same root key and colour as the source, but nodes of its own.
    EXPECT_EQ(copy.root()->key, map.root()->key);
    EXPECT_EQ(copy.root()->red, map.root()->red);
    EXPECT_NE(copy.find("alpha"), map.find("alpha"));
    EXPECT_EQ(copy.find("alpha")->value, "alpha");

    CStringSet set;
    strSetFindOrInsert(set, CString("x"));
    EXPECT_EQ(strSetFindOrInsert(set, wideOf(U"x")), set.root());

    CStringIntMap ints;
    strIntMapFindOrInsertCStr(ints, "seven")->value = 7;
    EXPECT_EQ(strMapFindOrInsert(ints, CString("seven"))->value, 7);

    CIntStringMap byInt;
    strAssignCStr(intStrMapFindOrInsert(byInt, -4)->value, "minus four");
    EXPECT_EQ(byInt.first()->value, "minus four");

    CPtrStringMap threads;
    // Keys compare as signed 64-bit numbers; taken as unsigned, -1 would be the largest and come
    // last.
    threads.findOrInsert(int64_t(-1));
    threads.findOrInsert(int64_t(1) << 40);
    EXPECT_EQ(threads.first()->key, -1);
}

TEST(StringMap, ParseKeyValueList) {
    CStringMap map;
    strMapFindOrInsertCStr(map, "stale");
    // Old entries are dropped first. The empty piece is skipped, "x" gets an empty value, "=y"
    // gets an empty key, and the second "k" overwrites the first, which leaves three entries.
    parseKeyValueList(map, "k=v;;x;=y;k=w");
    EXPECT_EQ(map.count(), 3);
    EXPECT_EQ(map.find("k")->value, "w");
    EXPECT_EQ(map.find("x")->value, "");
    EXPECT_EQ(map.find("")->value, "y");
    EXPECT_EQ(map.find("stale"), nullptr);

    // The value ends at the second equals sign, so "=extra" is lost.
    parseKeyValueList(map, "_build-plat=linux;_plugin-format=vst3=extra");
    EXPECT_EQ(map.find("_plugin-format")->value, "vst3");
    parseKeyValueList(map, nullptr);
    EXPECT_TRUE(map.isEmpty());
}
