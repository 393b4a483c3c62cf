// Host calls through the built bundle, as a host makes them in any order:
// the module is loaded once through its exported functions (nothing of the
// plug-in's code is linked here) and one instance, made before the first
// input, is driven by a sequence of calls read from each input's bytes:
// processing set-ups at the rates hosts offer or at any 64-bit value,
// activation, bus arrangements, blocks of audio with parameter changes,
// latency and tail queries, and the state saved and loaded again. The
// output of every block must stay finite.
//
// Each call is one byte (its kind) followed by the bytes it reads; an input
// that ends leaves the rest at 0. Making an instance and setting it up at a
// rate it serves prime its graph, which takes seconds on this build: the
// instance is made once, and every input starts from the same place (its
// first state, stereo, set up at 8 kHz, which primes only when the input
// before changed the channels). An input makes at most one more served
// set-up, at 8 kHz in mono or stereo, and runs blocks of one or two
// channels; set-ups at the other rates are left to the bundle tests, and
// rates outside the served range, which the instance refuses at once, are
// all tried.
#include "render/VstHost.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef VARNELLE_BUNDLE
#error "VARNELLE_BUNDLE names the built bundle (fuzz/CMakeLists.txt)"
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The bytes of an input, read front to back; 0 past the end.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool more() const { return pos < size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
    double f64()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
};

vsthost::PluginModule& module()
{
    static vsthost::PluginModule m;
    if (!m.handle() && !m.open(VARNELLE_BUNDLE)) {
        std::fprintf(stderr, "fuzz_host_calls: the bundle does not load: %s\n", m.error.c_str());
        std::abort();
    }
    return m;
}

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "fuzz_host_calls: %s\n", what);
    std::abort();
}

// The rates hosts offer, lowest to highest, and values around the range.
const double kRates[] = {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
    176400.0, 192000.0, 352800.0, 384000.0, 7999.0, 384001.0, 1.0, 1e13, 0.0};
constexpr int kRateCount = int(sizeof kRates / sizeof kRates[0]);

const SpeakerArrangement kArrangements[] = {SpeakerArr::kMono, SpeakerArr::kStereo, SpeakerArr::k30Music,
    SpeakerArr::k31Music, SpeakerArr::k41Music, SpeakerArr::k51, SpeakerArr::k61Music, SpeakerArr::k71Music, 0,
    ~SpeakerArrangement(0)};
constexpr int kArrangementCount = int(sizeof kArrangements / sizeof kArrangements[0]);

struct Instance {
    Instance()
    {
        IPluginFactory* factory = module().factory();
        PClassInfo info;
        void* obj = nullptr;
        if (!factory || factory->getClassInfo(0, &info) != kResultOk ||
            factory->createInstance(info.cid, IComponent::iid, &obj) != kResultOk)
            fault("no instance");
        component = static_cast<IComponent*>(obj);
        component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
        if (!processor || !controller || component->initialize(&host) != kResultOk)
            fault("the instance does not initialise");
        vsthost::HostStream stream;
        if (component->getState(&stream) != kResultOk)
            fault("the first state does not save");
        firstState = stream.bytes;
    }

