#pragma once
// CAudioProcessBase: the base of every node of an audio process tree
// (containers, structural processes and the terminal processes that run DSP
// modules). It owns what every process shares: numbered input ports, one
// input record per incoming link holding a copy of the sender's channel
// format, the output links, the passing of formats from sender to receiver,
// the binding of the process's parameters and its parameter filters, and the
// per-block input work (preparing the input plan when something changed,
// mixing several links into one channel, delay compensation, forwarding
// through containers, releasing).
//
// Channel codes: bits 0..3 are the channel kind (its slot within a port,
// 0..15), the bits above the sender's output port; codes stay below 32.
//
// Threads: the trees are built on the main thread with processing stopped;
// everything else runs on the host's audio thread inside block processing,
// including the re-linking and the building and destroying of children that
// containers do when their link or bypass states change. Nothing here takes a
// lock, except the parameter collector's own when parameters are bound.
#include "Audio/Processes/AudioBufferPool.h"
#include "Audio/Processes/AudioProcessDef.h"
#include "Audio/Processes/DSPModDelay.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

class CAudioEnv;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioParamStorage;
class CAudioProcessBase;
struct CAudioParamWatcher;
struct DelayCompEntry;
struct ProcessTreeContext;

constexpr int32_t kMaxPortChannels = 16;
constexpr int32_t kMaxRecordChannels = 32;
constexpr int32_t kMaxChannelCodes = 32;
constexpr int32_t kMaxFedRecords = 17;
constexpr int32_t kMaxOutputChannels = 32;

// One channel. In an output format: code, group, latency. In an input
// record: kind (code & 15), group, latency, source port (code >> 4) and the
// current block. In a port: kind (-1 when unused), group, latency, the number
// of inputs merged into it, the next merged channel, the current block and,
// for a merged channel, the block whose value the senders already summed.
struct ChannelDesc {
    int32_t code = -1;
    int32_t group = 0;
    int32_t latency = 0;
    int32_t sourcePort = 0;
    int32_t mergeCount = 0;
    ChannelDesc* nextMerged = nullptr;
    double* block = nullptr;
    // Set by senders that computed the sum of this merged channel in one
    // pass with their own outputs and delivered that block as each of its
    // inputs (see CModComplexPwr::processRun): when every input holds it,
    // mixing takes it as it is. A marker only; it holds no reference.
    double* premixed = nullptr;
};

// The input record of one link ending at a port.
struct PortInput : CDaxMemAllocator {
    int32_t sourcePort = 0; // only the sender's channels of this port count
    int32_t* changeCounter = nullptr; // the owning process's
    double sampleRate = 1.0;
    int32_t channelCount = 0;
    ChannelDesc slots[kMaxRecordChannels];
    ChannelDesc* slotTable[kMaxChannelCodes] = {}; // by channel code
    int32_t blockLength = 0;
    CInlineArray<DelayCompEntry*> delays;

    PortInput() = default;
    PortInput(const PortInput&) = delete;
    PortInput& operator=(const PortInput&) = delete;
    // Destroys the delay entries and releases blocks still held.
    ~PortInput();
};

struct ThroughLink {
    CAudioProcessBase* destination;
    int32_t destPort;
    PortInput* record;
};

struct ProcessPort : CDaxMemAllocator {
    uint32_t number = 0;
    CInlineArray<PortInput*> inputs;
    CInlineArray<ThroughLink> throughLinks;
    ChannelDesc* channelPtrs[kMaxPortChannels] = {};
    ChannelDesc channels[kMaxPortChannels];
    int32_t channelCount = 0;
    int32_t formatChangeCounter = 0;

    ProcessPort() = default;
    ProcessPort(const ProcessPort&) = delete;
    ProcessPort& operator=(const ProcessPort&) = delete;
    // Destroys the port's input records (not the through links' records,
    // which belong to their destinations).
    ~ProcessPort();
};

struct OutputLink {
    CAudioProcessBase* destination;
    int32_t destPort;
    int32_t sourcePort;
};

// One entry of the forwarding plan of a container: what arrives at port is
// handed on to record.
struct ThroughEntry {
    ProcessPort* port;
    PortInput* record;
};

// The latency compensation of one channel of an input record.
struct DelayCompEntry : CDaxMemAllocator {
    int32_t kind = -1;
    int32_t group = 0;
    ChannelDesc* slot = nullptr;
    CDSPModDelay line;
};

