#pragma once
// Terminal processes and the module base: the leaves of the process tree
// that do the signal processing. A terminal runs one DSP module (a
// CAudioModule) per channel of its input port 0, or one for all channels
// when its definition sets is-terminal-whole. It binds the process's
// parameters once, tells each module which parameters changed and for which
// channel group, and, when a change must not be heard as a jump
// (is-smooth-update), replaces the module by a freshly initialised one and
// crossfades from the old to the new along a raised cosine. Retired modules
// are kept and reused rather than freed while the terminal lives.
//
// CAudioProcessTerminal<M> supplies the module type; each DSP module is such
// a pair of terminal and module.
//
// Threads: init and destruction where the tree is built or torn down (the
// main thread, or the audio thread when a container rebuilds); update and
// process on the audio thread.
#include "Audio/Processes/AudioProcessBase.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"

#include <cstdint>

namespace dax {

class CAudioParamStorage;
class CAudioProcessTerminalBase;

constexpr int32_t kMaxModuleInputs = 16;

class CAudioModule : public CDaxMemAllocator {
public:
    CAudioModule() = default;
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;
    virtual ~CAudioModule();

    // Prepares for the stored sample rate, once inputs, outputs and rate are
    // set.
    virtual void init();
    // Clears the signal state.
    virtual void reset();
    // After a block: resets the recursive signal state that holds a value
    // that is not finite (a NaN or an infinity that reached it never leaves
    // a recursion by itself); true when it did. Modules without recursion
    // have nothing to reset.
    virtual bool clearNonFiniteState() { return false; }
    // What the module measures now comes from another place: a meter lets
    // go of its measurement and starts afresh, as at its set-up, taking no
    // memory; other modules have nothing to let go.
    virtual void restartMeasurement() { }
    // Reads the parameters whose changed bytes are set (all of them with
    // fullUpdate) and recomputes what depends on them.
    virtual void update();
    // One block: reads the input channels, takes output blocks from the pool
    // row and stores them in the output descriptors.
    virtual void process() = 0;
    // Registers the changed byte and fetches the storage of every parameter
    // index (regModuleParam).
    virtual void registerParams();

    // The current block of input channel i (null when there is none).
    double* inputBlock(int32_t i) const
    {
        return i < inputCount && inputChannels[i] && *inputChannels[i] ? (*inputChannels[i])->block : nullptr;
    }
    // Stores the address of the module's changed byte for a parameter index.
    void setChangedFlag(int32_t index, uint8_t* flag);

    CAudioProcessTerminalBase* terminal = nullptr;
    AudioBufferPool* context = nullptr;
    AudioPoolRow* poolRow = nullptr;
    int32_t group = 0;
    int32_t kind = -1;
    int32_t elementIndex = 0;
    int32_t paramSlotCount = 0;
    CInlineArray<uint8_t*> changedFlags;
    bool fullUpdate = false;
    bool paramsChanged = false;
    ChannelDesc** inputChannels[kMaxModuleInputs] = {};
    int32_t inputCount = 0;
    ChannelDesc outputs[kMaxOutputChannels];
    int32_t outputCount = 0;
    double sampleRate = 44100.0;
    int32_t inputLatency = 0;
    int32_t blockLength = 0;
};

// One parameter allocation of a terminal's definition.
struct ModuleParamRecord {
    int32_t index;
    uint32_t changeMask;
    bool isSmoothUpdate;
    bool useAllGroups;
    const CAudioParamStorage* storage;
};

// The raised-cosine oscillator of one output channel of a crossfade.
struct FadeOscillator {
    double x;
    double prevX;
    double coef;
};

struct ModuleSlot : CDaxMemAllocator {
    CAudioModule* current = nullptr;
    CAudioModule* old = nullptr;
    bool crossfading = false;
    bool finished = false;
    bool restartPending = false;
    int32_t holdSamples = 0;
    int32_t fadeLeft = 0;
    CInlineArray<FadeOscillator> oscillators;
};

class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    CAudioProcessTerminalBase() = default;
    ~CAudioProcessTerminalBase() override;

