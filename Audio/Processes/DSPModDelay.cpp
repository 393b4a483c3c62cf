/*
 * Writes a signal into a ring of pool blocks and reads it back at one or two distances behind the
 * write position. Each pass of processDelayLine finds the read points, cuts a chunk in which reads
 * and write stay inside their blocks, writes the input with any feedback, reads the output, then
 * moves fades and positions on. When the delays in use change, resizeDelayLine refits the ring,
 * whose length the read arithmetic relies on. initDelayLine has to come first, because it links
 * the taps to their line and gives the ring its length.
 */
#include "Audio/Processes/DSPModDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace dax {

namespace {

// The longest stretch handled in one go.
constexpr int32_t kMaxChunk = 256;

// Leaves ring.count as it is, so the ring keeps its length and its blocks are taken again on
// demand; null entries were never reached.
void releaseRing(CDSPModDelayBase& line)
{
    for (int32_t k = 0; k < line.ring.count; ++k) {
        if (line.ring[k])
            releaseRefBlock(line.ring[k]);
        line.ring[k] = nullptr;
    }
}

// Derived only from secondTapOn and the taps' crossfading flags, so it has to run again after one
// of them changes.
void selectRoutine(CDSPModDelayBase& line)
{
    if (!line.secondTapOn)
        line.routine =
            line.mainTap.crossfading ? CDSPModDelayBase::Routine::kCrossfading : CDSPModDelayBase::Routine::kPlain;
    else
        line.routine = (line.mainTap.crossfading || line.secondTap.crossfading)
            ? CDSPModDelayBase::Routine::kFeedbackCrossfading
            : CDSPModDelayBase::Routine::kFeedback;
}

void startOscillator(DelayTap& tap, int32_t length)
{
    // The recurrence cos((k+1)a) = 2 cos(a) cos(ka) - cos((k-1)a), with a = pi / length, starts
    // from k = 0 and k = -1. For length 4, x runs 0.5, 0.354, 0, -0.354, so the old signal weighs
    // 1, 0.854, 0.5, 0.146 and the first sample after the fade is wholly new.
    const double c = std::cos(std::numbers::pi / double(length));
    tap.x = 0.5;
    tap.prevX = 0.5 * c;
    tap.coef = 2.0 * c;
    tap.remaining = length;
}

// A crossfade needs at least one sample; a line set up before its input had
// a sample rate could otherwise be asked for a fade of none.
int32_t fadeLength(const CDSPModDelayBase& line)
{
    return std::max(line.xfadeLength, 1);
}

// The end of a chunk of a crossfading tap.
void crossfadeStep(DelayTap& tap, int32_t chunk)
{
    CDSPModDelayBase& line = *tap.owner;
    // processDelayLine caps a chunk at the samples remaining, so a fade ends exactly on a chunk's
    // edge.
    if (chunk < tap.remaining) {
        tap.remaining -= chunk;
        return;
    }
    const bool pendingDelay = tap.pendingDelay != -1;
    const bool pendingValue = tap.pendingValue >= 0.0;
    // Waiting changes start the next fade from the target just reached. If only the value waits,
    // oldDelay equals delay and both sides of the fade read the same samples.
    if (pendingDelay || pendingValue) {
        tap.oldDelay = tap.delay;
        if (pendingDelay) {
            tap.delay = tap.pendingDelay;
            tap.pendingDelay = -1;
        }
        tap.oldValue = tap.value;
        if (pendingValue) {
            tap.value = tap.pendingValue;
            tap.pendingValue = -1.0;
        }
        startOscillator(tap, fadeLength(line));
    } else {
        tap.crossfading = false;
        selectRoutine(line);
    }
    // Runs in both cases: a new target may reach further back, and a finished fade no longer needs
    // its old delay.
    resizeDelayLine(line);
}

struct ReadPoint {
    int32_t block;
    int32_t offset;
};

ReadPoint readPoint(const CDSPModDelayBase& line, int32_t delay)
{
    // writePos is at least total, and total exceeds each delay in use, so pos stays positive and
    // the remainders are valid. With blocks of 1024, a ring of 2, writeBlock 0 and writeOffset
    // 100, writePos is 2148; a delay of 1000 gives 1148, which is block 1, offset 124.
    const int32_t pos = line.writePos - delay;
    return {(pos / line.blockSize) % line.ring.count, pos % line.blockSize};
}

// The samples at a read point, taking (and filling) its block when the
// signal has not reached it yet.
double* readAt(CDSPModDelayBase& line, ReadPoint p)
{
    double*& block = line.ring[p.block];
    if (!block) {
        block = allocSampleBlock(line.poolRow, line.blockSize);
        std::fill(block, block + line.blockSize, line.fillValue);
    }
    return block + p.offset;
}

// out[k] = (x + 0.5) old[k] + (0.5 - x) now[k], x following the tap's
// oscillator.
void fade(
    DelayTap& tap, const double* old, const double* now, double* out, int32_t count, double oldGain, double newGain)
{
    double x = tap.x, px = tap.prevX;
    const double c = tap.coef;
    for (int32_t k = 0; k < count; ++k) {
        out[k] = (x + 0.5) * oldGain * old[k] + (0.5 - x) * newGain * now[k];
        const double next = c * x - px;
        px = x;
        x = next;
    }
    tap.x = x;
    tap.prevX = px;
}

} // namespace

