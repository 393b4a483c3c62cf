#pragma once
// CAudioWrapper: the host-independent core of one plug-in instance. A host
// form (the VST3 adapter) derives from it, answers its few pure operations
// and drives it: init builds the instance from the shared definitions (the
// run-time template named by shared::audio, the instance services found in
// it, the block pool and the two process trees "plugin.modMain" and
// "plugin.modOutput"); processBlock takes one host block as a record
// (HostBlock: formats, channel counts, offline, tempo, events) and
// processHostBlock cuts it into sub-blocks at parameter events and runs the
// graph; the state, program, window-size and routing operations tie the
// instance's parameters to the host. The host format, routing, window size
// and priming state are records of their own; the routing's rules are a
// computation on values (AudioWrapperRouting.h) that updateRouting applies
// under the parameters' locks.
//
// Ownership: the wrapper owns the instance root (and with it the whole
// instance tree), the block pool, the process trees (the main tree heard,
// its spare and their output processes), the event list and the
// listeners. The shared tree's objects are only read.
//
// Threads: construction, init, postInit, state, routing with its mutex,
// window size and destruction run on the host's main thread;
// processBlock, processHostBlock, the event list, the per-block hand-over,
// the catch-up after a rebuild and the hand-over from the tree heard to the
// spare run on the host's audio thread.
// startProcessing (which also sizes the catch-up history) and
// stopProcessing run the priming block and must not overlap
// processHostBlock (the host form calls them only from set-up and
// activation calls). Channel counts, the sample rate and the
// format-changed flag are guarded by the audio environment's spin lock; the
// channel-name lists and the routing state by the wrapper's recursive
// mutex.
//
// Locks, outermost first (docs/lock-order.md places them among the
// others): a registry's mutex, the undo mutex and a registry's parameter
// map (a program change or preset that the routing follows), then the
// wrapper's mutex, then parameter locks (the routing parameters in
// updateRouting's fixed order, the in-channel names in importChannelLabels,
// the window-size and track-name parameters alone), then the leaves (the
// collector's directory mutex, the environment's spin lock, under which
// nothing else is taken, and the other leaves of the list). Each
// function that needs the wrapper's mutex takes it itself, before any
// parameter's lock: updateRouting, importChannelLabels and the host form's
// channel-name update; nothing under it takes a registry's mutex, the undo
// mutex or a parameter map (an undo entry is recorded after it is
// released). The audio thread never takes the wrapper's mutex.
#include "Audio/AudioExtParamHostBridge.h"
#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/Processes/AudioBufferPool.h"
#include "Audio/Processes/AudioProcess.h"
#include "Audio/Processes/DenormNoise.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Core/Memory/UpdateNotifier.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace dax {

class CAudioCCTable;
class CAudioEnv;
class CAudioExtParamList;
class CAudioParam;
class CAudioParamCollector;
class CAudioVizCollector;
class CInputStream;
class CModOutput;
class CObject;
class COutputStream;
struct ByteBuffer;
struct PortInput;

// One parameter event of a host block.
struct ParamEvent {
    enum : int32_t { kOther = 0, kParamChange = 1 };
    int32_t position = 0; // samples from the host block's start
    int32_t kind = kOther;
    int32_t index = 0; // external parameter index
    double value = 0.0; // normalised
};

// How a host bus hands its samples over: 32-bit or 64-bit, one buffer per
// channel or every channel interleaved in the first.
struct SampleFormat {
    bool is64 = false;
    bool isInterleaved = false;
};

// The host's sample formats of the block in progress, and its side-chain
// buffers (null while it brings no side-chain signal).
struct HostFormat {
    SampleFormat input;
    SampleFormat sideChain;
    SampleFormat output;
    void* const* sideChainBuffers = nullptr;
};

// One host block as a host form hands it over (CAudioWrapper::processBlock):
// its buffers and their formats, the channel counts it brings, whether it
// renders offline, its tempo and the parameter events that fall into it.
struct HostBlock {
    // False: the host brought no buses; nothing is processed, and the events
    // wait for the next block unless this one has no samples.
    bool hasBuses = false;
    void* const* inputs = nullptr;
    void* const* sideChain = nullptr; // null: no side-chain signal in this block
    void* const* outputs = nullptr;
    int32_t length = 0; // samples; 0 applies the events at once
    SampleFormat inputFormat;
    SampleFormat sideChainFormat;
    SampleFormat outputFormat;
    int32_t mainInputs = 0;
    int32_t sideChainInputs = 0;
    int32_t outputChannels = 0;
    bool isOffline = false;
    bool hasTempo = false; // the host passed its transport
    double tempo = 0.0;
    const ParamEvent* events = nullptr;
    int32_t eventCount = 0;
};

