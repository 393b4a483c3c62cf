// Theme colours: their names and hover names, editable features, tones,
// aliases, gradient positions and when an attribute change computes.
#include "ThemeTestSupport.h"

using namespace dax;
using namespace themetest;

TEST(DynamicColor, TonesAreSixHexDigitsWithoutPrefix)
{
    struct Case {
        const char* text;
        int32_t tone;
    };
    // No tone is -1, since 0 is black and valid. The text 1000000 is one above the largest tone,
    // ffffffff does not fit a positive 32-bit number, and -5 must not pass as a signed one.
    const Case cases[] = {
        {"3F3E2B", 0x3f3e2b},
        {"3f3e2b", 0x3f3e2b},
        {"#3f3e2b", -1},
        {"0x3f3e2b", -1},
        {"", -1},
        {"zz", -1},
        {"000000", 0},
        {"ffffff", 0xffffff},
        {"1000000", -1},
        {"ffffffff", -1},
        {"-5", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTone(c.text), c.tone) << c.text;
    EXPECT_EQ(daxtest::str(toneToHexText(0x3f3e2b)), "3f3e2b");
    // Leading zeros are kept so that the text has six digits again. A tone of -1 gives the empty
    // text, which parseTone turns back into -1.
    EXPECT_EQ(daxtest::str(toneToHexText(0x00000a)), "00000a");
    EXPECT_EQ(daxtest::str(toneToHexText(-1)), "");
}

TEST(DynamicColor, EditableFeaturesAndNames)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    CObject* palette = f.palette;
    struct Case {
        const char* name;
        const char* features;
        // The flags follow the feature letters: b brightness, c contrast, e brightness switch, o
        // opacity, t tone.
        bool b, c, e, o, t;
        const char* hoverName;
    };
    // Letters switch features on until a minus, off after it, and on again after a plus: tco-o
    // sets t, c and o, then clears o. A name with an underscore between two parts gets the suffix
    // Hover, as in A_3Hover, and other names get _Hover. Trailing underscores do not count as a
    // separator, so A6__ becomes A6___Hover.
    const Case cases[] = {
        {"A1", "tco-o", false, true, false, false, true, "A1_Hover"},
        {"A2", "be", true, false, true, false, false, "A2_Hover"},
        {"A_3", "", false, false, false, false, false, "A_3Hover"},
        {"A4", "tco-c", false, false, false, true, true, "A4_Hover"},
        {"A5", "-t+b", true, false, false, false, false, "A5_Hover"},
        {"A6__", "e", false, false, true, false, false, "A6___Hover"},
    };
    for (const Case& c : cases) {
        auto* color = f.make<CDynamicColor>(palette, "ui:dynamic-color", c.name,
            {{"palette", "ui.palette"}, {"gradient-size", "1"}, {"editable-features", c.features}});
        ASSERT_NE(color, nullptr) << c.name << f.lastError;
        EXPECT_EQ(color->isEditBrightness, c.b) << c.name;
        EXPECT_EQ(color->isEditContrast, c.c) << c.name;
        EXPECT_EQ(color->isBrightnessSwitch, c.e) << c.name;
        EXPECT_EQ(color->isEditOpacity, c.o) << c.name;
        EXPECT_EQ(color->isEditTone, c.t) << c.name;
        EXPECT_EQ(daxtest::str(color->colorName), c.name);
        EXPECT_EQ(daxtest::str(color->hoverName), c.hoverName);
        EXPECT_EQ(f.color(c.hoverName), nullptr) << "hover names have a map of their own";
        EXPECT_EQ(f.palette->colorsByHoverName.find(c.hoverName)->value, color);
    }
    // The letter e does not count towards isEditable. A2 has it too, but is editable through b.
    EXPECT_FALSE(f.color("A6__")->isEditable()) << "a switch alone is not editable";
    EXPECT_TRUE(f.color("A2")->isEditable());
    EXPECT_TRUE(f.color("A5")->isEditable());
    EXPECT_EQ(daxtest::str(f.color("Panel")->hoverName), "Panel_Hover");
    EXPECT_EQ(daxtest::str(f.color("Button_Active")->hoverName), "Button_ActiveHover");
}

