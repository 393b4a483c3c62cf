#include "Audio/VST/AudioWrapperVST3.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioExtParam.h"
#include "Audio/AudioParamRegistry.h"
#include "Audio/Processes/ModRouter.h"
#include "Audio/VST/AudioWrapperVST3Editor.h"
#include "Audio/VST/VSTStreams.h"
#include "Core/System/ErrorChain.h"
#include "Core/Text/NumberText.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstring>
#include <new>

namespace dax {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const char* const kSpeakerNames[28] = {"L", "R", "C", "Lfe", "Ls", "Rs", "Lc", "Rc", "S", "Sl", "Sr", "Tm", "Tfl",
    "Tfc", "Tfr", "Trl", "Trc", "Trr", "Lfe2", "M", "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs"};

struct ArrangementRow {
    int32_t count;
    SpeakerArrangement arrangement;
};

const ArrangementRow kArrangements[] = {
    {8, 0x63f},
    {7, 0x63b},
    {6, 0x3f},
    {5, 0x3b},
    {4, 0x10b},
    {3, 0x103},
    {2, 0x3},
    {1, 0x80000},
};

int32_t speakerCount(SpeakerArrangement arr)
{
    return int32_t(__builtin_popcountll(uint64_t(arr)));
}

// The host's text is UTF-16 in buffers of 128 units.
void toString128(const CString& text, String128 out)
{
    strToUtf16(text, out, 128);
}

CString fromString128(const TChar* text, int32_t max)
{
    CString out;
    strAssignUtf16(out, text, max);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// CAudioWrapperVST3Parameter

CAudioWrapperVST3Parameter::CAudioWrapperVST3Parameter(CAudioExtParam* ext, ParamID id) : ext(ext)
{
    info.id = id;
    toString128(ext->extName, info.title);
    CString label;
    ext->getUnitLabel(label);
    toString128(label, info.units);
    // The host's bypass switch is the parameter named "Bypass": two states.
    // An enumeration shows its states as steps, so hosts draw a list, not a
    // continuous slider.
    const bool bypass = ext->extName == CString("Bypass");
    info.stepCount = bypass ? 1 : ext->getStepCount();
    info.defaultNormalizedValue = ext->getNormValue();
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate | (bypass ? ParameterInfo::kIsBypass : 0);
    valueNormalized = ext->lastNormValue;
}

void CAudioWrapperVST3Parameter::changed(int32 message)
{
    ext->setNormValue(valueNormalized);
    Parameter::changed(message);
}

void CAudioWrapperVST3Parameter::toString(ParamValue valueNormalized, String128 string) const
{
    CString text;
    ext->normToText(text, valueNormalized);
    toString128(text, string);
}

bool CAudioWrapperVST3Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    // Text that does not read as a value leaves the value as it was, and
    // the host learns that it was refused.
    bool ok = false;
    const double v = ext->textToNorm(fromString128(string, 128), &ok);
    if (!ok)
        return false;
    valueNormalized = v;
    return true;
}

// ---------------------------------------------------------------------------
// CAudioWrapperVST3ProgramParameter

CAudioWrapperVST3ProgramParameter::CAudioWrapperVST3ProgramParameter(
    CAudioParamRegistry* registry, void* source, int32_t count)
    : registry(registry), source(source), programCount(count < 0 ? 0 : count)
{
    info.id = kId;
    UString(info.title, 128).fromAscii("Program");
    // A list of one program (or none) has no steps; never a negative count.
    info.stepCount = programCount > 1 ? programCount - 1 : 0;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kIsList | ParameterInfo::kIsProgramChange;
    valueNormalized = registry ? toNormalized(registry->getCurrentProgram()) : 0.0;
}

ParamValue CAudioWrapperVST3ProgramParameter::toPlain(ParamValue v) const
{
    return programCount > 1 ? v * double(programCount - 1) : 0.0;
}

ParamValue CAudioWrapperVST3ProgramParameter::toNormalized(ParamValue v) const
{
    return programCount > 1 ? v / double(programCount - 1) : 0.0;
}

int32_t CAudioWrapperVST3ProgramParameter::programIndex(ParamValue v) const
{
    return roundHalfAwayToInt32(toPlain(v));
}

void CAudioWrapperVST3ProgramParameter::changed(int32 message)
{
    if (registry)
        registry->setCurrentProgram(programIndex(valueNormalized), source);
    Parameter::changed(message);
}

void CAudioWrapperVST3ProgramParameter::toString(ParamValue v, String128 string) const
{
    CString name;
    if (registry)
        name = registry->getProgramName(programIndex(v));
    // Program names carry their registry's id before the first colon.
    const int32_t colon = strFindChar(name, U':');
    if (colon >= 0) {
        CString shown;
        strAppendSubstring(shown, name, colon + 1, name.length() - colon - 1);
        name = shown;
    }
    toString128(name, string);
}

bool CAudioWrapperVST3ProgramParameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    // A program is typed by the name it shows; the first program of that
    // name is taken, and a name that is no program leaves the value as it
    // was.
    if (!string)
        return false;
    const CString typed = fromString128(string, 128);
    for (int32_t i = 0; i < programCount; ++i) {
        String128 shown = {};
        toString(toNormalized(ParamValue(i)), shown);
        if (fromString128(shown, 128) == typed) {
            valueNormalized = toNormalized(ParamValue(i));
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Creation

CAudioWrapperVST3::CAudioWrapperVST3() : mainThread(std::this_thread::get_id()) { }

CAudioWrapperVST3::~CAudioWrapperVST3()
{
    stopNoticeTick();
    moveNoticeTimer(nullptr);
    contextLoop.reset();
    if (treeContext.paramCollector)
        treeContext.paramCollector->stateWatcher = nullptr;
    // Processing ends before the instance goes (the trees reset).
    if (env && mainTree)
        stopProcessing();
}

FUnknown* CAudioWrapperVST3::createInstance(void*)
{
    // The pooled allocator reports no failure by exception: it gives null
    // when no memory is left.
    void* block = CDaxMemAllocator::operator new(sizeof(CAudioWrapperVST3));
    if (!block)
        return nullptr;
    auto* instance = ::new (block) CAudioWrapperVST3();
    return static_cast<IAudioProcessor*>(instance);
}

tresult PLUGIN_API CAudioWrapperVST3::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, ChannelContext::IInfoListener::iid)) {
        addRef();
        *obj = static_cast<ChannelContext::IInfoListener*>(this);
        return kResultOk;
    }
    return SingleComponentEffect::queryInterface(iid, obj);
}

