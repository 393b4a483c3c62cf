/*
 * Hands out layer records through two lists that share the next field, so a record is on either
 * the free or the in-use list. Growth adds a page and moves no record, which keeps pointers
 * already handed out valid.
 */
#include "UI/PreparedLayer.h"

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
    // Read before the reset that follows, which clears next.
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
    // The tail lets the whole in-use list join the free list in one step, without a walk.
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

} // namespace dax
