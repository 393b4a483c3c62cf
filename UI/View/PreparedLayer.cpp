/*
 * Hands out layer records from pages threaded onto a free list, and estimates the cost of scaling
 * work. Records move to an in-use list as they are taken and return together, so pointers from
 * before a recycle may later show reset, reused records.
 */
#include "UI/View/PreparedLayer.h"

#include <cmath>

namespace dax {

PreparedLayerPool::~PreparedLayerPool()
{
    for (PreparedLayer* page : pages)
        delete[] page;
}

void PreparedLayerPool::grow()
{
    auto* page = new PreparedLayer[kPageRecords];
    pages.append(page);
    capacity = pages.count * kPageRecords;
    // Pushed in index order: the last record ends on top.
    for (int32_t i = 0; i < kPageRecords; ++i) {
        page[i].next = freeHead;
        freeHead = &page[i];
    }
}

PreparedLayer* PreparedLayerPool::take()
{
    if (!freeHead)
        grow();
    PreparedLayer* record = freeHead;
    freeHead = record->next;
    *record = PreparedLayer {};
    record->next = usedHead;
    usedHead = record;
    if (!usedTail)
        usedTail = record;
    return record;
}

void PreparedLayerPool::recycle()
{
    if (!usedHead)
        return;
    // The tail's link joins the two lists, so no walk over the records is needed.
    usedTail->next = freeHead;
    freeHead = usedHead;
    usedHead = nullptr;
    usedTail = nullptr;
}

int32_t PreparedLayerPool::inUseCount() const
{
    int32_t n = 0;
    for (const PreparedLayer* r = usedHead; r; r = r->next)
        ++n;
    return n;
}

int64_t scaledSideCost(int32_t size, int32_t offset, double f)
{
    // For size 10, offset 3 and f 0.5, the offset floors to 1 destination pixel, or 2 source
    // units; 11 units remain, 5.5 scaled, so 6 pixels.
    const double units = std::trunc(128.0 * f * (double(size + offset) - std::floor(f * offset) / f));
    return int64_t(std::ceil(units / 128.0));
}

int32_t preparationWorkerEstimate(int64_t pixelCost, int64_t weightedCost)
{
    const double k = (35.0 * double(pixelCost) + 14.0 * double(weightedCost)) * 1.25e-6;
    // A huge queue needs no more workers than any pool has.
    return k >= 1e6 ? 1000000 : int32_t(std::round(k));
}

} // namespace dax