const char* CAudioWrapperVST3::speakerName(int32_t bit)
{
    return bit >= 0 && bit < 28 ? kSpeakerNames[bit] : "";
}

SpeakerArrangement CAudioWrapperVST3::arrangementFor(int32_t count)
{
    for (const ArrangementRow& row : kArrangements)
        if (row.count <= count)
            return row.arrangement;
    return kArrangements[7].arrangement;
}

// ---------------------------------------------------------------------------
// Initialisation

tresult PLUGIN_API CAudioWrapperVST3::initialize(FUnknown* context)
{
    const tresult base = SingleComponentEffect::initialize(context);
    if (base != kResultOk)
        return base;
    mainThread = std::this_thread::get_id();
    // What set-up writes is the host's doing, not the user's edit.
    HostChangeScope scope(*this);
    if (!initialised) {
        if (ErrorChain* e = init()) {
            reportErrorMessage(&e);
            // The next initialize starts from nothing: the wrapper's next
            // init tears down what this one built, and the controller takes
            // a host context again.
            SingleComponentEffect::terminate();
            return kResultFalse;
        }
        postInit();
        treeContext.paramCollector->stateWatcher = this;
        programListId = kProgramListId;
        unitRecord.id = kRootUnitId;
        unitRecord.parentUnitId = kNoParentUnitId;
        UString(unitRecord.name, 128).fromAscii("Root");
        unitRecord.programListId = kProgramListId;
        vstInitialised = true;
    }
    addBusesAndParameters();
    // A Linux host may offer its run loop with its context, not only to an
    // editor: the notice timer then runs while no editor is open.
    Linux::IRunLoop* hostLoop = nullptr;
    if (!contextLoop && context &&
        context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&hostLoop)) == kResultOk && hostLoop) {
        contextLoop = std::make_unique<VSTRunLoop>(hostLoop);
        hostLoop->release();
        stopNoticeTick();
        moveNoticeTimer(contextLoop.get());
    }
    return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::terminate()
{
    busesAdded = false;
    active = false;
    stopNoticeTick();
    editorLoops.clear();
    moveNoticeTimer(nullptr);
    contextLoop.reset();
    return SingleComponentEffect::terminate();
}

