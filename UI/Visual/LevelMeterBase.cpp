/*
 * Turns the values gathered by the first listener into dB texts, a summary over its channels and a
 * table of thresholds. Parameters and attributes are read in init and initChilds. After that, the
 * listeners call back into updateMeters when records arrive, and parameter or group changes go to
 * updateThresholds. Printing passes through a per-slot memo, and attributes and the value list are
 * written only when a text differs, so a steady signal costs little more than comparisons. The
 * memo relies on the output format staying as init left it.
 */
#include "UI/Visual/LevelMeterBase.h"

#include "Core/System/Log.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "UI/Visual/LevelMeterListener.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace dax {

namespace {

// "-" followed only by '0' and '.' characters.
bool isNegativeZeroText(const CString& text)
{
    // At least one character must follow the sign, so a bare "-" is not a zero. "-0.0" passes the
    // loop, while "-0.1" stops at the '1'.
    if (text.length() < 2 || text.charAt(0) != U'-')
        return false;
    for (int32_t i = 1; i < text.length(); ++i)
        if (text.charAt(i) != U'0' && text.charAt(i) != U'.')
            return false;
    return true;
}

} // namespace

void CLevelMeterBase::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetAttr(info, "accept-single-band", DAX_ATTR_THUNK(CLevelMeterBase, attrAcceptSingleBand));
    classInfoSetEventWithArgs(info, "freeze", DAX_EVENT_ARGS_THUNK(CLevelMeterBase, onFreeze));
    classInfoSetEvent(info, "group-change", DAX_EVENT_THUNK(CLevelMeterBase, onGroupChange));
}

// ---------------------------------------------------------------- life cycle

ErrorChain* CLevelMeterBase::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    groupSelector.init(this, emptyString, emptyString, nullptr, "group-selector");
    groupSelector.required = true;
    groupSelector.listen(CString("group-change"), CString("group-change"));
    acceptSingleBand = getAttrInt("accept-single-band");
    isAlwaysShowAllChannels = getAttrBool("is-always-show-all-channels");
    isExportPeaks = getAttrBool("is-export-peaks");
    flagInverted = getAttrBool("is-inverted");
    flagMultibandDisplay = getAttrBool("is-multiband-display");
    flagRawData = getAttrBool("is-raw-data");
    isSurroundCombo = getAttrBool("is-surround-combo");
    hasThresholdBridge = !getAttrString("threshold-bridge").isEmpty();
    isThresholdInverse = getAttrBool("is-threshold-inverse");
    flagZeroBase = getAttrBool("is-zerobase");
    outFormat = getAttrString("out-format");
    if (outFormat.isEmpty()) {
        outFormat = kDefaultOutFormat;
    } else if (!isSafeRealFormat(outFormat)) {
        writeObjectLogLine(getFullName(), "Invalid 'out-format' '%s': '%s' is used instead.",
                           strConstructNarrowed(outFormat).c_str(), kDefaultOutFormat);
        outFormat = kDefaultOutFormat;
    }
    // Read after the fallback above, so the digit count belongs to the format that is really used.
    outDecimals = fixedRealDecimals(outFormat);
    // Texts kept from an earlier init may have been printed with another format, so the memo
    // starts empty again.
    dbMemoBits.count = 0;
    dbMemoDigits.count = 0;
    strListClear(dbMemoTexts);
    showAllChannels = isAlwaysShowAllChannels;
    outValueList.init(this, emptyString, emptyString, nullptr, "out-value-list");
    return nullptr;
}

