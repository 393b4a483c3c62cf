/*
 * Routes visualization records from message streams to registered listeners, by source name and by
 * the filter each registration carries. A record stamped ahead of the message clock waits in a
 * time-ordered queue until a later message's clock reaches it. Walks that call listeners raise a
 * shared depth counter; while it is above zero, unregistering only marks an entry, and the sweep
 * at depth zero deletes it. A periodic step ages silent registrations and smooths the measured
 * tick interval into the frame rate asked of the audio side.
 */
#include "UI/Visual/VizExchange.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringUtils.h"
#include "Other/ParamInterfaceMessage.h"
#include "Platform/MainLoop.h"

#include <cmath>
#include <limits>

namespace dax {

namespace {

double clockSeconds()
{
    return platform::mainLoop().secondsSinceStart();
}

// Whether a registration takes a record: same export slot; any group, the
// record's group, or a record of an export slot (not filtered by group);
// any channel, the record's channel, or a record of every channel.
bool entryPasses(const VizListenerEntry& entry, const CAudioVizData& record)
{
    // Entries unregistered during a pass stay in the table until the sweep, so they have to be
    // filtered out here.
    if (entry.isRemoved || entry.exportSlot != record.exportSlot)
        return false;
    const int32_t group = int32_t(record.group);
    if (entry.group != -1 && entry.group != group && record.exportSlot < 0)
        return false;
    const int32_t channel = int32_t(record.channel);
    return entry.channel == -1 || entry.channel == channel || channel == -1;
}

} // namespace

CVizExchange::CVizExchange() : lastTickTime(clockSeconds()) {}

CVizExchange::~CVizExchange()
{
    releasePending();
}

double CVizExchange::timerRateOf(double fps)
{
    // NaN and infinity fall back to kMinFps too. There is no upper limit here; kMaxFps bounds only
    // the target in adaptFrameRate.
    return std::isfinite(fps) && fps > kMinFps ? fps : kMinFps;
}

int32_t CVizExchange::inactiveLimitOf(double timeoutSeconds, double fps)
{
    // A timeout that is not finite or is below 0.01 s counts as 0.5 s.
    const double t = std::isfinite(timeoutSeconds) && timeoutSeconds >= 0.01 ? timeoutSeconds : 0.5;
    // Rounded up, so at a timer rate of 30 a timeout of 0.5 s gives 15 ticks and one of 0.01 s
    // gives 1.
    const double ticks = std::ceil(t * timerRateOf(fps));
    constexpr double kMax = double(std::numeric_limits<int32_t>::max());
    // Converting a double beyond the int32_t range is undefined, hence the saturation.
    return ticks >= kMax ? std::numeric_limits<int32_t>::max() : int32_t(ticks);
}

ErrorChain* CVizExchange::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The rate and both smoothing stages start from the configured value, so the adaptation begins
    // settled instead of climbing from zero.
    configuredFps = requestedFps = timerRateOf(getAttrDouble("fps"));
    frameInterval = frameIntervalSmooth = 1.0 / configuredFps;
    interfaceClient.init(this, emptyString, emptyString, nullptr, "interface-client");
    interfaceClient.required = true;
    isActive = true;
    if (CAudioInterfaceClient* client = interfaceClient.getChecked()) {
        client->setVizProcessor(this);
        client->requestExportSlotNames();
    }
    return nullptr;
}

void CVizExchange::uninit()
{
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
        // Another object may have become the client's processor since init; its place must not be
        // cleared.
        if (client->vizProcessor == this)
            client->setVizProcessor(nullptr);
        for (SourceMap::Node* s = sources.first(); s; s = SourceMap::next(s))
            for (ListenerTable::Node* l = s->value.first(); l; l = ListenerTable::next(l))
                if (!l->value.isRemoved)
                    client->unlistenViz(l->value.listenerId);
    }
    CObject::uninit();
}

// ---------------------------------------------------------------- the timer

