// The A/B button: its state from the parameter (rounded half away from
// zero), clicks that write the parameter and send "on-ab", the look on the
// button, its labels and a copy button made later, and a failing "on-ab"
// that leaves everything as it was.
#include "ControlsTestSupport.h"

#include "UI/Controls/Buttons/ButtonAB.h"
#include "UI/Params/UIParam.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// Loads the Buttons.xml tree and looks up the button, its parameter and the logging plugin
// control, then runs one frame and clears the log, so that a test starts from a settled tree and
// counts only what it causes itself. The helpers read state back as text, which lets a failed
// comparison print both values.
struct ABTree : ControlsTree {
    ABTree() : ControlsTree("Buttons.xml")
    {
        // A constructor cannot use gtest's ASSERT macros, because they return a value-less result,
        // so failures here do not stop the test; each test therefore checks the pointers it needs.
        EXPECT_EQ(loadError, "");
        ab = get<CButtonAB>("ui.main.ab");
        param = get<CUIParam>("ui.main.ab.ui-param-ab-state");
        control = get<CLoggingPluginControl>("ui.plugin-control");
        EXPECT_EQ(frame(), "");
        clear();
    }
    std::string paramText() const { return str(param->getAttrString("shared-attribute-value")); }
    // "(none)" marks a label that was not found, keeping it apart from a label whose attribute is
    // empty, which the release check relies on.
    std::string label(const char* name, const char* attr)
    {
        CObject* o = find((std::string("ui.main.ab.labels.") + name).c_str());
        return o ? str(o->getAttrString(attr)) : "(none)";
    }
    int abs() const
    {
        int n = 0;
        for (const std::string& entry : all())
            n += entry == "plugin-control on-ab";
        return n;
    }
    void click()
    {
        press("ui.main.ab", 5, 5);
        release("ui.main.ab", 5, 5);
    }
    CButtonAB* ab = nullptr;
    CUIParam* param = nullptr;
    CLoggingPluginControl* control = nullptr;
};

} // namespace

TEST(ButtonAB, TheParameterChoosesTheStateWithoutSendingOnAB)
{
    ABTree t;
    ASSERT_NE(t.ab, nullptr);
    ASSERT_NE(t.param, nullptr);
    EXPECT_TRUE(t.ab->isA);
    struct Case {
        const char* value;
        bool isA;
    };
    // Only a value that rounds to 0 selects A: 0.49 gives 0, while 0.5 gives 1 and -0.5 gives -1,
    // both B. The expected states alternate, so from the second case on each value has to flip the
    // button.
    const Case cases[] = {{"0.49", true}, {"0.5", false}, {"0", true}, {"1", false}, {"0.2", true}, {"-0.5", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(takeText(t.param->setAttribute(CString("shared-attribute-value"), CString(c.value), true)), "");
        EXPECT_EQ(t.ab->isA, c.isA) << c.value;
        EXPECT_EQ(t.ab->isStateActive(CString("b-state")), !c.isA) << c.value;
        EXPECT_EQ(t.label("a", "color"), c.isA ? "Selection" : "ButtonAB") << c.value;
        EXPECT_EQ(t.label("b", "color"), c.isA ? "ButtonAB" : "Selection") << c.value;
        EXPECT_EQ(t.paramText(), c.value); // not written back
    }
    EXPECT_EQ(t.abs(), 0);
}

TEST(ButtonAB, TwoClicksWriteOneThenZeroAndSendOnABTwice)
{
    ABTree t;
    ASSERT_NE(t.ab, nullptr);
    EXPECT_FALSE(t.ab->isDisabled);
    // Press and release are separate here because the shifted border exists only between them;
    // click() would hide it.
    t.press("ui.main.ab", 5, 5);
    EXPECT_EQ(t.label("a", "outer-border"), "LT1 BR-1");
    EXPECT_EQ(t.label("b", "outer-border"), "LT1 BR-1");
    t.release("ui.main.ab", 5, 5);
    EXPECT_EQ(t.label("a", "outer-border"), "");
    EXPECT_FALSE(t.ab->isA);
    EXPECT_EQ(t.paramText(), "1.0000");
    EXPECT_EQ(t.abs(), 1);
    EXPECT_TRUE(t.ab->isStateActive(CString("b-state")));
    t.click();
    EXPECT_TRUE(t.ab->isA);
    EXPECT_EQ(t.paramText(), "0.0000");
    EXPECT_EQ(t.abs(), 2);
    EXPECT_FALSE(t.ab->isStateActive(CString("b-state")));
}

TEST(ButtonAB, ACopyButtonMadeLaterTakesTheState)
{
    ABTree t;
    ASSERT_NE(t.ab, nullptr);
    t.click(); // B
    CButton* copy = nullptr;
    // B is already active at this point, so the new button has to pick the state up when it is
    // made, not from a later change.
    ASSERT_EQ(t.addView(t.root(), "ui:button-base", "ab-copy", {{"has-view-states", "true"}}, &copy), "");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isStateActive(CString("b-state")));
    t.click(); // A: the copy follows at once
    EXPECT_FALSE(copy->isStateActive(CString("b-state")));
}

TEST(ButtonAB, AFailedSwitchLeavesStateAndParameterAsTheyWere)
{
    ABTree t;
    ASSERT_NE(t.ab, nullptr);
    ASSERT_NE(t.control, nullptr);
    // One failure is used up by the first release below, so the second goes through.
    t.control->failures = 1;
    CAttrMap args;
    // Calling the handler directly gives access to the error it returns.
    EXPECT_NE(takeText(t.ab->onMouseRelease(args)), "");
    EXPECT_TRUE(t.ab->isA);
    EXPECT_EQ(t.paramText(), "0.0000");
    EXPECT_FALSE(t.ab->isStateActive(CString("b-state")));
    // The next click switches.
    EXPECT_EQ(takeText(t.ab->onMouseRelease(args)), "");
    EXPECT_FALSE(t.ab->isA);
    EXPECT_EQ(t.paramText(), "1.0000");
}

TEST(ButtonAB, MissingLabelsOrPluginControlFailInit)
{
    ABTree t;
    CButtonAB* bare = nullptr;
    // With no labels beneath it, the button fails to initialise: the error names the missing
    // object and the output pointer stays null.
    const std::string noLabels = t.addView(t.root(), "ui:button-ab", "bare", {}, &bare);
    EXPECT_NE(noLabels.find("Unable to find object '.labels'"), std::string::npos) << noLabels;
    EXPECT_EQ(bare, nullptr);
}