ErrorChain* CLevelMeterBase::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // This fills the listener list, which the thresholds, the count check and the frequency
    // parameter below all work on.
    if (ErrorChain* e = CLevelMeterListenerOwner::init(this))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (getAttrBool("use-channel-routing"))
        if (ErrorChain* e = findObjectByAttr(channelNames, CString("audio-channels-names"), false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = updateThresholds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (listeners.count == 0)
        return DAX_PASS_ERROR_OBJ(
            DAX_NEW_ERROR("@daxstr_CLevelMeterBase_init_NoListeners At least one listener object is required."),
            getFullName());
    // Comes after the listeners are attached, because a listener's reset clears its fixed-band
    // flag and would undo the count set here.
    if (corrFreqsParam)
        applyCorrFreqs();
    return nullptr;
}

void CLevelMeterBase::detachFromParent()
{
    releaseFreezeSource();
    CView::detachFromParent();
}

void CLevelMeterBase::releaseFreezeSource()
{
    // Detaching has no way to return an error, so a failure is logged and freed here.
    if (CObject* source = freezeSource.resolve())
        logAndFree(source->setAttrInt(CString("is-active"), 0, true));
}

// ---------------------------------------------------------------- ui-params

void CLevelMeterBase::onRegisterUIParam(CUIParam* uiParam)
{
    // A child that is missing leaves its pointer null, and the code that reads these parameters
    // tests for that.
    const CString name = uiParam->getShortName();
    if (name == "ui-param-corr-freqs")
        corrFreqsParam = uiParam;
    else if (name == "ui-param-show-all-channels")
        showAllChannelsParam = uiParam;
    else if (name == "ui-param-threshold")
        thresholdParam = uiParam;
    else if (name == "ui-param-threshold-enabled")
        thresholdEnabledParam = uiParam;
}

void CLevelMeterBase::applyCorrFreqs()
{
    const int32_t n = corrFreqsParam->getElementCount(-1);
    // Until the parameter has answered it lists nothing: the listeners keep
    // the count they start with.
    if (n < 1)
        return;
    for (CLevelMeterListener* listener : listeners) {
        // On a multiband display the count is fixed: with 5 elements the listener drops records
        // for band index 5 and above. A channel count is not fixed, and the next record may change
        // it.
        if (flagMultibandDisplay)
            listener->setBandCount(n, true);
        else
            listener->setChannelCount(n);
    }
}

ErrorChain* CLevelMeterBase::onUIParamChange(CUIParam* uiParam, int32_t, int32_t)
{
    if (uiParam == corrFreqsParam) {
        applyCorrFreqs();
        return updateThresholds();
    }
    if (uiParam == showAllChannelsParam) {
        // The "is-always-show-all-channels" attribute wins over the parameter, which is then
        // ignored.
        if (!isAlwaysShowAllChannels)
            showAllChannels = uiParam->getValue(0, -1).values[0] >= 0.5;
        return nullptr;
    }
    if (uiParam == thresholdParam || uiParam == thresholdEnabledParam)
        return updateThresholds();
    return nullptr;
}

// ---------------------------------------------------------------- readouts

CString CLevelMeterBase::formatDb(double x) const
{
    if (x < kInfDbBelow)
        return CString("-inf");
    CString text = strFormatReal(outFormat, x, kDbTextBytes);
    // Small negative values round to this text: -0.04 with one decimal prints "-0.0" and leaves
    // here as "0.0".
    if (isNegativeZeroText(text)) {
        CString tail;
        strAppendSubstring(tail, text, 1, -1);
        return tail;
    }
    return text;
}

namespace {

constexpr int64_t kNoDigits = INT64_MIN;

// What decides the text of x printed with `decimals` digits after the point:
// the rounded magnitude and the sign. kNoDigits where that is not sure: no
// fixed-point format, a value formatDb does not print, magnitudes where
// doubles lose the digit, values within 1e-6 of a rounding tie.
int64_t printedDigits(double x, int32_t decimals)
{
    // The comparison is negated so that NaN is refused along with values that print as "-inf".
    if (decimals < 0 || decimals > 9 || !(x >= CLevelMeterBase::kInfDbBelow))
        return kNoDigits;
    double q = std::fabs(x);
    for (int32_t i = 0; i < decimals; ++i)
        q *= 10.0;
    if (!(q < 1e9))
        return kNoDigits;
    const double whole = std::floor(q);
    const double fraction = q - whole;
    if (std::fabs(fraction - 0.5) < 1e-6)
        return kNoDigits;
    const int64_t rounded = int64_t(whole) + (fraction > 0.5 ? 1 : 0);
    // The sign goes into the lowest bit. With one decimal, -3.14 scales to 31.4, rounds to 31 and
    // gives 63, and -3.12 gives 63 too, so its text can be reused; +3.14 gives 62.
    return rounded * 2 + (std::signbit(x) ? 1 : 0);
}

} // namespace

const CString& CLevelMeterBase::memoFormatDb(int32_t slot, double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    while (dbMemoBits.count <= slot) {
        dbMemoBits.append(~bits); // never the bits of the first value asked for
        dbMemoDigits.append(kNoDigits);
        strListAddNew(dbMemoTexts);
    }
    // Comparing bits rather than values also lets a repeated NaN match itself.
    if (dbMemoBits[slot] == bits)
        return dbMemoTexts[slot];
    dbMemoBits[slot] = bits;
    const int64_t digits = printedDigits(x, outDecimals);
    // A changed value that prints the same digits keeps its text. kNoDigits never counts as a
    // match, so unsure values are printed again.
    if (digits != kNoDigits && digits == dbMemoDigits[slot])
        return dbMemoTexts[slot];
    // Stored even when it is kNoDigits. Otherwise, after a text such as "-inf", the digits of an
    // older value could match and bring back the wrong text.
    dbMemoDigits[slot] = digits;
    dbMemoTexts[slot] = formatDb(x);
    return dbMemoTexts[slot];
}

ErrorChain* CLevelMeterBase::setTextIfChanged(const char* name, CAttrValue*& value, const CString& text)
{
    // The value is kept by address once it exists: attribute values never
    // move and are never dropped.
    if (!value)
        value = attrMapFind(attributes, name);
    // Until the attribute exists there is nothing to compare with, so the first call always writes
    // it.
    if (value && value->getText() == text)
        return nullptr;
    return setAttribute(CString(name), text, true);
}

// The result refers either to a memo slot or to scratch, so it has to be used before the next call
// with the same scratch.
const CString& CLevelMeterBase::channelText(const CLevelMeterListener& first, int32_t c, CString& scratch)
{
    bool hasData = false;
    const double value = first.getChannelDb(c, isExportPeaks, hasData);
    if (hasData)
        return memoFormatDb(2 + c, value);
    // A silent channel shows what another channel of its group has.
    scratch = CString();
    if (c < first.channelGroups.count) {
        const int32_t group = first.channelGroups[c];
        // The group list and the channel count are set separately and may differ in length, so
        // both bound the search. With groups 0, 0, 1 and channel 0 silent, channel 0 takes the
        // value of channel 1, never that of channel 2.
        for (int32_t d = 0; d < first.channelGroups.count && d < first.channelCount(); ++d) {
            bool otherHasData = false;
            const double other = first.getChannelDb(d, isExportPeaks, otherHasData);
            if (d != c && first.channelGroups[d] == group && otherHasData) {
                scratch = formatDb(other);
                break;
            }
        }
    }
    return scratch;
}

ErrorChain* CLevelMeterBase::updateOutValueList()
{
    CValueList* list = outValueList.resolve();
    if (!list || listeners.count == 0)
        return nullptr;
    const CLevelMeterListener& first = *listeners[0];
    const int32_t n = first.channelCount();
    // Most records leave every text as it is: compare before building.
    CString scratch;
    bool same = list->values.count() == n && list->rawValues.count() == n;
    // Stops at the first text that differs; the list is then rebuilt whole, mostly from memo
    // slots.
    for (int32_t c = 0; same && c < n; ++c) {
        const CString& text = channelText(first, c, scratch);
        same = text == list->values[c] && text == list->rawValues[c];
    }
    if (same)
        return nullptr;
    CStringList texts;
    for (int32_t c = 0; c < n; ++c)
        strListAdd(texts, channelText(first, c, scratch));
    if (ErrorChain* e = list->setValues(texts))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CLevelMeterBase::updateMeters()
{
    if (ErrorChain* e = updateOutValueList())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (listeners.count == 0)
        return nullptr;
    CLevelMeterListener& first = *listeners[0];
    double peakSum = 0.0, levelSum = 0.0;
    int32_t counted = 0;
    for (int32_t c = 0; c < first.channelCount(); ++c) {
        double weight = 1.0;
        if (isSurroundCombo && channelNames) {
            // Names go by channel position. A channel beyond the end of the list gets an empty
            // name and so the plain weight of 1.
            const CString name = c < channelNames->values.count() ? channelNames->values[c] : CString();
            if (name == "lfe")
                continue;
            if (name == "ls" || name == "rs")
                weight = 1.41;
        }
        double peak = 0.0, level = 0.0;
        if (!first.combinedChannel(c, peak, level))
            continue;
        // The first counted channel is taken as it is, so no start value can distort the result.
        // After that the minimum mode keeps the lowest peak and the other modes the highest.
        if (counted == 0 || (comboModePeak == kComboMin ? peak < peakSum : peak > peakSum))
            peakSum = peak;
        // The surround weight acts only in RMS mode.
        levelSum += comboMode == kComboRms ? level * level * weight : level;
        ++counted;
    }
    if (counted > 0) {
        // Divides by the number of channels, not by the sum of the weights. In RMS mode, levels of
        // 1.0 in "l" and "ls" give (1 + 1.41) / 2 = 1.205, whose root is about 1.098.
        levelSum /= counted;
        if (comboMode == kComboRms)
            levelSum = std::sqrt(levelSum);
    }
    // With no channel counted both sums are still 0, which converts to -300 dB and reads "-inf";
    // raw data keeps the 0.
    sumPeakDb = flagRawData ? peakSum : sumDb(peakSum);
    sumValueDb = flagRawData ? levelSum : sumDb(levelSum);
    if (ErrorChain* e = setTextIfChanged("sum-peak", sumPeakValue, memoFormatDb(0, sumPeakDb)))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = setTextIfChanged("sum-value", sumValueValue, memoFormatDb(1, sumValueDb)))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- thresholds and groups

void CLevelMeterBase::onChannelGroupsChanged()
{
    logAndFree(updateThresholds());
}

ErrorChain* CLevelMeterBase::updateThresholds()
{
    if (!hasThresholdBridge || listeners.count == 0)
        return nullptr;
    // Cleared before the checks below, so switching the thresholds off leaves none behind.
    thresholds.clear();
    redraw();
    // With no single band chosen (a negative value), the thresholds come from element 0.
    const int32_t element = acceptSingleBand > 0 ? acceptSingleBand : 0;
    if (thresholdEnabledParam && thresholdEnabledParam->getValue(element, -1).values[0] < 0.5)
        return nullptr;
    activeThresholdIndex = 0;
    if (!thresholdParam)
        return nullptr;
    CParamGroupSelector* selector = groupSelector.resolve();
    const int32_t active = selector ? selector->getActiveGroup() : -1;
    const bool oneForAllGroups = thresholdParam->checkActive() && thresholdParam->bridge &&
                                 thresholdParam->bridge->isSingleGroup();
    int32_t key = 0;
    // Keys count the entries of the group list and are not group numbers. Groups 0, 0, 1 give keys
    // 0, 1 and 2; with group 1 active the index becomes 2, and with group 0 active it becomes 1,
    // since the last match stays.
    for (int32_t group : listeners[0]->channelGroups) {
        if (group < 0)
            continue;
        bool ok = false;
        double value = strToDouble(thresholdParam->formatValue(element, 0, group, -1), &ok);
        if (!ok)
            value = 0.0;
        // Text that does not parse as a number counts as a threshold of 0.
        thresholds.findOrInsert(key)->value = isThresholdInverse ? -value : value;
        if (group == active && !oneForAllGroups)
            activeThresholdIndex = key;
        ++key;
    }
    return nullptr;
}

ErrorChain* CLevelMeterBase::attrAcceptSingleBand(CAttrValue& value)
{
    acceptSingleBand = value.getInt();
    // Thresholds are read from the element of the accepted band, so they have to follow the
    // change.
    return updateThresholds();
}

ErrorChain* CLevelMeterBase::onFreeze(CAttrMap& args)
{
    freezeSource.init(this, attrArgText(args, "source"), emptyString, nullptr, emptyString);
    const bool frozen = attrArgBool(args, "state");
    for (CLevelMeterListener* listener : listeners)
        listener->setHold(!frozen);
    return nullptr;
}

ErrorChain* CLevelMeterBase::onGroupChange()
{
    if (CObject* source = freezeSource.resolve())
        if (ErrorChain* e = source->setAttrInt(CString("is-active"), 0, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A listener that was held resets itself on release, so values gathered for the former group
    // do not stay on show. One that was not held is left as it is.
    for (CLevelMeterListener* listener : listeners)
        listener->setHold(false);
    // The active group decides which threshold is marked active, so the table is built again.
    return updateThresholds();
}

} // namespace dax
