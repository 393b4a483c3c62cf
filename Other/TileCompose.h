#pragma once
// How one view is put into one render tile around its own drawing: at an
// opacity below 0.99 the view draws into a copy of what lies below it
// (copy 0), which is then blended back at the opacity; during a state
// cross-fade it draws once per look, each into a copy of the current result
// (copy 1 for the current look, copy 2 for the target look), blended
// in with weights 1 - m and m. A look whose weight is 0.01 or less is not
// drawn. Both combine: the cross-fade is composed inside the opacity copy.
// Where the tile names the pixels its target holds below the view
// (tile.underPixels), a translucent view without cross-fade or overlay
// draws on the target itself, which is then faded towards those pixels:
// the same bytes, one copy fewer.
//
// The callback draws the view's content for one look into tile.target,
// within tile.clip; it gets its colour state per call, so nothing shared is
// written while tiles are drawn on several threads.
//
// The copies are bitmaps of the tile's size from a process-wide pool of
// scratch sets, one set per composing thread at a time.
//
// Threads: the render thread that owns the tile; any number of threads may
// compose at once. Allocates nothing once the pool has a set, at the tiles'
// size, for each thread that composes at the same time.
#include "Other/SectorMap.h"

namespace dax {

enum class TileLook : int32_t { current = 0, target = 1 };
using TileDrawLook = void (*)(void* context, RenderTile& tile, TileLook look);

// Drawn on the tile's own bitmap after the content, before a translucent
// view's copy is blended back (a debug overlay).
using TileDrawOverlay = void (*)(void* context, RenderTile& tile);

// morph < 0: no cross-fade; else the morph position 0 (current) .. 1 (target).
void composeViewInTile(RenderTile& tile, double opacity, double morph, TileDrawLook draw, void* context,
    TileDrawOverlay overlay = nullptr);

} // namespace dax
