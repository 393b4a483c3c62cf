#pragma once
// Runs copies of one process side by side for a block: the bands of a
// multiband process are copies of one definition, and a module whose work
// per sample is a long chain of dependent steps (the saturator) runs several
// channels at once far faster than one after another. processSideBySide
// walks the copies' trees in step: containers of the plain kind start their
// block one after another and then run their sequences child by child
// across all copies; terminals whose modules can run together (see
// CAudioProcessTerminalBase::processModuleBatch) gather their inputs, hand
// all their modules to one batch and deliver in copy order; anything else
// runs its own process in copy order. What each copy computes is unchanged.
//
// Threads: the audio thread, inside the owner's process. Nothing is
// allocated; the copies' lists live on the stack.
#include <cstdint>

namespace dax {

class CAudioProcessBase;

// At most this many copies are walked together (callers pass groups).
constexpr int32_t kSideBySideMax = 16;

// Runs the count processes (at most kSideBySideMax) for the current block as
// their process calls in order would.
void processSideBySide(CAudioProcessBase* const* procs, int32_t count);

} // namespace dax
