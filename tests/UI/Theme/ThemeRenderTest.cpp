// The theme on screen: swatch views coloured from the palette, shown through
// the window renderer on the headless back end at scale 1 and 2, with the
// pictures kept as pixel hashes (and written as PNG into the build's tests
// folder): gradient and hover ramps, an edit of a colour, its undo from the
// audio side, and the style following a switch colour.
#include "ThemeTestSupport.h"

#include "UI/View/ViewColorTable.h"
#include "support/WritePng.h"

using namespace dax;
using daxtest::writePng;
using namespace themetest;

namespace {

// The full colour of a ramp as the surface shows it.
uint32_t shown(const CColor* c)
{
    const std::vector<int> e = entry(c, 255);
    return e.empty() ? 0 : daxtest::rgb(e[0], e[1], e[2]);
}

// The pixel in the middle of swatch i (20 x 40 layout units each).
uint32_t swatch(Fixture& f, int32_t i, double scale)
{
    return f.surface().rgbAt(int32_t((20 * i + 10) * scale), int32_t(20 * scale));
}

// Sets the gradient position that a view's colours are looked up at.
void setPhase(CView* view, double phase)
{
    view->colorTable->setGradientPhase(phase);
    view->redraw();
}

} // namespace

TEST(ThemeRender, GradientAndHoverColours)
{
    for (double scale : {1.0, 2.0}) {
        Fixture f(scale);
        ASSERT_EQ(f.error, "");
        f.applyDefaults();
        setPhase(f.view("ramp"), 0.5);
        setPhase(f.view("steps"), 1.0);
        EXPECT_EQ(f.frame(), "");
        ASSERT_EQ(f.surface().pixelWidth(), int32_t(140 * scale));
        CDynamicColor* panel = f.color("Panel");
        EXPECT_EQ(swatch(f, 0, scale), shown(panel->colorData->gradientColors[0])) << scale;
        EXPECT_EQ(swatch(f, 1, scale), shown(panel->colorData->hoverColor)) << scale;
        EXPECT_NE(swatch(f, 1, scale), swatch(f, 0, scale));
        EXPECT_EQ(swatch(f, 2, scale), shown(f.color("Button_Active")->colorData->hoverColor));
        EXPECT_EQ(swatch(f, 3, scale), shown(f.color("Ramp")->colorData->gradientColors[8]));
        EXPECT_EQ(swatch(f, 4, scale), daxtest::rgb(0, 0, 255)) << "the last stop at contrast 1";
        EXPECT_EQ(swatch(f, 5, scale), swatch(f, 0, scale)) << "an alias of an alias";
        EXPECT_EQ(swatch(f, 6, scale), swatch(f, 0, scale)) << "the style's panel colour";
        writePng(f.surface(), "ThemeRender-" + std::to_string(int(scale)) + ".png");
        EXPECT_EQ(f.surface().hashRGB(), scale == 1.0 ? 10046608601606954435ull : 9475831496530105731ull) << scale;
    }
}

TEST(ThemeRender, AnEditIsOneUndoEntryAndItsUndoReturnsThePicture)
{
    for (double scale : {1.0, 2.0}) {
        Fixture f(scale);
        ASSERT_EQ(f.error, "");
        f.applyDefaults();
        EXPECT_EQ(f.frame(), "");
        const uint64_t first = f.surface().hashRGB();
        const size_t entries = f.historyTitles().size();

        // The palette editor sets the brightness of Button_Active.
        EXPECT_EQ(daxtest::takeText(f.color("Button_Active")->setAttrDouble("brightness", 30.0, true)), "");
        f.pump();
        EXPECT_EQ(f.historyTitles().size(), entries + 1);
        EXPECT_EQ(f.frame(), "");
        const uint64_t edited = f.surface().hashRGB();
        EXPECT_NE(edited, first);
        EXPECT_EQ(swatch(f, 2, scale), shown(f.color("Button_Active")->colorData->hoverColor));
        writePng(f.surface(), "ThemeRender-edited-" + std::to_string(int(scale)) + ".png");
        EXPECT_EQ(edited, scale == 1.0 ? 14349538798101261411ull : 2795975028014334979ull) << scale;

        // Undo on the audio side: the palette data returns through the
        // parameter and the picture with it.
        auto* fromParam = ifacetest::countEvents(f.find("ui"), f.palette, "palette-updated-from-param");
        f.base->setHistoryPos(int32_t(entries), true);
        f.pump();
        EXPECT_GE(fromParam->count, 1);
        EXPECT_EQ(f.color("Button_Active")->getAttrDouble("brightness"), 15.0);
        EXPECT_EQ(f.frame(), "");
        EXPECT_EQ(f.surface().hashRGB(), first) << scale;
    }
}

TEST(ThemeRender, TheStyleFollowsASwitch)
{
    for (double scale : {1.0, 2.0}) {
        Fixture f(scale);
        ASSERT_EQ(f.error, "");
        f.applyDefaults();
        EXPECT_EQ(daxtest::takeText(f.find("ui.global-data")->setAttribute("ui-textures", "false", true)), "");
        EXPECT_EQ(f.frame(), "");
        const uint64_t flat = f.surface().hashRGB();
        EXPECT_EQ(swatch(f, 6, scale), shown(f.color("Panel")->colorData->gradientColors[0]));

        // Flat panels off: without textures the panels are realistic.
        EXPECT_EQ(daxtest::takeText(f.color("FlatPanels")->setAttrDouble("brightness", -5.0, true)), "");
        EXPECT_EQ(daxtest::str(f.style->getAttrString("panel-color")), "RealisticPanel");
        EXPECT_EQ(f.frame(), "");
        EXPECT_EQ(swatch(f, 6, scale), shown(f.color("RealisticPanel")->colorData->gradientColors[0]));
        EXPECT_NE(f.surface().hashRGB(), flat);
        writePng(f.surface(), "ThemeRender-realistic-" + std::to_string(int(scale)) + ".png");
        EXPECT_EQ(f.surface().hashRGB(), scale == 1.0 ? 8912152751371034819ull : 9463894878470946179ull) << scale;

        EXPECT_EQ(daxtest::takeText(f.color("FlatPanels")->setAttrDouble("brightness", 60.0, true)), "");
        EXPECT_EQ(f.frame(), "");
        EXPECT_EQ(f.surface().hashRGB(), flat);
    }
}
