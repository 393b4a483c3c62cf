// The class-information steps of the view chain's first three classes: the
// 32 placement attributes and the four events, each entry reaching the
// (possibly overridden) virtual operation, then the control-event step.
#include "Core/ObjectTestSupport.h"
#include "UI/View/ViewBaseClassInfo.h"
#include "UI/View/ViewBaseCtlEvents.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace dax;
using daxtest::str;
using daxtest::takeText;

namespace {

// Stand-ins for the two view classes: every operation records its name.
#define DAX_TEST_ATTR_OPS(X)                                                                                      \
    X(attrAlignmentH) X(attrAlignmentV) X(attrCompactWidth) X(attrCompactHeight) X(attrDrawOpacity)               \
    X(attrInlineAlignmentH) X(attrInlineAlignmentV) X(attrInnerBorder) X(attrIsDisabled) X(attrIsHidden)          \
    X(attrIsInlineVertical) X(attrIsNewInlineRow) X(attrIsVisible) X(attrMaxWidth) X(attrMaxHeight)               \
    X(attrMinRatioX) X(attrMinRatioY) X(attrMinWidth) X(attrMinHeight) X(attrOffsetX) X(attrOffsetY)              \
    X(attrOpacity) X(attrOpaqueBorder) X(attrOuterBorder) X(attrPlacement) X(attrRatioX) X(attrRatioY)            \
    X(attrScrollerWidth) X(attrScrollerHeight) X(attrSpread) X(attrWidth) X(attrHeight)

// Takes the place of the placement class in the registration template, which picks the operations
// by name, so these names must match the ones it registers. Each operation ignores its value,
// notes its own name and succeeds.
class TestPlacement : public CObject {
public:
#define X(op)                                                                                                     \
    virtual ErrorChain* op(CAttrValue&)                                                                           \
    {                                                                                                             \
        calls.push_back(#op);                                                                                     \
        return nullptr;                                                                                           \
    }
    // Expands the list into one virtual method per name. X is undefined afterwards because the
    // same list is expanded again with another meaning to build the expected calls.
    DAX_TEST_ATTR_OPS(X)
#undef X
    std::vector<std::string> calls;
};

// Adds the state operations and shares the inherited call list, so attribute and event calls
// appear in one sequence. The argument count is recorded to show what map an event passes on.
class TestState : public TestPlacement {
public:
    virtual ErrorChain* onSetState(CAttrMap& args)
    {
        calls.push_back("onSetState:" + std::to_string(args.count()));
        return nullptr;
    }
    virtual ErrorChain* onTimer()
    {
        calls.push_back("onTimer");
        // The call is recorded before the failure, so a failing timer still counts as having run.
        return failTimer ? DAX_NEW_ERROR("timer failed") : nullptr;
    }
    virtual ErrorChain* onUnsetState(CAttrMap& args)
    {
        calls.push_back("onUnsetState:" + std::to_string(args.count()));
        return nullptr;
    }
    bool failTimer = false;
};

// Overrides a single operation to show that an entry registered for the base class still
// dispatches virtually.
class DerivedView : public TestState {
public:
    ErrorChain* attrOffsetY(CAttrValue&) override
    {
        calls.push_back("derived offset-y");
        return nullptr;
    }
};

// The order must match DAX_TEST_ATTR_OPS exactly, because the test compares the calls position by
// position. A new attribute has to be added at the same place in both lists.
const char* const kAttributes[] = {
    "alignment-h", "alignment-v", "compact-width", "compact-height", "draw-opacity", "inline-alignment-h",
    "inline-alignment-v", "inner-border", "is-disabled", "is-hidden", "is-inline-vertical", "is-new-inline-row",
    "is-visible", "max-width", "max-height", "min-ratio-x", "min-ratio-y", "min-width", "min-height", "offset-x",
    "offset-y", "opacity", "opaque-border", "outer-border", "placement", "ratio-x", "ratio-y", "scroller-width",
    "scroller-height", "spread", "width", "height",
};

void initState(CClassInfo& info)
{
    // One call fills in the attributes of the first class and the events of the second, so no test
    // has to run the steps one after another.
    viewBaseStateClassInfo<TestPlacement, TestState>(info);
}

ErrorChain* callAttr(CClassInfo& info, CObject* o, const char* name)
{
    CAttrValue v;
    return info.attrMap.find(CString(name))->value(o, v);
}

} // namespace

TEST(ViewBaseClassInfo, StateStepHoldsTheWholeChainsEntries)
{
    CClassInfo info;
    initState(info);
    EXPECT_EQ(info.attrMap.count(), 32);
    EXPECT_EQ(info.eventMap.count(), 4);
    for (const char* event : {"release-child-bridged", "set-state", "timer", "unset-state"})
        EXPECT_NE(info.eventMap.find(CString(event)), nullptr) << event;
    EXPECT_TRUE(info.eventMap.find(CString("set-state"))->value.takesArgs);
    EXPECT_FALSE(info.eventMap.find(CString("timer"))->value.takesArgs);
    // An event without arguments leaves this handler null, so callers have to look at takesArgs or
    // at the pointer before using it.
    EXPECT_EQ(info.eventMap.find(CString("timer"))->value.handlerWithArgs, nullptr);

    // Each attribute reaches its own operation, in the table's order.
    TestState view;
    for (const char* name : kAttributes)
        ASSERT_EQ(callAttr(info, &view, name), nullptr) << name;
    // Comparing the whole sequence catches crossed entries: if "ratio-x" were wired to attrRatioY,
    // every call would still succeed, but the names would differ at that position.
    std::vector<std::string> expected;
#define X(op) expected.push_back(#op);
    DAX_TEST_ATTR_OPS(X)
#undef X
    EXPECT_EQ(view.calls, expected);
}

TEST(ViewBaseClassInfo, EntriesReachOverridesAndLaterStepsReplaceNames)
{
    CClassInfo info;
    initState(info);
    DerivedView view;
    ASSERT_EQ(callAttr(info, &view, "offset-y"), nullptr);
    EXPECT_EQ(view.calls, std::vector<std::string>{"derived offset-y"});

    // A derived step registering a name again replaces the entry.
    AttrHandler before = info.attrMap.find(CString("offset-y"))->value;
    // The thunk for DerivedView is a different function from the one registered for the base, so
    // the handler changes while the count stays at 32.
    classInfoSetAttr(info, "offset-y", DAX_ATTR_THUNK(DerivedView, attrOffsetY));
    EXPECT_NE(info.attrMap.find(CString("offset-y"))->value, before);
    EXPECT_EQ(info.attrMap.count(), 32);
}

TEST(ViewBaseClassInfo, EventsRunTheirOperationsAndErrorsGainOneLocation)
{
    CClassInfo info;
    initState(info);
    TestState view;
    // The object only points to the map, so info must outlive its use. It is declared first and
    // therefore destroyed last.
    view.eventHandlers = &info.eventMap;
    ASSERT_EQ(takeText(view.runEvent("timer")), "");
    // Run without arguments, an event that takes them receives an empty map, hence the recorded
    // count of 0.
    ASSERT_EQ(takeText(view.runEvent("set-state")), "");
    ASSERT_EQ(takeText(view.runEvent("unset-state")), "");
    EXPECT_EQ(view.calls, (std::vector<std::string>{"onTimer", "onSetState:0", "onUnsetState:0"}));

    view.failTimer = true;
    // The entry is called directly instead of through runEvent, so the text holds only what the
    // operation and the entry themselves add.
    std::string text = takeText(info.eventMap.find(CString("timer"))->value.handler(&view));
    // The message, the operation's location, and the entry's location
    // without an object name.
    std::vector<std::string> lines;
    // Collects the lines that end in a newline; text after the last one would be left out. The
    // expected three are the message and two locations.
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], "timer failed");
    EXPECT_NE(lines[2].find("ViewBaseClassInfo.h"), std::string::npos) << lines[2];
    // The " // " mark introduces an object name in a location line, so its absence shows that the
    // entry adds none.
    EXPECT_EQ(lines[2].find(" // "), std::string::npos) << lines[2];
}

