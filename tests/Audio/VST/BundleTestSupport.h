#pragma once
// The built bundle loaded as a host loads it (dlopen, ModuleEntry,
// GetPluginFactory), and an instance driven through the VST3 interfaces:
// shared by the bundle tests and the real-time allocation test.
#include "render/VstHost.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <zlib.h>

namespace bundletest {

using namespace Steinberg;
using namespace Steinberg::Vst;

inline std::string bundlePath()
{
    return VARNELLE_BUNDLE;
}

// The product's host parameters and its program list.
constexpr ParamID kGainId = 0;
// The host Gain's normalised value of a level in dB (-24 to 12 dB).
constexpr double gainValue(double db)
{
    return (db + 24.0) / 36.0;
}
constexpr ParamID kBypassId = 1;
constexpr ParamID kOversamplingId = 2;
constexpr ParamID kProgramId = 999;
// The factory program with saturation ("Tube Drive").
constexpr int32 kTubeDriveProgram = 3;

inline vsthost::PluginModule& module()
{
    static vsthost::PluginModule m;
    if (!m.handle())
        m.open(bundlePath());
    return m;
}

inline std::string ascii(const TChar* s)
{
    std::string out;
    for (int i = 0; s[i] && i < 128; ++i)
        out.push_back(char(s[i]));
    return out;
}

// One instance, driven as a host drives it.
struct Plugin {
    explicit Plugin(IPluginFactory* factory = module().factory())
    {
        PClassInfo info;
        if (!factory || factory->getClassInfo(0, &info) != kResultOk)
            return;
        void* obj = nullptr;
        if (factory->createInstance(info.cid, IComponent::iid, &obj) != kResultOk)
            return;
        component = static_cast<IComponent*>(obj);
        component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
        initResult = component->initialize(&host);
    }
    ~Plugin()
    {
        if (!component)
            return;
        if (active) {
            processor->setProcessing(false);
            component->setActive(false);
        }
        component->terminate();
        if (controller)
            controller->release();
        if (processor)
            processor->release();
        component->release();
    }
    bool ok() const { return component && processor && controller && initResult == kResultOk; }