void CAudioWrapperVST3::addAudioBuses(
    SpeakerArrangement in, SpeakerArrangement out, SpeakerArrangement side, bool withSide)
{
    addAudioInput(USTRING("Audio In"), in, kMain, BusInfo::kDefaultActive);
    addAudioOutput(USTRING("Audio Out"), out, kMain, BusInfo::kDefaultActive);
    if (withSide)
        addAudioInput(USTRING("Sidechain"), side, kAux, 0);
    arrangedInputs = speakerCount(in);
    arrangedOutputs = speakerCount(out);
    arrangedSideChain = withSide ? speakerCount(side) : 0;
}

void CAudioWrapperVST3::addBusesAndParameters()
{
    // Buses and parameters are added once per host session: a repeated
    // initialize must not list them twice.
    if (busesAdded)
        return;
    busesAdded = true;
    removeAllBusses();
    addAudioBuses(SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo, useSideChain);
    // Many hosts keep the default buses and never arrange them: the main
    // input's channels are named now (an arrangement the host sets later
    // names them again). The side-chain bus is not active by default and
    // brings no signal until a host arranges it, so it is not named: named,
    // the routing would take it in and a plain stereo track's routing would
    // claim a side-chain the track does not have.
    updateChannelNames(SpeakerArr::kStereo, SpeakerArr::kEmpty);
    addEventInput(USTRING("MIDI In"), 1, kMain, BusInfo::kDefaultActive);
    parameters.removeAll();
    for (int32_t i = 0; i < extParamList->params.count; ++i)
        parameters.addParameter(new CAudioWrapperVST3Parameter(extParamList->params[i], ParamID(i)));
    openGestures.resize(extParamList->params.count);
    openGestures.count = extParamList->params.count;
    for (int32_t& n : openGestures)
        n = 0;
    // Every queue of a block brings at most 32 points of its parameter.
    hostEvents.resize(kMaxPointsPerQueue * (extParamList->params.count + 1));
    pendingValues = std::make_unique<PendingValue[]>(size_t(extParamList->params.count));
    valuesAfterProgram = std::make_unique<ValueAfterProgram[]>(size_t(extParamList->params.count));
    pendingValueCount = extParamList->params.count;
    const int32_t programs = paramRegistry ? paramRegistry->getProgramCount() : 0;
    programParameter = new CAudioWrapperVST3ProgramParameter(paramRegistry, static_cast<CAudioWrapper*>(this), programs);
    parameters.addParameter(programParameter);
}

tresult PLUGIN_API CAudioWrapperVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
        return kResultFalse;
    return SingleComponentEffect::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API CAudioWrapperVST3::setParamNormalized(ParamID tag, ParamValue value)
{
    deliverHostNotices();
    HostChangeScope scope(*this);
    return SingleComponentEffect::setParamNormalized(tag, value);
}

// ---------------------------------------------------------------------------
// Unit and program list

tresult PLUGIN_API CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex != 0)
        return kResultFalse;
    info = unitRecord;
    return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::selectUnit(UnitID unitId)
{
    if (unitId != kRootUnitId)
        return kResultFalse;
    selectedUnit = kRootUnitId;
    return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex != 0)
        return kResultFalse;
    info.id = kProgramListId;
    UString(info.name, 128).fromAscii("Programs");
    info.programCount = programParameter ? programParameter->programCount : 0;
    return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    if (listId != kProgramListId || !programParameter)
        return kResultFalse;
    programParameter->toString(programParameter->toNormalized(ParamValue(programIndex)), name);
    return kResultOk;
}

