// The multi-change display of the value-control fixture's slider: the
// groups and value texts its list names, items made, reused and released,
// its place over the owner inside the window, and showing and hiding.
#include "ControlsTestSupport.h"

#include "UI/Controls/Values/MultiChangeDisplay.h"
#include "UI/Controls/Values/SimpleSlider.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewArea.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// The display is a child of the slider it sits over, and its group list and items view are
// children of the display.
constexpr const char* kDisplay = "ui.main.slider.multichange-display";

struct DisplayTree : ValueControlsTree {
    explicit DisplayTree(double scale = 1.0) : ValueControlsTree(scale)
    {
        color("Text", 230, 230, 210);
        color("Button", 60, 60, 70);
        display = get<CMultiChangeDisplay>(kDisplay);
        groups = get<CValueList>("ui.main.slider.multichange-display.active-audio-groups");
        items = get<CView>("ui.main.slider.multichange-display.items");
        EXPECT_EQ(frame(), "");
    }
    // Replaces the whole list. An entry is "label;number" with numbers counted from 1, so "B;3"
    // means group index 2. A failed ASSERT in here leaves only this helper, and the calling test
    // goes on.
    void list(std::initializer_list<const char*> texts)
    {
        CStringList values;
        for (const char* text : texts)
            strListAddCStr(values, text);
        ASSERT_EQ(takeText(groups->setValues(values)), "");
    }
    // The texts of the items still counted (not hidden): "label=value".
    std::vector<std::string> shownItems()
    {
        // Children are read in order, so the result also checks the order on screen. Items waiting
        // for release are still children and are told apart only by "is-hidden".
        std::vector<std::string> out;
        for (int32_t i = 0; i < items->children.count; ++i) {
            CObject* item = items->children[i];
            if (!item->getAttrBool("is-hidden"))
                out.push_back(str(item->getAttrString("group-name")) + "=" + str(item->getAttrString("value")));
        }
        return out;
    }
    // Expected texts come from the bridge's own formatting, with group and element both counted
    // from 0.
    std::string text(int32_t group, int32_t element)
    {
        return str(bridge("points")->formatValue(group, element, 0, 0));
    }
    CMultiChangeDisplay* display = nullptr;
    CValueList* groups = nullptr;
    CView* items = nullptr;
};

} // namespace

