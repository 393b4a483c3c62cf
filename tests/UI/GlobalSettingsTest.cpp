// The global settings object's factors and the stored user-interface scale.
#include "Core/App/AppData.h"
#include "Core/ObjectTestSupport.h"
#include "UI/Params/GlobalSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dax;

namespace {

// Gives each test a settings object under a tree root of its own, so nothing one test assigns
// shows up as a default in another. The cast gives null when the created object is of another
// class, so callers check the result first.
CGlobalSettings* makeSettings(daxtest::TreeRoot& t)
{
    return dynamic_cast<CGlobalSettings*>(t.add(t.root, "ui:global-settings", "global-settings"));
}

} // namespace

TEST(GlobalSettings, PrecisionSettingsBecomeFactors)
{
    daxtest::TreeRoot t;
    CGlobalSettings* s = makeSettings(t);
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* attribute;
        const char* text;
        double CGlobalSettings::*field;
        double expected;
    };
    // Texts 0 and 1 give the two ends of a range, and between them the factor changes by equal
    // ratios, not equal steps: drag precision 0.8 gives 0.05 * (0.001 / 0.05)^0.8 = 0.0021867, and
    // wheel precision 0.5 gives sqrt(0.2 * 0.005) = 0.031623. Text that is no number, such as
    // "fast", acts as 0.
    const Case cases[] = {
        {"drag-precision", "0", &CGlobalSettings::dragPrecisionFactorValue, 0.05},
        {"drag-precision", "1", &CGlobalSettings::dragPrecisionFactorValue, 0.001},
        {"drag-precision", "0.8", &CGlobalSettings::dragPrecisionFactorValue, 0.0021867},
        {"drag-precision", "fast", &CGlobalSettings::dragPrecisionFactorValue, 0.05},
        {"mouse-wheel-precision", "0", &CGlobalSettings::mouseWheelPrecisionFactorValue, 0.2},
        {"mouse-wheel-precision", "1", &CGlobalSettings::mouseWheelPrecisionFactorValue, 0.005},
        {"mouse-wheel-precision", "0.5", &CGlobalSettings::mouseWheelPrecisionFactorValue, 0.031623},
        {"shift-key-precision", "0", &CGlobalSettings::shiftKeyPrecisionFactorValue, 2.0 / 3.0},
        {"shift-key-precision", "1", &CGlobalSettings::shiftKeyPrecisionFactorValue, 0.1},
        {"shift-key-precision", "0.5", &CGlobalSettings::shiftKeyPrecisionFactorValue, 0.25820},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(daxtest::takeText(s->setAttribute(c.attribute, c.text, true)), "") << c.attribute;
        EXPECT_NEAR(s->*c.field, c.expected, 5e-6) << c.attribute << " = " << c.text;
    }
    // The object still holds the last row, shift-key-precision 0.5, so that row must stay last.
    // The exact factor is 2/3 divided by the square root of 20/3, the ratio of the two ends.
    EXPECT_NEAR(s->shiftKeyPrecisionFactorValue, 1.0 / (1.5 * std::sqrt(20.0 / 3.0)), 1e-15);
}

TEST(GlobalSettings, FlagsAndRate)
{
    daxtest::TreeRoot t;
    CGlobalSettings* s = makeSettings(t);
    ASSERT_NE(s, nullptr);
    // Before the definitions assign them.
    EXPECT_TRUE(s->isCurveDragAddsPoints);
    EXPECT_TRUE(s->showKnobLabels);
    EXPECT_TRUE(s->showVirtualKeyboard);
    EXPECT_FALSE(s->tabletMode);
    EXPECT_FALSE(s->isMouseWheelOnLists);
    // Until its attribute is set the factor is 0, not the 0.05 that the text "0" gives.
    EXPECT_EQ(s->dragPrecisionFactorValue, 0.0);

    struct Case {
        const char* attribute;
        bool CGlobalSettings::*field;
    };
    const Case flags[] = {
        {"is-curve-drag-adds-points", &CGlobalSettings::isCurveDragAddsPoints},
        {"is-eq-auto-click", &CGlobalSettings::isEqAutoClick},
        {"is-mouse-wheel-on-lists", &CGlobalSettings::isMouseWheelOnLists},
        {"radial-knob-mode", &CGlobalSettings::radialKnobMode},
        {"show-knob-labels", &CGlobalSettings::showKnobLabels},
        {"show-preset-selector", &CGlobalSettings::showPresetSelector},
        {"show-virtual-keyboard", &CGlobalSettings::showVirtualKeyboard},
        {"tablet-mode", &CGlobalSettings::tabletMode},
    };
    for (const Case& c : flags) {
        // Both values are tried because some flags start true and others false, so one value alone
        // could match an untouched default.
        ASSERT_EQ(daxtest::takeText(s->setAttribute(c.attribute, "true", true)), "");
        EXPECT_TRUE(s->*c.field) << c.attribute;
        ASSERT_EQ(daxtest::takeText(s->setAttribute(c.attribute, "false", true)), "");
        EXPECT_FALSE(s->*c.field) << c.attribute;
    }
    ASSERT_EQ(daxtest::takeText(s->setAttribute("frames-per-second", "60", true)), "");
    EXPECT_EQ(s->framesPerSecond, 60);
    // Coming after 60, this shows that unreadable text replaces the old rate with 0 instead of
    // keeping it.
    ASSERT_EQ(daxtest::takeText(s->setAttribute("frames-per-second", "often", true)), "");
    EXPECT_EQ(s->framesPerSecond, 0);
}

// One test: the stores resolve their folder once per program, and the
// missing case must come before any value is stored.
TEST(GlobalSettings, StoredUiScale)
{
    EXPECT_EQ(getGlobalUiScale(), 1.0);
    struct Case {
        const char* stored;
        double expected;
    };
    // A comma works as the decimal sign too. Finite numbers are held between 0.5 and 4.0, while
    // text that gives none falls back to 1.0: 1e400 is too large for a double and yields 1.0, not
    // the upper limit.
    const Case cases[] = {
        {"1,5", 1.5}, {"1.25", 1.25}, {"abc", 1.0}, {"", 1.0},
        // A stored value that would break the layout's scale is kept in range.
        {"0", 0.5}, {"-2", 0.5}, {"100", 4.0}, {"1e400", 1.0}, {"nan", 1.0},
    };
    for (const Case& c : cases) {
        saveAppDataString(appDataLocal(), CString("ui-scale"), CString(c.stored), nullptr);
        EXPECT_EQ(getGlobalUiScale(), c.expected) << '"' << c.stored << '"';
    }
    // The stored value outlasts this test, so a plain scale is left behind.
    saveAppDataString(appDataLocal(), CString("ui-scale"), CString("1.0"), nullptr);
}