    // Where every input starts.
    void restore()
    {
        processor->setProcessing(false);
        component->setActive(false);
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        processor->setBusArrangements(&in, 1, &out, 1);
        vsthost::HostStream stream;
        stream.bytes = firstState;
        if (component->setState(&stream) != kResultOk)
            fault("the first state does not load again");
        ProcessSetup setup {kRealtime, kSample32, 1024, 8000.0};
        if (processor->setupProcessing(setup) != kResultOk)
            fault("the instance refuses 8 kHz");
        sampleSize = kSample32;
        primings = 0;
        changes.clear();
    }
    ~Instance()
    {
        processor->setProcessing(false);
        component->setActive(false);
        component->terminate();
        controller->release();
        processor->release();
        component->release();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void setUp(Reader& r)
    {
        const uint8_t how = r.byte();
        const double rate = (how & 0x80) ? r.f64() : kRates[how % kRateCount];
        ProcessSetup setup {(how & 0x40) ? kOffline : kRealtime, (how & 0x20) ? kSample64 : kSample32,
            1 + int32(r.u16() % 4096), rate};
        // Set-ups the instance refuses cost nothing; the others prime the
        // graph for a time that grows with the rate and the channel count,
        // several seconds on this build while other targets run: only
        // set-ups at 8 kHz in mono or stereo are made, one an input, and
        // the other rates are left to the bundle tests.
        const bool served = rate >= 8000.0 && rate <= 384000.0;
        if (served && (rate != 8000.0 || arrangedChannels() > 2 || ++primings > 1))
            return;
        if (processor->setupProcessing(setup) == kResultOk)
            sampleSize = setup.symbolicSampleSize;
    }

    int32 arrangedChannels()
    {
        SpeakerArrangement in = 0, out = 0;
        processor->getBusArrangement(kInput, 0, in);
        processor->getBusArrangement(kOutput, 0, out);
        const int32 a = SpeakerArr::getChannelCount(in), b = SpeakerArr::getChannelCount(out);
        return a > b ? a : b;
    }

    void run(Reader& r)
    {
        const int32 n = int32(r.u16() % 1025);
        // Mono or stereo: more channels would prime the graph again at the
        // next start.
        const int32 channels = 1 + r.byte() % 2;
        changes.clear();
        for (int q = r.byte() % 4; q > 0; --q) {
            // The three host parameters and the program list (999).
            const uint8_t which = r.byte();
            const ParamID id = which % 4 == 3 ? 999 : ParamID(which % 4);
            const int32 offset = int32(r.u16()) - 100;
            const double value = double(r.byte()) / 200.0 - 0.1;
            changes.add(id, offset, value);
        }
        std::vector<std::vector<double>> in64(size_t(channels), std::vector<double>(size_t(n), 0.25));
        std::vector<std::vector<double>> out64(size_t(channels), std::vector<double>(size_t(n), 0.0));
        std::vector<std::vector<float>> in32(size_t(channels), std::vector<float>(size_t(n), 0.25f));
        std::vector<std::vector<float>> out32(size_t(channels), std::vector<float>(size_t(n), 0.0f));
        void* ip[8];
        void* op[8];
        for (int32 c = 0; c < channels; ++c) {
            ip[c] = sampleSize == kSample64 ? static_cast<void*>(in64[size_t(c)].data()) : in32[size_t(c)].data();
            op[c] = sampleSize == kSample64 ? static_cast<void*>(out64[size_t(c)].data()) : out32[size_t(c)].data();
        }
        AudioBusBuffers inBus, outBus;
        inBus.numChannels = channels;
        outBus.numChannels = channels;
        inBus.channelBuffers64 = reinterpret_cast<Sample64**>(ip);
        outBus.channelBuffers64 = reinterpret_cast<Sample64**>(op);
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        processor->process(data);
        changes.clear();
        for (int32 c = 0; c < channels; ++c)
            for (int32 i = 0; i < n; ++i) {
                const double v = sampleSize == kSample64 ? out64[size_t(c)][size_t(i)] : out32[size_t(c)][size_t(i)];
                if (!std::isfinite(v))
                    fault("a block's output is not finite");
            }
    }

    void arrange(Reader& r)
    {
        SpeakerArrangement ins[2];
        ins[0] = kArrangements[r.byte() % kArrangementCount];
        ins[1] = kArrangements[r.byte() % kArrangementCount];
        SpeakerArrangement out = kArrangements[r.byte() % kArrangementCount];
        const int32 inputs = 1 + r.byte() % 2;
        processor->setBusArrangements(ins, inputs, &out, 1);
    }

    void stateRoundTrip()
    {
        vsthost::HostStream stream;
        if (component->getState(&stream) != kResultOk)
            return;
        stream.position = 0;
        if (component->setState(&stream) != kResultOk)
            fault("a saved state does not load again");
    }

    vsthost::HostApplication host;
    vsthost::HostParameterChanges changes;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    int32 sampleSize = kSample32;
    int primings = 0;
    std::vector<uint8_t> firstState;
};

// Made before the first input (outside any input's time limit) and kept to
// the end of the run.
Instance* gInstance = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gInstance = new Instance();
    gInstance->restore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Reader r {data, size};
    Instance& in = *gInstance;
    in.restore();
    for (int calls = 0; r.more() && calls < 64; ++calls) {
        switch (r.byte() % 8) {
        case 0:
            in.setUp(r);
            break;
        case 1:
            in.processor->setProcessing(r.byte() & 1);
            break;
        case 2:
            in.component->setActive(r.byte() & 1);
            break;
        case 3:
            in.arrange(r);
            break;
        case 4:
        case 5:
            in.run(r);
            break;
        case 6:
            in.processor->getLatencySamples();
            in.processor->getTailSamples();
            break;
        default:
            in.stateRoundTrip();
            break;
        }
    }
    return 0;
}
