// The input snapshot filled from window events and from the system, its
// list of active drags, and the process-wide key window.
#include "Platform/Headless/HeadlessInput.h"
#include "UI/Window/HIDSnapshot.h"
#include "UI/Window/KeyFocusHolder.h"
#include "UI/View/ViewWindow.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dax;

namespace {

// Builds event parameters as text, so the snapshot has to convert them itself. A name given twice
// would keep its later text.
CAttrMap params(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    CAttrMap map;
    for (const auto& [name, text] : entries)
        paramValueSetText(attrMapFindOrInsertCStr(map, name), text);
    return map;
}

// Installs its own input backend for one scope. The destructor clears the pointer before the
// member is destroyed, also when a failed assertion leaves the test early; it sets no backend
// rather than the one before.
struct ScopedInput {
    ScopedInput() { platform::setInputBackend(&input); }
    ~ScopedInput() { platform::setInputBackend(nullptr); }
    platform::HeadlessInput input;
};

} // namespace

TEST(HIDSnapshot, MouseEventsSetPositionButtonsAndModifiers)
{
    CHIDSnapshot s;
    CAttrMap move = params({{"x", "100"}, {"y", "50"}, {"is-button-l", "true"}, {"is-ctrl", "true"}});
    s.readEventParams(move, false);
    EXPECT_EQ(s.position[0], 100.0);
    EXPECT_EQ(s.position[1], 50.0);
    EXPECT_EQ(s.trackedPosition[0], 100.0);
    EXPECT_EQ(s.trackedPosition[1], 50.0);
    EXPECT_TRUE(s.isButtonL);
    EXPECT_FALSE(s.isButtonR);
    EXPECT_TRUE(s.isCtrl);

    // Dropped files move the pointer and nothing else.
    CAttrMap drop = params({{"x", "7.5"}, {"y", "-3"}, {"is-button-l", "false"}, {"is-ctrl", "false"}});
    // The drop says false for the button and for ctrl, both true since the move, so their staying
    // true shows that these entries are not read.
    s.readEventParams(drop, true);
    EXPECT_EQ(s.position[0], 7.5);
    EXPECT_EQ(s.trackedPosition[1], -3.0);
    EXPECT_TRUE(s.isButtonL);
    EXPECT_TRUE(s.isCtrl);

    // A key event sets every modifier, a missing one to false.
    s.isAlt = true;
    CAttrMap key = params({{"is-shift", "true"}});
    // Ctrl is still true from the move and alt was set by hand; neither is in this event, so both
    // must be cleared.
    s.readEventModifiers(key);
    EXPECT_TRUE(s.isShift);
    EXPECT_FALSE(s.isAlt);
    EXPECT_FALSE(s.isCtrl);

    // Parameters that are no numbers or booleans read as 0 and false.
    CAttrMap junk = params({{"x", "left"}, {"is-button-r", "maybe"}});
    s.readEventParams(junk, false);
    // The position was 7.5, -3 after the drop. Unreadable x and absent y both overwrite it with 0
    // instead of leaving the old value.
    EXPECT_EQ(s.position[0], 0.0);
    EXPECT_EQ(s.position[1], 0.0);
    EXPECT_FALSE(s.isButtonR);
}

TEST(HIDSnapshot, SystemStateAndTheHostWheelPath)
{
    ScopedInput scoped;
    // The system's pointer at 300, 400 differs from the event's 100, 50, so each check below tells
    // which of the two sources a value came from.
    scoped.input.state = platform::InputState {300.0, 400.0, false, true, true, false, true};
    CHIDSnapshot s;
    CAttrMap move = params({{"x", "100"}, {"y", "50"}});
    s.readEventParams(move, false);

    // The wheel reports the last mouse event's position with the system's
    // buttons and modifiers.
    CAttrMap wheel;
    // The second argument picks the direction: true gives a delta of -1, false gives 1.
    s.fillWheelParams(wheel, true);
    EXPECT_EQ(attrMapFindOrInsertCStr(wheel, "delta").getInt(), -1);
    EXPECT_EQ(attrMapFindOrInsertCStr(wheel, "x").getDouble(), 100.0);
    EXPECT_EQ(attrMapFindOrInsertCStr(wheel, "y").getDouble(), 50.0);
    EXPECT_TRUE(attrMapFindOrInsertCStr(wheel, "is-button-r").getBool());
    EXPECT_FALSE(attrMapFindOrInsertCStr(wheel, "is-button-l").getBool());
    EXPECT_TRUE(attrMapFindOrInsertCStr(wheel, "is-alt").getBool());
    EXPECT_TRUE(attrMapFindOrInsertCStr(wheel, "is-shift").getBool());
    EXPECT_FALSE(attrMapFindOrInsertCStr(wheel, "is-ctrl").getBool());
    CAttrMap up;
    s.fillWheelParams(up, false);
    EXPECT_EQ(attrMapFindOrInsertCStr(up, "delta").getInt(), 1);

    // With the location, the position follows the system; the tracked
    // position only when asked.
    s.readSystemState(true, false);
    EXPECT_EQ(s.position[0], 300.0);
    EXPECT_EQ(s.trackedPosition[0], 100.0);
    s.readSystemState(true, true);
    EXPECT_EQ(s.trackedPosition[1], 400.0);
}

