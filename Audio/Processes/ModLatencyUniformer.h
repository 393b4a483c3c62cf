#pragma once
// The latency uniformer ("audio:modLatencyUniformer"): pads every channel
// with a delay so that the latency at its output is a fixed number of
// samples per sample rate, from the table in its definition ("latencies",
// "rate=samples;..."). The host then sees one latency per sample rate
// whatever the oversampling. A rate above every entry, or an input latency
// already above the table's, is logged and passes without added delay.
//
// When the path before it is prepared anew while audio runs (another
// oversampling, channels regrouped), its own history would start empty and
// the output fall silent for the whole delay. A module instead keeps the
// line that holds the old path's output and plays it on while a new line
// fills, then crossfades into the new line before the old one runs dry;
// it tells the wrapper (CAudioEnv::isOutputRestarted), which runs the
// recent input through the rebuilt path at once (isCatchingUp), so that
// the new line is full when the crossfade reaches it. Input given while
// catching up goes to the new line only and its output is not heard.
//
// The definition reads its table once when the shared tree loads; the
// modules (one per channel) set their delay lines up at every input
// preparation and run on the audio thread; both lines take their blocks
// from the instance's pool.
#include "Audio/Processes/AudioProcessDef.h"
#include "Audio/Processes/AudioProcessTerminal.h"
#include "Audio/Processes/DSPModDelay.h"
#include "Core/Memory/InlineArray.h"

#include <cstdint>

namespace dax {

struct LatencyEntry {
    int32_t sampleRate;
    int32_t latency;
};

// The latency table: entries in definition order.
class CLatencyDef {
public:
    // Appends the entries of a "rate=samples;..." text; a part that does not
    // parse, has a rate of 0 or less or a negative latency is skipped.
    void parseLatencies(const CString& text);
    // The latency for a sample rate: the first entry whose rate is the rate
    // rounded or higher; -1 when there is none.
    int32_t latencyFor(double sampleRate) const;

    CInlineArray<LatencyEntry, 8> latencies;
};

class CModLatencyUniformerModule : public CAudioModule {
public:
    void init() override;
    void reset() override;
    void update() override;
    void process() override;

    const CLatencyDef* table = nullptr;
    // The line the output comes from, and the one the old path's output
    // plays on from while it hands over (lines[1 - current]).
    CDSPModDelay lines[2];
    int32_t current = 0;
    int32_t delay = 0;
    // Whether the current line holds output of a running path, and at which
    // rate.
    bool hasHistory = false;
    double historyRate = 0.0;
    // The hand-over: samples played since the restart, the old line's
    // samples of the old path, and the crossfade's length (-1 until the
    // first block after the restart sets it).
    bool handingOver = false;
    int32_t handOverAt = 0;
    int32_t oldLeft = 0;
    int32_t fadeStart = 0;
    int32_t fadeLength = -1;

private:
    CDSPModDelay& line() { return lines[current]; }
    CDSPModDelay& oldLine() { return lines[1 - current]; }
    // Plays the old line into out over n samples, mixed with the new line's
    // output already there.
    void mixHandOver(double* out, int32_t n);
    void endHandOver();
};

class CModLatencyUniformer : public CAudioProcessTerminal<CModLatencyUniformerModule> { };

class CModLatencyUniformerDef : public CAudioProcessDefBase, public CLatencyDef {
public:
    ErrorChain* init() override;
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
