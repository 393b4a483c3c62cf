/*
 * Collects meter records from the visualisation exchange into peak and level values per channel
 * and band, and passes combined results to its owner. A record is filtered, mapped to a channel
 * position and a band, stored, combined across the bands of its channel and then across the
 * channels of each dirty band. The owner's readouts are refreshed once per message when records
 * come in a message, else after each record. A timer expires values that are no longer fed, and a
 * reset brings the counts back to their idle state. Combined channel values are cached until a
 * band, a count or the owner's combining mode changes.
 */
#include "UI/Visual/LevelMeterListener.h"

#include "Core/Objects/AttrMap.h"
#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Platform/MainLoop.h"
#include "UI/Window/IntervalTimer.h"
#include "UI/Visual/LevelMeterListenerOwner.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Lists/ValueList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dax {

namespace {

double nowSeconds()
{
    // Expiry is measured on this clock. The time carried by a record is only handed on to the
    // owner.
    return platform::mainLoop().secondsSinceStart();
}

// A level as the listener keeps it: NaN counts as 0, an infinity as 1e15
// of its sign.
double sanitizedLevel(double x)
{
    if (std::isnan(x))
        return 0.0;
    if (std::isinf(x))
        return std::copysign(1e15, x);
    return x;
}

} // namespace

double CLevelMeterListener::toDb(double x)
{
    // The small offset keeps the logarithm finite: 0 gives -300 dB, 1.0 gives 0 and 0.5 about
    // -6.02. The sign is dropped, so -0.5 reads the same as 0.5.
    return 20.0 * std::log10(std::fabs(x) + 1e-15);
}

DbMemo::DbMemo()
{
    // Each slot starts as a valid pair of input and result, so no separate mark for an empty slot
    // is needed.
    for (int32_t i = 0; i < kSlots; ++i) {
        bits[i] = 0; // the bits of +0.0
        db[i] = CLevelMeterListener::toDb(0.0);
    }
}

double DbMemo::operator()(double x)
{
    uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    // Round values such as 0.5 and 1.0 have only zeros in their low bits, so higher bits are
    // folded down to spread them over the slots. The mask reaches every slot only while kSlots is
    // a power of two.
    const int32_t slot = int32_t((b ^ (b >> 29) ^ (b >> 47)) & (kSlots - 1));
    // A collision simply overwrites the slot. Since the full bits are compared, another value's
    // result is never returned.
    if (bits[slot] != b) {
        bits[slot] = b;
        db[slot] = CLevelMeterListener::toDb(x);
    }
    return db[slot];
}

CLevelMeterListener::~CLevelMeterListener()
{
    // The lists hold raw pointers that this object owns, and shrinking them to 0 deletes the
    // arrays.
    resizeValueArrayList(channelBandPeaks, 0);
    resizeValueArrayList(channelBandLevels, 0);
}

void CLevelMeterListener::resizeValueArrayList(MeterValueArrayList& list, int32_t n)
{
    // Arrays are removed from the end, so the channels that remain keep their arrays and values.
    while (list.count > n)
        delete list[--list.count];
    list.reserve(n);
    while (list.count < n)
        list.append(new MeterValueArray());
}

// ---------------------------------------------------------------- life cycle

