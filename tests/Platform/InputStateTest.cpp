// The input state and pointer visibility reach the installed back end; with
// none the pointer rests at the origin with nothing pressed.
#include "Platform/Headless/HeadlessInput.h"

#include <gtest/gtest.h>

using namespace dax::platform;

TEST(InputState, HeadlessStateAndRecordedCalls)
{
    setInputBackend(nullptr);
    setPointerVisible(false); // ignored without a back end
    InputState rest = readInputState();
    EXPECT_EQ(rest.x, 0.0);
    EXPECT_FALSE(rest.isButtonLeft || rest.isButtonRight || rest.isAlt || rest.isCtrl || rest.isShift);

    HeadlessInput input;
    input.state.x = 12.5;
    input.state.isCtrl = true;
    setInputBackend(&input);
    EXPECT_EQ(inputBackend(), &input);
    EXPECT_EQ(readInputState().x, 12.5);
    EXPECT_TRUE(readInputState().isCtrl);
    setPointerVisible(false);
    setPointerVisible(true);
    EXPECT_EQ(input.visibilityCalls, (std::vector<bool> {false, true}));
    setInputBackend(nullptr);

    HeadlessKeyFocus focus;
    int view = 0;
    focusContentView(&view); // ignored without a back end
    setKeyFocusBackend(&focus);
    focusContentView(&view);
    setKeyFocusBackend(nullptr);
    EXPECT_EQ(focus.focusCalls, (std::vector<void*> {&view}));
}
