// A tree from the definitions with states, commands and colour slots, driven
// through a run of rendered frames.
#include "ViewBaseTestSupport.h"

#include "UI/Theme/DynamicPalette.h"

#include <algorithm>

using namespace dax;
using namespace daxtest;

TEST(ViewStatesTree, AnimatesThroughThirtyFrames)
{
    ViewTree t("ViewStates.xml");
    ASSERT_EQ(t.loadError, "");
    CTestView* button = t.testView("ui.main.button");
    CTestView* panel = t.testView("ui.main.panel");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(panel, nullptr);
    CDynamicPalette palette;
    for (const char* name : {"Button", "Button_Hover", "Button_ActiveHover", "ButtonGlyph_ActiveHover", "PanelBorder"})
        palette.defineColor(name);
    t.main->colorTable->palette = &palette;

    // The definitions' values reached the area and the tables.
    ASSERT_EQ(t.main->updateViewArea(), nullptr);
    EXPECT_EQ(button->area->cell(kCellWidth), 192);
    EXPECT_EQ(button->area->cell(kCellHeight), 22);
    EXPECT_EQ(button->colorTable->slotNames.count(), 3);
    EXPECT_EQ(str(button->colorTable->slotNames[1]), "/PanelBorder");
    EXPECT_EQ(str(button->colorTable->slotNames[2]), "Glyph");
    EXPECT_EQ(str(button->stateData->fromLook.imageSetRange), "0-1");

    t.render(1.0);
    ASSERT_EQ(button->runEvent("mouse-enter"), nullptr);
    CAttrMap release;
    attrMapFindOrInsertCStr(release, "x").setInt(12);
    std::vector<std::string> looks;
    for (int frame = 0; frame < 30; ++frame) {
        ErrorChain* e = nullptr;
        if (frame == 3)
            e = button->runEventWithArgs("mouse-release", release);
        else if (frame == 8)
            e = button->setStates("dim shut", false);
        else if (frame == 20)
            e = button->unsetStates("shut", false);
        ASSERT_EQ(takeText(e), "") << frame;
        t.render(1.0 / 40.0);
        t.step(0.0);
        ASSERT_EQ(t.lastError, "") << frame;
        ASSERT_EQ(t.main->updateViewArea(), nullptr);
        // Draw as the view would: the colours of the look being shown.
        button->colorTable->selectColorState(button->stateData->fromLook.colorState);
        button->colorTable->getColor(0);
        button->colorTable->getSlotColor(2);
        const std::string names = str(button->stateData->fromLook.names);
        if (looks.empty() || looks.back() != names)
            looks.push_back(names);
    }
    // The release ran its command with the params and the forwarded "x",
    // the look passed through hover to the active states, and the bridged
    // "state-ready" record arrived once the fades had ended.
    ASSERT_GE(panel->records.size(), 1u);
    EXPECT_EQ(panel->records[0], "record: kind=release x=12");
    EXPECT_EQ(looks.front(), "");
    EXPECT_EQ(looks.back(), "active dim hover");
    EXPECT_NE(std::find(looks.begin(), looks.end(), "hover"), looks.end());
    EXPECT_EQ(str(button->stateData->fromLook.colorState), "ActiveHover");
    EXPECT_EQ(str(button->stateData->fromLook.imageSetRange), "2-3");
    EXPECT_DOUBLE_EQ(button->opacity, 0.4);
    EXPECT_NEAR(button->getAttrDouble("height"), 22.0, 1e-9);
    EXPECT_EQ(button->colorTable->getColor(0), palette.findColor("Button_ActiveHover", 0));
    EXPECT_EQ(button->colorTable->getSlotColor(2), palette.findColor("ButtonGlyph_ActiveHover", 0));
    EXPECT_FALSE(button->isMorphing());
    EXPECT_TRUE(button->renderSubscription.isEmpty());
    EXPECT_GE(panel->records.size(), 2u);

    // Destroyed while animating: the subscription goes with the view.
    ASSERT_EQ(button->setStates("shut", false), nullptr);
    EXPECT_FALSE(button->renderSubscription.isEmpty());
    button->destroy();
    t.render(0.1);
    EXPECT_EQ(t.lastError, "");
}
