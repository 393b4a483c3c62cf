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
// A PreparedScale holds, for one display scale, the layers already scaled
// for it and those still waiting with the records that wait for them, and
// what the waiting work will cost (to decide how many threads share it).
//
// Ownership: the pool owns its pages; a PreparedImage only points at
// records. Threads: the pool is used on the main thread during the
// preparation pass; render threads read the records while tiles are drawn.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Memory/RBTree.h"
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

using PreparedLayerList = CInlineArray<PreparedLayer*, 8>;

struct PreparedScale : CDaxMemAllocator {
    double scale = 1.0;
    // Source layer -> its copy at this scale (the copy is owned by the source).
    CRBTree<const CImageLayer*, CImageLayer*> prepared;
    // Source layer -> the records waiting for it, ordered by layer address.
    CRBTree<const CImageLayer*, PreparedLayerList> pending;
    int32_t pendingCount = 0;
    // Queued since the last preparation pass: destination pixels, and
    // max(source, destination) pixels times bytes per pixel.
    int64_t pixelCost = 0;
    int64_t weightedCost = 0;
};

// Destination pixels of one axis when a side with this offset is scaled by
// factor f (the layer's own scale to the display scale).
int64_t scaledSideCost(int32_t size, int32_t offset, double f);
// Workers worth starting for the queued costs: 35 x pixel cost plus 14 x
// weighted cost, 1.25e-6 per unit, rounded half away from zero.
int32_t preparationWorkerEstimate(int64_t pixelCost, int64_t weightedCost);

} // namespace dax
