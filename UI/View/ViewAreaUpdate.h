#pragma once
// The update pass of a view-area tree: lays out the areas queued for
// recomputation, re-clips every area whose cells moved (reporting changed
// rectangles to its handler and queueing it for repainting), then asks the
// areas queued for notification for their compact size, and starts over
// while that work queued more.
//
// Batches: the pass takes each queue out of the layout context while it
// drains it, so work queued by handlers meanwhile lands in a new live queue.
// Handlers may create, hide and destroy areas (not the root) during the pass.
// Threads: the user-interface thread only.
#include "Core/System/ErrorChain.h"
#include "UI/View/ViewAreaUpdateHandler.h"

namespace dax {

class CViewArea;

// Runs the pass for the tree of any of its areas; the first error of a
// handler ends it (the areas still waiting go back into the live queues).
ErrorChain* updateViewAreas(CViewArea* area);

// Intersects rect with box; a rectangle thinner than 1e-5 is left alone,
// and an empty intersection keeps rect's position with a size of 0.
void intersectViewRect(ViewRect& rect, const ViewRect& box);

} // namespace dax
