// The selectors: the button row built from a list or a count, its titles
// and keys, its choice and rebuilds; the frame-rate and shared-attribute
// selectors and their shared settings; the scale selector; the
// channel-group selector. Then the rows drawn at scale 1 and 2.
#include "ControlsTestSupport.h"

#include "Core/Objects/SharedAttribute.h"
#include "Platform/MainLoop.h"
#include "UI/Lists/ControlArray.h"
#include "UI/Controls/Selectors/SelectorFPS.h"
#include "UI/Controls/Selectors/SelectorGroupMinimal.h"
#include "UI/Controls/Selectors/SelectorScale.h"
#include "UI/Controls/Selectors/SelectorSharedAttr.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Window/UpdateTimer.h"
#include "UI/Lists/ValueList.h"
#include "UI/Window/WindowRenderer.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

using Texts = std::vector<std::string>;

// Fixture for the selector tests: it loads the markup at the given scale, sets the colours the
// buttons are drawn with, draws one frame and then empties the log. Entries made while loading
// therefore never count in a test, which sees what its own steps caused.
struct SelectorTree : ControlsTree {
    explicit SelectorTree(double scale = 1.0) : ControlsTree("Selectors.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        color("Button", 60, 70, 90);
        color("Button_On", 200, 140, 40);
        color("ButtonText", 230, 230, 210);
        // A condensed row's chosen button: lit, its title in the dark "Back".
        color("Button_Active", 170, 180, 200);
        color("Back", 25, 28, 35);
        EXPECT_EQ(frame(), "");
        clear();
    }
    // A value list under the bridge holding items.
    CValueList* list(const char* name, const Texts& items)
    {
        CValueList* l = nullptr;
        // The list becomes a direct child of "ui", so a list named "items" is reached as
        // "ui.items". When adding fails, l stays null and the items are skipped.
        EXPECT_EQ(addView<CValueList>(find("ui"), "ui:value-list-manual", name, {}, &l), "");
        if (l)
            setItems(l, items);
        return l;
    }
    // Replaces the whole content of the list. A selector built from the list rebuilds its row
    // within this call, so tests use it both to fill a list and to force a rebuild.
    static void setItems(CValueList* l, const Texts& items)
    {
        CStringList texts;
        for (const std::string& s : items)
            strListAddCStr(texts, s.c_str());
        EXPECT_EQ(takeText(l->setValues(texts)), "");
    }
    // A logging selector in the main view.
    CLoggingSelector* selector(ViewAttrs attrs)
    {
        // attrs is a copy, so the fixed layout attributes can be appended without touching the
        // caller's list.
        attrs.push_back({"button-tag", "ui:button-selector-condensed"});
        attrs.push_back({"placement", "top"});
        attrs.push_back({"height", "18"});
        // Stays null when the view can't be added; callers check the result before they use it.
        CLoggingSelector* s = nullptr;
        EXPECT_EQ(addView(root(), "test:selector", "s", attrs, &s), "");
        return s;
    }
    // Sets the attribute from text, as markup would, and returns the error text, which is empty on
    // success.
    std::string set(CObject* object, const char* name, const std::string& value)
    {
        return takeText(object->setAttribute(CString(name), CString(value.c_str()), true));
    }
    // Counts the log entries equal to the whole text; a longer entry that merely contains it does
    // not count.
    int count(const std::string& what) const
    {
        int n = 0;
        for (const std::string& entry : all())
            n += entry == what;
        return n;
    }
    // The shared setting's stored text.
    std::string stored(const char* path) { return str(find(path)->getAttrString(storedName(path))); }
    // Maps the path of a shared setting to the attribute that holds its value. Paths not named
    // here end at "ui-scale2", so a further setting needs its own branch before stored() can read
    // it.
    const char* storedName(const std::string& path)
    {
        if (path == "ui.data.frames-per-second")
            return "frames-per-second";
        if (path == "ui.data.oversampling")
            return "oversampling-level";
        return path == "ui.data.ui-scale" ? "ui-scale" : "ui-scale2";
    }
    // The stored item's announcements reach the bound attributes.
    void settle() { platform::mainLoop().runUntilIdle(); }
};