CDSPModDelayBase::~CDSPModDelayBase() = default;

CDSPModDelay::~CDSPModDelay()
{
    releaseRing(*this);
}

void CDSPModDelay::mixFeedback(
    const double* __restrict input, const double* __restrict tap, double* __restrict dest, int32_t count, double gain)
{
    for (int32_t i = 0; i < count; ++i)
        dest[i] = input[i] + tap[i] * gain;
}

// Adds rather than assigns, because fade has already put the faded feedback into dest.
void CDSPModDelay::addInto(const double* __restrict input, double* __restrict dest, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dest[i] = dest[i] + input[i];
}

void initDelayLine(CDSPModDelay& line, AudioPoolRow* poolRow, int32_t blockSize, int32_t xfadeLength,
    bool fillFromFirst, int32_t minimumSpan)
{
    line.poolRow = poolRow;
    line.blockSize = std::max(blockSize, 1);
    line.xfadeLength = xfadeLength;
    line.fillFromFirst = fillFromFirst;
    line.minSpan = std::max(minimumSpan, 0);
    line.secondTapOn = false;
    line.fillValue = 0.0;
    // Has to precede the count of 0, since the release loop runs over ring.count. The zero count
    // then makes resizeDelayLine build a ring of null entries.
    releaseRing(line);
    line.ring.count = 0;
    line.total = 0;
    line.writeBlock = line.writeOffset = line.writePos = 0;
    line.mainTap = DelayTap {};
    // The fresh DelayTap has a null owner, which setDelayTap and crossfadeStep dereference.
    line.mainTap.owner = &line;
    line.mainTap.value = 0.5;
    line.secondTap = DelayTap {};
    line.secondTap.owner = &line;
    line.routine = CDSPModDelayBase::Routine::kPlain;
    clearDelayLine(line);
    resizeDelayLine(line);
}

void setDelayTap(DelayTap& tap, int32_t delay, double value)
{
    if (delay < 0)
        delay = 0;
    // Only the latest request waits, and asking for the running target again cancels a waiting
    // one. A value that has to wait must not be negative, since a negative pendingValue means
    // none.
    if (tap.crossfading) {
        tap.pendingDelay = delay == tap.delay ? -1 : delay;
        tap.pendingValue = value == tap.value ? -1.0 : value;
        return;
    }
    if (delay == tap.delay && value == tap.value)
        return;
    CDSPModDelayBase& line = *tap.owner;
    if (line.isReset) {
        tap.delay = delay;
        tap.value = value;
    } else {
        tap.oldDelay = tap.delay;
        tap.delay = delay;
        tap.pendingDelay = -1;
        tap.oldValue = tap.value;
        tap.value = value;
        tap.pendingValue = -1.0;
        tap.crossfading = true;
        startOscillator(tap, fadeLength(line));
        selectRoutine(line);
    }
    // Comes after crossfading and oldDelay are set, so that the ring covers both delays of the
    // fade.
    resizeDelayLine(line);
}

void resizeDelayLine(CDSPModDelayBase& line)
{
    int32_t span = line.mainTap.delay;
    if (line.mainTap.crossfading)
        span = std::max(span, line.mainTap.oldDelay);
    // The second tap counts only while secondTapOn is set; code that switches it on after setting
    // its delay has to call this again.
    if (line.secondTapOn) {
        span = std::max(span, line.secondTap.delay);
        if (line.secondTap.crossfading)
            span = std::max(span, line.secondTap.oldDelay);
    }
    const int32_t n = line.blockSize;
    // Makes total at least the span plus 256, the longest chunk, so writing a chunk never
    // overwrites samples it still has to read. With blocks of 1024, a span of 768 gives 2047 /
    // 1024 = 1 block and 769 gives 2.
    const int32_t count = (n + std::max(span, line.minSpan) + 255) / n;
    const int32_t old = line.ring.count;
    if (count == old)
        return;
    // The block being written becomes block 0; the blocks written before it
    // go to the end of the new ring, newest last, so the history stays where
    // the read positions look for it. Blocks added in between have no history
    // and read as the fill value; when the ring shrinks, the oldest go.
    CInlineArray<double*> fresh;
    fresh.resize(count);
    fresh.count = count;
    for (int32_t k = 0; k < count; ++k)
        fresh[k] = nullptr;
    if (old > 0) {
        fresh[0] = line.ring[line.writeBlock];
        const int32_t kept = std::min(old, count) - 1;
        for (int32_t j = 1; j < old; ++j) {
            // The block written j blocks before the current one. With old 3, writeBlock 1 and
            // count 4, ring[0] goes to fresh[3] and ring[2] to fresh[2], while fresh[1] stays
            // null.
            double* block = line.ring[(line.writeBlock - j + old) % old];
            if (j <= kept)
                fresh[count - j] = block;
            else if (block)
                releaseRefBlock(block);
        }
    }
    line.ring = static_cast<CInlineArray<double*>&&>(fresh);
    line.writeBlock = 0;
    line.total = n * count;
    line.writePos = line.total + line.writeOffset;
}

