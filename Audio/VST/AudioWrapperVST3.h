#pragma once
// CAudioWrapperVST3: the VST3 form of one plug-in instance. One object is
// the VST3 component, audio processor and edit controller (the
// single-component effect) and the instance's CAudioWrapper: it answers the
// host's initialisation, bus configuration, processing set-up, activation,
// per-block process call with its parameter queues, state, latency and
// tail calls by driving the wrapper, and gives the wrapper its host-form
// operations (publishing parameter values and edit gestures to the host,
// applying parameter events).
//
// CAudioWrapperVST3Parameter is the host-visible form of one external
// parameter: a change of its normalised value (from the host's controller
// calls or from a parameter event) reaches the external parameter.
// CAudioWrapperVST3ProgramParameter is the host's "Program" list parameter:
// its value selects a program of the master registry. With the unit "Root"
// and the program list "Programs" (IUnitInfo) the host shows the programs
// by name.
//
// The host hears from the instance only on its main thread. What starts
// elsewhere (the audio thread's parameter points, the program parameter's
// points among them, and values the audio side moves) waits in lock-free
// slots, without allocation, until the notice timer hands it on (on the
// host context's run loop when it offers one, else, while an editor is open,
// a timer of the main-thread loop, which wakes the host on the editor's
// frames) or the host's next main-thread call does. A program point is
// switched to there, after the block that carried it: the host values that
// followed the point in event order (in its block and the blocks until the
// switch) are kept beside it, under the parameter's lock that the host's
// write takes anyway, and applied again after the program, so the host's
// later changes outlast the program's values. A gesture of the user's
// that writes the saved state marks the host's project dirty once
// (IComponentHandler2::setDirty, from the main thread too); an undo or redo
// marks it when it leaves the state the host last saved or loaded (else the
// project is marked already). The host's own changes mark nothing.
//
// Ownership: made by the factory from the pooled allocator and destroyed
// through its reference count; the parameter container owns the parameters.
// Threads: process on the host's audio thread, everything else on the
// host's main thread.
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioWrapper.h"
#include "Audio/VST/VSTRunLoop.h"
#include "Audio/VST/VSTSingleComponentEffect.h"
#include "Core/Memory/InlineArray.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace dax {

class CAudioExtParam;
class CAudioParamRegistry;
class CAudioWrapperVST3Editor;

class CAudioWrapperVST3Parameter : public Steinberg::Vst::Parameter {
public:
    CAudioWrapperVST3Parameter(CAudioExtParam* ext, Steinberg::Vst::ParamID id);
    void changed(Steinberg::int32 message) override;
    void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
    // Stores a value without telling anybody (the value came from the
    // external parameter).
    void setNormalizedQuietly(Steinberg::Vst::ParamValue v) { valueNormalized = v; }

    CAudioExtParam* ext;
};

class CAudioWrapperVST3ProgramParameter : public Steinberg::Vst::Parameter {
public:
    static constexpr Steinberg::Vst::ParamID kId = 999;

    // count: the registry's host program count. source: the sender of the
    // program switches this parameter makes (the wrapper), so the wrapper
    // does not report them back to the host.
    CAudioWrapperVST3ProgramParameter(CAudioParamRegistry* registry, void* source, int32_t count);
    void changed(Steinberg::int32 message) override;
    void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;
    // The program index a normalised value selects (0 with fewer than two
    // programs).
    int32_t programIndex(Steinberg::Vst::ParamValue valueNormalized) const;
    void setNormalizedQuietly(Steinberg::Vst::ParamValue v) { valueNormalized = v; }

    CAudioParamRegistry* registry;
    void* source;
    int32_t programCount;
};

