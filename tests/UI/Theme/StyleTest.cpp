// The style: its fourteen outputs from the three switch colours and the
// three global settings, and when it recomputes.
#include "ThemeTestSupport.h"

#include "UI/Window/WindowSharedData.h"

using namespace dax;
using namespace themetest;

namespace {

// The first three are switch colours of the palette, the last three attributes of ui.global-data.
// The case table fills them by position, so their order must not change.
struct Inputs {
    bool flat, larger, meter, shadows, spotlight, textures;
};

// Sets the inputs as the user does: switch colours in the palette editor,
// global settings through their shared attributes.
void setInputs(Fixture& f, const Inputs& in)
{
    // A switch is on when its brightness is above zero, so 60 and -5 lie clearly on either side.
    auto setSwitch = [&](const char* name, bool on) {
        EXPECT_EQ(daxtest::takeText(f.color(name)->setAttrDouble("brightness", on ? 60.0 : -5.0, true)), "") << name;
    };
    setSwitch("FlatPanels", in.flat);
    setSwitch("LargerPanelBorder", in.larger);
    setSwitch("MeterInnerBorder", in.meter);
    CObject* global = f.find("ui.global-data");
    for (const auto& [name, on] : {std::pair {"ui-shadows", in.shadows}, std::pair {"ui-spotlight", in.spotlight},
             std::pair {"ui-textures", in.textures}})
        EXPECT_EQ(daxtest::takeText(global->setAttribute(name, on ? "true" : "false", true)), "") << name;
}

// Reads the outputs as text, in the order in which the case table lists its expected values. A
// name added or moved here needs the same change in every row.
std::vector<std::string> outputs(CStyle* style)
{
    std::vector<std::string> out;
    for (const char* name : {"frame-spread", "title-frame-caption-border", "title-frame-overlay-spread",
             "meter-inner-border", "meter-inner-border-spread", "meter-inner-border-spread2", "is-global-light-hidden",
             "is-shadow-hidden", "overlay-gradient-opacity", "scroller-shadow-opacity", "overlay-texture-opacity",
             "overlay-texture-opacity-bg", "panel-color", "panel-gradient-color"})
        out.push_back(daxtest::str(style->getAttrString(name)));
    return out;
}

} // namespace

TEST(Style, OutputsFollowTheSwitchesAndTheGlobalSettings)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    struct Case {
        const char* what;
        Inputs in;
        std::vector<std::string> out;
    };
    // Flatness and textures work together. Without textures and not flat, the overlay gradient is
    // 0.6600 and both panel colours are realistic; flat, the overlay drops to 0.0000 and the panel
    // colour returns to Panel, while the gradient stays RealisticPanelGradient. In the last row
    // three inputs change at once: the frame spread goes from 1 to 0.25, and the scroller shadow
    // from 0.3300 to 0.0000.
    const Case cases[] = {
        {"shipped", {true, false, false, true, true, true},
            {"1", "B5.5", "-1", "0", "2", "4", "0", "0", "0.0000", "0.3300", "0.7500", "1.0000", "Panel",
                "PanelGradient"}},
        {"no textures, not flat", {false, false, false, true, true, false},
            {"1", "B5.5", "-1", "0", "2", "4", "0", "0", "0.6600", "0.3300", "0.3300", "0.0000", "RealisticPanel",
                "RealisticPanelGradient"}},
        {"no textures, flat", {true, false, false, true, true, false},
            {"1", "B5.5", "-1", "0", "2", "4", "0", "0", "0.0000", "0.3300", "0.0000", "0.0000", "Panel",
                "RealisticPanelGradient"}},
        {"no spotlight, not flat", {false, false, false, true, false, true},
            {"1", "B5.5", "-1", "0", "2", "4", "1", "0", "1.0000", "0.3300", "1.0000", "1.0000", "Panel",
                "PanelGradient"}},
        {"no spotlight, flat", {true, false, false, true, false, true},
            {"1", "B5.5", "-1", "0", "2", "4", "1", "0", "0.0000", "0.3300", "0.7500", "1.0000", "Panel",
                "PanelGradient"}},
        {"larger border, meter border, no shadows", {true, true, true, false, true, true},
            {"0.25", "B4 R0.5", "-1.75", "1", "3", "5", "0", "1", "0.0000", "0.0000", "0.7500", "1.0000", "Panel",
                "PanelGradient"}},
    };
    // One fixture runs through the cases in turn. setInputs sets all six inputs each time, so
    // nothing is carried over from the row before, and the outputs must follow without a further
    // call.
    for (const Case& c : cases) {
        setInputs(f, c.in);
        EXPECT_EQ(outputs(f.style), c.out) << c.what;
    }
}

TEST(Style, ABrightnessOfZeroIsOffAndMissingSwitchesFallBackQuietly)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    CDynamicColor* larger = f.color("LargerPanelBorder");
    // Half a unit is already on, which gives the larger border its spread of 0.25, while exactly
    // 0.0 is off and gives 1.
    EXPECT_EQ(daxtest::takeText(larger->setAttrDouble("brightness", 0.5, true)), "");
    EXPECT_EQ(daxtest::str(f.style->getAttrString("frame-spread")), "0.25");
    EXPECT_EQ(daxtest::takeText(larger->setAttrDouble("brightness", 0.0, true)), "");
    EXPECT_EQ(daxtest::str(f.style->getAttrString("frame-spread")), "1");

    // ui-flat-panels only asks for a recomputation.
    EXPECT_EQ(daxtest::takeText(f.color("FlatPanels")->setAttrDouble("brightness", -5.0, true)), "");
    const std::vector<std::string> before = outputs(f.style);
    EXPECT_EQ(daxtest::takeText(f.style->setAttribute("ui-flat-panels", "true", true)), "");
    EXPECT_EQ(outputs(f.style), before);

    // Without the three switch colours: flat panels on, both borders off,
    // nothing logged; a window name that no longer resolves is skipped.
    EXPECT_EQ(daxtest::takeText(larger->setAttrDouble("brightness", 60.0, true)), "");
    // The pointer in larger is not to be used after this loop, which destroys the colour it refers
    // to.
    for (const char* name : {"FlatPanels", "LargerPanelBorder", "MeterInnerBorder"})
        f.find(std::string("ui.palette.") + name)->destroy();
    strListAdd(f.style->windowSharedData.resolve()->windows, "ui.gone.window-renderer");
    // Starts after the colours are destroyed, so that only lines logged by the recomputation
    // count.
    daxtest::LogCapture log;
    // Again set against the expected result: the attribute says false, yet the style must fall
    // back to flat.
    EXPECT_EQ(daxtest::takeText(f.style->setAttribute("ui-flat-panels", "false", true)), "");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(daxtest::str(f.style->getAttrString("frame-spread")), "1");
    // In the table above 0.0000 appears in the flat rows only; the others have 0.6600 or 1.0000.
    EXPECT_EQ(daxtest::str(f.style->getAttrString("overlay-gradient-opacity")), "0.0000");
    EXPECT_EQ(daxtest::str(f.style->getAttrString("meter-inner-border")), "0");
}
