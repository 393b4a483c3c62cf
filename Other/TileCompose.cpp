#include "Other/TileCompose.h"

namespace dax {

void composeViewInTile(
    RenderTile& tile, double opacity, double morph, TileDrawLook draw, void* context, TileDrawOverlay overlay)
{
    CLinearBitmap* base = tile.target;
    if (!base)
        return;
    const IntRect clip = tile.clip;
    const bool faded = opacity < 0.99;
    if (faded) {
        tile.scratch[0].copyRect(*base, clip);
        tile.target = &tile.scratch[0];
    }
    CLinearBitmap* cur = tile.target;
    if (morph >= 0.0) {
        tile.scratch[1].copyRect(*cur, clip);
        tile.target = &tile.scratch[1];
        if (1.0 - morph > 0.01) {
            draw(context, tile, TileLook::current);
            cur->blendRect(tile.scratch[1], clip, 1.0 - morph);
        }
        tile.scratch[2].copyRect(*cur, clip);
        tile.target = &tile.scratch[2];
        if (morph > 0.01) {
            draw(context, tile, TileLook::target);
            cur->blendRect(tile.scratch[2], clip, morph);
        }
    } else {
        draw(context, tile, TileLook::current);
    }
    tile.target = base;
    if (overlay)
        overlay(context, tile);
    if (faded)
        base->blendRect(tile.scratch[0], clip, opacity);
}

} // namespace dax