void CAudioWrapperVST3::onProgramChanged()
{
    if (!programParameter || !paramRegistry)
        return;
    if (!onMainThread()) {
        programReportPending.store(true, std::memory_order_release);
        noticesPending.store(true, std::memory_order_release);
        return;
    }
    const ParamValue v = programParameter->toNormalized(paramRegistry->getCurrentProgram());
    const bool moved = v != programParameter->getNormalized();
    programParameter->setNormalizedQuietly(v);
    if (hostChangeDepth > 0)
        return;
    // The registry also announces a renamed program: the list changed, the
    // program did not.
    if (moved) {
        beginEdit(kProgramListId);
        performEdit(kProgramListId, v);
        endEdit(kProgramListId);
    }
    notifyProgramListChange(kProgramListId, -1);
}

// ---------------------------------------------------------------------------
// Buses

tresult PLUGIN_API CAudioWrapperVST3::setBusArrangements(
    SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns <= 0 || numOuts <= 0 || !inputs || !outputs || !vstInitialised)
        return kResultFalse;
    // A host arranges the buses only while the component is inactive:
    // process() reads the buses and the arranged counts on the audio thread,
    // so an arrangement asked for while active is refused and nothing of
    // the buses changes.
    if (active)
        return kResultFalse;
    deliverHostNotices();
    HostChangeScope scope(*this);
    const int32_t max = internalChannelCount;
    SpeakerArrangement inArr = inputs[0], outArr = outputs[0];
    int32_t in = speakerCount(inArr), out = speakerCount(outArr);
    int32_t side = numIns >= 2 && useSideChain ? speakerCount(inputs[1]) : 0;
    SpeakerArrangement sideArr = side > 0 ? inputs[1] : SpeakerArr::kEmpty;
    bool taken = true;
    if (in <= 0 || in > max) {
        in = max;
        inArr = arrangementFor(max);
        taken = false;
    }
    if (out > max || out <= 0) {
        out = max;
        outArr = arrangementFor(max);
        taken = false;
    }
    if (side >= 3) {
        sideArr = SpeakerArr::kStereo;
        taken = false;
    }
    if (in != out) {
        if (isSymmetricIO) {
            inArr = outArr = arrangementFor(in > out ? in : out);
            taken = false;
        } else if (!(in == 1 || out == 2)) {
            inArr = SpeakerArr::kMono;
            outArr = SpeakerArr::kStereo;
            taken = false;
        }
    }
    removeAudioBusses();
    addAudioBuses(inArr, outArr, sideArr, side > 0);
    updateChannelNames(inArr, side > 0 ? sideArr : SpeakerArr::kEmpty);
    return taken ? kResultTrue : kResultFalse;
}

void CAudioWrapperVST3::updateChannelNames(SpeakerArrangement input, SpeakerArrangement sideChain)
{
    std::lock_guard<std::recursive_mutex> guard(wrapperMutex);
    strListClear(inputChannelNames);
    for (int32_t bit = 0; bit < 64; ++bit)
        if (uint64_t(input) & (uint64_t(1) << bit))
            strListAddCStr(inputChannelNames, speakerName(bit));
    strListClear(sideChainChannelNames);
    channelNamesKnown = true;
    for (int32_t bit = 0; bit < 64; ++bit)
        if (uint64_t(sideChain) & (uint64_t(1) << bit))
            strListAddCStr(sideChainChannelNames, speakerName(bit));
    CAudioWrapper::updateRouting(true, nullptr, nullptr);
}