// The parameters of the automatic channel routing (null when not looked up).
struct RoutingParams {
    CAudioParam* inChannelNames = nullptr;
    CAudioParam* groupNames = nullptr;
    CAudioParam* inRouting = nullptr;
    CAudioParam* grouping = nullptr;
    CAudioParam* outRouting = nullptr;
    CAudioParam* msPairs = nullptr;
    CAudioParam* sideChain = nullptr;
    CAudioParam* sideChainMute = nullptr;
};

// The automatic routing: whether the product routes ("use-routing") and
// pairs channels as mid/side ("use-mid-side"), and whether the host's first
// channel report armed it (never cleared).
struct RoutingState {
    bool useRouting = false;
    bool armed = false;
    bool useMidSide = false;
    RoutingParams params;
};

// The editor's window size, kept in "main-window-size" in UI units: the UI
// scale, the size in pixels, and whether the product lets the user resize.
struct WindowSizeState {
    CAudioParam* param = nullptr;
    double uiScale = 1.0;
    int32_t width = 0;
    int32_t height = 0;
    bool useResizing = false;
};

// The format the pools were last brought to their peak at (sample rate 0:
// never), the blocks that peak left free, and the generator state of the
// priming noise.
struct PrimingState {
    double sampleRate = 0.0;
    int32_t channelCount = -1;
    // The block pool row's free blocks once the trees were at rest after
    // the last priming (its start's final priming block run): the room
    // above the trees at rest that the hand-overs and first switches take,
    // which every later start at that format gives the row back.
    int64_t freeAtRest = 0;
    uint64_t noise = 1;
    // Whether the priming sub-blocks run the spare tree too.
    bool spareRuns = true;
};

// The host input of the last moments, kept so that a path prepared anew
// while audio runs can be run over it before it is heard: per channel a
// ring of samples, sized off the audio thread for a rate and a channel
// count, written and read on the audio thread. A path is run over the last
// span samples (the ring holds a sub-block more).
struct CatchUpHistory {
    std::vector<float> samples; // channels x length
    double sampleRate = 0.0;
    int32_t channels = 0;
    int32_t length = 0; // the ring's samples per channel
    int32_t span = 0; // the input a rebuilt path is run over
    int64_t written = 0; // samples written since sized (the next one's number)
    int32_t filled = 0; // samples held, up to length
};

// The parameters whose change prepares the graph's path anew (the project's
// "hand-over-params": another oversampling, the channels regrouped), and
// their values read as one key, with the number of the last change that
// came in a whole set of values (a program, a host's state, a preset:
// CAudioParamCollector::lastWholeSetChange), which is handed over too.
constexpr int32_t kMaxHandOverParams = 8;
constexpr int32_t kHandOverKeyValues = 128;
struct HandOverKey {
    double values[kHandOverKeyValues] = {};
    int32_t count = 0;
    uint64_t wholeSet = 0;
    bool operator==(const HandOverKey& other) const;
};

