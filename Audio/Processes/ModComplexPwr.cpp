#include "Audio/Processes/ModComplexPwr.h"

#include "Audio/Processes/BlockArith.h"

#include <algorithm>

namespace dax {

namespace {

// A harmonic is muted once it would lie this far above the Nyquist frequency.
constexpr double kNyquistMargin = 5000.0;

// The same with y = 0: the band's real part alone.
void realPower(const double* __restrict x, double* __restrict out, int32_t count, double g, int32_t n)
{
    switch (n) {
    case 3:
        for (int32_t i = 0; i < count; ++i)
            out[i] = (x[i] * x[i]) * x[i] * g;
        break;
    case 4:
        for (int32_t i = 0; i < count; ++i) {
            const double c = x[i] * x[i];
            out[i] = (c * c) * g;
        }
        break;
    default:
        for (int32_t i = 0; i < count; ++i)
            out[i] = (x[i] * x[i]) * g;
        break;
    }
}

} // namespace

CModComplexPwrModule::Kernel complexPowerKernel(int32_t factor)
{
    const BlockArithSet& set = blockArith();
    return factor == 3 ? set.cube : factor == 4 ? set.fourth : set.square;
}

CAudioProcessBase* CModComplexPwrDef::createProcess()
{
    return new CModComplexPwr();
}

void CModComplexPwrModule::registerParams()
{
    regModuleParam(terminal, 0, freqParam);
    setChangedFlag(0, &freqChanged);
    regModuleParam(terminal, 1, gainParam);
    setChangedFlag(1, &gainChanged);
    regModuleParam(terminal, 2, muteParam);
    setChangedFlag(2, &muteChanged);
}

void CModComplexPwrModule::init()
{
    const int32_t factor = terminal && terminal->definition ? terminal->definition->getAttrInt("factor") : 0;
    power = factor == 3 ? 3.0 : factor == 4 ? 4.0 : 2.0;
}

void CModComplexPwrModule::update()
{
    if (fullUpdate) {
        ChannelDesc wanted;
        wanted.code = kind;
        wanted.group = group;
        findPortChannels(terminal, &imaginary, &wanted, 1, 1);
    }
    const double f = readParamValue(freqParam, group, elementIndex, 1000.0);
    if (f * power > 0.5 * sampleRate + kNyquistMargin) {
        isMuted = true;
        return;
    }
    isMuted = readParamValue(muteParam, group, elementIndex, 0.0) >= 0.5;
    gain = readParamValue(gainParam, group, elementIndex, 1.0);
}

void CModComplexPwrModule::process()
{
    const int32_t n = std::max(blockLength, 0);
    double* out = allocSampleBlock(poolRow, n);
    outputs[0].block = out;
    const double* x = inputBlock(0);
    if (isMuted || !x) {
        std::fill(out, out + n, 0.0);
        return;
    }
    // Without an imaginary part the band's real part is raised alone.
    const double* y = imaginary && *imaginary ? (*imaginary)->block : nullptr;
    if (y)
        complexPowerKernel(int32_t(power))(x, y, out, n, gain);
    else
        realPower(x, out, n, gain, int32_t(power));
}

} // namespace dax
