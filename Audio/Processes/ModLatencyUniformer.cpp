#include "Audio/Processes/ModLatencyUniformer.h"

#include "Audio/AudioParamStorage.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"

#include <algorithm>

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
}

void CModLatencyUniformerModule::reset()
{
    clearDelayLine(line);
}

void CModLatencyUniformerModule::update()
{
    if (!fullUpdate)
        return;
    const double r = sampleRate;
    const int32_t e = inputLatency;
    const int32_t fade = int32_t(std::max<int64_t>(roundHalfAwayToInt64(0.015 * r), 1));
    initDelayLine(line, poolRow, 512, fade, /*fillFromFirst=*/false, 0);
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
    setDelayTap(line.mainTap, delay, 0.5);
}

void CModLatencyUniformerModule::process()
{
    const int32_t n = blockLength > 0 ? blockLength : 0;
    double* out = allocSampleBlock(poolRow, n);
    const double* in = inputBlock(0);
    line.isReset = false;
    if (in) {
        processDelayLine(line, in, out, n);
    } else {
        std::fill(out, out + n, 0.0);
        processDelayLine(line, out, out, n);
    }
    outputs[0].block = out;
}

} // namespace dax
