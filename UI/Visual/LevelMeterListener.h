#pragma once
// CLevelMeterListener ("ui:level-meter-listener"): gathers the meter
// records of one visualisation source ("viz-name") for its owner, the
// parent CLevelMeterListenerOwner. It keeps the raw peak and level of every
// (channel, band) pair, each channel's values combined over its bands (in dB,
// 20 log10(|x| + 1e-15), so silence is -300 dB; linear when the owner shows
// raw data) and each band's values combined over the channels (linear). It
// maps audio channels to display positions through the owner's channel
// list (without one, a reset gives it as many channels as the owner's
// in-channel labels name), follows the active channel group, notices channels and bands that
// stop delivering (its "update-timer" child, made from "interval-timer-tag",
// ticks every "inactive-timeout" seconds) and reports to the owner through
// the owner's hooks.
//
// What a record may carry is checked before it is stored: channels outside
// 0..255 and bands above 1023 are dropped, a level or peak that is NaN counts
// as 0 and an infinite one as +-1e15, so no array grows without bound and no
// value the owner formats is not a number.
//
// Times are seconds on the main loop's clock (platform::mainLoop()).
//
// Ownership: the value arrays belong to the listener; the owner, the lists
// and the exchange belong to the tree. Threads: main thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Object.h"
#include "Core/Memory/PoolAllocator.h"
#include "Core/Objects/Target.h"
#include "UI/Visual/VizExchange.h"

#include <cstdint>

namespace dax {

class CLevelMeterListenerOwner;
class CParamGroupSelector;
class CValueList;

// 20 log10(|x| + 1e-15) with the last few answers kept by the value's
// bits: meter values often repeat (a steady peak, a silent channel).
class DbMemo {
public:
    DbMemo();
    double operator()(double x);

private:
    static constexpr int32_t kSlots = 8;
    uint64_t bits[kSlots];
    double db[kSlots];
};

// The values of one channel, one per band.
using MeterValueArray = CPooled<CInlineArray<double>>;
using MeterValueArrayList = CInlineArray<MeterValueArray*>;

class CLevelMeterListener : public CObject, public CVizListener {
public:
    static constexpr int32_t kMaxChannel = 255;
    static constexpr uint32_t kMaxBand = 1023;
    static constexpr double kSilentDb = -300.0;

    // A linear level in dB, 20 log10(|x| + 1e-15): silence is -300 dB.
    static double toDb(double x);

    CLevelMeterListener() = default;
    ~CLevelMeterListener() override;

    // Finds the owner, reads the attributes, registers with "ui.viz-exchange"
    // and makes the interval timer.
    ErrorChain* init() override;
    // Follows ".group-per-channel-values".
    ErrorChain* initChilds() override;
    // Unregisters from the exchange.
    void detachFromParent() override;

    virtual ErrorChain* resetMeters();
    void onVizData(const CString& sourceName, CAudioVizData* record) override;
    virtual ErrorChain* onAudioChannelsListUpdate();
    virtual ErrorChain* onGroupPerChannelListUpdate();
    virtual ErrorChain* onUpdateTimer();
    void onVizDataLost() override;
    // Brings the owner's readouts up to date once per message.
    void onVizDataEnd() override;

    static void initClassInfo(CClassInfo& info)
    {
        CObject::initClassInfo(info);
        classInfoSetEvent(info, "audio-channels-list-update",
                          DAX_EVENT_THUNK(CLevelMeterListener, onAudioChannelsListUpdate));
        classInfoSetEvent(info, "group-per-channel-list-update",
                          DAX_EVENT_THUNK(CLevelMeterListener, onGroupPerChannelListUpdate));
        classInfoSetEvent(info, "update-timer", DAX_EVENT_THUNK(CLevelMeterListener, onUpdateTimer));
    }

