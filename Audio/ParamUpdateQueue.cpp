/*
 * Copies parameter updates into self-contained nodes, folds overlapping or touching updates into
 * one node, and chains nodes in arrival order. The constructor and rebuild both bring items in
 * through copyItemsIn, so the ids in a node refer to its own pool, and asUpdate hands out the two
 * together. mergeFrom only chooses the resulting range and rebuild produces it. Nothing here takes
 * a lock, so callers must keep other threads away from a node or queue while it changes.
 */
#include "Audio/ParamUpdateQueue.h"

#include <algorithm>
#include <cstring>

namespace dax {

namespace {

// A pool with no items, for updates that carry ids without one.
const CAudioParamData& emptyPool()
{
    static const CAudioParamData pool;
    return pool;
}

} // namespace

ParamUpdateQueueNode::ParamUpdateQueueNode(CAudioParam* param, const CAudioParamUpdate& u)
    : parameter(param), group(u.group), elementOffset(u.elementOffset), elementCount(u.elementCount),
      isReplacing(u.isReplacing), source(u.source), esize(u.esize), dtype(u.dtype),
      isSingleGroup(u.isSingleGroup), isSingleElement(u.isSingleElement)
{
    data = &pool;
    if (elementCount < 0)
        elementCount = 0;
    const int32_t n = elementCount * valuesPerElement();
    // Three float elements of esize 4 carry 12 values and need a pooled block; two carry 8 and
    // stay inline.
    if (n > kInlineValues) {
        valueBuffer = static_cast<double*>(poolAlloc(size_t(n) * sizeof(double)));
        valueCapacity = n;
    }
    // An empty update leaves values null, while one with a count but no values becomes zeros, so
    // every counted element can be read.
    if (elementCount < 1 || !u.values) {
        values = elementCount < 1 ? nullptr : valueBuffer;
        if (values)
            std::fill(values, values + n, 0.0);
        return;
    }
    values = valueBuffer;
    if (hasItems())
        copyItemsIn(values, u.values, elementCount, u.data);
    else
        std::memcpy(values, u.values, size_t(n) * sizeof(double));
}

ParamUpdateQueueNode::~ParamUpdateQueueNode()
{
    // valueBuffer points either at the inline array, which must not be freed, or at a block this
    // node owns.
    if (valueBuffer != inlineValues)
        freePoolBlock(valueBuffer);
}

void ParamUpdateQueueNode::copyItemsIn(double* dest, const double* src, int32_t count, const CAudioParamData* from)
{
    const CAudioParamData& source = from ? *from : emptyPool();
    // An id means something only in the pool that issued it, so each item is copied and the new id
    // stored in its place.
    for (int32_t i = 0; i < count; ++i)
        dest[i] = double(pool.addCopy(paramValueToId(src[i]), source, dtype));
}

// The result borrows the node's values and pool, so it must not be used after the node is merged
// into or deleted.
CAudioParamUpdate ParamUpdateQueueNode::asUpdate() const
{
    CAudioParamUpdate u;
    u.group = group;
    u.elementOffset = elementOffset;
    u.elementCount = elementCount;
    u.isReplacing = isReplacing;
    u.source = source;
    u.esize = esize;
    u.dtype = dtype;
    u.isSingleGroup = isSingleGroup;
    u.isSingleElement = isSingleElement;
    u.values = elementCount > 0 ? values : nullptr;
    u.data = data;
    return u;
}

bool ParamUpdateQueueNode::mergeFrom(const CAudioParamUpdate& u)
{
    // The format and range tests come first, so a merge never stops half-way.
    if (u.esize != esize || u.dtype != dtype || u.isSingleGroup != isSingleGroup ||
        u.isSingleElement != isSingleElement)
        return false;
    // Ranges are half-open: a node [0, 4) joins an update [4, 6) into [0, 6), but [5, 6) would
    // leave a gap.
    const int32_t ns = elementOffset, ne = elementOffset + elementCount;
    const int32_t us = u.elementOffset, ue = u.elementOffset + std::max(u.elementCount, 0);
    if (ns < us) {
        if (ne < us)
            return false;
        // A replacing update cuts off what lies past its end: node [0, 8) with update [2, 4)
        // becomes [0, 4).
        if (u.isReplacing)
            rebuild(u, ns, ue, true);
        else
            rebuild(u, ns, std::max(ne, ue), isReplacing);
        return true;
    }
    // Starting at or before the node, a replacing update leaves none of its elements, so a gap
    // does not matter here.
    if (u.isReplacing) {
        rebuild(u, us, ue, true);
        return true;
    }
    if (ue < ns)
        return false;
    if (ue < ne)
        rebuild(u, us, ne, isReplacing);
    else
        rebuild(u, us, ue, isReplacing);
    return true;
}

void ParamUpdateQueueNode::rebuild(const CAudioParamUpdate& u, int32_t start, int32_t end, bool replacing)
{
    const int32_t vpe = valuesPerElement();
    const int32_t count = end - start;
    const int32_t n = count * vpe;
    double local[kInlineValues];
    // Built apart from the old values, which are still being read and may shift when the start
    // moves.
    double* out = n <= kInlineValues ? local : static_cast<double*>(poolAlloc(size_t(n) * sizeof(double)));
    const int32_t ns = elementOffset, ne = elementOffset + elementCount;
    const int32_t us = u.elementOffset, ue = u.elementOffset + std::max(u.elementCount, 0);

    // The node's items that the result does not keep go first.
    if (hasItems())
        for (int32_t p = ns; p < ne; ++p)
            if ((p >= us && p < ue) || p < start || p >= end)
                pool.remove(paramValueToId(values[p - ns]));

    // The update wins where both overlap: from node [0, 4) and update [2, 6), elements 0 and 1 are
    // the node's, 2 to 5 the update's.
    for (int32_t p = start; p < end; ++p) {
        double* dest = out + size_t(p - start) * size_t(vpe);
        if (p >= us && p < ue) {
            if (!u.values)
                std::fill(dest, dest + vpe, 0.0);
            else if (hasItems())
                copyItemsIn(dest, u.values + (p - us), 1, u.data);
            else
                std::memcpy(dest, u.values + size_t(p - us) * size_t(vpe), size_t(vpe) * sizeof(double));
        } else {
            // Inside the node's own range: the merge cases leave no gap.
            std::memcpy(dest, values + size_t(p - ns) * size_t(vpe), size_t(vpe) * sizeof(double));
        }
    }

    if (out == local) {
        if (valueBuffer != inlineValues) {
            freePoolBlock(valueBuffer);
            valueBuffer = inlineValues;
            valueCapacity = kInlineValues;
        }
        std::memcpy(inlineValues, local, size_t(n) * sizeof(double));
    } else {
        // The old block can go only now, after the loop has read the kept elements from it; the
        // node then owns the new one.
        if (valueBuffer != inlineValues)
            freePoolBlock(valueBuffer);
        valueBuffer = out;
        valueCapacity = n;
    }
    elementOffset = start;
    elementCount = count;
    values = count > 0 ? valueBuffer : nullptr;
    isReplacing = replacing;
}

void ParamUpdateQueue::append(ParamUpdateQueueNode* node)
{
    node->next = nullptr;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
}

// Splices the whole chain in constant time; clearing other's ends leaves each node with a single
// owning queue.
void ParamUpdateQueue::appendAll(ParamUpdateQueue& other)
{
    if (!other.head)
        return;
    if (tail)
        tail->next = other.head;
    else
        head = other.head;
    tail = other.tail;
    other.head = other.tail = nullptr;
}

void paramUpdateQueueFree(ParamUpdateQueue* queue)
{
    if (!queue)
        return;
    ParamUpdateQueueNode* n = queue->head;
    while (n) {
        // Read before the delete, which takes the link with it.
        ParamUpdateQueueNode* next = n->next;
        delete n;
        n = next;
    }
    queue->head = queue->tail = nullptr;
}

bool paramWatcherMatches(int32_t watchGroup, int32_t watchElement, const CAudioParamUpdate& u)
{
    if (u.group == kParamGroupRedefine)
        return true;
    // -1 watches every group, and group 0 of a single-group parameter counts for whichever group
    // is watched.
    const bool groupOk = watchGroup == u.group || watchGroup == -1 || (u.isSingleGroup && u.group == 0);
    if (!groupOk)
        return false;
    // With offset 4 and count 2, a plain update reaches watchers of elements 4 and 5; a replacing
    // one reaches 4 and everything above.
    return watchElement == -1 || (u.isSingleElement && u.elementOffset == 0) ||
           (watchElement >= u.elementOffset && (u.isReplacing || watchElement < u.elementOffset + u.elementCount));
}

uint32_t paramWatcherMaskFor(int32_t group)
{
    if (group == kParamGroupRedefine)
        return 0xFFFFFFFFu;
    // A 32-bit mask has bits for groups 0 to 31 only; a later group must
    // not raise the bit of another one.
    return group >= 0 && group < 32 ? uint32_t(1) << group : 0u;
}

} // namespace dax
