#pragma once
// The latency uniformer ("audio:modLatencyUniformer"): pads every channel
// with a delay so that the latency at its output is a fixed number of
// samples per sample rate, from the table in its definition ("latencies",
// "rate=samples;..."). The host then sees one latency per sample rate
// whatever the oversampling. A rate above every entry, or an input latency
// already above the table's, is logged and passes without added delay.
//
// The definition reads its table once when the shared tree loads; the
// modules (one per channel) set their delay line up at every input
// preparation and run on the audio thread.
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
    CDSPModDelay line;
    int32_t delay = 0;
};

class CModLatencyUniformer : public CAudioProcessTerminal<CModLatencyUniformerModule> { };

class CModLatencyUniformerDef : public CAudioProcessDefBase, public CLatencyDef {
public:
    ErrorChain* init() override;
    CAudioProcessBase* createProcess() override;
};

} // namespace dax