void clearDelayLine(CDSPModDelayBase& line)
{
    releaseRing(line);
    line.writeBlock = 0;
    line.writeOffset = 0;
    line.writePos = line.total;
    line.isReset = true;
    bool resize = false;
    for (DelayTap* tap : {&line.mainTap, &line.secondTap}) {
        if (!tap->crossfading || (tap == &line.secondTap && !line.secondTapOn))
            continue;
        tap->crossfading = false;
        if (tap->pendingDelay != -1) {
            tap->delay = tap->pendingDelay;
            tap->pendingDelay = -1;
        }
        if (tap->pendingValue >= 0.0) {
            tap->value = tap->pendingValue;
            tap->pendingValue = -1.0;
        }
        // The span may have grown to a waiting delay or lost the old one.
        resize = true;
    }
    selectRoutine(line);
    if (resize)
        resizeDelayLine(line);
}

void processDelayLine(CDSPModDelay& line, const double* input, double* output, int32_t count)
{
    const int32_t n = line.blockSize;
    DelayTap& main = line.mainTap;
    DelayTap& second = line.secondTap;
    int32_t done = 0;
    // Read points are found anew for each chunk, because the end of a fade can change delays and
    // ring. An empty ring leaves the output untouched.
    while (done < count && line.ring.count > 0) {
        const bool feedback = line.secondTapOn;
        const ReadPoint mainNew = readPoint(line, main.delay);
        const ReadPoint mainOld = readPoint(line, main.crossfading ? main.oldDelay : main.delay);
        const ReadPoint secNew = readPoint(line, feedback ? second.delay : main.delay);
        const ReadPoint secOld =
            readPoint(line, feedback && second.crossfading ? second.oldDelay : (feedback ? second.delay : main.delay));

        // Each run of samples must be contiguous in its block. With blocks of 1024, a one-block
        // ring, writeOffset 0 and delay 100, the read starts at offset 924, so the chunk is at
        // most 100. Offsets stay below n and a running fade has at least one sample left, so each
        // pass advances.
        int32_t chunk = std::min({count - done, n - line.writeOffset, kMaxChunk, n - mainNew.offset, n - mainOld.offset,
            n - secNew.offset, n - secOld.offset});
        if (main.crossfading)
            chunk = std::min(chunk, main.remaining);
        if (feedback && second.crossfading)
            chunk = std::min(chunk, second.remaining);

        // Blocks to read first (filled when new), then the block written.
        double* mainNewAt = readAt(line, mainNew);
        double* mainOldAt = main.crossfading ? readAt(line, mainOld) : mainNewAt;
        double* secNewAt = feedback ? readAt(line, secNew) : nullptr;
        double* secOldAt = feedback && second.crossfading ? readAt(line, secOld) : secNewAt;
        double*& writeBlock = line.ring[line.writeBlock];
        // Taken after the reads because it is not filled: in a one-block ring the read point lies
        // in this same block, and readAt fills only a block that is still null.
        if (!writeBlock)
            writeBlock = allocSampleBlock(line.poolRow, n);
        double* w = writeBlock + line.writeOffset;

        // Writing comes before reading, so a delay of 0 passes the input
        // through, also in place.
        const double* in = input + done;
        if (!feedback) {
            std::memmove(w, in, size_t(chunk) * sizeof(double));
        } else if (!second.crossfading) {
            line.mixFeedback(in, secNewAt, w, chunk, second.value);
        } else {
            fade(second, secOldAt, secNewAt, w, chunk, second.oldValue, second.value);
            line.addInto(in, w, chunk);
        }

        double* out = output + done;
        // Both gains are 1, as the main tap's value does not scale the output.
        if (main.crossfading)
            fade(main, mainOldAt, mainNewAt, out, chunk, 1.0, 1.0);
        else
            std::memmove(out, mainNewAt, size_t(chunk) * sizeof(double));

        // May rebuild the ring and release blocks, so the sample pointers above must not be used
        // after this. A rebuild keeps writeOffset and recomputes writePos, so the advance below
        // still holds.
        if (main.crossfading)
            crossfadeStep(main, chunk);
        if (feedback && second.crossfading)
            crossfadeStep(second, chunk);

        line.writePos += chunk;
        line.writeOffset += chunk;
        if (line.writeOffset >= n) {
            line.writeOffset = 0;
            if (++line.writeBlock >= line.ring.count) {
                line.writeBlock = 0;
                // Keeps writePos from total up to, but not including, twice total.
                line.writePos = line.total;
            }
        }
        done += chunk;
    }
}

} // namespace dax
