#include "Other/TileCompose.h"

#include "Platform/SpinLock.h"

namespace dax {

namespace {

// The copies of one composition. Sets wait in a pool and go to whichever
// thread composes next, the last one returned first: a thread drawing tile
// after tile keeps getting the set it just used, still in its cache, where a
// set per tile would be cold in every tile of a frame. The pool grows to as
// many sets as threads ever composed at once; the sets are freed at exit.
struct ScratchSet : CDaxMemAllocator {
    CLinearBitmap bitmaps[3];
    ScratchSet* next = nullptr;
};

class ScratchPool {
public:
    ~ScratchPool()
    {
        while (ScratchSet* set = head) {
            head = set->next;
            delete set;
        }
    }
    ScratchSet* take()
    {
        lock.lock();
        ScratchSet* set = head;
        if (set)
            head = set->next;
        lock.unlock();
        return set ? set : new ScratchSet;
    }
    void give(ScratchSet* set)
    {
        lock.lock();
        set->next = head;
        head = set;
        lock.unlock();
    }

private:
    platform::SpinLock lock;
    ScratchSet* head = nullptr;
};

ScratchPool& scratchPool()
{
    static ScratchPool pool;
    return pool;
}

} // namespace

void composeViewInTile(
    RenderTile& tile, double opacity, double morph, TileDrawLook draw, void* context, TileDrawOverlay overlay)
{
    CLinearBitmap* base = tile.target;
    if (!base)
        return;
    const IntRect clip = tile.clip;
    const bool faded = opacity < 0.99;
    // Good for this view only: whatever it draws inside (views of its own)
    // lies over its own pixels.
    const CLinearBitmap* under = tile.underPixels;
    tile.underPixels = nullptr;
    if (!faded && morph < 0.0) {
        draw(context, tile, TileLook::current);
        if (overlay)
            overlay(context, tile);
        return;
    }
    if (faded && morph < 0.0 && !overlay && under) {
        draw(context, tile, TileLook::current);
        base->fadeOver(*under, clip, opacity);
        return;
    }
    ScratchSet* set = scratchPool().take();
    CLinearBitmap* scratch = set->bitmaps;
    if (faded) {
        scratch[0].copyRect(*base, clip);
        tile.target = &scratch[0];
    }
    CLinearBitmap* cur = tile.target;
    if (morph >= 0.0) {
        scratch[1].copyRect(*cur, clip);
        tile.target = &scratch[1];
        if (1.0 - morph > 0.01) {
            draw(context, tile, TileLook::current);
            cur->blendRect(scratch[1], clip, 1.0 - morph);
        }
        scratch[2].copyRect(*cur, clip);
        tile.target = &scratch[2];
        if (morph > 0.01) {
            draw(context, tile, TileLook::target);
            cur->blendRect(scratch[2], clip, morph);
        }
    } else {
        draw(context, tile, TileLook::current);
    }
    tile.target = base;
    if (overlay)
        overlay(context, tile);
    if (faded)
        base->blendRect(scratch[0], clip, opacity);
    scratchPool().give(set);
}

} // namespace dax