// A change of those parameters while the host's audio plays is handed from
// the tree heard to its spare: the tree heard plays on with the hand-over
// settings it has (frozen: what reads a hand-over parameter, or one derived
// from them, is held, and everything else takes its changes as ever; after
// a whole set of values, what reads any value is held too, unless the value
// was changed on its own since, ProcessTreeContext::isFrozenWhole), while
// the spare starts afresh (cleared, every setting taken whole), a part of
// its processes in each sub-block, then runs the host's input beside the
// tree heard, its outputs dropped, for the latency and the settle time (its
// first samples rising along the catch-up's ramp, so that it meets no
// step); then the two crossfade (the spare frozen in the same way), and the
// spare is the tree heard. A change no hand-over parameter names is heard
// during it as without one, from both trees. A hand-over change that comes
// while the spare starts afresh is held until its fresh start ends (host
// automation and the queue that brings it; a change that reaches the
// values by another way starts the spare again); one that comes later
// waits for the hand-over's end (the spare held to the hand-over settings
// it was started with), so a stream of changes cannot keep the newest from
// being heard for more than about two hand-overs. Back to the tree heard's
// settings before the crossfade, the hand-over ends there. Audio thread
// only.
struct HandOverState {
    enum class Phase : int32_t { idle, startingAfresh, warmingUp, crossfading };
    Phase phase = Phase::idle;
    uint32_t settingsPass = 0; // the spare's pass of startAfresh
    int64_t ran = 0; // the input samples the spare has run since its fresh start
    bool settling = false; // the spare has yet to run its first slice
    bool setApplied = false; // the sub-block's update step took a whole set
    int32_t fadeAt = 0;
    int32_t fadeLength = 0;
    HandOverKey heard; // the settings the tree heard was given
    HandOverKey target; // those the spare takes over with
    // The host's automation of a hand-over parameter that came while the
    // spare starts afresh, the newest of each parameter: taken when the
    // fresh start ends (or the hand-over does), so that a stream of changes
    // faster than a fresh start cannot start it again and again.
    ParamEvent held[kMaxHandOverParams];
    bool heldAfterQueue[kMaxHandOverParams] = {}; // came after heldQueue
    int32_t heldCount = 0;
    // Likewise the parameters' queue when it brings a whole set of values
    // or a hand-over parameter's change, with what is queued after it; each
    // is taken in the order it came, the queue a part per sub-block (twice
    // the nodes of the first one held).
    ParamUpdateQueue* heldQueue = nullptr;
    int32_t heldQueueNodes = 0;
};

struct RoutingLayout;
struct RoutingValues;

// Sets the processor's flush-to-zero and denormals-are-zero bits for a
// scope, unless both are set already, and puts the previous mode back.
class DenormalModeScope {
public:
    static constexpr uint32_t kFlushToZero = 0x8000;
    static constexpr uint32_t kDenormalsAreZero = 0x0040;
    DenormalModeScope();
    ~DenormalModeScope();
    DenormalModeScope(const DenormalModeScope&) = delete;
    DenormalModeScope& operator=(const DenormalModeScope&) = delete;

private:
    uint32_t m_saved = 0;
    bool m_changed = false;
};

class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider {
public:
    using CAudioExtParamHostBridge::operator new;
    using CAudioExtParamHostBridge::operator delete;

    // Sub-blocks are at most this long.
    static constexpr int32_t kMaxSubBlock = 512;
    // The host oversampling level the pools are primed at: three doubling
    // stages each way, the highest mode.
    static constexpr int32_t kPrimingStageLevel = 3;
    // How long each mode runs while priming, in seconds: long enough for the
    // delay histories to fill, so that the pools reach their peak. Where the
    // allocator passes every request through to the system (the memory and
    // thread checkers' builds, which are not real-time and skip the
    // allocation counts), a peak held for the audio thread serves nothing,
    // and each mode runs only as long as a crossfade: every path still runs,
    // in a fifth of the time.
    static constexpr double kPrimingFillSeconds = 0.25;
    // How long the primed crossfades run: longer than the graph's crossfades
    // (15 ms) with their hold.
    static constexpr double kPrimingCrossfadeSeconds = 0.05;
    static constexpr int32_t kMaxHostChannels = 16;
    // What the graph is run over when a path was prepared anew while audio
    // ran: the input of the latency and this much more; its first samples
    // rise along a raised cosine of the second length, so the rebuilt path
    // meets no step, and the delays that were not rebuilt (the bypass's, at
    // most the latency) end holding none of the rise.
    static constexpr double kCatchUpSettleSeconds = 0.01;
    static constexpr double kCatchUpRampSeconds = 0.005;
    // The crossfade from the tree heard to the spare that took over, and
    // the samples the spare runs in the sub-block after its fresh start (its
    // first block costs what a first block makes: its first plan of blocks,
    // cold memory).
    static constexpr double kHandOverFadeSeconds = 0.015;
    static constexpr int32_t kSettlingSlice = 16;
    // How much of the spare starts afresh in a sub-block before it runs any
    // input (CAudioProcessBase::startAfresh): a process step or module per
    // sample of the sub-block, and at least this many.
    static constexpr int32_t kMinFreshStartSteps = 16;
    // The sample rates the graph serves, from the lowest a host offers to
    // the highest of the latency table: set-up primes the graph for a time
    // that grows with the rate, and sample counts derived from far higher
    // rates no longer fit their integers.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 384000.0;
    static bool isServedSampleRate(double rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }
    // A state record's content may not be larger than this.
    static constexpr uint32_t kMaxStateBytes = 64u << 20;

