// The control array: children from a title list or a count, their values
// and value titles from a ui-param and a value list, picks written back,
// unique values, the default toggle and the disabled state.
#include "ListsTestSupport.h"

#include "UI/Lists/ControlArray.h"
#include "UI/Lists/DynListValueList.h"

using namespace dax;
using liststest::Attrs;
using liststest::Fixture;
using liststest::items;
using Texts = std::vector<std::string>;

namespace {

struct ControlArrayTest : ::testing::Test {
    // f is built before SetUp runs. A fatal failure here makes the framework skip the test body,
    // so no test works on a tree that failed to load.
    void SetUp() override { ASSERT_EQ(f.error, ""); }
    // The list becomes a child of ui, so the name "titles" is reached as ui.titles in the
    // attributes of an array. An item such as "f;2" with the separator ";" shows f and stands for
    // the index 2.
    CValueList* manual(const char* name, const char* separator, const Texts& texts)
    {
        auto* l = f.make<CValueList>(f.ui(), "ui:value-list-manual", name, {{"separator-char", separator}});
        setTexts(l, texts);
        return l;
    }
    // Replaces the whole list. Arrays bound to it have followed by the time this returns, without
    // a pump.
    void setTexts(CValueList* l, const Texts& texts)
    {
        CStringList list;
        for (const std::string& t : texts)
            strListAddCStr(list, t.c_str());
        EXPECT_EQ(daxtest::takeText(l->setValues(list)), "");
    }
    // An array under the main view; values (when given) bind "ui-param-values".
    CControlArray* array(const char* name, Attrs attrs, const char* valuesBridge = nullptr)
    {
        Attrs all = {{"object-tag", "test:array-item"}, {"dynlist-value-list-tag", "ui:dynlist-value-list"},
                     {"interface-client", "ui.interface-client"}, {"unknown-value-char", "?"},
                     {"object-count", "-1"}, {"placement", "top"}, {"height", "20"}};
        // The caller's attributes come after the defaults and win over them: an object-count of 3
        // replaces the -1 above. A count of -1 leaves the number of children to the title list, or
        // to none.
        all.insert(all.end(), attrs.begin(), attrs.end());
        auto* a = f.make<CControlArray>(f.find("ui.main"), "ui:control-array", name, all);
        EXPECT_EQ(f.lastError, "");
        if (a && valuesBridge) {
            // The parameter is a child of the array and so can only be made once the array exists.
            // The array is then told to read its values, since it was set up without them.
            f.make<CUIParam>(a, "ui:ui-param", "ui-param-values", {{"bridge", valuesBridge}});
            EXPECT_EQ(f.lastError, "");
            EXPECT_EQ(daxtest::takeText(a->updateObjectValues()), "");
        }
        f.pump();
        return a;
    }
    std::string attr(CControlArray* a, int32_t i, const char* name)
    {
        // An index at or past the count gives a text that no test expects, so a missing child
        // shows up as a failed comparison and not as a read outside the array.
        return i < a->objects.count ? daxtest::str(a->objects[i]->getAttrString(name)) : "<none>";
    }
    Texts column(CControlArray* a, const char* name)
    {
        Texts out;
        for (int32_t i = 0; i < a->objects.count; ++i)
            out.push_back(attr(a, i, name));
        return out;
    }
    bool inError(CControlArray* a, int32_t i)
    {
        // The error mark is a state of the child's ".state" object. A child without such an object
        // counts as not in error.
        auto* state = dynamic_cast<CViewBaseState*>(a->objects[i]->findObject(".state"));
        return state && state->isStateActive(CString("error"));
    }
    // Builds the arguments of a "popup-result" event. The source goes in by its full name, and a
    // null source leaves the entry out, which the array treats as a case of its own.
    CAttrMap pick(CObject* source, int32_t index, bool combine)
    {
        CAttrMap args;
        if (source)
            attrMapFindOrInsertCStr(args, "source").setText(source->getFullName());
        attrMapFindOrInsertCStr(args, "index").setInt(index);
        attrMapFindOrInsertCStr(args, "combine-changes").setBool(combine);
        return args;
    }
    Fixture f;
};

TEST_F(ControlArrayTest, ChildrenFollowTheTitleListAndLeaveThroughTheBridge)
{
    CValueList* titles = manual("titles", "", {"Left", "Right", "Centre"});
    CControlArray* a = array("arr", {{"object-title-list", "ui.titles"}});
    ASSERT_EQ(a->objects.count, 3);
    // Each child has its position twice, counted from 0 and from 1. Its name uses the one from 0,
    // so the third child is object2.
    EXPECT_EQ(column(a, "object-index"), Texts({"0", "1", "2"}));
    EXPECT_EQ(column(a, "object-index-incr"), Texts({"1", "2", "3"}));
    EXPECT_EQ(column(a, "object-title"), Texts({"Left", "Right", "Centre"}));
    EXPECT_EQ(daxtest::str(a->objects[2]->getFullName()), "ui.main.arr.object2");

    // This pointer is good only until the pump below, which destroys the child. Before that it
    // serves to show that the hidden child is still the same object.
    CView* third = a->objects[2];
    setTexts(titles, {"L", "R"});
    // The array drops the surplus child from its objects at once, but the child stays in the tree,
    // hidden, until the pump. Code that looks children up by name can still find it in between.
    EXPECT_EQ(a->objects.count, 2);
    EXPECT_EQ(column(a, "object-title"), Texts({"L", "R"}));
    ASSERT_EQ(a->findChildByName("object2"), third) << "hidden now, destroyed later";
    EXPECT_TRUE(third->getAttrBool("is-hidden"));
    f.pump();
    EXPECT_EQ(a->findChildByName("object2"), nullptr);

    // Growing again needs a new object2, whose name is free since the pump.
    setTexts(titles, {"L", "R", "C", "X"});
    EXPECT_EQ(column(a, "object-title"), Texts({"L", "R", "C", "X"}));
}

TEST_F(ControlArrayTest, AFixedCountOrNone)
{
    EXPECT_EQ(array("one", {{"object-count", "1"}})->objects.count, 1);
    EXPECT_EQ(array("none", {{"object-count", "-1"}})->objects.count, 0);
    CControlArray* a = array("one-more", {{"object-count", "1"}});
    // With neither a title list nor a value the child shows the unknown-value-char, and its value
    // is -1.
    EXPECT_EQ(attr(a, 0, "object-title"), "?");
    EXPECT_EQ(attr(a, 0, "object-value"), "-1");

    // These two call f.make directly, because the helper above expects creation to succeed. An
    // empty tag fails by itself; a tag of a class that is no view fails only when a child is made,
    // hence the count of 1.
    f.make<CControlArray>(f.find("ui.main"), "ui:control-array", "untagged", {{"object-tag", ""}});
    EXPECT_NE(f.lastError.find("Object tag not defined."), std::string::npos);
    f.make<CControlArray>(f.find("ui.main"), "ui:control-array", "objects",
                          {{"object-tag", "test:not-a-view"}, {"object-count", "1"}});
    EXPECT_NE(f.lastError.find("Object of invalid class created"), std::string::npos);
}

TEST_F(ControlArrayTest, AValueShowsTheItemWhoseIndexItHolds)
{
    // Element 0 of "choice" holds its minimum + 2; the item at position 5
    // stands for 2.
    manual("choices", ";", {"a;9", "b;8", "c;7", "d;6", "e;5", "f;2"});
    // The minimum of "choice" is -2, and an item's index is matched against the value less the
    // minimum. Element 0 holds 0, and 0 + 2 = 2 is the index of "f;2". object-value is the
    // position of that item, 5, and not its index.
    CControlArray* a = array("arr", {{"object-count", "3"}, {"object-value-list", "ui.choices"}}, "ui.choice-bridge");
    EXPECT_EQ(attr(a, 0, "object-value"), "5");
    EXPECT_EQ(attr(a, 0, "object-value-title"), "f");
    EXPECT_FALSE(inError(a, 0));
    EXPECT_EQ(attr(a, 0, "object-value-list"), "ui.main.arr.dynlist-value-list");

    // 8 + 2 = 10 is the index of no item, so the child gets position -1, the unknown text and the
    // error state.
    f.writeEditor("choice", 0, 1, 8.0);
    EXPECT_EQ(attr(a, 1, "object-value"), "-1");
    EXPECT_EQ(attr(a, 1, "object-value-title"), "?");
    EXPECT_TRUE(inError(a, 1));
    // 5 + 2 = 7 is the index of "c;7".
    f.writeEditor("choice", 0, 1, 5.0);
    EXPECT_EQ(attr(a, 1, "object-value-title"), "c");
    EXPECT_FALSE(inError(a, 1)) << "the next known value clears the error";
}

TEST_F(ControlArrayTest, TitlesLoseTheirDataPartAndTheNotAvailableMark)
{
    manual("marked", "", {"Plain;7", "[N/A]Gone", "a;b;c"});
    // The list itself has no separator, so its items go by position. The array's own
    // value-separator-char then cuts each title at the last ";": "a;b;c" becomes "a;b". The mark
    // "[N/A]" is taken off the front.
    CControlArray* a = array("arr", {{"object-count", "3"}, {"object-value-list", "ui.marked"},
                                     {"value-separator-char", ";"}}, "ui.in-routing-bridge");
    f.writeEditor("in-routing", 0, 0, 0.0);
    f.writeEditor("in-routing", 0, 1, 1.0);
    f.writeEditor("in-routing", 0, 2, 2.0);
    EXPECT_EQ(column(a, "object-value-title"), Texts({"Plain", "Gone", "a;b"}));
}

TEST_F(ControlArrayTest, ADisabledArrayBlanksItsTitlesAndKeepsItsErrorStates)
{
    manual("choices", ";", {"a;2"});
    CControlArray* a = array("arr", {{"object-count", "2"}, {"object-value-list", "ui.choices"}}, "ui.choice-bridge");
    // 7 + 2 = 9 matches no item, while element 0 stays at 0 and finds "a;2".
    f.writeEditor("choice", 0, 1, 7.0);
    EXPECT_EQ(column(a, "object-value-title"), Texts({"a", "?"}));
    ASSERT_TRUE(inError(a, 1));
    ASSERT_EQ(daxtest::takeText(a->setAttribute("is-disabled", "true", true)), "");
    EXPECT_TRUE(a->isDisabled);
    EXPECT_EQ(column(a, "object-value-title"), Texts({"", ""}));
    // The new value would clear the error, but a disabled array does not touch the states. They
    // are brought up to date when it is enabled again, together with the titles.
    f.writeEditor("choice", 0, 1, 0.0);
    EXPECT_TRUE(inError(a, 1)) << "states stay while disabled";
    ASSERT_EQ(daxtest::takeText(a->setAttribute("is-disabled", "false", true)), "");
    EXPECT_EQ(column(a, "object-value-title"), Texts({"a", "a"}));
    EXPECT_FALSE(inError(a, 1));

    // A disabled parent view blanks them as well.
    auto* main = dynamic_cast<CView*>(f.find("ui.main"));
    // The array's own is-disabled attribute is false at this point, so the blank titles come from
    // the parent alone.
    ASSERT_EQ(daxtest::takeText(main->setDisabled(true)), "");
    EXPECT_EQ(column(a, "object-value-title"), Texts({"", ""}));
    ASSERT_EQ(daxtest::takeText(main->setDisabled(false)), "");
    EXPECT_EQ(column(a, "object-value-title"), Texts({"a", "a"}));
}

TEST_F(ControlArrayTest, APickWritesTheElementAndClearsItsDuplicatesInOneEntry)
{
    CControlArray* a = array("arr", {{"object-count", "4"}, {"object-value-list", "ui.main.routing.channel-list"},
                                     {"is-unique-values-only", "true"}}, "ui.in-routing-bridge");
    ASSERT_EQ(a->objects.count, 4);
    for (bool combine : {true, false}) {
        // The run before left 3 and 0 in these elements. Writing them again makes both runs start
        // from 1, 2, 3, 4.
        f.writeEditor("in-routing", 0, 0, 1.0);
        f.writeEditor("in-routing", 0, 2, 3.0);
        f.pump();
        // Taken after the pump, so that the two writes above are already in the history and the
        // difference of 1 belongs to the pick alone.
        const size_t before = f.historyTitles().size();
        CAttrMap args = pick(a->objects[0], 3, combine);
        ASSERT_EQ(daxtest::takeText(a->runEventWithArgs("popup-result", args)), "");
        f.pump();
        // Element 0 takes 3. Element 2 held 3 and is cleared to 0, which the channel list shows as
        // "---". Both changes share one history entry, whether combine-changes is set or not.
        EXPECT_EQ(f.values("in-routing"), std::vector<double>({3, 2, 0, 4})) << combine;
        ASSERT_EQ(f.historyTitles().size(), before + 1) << combine;
        EXPECT_EQ(column(a, "object-value-title"), Texts({"3", "2", "---", "4"}));
    }
}

// The array below names no value list: binding it must not run the value
// refresh that asks for the binding again.
TEST_F(ControlArrayTest, PicksFromNoObjectOrANegativeOneAndByText)
{
    CControlArray* a = array("arr", {{"object-count", "2"}}, "ui.choice-bridge");
    CObject* stranger = f.make(f.ui(), "core:object", "stranger", {{"object-index", "-1"}});
    CAttrMap ignored = pick(stranger, 4, false);
    ASSERT_EQ(daxtest::takeText(a->runEventWithArgs("popup-result", ignored)), "");
    f.pump();
    EXPECT_EQ(f.values("choice"), std::vector<double>({0, 0, 0})) << "a negative object index changes nothing";
    CAttrMap sourceless = pick(nullptr, 4, false);
    ASSERT_EQ(daxtest::takeText(a->runEventWithArgs("popup-result", sourceless)), "");
    f.pump();
    // Item 4 plus the minimum of -2 is written as 2.
    EXPECT_EQ(f.values("choice"), std::vector<double>({2, 0, 0})) << "no source: element 0, index + minimum";

    // Attribute mode: the pick and texts set the array's own value.
    manual("words", "", {"zero", "one", "two"});
    CControlArray* words = array("words-arr", {{"object-count", "2"}, {"is-attr-mode", "true"},
                                               {"object-value-list", "ui.words"}, {"object-value", "-1"}});
    CAttrMap byPick = pick(words->objects[1], 2, false);
    // The pick comes from the second child but sets the one value of the array, so both children
    // show "two".
    ASSERT_EQ(daxtest::takeText(words->runEventWithArgs("popup-result", byPick)), "");
    EXPECT_EQ(daxtest::str(words->getAttrString("object-value")), "2");
    EXPECT_EQ(column(words, "object-value-title"), Texts({"two", "two"}));
    // The event also writes to its arguments: the caller finds the text of the picked item there
    // afterwards.
    EXPECT_EQ(daxtest::str(byPick.find(CString("object-value-string"))->value.getText()), "two");
    CAttrMap text;
    attrMapFindOrInsertCStr(text, "string").setText(CString("one"));
    ASSERT_EQ(daxtest::takeText(words->runEventWithArgs("set-object-value-by-string", text)), "");
    EXPECT_EQ(column(words, "object-value-title"), Texts({"one", "one"}));
    // The same map is used again, so this overwrites "string". A text that no item has leaves the
    // value as it was and is not an error.
    attrMapFindOrInsertCStr(text, "string").setText(CString("none of them"));
    ASSERT_EQ(daxtest::takeText(words->runEventWithArgs("set-object-value-by-string", text)), "");
    EXPECT_EQ(column(words, "object-value-title"), Texts({"one", "one"}));
}

TEST_F(ControlArrayTest, ToggleDefaultValueSwapsWithTheRememberedValue)
{
    CControlArray* a = array("arr", {{"object-count", "3"}}, "ui.choice-bridge");
    // The change reaches the element through the bridge, so the pump comes before the values are
    // read.
    auto toggle = [&](int32_t index) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "object-index").setInt(index);
        EXPECT_EQ(daxtest::takeText(a->runEventWithArgs("toggle-default-value", args)), "");
        f.pump();
    };
    toggle(1);
    EXPECT_EQ(f.values("choice"), std::vector<double>({0, 0, 0})) << "at the default, nothing remembered";
    f.writeEditor("choice", 0, 1, 5.0);
    // 5 is not the default, so it is remembered and the element goes to 0. The next call finds the
    // default and brings the 5 back.
    toggle(1);
    EXPECT_EQ(f.values("choice"), std::vector<double>({0, 0, 0}));
    toggle(1);
    EXPECT_EQ(f.values("choice"), std::vector<double>({0, 5, 0}));

    // Each "element" keeps its own memory.
    ASSERT_EQ(daxtest::takeText(a->setAttribute("element", "7", true)), "");
    toggle(1);
    EXPECT_EQ(f.values("choice"), std::vector<double>({0, 0, 0}));
    ASSERT_EQ(daxtest::takeText(a->setAttribute("element", "0", true)), "");
    // Back at element 0 the value is the default, so the 5 remembered there earlier returns.
    toggle(1);
    EXPECT_EQ(f.values("choice"), std::vector<double>({0, 5, 0}));
    // A negative index belongs to no element, and the call changes nothing.
    toggle(-1);
    EXPECT_EQ(f.values("choice"), std::vector<double>({0, 5, 0}));
}

TEST_F(ControlArrayTest, ACountParameterSetsTheNumberOfObjects)
{
    CControlArray* a = array("arr", {{"object-count", "1"}});
    f.make<CUIParam>(a, "ui:ui-param", "ui-param-count", {{"bridge", "ui.count-bridge"}});
    ASSERT_EQ(f.lastError, "");
    f.pump();
    // Once the parameter is bound, its value replaces the object-count of 1. The number of objects
    // follows within the write; only the removal of the old children waits for the pump.
    f.writeEditor("count", 0, 0, 3.0);
    EXPECT_EQ(a->objects.count, 3);
    f.writeEditor("count", 0, 0, 0.0);
    EXPECT_EQ(a->objects.count, 0);
    f.pump();
    EXPECT_EQ(a->findChildByName("object0"), nullptr);
}

} // namespace
