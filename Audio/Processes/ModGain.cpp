#include "Audio/Processes/ModGain.h"

#include "Audio/Processes/BlockArith.h"
#include "Audio/Processes/ModComplexPwr.h"

#include <cmath>

namespace dax {

namespace {

constexpr double kEpsilon = 2.2204461e-16;

} // namespace

CAudioProcessBase* CModGainDef::createProcess()
{
    return new CModGain();
}

int32_t CModGain::runLength(CAudioProcessBase* const* next, int32_t count)
{
    return gainedPowerRunLength(next, count);
}

void CModGain::processRun(CAudioProcessBase* const* next, int32_t count)
{
    if (count > 1)
        processGainedRun(next, count);
    else
        process();
}

void CModGainModule::registerParams()
{
    regModuleParam(terminal, 0, gainParam);
    setChangedFlag(0, &gainChanged);
    regModuleParam(terminal, 1, muteParam);
    setChangedFlag(1, &muteChanged);
    regModuleParam(terminal, 2, invertParam);
    setChangedFlag(2, &invertChanged);
}

void CModGainModule::init()
{
    seedDenormNoise(noise);
}

void CModGainModule::update()
{
    isMuted = readParamValue(muteParam, group, elementIndex, 0.0) >= 0.5;
    const bool invert = readParamValue(invertParam, group, elementIndex, 0.0) >= 0.5;
    if (isMuted) {
        factor = 0.0;
    } else {
        const double g = readParamValue(gainParam, group, elementIndex, 1.0);
        factor = invert ? -g : g;
    }
    isActive = std::fabs(factor - 1.0) > std::fabs(factor) * kEpsilon + kEpsilon;
}

void CModGainModule::process()
{
    double* in = inputBlock(0);
    if (!isActive && in) {
        retainRefBlock(in);
        outputs[0].block = in;
        return;
    }
    const int32_t n = blockLength > 0 ? blockLength : 0;
    double* out = allocSampleBlock(poolRow, n);
    if (isMuted || !in)
        generateDenormNoise(noise, out, n);
    else
        blockArith().scale(in, factor, out, n);
    outputs[0].block = out;
}

} // namespace dax