    class CProgramChangeListener : public COwnedUpdateListener<CAudioWrapper> {
    public:
        using COwnedUpdateListener<CAudioWrapper>::COwnedUpdateListener;
        ~CProgramChangeListener() override { setNotifier(nullptr, nullptr); }
        void onUpdate(const UpdateRecord* record) override;
    };
    class CWinSizeParamListener : public COwnedUpdateListener<CAudioWrapper> {
    public:
        using COwnedUpdateListener<CAudioWrapper>::COwnedUpdateListener;
        ~CWinSizeParamListener() override { setNotifier(nullptr, nullptr); }
        void onUpdate(const UpdateRecord* record) override;
    };
    // The stored UI scale ("ui-scale" of the local store) changed: the
    // window's size in pixels follows, and the host is told.
    class CUiScaleListener : public CAppDataListener<CAudioWrapper> {
    public:
        using CAppDataListener<CAudioWrapper>::CAppDataListener;
        ~CUiScaleListener() override { setNotifier(nullptr, nullptr); }
        void onUpdate(const UpdateRecord* record) override;
    };

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // ---- host-form operations ----
    virtual void setHostParamValue(int32_t index, double value) = 0;
    virtual void onProgramChanged() = 0;
    virtual void beginHostEdit(int32_t index) = 0;
    virtual void endHostEdit(int32_t index) = 0;
    virtual bool requestHostResize() { return false; }
    // The same after a change of the UI scale: a host form that knows the
    // screen keeps the size it asks for on it (fitWindowSize) first.
    virtual bool requestHostResizeAtNewScale() { return requestHostResize(); }
    virtual void onLatencyChanged();
    virtual void handleEvent(const ParamEvent&) { }
    virtual void applyParamEvent(const ParamEvent& event);

    // CAudioExtParamHostBridge: an external parameter changed elsewhere.
    void notifyExtParamChange(int32_t hostIndex, double normValue) override;

    // ---- CAudioInterfaceDataProvider ----
    uint32_t getInternalChannelCount() override;
    uint32_t getGroupCount() override;
    uint32_t getInputChannelCount() override;
    uint32_t getOutputChannelCount() override;
    uint32_t getSideChainChannelCount() override;
    double getSampleRate() override;
    void beginParamEdit(CAudioParam* param, uint32_t group, uint32_t element) override;
    void endParamEdit(CAudioParam* param, uint32_t group, uint32_t element) override;
    void importChannelLabels() override;

    // ---- CAudioRoutingInfoProvider: the routing follows an applied
    // preset (under the registry's locks; updateRouting takes the wrapper
    // mutex) ----
    void updateRouting(CAudioParamUndoData* entry, ParamUpdateQueue* queue) override
    {
        updateRoutingLocked(entry, queue);
    }
    // The routing parameters' values made the channel indices the routing
    // reads from them. Takes the routing parameters' locks one at a time.
    void takeRoutingAsIndices(CAudioParamUndoData* entry, ParamUpdateQueue* queue) override;
    virtual void updateRoutingLocked(CAudioParamUndoData* entry, ParamUpdateQueue* queue);

    // ---- set-up ----
    virtual ErrorChain* init();
    void postInit();
    ErrorChain* acquirePluginCode();
    ErrorChain* parseVersion();

    // ---- block processing (audio thread) ----
    // One host block: its offline flag, tempo, events, formats and channel
    // counts are taken, then its samples run (processHostBlock) or, without
    // samples, its events are applied at once.
    void processBlock(const HostBlock& block);
    // inputs and outputs: the host's channel pointers (float or double as
    // the host format says); length > 0.
    void processHostBlock(void* const* inputs, void* const* outputs, int32_t length);
    // Appends an event; false (and the event dropped) when the list is full.
    bool addParamEvent(const ParamEvent& event);
    int32_t eventCount() const { return m_eventCount; }
    // A call without samples: its events are applied at once, in order.
    void flushParamEvents();
    void startProcessing();
    // Also logs, in one line, the values that were not finite which the
    // audio thread met since the last stop.
    void stopProcessing();
    void applyFormatChange();
    // A rate outside the served range (or no number) is ignored.
    void setSampleRate(double rate);
    void setOffline(bool flag);
    void setHostBpm(double tempo);
    void setHostRecording(bool flag);
    void selectOversamplingMode(bool offline);
    void acknowledgeLatency();
    // Host channel counts (main inputs, side-chain inputs, outputs), held to
    // 0..16 and written under the environment's lock; raises format changed
    // when they differ.
    void setHostChannelCounts(int32_t mainInputs, int32_t sideChain, int32_t outputs);
    // Reads the application-data settings the offline oversampling choice
    // uses (main thread; the audio thread never reads files).
    void refreshOversamplingSettings();

