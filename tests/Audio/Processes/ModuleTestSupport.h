#pragma once
// A module tested on its own: a pool, input channels whose blocks the test
// fills, and the module's output blocks read back.
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/AudioProcessTerminal.h"

#include <vector>

namespace graphtest {

struct ModuleRig {
    ModuleRig()
    {
        dax::bufferPoolInit(pool);
        row = dax::bufferPoolGetRow(pool, 0);
    }
    ~ModuleRig()
    {
        for (dax::ChannelDesc& c : channels)
            if (c.block)
                dax::releaseRefBlock(c.block);
        dax::bufferPoolDestroy(pool);
    }

    // Gives the module input channel i with these samples (kind i, group).
    void input(dax::CAudioModule& module, int32_t channel, const std::vector<double>& samples, int32_t group = 0)
    {
        dax::CAudioModule& m = module;
        const int32_t i = channel;
        dax::ChannelDesc& c = channels[size_t(i)];
        if (c.block)
            dax::releaseRefBlock(c.block);
        c.code = i;
        c.group = group;
        c.block = dax::allocSampleBlock(row, int32_t(samples.size()));
        std::copy(samples.begin(), samples.end(), c.block);
        pointers[size_t(i)] = &c;
        m.inputChannels[i] = &pointers[size_t(i)];
        m.inputCount = std::max(m.inputCount, i + 1);
        m.blockLength = int32_t(samples.size());
        m.poolRow = row;
        m.outputCount = std::max(m.outputCount, i + 1);
    }

    // The module's output i, released.
    std::vector<double> output(dax::CAudioModule& module, int32_t channel = 0)
    {
        double* b = module.outputs[channel].block;
        std::vector<double> out(b, b + module.blockLength);
        dax::releaseRefBlock(b);
        module.outputs[channel].block = nullptr;
        return out;
    }

    dax::AudioBufferPool pool;
    dax::AudioPoolRow* row;
    dax::ChannelDesc channels[4];
    dax::ChannelDesc* pointers[4] = {};
};

// A storage of one group and one element per value.
struct Values {
    explicit Values(std::vector<double> values, int32_t groups = 1)
    {
        s.reset(1, dax::kParamDataFloat, /*singleGroup=*/false, /*singleElement=*/false);
        s.setGroupCount(groups);
        for (int32_t g = 0; g < groups; ++g) {
            dax::CAudioParamUpdate u;
            u.group = g;
            u.elementCount = int32_t(values.size());
            u.isReplacing = true;
            u.values = values.data();
            s.applyUpdate(u);
        }
    }
    dax::CAudioParamStorage s;
};

} // namespace graphtest

namespace graphtest {

// Denormal noise: values within [-2^-42, 2^-42 - 2^-57], not all zero.
inline bool isDenormNoise(const std::vector<double>& v)
{
    bool nonZero = false;
    for (double x : v) {
        if (!(x >= -2.2737367544323206e-13 && x <= 2.2737367544323206e-13 - 6.938893903907228e-18))
            return false;
        nonZero = nonZero || x != 0.0;
    }
    return nonZero;
}

} // namespace graphtest