tresult PLUGIN_API CAudioWrapperVST3::canProcessSampleSize(int32 size)
{
    return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

// ---------------------------------------------------------------------------
// Processing set-up

uint32 PLUGIN_API CAudioWrapperVST3::getLatencySamples()
{
    if (!vstInitialised)
        return 0;
    acknowledgeLatency();
    return env->latency;
}

tresult PLUGIN_API CAudioWrapperVST3::setupProcessing(ProcessSetup& setup)
{
    if (!vstInitialised)
        return kNotInitialized;
    // A set-up the instance cannot serve is refused before anything
    // changes: the instance stays as it was.
    if (!isServedSampleRate(setup.sampleRate) || canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    deliverHostNotices();
    HostChangeScope scope(*this);
    stopProcessing();
    setSampleRate(setup.sampleRate);
    refreshOversamplingSettings();
    setOffline(setup.processMode == kOffline);
    processSetup = setup;
    // The arranged channel counts, as the first process call will bring
    // them (without a side chain, which arrives only with signal): the
    // graph is prepared for the format it will run at.
    setHostChannelCounts(arrangedInputs, 0, arrangedOutputs);
    startProcessing();
    return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::setActive(TBool state)
{
    deliverHostNotices();
    active = state != 0;
    return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::setProcessing(TBool state)
{
    if (!vstInitialised)
        return kNotInitialized;
    deliverHostNotices();
    HostChangeScope scope(*this);
    if (state)
        startProcessing();
    else
        stopProcessing();
    return kResultOk;
}

uint32 PLUGIN_API CAudioWrapperVST3::getTailSamples()
{
    if (!vstInitialised || !hasTail)
        return 0;
    return uint32(roundHalfAwayToInt64(tail * getSampleRate()));
}

// ---------------------------------------------------------------------------
// process

int32_t CAudioWrapperVST3::takeParameterChanges(IParameterChanges* changes, int32_t numSamples)
{
    hostEvents.count = 0;
    programPointOffset = 0;
    if (!changes)
        return 0;
    const int32 queues = changes->getParameterCount();
    const int32_t extCount = extParamList->params.count;
    const int32_t lastOffset = numSamples > 0 ? numSamples - 1 : 0;
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue)
            continue;
        const ParamID id = queue->getParameterId();
        if (id == CAudioWrapperVST3ProgramParameter::kId) {
            takeProgramPoint(queue, lastOffset);
            continue;
        }
        if (id >= ParamID(extCount))
            continue;
        const int32 c = queue->getPointCount();
        if (c <= 0)
            continue;
        const int32 m = c < kMaxPointsPerQueue ? c : kMaxPointsPerQueue;
        auto take = [&](int32 index) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(index, offset, value) != kResultOk)
                return;
            // Points beyond the room the buses were set up with (a host
            // repeating a queue) are counted and left out.
            if (hostEvents.count >= hostEvents.capacity) {
                ++droppedEventCount;
                return;
            }
            // The host's offsets are held to the block, its values to 0..1.
            offset = offset < 0 ? 0 : (offset > lastOffset ? lastOffset : offset);
            value = std::isfinite(value) ? (value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value)) : 0.0;
            hostEvents.items[hostEvents.count++] = {offset, ParamEvent::kParamChange, int32_t(id), value};
        };
        for (int32 j = 0; j + 1 < m; ++j)
            take(int32((int64(j) * c) / m));
        take(c - 1);
    }
    return hostEvents.count;
}

tresult PLUGIN_API CAudioWrapperVST3::process(ProcessData& data)
{
    // A host that processes before it set the instance up and switched it
    // on gets a refusal, and its buffers stay as they are.
    if (!vstInitialised || !active)
        return kNotInitialized;
    PoolRealtimeScope realtime;
    HostBlock block;
    block.length = data.numSamples;
    block.isOffline = data.processMode == kOffline;
    block.hasTempo = data.processContext != nullptr;
    block.tempo = data.processContext ? data.processContext->tempo : 0.0;
    block.eventCount = takeParameterChanges(data.inputParameterChanges, data.numSamples);
    block.events = hostEvents.items;
    block.hasBuses = data.numInputs > 0 && data.numOutputs > 0 && data.inputs && data.outputs;
    if (block.hasBuses)
        describeBuses(data, block);
    processBlock(block);
    return kResultOk;
}