    // ---- state, programs, window, routing ----
    ErrorChain* savePresetState(COutputStream& stream);
    // A state the instance holds already changes nothing (applied false);
    // another one is where the undo history starts (applied true). A state
    // that does not read whole is an error: one whose record does not read
    // changes nothing, one with a value that does not read is applied with
    // that value taken as left out (applied true).
    ErrorChain* loadPresetState(CInputStream& stream, bool* applied = nullptr);
    ErrorChain* saveBankState(ByteBuffer& out, bool preset, bool prefix);
    ErrorChain* loadBankState(const void* data, int32_t size, bool preset, bool prefix);
    void computeWindowSize();
    bool updateWindowSize();
    // The window's size after a change of the stored UI scale; the host is
    // asked for the new size (main thread).
    void followStoredUiScale();
    bool getMinWindowSize(int32_t& width, int32_t& height);
    void setWindowSize(int32_t width, int32_t height);
    // At a new scale: a window size larger than maxWidth x maxHeight (its
    // own units, the UI scale applied) is made to fit, one factor for both
    // sides so that the window keeps its proportions, a side stopping at its
    // smallest; "main-window-size" takes it. True when the size changed.
    bool fitWindowSize(int32_t maxWidth, int32_t maxHeight);
    void setTrackName(const CString& text);
    // force: arm the automatic routing (the host's channel layout changed).
    // Takes the wrapper mutex, then the routing parameters' locks; a caller
    // may hold the mutex already (it is recursive), never a parameter lock.
    void updateRouting(bool force, CAudioParamUndoData* entry, ParamUpdateQueue* queue);