// One attribute of each button, in row order, so that a whole row compares with a single list.
Texts column(const CSelector& s, const char* attr)
{
    Texts out;
    for (int32_t i = 0; i < s.buttons.count; ++i)
        out.push_back(str(s.buttons[i]->getAttrString(attr)));
    return out;
}

// One character per button, '1' for a lit one: "010" is a row of three with the middle one active.
// It reads the buttons themselves and not activeIndex, so tests can check that the two agree.
std::string activeButtons(const CSelector& s)
{
    std::string out;
    for (int32_t i = 0; i < s.buttons.count; ++i)
        out += s.buttons[i]->getAttrBool("is-active") ? '1' : '0';
    return out;
}

} // namespace

// ---------------------------------------------------------------- the row

TEST(Selector, ButtonsComeFromTheListOrTheCount)
{
    struct Case {
        const char* what;
        // A null pointer and an empty list are different cases: without a list the count decides,
        // while an empty list gives an empty row.
        const Texts* items; // null: no list
        const char* count;
        Texts titles;
    };
    const Texts six = {"a", "b", "c", "d", "e", "f"};
    const Texts none;
    // A list overrides the count even when it is shorter, longer or empty: six items with count 2
    // still give six buttons, no items with count 3 give none. Buttons made from the count alone
    // are titled "?".
    const Case cases[] = {
        {"no list, count 3", nullptr, "3", {"?", "?", "?"}},
        {"six items, count 0", &six, "0", six},
        {"six items, count 2", &six, "2", six},
        {"an empty list, count 3", &none, "3", {}},
    };
    for (const Case& c : cases) {
        // A new tree for each case, because each one adds views under the same names.
        SelectorTree t;
        ViewAttrs attrs = {{"button-count", c.count}};
        if (c.items) {
            t.list("items", *c.items);
            attrs.push_back({"button-title-list", "ui.items"});
        }
        CLoggingSelector* s = t.selector(attrs);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(column(*s, "title"), c.titles) << c.what;
        EXPECT_EQ(column(*s, "real-title"), c.titles) << c.what;
        for (int32_t i = 0; i < s->buttons.count; ++i) {
            CView* b = s->buttons[i];
            // Buttons are named by their position, from button0 on.
            EXPECT_EQ(str(b->getShortName()), "button" + std::to_string(i)) << c.what;
            EXPECT_EQ(b->getAttrString("placement"), "left");
            EXPECT_EQ(b->getAttrString("width"), "compact");
            // Its index travels with every event it passes on.
            CObject* param = b->findObject(".run-event-params.param");
            ASSERT_NE(param, nullptr);
            EXPECT_EQ(param->getAttrString("attr"), "index");
            EXPECT_EQ(param->getAttrInt("value"), i);
            // Each of these commands has to lead back to the selector by its full name, otherwise
            // that event of the button would not reach it.
            for (const char* cmd :
                {"cmd-release", "cmd-cancel", "cmd-press-r", "cmd-release-r", "cmd-enter", "cmd-exit", "cmd-xbutton"}) {
                CObject* command = b->findChildByName(cmd);
                ASSERT_NE(command, nullptr) << cmd;
                EXPECT_EQ(command->getAttrString("run-event-target"), s->getFullName());
            }
        }
    }
}

TEST(Selector, TheSeparatorSplitsTitleAndKey)
{
    SelectorTree t;
    t.list("items", {"a|b|c", "plain"});
    CLoggingSelector* s = t.selector({{"button-title-list", "ui.items"}, {"separator-char", "|"}});
    ASSERT_NE(s, nullptr);
    // The last separator splits the item: "a|b|c" gives the title "a|b" and the key "c". An item
    // without a separator is title and key at once.
    EXPECT_EQ(column(*s, "title"), Texts({"a|b", "plain"}));
    // The unsplit text stays in "real-title", which is where keyOf() takes the key from.
    EXPECT_EQ(column(*s, "real-title"), Texts({"a|b|c", "plain"}));
    EXPECT_EQ(str(s->keyOf(s->buttons[0]->getAttrString("real-title"))), "c");
    EXPECT_EQ(str(s->keyOf(s->buttons[1]->getAttrString("real-title"))), "plain");
}

