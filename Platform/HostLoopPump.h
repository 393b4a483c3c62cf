#pragma once
// Runs the main-thread loop (posted calls, bridge posts and its timers)
// through a host's run loop: the loop's wake writes an eventfd, and a timerfd
// is armed at the loop's next timer deadline; the host watches both and calls
// back on its main thread, where the pump runs the loop's pending work.
//
// Several editors may give their host loops at once; the pump lives in the
// first one still attached and moves to the next when that one leaves.
//
// Ownership: one process-wide pump; host loops are not owned. Threads:
// attach and detach on the main thread; the wake from any thread.
#include "Platform/HostLoop.h"

namespace dax::platform {

// Makes the host loop (one more user of it) carry the main-thread loop; the
// calling thread becomes the loop thread. False when the descriptors cannot
// be made or the host refuses them.
bool attachMainLoopToHost(HostLoop* loop);
// One user of the host loop leaves; with no users left the loop returns to
// the headless mode.
void detachMainLoopFromHost(HostLoop* loop);
// The host loop that carries the main-thread loop now, or null.
HostLoop* mainLoopHost();
// The period (seconds) of the timer whose ticks wake the host for all the
// loop's timers: the editor's frames, so that an idle editor wakes its host
// once a frame and not once per timer of its own. 0 (the start): each timer
// wakes the host when it falls due.
void setMainLoopBeat(double seconds);

} // namespace dax::platform
