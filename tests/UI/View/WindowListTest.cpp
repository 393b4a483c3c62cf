// The window list as the event pump sees it (a registered name that
// resolves to a window object is an open window), and platform window events
// run on the window object.
#include "ViewWindowSupport.h"

#include "Platform/WindowInput.h"
#include "UI/Window/WindowEvents.h"
#include "UI/Window/WindowSharedData.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

TEST(WindowList, PumpReportsRegisteredWindowsThatStillResolve)
{
    WindowTree t;
    ASSERT_TRUE(t.window && t.shared);
    EXPECT_FALSE(t.shared->pumpEvents(false, 1));
    // A name of an object that is no window counts as none.
    ASSERT_EQ(t.shared->registerWindow(t.find("ui.target")), nullptr);
    EXPECT_FALSE(t.shared->pumpEvents(false, 1));
    ASSERT_EQ(t.shared->registerWindow(t.window), nullptr);
    EXPECT_TRUE(t.shared->pumpEvents(false, 1));
    ASSERT_EQ(t.shared->unregisterWindow(t.window, WindowEmbedding::kEmbedded), nullptr);
    EXPECT_FALSE(t.shared->pumpEvents(false, 1));
    // A window destroyed without unregistering no longer resolves.
    ASSERT_EQ(t.shared->registerWindow(t.window), nullptr);
    t.window->destroy();
    t.window = nullptr;
    EXPECT_FALSE(t.shared->pumpEvents(false, 1));
}

TEST(WindowEvents, ArgumentsKeepTheirKindsAndEventsRunByName)
{
    platform::WindowEvent drop = platform::makeFileDropEvent({"/tmp/a.wav", "/tmp/\xc3\xa9t\xc3\xa9.csv"}, 1.5, 2.0);
    CAttrMap args;
    windowEventArgs(drop, args);
    EXPECT_EQ(attrMapFind(args, "count")->getKind(), kAttrInt);
    EXPECT_EQ(attrMapFind(args, "count")->getInt(), 2);
    EXPECT_EQ(attrMapFind(args, "x")->getKind(), kAttrDouble);
    EXPECT_EQ(attrMapFind(args, "x")->getDouble(), 1.5);
    CAttrValue* second = attrMapFind(args, "1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getKind(), kAttrText);
    EXPECT_EQ(second->getText().length(), 12); // decoded: one character per accented letter
    EXPECT_EQ(second->getText().charAt(5), U'\u00e9');

    WindowTree t;
    ASSERT_NE(t.window, nullptr);
    platform::WindowEvent close;
    close.name = "close-window";
    runWindowEvent(*t.window, close);
    platform::WindowEvent move;
    move.name = "move-mouse-cursor";
    move.hasArgs = true;
    move.addReal("x", 12.0);
    move.addReal("y", 34.0);
    runWindowEvent(*t.window, move);
    // An event the window does not know is logged, not passed on.
    platform::WindowEvent unknown;
    unknown.name = "no-such-event";
    runWindowEvent(*t.window, unknown);
    ASSERT_EQ(t.window->names(), (std::vector<std::string> {"close-window", "move-mouse-cursor"}));
    EXPECT_EQ(t.window->events[1].args["x"], "12.0000");
}