ErrorChain* CVizExchange::attrFps(CAttrValue& value)
{
    configuredFps = timerRateOf(value.getDouble());
    // The limit is counted in ticks, so it has to follow each change of the rate to keep the same
    // timeout in seconds.
    inactiveTickLimit = inactiveLimitOf(getAttrDouble("inactive-timeout"), configuredFps);
    if (timer) {
        if (ErrorChain* e = timer->setAttrDouble("fps", configuredFps, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "fps").setDouble(configuredFps);
    attrMapFindOrInsertCStr(attrs, "order-asc").setInt(-1000);
    CObject* made = nullptr;
    if (ErrorChain* e = createChild(made, getAttrString("timer-tag"), CString("timer"), false, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    timer = made;
    // Without this the first measured interval would include the time between construction and the
    // creation of the timer.
    lastTickTime = clockSeconds();
    listenObject(timer->getFullName(), CString("tick"), CString("on-timer"));
    return nullptr;
}

ErrorChain* CVizExchange::adaptFrameRate()
{
    // Only the ageing of registrations depends on isActive; the rate is measured and requested
    // either way.
    if (isActive) {
        ++passDepth;
        for (SourceMap::Node* s = sources.first(); s; s = SourceMap::next(s))
            for (ListenerTable::Node* l = s->value.first(); l; l = ListenerTable::next(l)) {
                VizListenerEntry& entry = l->value;
                if (entry.isRemoved)
                    continue;
                // With a limit of 15, fifteen ticks without a record raise the count from 0 to 15
                // and the sixteenth reports the loss. isInactive keeps that to one call until
                // dispatchVizData resets both fields.
                if (entry.inactiveTicks != inactiveTickLimit) {
                    ++entry.inactiveTicks;
                } else if (!entry.isInactive) {
                    entry.isInactive = true;
                    l->key->onVizDataLost();
                }
            }
        if (--passDepth == 0)
            sweepRemoved();
    }

    const double now = clockSeconds();
    const double dt = now - lastTickTime;
    lastTickTime = now;
    // About 0.35 at low rates, 0.18 at 60 and 0.06 at 144 ticks a second.
    const double th = std::tanh(requestedFps / 60.0);
    const double k = 0.35 - 0.3 * th * th;
    // Two low-pass stages in a row: the second follows the first, so a single late tick moves the
    // target only a little.
    frameInterval += k * (dt - frameInterval);
    frameIntervalSmooth += k * (frameInterval - frameIntervalSmooth);
    // The tiny addend keeps the division defined when the smoothed interval is zero.
    const double target = std::fmin(kMaxFps, std::fmax(kMinFps, 1.0 / (frameIntervalSmooth + 1e-15)));
    // For a difference of 1 the factor below is about 0.14, for 16 about 0.96; k scales either one
    // further.
    const double d = target - requestedFps;
    // Small differences move the rate slowly, large ones quickly.
    requestedFps += k * d * (0.02 + 0.98 * std::tanh(std::fabs(d) / 8.0));
    // The client gets a whole number of at least 1, while requestedFps keeps its fraction so that
    // slow changes add up over the ticks.
    int64_t n = roundHalfAwayToInt64(requestedFps);
    if (n < 2)
        n = 1;
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        client->requestVizData(double(n));
    return nullptr;
}

// ---------------------------------------------------------------- listeners

void CVizExchange::registerListener(
    CVizListener* listener, const CString& sourceName, int32_t exportSlot, int32_t group, int32_t channel)
{
    ListenerTable& table = sources.findOrInsert(sourceName)->value;
    bool inserted = false;
    ListenerTable::Node* node = table.findOrInsert(listener, &inserted);
    // A listener has one live registration per source: registering again with another slot, group
    // or channel changes nothing until it has unregistered.
    if (!inserted && !node->value.isRemoved)
        return;
    CAudioInterfaceClient* client = interfaceClient.getChecked();
    VizListenerEntry entry;
    // Without a client the registration is still kept, with id 0.
    entry.listenerId = client ? client->listenViz(exportSlot, sourceName) : 0;
    entry.exportSlot = exportSlot;
    entry.group = group;
    entry.channel = channel;
    // Replacing the whole entry also covers a node still waiting for the sweep, so the new
    // registration inherits no counters or flags from the old one.
    node->value = entry;
}

void CVizExchange::unregisterListener(CVizListener* listener, const CString& sourceName)
{
    SourceMap::Node* source = sources.find(sourceName);
    ListenerTable::Node* node = source ? source->value.find(listener) : nullptr;
    if (!node || node->value.isRemoved)
        return;
    // The client is told at once, even when the node itself has to outlive the current pass.
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        client->unlistenViz(node->value.listenerId);
    // A listener that leaves during a message gets no closing call.
    if (node->value.hasMessageRecords) {
        node->value.hasMessageRecords = false;
        listener->isInVizMessage = false;
    }
    // A pass further up the call stack may be standing on this node and will step on from it, so
    // deletion waits for sweepRemoved.
    if (passDepth > 0) {
        node->value.isRemoved = true;
        hasRemovedEntries = true;
        return;
    }
    source->value.remove(node);
    if (source->value.isEmpty())
        sources.remove(source);
}

void CVizExchange::sweepRemoved()
{
    // Spares the walk over all sources after passes in which nobody left.
    if (!hasRemovedEntries)
        return;
    hasRemovedEntries = false;
    for (SourceMap::Node* s = sources.first(); s;) {
        for (ListenerTable::Node* l = s->value.first(); l;) {
            // Fetched before the removal, because a removed node can no longer lead to its
            // successor.
            ListenerTable::Node* next = ListenerTable::next(l);
            if (l->value.isRemoved)
                s->value.remove(l);
            l = next;
        }
        // The same order applies to the outer map, where a source goes once its last listener is
        // gone.
        SourceMap::Node* next = SourceMap::next(s);
        if (s->value.isEmpty())
            sources.remove(s);
        s = next;
    }
}

void CVizExchange::clearViz()
{
    // Waiting records are dropped without being delivered.
    releasePending();
    ++passDepth;
    for (SourceMap::Node* s = sources.first(); s; s = SourceMap::next(s))
        for (ListenerTable::Node* l = s->value.first(); l; l = ListenerTable::next(l)) {
            if (l->value.isRemoved)
                continue;
            // Setting the flag here keeps adaptFrameRate from reporting the same loss again. The
            // call below also goes to registrations that were already inactive.
            l->value.isInactive = true;
            l->key->onVizDataLost();
        }
    if (--passDepth == 0)
        sweepRemoved();
}

// ---------------------------------------------------------------- records

void CVizExchange::dispatchVizData(const CString& sourceName, CAudioVizData* record)
{
    // The record stays the caller's: it is released there after this returns. Without a
    // registration for the source it goes nowhere.
    SourceMap::Node* source = sources.find(sourceName);
    if (!source)
        return;
    // onVizData may unregister any listener, including the one being called; the raised depth
    // keeps the nodes in place.
    ++passDepth;
    for (ListenerTable::Node* l = source->value.first(); l; l = ListenerTable::next(l)) {
        VizListenerEntry& entry = l->value;
        if (!entryPasses(entry, *record))
            continue;
        entry.inactiveTicks = 0;
        entry.isInactive = false;
        // The first record of a message marks the entry and its listener, which is what
        // endVizMessage later uses to find whom to close.
        if (isInMessage && !entry.hasMessageRecords) {
            entry.hasMessageRecords = true;
            hasMessageListeners = true;
            l->key->isInVizMessage = true;
        }
        l->key->onVizData(sourceName, record);
    }
    if (--passDepth == 0)
        sweepRemoved();
}

void CVizExchange::queuePending(const CString& sourceName, CAudioVizData* record)
{
    auto* entry = new VizPendingEntry();
    entry->sourceName = sourceName;
    // The queue takes over the caller's reference and gives it up in dispatchPendingUpTo or
    // releasePending.
    entry->record = record;
    // Records with equal stamps share one list and keep their order of arrival. The stamp must be
    // finite, since a NaN key has no place in the order; readVizMessage sees to that.
    pendingRecords.findOrInsert(record->time)->value.append(entry);
    ++pendingTotal;
}

void CVizExchange::dispatchPendingUpTo(double time)
{
    // Each key leaves the map before its records go out, so whatever a
    // listener does meanwhile never meets a half-dispatched list.
    for (PendingMap::Node* first = pendingRecords.first(); first && first->key <= time;
         first = pendingRecords.first()) {
        PendingList list(static_cast<PendingList&&>(first->value));
        pendingRecords.remove(first);
        // Subtracted before any listener runs: clearViz called from one sets the total to 0, and a
        // later subtraction would take it below zero.
        pendingTotal -= list.count;
        for (VizPendingEntry* entry : list) {
            dispatchVizData(entry->sourceName, entry->record);
            entry->record->release();
            delete entry;
        }
    }
}

void CVizExchange::releasePending()
{
    for (PendingMap::Node* n = pendingRecords.first(); n; n = PendingMap::next(n))
        for (VizPendingEntry* entry : n->value) {
            entry->record->release();
            delete entry;
        }
    pendingRecords.clear();
    pendingTotal = 0;
}

ErrorChain* CVizExchange::processVizData(CInputStream& reader)
{
    // A message that fails half-way still closes what it handed out.
    isInMessage = true;
    // Waiting records that come due while reading are delivered inside the message too, so their
    // listeners also get the closing call.
    ErrorChain* e = readVizMessage(reader);
    // Cleared before the closing calls, so a record dispatched from within onVizDataEnd does not
    // mark its listener again.
    isInMessage = false;
    endVizMessage();
    return e;
}

void CVizExchange::endVizMessage()
{
    if (!hasMessageListeners)
        return;
    hasMessageListeners = false;
    ++passDepth;
    for (SourceMap::Node* s = sources.first(); s; s = SourceMap::next(s))
        for (ListenerTable::Node* l = s->value.first(); l; l = ListenerTable::next(l)) {
            VizListenerEntry& entry = l->value;
            if (!entry.hasMessageRecords)
                continue;
            // Reset ahead of the checks below, so that skipped entries also start the next message
            // unmarked.
            entry.hasMessageRecords = false;
            // A listener under two sources is told once.
            CVizListener* listener = l->key;
            if (entry.isRemoved || !listener->isInVizMessage)
                continue;
            listener->isInVizMessage = false;
            listener->onVizDataEnd();
        }
    if (--passDepth == 0)
        sweepRemoved();
}

ErrorChain* CVizExchange::readVizMessage(CInputStream& reader)
{
    // The message is the audio clock, then groups of a record count, a source name and that many
    // records; a count of 0 ends it.
    double now = 0.0;
    if (ErrorChain* e = readMessageF64(reader, now))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The audio side's clock went back (processing restarted): what waited
    // for the old clock goes first.
    if (hasVizTime && now < lastVizTime)
        dispatchPendingUpTo(std::numeric_limits<double>::infinity());
    lastVizTime = now;
    hasVizTime = true;
    // Due records go out before the new ones are read, so older stamps reach the listeners first.
    dispatchPendingUpTo(now);

    CString sourceName;
    for (;;) {
        uint32_t count = 0;
        if (ErrorChain* e = readMessageU32(reader, count))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (count == 0)
            return nullptr;
        if (ErrorChain* e = readMessageString(reader, sourceName))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        for (uint32_t i = 0; i < count; ++i) {
            CAudioVizData* record = nullptr;
            if (ErrorChain* e = CAudioVizData::createFromStream(reader, record))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
            // A null record without an error is skipped, yet it uses up one of the announced
            // count.
            if (!record)
                continue;
            // A stamp that cannot be ordered, or a full queue: at once.
            if (now >= record->time || !std::isfinite(record->time) || pendingTotal >= kMaxPendingRecords) {
                dispatchVizData(sourceName, record);
                record->release();
            } else {
                // With now at 5.0, a record stamped 5.2 waits here until a message brings a clock
                // of 5.2 or later, or one that has gone back.
                queuePending(sourceName, record);
            }
        }
    }
}

// ---------------------------------------------------------------- export-slot names

ErrorChain* CVizExchange::processExportSlotNames(CInputStream& reader)
{
    uint32_t count = 0;
    if (ErrorChain* e = readMessageU32(reader, count))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Collected in a local map, so a message that fails half-way leaves the current names
    // untouched.
    CIntStringMap names;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot = 0;
        CString name;
        if (ErrorChain* e = readMessageU32(reader, slot))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (ErrorChain* e = readMessageString(reader, name))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // If a slot occurs twice, the later name wins.
        names.findOrInsert(int32_t(slot))->value = name;
    }
    if (ErrorChain* e = setExportSlotNames(names))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CVizExchange::setExportSlotNames(const CIntStringMap& names)
{
    // Stored before the notification, so listeners that query a name already get the new one; a
    // failing notification does not restore the old names.
    exportSlotNames = names;
    if (ErrorChain* e = notifyListeners("export-slot-names-changed", false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

CString CVizExchange::getExportSlotText(int32_t slot) const
{
    // An unknown slot gives an empty text.
    auto* node = exportSlotNames.find(slot);
    return node ? node->value : CString();
}

void CVizExchange::getExportSlotName(int32_t slot, CString& name, int32_t* opt1, int32_t* opt2) const
{
    // The stored text may carry options behind the name: "Bass`opt1=3`opt2=7" gives the name
    // "Bass", 3 and 7. Options that are absent leave -1, and either pointer may be null.
    name = getExportSlotText(slot);
    if (opt1)
        *opt1 = -1;
    if (opt2)
        *opt2 = -1;
    CStringList parts;
    strSplit(name, parts, U'`', true, true);
    // Without an option part, name keeps the stored text as it is.
    if (parts.count() < 2)
        return;
    name = parts[0];
    for (int32_t i = 1; i < parts.count(); ++i) {
        const CString& part = parts[i];
        CString tail;
        // Both prefixes, "opt1=" and "opt2=", are 5 characters long, so the value starts at index
        // 5. A repeated option overwrites the earlier value, and other parts are ignored.
        strAppendSubstring(tail, part, 5, -1);
        if (opt1 && strStartsWith(part, "opt1="))
            *opt1 = strToInt(tail, -1);
        else if (opt2 && strStartsWith(part, "opt2="))
            *opt2 = strToInt(tail, -1);
    }
}

} // namespace dax
