#pragma once
// The system's input state as the editor reads it: where the pointer is, which
// of its buttons are down and which modifier keys are held, plus showing and
// hiding the pointer. Ctrl is the command modifier and Alt the option
// modifier; a right button is only ever the right button.
//
// A back end supplies the state; with none installed the pointer rests at
// (0, 0) with nothing pressed and visibility requests are ignored. Tests
// install the headless back end (Platform/Headless/HeadlessInput.h) and set
// the state by hand.
//
// Ownership: the caller owns the back end it installs and keeps it alive
// while installed. Threads: main thread only.
#include <cstdint>

namespace dax::platform {

struct InputState {
    double x = 0.0; // pointer position, global points, origin top-left
    double y = 0.0;
    bool isButtonLeft = false;
    bool isButtonRight = false;
    bool isAlt = false;
    bool isCtrl = false;
    bool isShift = false;
};

class InputBackend {
public:
    virtual ~InputBackend() = default;
    virtual InputState readInputState() = 0;
    // Shows or hides the system pointer (one call per change of visibility).
    virtual void setPointerVisible(bool visible) = 0;
};

// The current state from the installed back end.
InputState readInputState();
void setPointerVisible(bool visible);

// Installs a back end (not owned); null returns to the resting state.
void setInputBackend(InputBackend* backend);
InputBackend* inputBackend();

} // namespace dax::platform
