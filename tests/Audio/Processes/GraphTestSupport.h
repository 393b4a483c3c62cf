#pragma once
// Shared set-up of the process-graph tests: the fixture graphs of
// data/definitions/ProcessGraphs.xml loaded once under shared::fx, and a
// harness that builds one of them the way the plug-in wrapper builds its
// trees ("plugin.modMain" fed from a host input record, its output linked to
// the output process "plugin.modOutput") and runs it block by block.
#include "Audio/AudioEnv.h"
#include "Audio/AudioParamAllocDef.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/AudioParamFilter.h"
#include "Audio/Processes/AudioProcess.h"
#include "Audio/Processes/AudioProcessLinks.h"
#include "Audio/Processes/ModRouter.h"
#include "Core/ObjectTestSupport.h"
#include "fft/Fft.h"
#include "support/TestPaths.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace graphtest {

using Samples = std::vector<double>;
// Output channels in port order: {code, samples}.
using Outputs = std::vector<std::pair<int32_t, Samples>>;

// Why the fixture graphs did not load (empty when they did).
inline std::string& fixtureError()
{
    static std::string text;
    return text;
}

// shared::fx with the fixture graphs (null when they do not load). Also
// registers "test:process-link-state", a tag the product does not give link
// states.
inline dax::CObject* fixtures()
{
    static dax::CObject* fx = []() -> dax::CObject* {
        daxtest::ensureRegistry();
        // The FFT kernels chosen before any graph makes a plan, as the
        // start-up does: the plans are pooled for the whole process, and a
        // plan made under one kernel set gives wrong spectra under another
        // (a test that chose the kernels later broke every graph after it).
        (void)dax::fftInitDispatch();
        static const dax::ClassTable table[] = {
            {"test:process-link-state", &dax::createObjectOfClass<dax::CAudioProcessLinkStateDef>,
                &dax::CAudioProcessLinkStateDef::initClassInfo},
            {"", nullptr, nullptr},
        };
        dax::freeErrorChain(dax::registerClassTable(table));
        dax::CObject* folder = nullptr;
        if (dax::ErrorChain* e = dax::sharedTreeRoot()->addChild(folder, "core:object", "fx", false)) {
            dax::freeErrorChain(e);
            return nullptr;
        }
        const std::string path = daxtest::buildDir() + "/tests/definitions/ProcessGraphs.xml";
        if (dax::ErrorChain* e = folder->loadXMLData(path.c_str(), false)) {
            fixtureError() = daxtest::takeText(e);
            return nullptr;
        }
        return folder;
    }();
    return fx;
}

template <class T = dax::CAudioProcessDefBase> T* fixtureDef(const char* name)
{
    dax::CObject* fx = fixtures();
    return fx ? dynamic_cast<T*>(fx->findChildByName(name)) : nullptr;
}

class GraphHarness {
public:
    explicit GraphHarness(const char* graph, int32_t channels = 1, double rate = 48000.0)
        : mainName("plugin.modMain"), outName("plugin.modOutput")
    {
        env = new dax::CAudioEnv();
        env->sampleRate = rate;
        collector = new dax::CAudioParamCollector();
        collector->env = env;
        dax::bufferPoolInit(pool);
        context.env = env;
        context.pool = &pool;
        context.paramCollector = collector;
        context.poolRow = dax::bufferPoolGetRow(pool, 0);
        auto* def = fixtureDef(graph);
        auto* outDef = fixtureDef("out");
        if (!def || !outDef) {
            error = "fixture missing: " + std::string(graph) + " " + fixtureError();
            return;
        }
        if (dax::ErrorChain* e = dax::createProcessTree(def, main, mainName, &context, 0, 0, context.poolRow,
                /*isMember=*/false, /*isBand=*/false)) {
            error = daxtest::takeText(e);
            return;
        }
        if (dax::ErrorChain* e = dax::createProcessTree(outDef, out, outName, &context, 0, 0, context.poolRow,
                /*isMember=*/false, /*isBand=*/false)) {
            error = daxtest::takeText(e);
            return;
        }
        input = dax::createPortInput(main, dax::getProcessPort(main, 0), 0);
        setInputFormat(channels, rate);
        dax::connectProcessOutput(main, out, 0, 0);
    }

    ~GraphHarness()
    {
        delete main;
        delete out;
        dax::bufferPoolDestroy(pool);
        delete collector;
        delete env;
    }

    GraphHarness(const GraphHarness&) = delete;
    GraphHarness& operator=(const GraphHarness&) = delete;

    // Host channels 0 .. channels - 1 in group 0, no latency.
    void setInputFormat(int32_t channels, double rate, int32_t latency = 0)
    {
        std::vector<dax::ChannelDesc> d(size_t(channels > 0 ? channels : 1));
        for (int32_t i = 0; i < channels; ++i) {
            d[size_t(i)].code = i;
            d[size_t(i)].group = 0;
            d[size_t(i)].latency = latency;
        }
        dax::updateInputFormat(input, d.data(), channels, rate);
        inputChannels = channels;
    }

    // Applies the queued parameter changes to the audio side, as the wrapper
    // does before each block.
    void drain()
    {
        dax::ParamUpdateQueue* q = collector->takeUpdateQueue();
        collector->applyQueuedUpdates(q);
        dax::paramUpdateQueueFree(q);
        delete q;
    }

    // One block: the host channels in, the output process's channels out.
    Outputs run(const std::vector<Samples>& in)
    {
        feed(in);
        main->process();
        return collect();
    }

