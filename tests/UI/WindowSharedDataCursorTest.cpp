// The window shared data's cursor hide counter and its popup request path.
#include "UITestSupport.h"

#include "Platform/Headless/HeadlessInput.h"

using namespace dax;
using daxtest::EditorTree;

TEST(WindowSharedDataCursor, HidesAndShowsOnlyWhenTheCountCrossesZero)
{
    EditorTree t;
    ASSERT_EQ(t.loadError, "");
    platform::HeadlessInput input;
    platform::setInputBackend(&input);
    daxtest::LogCapture log;
    // The count runs 1, 2, 1, 0, and only the first hide and the last show reach the backend, so
    // four calls leave just {false, true}.
    t.shared->showCursor(false);
    t.shared->showCursor(false);
    t.shared->showCursor(true);
    EXPECT_TRUE(t.shared->isCursorHidden);
    t.shared->showCursor(true);
    EXPECT_FALSE(t.shared->isCursorHidden);
    EXPECT_EQ(input.visibilityCalls, (std::vector<bool> {false, true}));
    EXPECT_TRUE(log.lines.empty());

    // An unbalanced show is logged and counted; the next hide only evens it.
    t.shared->showCursor(true);
    EXPECT_EQ(t.shared->cursorHideCount, -1);
    EXPECT_EQ(log.lines, (std::vector<std::string> {"ERROR: Number of cursor hide/show calls mismatch // ui.window-shared-data"}));
    t.shared->showCursor(false);
    EXPECT_EQ(t.shared->cursorHideCount, 0);
    // Going from 0 to -1 and back made no backend call, so the two from the balanced part are
    // still the total.
    EXPECT_EQ(input.visibilityCalls.size(), 2u);
    // The backend was installed by pointer to a local, so it must be cleared before that local
    // goes out of scope.
    platform::setInputBackend(nullptr);
}

TEST(WindowSharedDataCursor, APopupNeedsAnOpenerThatOpensPopups)
{
    EditorTree t;
    ASSERT_EQ(t.loadError, "");
    CAttrMap params;
    const std::string error = daxtest::takeText(
        t.shared->openPopup(CString("ui.view"), CString("ui:popup"), CString("popup-1"), params, CString(), false));
    // Matching a fragment leaves the surrounding wording free; an empty error fails too.
    EXPECT_NE(error.find("cannot open popups"), std::string::npos) << error;
}
