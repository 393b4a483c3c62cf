#pragma once
// Child placement: the programs that lay out the children of one view area.
// Docked children (full, top, bottom, left, right) take the remaining
// rectangle in child order, each narrowing it; inline children flow in rows
// (or columns) inside what remains; overlay, window-overlay, match and
// scroller children are placed over the area, its root or another area.
// Once built, the programs follow every change of sizes, borders or scale
// through the value cells; the layout runs again only when the structure of
// the children changes (the update pass calls computeViewArea for the areas
// in the recompute queue).
//
// Threads: the user-interface thread only.
#include "UI/View/PlacementGraph.h"

namespace dax {

class CViewArea;

// The rectangle the docked children leave, as four programs.
struct RemainingRect {
    PlacementProgram x, y, width, height;
};

// Lays out the area's children: inline rows, automatic compact size, the
// count of placed children, content box, then the children by placement.
void computeViewArea(CViewArea* area);

// Releases the old inline rows and builds a record (with its four cells) for
// every run of visible inline children.
void buildInlineRows(CViewArea* area);
// Binds the compact width (height) cell to what the children need.
void computeAutoCompactWidth(CViewArea* area);
void computeAutoCompactHeight(CViewArea* area);
// Visible children placed inline, full, top, bottom, left or right.
int32_t countPlacedChildren(const CViewArea* area);
// The four content programs, with or without the inner borders.
void buildContentPrograms(CViewArea* area, bool withInnerBorders);
// Drops the placement programs of every child (their values stay) and queues
// each for re-clipping.
void detachChildPlacement(CViewArea* area);
// Places the docked children inside rect and leaves in rect what remains.
void placeDockedChildren(CViewArea* area, RemainingRect& rect);
// Places the inline rows inside rect.
void placeInlineChildren(CViewArea* area, const RemainingRect& rect);
// Places overlay, window-overlay, match and scroller children.
void placeOverlayChildren(CViewArea* area);

// Appends the count and opMaxN: the maximum of the count values before it.
void appendMaxN(PlacementProgramBuilder& builder, int32_t count);

} // namespace dax
