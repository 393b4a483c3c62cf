#pragma once
// CAudioProcessStack: runs one process definition once per channel group
// present on its input port 0, optionally several times in series per group
// (layers, as many as a stack parameter says, each reading its own element
// of per-layer parameters), and optionally once per channel (channel-stack
// mode). The input channels reach the first layer by reference; the last
// layer's instances serve the stack's outputs side by side, and the
// receivers' input mixing brings the groups back together.
//
// Ownership: the stack owns its group records and through them every
// instance. Layers taken away while audio runs are unlinked and kept
// (parked) with their instances, and come back reset when the layer count
// grows again. While the wrapper primes the graph off the audio thread
// (CAudioEnv::isPreparingLargest) each group present builds every layer the
// stack parameter's maximum allows and runs them, and parks them at the first
// block after the flag is cleared (the flag's changes are taken up at the
// next block): moving between counts while audio runs then builds and frees
// nothing.
//
// Threads: made and initialised while the instance is built; update (group,
// channel and layer changes included) and process run on the audio thread.
#include "Audio/Processes/AudioProcessBase.h"
#include "Core/Memory/InlineArray.h"

#include <cstdint>

namespace dax {

class CAudioParamStorage;

// Channel groups a stack serves (group numbers outside are held to the
// nearest), port numbers it carries, and the most layers it stacks.
constexpr int32_t kStackGroupCount = 8;
constexpr int32_t kStackMaxPorts = 16;
constexpr int32_t kStackMaxLayers = 64;
constexpr int32_t kStackMaxChannels = 16;

struct StackInstance : CDaxMemAllocator {
    CAudioProcessBase* process = nullptr;
    // Layer 0: the input record on each port number (null where none).
    PortInput* inputs[kStackMaxPorts] = {};

    StackInstance() = default;
    StackInstance(const StackInstance&) = delete;
    StackInstance& operator=(const StackInstance&) = delete;
    ~StackInstance() { delete process; }
};

struct StackLayer : CDaxMemAllocator {
    CInlineArray<StackInstance*> slots;

    StackLayer() = default;
    StackLayer(const StackLayer&) = delete;
    StackLayer& operator=(const StackLayer&) = delete;
    ~StackLayer();
};

struct StackPortEntry {
    int32_t port = 0;
    ProcessPort* portPtr = nullptr;
    int32_t channelCount = 0;
    int32_t channels[kStackMaxChannels] = {};
    bool visited = false;
};

struct StackGroup : CDaxMemAllocator {
    int32_t group = 0;
    StackPortEntry entries[kStackMaxPorts];
    int32_t entryCount = 0;
    int32_t useCount = 0;
    int32_t channelUse[kStackMaxChannels] = {};
    int32_t channelToSlot[kStackMaxChannels] = {};
    int32_t slotCount = 0;
    int32_t slotToChannel[kStackMaxChannels] = {};
    CInlineArray<StackLayer*> layers;
    // Layers taken away, by layer number (null where none is kept).
    CInlineArray<StackLayer*> parked;

    StackGroup() = default;
    StackGroup(const StackGroup&) = delete;
    StackGroup& operator=(const StackGroup&) = delete;
    ~StackGroup();
};

// One channel handed to the first layer: the stack's port channel and the
// input record that receives it.
struct StackDistribution {
    PortInput* record;
    ChannelDesc** source;
    int32_t kind;
};

class CAudioProcessStack : public CAudioProcessBase {
public:
    CAudioProcessStack();
    ~CAudioProcessStack() override;

    ErrorChain* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnect() override;
    void primeCrossfades() override;
    void restartMeasurements() override;
    void primeOptionalProcesses(bool linked) override;
    int32_t runChildCount() const override { return runList.count; }
    CAudioProcessBase* runChild(int32_t k) const override { return runList[k]; }
    void raiseBlockFlags() override;

    StackGroup* findGroup(int32_t group) const;
    // The layer count a group asks for now, held within 0 .. kStackMaxLayers.
    int32_t layerCountFor(int32_t group) const;

    const CAudioParamStorage* stackParam = nullptr;
    uint32_t stackChanged = 0;
    // The most layers the stack parameter allows (held to kStackMaxLayers),
    // and whether the layers were last set for it.
    int32_t largestLayers = kStackMaxLayers;
    bool preparedLargest = false;
    CInlineArray<StackGroup*> groups;
    CInlineArray<CAudioProcessBase*> runList;
    CInlineArray<StackDistribution> distribution;

private:
    void removeGroup(int32_t at);
    void syncEntries(StackGroup* g);
    void syncLayers(StackGroup* g);
    void addChannel(StackGroup* g, int32_t channel);
    void dropChannel(StackGroup* g, int32_t channel);
    void createSlot(StackGroup* g, int32_t channel);
    void removeSlot(StackGroup* g, int32_t slot);
    StackInstance* makeInstance(StackGroup* g, int32_t layer);
    void giveInputs(StackGroup* g, StackInstance* instance);
    void dropInputs(StackInstance* instance);
    void rebuildDistribution();
    bool isPreparing() const;
};

} // namespace dax