void CAudioWrapperVST3::describeBuses(ProcessData& data, HostBlock& block)
{
    const bool is64 = data.symbolicSampleSize == kSample64;
    auto channels = [is64](AudioBusBuffers& bus) {
        return is64 ? reinterpret_cast<void* const*>(bus.channelBuffers64)
                    : reinterpret_cast<void* const*>(bus.channelBuffers32);
    };
    block.inputFormat.is64 = block.outputFormat.is64 = block.sideChainFormat.is64 = is64;
    const int32_t mainIn = data.inputs[0].numChannels < arrangedInputs ? data.inputs[0].numChannels : arrangedInputs;
    block.mainInputs = mainIn < 0 ? 0 : mainIn;
    block.inputs = channels(data.inputs[0]);
    // A side chain whose channels are all flagged silent brings nothing.
    if (data.numInputs >= 2 && data.inputs[1].numChannels >= 1 && arrangedSideChain > 0) {
        AudioBusBuffers& sc = data.inputs[1];
        const int32_t c = sc.numChannels < arrangedSideChain ? sc.numChannels : arrangedSideChain;
        void* const* buffers = channels(sc);
        const uint64 allSilent = c >= 64 ? ~uint64(0) : ((uint64(1) << c) - 1);
        if (buffers && (sc.silenceFlags & allSilent) != allSilent) {
            block.sideChain = buffers;
            block.sideChainInputs = c;
        }
    }
    const int32_t outs = data.outputs[0].numChannels < arrangedOutputs ? data.outputs[0].numChannels : arrangedOutputs;
    block.outputChannels = outs < 0 ? 0 : outs;
    block.outputs = channels(data.outputs[0]);
    data.outputs[0].silenceFlags = 0;
}

// ---------------------------------------------------------------------------
// State

tresult PLUGIN_API CAudioWrapperVST3::getState(IBStream* stream)
{
    if (!vstInitialised || !stream)
        return kResultFalse;
    deliverHostNotices();
    // The audio side's last writes and the main thread's (a program it
    // switched to) reach the values and the controller by separate ways
    // that may cross: what the state saves is what the controller shows.
    if (onMainThread() && takeHeldValues())
        if (IComponentHandler* handler = getComponentHandler())
            handler->restartComponent(kParamValuesChanged);
    COutputStreamVST out(stream);
    // The host only hears "false": the reason goes to the log.
    if (ErrorChain* e = savePresetState(out)) {
        logAndFree(DAX_PASS_ERROR(e));
        return kResultFalse;
    }
    hostHoldsState();
    return kResultOk;
}

tresult PLUGIN_API CAudioWrapperVST3::setState(IBStream* stream)
{
    if (!vstInitialised || !stream)
        return kResultFalse;
    // A load is the host's own change: no edit reaches the host (it would
    // take them for the user's and mark the project changed or write
    // automation). It rereads every value once the load is done, and the
    // program names when one changed. What waited for the main thread goes
    // first: the load has the last word.
    deliverHostNotices();
    CStringList namesBefore;
    programNames(namesBefore);
    bool applied = false;
    ErrorChain* failure = nullptr;
    {
        HostChangeScope scope(*this);
        CInputStreamVST in(stream);
        failure = loadPresetState(in, &applied);
    }
    // A state that does not read whole is answered "false", the reason
    // logged. One whose values were applied all the same (all but the ones
    // that do not read) is reread by the host as any state.
    const tresult answer = failure ? kResultFalse : kResultOk;
    if (failure)
        logAndFree(DAX_PASS_ERROR(failure));
    else
        hostHoldsState();
    // The state the instance held already (a host reading it back and
    // loading it again): there is nothing new to reread.
    if (!applied)
        return answer;
    if (programParameter && paramRegistry)
        programParameter->setNormalizedQuietly(programParameter->toNormalized(paramRegistry->getCurrentProgram()));
    CStringList namesAfter;
    programNames(namesAfter);
    if (IComponentHandler* handler = getComponentHandler())
        handler->restartComponent(kParamValuesChanged);
    bool renamed = namesBefore.count() != namesAfter.count();
    for (int32_t i = 0; !renamed && i < namesAfter.count(); ++i)
        renamed = !(namesBefore[i] == namesAfter[i]);
    if (renamed)
        notifyProgramListChange(kProgramListId, -1);
    return answer;
}

void CAudioWrapperVST3::programNames(CStringList& names)
{
    strListClear(names);
    const int32_t count = programParameter && paramRegistry ? programParameter->programCount : 0;
    for (int32_t i = 0; i < count; ++i)
        strListAdd(names, paramRegistry->getProgramName(i));
}

