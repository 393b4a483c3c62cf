#pragma once
// The headless input back ends: the input state is whatever the test set,
// pointer visibility changes and key-focus requests are recorded in order.
//
// Ownership: the caller owns them and installs them with setInputBackend()
// and setKeyFocusBackend(). Threads: main thread only.
#include "Platform/InputState.h"
#include "Platform/KeyFocus.h"

#include <vector>

namespace dax::platform {

class HeadlessInput : public InputBackend {
public:
    InputState readInputState() override { return state; }
    void setPointerVisible(bool visible) override { visibilityCalls.push_back(visible); }

    InputState state;
    std::vector<bool> visibilityCalls; // false: hidden, true: shown
};

class HeadlessKeyFocus : public KeyFocusBackend {
public:
    void focusContentView(void* contentView) override { focusCalls.push_back(contentView); }

    std::vector<void*> focusCalls;
};

} // namespace dax::platform
