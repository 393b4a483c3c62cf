// The mouse-move notifier: every mouse event goes to the parent under its
// own name (when asked) and then to the target under its configured name,
// with the event's arguments; an empty name skips the target, and a name the
// target does not know is an error of the event.
#include "ControlsTestSupport.h"

#include "UI/Controls/Buttons/MouseMoveNotifier.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// A label (logging) with a notifier over it, and a logging button beside it.
struct NotifierTree : ControlsTree {
    // The notifier is a child of the label, so the label is the parent that hears events, while
    // the button is a sibling of the label that the tests reach as "^^button".
    explicit NotifierTree(const ViewAttrs& notifierAttrs)
    {
        EXPECT_EQ(loadError, "");
        EXPECT_EQ(addView(root(), "test:input-view", "label",
                      {{"placement", "overlay"}, {"outer-border", "L10 T10"}, {"width", "60"}, {"height", "20"}}, &label),
            "");
        EXPECT_EQ(addView(root(), "test:input-view", "button",
                      {{"placement", "overlay"}, {"outer-border", "L100 T10"}, {"width", "40"}, {"height", "20"}}),
            "");
        // The test's attributes come first and the geometry is added to a copy. At 100% by 100%
        // the notifier covers the whole label, which the injected clicks in the last test rely on.
        ViewAttrs attrs = notifierAttrs;
        attrs.push_back({"placement", "overlay"});
        attrs.push_back({"width", "100%"});
        attrs.push_back({"height", "100%"});
        EXPECT_EQ(addView(label, "ui:mouse-move-notifier", "notifier", attrs, &notifier), "");
        // One frame is run and the log then cleared, so the exact comparisons in the tests see
        // only what the test itself raises.
        EXPECT_EQ(frame(), "");
        clear();
    }
    // Raises the event on the notifier directly, without pointer input, and gives back the error
    // text, which is empty on success. Each event gets the same two arguments, whatever its kind.
    std::string run(const char* event)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "delta").setDouble(-1.0);
        attrMapFindOrInsertCStr(args, "is-shift").setBool(true);
        return takeText(notifier->runEventWithArgs(CString(event), args));
    }
    CView* label = nullptr;
    CMouseMoveNotifier* notifier = nullptr;
};

// Every event named as itself ("mouse-press-event" = "mouse-press", ...).
ViewAttrs everyEventAsItself()
{
    ViewAttrs attrs;
    // The two tables are read by one index, so they must stay parallel: entry i of the attribute
    // names has to configure entry i of the event names.
    for (int32_t i = 0; i < CMouseMoveNotifier::kMouseEventCount; ++i)
        attrs.push_back({CMouseMoveNotifier::kAttrNames[i], CMouseMoveNotifier::kEventNames[i]});
    return attrs;
}

} // namespace

TEST(MouseMoveNotifier, SendsToTheParentOnlyWithoutATarget)
{
    // A name is configured for the press but no "target-view", so the name alone must send
    // nothing.
    NotifierTree t({{"is-send-to-parent", "true"}, {"mouse-press-event", "mouse-press"}});
    ASSERT_NE(t.notifier, nullptr);
    for (const char* event : CMouseMoveNotifier::kEventNames)
        EXPECT_EQ(t.run(event), "") << event;
    std::vector<std::string> want;
    for (const char* event : CMouseMoveNotifier::kEventNames)
        want.push_back(std::string("label ") + event);
    // The whole log is compared in order, so a repeated event or an entry from the button would
    // fail too.
    EXPECT_EQ(t.all(), want);
}

TEST(MouseMoveNotifier, ParentFirstThenTheTargetUnderItsConfiguredName)
{
    // The "-top" names differ from the events raised, so the log shows that the parent heard the
    // original name and the target the configured one.
    NotifierTree t({{"is-send-to-parent", "true"}, {"target-view", "^^button"}, {"mouse-enter-event", "mouse-enter-top"},
        {"mouse-exit-event", "mouse-exit-top"}});
    ASSERT_NE(t.notifier, nullptr);
    EXPECT_EQ(t.run("mouse-enter"), "");
    EXPECT_EQ(t.run("mouse-press"), ""); // no name: the parent only
    EXPECT_EQ(t.run("mouse-exit"), "");
    EXPECT_EQ(t.all(), (std::vector<std::string> {"label mouse-enter", "button mouse-enter-top", "label mouse-press",
                           "label mouse-exit", "button mouse-exit-top"}));
}

TEST(MouseMoveNotifier, TargetHearsTheEventsArguments)
{
    NotifierTree t(everyEventAsItself());
    ASSERT_NE(t.notifier, nullptr);
    // The target is set after the tree is built, so the notifier has to honour a later change of
    // the attribute.
    EXPECT_EQ(takeText(t.notifier->setAttribute("target-view", "^^button", true)), "");
    EXPECT_EQ(t.run("mouse-wheel"), "");
    const InputEntry* wheel = t.last("button mouse-wheel");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->numbers.at("delta"), -1.0);
    // The flag was passed as a bool and is read back from the log as the number 1.0.
    EXPECT_EQ(wheel->numbers.at("is-shift"), 1.0);
    // Not sent to the parent.
    EXPECT_EQ(t.last("label mouse-wheel"), nullptr);
}

TEST(MouseMoveNotifier, AnEmptyNameSkipsTheTargetForThatEventOnly)
{
    ViewAttrs attrs = everyEventAsItself();
    attrs.push_back({"target-view", "^^button"});
    for (auto& [name, value] : attrs)
        if (std::string(name) == "mouse-move-event")
            value = "";
    NotifierTree t(attrs);
    ASSERT_NE(t.notifier, nullptr);
    EXPECT_EQ(t.run("mouse-move"), "");
    EXPECT_EQ(t.run("mouse-press"), "");
    EXPECT_EQ(t.run("mouse-release"), "");
    // The move leaves no entry at all, and the press and release after it still arrive.
    EXPECT_EQ(t.all(), (std::vector<std::string> {"button mouse-press", "button mouse-release"}));
}

TEST(MouseMoveNotifier, AnEventTheTargetLacksIsAnError)
{
    NotifierTree t({{"target-view", "^^button"}, {"mouse-press-event", "no-such-event"}});
    ASSERT_NE(t.notifier, nullptr);
    // The error must quote the configured name, not the "mouse-press" that was raised.
    const std::string error = t.run("mouse-press");
    EXPECT_NE(error.find("Unknown event 'no-such-event'"), std::string::npos) << error;
    // A missing target is no error.
    EXPECT_EQ(takeText(t.notifier->setAttribute("target-view", "^^nothing", true)), "");
    // The unknown name is still configured here, so success means it is not held against a target
    // that cannot be found.
    EXPECT_EQ(t.run("mouse-press"), "");
}

TEST(MouseMoveNotifier, InjectedClicksOnTheLabelWorkTheButton)
{
    NotifierTree t(everyEventAsItself());
    ASSERT_NE(t.notifier, nullptr);
    EXPECT_EQ(takeText(t.notifier->setAttribute("target-view", "^^button", true)), "");
    t.press("ui.main.label", 5, 5);
    t.release("ui.main.label", 5, 5);
    // The points pressed lie on the label, yet its own name must not appear in the list.
    EXPECT_EQ(t.clicks(), (std::vector<std::string> {"button mouse-press", "button mouse-release"}));
}