// Combines blocks of one channel: sum, average or element-wise maximum.
// Keeps up to three blocks pending and folds four into a new block at a
// time, so every input is touched once.
struct InputMixer {
    AudioPoolRow* row = nullptr;
    int32_t length = 0;
    InputComboMode mode = InputComboMode::kSum;
    double* pending[3] = {};
    int32_t pendingCount = 0;
    int32_t inputCount = 0;
    bool partial = false; // pending[0] is a result of ours

    void begin(AudioPoolRow* poolRow, int32_t blockLength, InputComboMode comboMode);
    void add(double* block);
    // The combined block, held by the caller: a single input of the sum and
    // maximum modes is shared (one more holder), everything else is new.
    double* finish();
};

// A smooth-update timer: raises *flag once its time has run out.
struct SmoothTimer {
    double remaining;
    bool* flag;
    SmoothTimer* next;
};

class CAudioProcessBase : public CDaxMemAllocator {
public:
    CAudioProcessBase();
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;
    virtual ~CAudioProcessBase();

    virtual ErrorChain* init();
    // Clears the history of every delay line of the process.
    virtual void reset();
    // Taken back by its container from where it was kept (a band that
    // returns): as reset, and the settings it last ran with are let go, so
    // that its next update step takes the current ones whole, as a new
    // process's first step does, with no crossfade or filter glide from
    // what it played before or from what the priming left in it.
    // A container (CAudioProcess) passes it on to the children it runs and
    // a terminal takes its settings whole; any other process just resets.
    virtual void resetAsNew();
    // Recomputes the settings after the input format or a watched parameter
    // changed.
    virtual void update();
    // One block.
    virtual void process();
    // Removes every output link and through link.
    virtual void disconnect();
    // Binds the parameters the process reads (bindParamAlloc per index).
    virtual void bindParams();
    // Off the audio thread, while the wrapper primes the graph: every
    // smooth-update terminal at or below this process (also in bands and
    // layers taken away) starts a crossfade to a module made from its
    // current settings, as a parameter change would, so that what a first
    // crossfade makes exists before audio runs. Nothing here by default.
    virtual void primeCrossfades();
    // Taken out of the graph by its container (no link names it any more)
    // and kept for its return instead of destroyed: true when the process
    // made itself as a new one would be at its first block (its signal
    // history and what that block makes anew let go); false, with nothing
    // changed, when it cannot, and the container destroys it.
    virtual bool setAside();
    // The processes of a container's sequence from this one on (next[0] is
    // this one, count in all) that one pass can run together; 1 for most.
    // processRun then runs the block of those processes (next[0 .. length)),
    // with the outputs their process calls in order would give.
    virtual int32_t runLength(CAudioProcessBase* const* next, int32_t count);
    virtual void processRun(CAudioProcessBase* const* next, int32_t count);
    // Also while priming: with linked, no bypass state holds in the
    // containers at or below this process that run now (bands and layers
    // taken away excepted), so every child and link a bypass state can leave
    // out takes part from the next block on, and a first switch that brings
    // one in finds the memory it needs; false puts the states back in force.
    virtual void primeOptionalProcesses(bool linked);
    // What the process measures now comes from another place (its band moved
    // to other frequencies): every meter at or below it lets go of what it
    // measured and holds, its signal path left as it is. Nothing here by
    // default.
    virtual void restartMeasurements();

    // ---- a fresh start without a block ----
    // The processes this one runs in its block, in their order (a
    // container's sequence, a multiband process's filters and bands, a
    // stack's instances, a sequence's stages); none for a leaf.
    virtual int32_t runChildCount() const { return 0; }
    virtual CAudioProcessBase* runChild(int32_t) const { return nullptr; }
    // Starts this process and those it runs afresh without running a block:
    // each, in the order their block would run them, is reset as new and
    // takes its settings (the input plan, the update step and what they
    // build), so that the next block finds nothing left to take. It lets a
    // whole tree start afresh (all of its settings taken whole) over several
    // callbacks instead of in one. Each process is started once per pass
    // and costs settingsCost() of the budget; false when the budget ran out
    // first, and the next call of the same pass goes on where this one
    // stopped.
    bool startAfresh(uint32_t pass, int32_t& budget);
    // What starting this process afresh costs, in the budget's units (its
    // own step, and one for each module it updates).
    virtual int32_t settingsCost() const { return 1; }
    // Raises the flags its block raises before it gathers its inputs (for
    // a state set off the audio thread); nothing by default.
    virtual void raiseBlockFlags() { }

