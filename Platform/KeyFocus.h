#pragma once
// Keyboard focus between the editor's windows: asks the platform to route
// key events to the content view of one window (what makes it the first
// responder of its window). The handle is the back end's own content view
// handle. With no back end installed the request is ignored; the headless
// back end records it.
//
// Ownership: the caller owns the back end it installs. Threads: main thread.

namespace dax::platform {

class KeyFocusBackend {
public:
    virtual ~KeyFocusBackend() = default;
    virtual void focusContentView(void* contentView) = 0;
};

void focusContentView(void* contentView);
void setKeyFocusBackend(KeyFocusBackend* backend);

} // namespace dax::platform
