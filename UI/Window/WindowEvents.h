#pragma once
// Runs a window event of the platform layer (Platform/WindowInput.h) on the
// object that owns the window, the window renderer: the arguments become an
// attribute map (integers, reals, UTF-8 texts) and the event runs by name.
// An error the handler returns is written to the log and freed; nothing
// reaches the back end.
//
// Ownership: nothing is kept. Threads: main thread only.
#include "Core/Objects/AttrMap.h"
#include "Platform/Window.h"

namespace dax {

class CObject;

// The event's arguments as an attribute map (added to out).
void windowEventArgs(const platform::WindowEvent& event, CAttrMap& out);
// Runs the event on target, with its map when it has one.
void runWindowEvent(CObject& target, const platform::WindowEvent& event);

} // namespace dax