TEST(DynamicColor, InitFailures)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    struct Case {
        const char* what;
        CObject* parent;
        Attrs attrs;
        const char* message;
    };
    // Each case breaks one rule and keeps the attributes it shares with the others valid, so the
    // message can be tied to that rule. The alias case fails because its parent is the palette
    // itself, which is no colour to copy from.
    const Case cases[] = {
        {"a blank among the features", f.palette,
            {{"palette", "ui.palette"}, {"gradient-size", "1"}, {"editable-features", "tc o"}},
            "Invalid characters in editable-features attribute."},
        {"an unknown letter", f.palette,
            {{"palette", "ui.palette"}, {"gradient-size", "1"}, {"editable-features", "x"}},
            "Invalid characters in editable-features attribute."},
        {"no gradient size", f.palette, {{"palette", "ui.palette"}}, "Gradient size not defined."},
        {"gradient size 0", f.palette, {{"palette", "ui.palette"}, {"gradient-size", "0"}},
            "Gradient size not defined."},
        {"an alias without a parent colour", f.palette, {{"palette", "ui.palette"}, {"is-copy-parent-color", "true"}},
            "Parent dynamic color not found."},
        {"no palette", f.palette, {{"gradient-size", "1"}}, "palette"},
    };
    for (const Case& c : cases) {
        f.make<CDynamicColor>(c.parent, "ui:dynamic-color", "Broken", c.attrs);
        // A part of the message is enough here, so text around it does not matter.
        EXPECT_NE(f.lastError.find(c.message), std::string::npos) << c.what << ": " << f.lastError;
    }
    // An alias never reads its gradient size.
    EXPECT_NE(f.make<CDynamicColor>(f.color("Back"), "ui:dynamic-color", "BackAlias",
                  {{"palette", "ui.palette"}, {"is-copy-parent-color", "true"}, {"gradient-size", "0"}}),
        nullptr)
        << f.lastError;
    // Looking up the alias by name gives the parent colour, not the alias object.
    EXPECT_EQ(f.color("BackAlias"), f.color("Back"));
}

TEST(DynamicColor, AliasesLeadToTheFirstColourThatIsNone)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    CDynamicColor* panel = f.color("Panel");
    ASSERT_NE(panel, nullptr);
    // "Frame" is an alias of Panel, "FrameEdge" an alias of Frame.
    EXPECT_EQ(f.color("Frame"), panel);
    // The lookup by name goes up one step only: FrameEdge gives Frame, which is an alias itself.
    // The palette's findColor goes on from there until it reaches Panel, as the next checks show.
    EXPECT_EQ(f.color("FrameEdge"), f.find("ui.palette.Panel.Frame"));
    EXPECT_EQ(f.palette->findColor("FrameEdge", 0.0), panel->getGradientColor(0.0));
    EXPECT_EQ(f.palette->findColor("FrameEdge_Hover", 0.0), panel->colorData->hoverColor);
    // This looks at Frame, the result of the one-step lookup. Code that takes a colour from the
    // name lookup therefore has to follow aliases further before it uses colorData, which can be
    // null.
    EXPECT_EQ(f.color("FrameEdge")->colorData, nullptr) << "aliases have no record";
}