TEST(Selector, TheActiveButtonIsWrittenOncePerChange)
{
    SelectorTree t;
    CLoggingSelector* s = t.get<CLoggingSelector>("ui.main.sel");
    ASSERT_NE(s, nullptr);
    // -1 stands for no choice, and the row starts that way.
    EXPECT_EQ(s->activeIndex, -1);
    EXPECT_EQ(activeButtons(*s), "000");
    EXPECT_EQ(t.set(s, "active-button", "2"), "");
    EXPECT_EQ(activeButtons(*s), "001");
    // The same index again writes nothing: a button changed behind the
    // selector's back keeps its state.
    EXPECT_EQ(takeText(s->buttons[2]->setAttrInt("is-active", 0, true)), "");
    EXPECT_EQ(t.set(s, "active-button", "2"), "");
    EXPECT_EQ(activeButtons(*s), "000");
    EXPECT_EQ(t.set(s, "active-button", "0"), "");
    EXPECT_EQ(activeButtons(*s), "100");
    // An index beyond the row leaves none active.
    EXPECT_EQ(takeText(s->setActiveButton(7, false)), "");
    EXPECT_EQ(s->activeIndex, -1);
    EXPECT_EQ(activeButtons(*s), "000");
}

TEST(Selector, AReleasedButtonIsTheUsersChoice)
{
    SelectorTree t;
    CLoggingSelector* s = t.get<CLoggingSelector>("ui.main.sel");
    ASSERT_NE(s, nullptr);
    const std::string path = str(s->buttons[1]->getFullName());
    // Press and release fall on the same point inside the button; the pair must reach the selector
    // as exactly one choice.
    t.press(path.c_str(), 3, 5);
    t.release(path.c_str(), 3, 5);
    EXPECT_EQ(t.count("sel set 1 1"), 1);
    EXPECT_EQ(s->activeIndex, 1);
    EXPECT_EQ(activeButtons(*s), "010");
    // An event without an index chooses no button.
    CAttrMap none;
    // The event is sent to the selector directly, with no arguments. The missing index counts as
    // -1, so it clears the choice made above and does not fall back to button 0.
    EXPECT_EQ(takeText(s->runEventWithArgs(CString("button-released"), none)), "");
    EXPECT_EQ(t.count("sel set -1 1"), 1);
    EXPECT_EQ(activeButtons(*s), "000");
}

TEST(Selector, ARebuildKeepsTheChoiceByItsKey)
{
    struct Case {
        const char* what;
        Texts items;
        int32_t active;
        std::string shown;
    };
    // After a rebuild only the item at the old index is compared. With index 1 and key "2" active,
    // "TWO|2" at index 1 keeps the choice. "three|3" there resets it to 0, although key "2" still
    // exists at index 2. With a single item left, activeIndex stays 1 and no button is lit, so
    // activeIndex can lie beyond the row.
    const Case cases[] = {
        {"the same key at the active index", {"one|1", "TWO|2", "three|3"}, 1, "010"},
        {"another key there", {"one|1", "three|3", "two|2"}, 0, "100"},
        {"the index beyond the new row", {"one|1"}, 1, "0"},
    };
    for (const Case& c : cases) {
        SelectorTree t;
        CValueList* items = t.list("items", {"one|1", "two|2", "three|3"});
        CLoggingSelector* s = t.selector({{"button-title-list", "ui.items"}, {"separator-char", "|"}});
        ASSERT_NE(s, nullptr);
        // The choice to be kept is "two|2", index 1 with key "2".
        EXPECT_EQ(t.set(s, "active-button", "1"), "");
        SelectorTree::setItems(items, c.items);
        EXPECT_EQ(s->buttons.count, int32_t(c.items.size())) << c.what;
        EXPECT_EQ(s->activeIndex, c.active) << c.what;
        EXPECT_EQ(activeButtons(*s), c.shown) << c.what;
    }
}