    // Whether the process takes changes while its tree is frozen
    // (ProcessTreeContext::isFrozen) although it reads a handed-over value:
    // a switch the host expects within the sample does, whatever tree
    // plays, and so does a container, which holds such states itself.
    virtual bool followsChangesWhileFrozen() const { return false; }
    // Whether its tree holds it to the settings it has now: while the tree
    // is frozen, a process that watches a parameter whose value a hand-over
    // takes over (the oversampling, the routing), unless it follows changes
    // while frozen. The others take their changes.
    bool isFrozen() const;
    // Whether its tree, frozen whole (ProcessTreeContext::isFrozenWhole),
    // holds its parameter changes: unless it follows changes while frozen,
    // watches nothing, has a new input plan to take, or one of the values
    // it watches was changed on its own since the freeze (then it takes
    // every change it has waiting). Its input plan follows its senders.
    bool isHeldWhole() const;

    const CString& getName() const { return fullName ? *fullName : emptyString; }
    CAudioParamCollector* collector() const;

    // ---- per-block input work ----
    // First step of every block: takes the block length, prepares the input
    // plan when something changed, runs the update step, delays, mixes and
    // forwards. False (and nothing done) when the process has no input record.
    bool gatherProcessInputs();
    // Last step of every block: drops the process's references to its blocks.
    void releaseProcessInputs();
    // Rebuilds the input plan; true when the plan or the latency changed.
    bool prepareProcessInputs();
    // Prepares the input plan now when something changed, for a caller that
    // must know this block's plan before the process runs (every sender of
    // the process has run its update step); gatherProcessInputs then goes on
    // as if it had prepared the plan itself.
    void prepareInputsAhead();
    // The update step that follows a plan prepared ahead, run now instead of
    // when the process gathers its inputs (which then runs none), for a
    // caller that must see the modules as this block runs them; nothing when
    // no plan waits. The step reads settings and the plan, not the blocks.
    void updateAfterPreparingAhead();
    // Makes or updates the delay lines that align the inputs.
    void updateDelayCompensation(bool rebuild);
    // Once every link to the process is undone: the ports and input plan
    // as a new process has them (one port 0, nothing merged, delayed or
    // forwarded, no input rate), so that the next connection prepares the
    // whole plan anew.
    void restartInputPlan();
    // Hands a block to every output link as channel code (sharing it when
    // there are several, releasing it when there is none).
    void deliverBlock(int32_t code, double* block);
    // Passes the output format to every fed input record.
    void announceOutputFormat();
    // Makes port 0's channels (with the input rate) the output format and
    // passes it on.
    void passInputFormat();
    // Starts a timer of seconds that raises *flag, and keeps the update step
    // running until it has.
    void startSmoothTimer(double seconds, bool* flag);
    void dropSmoothTimers();

    // ---- fields ----
    bool isLeaf = true;
    CAudioEnv* env = nullptr;
    AudioPoolRow* poolRow = nullptr;
    AudioBufferPool* pool = nullptr;
    const CString* fullName = nullptr;
    CAudioProcessDefBase* definition = nullptr;
    ProcessTreeContext* context = nullptr;
    int32_t groupIndex = 0;
    int32_t elementIndex = 0;
    bool isMember = false;
    CInlineArray<ProcessPort*> ports;
    double inputSampleRate = 1.0;
    int32_t maxInputLatency = 0;
    bool inputsReprepared = false;
    // prepareInputsAhead changed the plan; gatherProcessInputs has yet to
    // run the update step that follows a preparation.
    bool preparedAhead = false;
    int32_t blockLength = 0;
    CInlineArray<CAudioProcessBase*> outputSources;
    PortInput* fedRecords[kMaxFedRecords] = {};
    CInlineArray<OutputLink> outputLinks;
    double outputSampleRate = 44100.0;
    ChannelDesc outputFormat[kMaxOutputChannels];
    int32_t outputChannelCount = 0;
    int32_t changeCounter = 1;
    CInlineArray<PortInput*> flatInputs;
    ChannelDesc* mergeList = nullptr;
    CInlineArray<ChannelDesc*> mergePtrs;
    CInlineArray<ThroughEntry> throughList;
    CInlineArray<DelayCompEntry*> delayList;
    CInlineArray<CAudioParamWatcher*> watchers;
    CStringList remappedNames;
    CInlineArray<CAudioParamFilter*> paramFilters;
    bool updatePending = false;
    uint8_t paramChanged = 0;
    // Set by an update step that left a part of a change waiting (a frozen
    // tree's container, a state that reads a handed-over value): the step
    // runs again in the next block.
    bool holdsChanges = false;
    // Whether one of the watched parameters is handed over (-1: not known
    // yet). Worked out at the process's first block in a frozen tree: its
    // watchers are bound once, when it is made.
    mutable int8_t watchesHandedOver = -1;
    CInlineArray<SmoothTimer*> timerChunks; // blocks of 32 nodes
    SmoothTimer* timerFree = nullptr;
    SmoothTimer* timerActive = nullptr;
    SmoothTimer* timerTail = nullptr;
    CInlineArray<uint32_t*> unboundSlots;
    // The last pass of startAfresh that started this process.
    uint32_t settingsPass = 0;

protected:
    // Puts a block into the slot of a record for a channel code; a block
    // still held there from an undelivered block is released first.
    static void storeInSlot(PortInput* record, int32_t code, double* block);

private:
    void runUpdateStep();
    void processDelays();
    void mixMerged();
    void forwardThrough();
    void fillMissingBlocks();
};

