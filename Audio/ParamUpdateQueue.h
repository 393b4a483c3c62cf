#pragma once
// The queue that carries copies of parameter changes from the threads that
// make them to the audio thread. Each node is a self-contained copy of one
// CAudioParamUpdate: its values live in the node (8 inside, more in a pooled
// block) and its string and raw items in the node's own pool.
#include "Audio/AudioParamData.h"
#include "Audio/AudioParamStorage.h"
#include "Core/Memory/PoolAllocator.h"

#include <cstdint>

namespace dax {

class CAudioParam;

struct ParamUpdateQueueNode : CDaxMemAllocator {
    static constexpr int32_t kInlineValues = 8;

    // A copy of (parameter, update): values copied, items copied into the
    // node's pool under new ids. Built by the producer, outside every lock.
    ParamUpdateQueueNode(CAudioParam* param, const CAudioParamUpdate& u);
    ~ParamUpdateQueueNode();
    ParamUpdateQueueNode(const ParamUpdateQueueNode&) = delete;
    ParamUpdateQueueNode& operator=(const ParamUpdateQueueNode&) = delete;

    // The node seen as an update (its values and pool).
    CAudioParamUpdate asUpdate() const;
    // Floats carried per element: esize for numbers, one id for items.
    int32_t valuesPerElement() const { return dtype == kParamDataFloat ? esize : 1; }
    bool hasItems() const { return dtype == kParamDataString || dtype == kParamDataRaw; }
    // Folds u (same parameter and group) into this node; false when the
    // formats differ or a gap lies between the two. Nothing changes then.
    bool mergeFrom(const CAudioParamUpdate& u);

    CAudioParam* parameter = nullptr;
    int32_t group = 0;
    int32_t elementOffset = 0;
    int32_t elementCount = 0;
    bool isReplacing = false;
    void* source = nullptr;
    int32_t esize = 1;
    int32_t dtype = 0;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    double* values = nullptr;
    CAudioParamData* data = nullptr;
    int32_t valueCapacity = kInlineValues;
    double* valueBuffer = inlineValues;
    double inlineValues[kInlineValues];
    CAudioParamData pool;
    // The change came in a whole set of values (ParamUpdateQueue::isWholeSet).
    bool inWholeSet = false;
    ParamUpdateQueueNode* next = nullptr;

private:
    // Makes the node [start, end): elements of u where u covers them,
    // else the node's own; the node's items that are not kept are released.
    void rebuild(const CAudioParamUpdate& u, int32_t start, int32_t end, bool replacing);
    void copyItemsIn(double* dest, const double* src, int32_t count, const CAudioParamData* from);
};

struct ParamUpdateQueue : CDaxMemAllocator {
    ParamUpdateQueueNode* head = nullptr;
    ParamUpdateQueueNode* tail = nullptr;
    // A whole set of values (a program, a host's state, a preset): handed
    // to the collector's queue, its nodes are marked inWholeSet, and the
    // audio side may hand the set over to another tree instead of taking
    // it in the tree heard (CAudioParamCollector::applyQueuedUpdates).
    bool isWholeSet = false;

    bool isEmpty() const { return head == nullptr; }
    void append(ParamUpdateQueueNode* node);
    // Moves every node of other to the tail, in order; other is left empty.
    void appendAll(ParamUpdateQueue& other);
};

// Frees every node, head first; the caller frees the queue record.
void paramUpdateQueueFree(ParamUpdateQueue* queue);

// Whether a change of update u on a watcher of (group, element) raises it,
// and the group mask it writes.
bool paramWatcherMatches(int32_t watchGroup, int32_t watchElement, const CAudioParamUpdate& u);
uint32_t paramWatcherMaskFor(int32_t group);

} // namespace dax