TEST(Selector, ReplacedButtonsAreHiddenAtOnceAndDestroyedLater)
{
    SelectorTree t;
    CValueList* items = t.list("items", {"a", "b"});
    CLoggingSelector* s = t.selector({{"button-title-list", "ui.items"}});
    ASSERT_NE(s, nullptr);
    // The pointers are copied because the rebuild refills s->buttons. They may be followed only
    // until settle() below, which destroys these views.
    std::vector<CView*> first(s->buttons.begin(), s->buttons.end());
    SelectorTree::setItems(items, {"c", "d", "e"});
    std::vector<CView*> second(s->buttons.begin(), s->buttons.end());
    // A second rebuild before the loop has run leaves two sets of old buttons waiting for release
    // at the same time.
    SelectorTree::setItems(items, {"f"});
    ASSERT_EQ(s->buttons.count, 1);
    CView* last = s->buttons[0];
    for (CView* old : first)
        EXPECT_TRUE(old->getAttrBool("is-hidden"));
    for (CView* old : second)
        EXPECT_TRUE(old->getAttrBool("is-hidden"));
    EXPECT_FALSE(last->getAttrBool("is-hidden"));
    // Two, three and one buttons: the replaced ones are still children, though s->buttons holds
    // just the last.
    EXPECT_EQ(s->children.count, 6);
    // The bridge delivers both releases: only the old buttons go.
    t.settle();
    ASSERT_EQ(s->children.count, 1);
    // The surviving child must be the very button of the latest row; a late release that cleared
    // the children as a whole would take it too.
    EXPECT_EQ(s->children[0], last);
    EXPECT_EQ(str(last->getAttrString("title")), "f");
}

// ---------------------------------------------------------------- shared settings

namespace {

// The tree with the spy setting emptied: a test that expects no store points
// a selector at it.
struct SettingsTree : SelectorTree {
    SettingsTree()
    {
        spy = get<CSharedAttribute>("ui.data.spy");
        EXPECT_EQ(takeText(spy->storeValue(CString(""))), "");
        settle();
    }
    std::string spied() { return str(spy->getAttrString("spy")); }
    // Releases button i of the selector at path.
    void releaseButton(CSelector* s, int32_t i)
    {
        const std::string path = str(s->buttons[i]->getFullName());
        press(path.c_str(), 3, 5);
        release(path.c_str(), 3, 5);
        settle();
    }
    CSharedAttribute* spy = nullptr;
};

} // namespace

TEST(SelectorFPS, TheButtonOfTheValueIsActive)
{
    SettingsTree t;
    auto* s = t.get<CSelectorFPS>("ui.main.fps");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->buttons.count, 6);
    struct Case {
        const char* value;
        int32_t active;
    };
    // 40 has a button of its own, 45 lies between two rates and lights none, and text that is no
    // number ends at -1 as well.
    for (const Case c : {Case {"40", 2}, Case {"45", -1}, Case {"72", 5}, Case {"x", -1}}) {
        EXPECT_EQ(t.set(s, "value", c.value), "");
        EXPECT_EQ(s->activeIndex, c.active) << c.value;
        // The attribute has to follow the field, also when the value clears the choice.
        EXPECT_EQ(s->getAttrInt("active-button"), c.active) << c.value;
    }
}

