/*
 * Splits the input into frequency bands and runs one copy of the wrapped process on each. With a
 * high-pass definition the bands form a crossover, where each band above the first is fed by the
 * high-pass of the band below; without one they form a bank, where each low-pass reads the input
 * directly. update turns the count and frequency parameters into a number of bands, then adds,
 * parks or rewires bands and rebuilds the run list. process runs the filters of a group of bands
 * before their main processes. Removed bands are parked and reused, and bands[k] has index k
 * throughout.
 */
#include "Audio/Processes/AudioProcessMB.h"

#include "Audio/AudioEnv.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/ParamFilters/AudioParamFilterMath.h"
#include "Audio/Processes/AudioProcess.h"
#include "Audio/Processes/AudioProcessSideBySide.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"

#include <algorithm>
#include <cmath>

namespace dax {

// The band owns its main process and its filters for every port. Readers are deleted before what
// they read: main first, then pre before the low-pass that feeds it. Slots that were never filled
// are null, which delete accepts.
MBBand::~MBBand()
{
    delete main;
    for (int32_t p = kMBMaxPorts - 1; p >= 0; --p) {
        delete hp[p];
        delete pre[p];
        delete lp[p];
    }
}

CAudioProcessMB::CAudioProcessMB()
{
    isLeaf = false;
}

CAudioProcessMB::~CAudioProcessMB()
{
    // The run list only borrows pointers that the bands own, so it is emptied before they are
    // deleted. Bands go from the top down because a crossover band reads the high-pass of the one
    // below.
    runList.count = 0;
    for (int32_t k = bands.count - 1; k >= 0; --k)
        delete bands[k];
    for (int32_t k = parked.count - 1; k >= 0; --k)
        delete parked[k];
}

ErrorChain* CAudioProcessMB::init()
{
    CAudioProcessDefBase* def = definition;
    if (def->multibandFreqParam->isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getName(),
            "@daxstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' attribute defined.");
    if (def->multibandCountParam->isEmpty())
        return createError(nullptr, __FILE__, __LINE__, getName(),
            "@daxstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' attribute defined.");
    bindProcessParam(this, resolveParamPath(def, *def->multibandFreqParam, getName()), freqParam, &freqChanged,
        /*anyGroup=*/false, /*anyElement=*/true);
    const CString countPath = resolveParamPath(def, *def->multibandCountParam, getName());
    bindProcessParam(this, countPath, countParam, &countChanged, /*anyGroup=*/false, /*anyElement=*/true);
    // The largest count the parameter can reach, held between 1 and kMBMaxBands; a maximum of 3.6
    // rounds to 4. update builds this many bands while preparing.
    const double most = paramMaxValue(this, countPath, double(kMBMaxBands));
    largestCount = most < 1.0 ? 1 : most >= double(kMBMaxBands) ? kMBMaxBands : int32_t(std::lround(most));
    runList.count = 0;
    const CString& prePath = def->getAttrString("multiband-pre");
    // The pre stage is optional: without a path, or when the path leads to an object of another
    // type, the pointer is null and the low-pass feeds the band directly.
    preDef = prePath.isEmpty() ? nullptr : dynamic_cast<CAudioProcessDefBase*>(def->findObject(prePath));
    if (ErrorChain* e = def->findObjectByAttr(lpDef, "multiband-lp", true))
        return DAX_PASS_ERROR_OBJ(e, getName());
    const CString& hpPath = def->getAttrString("multiband-hp");
    // Whether hpDef is null decides the layout everywhere below: crossover when set, bank when
    // null.
    hpDef = hpPath.isEmpty() ? nullptr : dynamic_cast<CAudioProcessDefBase*>(def->findObject(hpPath));
    lpName = getName() + ".lp";
    hpName = getName() + ".hp";
    preName = getName() + ".pre";
    bandName = getName() + ".mod";
    CStringList parts;
    strSplit(def->getAttrString("multiband-pt-ports"), parts, U',', /*skipEmpty=*/true, /*clearFirst=*/true);
    for (int32_t k = 0; k < parts.count(); ++k) {
        bool ok = false;
        const int32_t port = strToInt(parts[k], -1, &ok);
        // Entries that do not read or are negative are ignored; the ports kept here reach each
        // band unfiltered.
        if (ok && port >= 0)
            passThroughPorts.append(port);
    }
    return nullptr;
}

// Splitting into n bands takes n - 1 frequencies, each below half the sample rate and not lower
// than the one before; the first that fails ends the count. With count 4, frequencies 200, 2000
// and 30000 and a rate of 48000, the limit is 24000 and the result is 3.
int32_t CAudioProcessMB::bandCountFor(int32_t count, const double* freqs, int32_t freqCount, double sampleRate)
{
    int32_t n = 1;
    double previous = 0.0;
    while (n - 1 < freqCount && n < count && freqs[n - 1] < 0.5 * sampleRate && freqs[n - 1] >= previous) {
        previous = freqs[n - 1];
        ++n;
    }
    return n;
}

bool CAudioProcessMB::isPassThrough(int32_t port) const
{
    for (int32_t k = 0; k < passThroughPorts.count; ++k)
        if (passThroughPorts[k] == port)
            return true;
    return false;
}

// Returns null when creation fails, after logging the error and deleting whatever was built. A
// band can therefore lack a filter or its main process, which is why the callers test these
// pointers before use.
CAudioProcessBase* CAudioProcessMB::makeSub(CAudioProcessDefBase* def, const CString& name, int32_t bandIndex)
{
    CAudioProcessBase* process = nullptr;
    if (ErrorChain* e = createProcessTree(def, process, name, context, groupIndex, bandIndex, poolRow,
            /*isMember=*/true, /*isBand=*/true)) {
        logAndFree(e);
        delete process;
        return nullptr;
    }
    return process;
}

bool CAudioProcessMB::isPreparing() const
{
    return context && context->env && context->env->isPreparingLargest;
}

void CAudioProcessMB::update()
{
    const bool preparing = isPreparing();
    // A change of the preparing state counts as a reason to go on even when neither parameter has
    // changed, because it changes how many bands are built.
    if (!inputsReprepared && !freqChanged && !countChanged && preparing == preparedLargest)
        return;
    preparedLargest = preparing;
    // The count is held within what a multiband process takes; a missing
    // parameter gives one band.
    double countValue = readParamValue(countParam, groupIndex, 0, 1.0);
    if (!std::isfinite(countValue))
        countValue = 1.0;
    // Rounded in 64 bits and clamped before it is narrowed, so a count beyond 32 bits ends at
    // kMBMaxBands and does not wrap.
    int64_t count = roundHalfAwayToInt64(countValue);
    count = count < 1 ? 1 : count > kMBMaxBands ? kMBMaxBands : count;
    // The first component of each element of the group's list (the
    // defaults when the group holds none).
    double freqs[kMBMaxBands];
    int32_t freqCount = 0;
    if (freqParam && freqParam->isDefined && freqParam->esize > 0) {
        const int32_t g = freqParam->isSingleGroup ? 0 : groupIndex;
        const double* values = freqParam->getGroup(g);
        int32_t elements = values ? freqParam->getElementCount(g) : 0;
        if (elements == 0) {
            values = freqParam->defaultValues.begin();
            elements = freqParam->defaultElementCount();
        }
        // The values lie esize apart: with two components per element, element 1 is read from
        // values[2].
        for (int32_t k = 0; k < elements && k < kMBMaxBands; ++k)
            freqs[freqCount++] = values[size_t(k) * size_t(freqParam->esize)];
    }
    // Preparing builds every band the count allows, whatever the list holds.
    const int32_t n = preparing ? largestCount : bandCountFor(int32_t(count), freqs, freqCount, inputSampleRate);

    // Ports numbered kMBMaxPorts or higher are left out, since the per-port arrays of a band have
    // no slot for them.
    for (int32_t p = 0; p < kMBMaxPorts; ++p)
        activePorts[p] = 0;
    for (int32_t k = 0; k < ports.count; ++k)
        if (ports[k]->number < uint32_t(kMBMaxPorts))
            activePorts[ports[k]->number] = 1;
    // Port changes are applied to the existing bands before their number changes, so each band
    // still has the role it was wired for and wiredLast and wiredOnly can be passed on as they
    // are.
    for (int32_t k = bands.count - 1; k >= 0; --k) {
        MBBand* b = bands[k];
        for (int32_t p = 0; p < kMBMaxPorts; ++p) {
            if (b->wired[p] && !activePorts[p])
                unwirePort(b, p);
            else if (!b->wired[p] && activePorts[p])
                wirePort(b, p, b->wiredLast, b->wiredOnly);
        }
    }

    const int32_t c = bands.count;
    if (n < c) {
        // The top band of a crossover and a sole band have no low-pass, so a band that takes over
        // such a role must be wired again. Going from 4 to 2 bands in a crossover keeps only band
        // 0, then adds band 1 back as the last. A bank going from 4 to 2 just drops two bands.
        const int32_t keep = (hpDef || n < 2) ? n - 1 : n;
        while (bands.count > keep)
            removeLastBand();
        if (n == 1 || hpDef)
            addBand(bands.count, /*last=*/true, /*only=*/n == 1);
    } else if (n > c) {
        // The same holds when growing: the former last crossover band, or a band that was alone,
        // has no filters in its path. It is removed here and the loop below adds it again in its
        // new role.
        if (c == 1 || (hpDef && c > 0))
            removeLastBand();
        while (bands.count < n)
            addBand(bands.count, bands.count == n - 1, n == 1);
    }
    // Both calls need the final set of bands, so they come after all adding and removing.
    followBandFrequencies(freqs, freqCount);
    rebuildRunList();
}

// Restarts the measurements of a band whose frequency has moved. A band past the end of the list
// gets NaN, which never compares equal, so losing a known frequency also counts as a move, while a
// band that had none before is not restarted.
void CAudioProcessMB::followBandFrequencies(const double* freqs, int32_t freqCount)
{
    for (int32_t k = 0; k < bands.count; ++k) {
        MBBand* b = bands[k];
        const double f = k < freqCount ? freqs[k] : std::numeric_limits<double>::quiet_NaN();
        const bool known = !std::isnan(b->freq);
        if (known && !(b->freq == f) && b->main)
            b->main->restartMeasurements();
        b->freq = f;
    }
}

// Builds the path for one port of one band, creating the filters it lacks. A crossover band splits
// its feed into a low-pass, which goes to main through pre if there is one, and a high-pass for
// the band above. The last crossover band, a sole band and pass-through ports reach main without a
// filter of their own.
void CAudioProcessMB::wirePort(MBBand* b, int32_t p, bool last, bool only)
{
    b->wired[p] = 1;
    b->wiredLast = last;
    b->wiredOnly = only;
    b->filtered[p] = 0;
    CAudioProcessBase* main = b->main;
    if (!main)
        return;
    if (isPassThrough(p)) {
        connectInputToProcess(this, p, main, p);
        return;
    }
    // Where the band's signal for this port comes from.
    MBBand* below = b->index > 0 && hpDef ? bands[b->index - 1] : nullptr;
    // A port that appears while the bands exist is wired from the top band
    // down, so the high-pass below may not be there yet.
    if (below && !below->hp[p])
        below->hp[p] = makeSub(hpDef, hpName, below->index);
    // Connects a destination to the band's source: port 0 of the high-pass below, or the multiband
    // input for the lowest band and in a bank.
    auto feed = [&](CAudioProcessBase* destination, int32_t destPort) {
        if (below) {
            if (below->hp[p])
                connectProcessOutput(below->hp[p], destination, destPort, 0);
        } else {
            connectInputToProcess(this, p, destination, destPort);
        }
    };
    if (hpDef) {
        // The last band takes all that the high-pass below lets through. If it is also the only
        // band, there is nothing below and it gets the plain input.
        if (last) {
            feed(main, p);
            return;
        }
        if (!b->lp[p])
            b->lp[p] = makeSub(lpDef, lpName, b->index);
        if (!b->hp[p])
            b->hp[p] = makeSub(hpDef, hpName, b->index);
        if (preDef && !b->pre[p])
            b->pre[p] = makeSub(preDef, preName, b->index);
        // Remembers which path was built. unwirePort needs it to undo the same connections, and
        // the run list and filter steps use it to leave out filters that exist but are not in use.
        b->filtered[p] = 1;
        if (b->lp[p])
            feed(b->lp[p], 0);
        if (b->hp[p])
            feed(b->hp[p], 0);
        // Without a low-pass, main gets no signal for this port, but the high-pass above is
        // already fed so that the next band still works.
        if (!b->lp[p])
            return;
        if (preDef && b->pre[p]) {
            connectProcessOutput(b->lp[p], b->pre[p], 0, 0);
            connectProcessOutput(b->pre[p], main, p, 0);
        } else {
            connectProcessOutput(b->lp[p], main, p, 0);
        }
        return;
    }
    if (only) {
        connectInputToProcess(this, p, main, p);
        return;
    }
    if (!b->lp[p])
        b->lp[p] = makeSub(lpDef, lpName, b->index);
    b->filtered[p] = 1;
    if (!b->lp[p])
        return;
    connectInputToProcess(this, p, b->lp[p], 0);
    connectProcessOutput(b->lp[p], main, p, 0);
}

// Undoes exactly what wirePort connected, going by the filtered flag and not by the band's present
// role. The filters themselves stay in the band and are used again when the port returns. The band
// below must still be in the list, as its high-pass may be the source.
void CAudioProcessMB::unwirePort(MBBand* b, int32_t p)
{
    b->wired[p] = 0;
    const bool filtered = b->filtered[p] != 0;
    b->filtered[p] = 0;
    CAudioProcessBase* main = b->main;
    if (!main)
        return;
    if (isPassThrough(p)) {
        disconnectInputFromProcess(this, p, main, p);
        return;
    }
    MBBand* below = b->index > 0 && hpDef ? bands[b->index - 1] : nullptr;
    auto unfeed = [&](CAudioProcessBase* destination, int32_t destPort) {
        if (below) {
            if (below->hp[p])
                disconnectProcessOutput(below->hp[p], destination, destPort, 0);
        } else {
            disconnectInputFromProcess(this, p, destination, destPort);
        }
    };
    if (!filtered) {
        if (hpDef)
            unfeed(main, p);
        else
            disconnectInputFromProcess(this, p, main, p);
        return;
    }
    if (hpDef) {
        if (b->lp[p]) {
            if (preDef && b->pre[p]) {
                disconnectProcessOutput(b->pre[p], main, p, 0);
                disconnectProcessOutput(b->lp[p], b->pre[p], 0, 0);
            } else {
                disconnectProcessOutput(b->lp[p], main, p, 0);
            }
        }
        if (b->hp[p])
            unfeed(b->hp[p], 0);
        if (b->lp[p])
            unfeed(b->lp[p], 0);
        return;
    }
    if (b->lp[p]) {
        disconnectProcessOutput(b->lp[p], main, p, 0);
        disconnectInputFromProcess(this, p, b->lp[p], 0);
    }
}

// The index must equal the current number of bands, because wirePort finds the band below by
// position.
void CAudioProcessMB::addBand(int32_t index, bool last, bool only)
{
    MBBand* b = index < parked.count ? parked[index] : nullptr;
    if (b) {
        // A band kept from before starts again from silence, at the current
        // settings as a new band does: what it last ran with may be another
        // count's frequencies, or the priming's (bands above the count it
        // ran at read the lists' defaults), and gliding from those would be
        // heard.
        parked[index] = nullptr;
        if (b->main)
            b->main->resetAsNew();
        for (int32_t p = 0; p < kMBMaxPorts; ++p)
            for (CAudioProcessBase* s : {b->lp[p], b->pre[p], b->hp[p]})
                if (s)
                    s->resetAsNew();
    } else {
        b = new MBBand();
        b->index = index;
        // Each band runs this process's own definition, created as a band through makeSub.
        b->main = makeSub(definition, bandName, index);
    }
    bands.append(b);
    b->wiredLast = last;
    b->wiredOnly = only;
    for (int32_t p = 0; p < kMBMaxPorts; ++p)
        if (activePorts[p])
            wirePort(b, p, last, only);
    if (b->main)
        addOutputSource(this, b->main);
}

// Works from the top only, so that the band whose high-pass feeds this one is still there while
// the ports are unwired.
void CAudioProcessMB::removeLastBand()
{
    MBBand* b = bands[bands.count - 1];
    for (int32_t p = kMBMaxPorts - 1; p >= 0; --p)
        if (b->wired[p])
            unwirePort(b, p);
    // Only the links from and to the band are undone: a container's own
    // disconnect would take its inner wiring apart as well.
    if (b->main)
        removeOutputSource(this, b->main);
    --bands.count;
    // Kept for the band's return: nothing is freed while audio runs.
    while (parked.count <= b->index)
        parked.append(nullptr);
    // As a rule there is nothing to delete, since addBand empties the slot when it takes a band
    // back.
    delete parked[b->index];
    parked[b->index] = b;
}

// Lists the processes now in use, band by band, with the filters ahead of the main process. Reset,
// measurement restarts, optional priming and disconnect go through this list, while process works
// from the bands directly.
void CAudioProcessMB::rebuildRunList()
{
    runList.count = 0;
    for (int32_t k = 0; k < bands.count; ++k) {
        MBBand* b = bands[k];
        for (CAudioProcessBase* const* list : {b->lp, b->pre, b->hp})
            for (int32_t p = 0; p < kMBMaxPorts; ++p)
                if (list[p] && b->filtered[p])
                    runList.append(list[p]);
        if (b->main)
            runList.append(b->main);
    }
}

void CAudioProcessMB::reset()
{
    CAudioProcessBase::reset();
    for (int32_t k = 0; k < runList.count; ++k)
        runList[k]->reset();
}

void CAudioProcessMB::raiseBlockFlags()
{
    // The wrapper's preparing state, set or cleared off the audio thread, is
    // taken up at the next block as a count change would be.
    if (isPreparing() != preparedLargest)
        paramChanged = 1;
}

void CAudioProcessMB::process()
{
    raiseBlockFlags();
    if (!gatherProcessInputs())
        return;
    releaseProcessInputs();
    // The bands in groups: the group's band filters, then the group's band
    // processes side by side.
    for (int32_t first = 0; first < bands.count; first += kMBSideBySideBands) {
        const int32_t end = std::min(bands.count, first + kMBSideBySideBands);
        if (hpDef)
            runCrossoverFilters(first, end);
        else
            runBankFilters(first, end);
        CAudioProcessBase* step[kMBSideBySideBands];
        int32_t count = 0;
        for (int32_t k = first; k < end; ++k)
            if (bands[k]->main)
                step[count++] = bands[k]->main;
        processSideBySide(step, count);
    }
}

// The member pointer selects which filters to run, low-pass or pre. Each port is a step of its
// own, holding at most one filter per band, so the array needs no more than kMBSideBySideBands
// entries.
void CAudioProcessMB::runPortFilters(FilterList list, int32_t first, int32_t end)
{
    CAudioProcessBase* step[kMBSideBySideBands];
    for (int32_t p = 0; p < kMBMaxPorts; ++p) {
        int32_t count = 0;
        for (int32_t k = first; k < end; ++k)
            if ((bands[k]->*list)[p] && bands[k]->filtered[p])
                step[count++] = (bands[k]->*list)[p];
        processSideBySide(step, count);
    }
}

void CAudioProcessMB::runBankFilters(int32_t first, int32_t end)
{
    // Every low-pass reads the multiband input, so the group's low-passes of
    // one port run side by side.
    runPortFilters(&MBBand::lp, first, end);
}

void CAudioProcessMB::runCrossoverFilters(int32_t first, int32_t end)
{
    // Band k's filters read band k-1's high-pass output of this block, so
    // the bands' filters run band after band, each band's low- and
    // high-passes of every port side by side. The pre stages read only
    // their own band's low-pass: they run side by side across the group.
    CAudioProcessBase* step[2 * kMBMaxPorts];
    for (int32_t k = first; k < end; ++k) {
        MBBand* b = bands[k];
        int32_t count = 0;
        for (CAudioProcessBase* const* filters : {b->lp, b->hp})
            for (int32_t p = 0; p < kMBMaxPorts; ++p)
                if (filters[p] && b->filtered[p])
                    step[count++] = filters[p];
        processSideBySide(step, count);
    }
    runPortFilters(&MBBand::pre, first, end);
}

void CAudioProcessMB::primeCrossfades()
{
    // Parked bands and filters not in use are primed too, unlike in the methods that follow the
    // run list, so a band that returns later has been covered. Parked slots may be null.
    for (const CInlineArray<MBBand*>* list : {&bands, &parked})
        for (int32_t k = 0; k < list->count; ++k) {
            MBBand* b = (*list)[k];
            if (!b)
                continue;
            for (CAudioProcessBase* const* filters : {b->lp, b->pre, b->hp})
                for (int32_t p = 0; p < kMBMaxPorts; ++p)
                    if (filters[p])
                        filters[p]->primeCrossfades();
            if (b->main)
                b->main->primeCrossfades();
        }
}

void CAudioProcessMB::restartMeasurements()
{
    for (int32_t k = 0; k < runList.count; ++k)
        runList[k]->restartMeasurements();
}

void CAudioProcessMB::primeOptionalProcesses(bool linked)
{
    for (int32_t k = 0; k < runList.count; ++k)
        runList[k]->primeOptionalProcesses(linked);
}

void CAudioProcessMB::disconnect()
{
    // Takes the band processes in use apart first, then this process's own connections.
    for (int32_t k = 0; k < runList.count; ++k)
        runList[k]->disconnect();
    CAudioProcessBase::disconnect();
}

} // namespace dax
