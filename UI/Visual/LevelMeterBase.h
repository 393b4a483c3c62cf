#pragma once
// CLevelMeterBase ("ui:level-meter-base"): the model of a level meter. A
// view that owns one or more level-meter listeners (its children) and turns
// what the first one gathers into readouts: each channel's value as text in
// a value list ("out-value-list", printed with "out-format"; peaks with
// "is-export-peaks"), a summary over the channels in the attributes
// "sum-peak" and "sum-value", one threshold per channel-group entry from
// its threshold ui-params, and the display flags a drawing meter reads.
// Values in dB below -222.1 read "-inf", and "-0.0" loses its minus sign.
//
// The format is checked before use: anything but one real conversion and
// "%%" falls back to "%0.1f" with a log line; texts are printed with a
// bounded snprintf.
//
// Its ui-param children (bound in direct mode): "ui-param-corr-freqs" (one
// channel, or one band on a multiband display, per element),
// "ui-param-show-all-channels", "ui-param-threshold" and
// "ui-param-threshold-enabled". The event "freeze" ("source", "state")
// holds the listeners until "group-change" or a later "freeze" releases
// them; the source's "is-active" is set to 0 when they are released.
//
// Ownership: the thresholds belong to the meter; listeners, lists, params
// and the freeze source belong to the tree. Threads: main thread only.
#include "Core/Memory/InlineArray.h"
#include "Core/Memory/RBTree.h"
#include "Core/Text/StringList.h"
#include "Core/Objects/Target.h"
#include "UI/Visual/LevelMeterListenerOwner.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/View.h"

#include <cstdint>

namespace dax {

class CParamGroupSelector;
class CUIParam;
class CValueList;

class CLevelMeterBase : public CView, public CLevelMeterListenerOwner, public CUIParamUpdateHandler {
public:
    static constexpr const char* kDefaultOutFormat = "%0.1f";
    static constexpr int32_t kDbTextBytes = 32;
    // dB values below this read "-inf".
    static constexpr double kInfDbBelow = -222.1;

    CLevelMeterBase() = default;
    ~CLevelMeterBase() override = default;

    ErrorChain* init() override;
    // Attaches the listeners, finds the channel names, the thresholds.
    ErrorChain* initChilds() override;
    void detachFromParent() override;

    // ---- ui-params (direct mode) ----
    void onRegisterUIParam(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    // ---- the owner's hooks ----
    ErrorChain* updateMeters() override;
    bool isInverted() override { return flagInverted; }
    bool isMultibandDisplay() override { return flagMultibandDisplay; }
    bool isRawData() override { return flagRawData; }
    bool isZeroBase() override { return flagZeroBase; }
    void onChannelGroupsChanged() override;

    virtual ErrorChain* updateThresholds();
    virtual ErrorChain* attrAcceptSingleBand(CAttrValue& value);
    virtual ErrorChain* onFreeze(CAttrMap& args);
    virtual ErrorChain* onGroupChange();

    static void initClassInfo(CClassInfo& info);

    // "-inf" below -222.1 dB, else the value in outFormat without a lone
    // minus sign ("-0.0" gives "0.0").
    CString formatDb(double x) const;
    // The value list's texts: each channel's value, or that of the first
    // other channel of its group that has data, or empty.
    ErrorChain* updateOutValueList();

    // Fields, in record order.
    CTarget<CParamGroupSelector> groupSelector;
    bool isExportPeaks = false;
    bool flagInverted = false;
    bool flagMultibandDisplay = false;
    bool flagRawData = false;
    bool flagZeroBase = false;
    bool isSurroundCombo = false;
    bool isAlwaysShowAllChannels = false;
    bool hasThresholdBridge = false;
    bool isThresholdInverse = false;
    CString outFormat;
    CTarget<CValueList> outValueList;
    CValueList* channelNames = nullptr;
    CUIParam* corrFreqsParam = nullptr;
    CUIParam* showAllChannelsParam = nullptr;
    CUIParam* thresholdParam = nullptr;
    CUIParam* thresholdEnabledParam = nullptr;
    double sumPeakDb = -300.0;
    double sumValueDb = -300.0;
    CIntKeyMap<double> thresholds;
    int32_t activeThresholdIndex = 0;
    CTarget<CObject> freezeSource;
    // The last dB text of each slot (0 the summary peak, 1 the summary
    // value, 2 on the channels of the value list) with the bits of the value
    // it was made from and, for a fixed-point format, the rounded value and
    // sign that decide its digits: a value that did not change, or changed
    // within what the format shows, keeps its text, so most records print
    // nothing. outFormat is fixed once init has run.
    CInlineArray<uint64_t> dbMemoBits;
    CInlineArray<int64_t> dbMemoDigits;
    CStringList dbMemoTexts;
    int32_t outDecimals = -1; // of a fixed-point outFormat, else -1

private:
    // formatDb through the memo of slot.
    const CString& memoFormatDb(int32_t slot, double x);
    // The value-list text of channel c (scratch holds it when it is not a
    // kept one).
    const CString& channelText(const CLevelMeterListener& first, int32_t c, CString& scratch);
    DbMemo sumDb;
    void applyCorrFreqs();
    // Writes an attribute only when its text changes; value keeps the
    // attribute's value once it exists.
    ErrorChain* setTextIfChanged(const char* name, CAttrValue*& value, const CString& text);
    CAttrValue* sumPeakValue = nullptr;
    CAttrValue* sumValueValue = nullptr;
    void releaseFreezeSource();
};

} // namespace dax