TEST(SelectorFPS, AReleaseStoresTheRateOnce)
{
    SettingsTree t;
    auto* s = t.get<CSelectorFPS>("ui.main.fps");
    ASSERT_NE(s, nullptr);
    // Sets a known starting rate. The selector is bound to this setting, so after settle() it
    // shows button 2 without having been touched.
    EXPECT_EQ(takeText(t.get<CSharedAttribute>("ui.data.frames-per-second")->storeValue(CString("40"))), "");
    t.settle();
    EXPECT_EQ(s->activeIndex, 2);
    t.releaseButton(s, 4);
    EXPECT_EQ(t.stored("ui.data.frames-per-second"), "60");
    EXPECT_EQ(s->activeIndex, 4);
    // The update timers follow the stored rate.
    EXPECT_EQ(t.find("ui.main.window-renderer.render-timer")->getAttrInt("fps"), 60);
    // From here every store would reach the spy.
    EXPECT_EQ(t.set(s, "shared-attribute", "ui.data.spy"), "");
    t.releaseButton(s, 4);
    EXPECT_EQ(t.spied(), "") << "the active button again";
    // Changing "value" or "active-button" moves the lit button but must not store, since only a
    // release by the user does. Otherwise a value coming from the setting would be written
    // straight back to it.
    EXPECT_EQ(t.set(s, "value", "30"), "");
    EXPECT_EQ(s->activeIndex, 1);
    EXPECT_EQ(t.set(s, "active-button", "3"), "");
    EXPECT_EQ(s->activeIndex, 3);
    t.settle();
    EXPECT_EQ(t.spied(), "") << "outside changes";
    // Leaves the rate at the 40 this test began with.
    EXPECT_EQ(takeText(t.get<CSharedAttribute>("ui.data.frames-per-second")->storeValue(CString("40"))), "");
    t.settle();
}

TEST(SelectorSharedAttr, TheIndexPlusTheIncrementIsStored)
{
    SettingsTree t;
    auto* s = t.get<CSelectorSharedAttr>("ui.main.os");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->buttons.count, 4);
    // The increment is -1 here: the value is the index minus one, so 1 belongs to button 2 and
    // button 0 stores -1.
    EXPECT_EQ(t.set(s, "value", "1"), "");
    EXPECT_EQ(s->activeIndex, 2);
    t.releaseButton(s, 0);
    EXPECT_EQ(t.stored("ui.data.oversampling"), "-1");
    // The stored -1 came back through "value" and keeps button0.
    EXPECT_EQ(s->activeIndex, 0);
    // -1 is an ordinary value here and not the mark for no choice; only as an index does it mean
    // none.
    EXPECT_EQ(s->getAttrInt("value"), -1);
    EXPECT_EQ(t.set(s, "shared-attribute", "ui.data.spy"), "");
    EXPECT_EQ(t.set(s, "value", "-1"), "");
    EXPECT_EQ(s->activeIndex, 0);
    // A value beyond the buttons leaves none active and stores nothing.
    EXPECT_EQ(t.set(s, "value", "9"), "");
    EXPECT_EQ(s->activeIndex, -1);
    t.settle();
    EXPECT_EQ(t.spied(), "");
    EXPECT_EQ(takeText(t.get<CSharedAttribute>("ui.data.oversampling")->storeValue(CString("1"))), "");
    t.settle();
}

TEST(SelectorSharedAttr, AReleaseNamingNoButtonStoresNothing)
{
    SettingsTree t;
    auto* s = t.get<CSelectorSharedAttr>("ui.main.os");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(t.set(s, "shared-attribute", "ui.data.spy"), "");
    EXPECT_EQ(t.set(s, "value", "1"), "");
    ASSERT_EQ(s->activeIndex, 2);
    // Neither index names one of the four buttons. Adding the increment without a check would
    // store 6 and -4.
    for (int32_t index : {7, -3}) {
        // Each round starts from a valid choice, so that the -1 checked below comes from this
        // release and not from the round before.
        EXPECT_EQ(t.set(s, "value", "1"), "");
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "index").setInt(index);
        EXPECT_EQ(takeText(s->runEventWithArgs(CString("button-released"), args)), "");
        EXPECT_EQ(s->activeIndex, -1) << index;
        t.settle();
        EXPECT_EQ(t.spied(), "") << index;
    }
}