    // The start of a block: the queued changes applied and the host channels
    // put where the main tree reads them (main->process runs the block).
    void feed(const std::vector<Samples>& in)
    {
        drain();
        const int32_t n = in.empty() ? 0 : int32_t(in[0].size());
        for (int32_t i = 0; i < inputChannels; ++i) {
            double* block = dax::allocSampleBlock(context.poolRow, n);
            for (int32_t k = 0; k < n; ++k)
                block[k] = size_t(i) < in.size() ? in[size_t(i)][size_t(k)] : 0.0;
            dax::ChannelDesc* slot = input->slotTable[i];
            if (slot->block)
                dax::releaseRefBlock(slot->block);
            slot->block = block;
        }
        input->blockLength = n;
    }

    // One block written into result (one vector per output channel, in port
    // order): once result has its size, nothing is allocated here beyond what
    // the graph itself allocates.
    void runInto(const std::vector<Samples>& in, std::vector<Samples>& result)
    {
        drain();
        const int32_t n = in.empty() ? 0 : int32_t(in[0].size());
        for (int32_t i = 0; i < inputChannels; ++i) {
            double* block = dax::allocSampleBlock(context.poolRow, n);
            for (int32_t k = 0; k < n; ++k)
                block[k] = in[size_t(i)][size_t(k)];
            dax::ChannelDesc* slot = input->slotTable[i];
            if (slot->block)
                dax::releaseRefBlock(slot->block);
            slot->block = block;
        }
        input->blockLength = n;
        main->process();
        if (!out->gatherProcessInputs())
            return;
        dax::ProcessPort* port = dax::getProcessPort(out, 0);
        if (int32_t(result.size()) != port->channelCount)
            result.resize(size_t(port->channelCount));
        for (int32_t i = 0; i < port->channelCount; ++i) {
            const double* b = port->channelPtrs[i]->block;
            result[size_t(i)].assign(b, b + out->blockLength);
        }
        out->releaseProcessInputs();
    }

    // A block of one channel.
    Samples runMono(const Samples& in)
    {
        Outputs o = run({in});
        return o.empty() ? Samples() : o[0].second;
    }

    Outputs collect()
    {
        Outputs result;
        if (!out->gatherProcessInputs())
            return result;
        dax::ProcessPort* port = dax::getProcessPort(out, 0);
        for (int32_t i = 0; i < port->channelCount; ++i) {
            const double* b = port->channelPtrs[i] ? port->channelPtrs[i]->block : nullptr;
            Samples s;
            if (b)
                s.assign(b, b + out->blockLength);
            result.emplace_back(port->channels[i].code, std::move(s));
        }
        out->releaseProcessInputs();
        return result;
    }

    dax::CAudioParam* param(const std::string& relative)
    {
        return collector->getParam(dax::CString((mainName.c_str() + std::string(".") + relative).c_str()));
    }

    // Writes values into group g of a parameter of the graph (queued until
    // the next block).
    void set(const std::string& relative, int32_t g, const Samples& values)
    {
        dax::CAudioParam* p = param(relative);
        dax::CAudioParamUpdate u;
        u.group = g;
        u.elementOffset = 0;
        u.elementCount = int32_t(values.size());
        u.isReplacing = true;
        u.setFormat(p->storage);
        u.values = values.data();
        p->applyUpdate(u, nullptr, dax::CAudioParamChangeContext {});
    }

    // The process at a path of child short names below the main tree.
    dax::CAudioProcessBase* find(const std::vector<std::string>& path) const
    {
        dax::CAudioProcessBase* p = main;
        for (const std::string& name : path) {
            auto* c = dynamic_cast<dax::CAudioProcess*>(p);
            dax::ProcessChild* child = c ? c->findChild(name.c_str()) : nullptr;
            p = child ? child->process : nullptr;
            if (!p)
                return nullptr;
        }
        return p;
    }

    // The short names of a container's processing sequence.
    static std::vector<std::string> sequenceOf(const dax::CAudioProcessBase* process)
    {
        std::vector<std::string> names;
        auto* c = dynamic_cast<const dax::CAudioProcess*>(process);
        if (!c)
            return names;
        for (int32_t k = 0; k < c->processingSequence.count; ++k) {
            const std::string full = daxtest::str(c->processingSequence[k]->getName());
            names.push_back(full.substr(full.rfind('.') + 1));
        }
        return names;
    }

    dax::CString mainName;
    dax::CString outName;
    dax::CAudioEnv* env = nullptr;
    dax::CAudioParamCollector* collector = nullptr;
    dax::AudioBufferPool pool;
    dax::ProcessTreeContext context;
    dax::CAudioProcessBase* main = nullptr;
    dax::CAudioProcessBase* out = nullptr;
    dax::PortInput* input = nullptr;
    int32_t inputChannels = 0;
    std::string error;
};

// A ramp of count samples: start, start + step, ...
inline Samples ramp(int32_t count, double start = 1.0, double step = 1.0)
{
    Samples s(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        s[size_t(k)] = start + step * k;
    return s;
}

// Whether two runs' outputs are the same channels with the same bits.
inline bool sameBits(const Outputs& a, const Outputs& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t c = 0; c < a.size(); ++c)
        if (a[c].second.size() != b[c].second.size() ||
            std::memcmp(a[c].second.data(), b[c].second.data(), a[c].second.size() * sizeof(double)) != 0)
            return false;
    return true;
}

} // namespace graphtest

namespace graphtest {

// A folder of the shared tree for definitions that tests make by hand.
inline dax::CObject* scratch()
{
    static dax::CObject* folder = [] {
        fixtures();
        dax::CObject* f = nullptr;
        dax::freeErrorChain(dax::sharedTreeRoot()->addChild(f, "core:object", "scratch", false));
        return f;
    }();
    return folder;
}

} // namespace graphtest
