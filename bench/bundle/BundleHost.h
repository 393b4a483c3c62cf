#pragma once
// One plug-in instance loaded from the built bundle and driven as a host
// drives it, for the real-time and instance-cost benchmarks and the soak
// program: stereo 32-bit blocks, parameter changes through the block's
// queues, host parameters found by their titles and set by their texts. The
// instance's set-up, from initialize to setProcessing, is timed.
//
// Ownership: the host owns the module, the instance and its buffers.
// Threads: one thread; process runs blocks as the host's audio thread would
// (the buffers and queues are made before, nothing is allocated per block).
#include "render/VstHost.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace bundlehost {

using namespace Steinberg;
using namespace Steinberg::Vst;

inline std::string narrow(const String128 s)
{
    std::string out;
    for (int i = 0; i < 128 && s[i]; ++i)
        out.push_back(char(s[i]));
    return out;
}

// Lower case letters and digits only: "Sat. Enable" and "sat-enable" meet.
inline std::string squeeze(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// The bundle the environment's VARNELLE_BUNDLE names (to compare two builds
// with one benchmark program), else the built one.
inline const char* chosenBundle(const char* built)
{
    static const char* const chosen = std::getenv("VARNELLE_BUNDLE");
    return chosen && *chosen ? chosen : built;
}

struct ParamRef {
    ParamID id = 0;
    std::string title;
    int32 stepCount = 0;
    bool found = false;
};

class Host {
public:
    Host(const std::string& bundle, double rate, int32_t maxBlock) : m_rate(rate), m_maxBlock(maxBlock)
    {
        if (!m_module.open(bundle)) {
            error = "cannot load " + bundle + ": " + m_module.error;
            return;
        }
        PClassInfo info;
        void* obj = nullptr;
        if (!m_module.factory() || m_module.factory()->getClassInfo(0, &info) != kResultOk ||
            m_module.factory()->createInstance(info.cid, IComponent::iid, &obj) != kResultOk) {
            error = "the bundle makes no instance";
            return;
        }
        component = static_cast<IComponent*>(obj);
        component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        component->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
        const auto setUpStart = std::chrono::steady_clock::now();
        if (!processor || !controller || component->initialize(&m_app) != kResultOk) {
            error = "the instance does not initialise";
            return;
        }
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        processor->setBusArrangements(&in, 1, &out, 1);
        for (auto* v : {&m_in, &m_out})
            v->assign(2, std::vector<float>(size_t(maxBlock), 0.0f));
        start();
        setUpSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - setUpStart).count();
    }

    ~Host()
    {
        if (!component)
            return;
        stop();
        component->terminate();
        if (controller)
            controller->release();
        if (processor)
            processor->release();
        component->release();
    }

    bool ok() const { return error.empty(); }

    void start()
    {
        if (m_active)
            return;
        ProcessSetup setup {kRealtime, kSample32, m_maxBlock, m_rate};
        processor->setupProcessing(setup);
        component->setActive(true);
        processor->setProcessing(true);
        m_active = true;
    }

    void stop()
    {
        if (!m_active)
            return;
        processor->setProcessing(false);
        component->setActive(false);
        m_active = false;
    }

    // Every host parameter's title, for the record.
    std::vector<ParamRef> parameters() const
    {
        std::vector<ParamRef> all;
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo p {};
            if (controller->getParameterInfo(i, p) != kResultOk)
                continue;
            all.push_back({p.id, narrow(p.title), p.stepCount, true});
        }
        return all;
    }

    // The first parameter whose squeezed title equals one of the names, or
    // starts with it when prefix is set.
    ParamRef find(std::initializer_list<const char*> names, bool prefix = false) const
    {
        const std::vector<ParamRef> all = parameters();
        for (const char* name : names) {
            const std::string want = squeeze(name);
            for (const ParamRef& p : all) {
                const std::string t = squeeze(p.title);
                if (t == want || (prefix && t.compare(0, want.size(), want) == 0))
                    return p;
            }
        }
        return {};
    }

    // The normalised value of a parameter's text (fallback when the text is
    // not understood).
    double valueOf(const ParamRef& p, const char* text, double fallback) const
    {
        String128 s {};
        for (int i = 0; text[i] && i < 127; ++i)
            s[i] = char16(text[i]);
        ParamValue v = fallback;
        if (controller->getParamValueByString(p.id, s, v) != kResultOk)
            return fallback;
        return v;
    }

    // The normalised value of the list item (a step of a list parameter)
    // whose text is text: lists such as the programs show their items' names
    // but need not read them back. Fallback when no item has that text.
    double valueOfItem(const ParamRef& p, const char* text, double fallback) const
    {
        for (int32 k = 0; k <= p.stepCount; ++k) {
            const ParamValue v = p.stepCount > 0 ? double(k) / double(p.stepCount) : 0.0;
            String128 s {};
            if (controller->getParamStringByValue(p.id, v, s) == kResultOk && narrow(s) == text)
                return v;
        }
        return fallback;
    }

    // Queued for the next block at the offset, and told to the controller.
    void change(const ParamRef& p, double normalised, int32_t offset = 0)
    {
        if (!p.found)
            return;
        changes.add(p.id, offset, normalised);
        controller->setParamNormalized(p.id, normalised);
    }

    float* input(int32_t channel) { return m_in[size_t(channel)].data(); }
    const float* output(int32_t channel) const { return m_out[size_t(channel)].data(); }

    // One block of n samples (n <= the maximum block) with the queued changes.
    tresult process(int32_t n)
    {
        float* ip[2] = {m_in[0].data(), m_in[1].data()};
        float* op[2] = {m_out[0].data(), m_out[1].data()};
        AudioBusBuffers inBus, outBus;
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = ip;
        outBus.channelBuffers32 = op;
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        const tresult r = processor->process(data);
        changes.clear();
        return r;
    }

    int32 latency() const { return processor->getLatencySamples(); }

    std::string error;
    // Wall time of the set-up as a host makes it: initialize, the stereo bus
    // arrangement, setupProcessing, setActive and setProcessing.
    double setUpSeconds = 0.0;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    vsthost::HostParameterChanges changes;