ErrorChain* CLevelMeterListener::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = findObjectChecked(owner, CString("^")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    groupSelector.init(this, emptyString, emptyString, nullptr, "group-selector");
    groupSelector.required = true;
    isBandCountFixed = false;
    silentValue = 0.0;
    vizName = getAttrString("viz-name");
    inactiveTimeout = getAttrDouble("inactive-timeout");
    // A band count beyond what records may carry would only hold memory.
    const int32_t bands = getAttrInt("init-band-count");
    // Band indices run from 0 to kMaxBand, so the largest useful count is one more than kMaxBand.
    // A negative attribute counts as 0.
    initBandCount = bands < 0 ? 0 : (bands > int32_t(kMaxBand) + 1 ? int32_t(kMaxBand) + 1 : bands);
    isIgnoreAllChannelMeters = getAttrBool("is-ignore-all-channel-meters");
    isRawMode = getAttrBool("is-raw-mode");
    if (vizName.isEmpty())
        return DAX_PASS_ERROR_OBJ(
            DAX_NEW_ERROR("@daxstr_CLevelMeterListener_init_NoVizName Visual object name is not defined."),
            getFullName());

    vizExchange.init(this, CString("ui.viz-exchange"), emptyString, nullptr, emptyString);
    vizExchange.required = true;
    if (CVizExchange* exchange = vizExchange.getChecked()) {
        exchange->registerListener(this, vizName, -1, -1, -1);
        // Remembered so that detaching unregisters only what was really registered.
        isRegistered = true;
    }

    // Without a usable timeout no timer is made, and values stay until a reset.
    if (inactiveTimeout > 0.01) {
        if (ErrorChain* e = createUpdateTimer(this, inactiveTimeout, updateTimer))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CLevelMeterListener::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    groupPerChannelValues.init(this, CString(".group-per-channel-values"), emptyString, nullptr, emptyString);
    groupPerChannelValues.listen(CString("values-changed"), CString("group-per-channel-list-update"));
    return nullptr;
}

void CLevelMeterListener::detachFromParent()
{
    if (isRegistered)
        if (CVizExchange* exchange = vizExchange.resolve())
            exchange->unregisterListener(this, vizName);
    isRegistered = false;
    // Dropped so that the end of a message arriving later does not refresh an owner this listener
    // has left.
    isMetersUpdatePending = false;
    isMessageGroupKnown = false;
    CObject::detachFromParent();
}

void CLevelMeterListener::attachToOwner(int32_t index, CValueList* channels, CObject* inLabels)
{
    // The index goes back to the owner in each callback, so it has to be set before the reset at
    // the end of this method.
    ownerIndex = index;
    if (channels) {
        channelsList = channels;
        listenObject(channels->getFullName(), CString("values-changed"), CString("audio-channels-list-update"));
    }
    if (inLabels) {
        inChannelLabels = inLabels;
        listenObject(inLabels->getFullName(), CString("values-changed"), CString("audio-channels-list-update"));
    }
    // With no list, labels or starting band count there is no idle state to show yet, and the
    // first record sets the counts.
    if (channelsList || inChannelLabels || initBandCount > 0)
        logAndFree(resetMeters());
}

// ---------------------------------------------------------------- counts

bool CLevelMeterListener::setChannelCount(int32_t n)
{
    if (n < 0)
        n = 0;
    // Runs for each accepted record, so an unchanged count has to return early without touching
    // values or the owner.
    if (n == channelCount())
        return false;
    channelHasData.setCount(n, 0);
    channelLastTime.setCount(n, 0.0);
    channelPeakDb.setCount(n, kSilentDb);
    channelLevelDb.setCount(n, kSilentDb);
    resizeValueArrayList(channelBandPeaks, n);
    resizeValueArrayList(channelBandLevels, n);
    // Cached results are indexed by channel and sized to the old count.
    forgetCombinations();
    if (owner) {
        owner->isDirty = true;
        owner->onChannelCountChanged(ownerIndex);
    }
    return true;
}

// Sets the number of bands and trims the channel arrays to it. Those arrays are not grown here, so
// they may be shorter than the band count; onVizData extends them when a record needs it.
void CLevelMeterListener::setBandCount(int32_t n, bool fix)
{
    if (n < 0)
        n = 0;
    bandHasData.setCount(n, 0);
    bandLastTime.setCount(n, 0.0);
    bandLevel.setCount(n, silentValue);
    bandPeak.setCount(n, silentValue);
    bandDirty.setCount(n, 1);
    // A band no longer counted keeps no values to come back with.
    for (int32_t c = 0; c < channelCount(); ++c) {
        channelBandPeaks[c]->count = std::min(channelBandPeaks[c]->count, n);
        channelBandLevels[c]->count = std::min(channelBandLevels[c]->count, n);
    }
    forgetCombinations();
    if (fix) {
        // A reset clears the fixed flag but returns to initBandCount, so storing the count here
        // keeps the number of bands across resets.
        initBandCount = n;
        isBandCountFixed = true;
    }
    if (owner)
        owner->isDirty = true;
}

void CLevelMeterListener::clearBandValues()
{
    for (int32_t b = 0; b < bandCount(); ++b) {
        bandPeak[b] = silentValue;
        bandLevel[b] = silentValue;
        bandDirty[b] = 0;
        bandHasData[b] = 0;
    }
    for (int32_t c = 0; c < channelCount(); ++c) {
        // An empty array makes the channel combine to nothing until a new record arrives.
        channelBandPeaks[c]->count = 0;
        channelBandLevels[c]->count = 0;
    }
    forgetCombinations();
}

double CLevelMeterListener::getChannelDb(int32_t channel, bool wantPeak, bool& hasData) const
{
    if (channel < 0 || channel >= channelCount()) {
        hasData = false;
        return kSilentDb;
    }
    // An expired channel keeps its last dB value, so callers must look at hasData before using the
    // result.
    hasData = channelHasData[channel] != 0;
    return wantPeak ? channelPeakDb[channel] : channelLevelDb[channel];
}

void CLevelMeterListener::setHold(bool hold)
{
    if (hold == isHeld)
        return;
    // Must change before the reset, because resetMeters does nothing while the listener is held.
    isHeld = hold;
    if (!hold)
        logAndFree(resetMeters());
}

// ---------------------------------------------------------------- combining

namespace {

// The values whose flag is set combined under mode: LevelCombo's result,
// with only the running value the mode needs (same order, same sums).
bool combineFlagged(const double* values, const uint8_t* flags, int32_t n, uint32_t mode, double silent,
                    double& out)
{
    int32_t count = 0;
    double acc = 0.0;
    switch (mode) {
    case kComboMax:
        // Infinite inputs were stored as plus or minus 1e15, so starting at -1e15 cannot hide one
        // of them.
        acc = -1e15;
        for (int32_t i = 0; i < n; ++i)
            if (flags[i]) {
                acc = values[i] > acc ? values[i] : acc;
                ++count;
            }
        break;
    case kComboMin:
        acc = 1e15;
        for (int32_t i = 0; i < n; ++i)
            if (flags[i]) {
                acc = values[i] < acc ? values[i] : acc;
                ++count;
            }
        break;
    case kComboRms:
        for (int32_t i = 0; i < n; ++i)
            if (flags[i]) {
                acc += values[i] * values[i];
                ++count;
            }
        // For two flagged values 3 and 4 this gives the root of 25 / 2, about 3.54.
        if (count > 0)
            acc = std::sqrt(acc / count);
        break;
    default: // sum, avg
        for (int32_t i = 0; i < n; ++i)
            if (flags[i]) {
                acc += values[i];
                ++count;
            }
        if (count > 0 && mode == kComboAvg)
            acc = acc / count;
        break;
    }
    out = count > 0 ? acc : silent;
    return count > 0;
}

} // namespace

bool CLevelMeterListener::combineChannel(int32_t channel, double& peak, double& level) const
{
    const MeterValueArray& p = *channelBandPeaks[channel];
    const MeterValueArray& l = *channelBandLevels[channel];
    // The channel's array can be shorter than the band count when it has not received the higher
    // bands, or longer when a fixed count refused a record. The smaller of the two keeps both
    // reads in range.
    const int32_t n = p.count < bandCount() ? p.count : bandCount();
    combineFlagged(p.begin(), bandHasData.begin(), n, owner ? owner->comboModePeak : kComboMax, silentValue, peak);
    // The peak pass uses the same flags and length, so this one result tells for both whether
    // there was anything to combine.
    return combineFlagged(l.begin(), bandHasData.begin(), n, owner ? owner->comboMode : kComboSum, silentValue,
                          level);
}

uint32_t CLevelMeterListener::ownerModes() const
{
    // Packs both modes into one number so that a single comparison shows whether cached results
    // still apply; this needs the level mode to stay below 256. Without an owner, peaks take the
    // maximum and levels the sum.
    return owner ? (owner->comboModePeak << 8 | owner->comboMode) : (kComboMax << 8 | kComboSum);
}

void CLevelMeterListener::keepCombination(int32_t channel, bool made, double peak, double level)
{
    const uint32_t modes = ownerModes();
    if (modes != comboModes || comboState.count != channelCount()) {
        // Emptied first so that each state is created anew as 0. The peak and level arrays need no
        // such clearing, because they are read only where the state is set.
        comboState.setCount(0, 0);
        comboState.setCount(channelCount(), 0);
        comboPeak.setCount(channelCount(), 0.0);
        comboLevel.setCount(channelCount(), 0.0);
        comboModes = modes;
    }
    // State 0 means not computed, 1 that values exist and 2 that there was nothing to combine.
    // Keeping 2 apart saves repeating a fruitless pass.
    comboState[channel] = made ? 1 : 2;
    comboPeak[channel] = peak;
    comboLevel[channel] = level;
}

bool CLevelMeterListener::combinedChannel(int32_t channel, double& peak, double& level)
{
    // A cached result counts only while the owner's modes are those it was made with; otherwise
    // the channel is combined again and kept.
    if (comboModes == ownerModes() && channel < comboState.count && comboState[channel] != 0) {
        peak = comboState[channel] == 1 ? comboPeak[channel] : silentValue;
        level = comboState[channel] == 1 ? comboLevel[channel] : silentValue;
        return comboState[channel] == 1;
    }
    const bool made = combineChannel(channel, peak, level);
    keepCombination(channel, made, peak, level);
    return made;
}

bool CLevelMeterListener::combineBand(int32_t band, double& peak, double& level) const
{
    LevelCombo peaks, levels;
    for (int32_t c = 0; c < channelCount(); ++c) {
        // Skips channels that are silent or whose array does not reach this band, which also keeps
        // the reads below in range.
        if (!channelHasData[c] || channelBandPeaks[c]->count <= band)
            continue;
        peaks.add((*channelBandPeaks[c])[band]);
        levels.add((*channelBandLevels[c])[band]);
    }
    peaks.result(owner ? owner->comboModePeak : kComboMax, silentValue, peak);
    return levels.result(owner ? owner->comboMode : kComboSum, silentValue, level);
}

double CLevelMeterListener::ownerValue(double linear)
{
    return owner && owner->isRawData() ? linear : channelDb(linear);
}

void CLevelMeterListener::updateBands(double time)
{
    for (int32_t b = 0; b < bandCount(); ++b) {
        // Mostly one band is dirty: skip to the next flag set.
        const void* next = std::memchr(bandDirty.begin() + b, 1, size_t(bandCount() - b));
        if (!next)
            break;
        // Continues at the band found: with flags 0, 0, 1 the loop goes from band 0 straight to 2.
        // The search looks for the byte 1, so a dirty flag has to be exactly 1.
        b = int32_t(static_cast<const uint8_t*>(next) - bandDirty.begin());
        double peak = 0.0, level = 0.0;
        // A band that no channel can supply yet stays dirty and is tried again with the next
        // record.
        if (!combineBand(b, peak, level))
            continue;
        bandPeak[b] = peak;
        bandLevel[b] = level;
        bandDirty[b] = 0;
        owner->onBandUpdate(ownerIndex, b, time);
    }
}

// ---------------------------------------------------------------- records

int32_t CLevelMeterListener::activeGroup()
{
    CParamGroupSelector* selector = groupSelector.resolve();
    return selector ? selector->getActiveGroup() : -1;
}

int32_t CLevelMeterListener::messageActiveGroup()
{
    // Nothing a record leads to changes the group, so a message reads it
    // once.
    if (!isInVizMessage) {
        // Outside a message the group may change between calls, so nothing is kept.
        isMessageGroupKnown = false;
        return activeGroup();
    }
    if (!isMessageGroupKnown) {
        messageGroup = activeGroup();
        isMessageGroupKnown = true;
    }
    return messageGroup;
}

void CLevelMeterListener::channelPosition(int32_t channel, int32_t& position, int32_t& count) const
{
    if (!channelsList) {
        // Without a channel list the position is the channel number itself, and the count grows to
        // include it: channel 3 makes at least 4.
        count = channelCount() > channel + 1 ? channelCount() : channel + 1;
        position = channel;
        return;
    }
    count = channelsList->values.count();
    position = -1;
    // Code 49 is the character '1', so channel 0 looks for the text "1". In a list of "1" and "3",
    // channel 2 is found at position 1, while channel 1 is not found and leaves the position at
    // -1.
    const char32_t code = char32_t(49 + channel);
    for (int32_t i = 0; i < count; ++i) {
        const CString& text = channelsList->values[i];
        if (text.length() == 1 && text.charAt(0) == code) {
            position = i;
            return;
        }
    }
}

void CLevelMeterListener::onVizData(const CString& sourceName, CAudioVizData* record)
{
    if (isHeld || !owner || record->kind != CAudioVizData::kMeter || sourceName != vizName)
        return;
    const auto& meter = *static_cast<const CAudioVizDataMeter*>(record);
    const int32_t channel = int32_t(meter.channel);
    if (channel < 0 || channel > kMaxChannel || meter.index > kMaxBand)
        return;
    // Records of other groups pass only if the owner shows all channels and this listener does not
    // ignore them.
    if (int32_t(meter.group) != messageActiveGroup() && (isIgnoreAllChannelMeters || !owner->showsAllChannels()))
        return;
    int32_t band = int32_t(meter.index);
    if (owner->acceptSingleBand >= 0) {
        if (band != owner->acceptSingleBand)
            return;
        // The accepted band is stored as band 0, so the listener then works with a single band.
        band = 0;
    }

    int32_t position = -1, count = 0;
    channelPosition(channel, position, count);
    // Comes before any indexing by position, and takes effect even if this channel is not in the
    // list.
    setChannelCount(count);
    if (position < 0)
        return;
    const double now = nowSeconds();
    const double level = sanitizedLevel(meter.level);
    const double peak = sanitizedLevel(meter.peak);
    // Raw mode hands the values straight to the owner and stores nothing, so no combining or
    // expiry follows.
    if (isRawMode) {
        if (isAttached())
            owner->onRawData(ownerIndex, position, meter.time, level, peak);
        return;
    }

    MeterValueArray& peaks = *channelBandPeaks[position];
    MeterValueArray& levels = *channelBandLevels[position];
    // Growing also adds the bands below this one, filled with 0. They can change the channel's
    // combined value, so its cached result is dropped.
    if (peaks.count < band + 1) {
        peaks.setCount(band + 1, 0.0);
        levels.setCount(band + 1, 0.0);
        if (position < comboState.count)
            comboState[position] = 0;
    }
    if (band >= bandCount()) {
        if (isBandCountFixed)
            return;
        setBandCount(band + 1, false);
    }
    peaks[band] = peak;
    levels[band] = level;
    bandDirty[band] = 1;
    channelHasData[position] = 1;
    channelLastTime[position] = now;
    if (!bandHasData[band])
        forgetCombinations(); // the band now counts in every channel
    bandHasData[band] = 1;
    bandLastTime[band] = now;

    double channelPeak = 0.0, channelLevel = 0.0;
    const bool combined = combineChannel(position, channelPeak, channelLevel);
    // Stored for the owner, whose summary asks for the same combination during updateMeters.
    keepCombination(position, combined, channelPeak, channelLevel);
    if (combined) {
        channelPeakDb[position] = ownerValue(channelPeak);
        channelLevelDb[position] = ownerValue(channelLevel);
        if (isAttached())
            owner->onChannelUpdate(ownerIndex, position, meter.time);
    }
    if (isAttached()) {
        // Bands are reported before the readouts are refreshed, so the owner has this record's
        // band values by then.
        updateBands(meter.time);
        // The readouts show what the last record of a message leaves.
        if (isInVizMessage)
            isMetersUpdatePending = true;
        else
            logAndFree(owner->updateMeters());
    }
}

void CLevelMeterListener::onVizDataEnd()
{
    isMessageGroupKnown = false;
    if (!isMetersUpdatePending)
        return;
    // Cleared before the call, so the refresh is asked for only once.
    isMetersUpdatePending = false;
    if (isAttached())
        logAndFree(owner->updateMeters());
}

void CLevelMeterListener::onVizDataLost()
{
    logAndFree(resetMeters());
}

// ---------------------------------------------------------------- expiry and resets

ErrorChain* CLevelMeterListener::onUpdateTimer()
{
    if (inactiveTimeout < 0.01)
        return nullptr;
    CVizExchange* exchange = vizExchange.resolve();
    // While the exchange is missing or inactive nothing expires, and the last values stay.
    if (!exchange || !exchange->isActive)
        return nullptr;
    const double now = nowSeconds();

    bool anyBand = false, bandExpired = false;
    for (int32_t b = 0; b < bandCount(); ++b) {
        if (!bandHasData[b])
            continue;
        if (now - bandLastTime[b] >= inactiveTimeout) {
            bandHasData[b] = 0;
            bandExpired = true;
            // An expired band no longer counts in any channel, so the cached sums that included it
            // are void.
            forgetCombinations();
        } else {
            anyBand = true;
        }
    }
    // The owner hears of expiry only when the last live band goes, with band -1 standing for no
    // single band.
    if (!anyBand && bandExpired && isAttached()) {
        owner->onBandUpdate(ownerIndex, -1, -1.0);
        if (ErrorChain* e = owner->updateMeters())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }

    bool anyChannel = false, channelExpired = false;
    for (int32_t c = 0; c < channelCount(); ++c) {
        if (!channelHasData[c])
            continue;
        if (now - channelLastTime[c] >= inactiveTimeout) {
            channelHasData[c] = 0;
            channelExpired = true;
        } else {
            anyChannel = true;
        }
    }
    // One silent channel merely loses its flag; the full reset waits until none is left.
    if (!anyChannel && channelExpired)
        if (ErrorChain* e = resetMeters())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CLevelMeterListener::resetMeters()
{
    if (isHeld)
        return nullptr;
    isBandCountFixed = false;
    // Cleared by hand because setChannelCount returns early when the count is unchanged.
    for (int32_t b = 0; b < bandCount(); ++b)
        bandHasData[b] = 0;
    for (int32_t c = 0; c < channelCount(); ++c)
        channelHasData[c] = 0;
    if (channelsList)
        setChannelCount(channelsList->values.count());
    else if (auto* labels = dynamic_cast<CValueList*>(inChannelLabels))
        // Without a channel list the records name the channels; until they
        // come (no audio processed yet, or none lately) the meter shows one
        // idle stripe per input of the edited group, under its label.
        setChannelCount(labels->values.count());
    setBandCount(initBandCount, false);
    // Follows the new count, so that bands just added, which start dirty, are cleared as well.
    clearBandValues();
    if (!isAttached())
        return nullptr;
    if (isRawMode) {
        // Position -1 tells the owner that the call is a reset and not the value of a channel.
        owner->onRawData(ownerIndex, -1, 0.0, 0.0, 0.0);
        return nullptr;
    }
    owner->onChannelUpdate(ownerIndex, -1, 0.0);
    owner->onBandUpdate(ownerIndex, -1, -1.0);
    logAndFree(owner->updateMeters());
    return nullptr;
}

ErrorChain* CLevelMeterListener::onAudioChannelsListUpdate()
{
    // Positions come from this list, so after a change the stored values could stand under the
    // wrong channel.
    return resetMeters();
}

ErrorChain* CLevelMeterListener::onGroupPerChannelListUpdate()
{
    CValueList* list = groupPerChannelValues.resolve();
    if (!list)
        return nullptr;
    channelGroups.count = 0;
    for (int32_t i = 0; i < list->values.count(); ++i) {
        bool ok = false;
        const int32_t g = strToInt(list->values[i], 0, &ok);
        if (ok && g >= 0)
            channelGroups.append(g);
    }
    // Told before the early return below, since the owner's thresholds depend on the groups
    // whether or not all channels are shown.
    if (owner)
        owner->onChannelGroupsChanged();
    if (!owner || (owner->showsAllChannels() && !isIgnoreAllChannelMeters))
        return nullptr;
    const int32_t active = activeGroup();
    bool cleared = false;
    for (int32_t c = 0; c < channelGroups.count && c < channelCount(); ++c)
        if (channelGroups[c] != active && channelHasData[c]) {
            // Channels outside the active group get no further records here, so they are silenced
            // at once instead of waiting for the timeout.
            channelHasData[c] = 0;
            cleared = true;
        }
    if (cleared && isAttached())
        owner->onBandUpdate(ownerIndex, -1, 0.0);
    return nullptr;
}

} // namespace dax