TEST(MultiChangeDisplay, ListsTheNamedGroupsWithTheirValueTexts)
{
    DisplayTree t;
    ASSERT_TRUE(t.display && t.groups && t.items);
    // The slider's controller edits "level"; point it at the five-element
    // "points" to read element 2.
    CUIParam* param = t.get<CUIParam>("ui.main.slider.ui-param");
    ASSERT_NE(param, nullptr);
    ASSERT_EQ(takeText(param->setAttribute(CString("bridge"), CString("ui.points-bridge"), true)), "");
    // Three different values are written, so a text taken from the wrong group cannot match by
    // chance.
    t.setNorm("points", 0, 2, 0.1);
    t.setNorm("points", 2, 2, 0.3);
    t.setNorm("points", 1, 2, 0.7);
    ASSERT_EQ(takeText(t.display->setAttribute(CString("element"), CString("2"), true)), "");
    EXPECT_EQ(t.display->element, 2);
    struct Case {
        std::initializer_list<const char*> items;
        std::vector<std::string> labels;
        std::vector<std::string> values;
    };
    const std::string g0 = t.text(0, 2), g1 = t.text(1, 2), g2 = t.text(2, 2);
    // One text is pinned to a literal, since the others are compared only with what the bridge
    // itself formats.
    EXPECT_EQ(g0, "0.10");
    // In the third case only one entry survives: "NoNumber" has no number, "D;1;2" has one field
    // too many and the empty text has nothing. "C;;2" still reads as label C and number 2, which
    // is group index 1, hence g1.
    const Case cases[] = {
        {{"A;1", "B;3"}, {"A", "B"}, {g0, g2}},
        {{"Now;0"}, {"Now"}, {g0}}, // group -1: the current group (0)
        {{"NoNumber", "C;;2", "D;1;2", ""}, {"C"}, {g1}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        t.list(c.items);
        CStringList labels, values;
        // The two lists are parallel, with labels[i] belonging to values[i]. Fresh lists are used
        // for each case, so nothing carries over from the one before.
        ASSERT_EQ(takeText(t.display->collectActiveGroups(labels, values)), "");
        std::vector<std::string> l, v;
        for (int32_t i = 0; i < labels.count(); ++i)
            l.push_back(str(labels[i]));
        for (int32_t i = 0; i < values.count(); ++i)
            v.push_back(str(values[i]));
        EXPECT_EQ(l, c.labels);
        EXPECT_EQ(v, c.values);
    }
    // A negative element lists the labels with empty texts.
    ASSERT_EQ(takeText(t.display->setAttribute(CString("element"), CString("-1"), true)), "");
    t.list({"A;1"});
    CStringList labels, values;
    ASSERT_EQ(takeText(t.display->collectActiveGroups(labels, values)), "");
    // The count is checked before the index: the label must still bring a value entry, only an
    // empty one.
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(str(values[0]), "");
}

TEST(MultiChangeDisplay, ItemsAreMadeReusedAndReleasedLastFirst)
{
    DisplayTree t;
    // The values differ by group, so each shown text tells which group its item reads.
    t.setNorm("level", 0, 0, 0.2);
    t.setNorm("level", 1, 0, 0.4);
    t.setNorm("level", 2, 0, 0.6);
    t.list({"Main;1", "Side;2", "Aux;3"});
    // Hidden: nothing is built.
    ASSERT_EQ(takeText(t.display->updateItems()), "");
    EXPECT_EQ(t.items->children.count, 0);

    ASSERT_EQ(takeText(t.display->setShown(true)), "");
    ASSERT_EQ(takeText(t.display->updateItems()), "");
    EXPECT_EQ(t.shownItems(), std::vector<std::string>({"Main=0.20", "Side=0.40", "Aux=0.60"}));
    ASSERT_EQ(t.items->children.count, 3);
    // Kept to prove reuse: after the list shrinks, the first child must be this same object with a
    // new label and value.
    CObject* first = t.items->children[0];
    EXPECT_EQ(str(first->tag), "ui:view");
    // The label is held twice, as the item's "group-name" and as the title of its child "group",
    // and both have to follow the list.
    auto* caption = dynamic_cast<CView*>(first->findObject(CString(".group")));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(str(caption->getAttrString("title")), "Main");

    // Three to one: the last two hidden, then released.
    t.list({"Solo;2"});
    ASSERT_EQ(takeText(t.display->updateItems()), "");
    EXPECT_EQ(t.shownItems(), std::vector<std::string>({"Solo=0.40"}));
    // Hidden items stay in the children until the pump runs, so indices 1 and 2 are still valid
    // here.
    EXPECT_TRUE(t.items->children[2]->getAttrBool("is-hidden"));
    EXPECT_TRUE(t.items->children[1]->getAttrBool("is-hidden"));
    EXPECT_EQ(t.items->children[0], first);
    // Before the bridge releases them, more groups make new items rather
    // than reuse ones on their way out.
    t.list({"Solo;2", "Main;1"});
    ASSERT_EQ(takeText(t.display->updateItems()), "");
    // The new item stands behind the two hidden ones, which shownItems() passes over, so the list
    // order is kept.
    EXPECT_EQ(t.shownItems(), std::vector<std::string>({"Solo=0.40", "Main=0.20"}));
    // The pump carries out the waiting releases: the two hidden items go, and the reused first
    // item and the new one remain.
    t.pump();
    EXPECT_EQ(t.items->children.count, 2);
    EXPECT_EQ(t.shownItems(), std::vector<std::string>({"Solo=0.40", "Main=0.20"}));
    // Hiding keeps the items.
    ASSERT_EQ(takeText(t.display->setShown(false)), "");
    t.pump();
    EXPECT_EQ(t.items->children.count, 2);
    // A label someone typed with braces is shown as it stands.
    ASSERT_EQ(takeText(t.display->setShown(true)), "");
    t.list({"{x};1"});
    ASSERT_EQ(takeText(t.display->updateItems()), "");
    EXPECT_EQ(t.shownItems(), std::vector<std::string>({"{x}=0.20"}));
}

TEST(MultiChangeDisplay, SitsCentredOverItsOwnerInsideTheWindow)
{
    struct Case {
        double ownerX, ownerW, dispW, rootW, x;
    };
    // The result is relative to the owner. Centring gives (40 - 100) / 2 = -30. With the owner at
    // 0 that would start left of the window, so it becomes 0. At 780 it would end at 850, so the
    // display moves back to 700, which is -80. In the last case the window is narrower than the
    // display, and the centred -30 stays although it starts at -20 in the window.
    for (const Case c : {Case {0, 40, 100, 800, 0}, Case {780, 40, 100, 800, -80}, Case {300, 40, 100, 800, -30},
             Case {10, 40, 100, 80, -30}}) {
        EXPECT_DOUBLE_EQ(CMultiChangeDisplay::placeX(c.ownerX, c.ownerW, c.dispW, c.rootW), c.x)
            << c.ownerX << " " << c.rootW;
    }
    for (const double scale : {1.0, 2.0}) {
        DisplayTree t(scale);
        t.list({"Main;1"});
        ASSERT_EQ(takeText(t.display->setShown(true)), "");
        ASSERT_EQ(takeText(t.display->updateItems()), "");
        EXPECT_EQ(t.frame(), "");
        // Update and frame are run a second time so that the position read below comes from an
        // update made after a frame has laid out the new item.
        ASSERT_EQ(takeText(t.display->updateItems()), "");
        EXPECT_EQ(t.frame(), "");
        CView* slider = t.get<CView>("ui.main.slider");
        const ViewRect& o = slider->area->areaRect;
        const ViewRect& d = t.display->area->areaRect;
        // The offsets are taken between laid-out areas, with a tolerance of 1 for rounding. The
        // vertical offset is 50 units above the owner's top, multiplied by the display's total
        // scale, so it doubles along with that scale.
        EXPECT_NEAR(d.x - o.x, (o.width - d.width) * 0.5, 1.0) << scale;
        EXPECT_NEAR(d.y - o.y, -50.0 * t.display->totalScale(), 1.0) << scale;
    }
}

TEST(MultiChangeDisplay, ShowingTwiceSetsTheStateOnceAndLinksTheGroups)
{
    DisplayTree t;
    auto* controller = t.get<CUIParamController>("ui.main.slider.ui-param-controller");
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(t.display->isShown());
    // Hiding a display that is already hidden must succeed and change nothing.
    ASSERT_EQ(takeText(t.display->setShown(false)), "");
    EXPECT_FALSE(t.display->isShown());
    ASSERT_EQ(takeText(t.display->setShown(true)), "");
    EXPECT_TRUE(t.display->isShown());
    // Showing also switches the controller's linked groups on, and hiding must switch them off
    // again. The two have to move together with the "show" state.
    EXPECT_TRUE(controller->linkedGroupsEnabled);
    EXPECT_TRUE(t.display->isStateActive(CString("show")));
    // A second show changes nothing: unsetting once hides it.
    ASSERT_EQ(takeText(t.display->setShown(true)), "");
    ASSERT_EQ(takeText(t.display->setShown(false)), "");
    EXPECT_FALSE(t.display->isShown());
    EXPECT_FALSE(controller->linkedGroupsEnabled);
    EXPECT_FALSE(t.display->isStateActive(CString("show")));
    // The state fades the display in.
    ASSERT_EQ(takeText(t.display->setShown(true)), "");
    // Ten steps of 0.05 add up to 0.5, by which time the fade must have reached full opacity.
    for (int i = 0; i < 10; ++i)
        t.step(0.05);
    EXPECT_NEAR(t.display->getAttrDouble("opacity"), 1.0, 1e-9);
    // Without its controller nothing happens.
    ASSERT_EQ(takeText(t.display->setAttribute(CString("ui-param-controller-path"), CString("^nothing"), true)), "");
    // The call still reports success, but the display stays shown because the controller path no
    // longer finds anything.
    ASSERT_EQ(takeText(t.display->setShown(false)), "");
    EXPECT_TRUE(t.display->isShown());
}

TEST(MultiChangeDisplay, AMissingListOrItemsViewIsAnError)
{
    DisplayTree t;
    t.list({"Main;1"});
    // Shown first, because a hidden display builds no items.
    ASSERT_EQ(takeText(t.display->setShown(true)), "");
    ASSERT_EQ(takeText(t.display->setAttribute(CString("active-audio-groups"), CString(".nothing"), true)), "");
    EXPECT_NE(takeText(t.display->updateItems()), "");
    // This path does find an object, but a plain view, so the type is tested apart from the
    // missing object above.
    ASSERT_EQ(takeText(t.display->setAttribute(CString("active-audio-groups"), CString(".items"), true)), "");
    EXPECT_NE(takeText(t.display->updateItems()), "") << "not a value list";
    // The valid path is put back, so the error below can only come from the items view. Once that
    // is destroyed, nothing here may use t.items or shownItems() again.
    ASSERT_EQ(takeText(t.display->setAttribute(CString("active-audio-groups"), CString(".active-audio-groups"), true)), "");
    t.items->destroy();
    EXPECT_NE(takeText(t.display->updateItems()), "");
}