tresult PLUGIN_API CAudioWrapperVST3::setChannelContextInfos(IAttributeList* list)
{
    if (!list)
        return kResultOk;
    HostChangeScope scope(*this);
    String128 name = {};
    if (list->getString(ChannelContext::kChannelNameKey, name, sizeof name) == kResultOk)
        setTrackName(fromString128(name, 128));
    return kResultOk;
}

// ---------------------------------------------------------------------------
// Host-form operations

void CAudioWrapperVST3::setHostParamValue(int32_t index, double value)
{
    // A write that leaves the value as the host knows it (a program switch
    // writes every parameter) is no change to report.
    bool changed = true;
    if (auto* p = dynamic_cast<CAudioWrapperVST3Parameter*>(parameters.getParameter(ParamID(index)))) {
        changed = p->getNormalized() != value;
        p->setNormalizedQuietly(value);
    }
    if (!vstInitialised || hostChangeDepth > 0 || !changed)
        return;
    const bool inGesture = index >= 0 && index < openGestures.count && openGestures[index] > 0;
    if (!inGesture)
        beginEdit(ParamID(index));
    performEdit(ParamID(index), value);
    if (!inGesture)
        endEdit(ParamID(index));
}

void CAudioWrapperVST3::beginHostEdit(int32_t index)
{
    if (index >= 0 && index < openGestures.count)
        ++openGestures[index];
    beginEdit(ParamID(index));
}

void CAudioWrapperVST3::endHostEdit(int32_t index)
{
    if (index >= 0 && index < openGestures.count && openGestures[index] > 0)
        --openGestures[index];
    endEdit(ParamID(index));
}

IPlugView* PLUGIN_API CAudioWrapperVST3::createView(FIDString name)
{
    if (!name || std::strcmp(name, ViewType::kEditor) != 0)
        return nullptr;
    deliverHostNotices();
    HostChangeScope scope(*this);
    computeWindowSize();
    ViewRect rect(0, 0, windowSize.width, windowSize.height);
    auto* view = new CAudioWrapperVST3Editor(this, &rect, rootObject);
    return view;
}

bool CAudioWrapperVST3::requestHostResize()
{
    return openEditor ? openEditor->requestHostResize() : false;
}

bool CAudioWrapperVST3::requestHostResizeAtNewScale()
{
    return openEditor ? openEditor->resizeHostAtNewScale() : false;
}

void CAudioWrapperVST3::applyParamEvent(const ParamEvent& event)
{
    if (followsPendingProgram(event)) {
        // The value and its note under one hold of the parameter's lock: the
        // main thread, which applies the note after the program under that
        // lock too, never applies a value older than the parameter holds.
        CAudioParamLock lock(extParamList->params[event.index]->param, nullptr);
        CAudioWrapper::applyParamEvent(event);
        valuesAfterProgram[event.index] = {programPoints, event.value};
    } else {
        CAudioWrapper::applyParamEvent(event);
    }
    if (onMainThread()) {
        keepHostValue(event.index, event.value);
        return;
    }
    postHostValue(event.index, event.value, false);
}

bool CAudioWrapperVST3::followsPendingProgram(const ParamEvent& event) const
{
    // At the program's own offset the program comes first: it is a jump,
    // and the host's value there is where its automation stands.
    return programPoints != programPointsApplied.load(std::memory_order_acquire) &&
        event.position >= programPointOffset && event.index >= 0 && event.index < pendingValueCount;
}

void CAudioWrapperVST3::keepHostValue(int32_t index, double value)
{
    if (auto* p = dynamic_cast<CAudioWrapperVST3Parameter*>(parameters.getParameter(ParamID(index))))
        p->setNormalizedQuietly(value);
}

void CAudioWrapperVST3::notifyExtParamChange(int32_t hostIndex, double normValue)
{
    if (onMainThread()) {
        setHostParamValue(hostIndex, normValue);
        return;
    }
    // A change the host makes on its main thread may be handed on by the
    // audio thread (whichever access ends last delivers): it stays the
    // host's own.
    postHostValue(hostIndex, normValue, hostChangeDepth.load(std::memory_order_acquire) == 0);
}

} // namespace dax
