// The per-block input work of every process: the input plan, the update
// step, delay compensation, mixing, forwarding and releasing.
#include "Audio/Processes/AudioProcessBase.h"
#include "Audio/Processes/AudioProcess.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/BlockArith.h"

#include <algorithm>
#include <cstring>

namespace dax {

namespace {

constexpr int32_t kTimerChunk = 32;
// Latency compensation: ring blocks of this many samples, crossfades of 15 ms.
constexpr int32_t kCompBlockSize = 1024;
constexpr double kCompFadeSeconds = 0.015;

// out = the blocks combined (sum or maximum); count 1 to 4.
void combine(double* const* in, int32_t count, bool useMax, double* out, int32_t n)
{
    // The default case stands for exactly four blocks, so callers must not pass more; the mixer
    // folds its blocks before it would hold a fifth.
    const BlockArithSet& set = blockArith();
    switch (count) {
    case 1:
        std::memcpy(out, in[0], size_t(n) * sizeof(double));
        break;
    case 2:
        useMax ? set.max2(in[0], in[1], out, n) : set.sum2(in[0], in[1], out, n);
        break;
    case 3:
        useMax ? set.max3(in[0], in[1], in[2], out, n) : set.sum3(in[0], in[1], in[2], out, n);
        break;
    default:
        useMax ? set.max4(in[0], in[1], in[2], in[3], out, n) : set.sum4(in[0], in[1], in[2], in[3], out, n);
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The mixer

void InputMixer::begin(AudioPoolRow* poolRow, int32_t blockLength, InputComboMode comboMode)
{
    // One mixer serves several channels in turn, so all of its state is set anew here.
    row = poolRow;
    length = blockLength;
    mode = comboMode;
    pendingCount = 0;
    inputCount = 0;
    partial = false;
}

// Holds up to three blocks and folds them with the fourth into one. With six inputs a to f, d
// triggers the fold to abcd, then e and f wait beside it, and finish combines the three. The added
// blocks are borrowed and must stay alive until finish.
void InputMixer::add(double* block)
{
    ++inputCount;
    if (pendingCount < 3) {
        pending[pendingCount++] = block;
        return;
    }
    double* in[4] = {pending[0], pending[1], pending[2], block};
    double* out = allocSampleBlock(row, length);
    combine(in, 4, mode == InputComboMode::kMax, out, length);
    // Only pending[0] can be a block the mixer allocated, and only after an earlier fold. The
    // inputs still belong to their slots and must not be released here.
    if (partial)
        releaseRefBlock(pending[0]);
    pending[0] = out;
    pendingCount = 1;
    partial = true;
}

// The caller receives one reference to the result, or null if nothing was added. Begin must be
// called before the mixer is used again.
double* InputMixer::finish()
{
    if (pendingCount == 0)
        return nullptr;
    double* out;
    // Folds under the average mode are plain sums, so the division is left to the end and uses the
    // number of inputs, not of pending blocks. Five inputs leave a sum of four and one more block:
    // these are added and multiplied by 1/5.
    if (mode == InputComboMode::kAvg) {
        out = allocSampleBlock(row, length);
        if (pendingCount == 1)
            blockArith().scale(pending[0], 1.0 / double(inputCount), out, length);
        else {
            combine(pending, pendingCount, false, out, length);
            const double factor = 1.0 / double(inputCount);
            for (int32_t i = 0; i < length; ++i)
                out[i] *= factor;
        }
    } else if (pendingCount == 1) {
        // A single input is shared, a folded result handed over as it is.
        if (!partial)
            retainRefBlock(pending[0]);
        pendingCount = 0;
        return pending[0];
    } else {
        out = allocSampleBlock(row, length);
        combine(pending, pendingCount, mode == InputComboMode::kMax, out, length);
    }
    if (partial)
        releaseRefBlock(pending[0]);
    pendingCount = 0;
    partial = false;
    return out;
}

// ---------------------------------------------------------------------------
// The plan

bool CAudioProcessBase::prepareProcessInputs()
{
    // prepareInputsAhead calls this only while the counter is above zero, so clearing it marks the
    // changes so far as taken.
    changeCounter = 0;
    const double oldRate = inputSampleRate;
    const int32_t oldLatency = maxInputLatency;
    int32_t maxLatency = 0;
    mergeList = nullptr;
    mergePtrs.count = 0;
    bool changed = false;
    bool rateTaken = false;

    for (int32_t p = 0; p < ports.count; ++p) {
        ProcessPort* port = ports[p];
        // Port 0 stays even when it is empty. Another port goes once it has neither inputs nor
        // through links; the index steps back because the next port moves into its place.
        if (port->number != 0 && port->inputs.count == 0 && port->throughLinks.count == 0) {
            delete port;
            ports.removeAt(p--);
            changed = true;
            continue;
        }
        // The slots of every kind (0..15), in record order.
        int32_t counts[kMaxPortChannels] = {};
        ChannelDesc* first[kMaxPortChannels] = {};
        for (int32_t r = 0; r < port->inputs.count; ++r) {
            PortInput* record = port->inputs[r];
            // The first record found across the ports sets the rate for the whole process. With no
            // records the previous rate stays.
            if (!rateTaken) {
                inputSampleRate = record->sampleRate;
                rateTaken = true;
            }
            for (int32_t i = 0; i < record->channelCount; ++i) {
                ChannelDesc* slot = &record->slots[i];
                // A slot whose source port differs from its record's takes no part: it adds no
                // latency, channel or merge input. The same test is repeated below and in the
                // delay setup and must agree in all three places.
                if (slot->sourcePort != record->sourcePort)
                    continue;
                maxLatency = std::max(maxLatency, slot->latency);
                const int32_t kind = slot->code & 15;
                if (counts[kind]++ == 0)
                    first[kind] = slot;
            }
        }
        int32_t c = 0;
        // Channels come out in rising order of kind, whatever the order of the slots. Slots of
        // kinds 3, 0 and 3 give channel 0 with kind 0 and one input, and channel 1 with kind 3 and
        // two inputs to merge.
        for (int32_t kind = 0; kind < kMaxPortChannels; ++kind) {
            if (counts[kind] == 0)
                continue;
            ChannelDesc& channel = port->channels[c];
            if (channel.code != kind || channel.group != first[kind]->group) {
                ++port->formatChangeCounter;
                changed = true;
            }
            // A channel that merged before may hold a mixed block of its own. It is released while
            // the old merge count still tells that the block belongs to the channel.
            if (channel.mergeCount >= 2 && channel.block) {
                releaseRefBlock(channel.block);
                channel.block = nullptr;
            }
            channel.code = kind;
            channel.group = first[kind]->group;
            channel.mergeCount = counts[kind];
            if (counts[kind] == 1) {
                // A single input needs no mixing, so the channel reads the sender's slot directly
                // and its block is released with that slot.
                port->channelPtrs[c] = first[kind];
            } else {
                port->channelPtrs[c] = &channel;
                // The list grows at its head while mergePtrs grows at its end. mixMerged depends
                // on this: it walks the list forwards and takes the slot runs from the back.
                channel.nextMerged = mergeList;
                mergeList = &channel;
                // Slots of different kinds are mixed within the records, so a second walk puts
                // those of this kind side by side in mergePtrs, exactly mergeCount of them.
                for (int32_t r = 0; r < port->inputs.count; ++r) {
                    PortInput* record = port->inputs[r];
                    for (int32_t i = 0; i < record->channelCount; ++i) {
                        ChannelDesc* slot = &record->slots[i];
                        if (slot->sourcePort == record->sourcePort && (slot->code & 15) == kind)
                            mergePtrs.append(slot);
                    }
                }
            }
            ++c;
        }
        if (c != port->channelCount) {
            for (int32_t k = c; k < kMaxPortChannels; ++k) {
                port->channels[k].code = -1;
                port->channels[k].mergeCount = 0;
                port->channelPtrs[k] = nullptr;
            }
            port->channelCount = c;
            ++port->formatChangeCounter;
            changed = true;
        }
    }

    maxInputLatency = maxLatency;
    const bool latencyChanged = maxLatency != oldLatency;
    const bool rateChanged = inputSampleRate != oldRate;
    bool passed = false;
    for (int32_t p = 0; p < ports.count; ++p) {
        ProcessPort* port = ports[p];
        // After delay compensation each input is as late as the latest one, so every channel
        // carries the maximum over all ports, not only over its own.
        for (int32_t i = 0; i < port->channelCount; ++i)
            port->channels[i].latency = maxLatency;
        // Receivers on through links hear of a format only when something they depend on changed:
        // the latency, the rate or this port's channels.
        if (!latencyChanged && !rateChanged && port->formatChangeCounter <= 0)
            continue;
        for (int32_t t = 0; t < port->throughLinks.count; ++t)
            updateInputFormat(port->throughLinks[t].record, port->channels, port->channelCount, inputSampleRate);
        port->formatChangeCounter = 0;
        passed = true;
    }
    if (passed) {
        // The flat list is made anew for all ports, not only for those just passed on, so that
        // forwardThrough can run over it without visiting the ports.
        throughList.count = 0;
        for (int32_t p = 0; p < ports.count; ++p)
            for (int32_t t = 0; t < ports[p]->throughLinks.count; ++t)
                throughList.append(ThroughEntry {ports[p], ports[p]->throughLinks[t].record});
    }
    updateDelayCompensation(rateChanged);
    // A false result means the plan kept its format, and prepareInputsAhead then asks for no full
    // update.
    return changed || rateChanged || latencyChanged;
}

void CAudioProcessBase::updateDelayCompensation(bool rebuild)
{
    delayList.count = 0;
    // At 48000 samples a second the fade is 720 samples. The length depends on the rate, which is
    // why a changed rate rebuilds the delay lines instead of clearing them.
    const int32_t fade = int32_t(paramRound(kCompFadeSeconds * inputSampleRate));
    const bool fillFromFirst = definition && definition->isCompInput;
    for (int32_t p = 0; p < ports.count; ++p) {
        ProcessPort* port = ports[p];
        for (int32_t r = 0; r < port->inputs.count; ++r) {
            PortInput* record = port->inputs[r];
            int32_t used = 0;
            for (int32_t i = 0; i < record->channelCount; ++i) {
                ChannelDesc* slot = &record->slots[i];
                // An input already as late as the latest needs no delay and is left out of
                // delayList.
                if (slot->sourcePort != record->sourcePort || slot->latency == maxInputLatency)
                    continue;
                if (used == record->delays.count)
                    record->delays.append(nullptr);
                // Entries are reused by position within the record. If the position now serves
                // another kind or group, the line is cleared so that samples of the former channel
                // do not come out in the new one.
                DelayCompEntry*& entry = record->delays[used++];
                if (!entry || rebuild) {
                    delete entry;
                    entry = new DelayCompEntry();
                    initDelayLine(entry->line, poolRow, kCompBlockSize, fade, fillFromFirst, fade);
                } else if (entry->kind != (slot->code & 15) || entry->group != slot->group) {
                    clearDelayLine(entry->line);
                }
                entry->kind = slot->code & 15;
                entry->group = slot->group;
                entry->slot = slot;
                // With a largest latency of 256 samples, a slot at 64 is delayed by 192.
                setDelayTap(entry->line.mainTap, maxInputLatency - slot->latency, 0.5);
                delayList.append(entry);
            }
            // Entries beyond those used are deleted. delayList was emptied at the start, so it
            // holds no pointer to them.
            for (int32_t k = used; k < record->delays.count; ++k)
                delete record->delays[k];
            record->delays.count = used;
        }
    }
}

// ---------------------------------------------------------------------------
// One block

bool CAudioProcessBase::gatherProcessInputs()
{
    // A process that nothing feeds has no block to run on.
    if (flatInputs.count == 0)
        return false;
    // The first record sets the length of the block for all inputs; fillMissingBlocks brings
    // shorter ones up to it.
    blockLength = flatInputs[0]->blockLength;
    prepareInputsAhead();
    if (preparedAhead)
        updateAfterPreparingAhead();
    else if (paramChanged)
        runUpdateStep();
    // The order matters: delays need full blocks, merging needs inputs aligned in time, and
    // forwarding needs the merged blocks.
    fillMissingBlocks();
    processDelays();
    mixMerged();
    forwardThrough();
    return true;
}

void CAudioProcessBase::restartInputPlan()
{
    // Port 0 stays, emptied; the others go as they would at the next
    // preparation.
    ProcessPort* port0 = getProcessPort(this, 0);
    // Walking backwards keeps the remaining indexes right while ports are removed.
    for (int32_t p = ports.count - 1; p >= 0; --p) {
        if (ports[p] != port0) {
            delete ports[p];
            ports.removeAt(p);
        }
    }
    for (int32_t k = 0; k < kMaxPortChannels; ++k) {
        ChannelDesc& c = port0->channels[k];
        if (c.mergeCount >= 2 && c.block)
            releaseRefBlock(c.block);
        c = ChannelDesc {};
        port0->channelPtrs[k] = nullptr;
    }
    port0->channelCount = 0;
    // Raised so that the next preparation passes the format on to port 0's through links even if
    // it turns out the same as before.
    port0->formatChangeCounter = 1;
    rebuildInputRecordList(this);
    mergeList = nullptr;
    mergePtrs.count = 0;
    throughList.count = 0;
    delayList.count = 0;
    inputSampleRate = 1.0;
    maxInputLatency = 0;
    // Makes the next prepareInputsAhead build the plan, which is empty until then.
    changeCounter = 1;
    preparedAhead = false;
}

bool CAudioProcessBase::isFrozen() const
{
    if (!context || !context->isFrozen || followsChangesWhileFrozen())
        return false;
    // A negative value means not yet worked out. The watchers are then asked once and the answer,
    // 0 or 1, is kept for later calls.
    if (watchesHandedOver < 0) {
        watchesHandedOver = 0;
        for (int32_t k = 0; k < watchers.count; ++k)
            if (watchers[k]->param && context->handsOver(&watchers[k]->param->audioStorage))
                watchesHandedOver = 1;
    }
    return watchesHandedOver != 0;
}

bool CAudioProcessBase::isHeldWhole() const
{
    // A plan prepared anew (a change upstream that its tree took) is
    // followed by the update step that makes the modules read it.
    if (!context || !context->isFrozen || !context->isFrozenWhole || followsChangesWhileFrozen() || inputsReprepared ||
        watchers.count == 0)
        return false;
    // Unlike the answer in isFrozen, this one is not kept: each call asks again, so a single
    // changed parameter lets the next update step run.
    for (int32_t k = 0; k < watchers.count; ++k)
        if (watchers[k]->param && context->changedSinceFrozen(&watchers[k]->param->audioStorage))
            return false;
    return true;
}

void CAudioProcessBase::prepareInputsAhead()
{
    if (isFrozen())
        return;
    // The flag stays raised until updateAfterPreparingAhead takes it, so the preparation may
    // happen earlier than the update it calls for.
    if (changeCounter > 0 && prepareProcessInputs())
        preparedAhead = true;
}

// Restarts a process and those it runs, spread over several calls with a budget. False means the
// budget ran out; calling again with the same pass number skips the processes already done and
// goes on with the rest.
bool CAudioProcessBase::startAfresh(uint32_t pass, int32_t& budget)
{
    if (settingsPass != pass) {
        // Only a budget of zero or less stops the work, so the last process may overdraw it: with
        // 5 left and a cost of 8 it still runs and leaves -3, and the next one waits.
        if (budget <= 0)
            return false;
        settingsPass = pass;
        raiseBlockFlags();
        // As in a block, a process that nothing feeds takes nothing. The
        // plan comes first: the update steps before it may have unlinked
        // inputs whose delay lines the reset would clear.
        if (flatInputs.count > 0) {
            prepareInputsAhead();
            // A process that runs others resets only its own part here:
            // those it runs after its update step are started in their turn.
            if (runChildCount() > 0)
                CAudioProcessBase::reset();
            else
                resetAsNew();
            if (preparedAhead)
                updateAfterPreparingAhead();
            else if (paramChanged)
                runUpdateStep();
        }
        budget -= settingsCost();
    }
    // Its update step made the list its block runs.
    for (int32_t k = 0; k < runChildCount(); ++k)
        if (!runChild(k)->startAfresh(pass, budget))
            return false;
    return true;
}

void CAudioProcessBase::updateAfterPreparingAhead()
{
    if (!preparedAhead)
        return;
    // Both flags are raised before the step: inputsReprepared keeps isHeldWhole from holding it
    // back, and updatePending marks all watched groups as changed. If isFrozen still stops the
    // step, they stay raised for a later one.
    preparedAhead = false;
    inputsReprepared = true;
    updatePending = true;
    runUpdateStep();
}

void CAudioProcessBase::fillMissingBlocks()
{
    // A sender that did not run in this block (its build failed, or it had
    // no input itself) left its slots empty: they count as silence. A
    // sender at another rate (links of two rates meet, as when every
    // optional link is brought in at once) may have left blocks shorter
    // than this process's: the delay lines, the mixer and the modules would
    // read past them, so what they hold is copied into a full block and the
    // rest is silence.
    const int32_t length = std::max(blockLength, 0);
    for (int32_t r = 0; r < flatInputs.count; ++r) {
        PortInput* record = flatInputs[r];
        // In a block of 512, a record of 256 keeps its 256 samples and gets 256 zeros. A longer
        // record is clamped to 512 and its blocks stay as they are, with the excess unread.
        const int32_t held = std::clamp(record->blockLength, 0, length);
        for (int32_t i = 0; i < record->channelCount; ++i) {
            ChannelDesc& slot = record->slots[i];
            if (slot.block && held == length)
                continue;
            double* block = allocSampleBlock(poolRow, blockLength);
            const int32_t kept = slot.block ? held : 0;
            if (slot.block) {
                std::memcpy(block, slot.block, size_t(kept) * sizeof(double));
                releaseRefBlock(slot.block);
            }
            std::fill(block + kept, block + length, 0.0);
            slot.block = block;
        }
        // Set only after the slot loop, because each slot of the record is measured against the
        // old length.
        if (held < length)
            record->blockLength = blockLength;
    }
}

void CAudioProcessBase::processDelays()
{
    for (int32_t k = 0; k < delayList.count; ++k) {
        DelayCompEntry* entry = delayList[k];
        ChannelDesc* slot = entry->slot;
        double* block = slot->block;
        if (!block)
            continue;
        CDSPModDelay& line = entry->line;
        if (line.isReset) {
            // A line that fills from the first sample stays in reset until a block with at least
            // one sample arrives, since block[0] is read.
            if (!line.fillFromFirst)
                line.isReset = false;
            else if (blockLength > 0) {
                line.fillValue = block[0];
                line.isReset = false;
            }
        }
        // With one reference nobody else reads the block, so it can be delayed in place. A shared
        // block must stay unchanged for its other holders, so the result goes into a new block and
        // this slot gives up its reference.
        if (audioBlockHeader(block)->refCount == 1) {
            processDelayLine(line, block, block, blockLength);
        } else {
            double* out = allocSampleBlock(poolRow, blockLength);
            processDelayLine(line, block, out, blockLength);
            releaseRefBlock(block);
            slot->block = out;
        }
    }
}

void CAudioProcessBase::mixMerged()
{
    // The runs are taken from the back of mergePtrs. If channels of 2 and then 3 inputs were
    // planned, the list starts with the second: it takes entries 2 to 4, and the first takes 0 and
    // 1.
    int32_t end = mergePtrs.count;
    const InputComboMode mode = definition ? definition->inputComboMode : InputComboMode::kSum;
    InputMixer mixer;
    for (ChannelDesc* channel = mergeList; channel; channel = channel->nextMerged) {
        const int32_t start = end - channel->mergeCount;
        double* premixed = channel->premixed;
        // Taken once and cleared, so that a pointer from this block is never compared in a later
        // one. The shortcut holds only if every slot still has that very block; a slot given a new
        // block by the delay or silence steps sends the channel to the mixer.
        channel->premixed = nullptr;
        for (int32_t k = start; k < end && premixed; ++k)
            if (mergePtrs[k]->block != premixed)
                premixed = nullptr;
        if (premixed) {
            // The senders' sum, delivered as every input: held once more as
            // the channel's block, as a mixed block would be.
            retainRefBlock(premixed);
            channel->block = premixed;
        } else {
            mixer.begin(poolRow, blockLength, mode);
            for (int32_t k = start; k < end; ++k)
                if (double* block = mergePtrs[k]->block)
                    mixer.add(block);
            channel->block = mixer.finish();
        }
        end = start;
    }
}

void CAudioProcessBase::forwardThrough()
{
    for (int32_t t = 0; t < throughList.count; ++t) {
        const ThroughEntry& entry = throughList[t];
        ProcessPort* port = entry.port;
        for (int32_t i = 0; i < port->channelCount; ++i) {
            double* block = port->channelPtrs[i] ? port->channelPtrs[i]->block : nullptr;
            if (!block)
                continue;
            // Each receiving slot needs a reference of its own, because a process releases the
            // block of every slot when it lets go of its inputs.
            retainRefBlock(block);
            storeInSlot(entry.record, port->channels[i].code, block);
        }
        entry.record->blockLength = blockLength;
    }
}

// Merged blocks hold a reference apart from the slots, so both are released. Channels with a
// single input are covered by their slot alone. The pointers are set to null so that the next
// block can tell which senders delivered nothing.
void CAudioProcessBase::releaseProcessInputs()
{
    for (ChannelDesc* channel = mergeList; channel; channel = channel->nextMerged) {
        if (channel->block)
            releaseRefBlock(channel->block);
        channel->block = nullptr;
    }
    for (int32_t r = 0; r < flatInputs.count; ++r) {
        PortInput* record = flatInputs[r];
        for (int32_t i = 0; i < record->channelCount; ++i) {
            ChannelDesc& slot = record->slots[i];
            if (slot.block)
                releaseRefBlock(slot.block);
            slot.block = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// The update step and its timers

void CAudioProcessBase::runUpdateStep()
{
    // A process its frozen tree holds keeps its flags raised for the step
    // it runs once released.
    if (isFrozen() || isHeldWhole())
        return;
    // Raising all the masks makes update() see every watched group as changed, which a new input
    // plan requires.
    if (updatePending) {
        for (int32_t k = 0; k < watchers.count; ++k)
            if (watchers[k]->groupMask)
                *watchers[k]->groupMask = ~0u;
        for (int32_t k = 0; k < unboundSlots.count; ++k)
            *unboundSlots[k] = ~0u;
    }
    const double elapsed = inputSampleRate > 0 ? double(blockLength) / inputSampleRate : 0.0;
    SmoothTimer* prev = nullptr;
    for (SmoothTimer* t = timerActive; t;) {
        SmoothTimer* next = t->next;
        // The test comes before the subtraction, so a timer never fires early. With blocks of 512
        // at 48000, each step takes off about 10.7 ms: a 20 ms timer drops to 9.3, then to -1.3,
        // and sets its flag in the third step.
        if (t->remaining <= 0.0) {
            *t->flag = true;
            if (prev)
                prev->next = next;
            else
                timerActive = next;
            // The tail must follow when the last timer leaves, because startSmoothTimer links new
            // ones behind it.
            if (timerTail == t)
                timerTail = prev;
            t->next = timerFree;
            timerFree = t;
        } else {
            t->remaining -= elapsed;
            prev = t;
        }
        t = next;
    }
    update();
    if (updatePending) {
        updatePending = false;
        for (int32_t k = 0; k < unboundSlots.count; ++k)
            *unboundSlots[k] = 0;
    }
    // Cleared only after update() has had its chance to read them; changes marked during the step
    // are dropped with the rest.
    for (int32_t k = 0; k < watchers.count; ++k)
        if (watchers[k]->groupMask)
            *watchers[k]->groupMask = 0;
    inputsReprepared = false;
    // Running timers keep the flag raised so that the step runs in the next block too; without it
    // their time would stand still.
    paramChanged = timerActive || holdsChanges ? 1 : 0;
}

// The flag is written when the timer expires, so it must stay valid until then or until
// dropSmoothTimers is called. A timer is never joined with an earlier one for the same flag.
void CAudioProcessBase::startSmoothTimer(double seconds, bool* flag)
{
    // Timers come from a free list that is refilled 32 at a time, so most starts allocate nothing.
    if (!timerFree) {
        auto* chunk = static_cast<SmoothTimer*>(poolAlloc(sizeof(SmoothTimer) * kTimerChunk));
        timerChunks.append(chunk);
        for (int32_t k = 0; k < kTimerChunk; ++k) {
            chunk[k].next = timerFree;
            timerFree = &chunk[k];
        }
    }
    SmoothTimer* t = timerFree;
    timerFree = t->next;
    t->remaining = seconds;
    t->flag = flag;
    t->next = nullptr;
    if (timerTail)
        timerTail->next = t;
    else
        timerActive = t;
    timerTail = t;
    // Asks for an update step in the next block, since timers advance only there.
    paramChanged = 1;
}

// Returns the running timers to the free list without setting their flags. The chunks are kept for
// later timers.
void CAudioProcessBase::dropSmoothTimers()
{
    while (SmoothTimer* t = timerActive) {
        timerActive = t->next;
        t->next = timerFree;
        timerFree = t;
    }
    timerTail = nullptr;
}

} // namespace dax