    tresult arrange(SpeakerArrangement in, SpeakerArrangement out, SpeakerArrangement side = 0)
    {
        SpeakerArrangement ins[2] = {in, side};
        return processor->setBusArrangements(ins, side ? 2 : 1, &out, 1);
    }
    SpeakerArrangement arrangement(BusDirection dir, int32 index)
    {
        SpeakerArrangement a = 0;
        processor->getBusArrangement(dir, index, a);
        return a;
    }
    void start(double rate = 48000.0, int32 maxBlock = 4096, int32 sampleSize = kSample32, int32 mode = kRealtime)
    {
        ProcessSetup setup {mode, sampleSize, maxBlock, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(component->setActive(true), kResultOk);
        EXPECT_EQ(processor->setProcessing(true), kResultOk);
        active = true;
    }

    // One block of 32-bit planar audio; inputs and outputs by channel.
    tresult run(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int32_t n,
        std::vector<std::vector<float>>* side = nullptr, uint64 sideSilence = 0)
    {
        return runBlock(in, out, n, side, sideSilence);
    }
    // The same with 64-bit samples.
    tresult run64(std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int32_t n)
    {
        return runBlock<double>(in, out, n, nullptr, 0);
    }

    template <typename T>
    tresult runBlock(std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int32_t n,
        std::vector<std::vector<T>>* side, uint64 sideSilence)
    {
        const tresult r = processBlock(processor, &changes, in, out, n, side, sideSilence);
        changes.clear();
        return r;
    }
    // One block through any processor with the given points (which stay as
    // they are), for hosts that keep their own.
    template <typename T>
    static tresult processBlock(IAudioProcessor* processor, IParameterChanges* points,
        std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int32_t n,
        std::vector<std::vector<T>>* side = nullptr, uint64 sideSilence = 0)
    {
        // Fixed arrays: the call itself allocates nothing of the host's.
        T* ip[16] = {};
        T* op[16] = {};
        T* sp[16] = {};
        for (size_t c = 0; c < in.size() && c < 16; ++c)
            ip[c] = in[c].data();
        for (size_t c = 0; c < out.size() && c < 16; ++c)
            op[c] = out[c].data();
        AudioBusBuffers buses[2];
        buses[0].numChannels = int32(in.size());
        setBuffers(buses[0], ip);
        int32 numInputs = 1;
        if (side) {
            for (size_t c = 0; c < side->size() && c < 16; ++c)
                sp[c] = (*side)[c].data();
            buses[1].numChannels = int32(side->size());
            setBuffers(buses[1], sp);
            buses[1].silenceFlags = sideSilence;
            numInputs = 2;
        }
        AudioBusBuffers outBus;
        outBus.numChannels = int32(out.size());
        setBuffers(outBus, op);
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = sizeof(T) == 8 ? kSample64 : kSample32;
        data.numSamples = n;
        data.numInputs = numInputs;
        data.numOutputs = 1;
        data.inputs = buses;
        data.outputs = &outBus;
        data.inputParameterChanges = points;
        return processor->process(data);
    }
    static void setBuffers(AudioBusBuffers& bus, float** channels) { bus.channelBuffers32 = channels; }
    static void setBuffers(AudioBusBuffers& bus, double** channels) { bus.channelBuffers64 = channels; }

    vsthost::HostApplication host;
    vsthost::HostParameterChanges changes;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    tresult initResult = kResultFalse;
    bool active = false;
};

using Channels = std::vector<std::vector<float>>;

inline Channels channels(int32_t count, int32_t n, float value)
{
    return Channels(size_t(count), std::vector<float>(size_t(n), value));
}

inline Channels ramps(int32_t count, int32_t n, float start = 0.001f)
{
    Channels c(size_t(count), std::vector<float>(size_t(n), 0.0f));
    for (int32_t ch = 0; ch < count; ++ch)
        for (int32_t i = 0; i < n; ++i)
            c[size_t(ch)][size_t(i)] = start * float(i + 1) * float(ch + 1);
    return c;
}

// Whether two instances given the same settings and input played alike.
// Each instance adds its own denormal noise (about -253 dB) to its inputs;
// nothing above it may differ. The outputs are floats: where the noise tips
// a sample's rounding, the two differ by the float's step there, above
// -240 dB at samples over about 1e-5.
inline void expectAlike(const Channels& a, const Channels& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t ch = 0; ch < a.size(); ++ch) {
        ASSERT_EQ(a[ch].size(), b[ch].size()) << ch;
        for (size_t i = 0; i < a[ch].size(); ++i) {
            const float x = a[ch][i];
            const double step =
                std::fabs(double(std::nextafter(x, std::numeric_limits<float>::infinity())) - double(x));
            ASSERT_NEAR(x, b[ch][i], std::max(std::ldexp(1.0, -40), step)) << ch << " " << i;
        }
    }
}

inline std::vector<uint8_t> saveState(Plugin& p, tresult* result = nullptr)
{
    vsthost::HostStream s;
    const tresult r = p.component->getState(&s);
    if (result)
        *result = r;
    return s.bytes;
}

inline tresult loadState(Plugin& p, const std::vector<uint8_t>& bytes, int32_t readLimit = -1)
{
    vsthost::HostStream s;
    s.bytes = bytes;
    s.readLimit = readLimit;
    return p.component->setState(&s);
}

// A state record's head: "aprs", the stored size and its checksum.
inline std::vector<uint8_t> recordHead(uint32_t storedSize)
{
    std::vector<uint8_t> out = {'a', 'p', 'r', 's'};
    const uint8_t* sz = reinterpret_cast<const uint8_t*>(&storedSize);
    out.insert(out.end(), sz, sz + 4);
    const uint32_t check = uint32_t(adler32(adler32(0, nullptr, 0), sz, 4));
    const uint8_t* ck = reinterpret_cast<const uint8_t*>(&check);
    out.insert(out.end(), ck, ck + 4);
    return out;
}

// What a state record holds (its packed content unpacked; empty when it
// does not unpack), and the record of a content.
inline std::vector<uint8_t> stateContent(const std::vector<uint8_t>& state)
{
    if (state.size() < 12)
        return {};
    uint32_t size = 0;
    std::memcpy(&size, &state[4], 4);
    std::vector<uint8_t> content(size);
    uLongf produced = size;
    if (uncompress(content.data(), &produced, &state[12], uLong(state.size() - 12)) != Z_OK || produced != size)
        return {};
    return content;
}
inline std::vector<uint8_t> stateRecord(const std::vector<uint8_t>& content)
{
    std::vector<uint8_t> out = recordHead(uint32_t(content.size()));
    uLongf packedSize = compressBound(uLong(content.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, content.data(), uLong(content.size()));
    out.insert(out.end(), packed.begin(), packed.begin() + long(packedSize));
    return out;
}

// A state with the values of one number parameter (named by its key in the
// state, as "param-group-mb.band-count") set, in every group: the group's
// i-th double to values[i % values.size()] (so one value sets them all, and
// a list of a routing parameter's elements sets each); empty when the state
// holds no such parameter or values is empty. A state's content is the
// program's name and its values, each a key and a blob: the definition's
// name, then the stored values (version, element size, data type, group
// count, and per group the element count and the doubles).
inline std::vector<uint8_t> stateWithValues(
    const std::vector<uint8_t>& state, const std::string& key, const std::vector<double>& values)
{
    if (values.empty())
        return {};
    std::vector<uint8_t> content = stateContent(state);
    size_t at = 0;
    auto word = [&](size_t pos) {
        uint32_t w = 0;
        if (pos + 4 <= content.size())
            std::memcpy(&w, &content[pos], 4);
        return w;
    };
    at += 4 + word(at); // the program's name
    const uint32_t count = word(at);
    at += 4;
    for (uint32_t k = 0; k < count && at < content.size(); ++k) {
        const uint32_t keyLength = word(at);
        const std::string name(content.begin() + long(at + 4), content.begin() + long(at + 4 + keyLength));
        at += 4 + keyLength;
        const uint32_t blobSize = word(at);
        const size_t blob = at + 4;
        at = blob + blobSize;
        if (name != key)
            continue;
        size_t pos = blob + 4 + word(blob); // past the definition's name
        const uint32_t esize = word(pos + 4), groups = word(pos + 12);
        pos += 16;
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t elements = word(pos);
            pos += 4;
            for (uint32_t e = 0; e < elements * esize; ++e, pos += 8)
                std::memcpy(&content[pos], &values[e % values.size()], 8);
        }
        return stateRecord(content);
    }
    return {};
}

// The same with every value of the parameter set to value.
inline std::vector<uint8_t> stateWithValue(const std::vector<uint8_t>& state, const std::string& key, double value)
{
    return stateWithValues(state, key, {value});
}

// Host parameter changes taken at once, with no audio.
inline void flush(Plugin& p)
{
    Channels none = channels(2, 0, 0.0f);
    p.run(none, none, 0);
}

} // namespace bundletest