class CAudioWrapperVST3 : public Steinberg::Vst::SingleComponentEffect,
                          public Steinberg::Vst::ChannelContext::IInfoListener,
                          public CAudioWrapper,
                          public CAudioParamStateWatcher,
                          public platform::HostTimerHandler {
public:
    using CAudioWrapper::operator new;
    using CAudioWrapper::operator delete;

    static constexpr Steinberg::int32 kProgramListId = 999;
    // How often the notice timer hands on what waits for the main thread.
    static constexpr uint32_t kNoticePeriodMs = 20;

    CAudioWrapperVST3();
    ~CAudioWrapperVST3() override;

    // The factory's create function: a new instance as its IAudioProcessor.
    static Steinberg::FUnknown* createInstance(void* context);

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    // IComponent
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* stream) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* stream) override;
    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
        Steinberg::int32 numIns, Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 size) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;
    // IEditController: an index outside the list is refused (the SDK's
    // container would throw).
    Steinberg::tresult PLUGIN_API getParameterInfo(
        Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    // The host's own change (a program switch among them): what it sets off
    // in the instance is not reported back to the host.
    Steinberg::tresult PLUGIN_API setParamNormalized(
        Steinberg::Vst::ParamID tag, Steinberg::Vst::ParamValue value) override;
    // IUnitInfo: one unit "Root" with the program list "Programs".
    Steinberg::int32 PLUGIN_API getUnitCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override { return selectedUnit; }
    Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getProgramListInfo(
        Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName(
        Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex, Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID, Steinberg::int32,
        Steinberg::Vst::CString, Steinberg::Vst::String128) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID, Steinberg::int32) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getProgramPitchName(
        Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::int16, Steinberg::Vst::String128) override
    {
        return Steinberg::kResultFalse;
    }
    // The editor: only for the name "editor" (else null); its window size
    // comes from "main-window-size" and the UI scale.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    // ChannelContext::IInfoListener
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

    // CAudioWrapper host-form operations. A value the instance changed
    // itself reaches the host as one gesture (begin, perform, end), or as a
    // perform inside the user's gesture on that parameter; during the
    // host's own changes it is only stored.
    void setHostParamValue(int32_t index, double value) override;
    void onProgramChanged() override;
    void beginHostEdit(int32_t index) override;
    void endHostEdit(int32_t index) override;
    // On the block's thread the external parameter takes the value; the
    // host's parameter learns it on the main thread (the host's own change:
    // nothing is reported back).
    void applyParamEvent(const ParamEvent& event) override;
    // A value changed in the instance: reported at once on the main thread,
    // else handed to it.
    void notifyExtParamChange(int32_t hostIndex, double normValue) override;
    // CAudioParamStateWatcher: a write to the saved state outside the host's
    // own changes marks the project dirty, once per gesture; a replay of the
    // undo history only when it leaves the state the host holds.
    void onStateWrite(const CAudioParam* param, const void* source) override;
    void onHistoryReplay(bool starts) override;
    // The user's edit of one element ends: the next write is a new gesture.
    void endParamEdit(CAudioParam* param, uint32_t group, uint32_t element) override;
    // HostTimerHandler: the notice timer.
    void onHostTimer() override { deliverHostNotices(); }
    // Main thread: hands on what waits (values, a program, the dirty mark).
    void deliverHostNotices();
    // An editor's run loop joins or leaves: while the host context offers
    // no run loop, an open editor's notices are handed on from a timer of
    // the main-thread loop (which the editor's run loop carries, woken on
    // the editor's frames).
    void editorLoopJoined(VSTRunLoop* loop);
    void editorLoopLeft(VSTRunLoop* loop);
    // The window size changed on the editor's side: the open editor asks
    // the host for it.
    bool requestHostResize() override;
    // The same at a new UI scale: the size asked for fits the screen.
    bool requestHostResizeAtNewScale() override;

    // The speaker name of a VST3 speaker bit ("" for unnamed bits).
    static const char* speakerName(int32_t bit);
    // The arrangement the table gives for a channel count (1..8 and more).
    static Steinberg::Vst::SpeakerArrangement arrangementFor(int32_t count);
    void updateChannelNames(Steinberg::Vst::SpeakerArrangement input, Steinberg::Vst::SpeakerArrangement sideChain);

    OBJ_METHODS(CAudioWrapperVST3, SingleComponentEffect)
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(SingleComponentEffect)

    bool vstInitialised = false;
    bool busesAdded = false;
    bool active = false;
    Steinberg::Vst::UnitInfo unitRecord {};
    Steinberg::int32 programListId = 0;
    // The "Program" parameter (owned by the parameter container).
    CAudioWrapperVST3ProgramParameter* programParameter = nullptr;
    // The negotiated channel counts of the buses.
    int32_t arrangedInputs = 2;
    int32_t arrangedOutputs = 2;
    int32_t arrangedSideChain = 0;
    // The editor attached now (not owned; it clears this when it goes).
    CAudioWrapperVST3Editor* openEditor = nullptr;
    // Above 0 while a change the host made runs (its parameter set, its
    // state load): the host knows of it and hears nothing back.
    std::atomic<int32_t> hostChangeDepth {0};
    // Per host parameter: the user's gestures open now (editor edits).
    CInlineArray<int32_t> openGestures;
    // The parameter points of the block in progress, handed to the wrapper
    // with it; room for every queue is made when the parameters are added.
    static constexpr int32_t kMaxPointsPerQueue = 32;
    CInlineArray<ParamEvent> hostEvents;

    // What waits for the main thread, per host parameter: the latest value
    // and whether it is only to be stored (the host's own change) or also
    // reported.
    struct PendingValue {
        enum : uint32_t { kStore = 1, kReport = 2 };
        std::atomic<uint64_t> bits {0};
        std::atomic<uint32_t> flags {0};
    };
    std::unique_ptr<PendingValue[]> pendingValues;
    int32_t pendingValueCount = 0;
    // The program the host's last program point chose: the point's number
    // (high word) and the program's index (low word), in one word so the
    // main thread reads the two together.
    std::atomic<uint64_t> pendingProgram {0};
    std::atomic<bool> programPending {false};
    // Per host parameter, guarded by its parameter's lock: the host's latest
    // value after a program point not yet switched to, and that point's
    // number (0: none).
    struct ValueAfterProgram {
        uint32_t point = 0;
        double value = 0.0;
    };
    std::unique_ptr<ValueAfterProgram[]> valuesAfterProgram;
    // Audio thread: the program points taken (never 0 once one was), and the
    // offset in the block in progress from which its points follow the
    // program's (0 when its block brought none).
    uint32_t programPoints = 0;
    int32_t programPointOffset = 0;
    // The last program point the main thread switched to, with the host
    // values that followed it.
    std::atomic<uint32_t> programPointsApplied {0};
    std::atomic<bool> programReportPending {false};
    std::atomic<bool> stateEdited {false};
    // Main thread: the user's gesture going on has marked the project; an
    // undo or redo is replaying; nothing has changed the state since the
    // host saved or loaded it.
    bool gestureMarked = false;
    int32_t historyReplays = 0;
    bool hostStateKept = true;
    std::atomic<bool> noticesPending {false};
    // The host's main thread (the thread that made and initialised the
    // instance).
    std::thread::id mainThread;
    // The host context's run loop, when it offers one; the run loop that
    // carries the notice timer now (that one, or null).
    std::unique_ptr<VSTRunLoop> contextLoop;
    VSTRunLoop* noticeLoop = nullptr;
    // The run loops of this instance's open editors, and the main-thread
    // loop's timer that hands on the notices meanwhile (0: none).
    std::vector<VSTRunLoop*> editorLoops;
    uint64_t noticeTick = 0;

private:
    class HostChangeScope {
    public:
        explicit HostChangeScope(CAudioWrapperVST3& w) : m_wrapper(w) { ++m_wrapper.hostChangeDepth; }
        ~HostChangeScope() { --m_wrapper.hostChangeDepth; }
        HostChangeScope(const HostChangeScope&) = delete;
        HostChangeScope& operator=(const HostChangeScope&) = delete;

    private:
        CAudioWrapperVST3& m_wrapper;
    };

    void addBusesAndParameters();
    bool onMainThread() const { return std::this_thread::get_id() == mainThread; }
    // Any thread but the main one: the value waits for the main thread.
    void postHostValue(int32_t index, double value, bool report);
    // The notice timer moves to loop (null: none).
    void moveNoticeTimer(VSTRunLoop* loop);
    void stopNoticeTick();
    void deliverPendingValues();
    // Main thread: the host saved or loaded the state the instance holds;
    // the next change is a change of its project.
    void hostHoldsState();
    void deliverPendingProgram();
    // Main thread: the host values that followed program point `point`
    // take effect again, after its program.
    void applyValuesAfterProgram(uint32_t point);
    // The host's parameter learns a value it set, with no report back.
    void keepHostValue(int32_t index, double value);
    // Main thread: the controller takes every value the instance holds now
    // (the program among them); true when one moved further than rounding.
    bool takeHeldValues();
    // Audio thread: the last point of the program parameter's queue waits
    // for the main thread; lastOffset is the block's last sample.
    void takeProgramPoint(Steinberg::Vst::IParamValueQueue* queue, int32_t lastOffset);
    // Whether a host point comes after a program point the main thread has
    // not switched to yet.
    bool followsPendingProgram(const ParamEvent& event) const;
    // The registry's program names, in program order.
    void programNames(CStringList& names);
    // The host's parameter points of a block into hostEvents; returns their
    // count.
    int32_t takeParameterChanges(Steinberg::Vst::IParameterChanges* changes, int32_t numSamples);
    // The buses of a block: buffers, formats and channel counts.
    void describeBuses(Steinberg::Vst::ProcessData& data, HostBlock& block);
    void addAudioBuses(Steinberg::Vst::SpeakerArrangement in, Steinberg::Vst::SpeakerArrangement out,
        Steinberg::Vst::SpeakerArrangement side, bool withSide);
};

} // namespace dax
