/*
 * Settles in update() which of three sources a channel plays and leaves process() to carry that
 * choice out for each block. The choice is held in pass, noise and the alternate slot. process()
 * then either shares the chosen input block by reference or fills a new block from the channel's
 * own noise state.
 */
#include "Audio/Processes/ModBypass.h"

#include "Audio/AudioParamStorage.h"

namespace dax {

CAudioProcessBase* CModBypassDef::createProcess()
{
    return new CModBypass();
}

void CModBypassModule::registerParams()
{
    regModuleParam(terminal, 0, enableParam);
    setChangedFlag(0, &enableChanged);
    regModuleParam(terminal, 1, soloParam);
    setChangedFlag(1, &soloChanged);
}

void CModBypassModule::init()
{
    seedDenormNoise(noiseState);
}

void CModBypassModule::update()
{
    if (fullUpdate) {
        ChannelDesc wanted;
        wanted.code = kind;
        wanted.group = group;
        findPortChannels(terminal, &alternate, &wanted, 1, 1);
    }
    noise = false;
    if (enableParam && enableParam->isDefined) {
        const bool on = readParamValue(enableParam, group, elementIndex, 0.0) >= 0.5;
        pass = !on;
        // With nothing linked to the alternate port the result is noise whatever the solo switches
        // say, so they are not read.
        if (on && !alternate) {
            noise = true;
            return;
        }
    } else {
        pass = true;
    }
    bool any = false, mine = false;
    if (soloParam && soloParam->isDefined) {
        for (int32_t g = 0; g < soloParam->groupCount; ++g) {
            const bool soloed = soloParam->getElementCount(g) > 0 && soloParam->getGroup(g)[0] >= 0.5;
            any = any || soloed;
            if (g == group)
                mine = soloed;
        }
    }
    noise = any && !mine;
    if (noise)
        pass = false;
}

void CModBypassModule::process()
{
    double* chosen = nullptr;
    if (pass)
        chosen = inputBlock(0);
    else if (!noise && alternate && *alternate)
        chosen = (*alternate)->block;
    // A chosen input that has no block leaves this null and falls through to noise. A shared block
    // needs a reference of its own for this output.
    if (chosen) {
        retainRefBlock(chosen);
        outputs[0].block = chosen;
        return;
    }
    const int32_t n = blockLength > 0 ? blockLength : 0;
    double* out = allocSampleBlock(poolRow, n);
    generateDenormNoise(noiseState, out, n);
    outputs[0].block = out;
}

} // namespace dax