TEST(DynamicColor, GradientPositions)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    CDynamicColor* ramp = f.color("Ramp");
    ASSERT_NE(ramp, nullptr);
    // The cases index entries up to 15, so a gradient of another size has to stop the test here.
    ASSERT_EQ(ramp->colorData->gradientSize(), 16);
    struct Case {
        double position;
        int32_t entry;
    };
    // Position 0.5 falls on 0.5 * 15 = 7.5 and takes entry 8, the upper of the two middle ones.
    // Positions outside 0 to 1 are not clamped to the nearer end: 1.5 gives entry 0, not 15.
    for (const Case& c : {Case {0, 0}, Case {1, 15}, Case {0.5, 8}, Case {1.5, 0}, Case {-0.5, 0}})
        EXPECT_EQ(ramp->getGradientColor(c.position), ramp->colorData->gradientColors[c.entry]) << c.position;
    // Without a hover ramp the hover colour is the gradient's.
    EXPECT_EQ(ramp->getHoverColor(1.0), ramp->colorData->gradientColors[15]);
    // The hover name resolves even though the colour has no hover ramp, and the position is still
    // used.
    EXPECT_EQ(f.palette->findColor("Ramp_Hover", 0.5), ramp->colorData->gradientColors[8]);
}

TEST(DynamicColor, AttributeChangesComputeOnlyWhenReady)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    CDynamicColor* border = f.color("Border");
    ASSERT_NE(border, nullptr);
    EXPECT_FALSE(border->isReady) << "the palette parameter is still empty";
    // Cleared by hand so that the check below can tell whether the attribute change marked the
    // cache dirty.
    f.palette->isCacheDirty = false;
    const int32_t before = border->colorData->gradientColors[0]->changeCount;
    // The colour is not ready, so this only keeps the attribute value. It reaches the record when
    // the palette data is applied further down.
    EXPECT_EQ(daxtest::takeText(border->setAttrDouble("brightness", 12.0, true)), "");
    EXPECT_EQ(border->colorData->gradientColors[0]->changeCount, before);
    EXPECT_FALSE(f.palette->isCacheDirty);

    f.applyDefaults();
    ASSERT_TRUE(border->isReady);
    EXPECT_EQ(border->colorData->brightness, 12.0) << "the value set before, computed by the apply";
    // Taken after the apply, which may refill the ramps itself, so the later checks count only
    // what the attribute changes cause.
    const int32_t ready = border->colorData->gradientColors[0]->changeCount;
    EXPECT_EQ(daxtest::takeText(border->setAttrDouble("brightness", 14.0, true)), "");
    EXPECT_EQ(border->colorData->gradientColors[0]->changeCount, ready + 1) << "computed at once";
    EXPECT_EQ(border->colorData->brightness, 14.0);
    // The same value again computes nothing.
    EXPECT_EQ(daxtest::takeText(border->setAttrDouble("brightness", 14.0, true)), "");
    EXPECT_EQ(border->colorData->gradientColors[0]->changeCount, ready + 1);
    // A colour that is not hoverable ignores its hover brightness.
    EXPECT_EQ(daxtest::takeText(border->setAttrDouble("hover-brightness", 20.0, true)), "");
    EXPECT_EQ(border->colorData->gradientColors[0]->changeCount, ready + 1);
    // A parent's change reaches the colours bound to it.
    CDynamicColor* text = f.color("PanelText");
    // PanelText takes its contrast from Panel. One change on the parent has to refill the
    // follower's ramps exactly once.
    const int32_t textCount = text->colorData->gradientColors[0]->changeCount;
    EXPECT_EQ(daxtest::takeText(f.color("Panel")->setAttrDouble("contrast", 0.7, true)), "");
    EXPECT_EQ(text->colorData->contrast, 0.7);
    EXPECT_EQ(text->colorData->gradientColors[0]->changeCount, textCount + 1);
}

TEST(DynamicColor, BrightnessAboveZeroSwitchesOn)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    CDynamicColor* flat = f.color("FlatPanels");
    EXPECT_TRUE(flat->isBrightnessOn);
    // The colour starts switched on, and each value flips the state: 0.0 turns it off, 0.001 on
    // and -5.0 off again. A change that had no effect would therefore fail at its own step.
    for (const auto& [value, on] : {std::pair {0.0, false}, std::pair {0.001, true}, std::pair {-5.0, false}}) {
        EXPECT_EQ(daxtest::takeText(flat->setAttrDouble("brightness", value, true)), "");
        EXPECT_EQ(flat->isBrightnessOn, on) << value;
    }
}