    // ---- what the owner calls ----
    // Called by CLevelMeterListenerOwner::init.
    void attachToOwner(int32_t index, CValueList* channels, CObject* inLabels);
    // False when n is the count already.
    bool setChannelCount(int32_t n);
    void setBandCount(int32_t n, bool fix);
    void clearBandValues();
    // A channel's combined value in dB (or linear) and whether it has data;
    // -300 and false for channel -1, a channel out of range, or none.
    double getChannelDb(int32_t channel, bool wantPeak, bool& hasData) const;
    void setHold(bool hold);
    // The channel's values combined over its bands that have data; false
    // (both silentValue) when none qualifies.
    bool combineChannel(int32_t channel, double& peak, double& level) const;
    // The same, kept from the last combination of the channel while nothing
    // it depends on changed (the channel's values, the bands' data flags,
    // the counts, the owner's modes).
    bool combinedChannel(int32_t channel, double& peak, double& level);
    // Forgets every kept combination; for code that writes the value
    // arrays or the band flags from outside.
    void forgetCombinations() { comboState.setCount(0, 0); }
    bool combineBand(int32_t band, double& peak, double& level) const;

    int32_t channelCount() const { return channelPeakDb.count; }
    int32_t bandCount() const { return bandLevel.count; }
    bool isAttached() const { return ownerIndex >= 0; }

    // Resizes a list of value arrays: new entries empty, entries beyond n
    // freed (last first).
    static void resizeValueArrayList(MeterValueArrayList& list, int32_t n);

    // Fields, in record order.
    CLevelMeterListenerOwner* owner = nullptr;
    int32_t ownerIndex = -1;
    CValueList* channelsList = nullptr;
    CObject* inChannelLabels = nullptr;
    CTarget<CParamGroupSelector> groupSelector;
    CTarget<CVizExchange> vizExchange;
    CTarget<CValueList> groupPerChannelValues;
    CInlineArray<int32_t> channelGroups;
    CString vizName;
    double inactiveTimeout = 0.0;
    int32_t initBandCount = 0;
    bool isIgnoreAllChannelMeters = false;
    bool isRawMode = false;
    bool isBandCountFixed = false;
    bool isHeld = false;
    bool isRegistered = false;
    // Within a message: the owner's updateMeters waits for its end; the
    // active group is read once.
    bool isMetersUpdatePending = false;
    bool isMessageGroupKnown = false;
    int32_t messageGroup = -1;
    CObject* updateTimer = nullptr;
    double silentValue = 0.0;
    CInlineArray<uint8_t> bandHasData;
    CInlineArray<double> bandLastTime;
    CInlineArray<double> bandPeak;
    CInlineArray<double> bandLevel;
    CInlineArray<uint8_t> bandDirty;
    CInlineArray<uint8_t> channelHasData;
    CInlineArray<double> channelLastTime;
    MeterValueArrayList channelBandPeaks;
    MeterValueArrayList channelBandLevels;
    CInlineArray<double> channelPeakDb;
    CInlineArray<double> channelLevelDb;
    // Kept combinations per channel (linear): comboState 0 = to be made,
    // 1 = comboPeak/comboLevel hold them, 2 = no band with data; made under
    // the owner's modes comboModes (peak mode << 8 | level mode).
    CInlineArray<uint8_t> comboState;
    CInlineArray<double> comboPeak;
    CInlineArray<double> comboLevel;
    uint32_t comboModes = ~0u;
    DbMemo channelDb;

private:
    // Keeps the combination just made of a channel.
    void keepCombination(int32_t channel, bool made, double peak, double level);
    uint32_t ownerModes() const;
    // The display position of a record's channel and the channel count that
    // goes with it; position -1 when the channel list does not hold it.
    void channelPosition(int32_t channel, int32_t& position, int32_t& count) const;
    // The owner's form of a combined value: dB unless it shows raw data.
    double ownerValue(double linear);
    void updateBands(double time);
    int32_t activeGroup();
    // activeGroup, read once per message.
    int32_t messageActiveGroup();
};

} // namespace dax