    ErrorChain* init() override;
    void reset() override;
    // Its modules take every setting whole at the next update step, as new
    // modules do: none crossfades from the module it ran, and each designs
    // its state afresh (a filter's coefficients do not glide from the
    // design it ran with).
    void resetAsNew() override;
    void update() override;
    void process() override;
    void primeCrossfades() override;
    void restartMeasurements() override;
    // Keeps the terminal with no module slots: its modules are retired, and
    // its first block back takes them again through reset and init, as it
    // takes any retired module.
    bool setAside() override;
    // Its own step and one for each module its update step may remake.
    int32_t settingsCost() const override { return 1 + slots.count; }
    // A new module of the terminal's type.
    virtual CAudioModule* createModule() = 0;
    // Runs every module of flatModules on the current block (each one's
    // process, after setting its block length); a module type may run
    // several channels together instead.
    virtual void processModules();
    // process in parts, for running copies side by side: the inputs (false:
    // nothing runs), the modules, then crossfades, delivery and release.
    bool startBlock();
    void finishBlock();
    // Whether processModuleBatch can take the modules of several terminals
    // of this type at once; the batch runs each module's block as its
    // process would (block lengths are set).
    virtual bool batchesModules() const { return false; }
    virtual void processModuleBatch(CAudioModule* const* modules, int32_t count);

    // Called by the one sender of the terminal, after its own update step,
    // before the terminal's block: whether the terminal will read the blocks
    // of that block as the sender delivers them to its modules as they are
    // now (its input plan and the update step that follows a new plan run
    // now; nothing merged or delayed; no crossfade running and no update
    // step due that could start one or remake them).
    // A sender can then leave part of its work to those modules.
    bool readsSoleSenderAsDelivered();
    // The record of a parameter index, or null.
    ModuleParamRecord* findParamRecord(int32_t index);

    ChannelDesc* outputPtrs[kMaxOutputChannels] = {};
    int32_t outputPtrCount = 0;
    bool formatChanged = false;
    bool pointersChanged = false;
    bool moduleListChanged = false;
    // resetAsNew was called, or a reset cut a crossfade after which a
    // change waited: the next update step is a whole one.
    bool takesSettingsWhole = false;
    CInlineArray<ModuleSlot*> slots;
    CInlineArray<CAudioModule*> flatModules;
    CInlineArray<CAudioModule*> retiredModules;
    CInlineArray<ModuleSlot*> crossfadingSlots;
    int32_t crossfadeLength = 1;
    double xfadeLength = 0.0001;
    int32_t highestParamIndex = -1;
    CInlineArray<ModuleParamRecord> paramRecords;
    // Indexes 0..63 that regModuleParam found unallocated and logged, for a
    // terminal without a definition (which otherwise keeps them).
    uint64_t loggedMissingParams = 0;

private:
    CAudioModule* obtainModule();
    void retire(CAudioModule* module);
    void rebuildModules();
    void setupModule(CAudioModule* module, bool isNew);
    bool startCrossfade(ModuleSlot* slot);
    void cutCrossfades();
    void mixCrossfade(ModuleSlot* slot);
    // The oscillator's next count weights (osc moves on past them), shared
    // through the instance's pool with every fade at the same point.
    const double* fadeWeights(FadeOscillator& osc, int32_t count);
    void rebuildOutputPointers();
    void rebuildFlatList();
    void announceFormat();
};

template <class M> class CAudioProcessTerminal : public CAudioProcessTerminalBase {
public:
    CAudioModule* createModule() override { return new M(); }
};

// Hands a module the storage of parameter index (its value pointer is left
// as it was, with a log line, when the definition does not allocate it; the
// line is written once per definition and index).
void regModuleParam(CAudioProcessTerminalBase* terminal, int32_t index, const CAudioParamStorage*& out);
// The same for a parameter a definition may leave out: nothing is logged, and
// out is left as it was, when it is not allocated.
void regOptionalModuleParam(CAudioProcessTerminalBase* terminal, int32_t index, const CAudioParamStorage*& out);
// For modules that read channels of another port: with n = 1 the channel of
// the wanted kind and group, else the last of the same group; with n > 1
// each exactly matching channel. Null where there is none.
void findPortChannels(
    CAudioProcessTerminalBase* terminal, ChannelDesc*** out, const ChannelDesc* wanted, int32_t n, int32_t portNumber);

} // namespace dax
