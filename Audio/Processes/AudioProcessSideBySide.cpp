/*
 * Runs copies of one process for a block, choosing the way by their dynamic type once all are
 * known to share it. Containers start their blocks and then advance through their child sequences
 * in step, handing each position back to processSideBySide, so nested copies are grouped again one
 * level down. Terminals pool their modules into batches between startBlock and finishBlock.
 * Whatever fits neither way falls back to plain process calls in copy order.
 */
#include "Audio/Processes/AudioProcessSideBySide.h"

#include "Audio/Processes/AudioProcess.h"
#include "Audio/Processes/AudioProcessTerminal.h"

#include <typeinfo>

namespace dax {

namespace {

// The static_casts in the two walkers below are valid only because this check has passed for the
// whole group.
bool sameType(CAudioProcessBase* const* procs, int32_t count)
{
    for (int32_t k = 1; k < count; ++k)
        if (typeid(*procs[k]) != typeid(*procs[0]))
            return false;
    return true;
}

void eachInTurn(CAudioProcessBase* const* procs, int32_t count)
{
    for (int32_t k = 0; k < count; ++k)
        procs[k]->process();
}

int32_t runLengthAt(CAudioProcess* container, int32_t j)
{
    CAudioProcessBase* const* next = &container->processingSequence[j];
    return next[0]->runLength(next, container->processingSequence.count - j);
}

void containersSideBySide(CAudioProcessBase* const* procs, int32_t count)
{
    CAudioProcess* started[kSideBySideMax];
    int32_t n = 0;
    // A copy whose startBlock returns false takes no further part in this block; the others keep
    // their copy order.
    for (int32_t k = 0; k < count; ++k) {
        auto* c = static_cast<CAudioProcess*>(procs[k]);
        if (c->startBlock())
            started[n++] = c;
    }
    // With fewer than two copies started there is nothing to walk in step, so started[0] surely
    // exists past this branch.
    bool inStep = n > 1;
    for (int32_t k = 1; k < n && inStep; ++k)
        inStep = started[k]->processingSequence.count == started[0]->processingSequence.count;
    if (!inStep) {
        for (int32_t k = 0; k < n; ++k)
            started[k]->runSequence();
        return;
    }
    for (int32_t j = 0; j < started[0]->processingSequence.count; ++j) {
        // A child that rebuilt its container's sequence ends the walk in
        // step: the rest runs copy by copy.
        for (int32_t k = 1; k < n; ++k) {
            if (started[k]->processingSequence.count != started[0]->processingSequence.count) {
                for (int32_t c = 0; c < n; ++c)
                    for (int32_t i = j; i < started[c]->processingSequence.count; ++i)
                        started[c]->processingSequence[i]->process();
                return;
            }
        }
        // A run that one pass computes (see CAudioProcessBase::runLength)
        // goes copy by copy when every copy has it alike.
        const int32_t length = runLengthAt(started[0], j);
        bool alike = length > 1;
        for (int32_t k = 1; k < n && alike; ++k)
            alike = runLengthAt(started[k], j) == length;
        if (alike) {
            for (int32_t k = 0; k < n; ++k)
                started[k]->processingSequence[j]->processRun(&started[k]->processingSequence[j], length);
            // The loop's increment adds the last step: a run of 3 at j = 2 covers entries 2 to 4,
            // j becomes 4 here and 5 next.
            j += length - 1;
            continue;
        }
        CAudioProcessBase* step[kSideBySideMax];
        for (int32_t k = 0; k < n; ++k)
            step[k] = started[k]->processingSequence[j];
        processSideBySide(step, n);
    }
}

void terminalsSideBySide(CAudioProcessBase* const* procs, int32_t count)
{
    CAudioProcessTerminalBase* started[kSideBySideMax];
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k) {
        auto* t = static_cast<CAudioProcessTerminalBase*>(procs[k]);
        if (t->startBlock())
            started[n++] = t;
    }
    // The modules of all copies, in copy order, in batches of a fixed size
    // (the stereo channels of the most copies walked together).
    constexpr int32_t kBatch = 2 * kSideBySideMax;
    CAudioModule* batch[kBatch];
    int32_t m = 0;
    for (int32_t k = 0; k < n; ++k) {
        CAudioProcessTerminalBase* t = started[k];
        for (int32_t i = 0; i < t->flatModules.count; ++i) {
            // The batch call goes through started[0], not through each module's owner, so the
            // owner's block length is set beforehand.
            t->flatModules[i]->blockLength = t->blockLength;
            batch[m++] = t->flatModules[i];
            if (m == kBatch) {
                started[0]->processModuleBatch(batch, m);
                m = 0;
            }
        }
    }
    // The remainder: 40 modules make one batch of 32 and one of 8. With no copy started, m is 0
    // and started[0] is not read.
    if (m > 0)
        started[0]->processModuleBatch(batch, m);
    // Delivery waits for the last batch, since one copy's modules may be spread over two.
    for (int32_t k = 0; k < n; ++k)
        started[k]->finishBlock();
}

} // namespace

void processSideBySide(CAudioProcessBase* const* procs, int32_t count)
{
    if (count > kSideBySideMax) {
        processSideBySide(procs, kSideBySideMax);
        processSideBySide(procs + kSideBySideMax, count - kSideBySideMax);
        return;
    }
    if (count < 2 || !sameType(procs, count)) {
        eachInTurn(procs, count);
        return;
    }
    // Only the plain container: a derived one may run its block otherwise.
    if (typeid(*procs[0]) == typeid(CAudioProcess)) {
        containersSideBySide(procs, count);
        return;
    }
    auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(procs[0]);
    if (terminal && terminal->batchesModules()) {
        terminalsSideBySide(procs, count);
        return;
    }
    eachInTurn(procs, count);
}

} // namespace dax
