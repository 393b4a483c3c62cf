// The buttons' looks drawn by the renderer at scale 1 and 2 against stored
// pixel hashes (PNGs written): a switch left alone, hovered, held down,
// switched on and disabled, a picture button and the A/B button in state
// B. A button held down and let go looks as in a fresh window: its drop
// shadow, hidden while it was held, comes back under its caption.
#include "ControlsTestSupport.h"

#include "UI/Controls/Buttons/ButtonAB.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

struct LooksTree : ControlsTree {
    explicit LooksTree(double scale) : ControlsTree("ButtonLooks.xml", scale)
    {
        EXPECT_EQ(loadError, "");
        color("Button", 70, 74, 84);
        color("Button_Hover", 84, 90, 104);
        color("Button_Pushed", 48, 50, 58);
        color("Button_Active", 70, 110, 160);
        color("ButtonEdge", 16, 16, 20);
        color("ButtonShadow", 0, 0, 0, 0.6);
        color("ButtonText", 226, 226, 226);
        color("ButtonText_Hover", 240, 240, 240);
        color("ButtonText_Pushed", 190, 190, 190);
        color("ButtonText_Active", 255, 255, 255);
        color("Disabled", 52, 54, 60);
        color("DisabledText", 110, 110, 110);
        color("ButtonAB", 90, 90, 90);
        color("Selection", 240, 180, 60);
        if (main)
            main->processors = 8;
        const std::pair<const char*, const char*> switches[] = {
            {"normal", "Normal"}, {"hover", "Hover"}, {"pushed", "Pushed"}, {"active", "On"}, {"disabled", "Off"}};
        for (const auto& [name, title] : switches)
            EXPECT_EQ(addView(root(), "test:switch", name, {{"title", title}}), "");
        EXPECT_EQ(takeText(find("ui.main.disabled")->setAttribute(CString("is-disabled"), CString("true"), true)), "");
        EXPECT_EQ(addView(root(), "ui:button-base", "picture",
                      {{"placement", "left"}, {"width", "compact"}, {"height", "24"}, {"is-picture", "true"},
                          {"image-set", "shared::is.button"}, {"image-set-range", "GlyphClose"},
                          {"color", "ButtonText"}, {"pic-alignment-h", "center"}, {"pic-alignment-v", "center"}}),
            "");
        EXPECT_EQ(addView(root(), "test:ab", "ab", {}), "");
        EXPECT_EQ(frame(), "");
    }
    // Every look but the held one, set in code.
    void setLooks()
    {
        if (!get<CButton>("ui.main.hover") || !get<CButton>("ui.main.active") || !get<CButtonAB>("ui.main.ab")) {
            ADD_FAILURE() << "the looks are missing: " << loadError;
            return;
        }
        EXPECT_EQ(takeText(get<CButton>("ui.main.hover")->setStates(CString("hover"), true)), "");
        EXPECT_EQ(takeText(get<CButton>("ui.main.active")->setAttribute(CString("is-active"), CString("1"), true)), "");
        EXPECT_EQ(takeText(get<CButtonAB>("ui.main.ab")->setABState(false, false)), "");
    }
};

} // namespace

TEST(ButtonLooks, EveryLookAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    const Case cases[] = {
        {1.0, "ButtonLooks-1.png", 8273888544123882068u},
        {2.0, "ButtonLooks-2.png", 8476913716394485510u},
    };
    for (const Case& c : cases) {
        LooksTree t(c.scale);
        t.setLooks();
        t.press("ui.main.pushed", 10, 10);
        EXPECT_TRUE(t.get<CButton>("ui.main.pushed")->isStateActive(CString("pushed")));
        EXPECT_EQ(t.get<CButton>("ui.main.pushed")->getAttrInt("is-shadow-hidden"), 1);
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        ASSERT_EQ(s.pixelWidth(), int32_t(480 * c.scale));
        daxtest::writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash) << c.png;

        // Let go, the mouse moved away: as in a window that never saw it.
        t.release("ui.main.pushed", 10, 10);
        t.move("ui.main", 470, 5);
        EXPECT_EQ(t.frame(), "");
        LooksTree fresh(c.scale);
        fresh.setLooks();
        EXPECT_EQ(fresh.frame(), "");
        EXPECT_EQ(t.surface().hashRGB(), fresh.surface().hashRGB()) << c.scale;
    }
}