// ---------------------------------------------------------------- scale

namespace {

struct ScaleTree : SettingsTree {
    ScaleTree()
    {
        selector = get<CSelectorScale>("ui.main.scale");
        button = get<CButton>("ui.main.scale.button");
        EXPECT_TRUE(selector && button);
    }
    // The stored scale goes back to 1 for the tests that follow.
    ~ScaleTree()
    {
        // Runs in the destructor so that the scale is put back even when an ASSERT ends the test
        // early. The tree is still alive here, as the base parts are destroyed after this body.
        logAndFree(get<CSharedAttribute>("ui.data.ui-scale")->storeValue(CString("1.0")));
        settle();
    }
    // Sends the choice as a menu item would carry it, title and scale parted by a semicolon, such
    // as "150%;1.5". The returned text is the error of the event alone; settle() then brings the
    // stored value back to the button.
    std::string choose(const char* text)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "text").setText(text);
        const std::string error = takeText(selector->runEventWithArgs(CString("select-scale"), args));
        settle();
        return error;
    }
    CSelectorScale* selector = nullptr;
    CButton* button = nullptr;
};

} // namespace

TEST(SelectorScale, TheButtonShowsTheScale)
{
    ScaleTree t;
    ASSERT_TRUE(t.selector && t.button);
    struct Case {
        const char* scale;
        const char* title;
        int32_t item;
    };
    // The title tells the scale in whole percent, while the selected item must be one that exists:
    // 1.3 reads "130%" but shares item 4 with 1.25. Scales below the list, even 0, select item 0.
    const Case cases[] = {
        {"1.25", "125%", 4}, {"1.3", "130%", 4}, {"0.8", "80%", 0}, {"0", "0%", 0}, {"1.754", "175%", 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.set(t.selector, "scale", c.scale), "");
        EXPECT_EQ(str(t.button->getAttrString("title")), c.title) << c.scale;
        EXPECT_EQ(t.button->getAttrInt("selected-item"), c.item) << c.scale;
    }
}

TEST(SelectorScale, AChoiceIsStoredAndTheWindowsRescale)
{
    ScaleTree t;
    ASSERT_TRUE(t.selector && t.button);
    EXPECT_EQ(t.choose("150%;1.5"), "");
    // The scale is stored as text with four decimals, whatever the form of the choice.
    EXPECT_EQ(t.stored("ui.data.ui-scale"), "1.5000");
    ASSERT_NE(t.main, nullptr);
    EXPECT_EQ(t.main->visualScale(), 1.5);
    EXPECT_EQ(t.frame(), "");
    // The window is 400 units wide, and 400 times 1.5 gives 600 pixels.
    EXPECT_EQ(t.surface().pixelWidth(), 600);
    // The stored value came back through "scale".
    EXPECT_EQ(str(t.button->getAttrString("title")), "150%");
    EXPECT_EQ(t.button->getAttrInt("selected-item"), 5);
}

TEST(SelectorScale, UnderAHostScaleOnlyTheStoreHappens)
{
    ScaleTree t;
    ASSERT_TRUE(t.selector && t.button);
    // The qualified name is needed because plain root is the function that gives the main view;
    // this attribute belongs to the root object of the tree.
    EXPECT_EQ(takeText(t.TreeRoot::root->setAttrDouble(CString("VisualScale"), 2.0, true)), "");
    // Read after the host scale is set, so the comparison below shows only what the choice did.
    const double before = t.main->visualScale();
    EXPECT_EQ(t.choose("150%;1.5"), "");
    EXPECT_EQ(t.stored("ui.data.ui-scale"), "1.5000");
    EXPECT_EQ(t.main->visualScale(), before);
}

