// The selectors: the button row built from a list or a count, its titles
// and keys, its choice and rebuilds; the frame-rate and shared-attribute
// selectors and their shared settings; the scale selector; the
// channel-group selector. Then the rows drawn at scale 1 and 2.
#include "ControlsTestSupport.h"

#include "Core/SharedAttribute.h"
#include "Platform/MainLoop.h"
#include "UI/ControlArray.h"
#include "UI/Controls/SelectorFPS.h"
#include "UI/Controls/SelectorGroupMinimal.h"
#include "UI/Controls/SelectorScale.h"
#include "UI/Controls/SelectorSharedAttr.h"
#include "UI/ParamGroupSelector.h"
#include "UI/UpdateTimer.h"
#include "UI/ValueList.h"
#include "UI/WindowRenderer.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

using Texts = std::vector<std::string>;

struct SelectorTree : ControlsTree {
    explicit SelectorTree(double scale = 1.0) : ControlsTree("Selectors.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        color("Button", 60, 70, 90);
        color("Button_On", 200, 140, 40);
        color("ButtonText", 230, 230, 210);
        EXPECT_EQ(frame(), "");
        clear();
    }
    // A value list under the bridge holding items.
    CValueList* list(const char* name, const Texts& items)
    {
        CValueList* l = nullptr;
        EXPECT_EQ(addView<CValueList>(find("ui"), "ui:value-list-manual", name, {}, &l), "");
        if (l)
            setItems(l, items);
        return l;
    }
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
        attrs.push_back({"button-tag", "ui:button-selector-condensed"});
        attrs.push_back({"placement", "top"});
        attrs.push_back({"height", "18"});
        CLoggingSelector* s = nullptr;
        EXPECT_EQ(addView(root(), "test:selector", "s", attrs, &s), "");
        return s;
    }
    std::string set(CObject* object, const char* name, const std::string& value)
    {
        return takeText(object->setAttribute(CString(name), CString(value.c_str()), true));
    }
    int count(const std::string& what) const
    {
        int n = 0;
        for (const std::string& entry : all())
            n += entry == what;
        return n;
    }
    // The shared setting's stored text.
    std::string stored(const char* path) { return str(find(path)->getAttrString(storedName(path))); }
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

Texts column(const CSelector& s, const char* attr)
{
    Texts out;
    for (int32_t i = 0; i < s.buttons.count; ++i)
        out.push_back(str(s.buttons[i]->getAttrString(attr)));
    return out;
}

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
        const Texts* items; // null: no list
        const char* count;
        Texts titles;
    };
    const Texts six = {"a", "b", "c", "d", "e", "f"};
    const Texts none;
    const Case cases[] = {
        {"no list, count 3", nullptr, "3", {"?", "?", "?"}},
        {"six items, count 0", &six, "0", six},
        {"six items, count 2", &six, "2", six},
        {"an empty list, count 3", &none, "3", {}},
    };
    for (const Case& c : cases) {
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
            EXPECT_EQ(str(b->getShortName()), "button" + std::to_string(i)) << c.what;
            EXPECT_EQ(b->getAttrString("placement"), "left");
            EXPECT_EQ(b->getAttrString("width"), "compact");
            // Its index travels with every event it passes on.
            CObject* param = b->findObject(".run-event-params.param");
            ASSERT_NE(param, nullptr);
            EXPECT_EQ(param->getAttrString("attr"), "index");
            EXPECT_EQ(param->getAttrInt("value"), i);
            for (const char* cmd : {"cmd-release", "cmd-cancel", "cmd-press-r", "cmd-release-r", "cmd-enter",
                     "cmd-exit", "cmd-xbutton"}) {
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
    EXPECT_EQ(column(*s, "title"), Texts({"a|b", "plain"}));
    EXPECT_EQ(column(*s, "real-title"), Texts({"a|b|c", "plain"}));
    EXPECT_EQ(str(s->keyOf(s->buttons[0]->getAttrString("real-title"))), "c");
    EXPECT_EQ(str(s->keyOf(s->buttons[1]->getAttrString("real-title"))), "plain");
}

TEST(Selector, TheActiveButtonIsWrittenOncePerChange)
{
    SelectorTree t;
    CLoggingSelector* s = t.get<CLoggingSelector>("ui.main.sel");
    ASSERT_NE(s, nullptr);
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
    t.press(path.c_str(), 3, 5);
    t.release(path.c_str(), 3, 5);
    EXPECT_EQ(t.count("sel set 1 1"), 1);
    EXPECT_EQ(s->activeIndex, 1);
    EXPECT_EQ(activeButtons(*s), "010");
    // An event without an index chooses no button.
    CAttrMap none;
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
    std::vector<CView*> first(s->buttons.begin(), s->buttons.end());
    SelectorTree::setItems(items, {"c", "d", "e"});
    std::vector<CView*> second(s->buttons.begin(), s->buttons.end());
    SelectorTree::setItems(items, {"f"});
    ASSERT_EQ(s->buttons.count, 1);
    CView* last = s->buttons[0];
    for (CView* old : first)
        EXPECT_TRUE(old->getAttrBool("is-hidden"));
    for (CView* old : second)
        EXPECT_TRUE(old->getAttrBool("is-hidden"));
    EXPECT_FALSE(last->getAttrBool("is-hidden"));
    EXPECT_EQ(s->children.count, 6);
    // The bridge delivers both releases: only the old buttons go.
    t.settle();
    ASSERT_EQ(s->children.count, 1);
    EXPECT_EQ(s->children[0], last);
    EXPECT_EQ(str(last->getAttrString("title")), "f");
}