    // ---- fields ----
    CObject* rootObject = nullptr;
    CObject* projectObject = nullptr;
    CObject* pluginObject = nullptr;
    CAudioExtParamList* extParamList = nullptr;
    CAudioParamRegistry* paramRegistry = nullptr;
    uint32_t pluginCode = 0;
    int32_t internalChannelCount = 0;
    int32_t groupCount = 0;
    int32_t version[3] = {0, 0, 0};
    bool hasTail = false;
    double tail = 0.0;
    bool useSideChain = false;
    bool isVizAlwaysActive = false;
    bool isSymmetricIO = false;
    // The project's "input-limit": finite host input samples beyond it are
    // held at it as they are copied in (the largest double when the project
    // sets no positive number: only NaN and infinity are caught then).
    double inputLimit = std::numeric_limits<double>::max();
    PortInput* mainInput = nullptr;
    int32_t inputChannelCount = 0;
    int32_t outputChannelCount = 0;
    bool formatChanged = false;
    int32_t sideChainChannelCount = 0;
    std::recursive_mutex wrapperMutex;
    CStringList inputChannelNames;
    CStringList sideChainChannelNames;
    bool channelNamesKnown = false;
    bool initialised = false;
    CAudioEnv* env = nullptr;
    CAudioInterfaceBase* interfaceBase = nullptr;
    AudioBufferPool* pool = nullptr;
    ProcessTreeContext treeContext;
    CString pluginName;
    CString vendorName;
    CString mainTreeName;
    // The tree heard, its input record, its output process and the context
    // its processes share; and the spare's, which a hand-over makes the
    // ones heard (null while the project names no hand-over parameter).
    CAudioProcessBase* mainTree = nullptr;
    CString outputTreeName;
    CAudioProcessBase* outputTree = nullptr;
    CModOutput* modOutput = nullptr;
    ProcessTreeContext* mainContext = nullptr;
    CAudioProcessBase* spareTree = nullptr;
    PortInput* spareInput = nullptr;
    CAudioProcessBase* spareOutputTree = nullptr;
    ProcessTreeContext* spareContext = nullptr;
    ProcessTreeContext treeContexts[2];
    CAudioParam* handOverParams[kMaxHandOverParams] = {};
    int32_t handOverParamCount = 0;
    HandOverState handOver;
    // The output process was gathered already in this sub-block (by the
    // hand-over's crossfade).
    bool outputTreeGathered = false;
    CAudioCCTable* ccTable = nullptr;
    // bound parameter -> (element * 256 + group) -> external index
    using ElementIndexMap = CRBTree<int32_t, int32_t>;
    using ExtIndexMap = CRBTree<CAudioParam*, ElementIndexMap*>;
    ExtIndexMap extIndexMap;
    HostFormat hostFormat;
    bool latencyAcknowledged = false;
    int32_t realtimeOversamplingMode = 0;
    int32_t currentOversamplingMode = 0;
    double hostTempo = 0.0;
    bool hostRecording = false;
    bool useHostTempo = false;
    bool useHostRecording = false;
    bool offline = false;
    CAudioParam* hostOversamplingModeParam = nullptr;
    CAudioParam* hostOfflineParam = nullptr;
    CAudioParam* hostLatencyChangeParam = nullptr;
    CAudioParam* hostBpmParam = nullptr;
    CAudioParam* hostRecParam = nullptr;
    CAudioParam* hostTrackNameParam = nullptr;
    CAudioParam* bypassEnableParam = nullptr;
    WindowSizeState windowSize;
    RoutingState routing;
    DenormNoiseState noiseState;
    bool useDenorm = false;
    CWinSizeParamListener* winSizeListener = nullptr;
    CUiScaleListener uiScaleListener {this};
    CProgramChangeListener programChangeListener;
    // The offline oversampling settings, read on the main thread.
    int32_t offlineOversamplingLevel = 1;
    bool forceAutoOversampling = false;
    // Events that did not fit the list (counted, never applied).
    int32_t droppedEventCount = 0;
    PrimingState priming;
    CatchUpHistory catchUp;

protected:
    // The steps of init, in their order: the product's settings of the
    // shared project object, the instance services with the block pool and
    // the tree context, the host-facing parameters, the two process trees,
    // the window size and routing parameters, the external parameters.
    ErrorChain* readProductSettings();
    ErrorChain* findInstanceServices();
    void lookUpHostParams();
    ErrorChain* buildProcessTrees();
    ErrorChain* findHandOverParams();
    // The main trees' contexts learn the values a hand-over takes over:
    // the hand-over parameters' and those that filters derive from them.
    ErrorChain* markHandedOverValues();
    void setUpWindowSizeAndRouting();
    void bindExternalParams();
    // Lends (or takes back) this wrapper as the routing provider of the
    // registries whose presets hold the routing.
    void lendRoutingProvider(bool lend);
    // Sub-block steps (audio thread): the update step before a sub-block
    // (queued parameter updates; with visualisation also the collector's
    // hand-over), and the sub-block itself (inputs in, main tree, outputs
    // out).
    virtual void beginSubBlock(bool withVisualisation, int32_t n);
    virtual void runSubBlock(void* const* inputs, void* const* outputs, int32_t offset, int32_t n);
    void copyHostInputs(
        void* const* channels, int32_t n, int32_t offset, SampleFormat format, int32_t firstSlot, int32_t count);
    void writeHostOutputs(void* const* outputs, int32_t n, int32_t offset);
    void runPrimingBlock();
    // The catch-up history: sized for the current rate and input count
    // (off the audio thread) and emptied; the sub-block's inputs kept in it;
    // and, after a sub-block in which a path was prepared anew, the graph
    // run over it with its outputs dropped (audio thread).
    void prepareCatchUp();
    void keepInputHistory(int32_t n);
    void catchUpRestartedPath();
    // Sets a tree's input slots to the history's samples from..from + k
    // (silence before what it holds; the catch-up's first ramp samples,
    // counted from start, rising when rampsIn).
    void setHistoryInputs(PortInput* input, int64_t from, int32_t k, int64_t start, bool rampsIn);
    // Runs those samples through a main tree fed by input, its output
    // process gathered and dropped (nothing reaches the host).
    void runHistorySlice(CAudioProcessBase* tree, PortInput* input, CAudioProcessBase* output, int64_t from, int32_t k,
        int64_t start, bool rampsIn);
    // The catch-up's ramp: its samples at the current rate, and the gain of
    // its sample r (1 from its end on).
    int32_t catchUpRampLength() const;
    static double catchUpRampGain(int64_t r, int32_t ramp);
    // The hand-over (audio thread): the key of the current settings; a new
    // one started or retargeted when they differ from the tree heard's or
    // the spare's; the spare's share of its fresh start; its block of the
    // host's input, unheard, until it has settled; the crossfade of the two
    // trees' outputs and the swap at its end.
    void readHandOverKey(HandOverKey& key) const;
    void followHandOverSettings();
    void startHandOver(const HandOverKey& key);
    // A newer target than the spare's waits for the hand-over's end: the
    // spare is held to what it has.
    void holdSpare(const HandOverKey& key);
    void cancelHandOver();
    bool holdsHandOverEvent(const ParamEvent& event);
    bool holdsHandOverQueue(ParamUpdateQueue* queue);
    // Writes a queue's changes to the audio side and frees it; whether it
    // brought a whole set.
    bool applyUpdateQueue(ParamUpdateQueue* queue);
    // Lets the held changes go: all of them, or the events and a part of
    // the queue (the events that came after it once it is empty).
    void releaseHeldChanges(bool all);
    void applyHeldEvents(bool afterQueue);
    void startSpareAfresh(int32_t n);
    // Whether the spare runs this sub-block's host input beside the tree
    // heard (given to it by shareInputsWithSpare before that tree's block).
    bool spareRunsHostInput() const;
    void warmUpSpare(int32_t n);
    void shareInputsWithSpare(int32_t n);
    void mixSpareOutputs(int32_t n);
    void swapTrees();
    // Both main trees (the spare's when it exists), for set-up's runs.
    template <class F> void forEachMainTree(F f)
    {
        f(mainTree, outputTree);
        if (spareTree)
            f(spareTree, spareOutputTree);
    }
    // The line about values that were not finite (main thread), when any
    // were counted.
    void logNonFiniteValues();
    // Off the audio thread: runs the graph through the two highest
    // oversampling modes and back on full-length sub-blocks of noise, so
    // that its block pool and the pooled allocator hold what a later first
    // switch needs; at the highest mode every smooth-update terminal
    // crossfades once, as a program change makes them, so that a first
    // program change or crossfading parameter change finds what it needs;
    // at the mode in force the largest counts run, so that a first switch
    // to more bands or layers finds it too. Then resets the trees. Done
    // once per sample rate and channel count; a later start at that format
    // makes the blocks that its priming block took of the room the peak
    // left free (PrimingState::freeAtRest: a channel group regrouped since
    // has its bands built at the largest counts there, in both trees).
    // Returns whether it primed.
    bool primeForPeakMemory();
    // Part of it, at the highest mode (and in primeLargestLayout at the mode
    // in force): every process a bypass state can leave out is built and
    // runs for this many full sub-blocks, then every
    // smooth-update terminal crossfades once; the states are put back.
    void primeProgramChanges(int32_t blocks);
    // Part of it, at the mode in force: every band and layer the count
    // parameters allow runs for this many full sub-blocks with every
    // process a bypass state can leave out, then crossfades once; the next
    // sub-blocks put the states back and park what the current counts leave
    // over.
    void primeLargestLayout(int32_t blocks);
    // The full sub-blocks that make up this many seconds at the current rate.
    int32_t primingBlocks(double seconds) const;
    // One sub-block of n samples of noise through both trees, outputs
    // dropped (priming only).
    void runPrimingSubBlock(int32_t n);
    // Sorts the events (stable) and applies those at the current block
    // position; returns how many were applied and cuts n at the next one.
    int32_t applyDueEvents(int32_t& n);
    void sortEvents();
    // Puts block into input slot (releasing what the slot held).
    void setInputSlot(int32_t slot, double* block);
    void setInputSlotOf(PortInput* input, int32_t slot, double* block);
    // The routing parameters' values (their locks held by the caller).
    RoutingValues readRoutingValues(const RoutingLayout& layout);
    // The external index of (param, group, element), or -1.
    int32_t findExtIndex(CAudioParam* param, uint32_t group, uint32_t element);
    void clearExtIndexMap();
    // Before a host state applies: makes the program the state was saved
    // from current, when one of its name exists.
    void selectStoredProgram(const ByteBuffer& content);
    // Whether a host state's content is the state the instance holds now.
    bool holdsState(const ByteBuffer& content);
    // Destroys everything init built (trees, instance tree, pool).
    void teardownInstance();
    void reserveEvents(int32_t capacity);

    ParamEvent* m_events = nullptr;
    int32_t m_eventCapacity = 0;
    int32_t m_eventCount = 0;
    int32_t m_eventCursor = 0;
    int32_t m_blockPosition = 0;
};

} // namespace dax
