/*
 * Applies one factor per channel to audio blocks, or leaves the multiplication to the processes
 * that read them. update() folds gain, mute and polarity into the factor, and process() shares the
 * input block, scales it or puts noise in its place. Before the modules run, processModules()
 * checks whether the receivers are saturators that can apply the factor as they read. The factor
 * must take effect once per block, so the readers' feedGain and the scaling here are decided
 * together.
 */
#include "Audio/Processes/ModGain.h"

#include "Audio/Processes/BlockArith.h"
#include "Audio/Processes/ModComplexPwr.h"
#include "Audio/Processes/ModXOTube.h"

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

bool CModGain::canPutOff() const
{
    if (crossfadingSlots.count > 0 || flatModules.count != slots.count || flatModules.count == 0)
        return false;
    for (int32_t k = 0; k < flatModules.count; ++k) {
        // One unsuitable module rules out the put-off for the whole process. With inputScaled set,
        // the block already holds its product, and a reader's factor would scale it twice.
        const auto* g = static_cast<const CModGainModule*>(flatModules[k]);
        if (!g->isActive || g->isMuted || g->inputScaled || !g->inputBlock(0) || g->outputCount != 1)
            return false;
    }
    return true;
}

void CModGain::handOnUnscaled()
{
    for (int32_t k = 0; k < flatModules.count; ++k) {
        CAudioModule* g = flatModules[k];
        double* in = g->inputBlock(0);
        // The block now serves as input and as output, so the output takes a reference of its own.
        retainRefBlock(in);
        g->outputs[0].block = in;
    }
}

namespace {

// Whether every output link of the gain ends at port 0 of a saturator.
bool feedsOnlySaturators(const CModGain* gain)
{
    // setFeedGains() indexes fedRecords by link, so more links than kMaxFedRecords are refused;
    // with no links there is no reader to take the factor.
    if (gain->outputLinks.count == 0 || gain->outputLinks.count > kMaxFedRecords)
        return false;
    for (int32_t i = 0; i < gain->outputLinks.count; ++i)
        if (gain->outputLinks[i].destPort != 0 || !dynamic_cast<CModXOTube*>(gain->outputLinks[i].destination))
            return false;
    return true;
}

// Sets the factor that each saturator module reading a block of the gain
// applies to it in this block (1: the block is scaled already); false when
// a block the gain delivers has no reader among those modules.
bool setFeedGains(CModGain* gain, bool putOff)
{
    bool everyBlockRead = true;
    for (int32_t i = 0; i < gain->outputLinks.count; ++i) {
        const PortInput* record = gain->fedRecords[i];
        const auto* saturator = static_cast<const CModXOTube*>(gain->outputLinks[i].destination);
        for (int32_t k = 0; k < gain->flatModules.count; ++k) {
            const auto* g = static_cast<const CModGainModule*>(gain->flatModules[k]);
            const int32_t code = g->outputs[0].code;
            // A missing record, a code out of range or an empty table entry gives null. The block
            // then counts as unread, which calls off the put-off.
            const ChannelDesc* slot =
                record && code >= 0 && code < kMaxChannelCodes ? record->slotTable[code] : nullptr;
            bool read = false;
            for (int32_t m = 0; slot && m < saturator->flatModules.count; ++m) {
                auto* s = static_cast<CModXOTubeModule*>(saturator->flatModules[m]);
                if (s->inputCount > 0 && s->inputChannels[0] && *s->inputChannels[0] == slot) {
                    s->feedGain = putOff ? g->factor : 1.0;
                    read = true;
                }
            }
            everyBlockRead = everyBlockRead && read;
        }
    }
    return everyBlockRead;
}

} // namespace

void CModGain::processModules()
{
    if (!feedsOnlySaturators(this)) {
        CAudioProcessTerminalBase::processModules();
        return;
    }
    bool putOff = canPutOff();
    for (int32_t i = 0; putOff && i < outputLinks.count; ++i)
        putOff = static_cast<CModXOTube*>(outputLinks[i].destination)->readsSoleSenderAsDelivered();
    // The readers take the factors now; where a block would go unread by
    // them, they take 1 again and the gain scales as usual.
    if (putOff && !setFeedGains(this, true)) {
        setFeedGains(this, false);
        putOff = false;
    }
    if (putOff) {
        handOnUnscaled();
    } else {
        CAudioProcessTerminalBase::processModules();
        // Readers may still hold a factor from an earlier block that was put off; without the 1
        // they would scale the finished product again.
        setFeedGains(this, false);
    }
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
    // At a factor of 1 the difference 0 does not exceed the tolerance of about 4.4e-16, so the
    // block is shared. At 0 and -1 the differences are 1 and 2, so mute and inversion count as
    // active.
    isActive = std::fabs(factor - 1.0) > std::fabs(factor) * kEpsilon + kEpsilon;
}

void CModGainModule::process()
{
    double* in = inputBlock(0);
    const bool scaled = inputScaled;
    // The mark holds for a single block and is cleared on either path, so the next block is scaled
    // again unless it is set anew.
    inputScaled = false;
    if ((!isActive || scaled) && in) {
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
