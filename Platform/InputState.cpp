/*
 * Forwards input reads, pointer visibility and key focus requests to back ends held in two
 * separate process-wide pointers, each null until its setter installs one.
 */
#include "Platform/InputState.h"
#include "Platform/KeyFocus.h"

namespace dax::platform {

namespace {
InputBackend* g_inputBackend = nullptr;
KeyFocusBackend* g_keyFocusBackend = nullptr;
} // namespace

InputState readInputState()
{
    return g_inputBackend ? g_inputBackend->readInputState() : InputState {};
}

void setPointerVisible(bool visible)
{
    if (g_inputBackend)
        g_inputBackend->setPointerVisible(visible);
}

void setInputBackend(InputBackend* backend)
{
    g_inputBackend = backend;
}

InputBackend* inputBackend()
{
    return g_inputBackend;
}

void focusContentView(void* contentView)
{
    if (g_keyFocusBackend)
        g_keyFocusBackend->focusContentView(contentView);
}

void setKeyFocusBackend(KeyFocusBackend* backend)
{
    // Independent of the input back end: clearing one leaves the other installed.
    g_keyFocusBackend = backend;
}

} // namespace dax::platform