namespace {
// A drag that notes when it is told of a cursor move and can drop out of the list from inside that
// call. Both pointers start null, so order must be set before any move, and snapshot too if
// leaveOnMove is on.
struct RecordingDrag : CHIDInfoUpdateHandler {
    void handleCursorMoved() override
    {
        order->push_back(id);
        if (leaveOnMove)
            snapshot->removeActiveDrag(this);
    }
    int id = 0;
    bool leaveOnMove = false;
    std::vector<int>* order = nullptr;
    CHIDSnapshot* snapshot = nullptr;
};
} // namespace

TEST(HIDSnapshot, ActiveDragsAreToldInOrderWhenTheProgramMovesTheCursor)
{
    CHIDSnapshot s;
    std::vector<int> order;
    RecordingDrag a, b, c;
    a.id = 1;
    b.id = 2;
    c.id = 3;
    for (RecordingDrag* d : {&a, &b, &c}) {
        d->order = &order;
        d->snapshot = &s;
    }
    // When b removes itself during the walk, c slides from index 2 to index 1. A walk that simply
    // stepped on to index 2 would miss it.
    b.leaveOnMove = true;
    s.addActiveDrag(&a);
    s.addActiveDrag(&b);
    s.addActiveDrag(&a); // once only
    s.addActiveDrag(&c);
    ASSERT_EQ(s.activeDrags.count, 3);

    s.cursorMovedByProgram(12.0, 34.0);
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3})); // b leaving does not skip c
    EXPECT_EQ(s.position[0], 12.0);
    EXPECT_EQ(s.trackedPosition[1], 34.0);
    // Only b has left, and the list has closed the gap: a stays at index 0 and c is now at index
    // 1.
    ASSERT_EQ(s.activeDrags.count, 2);
    EXPECT_EQ(s.activeDrags[0], &a);
    EXPECT_EQ(s.activeDrags[1], &c);
    s.removeActiveDrag(&b); // not there: nothing
    s.removeActiveDrag(&a);
    EXPECT_EQ(s.activeDrags[0], &c);
}

namespace {
// A window reduced to what the key focus needs: the content view it hands out, which is what the
// focus backend receives. The other overrides return fixed values because the base class asks for
// them.
struct FocusWindow : CViewWindow {
    explicit FocusWindow(void* view) : contentView(view) {}
    CObject* windowObject() override { return nullptr; }
    bool isWindowOpen() const override { return true; }
    bool isMouseInWindow() const override { return false; }
    ErrorChain* updateActualPos(bool) override { return nullptr; }
    double actualX() const override { return 0.0; }
    double actualY() const override { return 0.0; }
    CViewWindow* getTopWindow() override { return this; }
    CView* getWindowRootView() override { return nullptr; }
    double getDragScale() const override { return 1.0; }
    void* getNativeWindow() override { return nullptr; }
    void** getNativeWindowRef() override { return nullptr; }
    void* getNativeContentView() override { return contentView; }
    void* contentView;
};
} // namespace

TEST(KeyFocusHolder, TheKeyWindowTakesTheFocusOnceAndReleasesOnlyItself)
{
    platform::HeadlessKeyFocus focus;
    platform::setKeyFocusBackend(&focus);
    // The integers only lend two distinct addresses to stand for native views; the test compares
    // the pointers and does not read through them.
    int viewA = 0, viewB = 0;
    FocusWindow a(&viewA), b(&viewB);

    CKeyFocusHolder::setKeyWindow(&a);
    CKeyFocusHolder::setKeyWindow(&a);
    EXPECT_EQ(focus.focusCalls, (std::vector<void*> {&viewA}));
    EXPECT_EQ(CKeyFocusHolder::keyWindow(), &a);

    // A release by a window that does not hold the focus changes nothing, so a late release from b
    // cannot take the focus from a.
    CKeyFocusHolder::releaseKeyWindow(&b);
    EXPECT_EQ(CKeyFocusHolder::keyWindow(), &a);
    // The focus passes straight from a to b; a need not release it first.
    CKeyFocusHolder::setKeyWindow(&b);
    EXPECT_EQ(CKeyFocusHolder::keyWindow(), &b);
    EXPECT_EQ(focus.focusCalls, (std::vector<void*> {&viewA, &viewB}));

    CKeyFocusHolder::releaseKeyWindow(&b);
    // The release leaves no key window; the focus does not fall back to a, which held it before.
    EXPECT_EQ(CKeyFocusHolder::keyWindow(), nullptr);
    // Focusing again after a release is a change.
    CKeyFocusHolder::setKeyWindow(&b);
    EXPECT_EQ(focus.focusCalls.size(), 3u);
    // The key window is process-wide, while b and the backend live on this test's stack. Both are
    // unset here so that no pointer to them remains after the test.
    CKeyFocusHolder::releaseKeyWindow(&b);
    platform::setKeyFocusBackend(nullptr);
}
