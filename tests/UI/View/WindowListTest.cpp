// The event pump tells whether a window of the interface is still open: a
// registered name that resolves to a window object.
#include "ViewWindowSupport.h"

#include "UI/WindowSharedData.h"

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
