#pragma once
// Delay lines on blocks of the instance's audio block pool, used for the
// latency compensation of process inputs and by the modules that delay a
// signal. The history is a ring of fixed-size pool blocks, each taken only
// when the signal first reaches it. A change of delay never jumps: the
// output crossfades from the old delay to the new one along a raised cosine,
// and changes that arrive during a crossfade wait and follow one another.
// A second tap can feed the output back into the line.
//
// Owned by value by its user (a process's compensation entry or a module);
// used on the audio thread only, except set-up and destruction while the
// graph is built or torn down.
#include "Audio/Processes/AudioBufferPool.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"

#include <cstdint>

namespace dax {

class CDSPModDelayBase;

struct DelayTap {
    CDSPModDelayBase* owner = nullptr;
    int32_t delay = 0; // samples (the target while crossfading)
    int32_t oldDelay = 0; // the delay being faded out
    int32_t pendingDelay = -1; // waits for the running crossfade; -1 none
    double value = 0.0; // main tap: carried along; second tap: feedback gain
    double oldValue = 0.0;
    double pendingValue = -1.0; // negative: none
    bool crossfading = false;
    // Raised-cosine oscillator: x = 0.5 cos(pi k / L).
    double x = 0.0;
    double prevX = 0.0;
    double coef = 0.0;
    int32_t remaining = 0; // samples left in the crossfade
};

class CDSPModDelayBase : public CDaxMemAllocator {
public:
    enum class Routine : int32_t { kPlain, kCrossfading, kFeedback, kFeedbackCrossfading };

    CDSPModDelayBase() = default;
    CDSPModDelayBase(const CDSPModDelayBase&) = delete;
    CDSPModDelayBase& operator=(const CDSPModDelayBase&) = delete;
    virtual ~CDSPModDelayBase();

    AudioPoolRow* poolRow = nullptr;
    int32_t blockSize = 1024; // samples per ring block
    int32_t xfadeLength = 1; // samples
    double fillValue = 0.0; // what never-written samples read as
    bool fillFromFirst = false;
    int32_t minSpan = 0; // the ring always reaches this far back
    bool isReset = true; // no history: delay changes apply at once
    CInlineArray<double*> ring; // ring.count blocks; null until touched
    int32_t total = 0; // blockSize x ring.count
    int32_t writeBlock = 0;
    int32_t writeOffset = 0;
    int32_t writePos = 0; // total + writeBlock x blockSize + writeOffset
    bool secondTapOn = false;
    Routine routine = Routine::kPlain;
    DelayTap mainTap;
    DelayTap secondTap;
};

class CDSPModDelay : public CDSPModDelayBase {
public:
    CDSPModDelay() = default;
    // Releases every ring block.
    ~CDSPModDelay() override;

    // dest[i] = input[i] + tap[i] x gain
    virtual void mixFeedback(const double* input, const double* tap, double* dest, int32_t count, double gain);
    // dest[i] += input[i]
    virtual void addInto(const double* input, double* dest, int32_t count);
};

// Sets a line up afresh: second tap off, fill value 0, no history, main tap
// at delay 0 with value 0.5.
void initDelayLine(CDSPModDelay& line, AudioPoolRow* poolRow, int32_t blockSize, int32_t xfadeLength,
    bool fillFromFirst, int32_t minimumSpan);
// A new delay and value for a tap: applied at once while the line has no
// history, else crossfaded; during a crossfade it waits for its end.
void setDelayTap(DelayTap& tap, int32_t delay, double value);
// Fits the ring to the longest delay in use.
void resizeDelayLine(CDSPModDelayBase& line);
// Drops the history; a running crossfade jumps to where it was going.
void clearDelayLine(CDSPModDelayBase& line);
// One block; input and output may be the same buffer.
void processDelayLine(CDSPModDelay& line, const double* input, double* output, int32_t count);

} // namespace dax