TEST(ViewBaseClassInfo, ControlEventStepAddsClickThroughAndTheEvents)
{
    CClassInfo info;
    // This single call also brings in the earlier steps: 32 placement attributes plus
    // is-click-through make 33.
    CViewBaseCtlEvents::initClassInfo(info);
    EXPECT_EQ(info.attrMap.count(), 33);
    EXPECT_NE(info.attrMap.find(CString("is-click-through")), nullptr);
    // Together the two lists must name every registered event, the inherited ones included: 14
    // with arguments and 9 without make 23.
    const char* const withArgs[] = {"focus", "key-press", "key-release", "mouse-move", "mouse-press", "mouse-press-r",
                                    "mouse-release", "mouse-release-r", "mouse-wheel", "mouse-xbutton-press",
                                    "mouse-xbutton-release", "set-state", "unset-state", "release-child-bridged"};
    const char* const without[] = {"blur", "mouse-cancel", "mouse-cancel-r", "mouse-enter", "mouse-enter-top",
                                   "mouse-exit", "mouse-exit-top", "mouse-top-exit", "timer"};
    for (const char* event : withArgs) {
        auto* n = info.eventMap.find(CString(event));
        ASSERT_NE(n, nullptr) << event;
        EXPECT_TRUE(n->value.takesArgs) << event;
    }
    for (const char* event : without) {
        auto* n = info.eventMap.find(CString(event));
        ASSERT_NE(n, nullptr) << event;
        EXPECT_EQ(n->value.handlerWithArgs, nullptr) << event;
    }
    // Catches events missing from both lists. A newly registered event fails here until it is
    // added to the list that fits its handler.
    EXPECT_EQ(info.eventMap.count(), int32_t(std::size(withArgs) + std::size(without)));
}