TEST(SelectorScale, ChoicesThatAreNoScaleStoreNothing)
{
    ScaleTree t;
    ASSERT_TRUE(t.selector && t.button);
    // A valid choice first: 1.1 differs from the default and from the numbers tried below, so a
    // wrong store would be seen.
    EXPECT_EQ(t.choose("110%;1.1"), "");
    ASSERT_EQ(t.stored("ui.data.ui-scale"), "1.1000");
    // Too few or too many parts, no number, zero and negative scales are all dropped silently: the
    // event returns no error.
    for (const char* text : {"150%", "150%;1.5;2", "", "150%;abc", "0%;0", "x;-1", "x;"})
        EXPECT_EQ(t.choose(text), "") << text;
    EXPECT_EQ(t.stored("ui.data.ui-scale"), "1.1000");
    // Without the second setting nothing is stored either.
    EXPECT_EQ(t.set(t.selector, "shared-attribute2", "ui.data.nothing"), "");
    EXPECT_EQ(t.choose("150%;1.5"), "");
    EXPECT_EQ(t.stored("ui.data.ui-scale"), "1.1000");
}

// ---------------------------------------------------------------- channel groups

namespace {

// Fixture for the three objects that keep a group in step: the selector, the control array that
// displays it and the group selector that owns the active group. Tests follow a change through
// them by the records sent().
struct GroupTree : SelectorTree {
    GroupTree()
    {
        g = get<CSelectorGroupMinimal>("ui.main.groups");
        array = get<CControlArray>("ui.main.groups.sel");
        groupsel = get<CParamGroupSelector>("ui.groupsel");
        EXPECT_TRUE(g && array && groupsel);
    }
    // What the control array was sent: "index is-internal", one per send.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        for (const InputEntry& e : inputLog())
            if (e.what == "log record") {
                auto at = e.numbers.find("is-internal");
                // A record without "is-internal" counts as 0, which is how a pick by the user
                // appears; what the selector sends on its own carries 1.
                out.push_back(std::to_string(int(e.numbers.at("index"))) + " " +
                    (at == e.numbers.end() ? "0" : std::to_string(int(at->second))));
            }
        return out;
    }
    CSelectorGroupMinimal* g = nullptr;
    CControlArray* array = nullptr;
    CParamGroupSelector* groupsel = nullptr;
};

// The start of the hint made from the fixture's own template; the cases append the channel list to
// it.
const char* const kHint = "Channel group selector. Channels in the current group: ";

} // namespace

TEST(SelectorGroupMinimal, TheActiveGroupIsShownOnce)
{
    GroupTree t;
    ASSERT_TRUE(t.g && t.array && t.groupsel);
    EXPECT_EQ(t.g->shownGroup, 1);
    EXPECT_EQ(t.g->shownItem, 1);
    EXPECT_EQ(t.array->getAttrInt("object-value"), 1);
    // A group that is not listed shows the first item. The array hands
    // back that item's group (0), which is shown once more as its own.
    EXPECT_EQ(takeText(t.g->selectGroup(5, false)), "");
    EXPECT_EQ(t.sent(), std::vector<std::string>({"0 1", "0 1"}));
    EXPECT_EQ(t.g->shownGroup, 0);
    t.clear();
    // The group selector still has group 1 while 0 is shown, so the first update sends 1. The
    // second finds it already shown and sends nothing, which leaves one record for two updates.
    EXPECT_EQ(takeText(t.g->runEvent(CString("update"))), "");
    EXPECT_EQ(takeText(t.g->runEvent(CString("update"))), "");
    EXPECT_EQ(t.sent(), std::vector<std::string>({"1 1"}));
}

TEST(SelectorGroupMinimal, APickInThePopupBecomesTheEditedGroup)
{
    GroupTree t;
    ASSERT_TRUE(t.g && t.array && t.groupsel);
    // The pop-up hands its pick to the button of the array's item, as a list
    // window does.
    auto* item = dynamic_cast<CView*>(t.array->objects[0]->findObject(CString(".button")));
    ASSERT_NE(item, nullptr);
    CAttrMap pick;
    attrMapFindOrInsertCStr(pick, "index").setInt(2);
    EXPECT_EQ(takeText(item->runEventWithArgs(CString("popup-result"), pick)), "");
    EXPECT_EQ(t.groupsel->getActiveGroup(), 2);
    EXPECT_EQ(t.g->shownGroup, 2);
    // The pick, then the selector's own echo, which changes nothing more.
    EXPECT_EQ(t.sent(), std::vector<std::string>({"2 0", "2 1"}));
}

