#pragma once
// Prepared images: what a view asks for before a frame is drawn and draws
// afterwards. A PreparedLayer is one image layer made ready for the display
// scale and coloured through a colour table; a PreparedImage is the list of
// a view's prepared layers for one image, with its displayed size.
//
// The layers come from a pool of the window (PreparedLayerPool, kept in the
// window shared data): pages of 2048 records that only grow; the records in
// use are handed back as a whole after every frame, never one by one.
//
// Ownership: the pool owns its pages; a PreparedImage only points at
// records. Threads: the pool is used on the main thread during the
// preparation pass; render threads read the records while tiles are drawn.
#include "Core/InlineArray.h"
#include "Core/PoolAllocator.h"
#include "Other/LinearBitmap.h"

namespace dax {

class CColor;
class CImageLayer;

struct PreparedLayer {
    LayerDrawOp op; // ready to draw once the request is complete
    PreparedLayer* next = nullptr; // free list or in-use list
    // The request: which layer, through which colours, how opaque.
    const CImageLayer* layer = nullptr;
    const CColor* color = nullptr;
    bool opacityIsFinal = false;
    double opacity = 0.0;
    double scale = 1.0;
    bool isReady = false;
};

struct PreparedImage {
    int32_t width = 0, height = 0; // displayed size in window pixels
    CInlineArray<PreparedLayer*, 8> layers;
    int32_t count = 0; // 0: nothing to draw
};

class PreparedLayerPool : public CDaxMemAllocator {
public:
    static constexpr int32_t kPageRecords = 2048;

    PreparedLayerPool() = default;
    PreparedLayerPool(const PreparedLayerPool&) = delete;
    PreparedLayerPool& operator=(const PreparedLayerPool&) = delete;
    ~PreparedLayerPool();

    // A record from the free list (the pool grows by one page when it is
    // empty), put at the head of the in-use list.
    PreparedLayer* take();
    // Every record in use goes back to the free list.
    void recycle();
    int32_t inUseCount() const;

    CInlineArray<PreparedLayer*, 8> pages;
    int32_t capacity = 0; // pages x kPageRecords
    PreparedLayer* freeHead = nullptr;
    PreparedLayer* usedHead = nullptr;
    PreparedLayer* usedTail = nullptr;

private:
    void grow();
};

} // namespace dax