// A process's own empty value storage: a parameter that nothing defines.
const CAudioParamStorage* emptyParamStorage();

// ---- ports and links ----
ProcessPort* getProcessPort(CAudioProcessBase* process, int32_t number);
ProcessPort* findProcessPort(const CAudioProcessBase* process, int32_t number);
PortInput* createPortInput(CAudioProcessBase* process, ProcessPort* port, int32_t sourcePort);
// Takes a record out of a port of its process and destroys it; the process
// then prepares its inputs again.
void destroyPortInput(CAudioProcessBase* process, ProcessPort* port, PortInput* record);
void rebuildInputRecordList(CAudioProcessBase* process);
void connectProcessOutput(CAudioProcessBase* source, CAudioProcessBase* destination, int32_t port, int32_t sourcePort);
void connectInputToProcess(
    CAudioProcessBase* container, int32_t portNumber, CAudioProcessBase* destination, int32_t destPort);
void disconnectProcessOutput(
    CAudioProcessBase* source, CAudioProcessBase* destination, int32_t port, int32_t sourcePort);
void disconnectInputFromProcess(
    CAudioProcessBase* container, int32_t portNumber, CAudioProcessBase* destination, int32_t destPort);
void addOutputSource(CAudioProcessBase* container, CAudioProcessBase* process);
void removeOutputSource(CAudioProcessBase* container, CAudioProcessBase* process);
// Copies a format into a record; raises the owner's change counter only when
// the rate or a channel's kind, source port, group or latency differs.
void updateInputFormat(PortInput* record, const ChannelDesc* channels, int32_t count, double sampleRate);
// The address of the port channel pointer of that kind and group, or null.
ChannelDesc** findPortChannel(CAudioProcessBase* process, int32_t portNumber, int32_t kind, int32_t group);

// ---- parameters ----
// Binds parameter-allocation index of the definition: value receives the
// storage to read, flag the change mask (nothing happens without such an
// allocation). The change flags follow the process's own group, or every
// group where the allocation or everyGroup asks for it (a process whose
// modules serve the channels of several groups).
void bindParamAlloc(CAudioProcessBase* process, int32_t index, const CAudioParamStorage*& value, uint32_t* flag,
    bool everyGroup = false);
void bindProcessParam(CAudioProcessBase* process, const CString& name, const CAudioParamStorage*& value, uint32_t* flag,
    bool anyGroup, bool anyElement);
// The first maximum of the parameter of that name (remaps followed), or
// fallback where the parameter has none. Called while the graph is built.
double paramMaxValue(CAudioProcessBase* process, const CString& name, double fallback);
ErrorChain* createParamFilter(CAudioProcessBase* process, CAudioParamFilterDef* filterDef, const CString& suffix,
    CAudioProcessDefBase* processDef);

// The value of component c of element e of group g as modules read it: a
// single-group parameter reads group 0, a single-element one element 0;
// outside the stored values the element's default (else the first default);
// fallback when the storage has no values at all.
double readParamValue(
    const CAudioParamStorage* storage, int32_t group, int32_t element, double fallback, int32_t component = 0);

} // namespace dax
