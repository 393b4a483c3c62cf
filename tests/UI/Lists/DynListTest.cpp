// The dynamic list's interface and base: item texts, the item-state cache,
// the text conventions, and the change announcement of list objects.
#include "ListsTestSupport.h"

#include "UI/Lists/DynList.h"

using namespace dax;
using liststest::items;

namespace {

// A list whose items and indexes are given; records states only when asked,
// and counts its fetches.
struct TableList : CDynListObject {
    // Each call raises fetches by one, so the tests can tell an answer from the cache from one
    // that needed the items again. The texts are appended to out without emptying it first; that
    // is left to the caller.
    void getItems(int32_t list, CStringList& out) override
    {
        ++fetches;
        // With recordStates off the pointer stays null and no state is created, so the cache for
        // this list stays as it was.
        DynListItemMap* states = recordStates ? &getListStates(list) : nullptr;
        for (size_t i = 0; i < texts.size(); ++i) {
            strListAddCStr(out, texts[i].c_str());
            if (states) {
                DynListItemState& s = getItemState(*states, int32_t(i));
                s.index = indexes[i];
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test: "[N/A]c" counts, a mark further inside would not.
                s.isNotAvailable = texts[i].rfind("[N/A]", 0) == 0;
            }
        }
    }
    std::vector<std::string> texts = {"a", "b", "[N/A]c", "d"};
    // Runs parallel to texts and must be at least as long, since getItems reads indexes[i] for
    // each text while states are recorded. Index 3 stands at positions 1 and 3, which gives a
    // lookup by index two candidates.
    std::vector<int32_t> indexes = {7, 3, 9, 3};
    bool recordStates = true;
    int fetches = 0;
};

TEST(DynList, ItemTextsOutOfRangeAreEmptyAndTheCompactFlagIsSet)
{
    TableList list;
    struct Case {
        int32_t item;
        const char* text;
    };
    // With four items the valid positions are 0 to 3, so 4 is the first one past the end.
    for (const Case& c : {Case {0, "a"}, Case {3, "d"}, Case {4, ""}, Case {-1, ""}, Case {100, ""}}) {
        EXPECT_EQ(daxtest::str(list.getItemText(0, c.item, true)), c.text) << c.item;
        EXPECT_TRUE(list.isShortText);
    }
    EXPECT_EQ(daxtest::str(list.getItemText(0, 1, false)), "b");
    EXPECT_FALSE(list.isShortText);
}

TEST(DynList, StatesAreFetchedOnceAndLookedUpByPositionAndIndex)
{
    TableList list;
    EXPECT_EQ(list.getItemIndex(0, 0), 7);
    EXPECT_EQ(list.fetches, 1);
    EXPECT_EQ(list.getItemIndex(0, 2), 9);
    EXPECT_EQ(list.findItemByIndex(0, 3), 1) << "two items with one index: the lower position";
    EXPECT_EQ(list.findItemByIndex(0, 42), -1);
    EXPECT_TRUE(list.isItemNotAvailable(0, 2));
    EXPECT_FALSE(list.isItemNotAvailable(0, 1));
    // Position 17 has no state. The answers are then false and -1, and as the cache already holds
    // states for list 0, the miss causes no new fetch.
    EXPECT_FALSE(list.isItemNotAvailable(0, 17));
    EXPECT_EQ(list.getItemIndex(0, 17), -1);
    EXPECT_EQ(list.fetches, 1) << "the cached states answer";

    // Each list number has its own states.
    EXPECT_EQ(list.getItemIndex(2, 0), 7);
    EXPECT_EQ(list.fetches, 2);

    // After an announced change the first lookup fetches again.
    list.indexes = {1, 2, 3, 4};
    // A null result means no error. The announcement only drops the cached states; fetches moves
    // from 2 to 3 at the lookup that follows.
    ASSERT_EQ(list.notifyListUpdated(), nullptr);
    EXPECT_TRUE(list.itemStates.isEmpty());
    EXPECT_EQ(list.getItemIndex(0, 0), 1);
    EXPECT_EQ(list.fetches, 3);
}

TEST(DynList, AListWithoutStatesIsFetchedOnEveryLookup)
{
    TableList list;
    list.recordStates = false;
    // Nothing is cached, so three lookups cost three fetches. Position 2 has the text "[N/A]c" and
    // still counts as available, because the answer comes from the recorded state and not from the
    // text.
    EXPECT_EQ(list.getItemIndex(0, 0), -1);
    EXPECT_EQ(list.findItemByIndex(0, 7), -1);
    EXPECT_FALSE(list.isItemNotAvailable(0, 2));
    EXPECT_EQ(list.fetches, 3);
}

TEST(DynList, TheFetchProtocolEmptiesTheListsStatesFirst)
{
    TableList list;
    // Position 9 lies beyond the four items, so getItems never overwrites this state; it can
    // disappear only if the states are emptied before the fetch.
    DynListItemState& stale = CDynList::getItemState(list.getListStates(0), 9);
    stale.index = 5;
    CStringList out;
    strListAddCStr(out, "left over");
    list.fetchItems(0, true, out);
    EXPECT_EQ(items(out), std::vector<std::string>({"a", "b", "[N/A]c", "d"}));
    EXPECT_TRUE(list.isShortText);
    EXPECT_EQ(list.getListStates(0).count(), 4) << "the stale state of position 9 is gone";
    EXPECT_EQ(list.findItemByIndex(0, 5), -1);
}

TEST(DynList, SelectableTextsAndTheNotAvailableMark)
{
    struct Case {
        const char* text;
        bool selectable;
        const char* marked;
        const char* unmarked;
    };
    // The mark counts only when complete: "[N/A" is ordinary text and gets a full mark put before
    // it. A text that is just an image tag is not selectable, but one trailing space makes it so.
    // Marking leaves unselectable texts unchanged, so a mark is never doubled.
    const Case cases[] = {
        {"plain", true, "[N/A]plain", "plain"},
        {"[N/A]", false, "[N/A]", ""},
        {"[N/A", true, "[N/A][N/A", "[N/A"},
        {"[N/A]x", false, "[N/A]x", "x"},
        {"[IMG=is.button#HR:Action]", false, "[IMG=is.button#HR:Action]", "[IMG=is.button#HR:Action]"},
        {"[IMG=is.button#HR:Action] ", true, "[N/A][IMG=is.button#HR:Action] ", "[IMG=is.button#HR:Action] "},
        {"", true, "[N/A]", ""},
        {"ab", true, "[N/A]ab", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSelectableItemText(CString(c.text)), c.selectable) << c.text;
        EXPECT_EQ(daxtest::str(markItemTextNA(CString(c.text), false)), c.marked) << c.text;
        EXPECT_EQ(daxtest::str(markItemTextNA(CString(c.text), true)), c.unmarked) << c.text;
    }
}

TEST(DynList, DefaultsOfTheInterface)
{
    TableList list;
    // List -1 leads to list 0 whatever the item, while lists 0 and 5 have no child.
    EXPECT_EQ(list.getChildList(-1, 3), 0);
    EXPECT_EQ(list.getChildList(-1, -1), 0);
    EXPECT_EQ(list.getChildList(0, 0), -1);
    EXPECT_EQ(list.getChildList(5, 1), -1);
    EXPECT_EQ(list.getSelectedItem(0), -1);
    CStringMap result;
    // The entry is put in beforehand so that the empty map afterwards proves the default clears
    // what the caller passed.
    result.findOrInsert(CString("x"))->value = CString("y");
    EXPECT_EQ(list.getResultAttributes(0, 0, result), nullptr);
    EXPECT_TRUE(result.isEmpty());
}

} // namespace
