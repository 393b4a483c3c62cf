#include "Audio/Processes/ModLatencyUniformer.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/Processes/AudioBufferPool.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"

#include <algorithm>
#include <cmath>

namespace dax {

void CLatencyDef::parseLatencies(const CString& text)
{
    CStringList parts;
    strSplit(text, parts, U';', /*skipEmpty=*/true, /*clearFirst=*/true);
    for (int32_t k = 0; k < parts.count(); ++k) {
        CStringList pieces;
        strSplit(parts[k], pieces, U'=', /*skipEmpty=*/true, /*clearFirst=*/true);
        if (pieces.count() < 2)
            continue;
        const int32_t rate = strToInt(pieces[0], -1);
        const int32_t samples = strToInt(pieces[1], -1);
        if (rate > 0 && samples >= 0)
            latencies.append(LatencyEntry {rate, samples});
    }
}

int32_t CLatencyDef::latencyFor(double sampleRate) const
{
    const int64_t rate = roundHalfAwayToInt64(sampleRate);
    for (int32_t k = 0; k < latencies.count; ++k) {
        if (latencies[k].latency == -1)
            return -1;
        if (latencies[k].sampleRate >= rate)
            return latencies[k].latency;
    }
    return -1;
}

ErrorChain* CModLatencyUniformerDef::init()
{
    if (ErrorChain* e = CAudioProcessDefBase::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    latencies.count = 0;
    parseLatencies(getAttrString("latencies"));
    return nullptr;
}

CAudioProcessBase* CModLatencyUniformerDef::createProcess()
{
    return new CModLatencyUniformer();
}

void CModLatencyUniformerModule::init()
{
    table = terminal ? dynamic_cast<const CLatencyDef*>(terminal->definition) : nullptr;
    // A module taken back for another channel has nothing of its own to
    // play on.
    endHandOver();
    hasHistory = false;
}

void CModLatencyUniformerModule::reset()
{
    endHandOver();
    clearDelayLine(line());
    hasHistory = false;
}

void CModLatencyUniformerModule::update()
{
    if (!fullUpdate)
        return;
    const double r = sampleRate;
    const int32_t e = inputLatency;
    const int32_t fade = int32_t(std::max<int64_t>(roundHalfAwayToInt64(0.015 * r), 1));
    // A restart while the host's audio plays at the same rate: the old
    // path's output in the line still has its delay to play, so that line
    // is kept to hand over from (a hand-over still running gives up its
    // older line). Priming blocks are not heard, and hand over nothing.
    const CAudioEnv* env = terminal ? terminal->env : nullptr;
    const bool keep = hasHistory && historyRate == r && delay > 0 && env && env->isPlayingHostAudio;
    endHandOver();
    if (keep) {
        current = 1 - current;
        handingOver = true;
        handOverAt = 0;
        oldLeft = delay;
        fadeLength = -1;
        terminal->env->isOutputRestarted = true;
    }
    hasHistory = false;
    historyRate = r;
    initDelayLine(line(), poolRow, 512, fade, /*fillFromFirst=*/false, 0);
    const CString& name = terminal ? terminal->getName() : emptyString;
    const int32_t d = table ? table->latencyFor(r) : -1;
    delay = 0;
    if (d < 0) {
        writeObjectLogLine(name, "Unsupported sample rate %f in LatencyUniformer", r);
    } else {
        if (e <= d)
            delay = d - e;
        else
            writeObjectLogLine(name, "Too high latency %i at sample rate %f in LatencyUniformer", e, r);
        for (int32_t c = 0; c < outputCount; ++c)
            outputs[c].latency = d;
    }
    setDelayTap(line().mainTap, delay, 0.5);
}

void CModLatencyUniformerModule::process()
{
    const int32_t n = blockLength > 0 ? blockLength : 0;
    double* out = allocSampleBlock(poolRow, n);
    const double* in = inputBlock(0);
    CDSPModDelay& l = line();
    l.isReset = false;
    if (in) {
        processDelayLine(l, in, out, n);
    } else {
        std::fill(out, out + n, 0.0);
        processDelayLine(l, out, out, n);
    }
    hasHistory = true;
    const bool catchingUp = terminal && terminal->env && terminal->env->isCatchingUp;
    if (handingOver && !catchingUp)
        mixHandOver(out, n);
    outputs[0].block = out;
}

void CModLatencyUniformerModule::mixHandOver(double* out, int32_t n)
{
    if (fadeLength < 0) {
        // The restart's own block: the new line holds nothing worth hearing
        // until the wrapper has caught the path up, so the crossfade starts
        // after it, and ends where the old path's output runs out.
        const int32_t xfade = line().xfadeLength;
        fadeStart = std::min(oldLeft, std::max(n, oldLeft - xfade));
        fadeLength = oldLeft - fadeStart;
    }
    double* old = allocSampleBlock(poolRow, n);
    std::fill(old, old + n, 0.0);
    CDSPModDelay& o = oldLine();
    o.isReset = false;
    processDelayLine(o, old, old, n);
    for (int32_t j = 0; j < n; ++j) {
        const int32_t k = handOverAt + j - fadeStart;
        double w = 0.0; // the old line's share
        if (k < 0)
            w = 1.0;
        else if (k < fadeLength)
            w = 0.5 + 0.5 * std::cos(M_PI * double(k) / double(fadeLength));
        out[j] = w * old[j] + (1.0 - w) * out[j];
    }
    releaseRefBlock(old);
    handOverAt += n;
    if (handOverAt >= fadeStart + fadeLength)
        endHandOver();
}

void CModLatencyUniformerModule::endHandOver()
{
    if (!handingOver)
        return;
    handingOver = false;
    clearDelayLine(oldLine());
}

} // namespace dax