TEST(SelectorGroupMinimal, AResultNamingNoGroupIsIgnored)
{
    GroupTree t;
    ASSERT_TRUE(t.g && t.array && t.groupsel);
    CAttrMap result;
    // The result has an index and a text but no group value. The index alone must not be taken for
    // a group, or group 0 would become active here.
    attrMapFindOrInsertCStr(result, "index").setInt(0);
    attrMapFindOrInsertCStr(result, "object-value-string").setText("Main");
    EXPECT_EQ(takeText(t.g->runEventWithArgs(CString("popup-result"), result)), "");
    EXPECT_EQ(t.groupsel->getActiveGroup(), 1);
    EXPECT_EQ(t.g->shownGroup, 1);
    // Without a group selector the step is skipped.
    EXPECT_EQ(t.set(t.g, "group-selector", "ui.nothing"), "");
    EXPECT_EQ(takeText(t.g->runEvent(CString("update"))), "");
}

TEST(SelectorGroupMinimal, TheHintListsTheChannels)
{
    struct Case {
        const char* templ; // null: the fixture's
        Texts channels;
        std::string hint;
    };
    // Each "%s" is replaced by the channels joined with ", ", or by "N/A" when there are none.
    // Inserted text is not searched again, so a channel labelled "%s" stays as it is, and a
    // template without "%s" is shown unchanged.
    const Case cases[] = {
        {nullptr, {"L", "R"}, std::string(kHint) + "L, R"},
        {nullptr, {}, std::string(kHint) + "N/A"},
        {"%s and %s", {"L", "R"}, "L, R and L, R"},
        {"%s", {"%s"}, "%s"},
        {"no channels here", {"L"}, "no channels here"},
        // The user's labels show as typed.
        {nullptr, {"{x}", "{full-name}"}, std::string(kHint) + "{x}, {full-name}"},
        // The channel numbers a text view sets in superscript are plain
        // digits in the hint; other brackets are the user's.
        {nullptr, {"A[SUP]1[/SUP]", "[x][SUP]2[/SUP]"}, std::string(kHint) + "A1, [x]2"},
    };
    for (const Case& c : cases) {
        GroupTree t;
        ASSERT_NE(t.g, nullptr);
        // The template has to be in place before setItems(), so that the hint for the new channels
        // is made from it.
        if (c.templ)
            t.g->hintTemplate = c.templ;
        auto* channels = t.get<CValueList>("ui.main.groups.audio-channel-list");
        ASSERT_NE(channels, nullptr);
        SelectorTree::setItems(channels, c.channels);
        EXPECT_EQ(str(t.g->getAttrString("hint")), c.hint);
    }
}

// ---------------------------------------------------------------- drawn

TEST(SelectorRows, DrawnAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    for (const Case c : {Case {1.0, "Selectors-1.png", 18281986476494321306ull},
             Case {2.0, "Selectors-2.png", 1242587632651692326ull}}) {
        SelectorTree t(c.scale);
        auto* fps = t.get<CSelectorFPS>("ui.main.fps");
        ASSERT_NE(fps, nullptr);
        // Lights one button in each of two rows, so that the picture covers both the lit and the
        // unlit state.
        EXPECT_EQ(t.set(fps, "value", "60"), "");
        EXPECT_EQ(t.set(t.get<CSelector>("ui.main.sel"), "active-button", "1"), "");
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        ASSERT_EQ(s.pixelWidth(), int32_t(400 * c.scale));
        // The picture is written before the hash is compared, so it is there to look at when the
        // comparison fails. The hash covers the exact pixels, so an intended change in drawing
        // needs new hashes for both scales.
        daxtest::writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash) << c.png;
    }
}