private:
    vsthost::PluginModule m_module;
    vsthost::HostApplication m_app;
    double m_rate;
    int32_t m_maxBlock;
    bool m_active = false;
    std::vector<std::vector<float>> m_in, m_out;
};

// A test signal with a harmonics generator's kind of content: a few partials
// with slow amplitude movement and a little noise, about -12 dBFS, stereo.
class Signal {
public:
    explicit Signal(double rate) : m_rate(rate) { }
    void fill(float* left, float* right, int32_t n)
    {
        static constexpr double kTwoPi = 6.283185307179586;
        static constexpr double kFreqs[4] = {110.0, 440.0, 1250.0, 5300.0};
        for (int32_t i = 0; i < n; ++i) {
            const double t = double(m_pos++) / m_rate;
            double l = 0.0, r = 0.0;
            for (int k = 0; k < 4; ++k) {
                const double env = 0.5 + 0.5 * std::sin(kTwoPi * 0.3 * double(k + 1) * t);
                l += 0.06 * env * std::sin(kTwoPi * kFreqs[k] * t);
                r += 0.06 * env * std::sin(kTwoPi * kFreqs[k] * 1.003 * t + 0.5);
            }
            m_noise = m_noise * 6364136223846793005ULL + 1442695040888963407ULL;
            const double noise = double(int64_t(m_noise >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
            left[i] = float(l + 0.01 * noise);
            right[i] = float(r - 0.01 * noise);
        }
    }

private:
    double m_rate;
    uint64_t m_pos = 0;
    uint64_t m_noise = 1;
};

} // namespace bundlehost
