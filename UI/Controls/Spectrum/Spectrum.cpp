/*
 * Draws a spectrum curve from live audio records or from a stored spectrum. Records reach
 * onVizData, which copies them into one slot per channel of the first trace; loadFromUIParam fills
 * the first slot from stored bytes instead. Changes of data, parameters, ranges or size mostly
 * just raise flags. prepareContent acts on them: it updates the geometry, has the traces compute
 * their points and sets up the fills, which drawContent then runs for a tile. While the curve is
 * held, new records are dropped and a clear is postponed until the hold ends.
 */
#include "UI/Controls/Spectrum/Spectrum.h"

#include "Core/Objects/AttrMap.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Other/Brush.h"
#include "Other/Color.h"
#include "UI/Theme/ColorSwatch.h"
#include "UI/Controls/Buttons/Button.h"
#include "UI/Window/IntervalTimer.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Relative tolerance for comparing doubles: it is multiplied by the size of the operands, so large
// and small values are treated alike.
constexpr double kEpsilon = 2.2204461e-16;

// One of the view's bridges and the ui-param child it makes.
struct BridgeChild {
    // The view's attribute that names the bridge; when it is empty, init makes no child for the
    // entry.
    const char* attribute;
    // onRegisterUIParam recognises the ui-params by these names, so a change here has to be made
    // there too.
    const char* childName;
};
// The slope entry must stay first: init compares with the address of element 0 to choose the
// child's tag.
constexpr BridgeChild kBridges[] = {
    {"slope-bridge", "ui-param-slope"},
    {"smoothing-bridge", "ui-param-smoothing"},
    {"offset-bridge", "ui-param-offset"},
    {"align0db-bridge", "ui-param-align0db"},
    {"antialias-bridge", "ui-param-antialias"},
};

// A position 0..1 of the range's axis as a value, shaped and logarithmic as
// the range says.
double rangeValueAt(const CMinMax& range, double x)
{
    // Positions outside the axis take the value at its nearer end. With scalePower 2, position
    // 0.25 becomes 0.25^(1/2) = 0.5. A linear range of -60 to 0 then gives -30, while a
    // logarithmic one of 20 to 20000 gives about 632, the geometric middle.
    double t = std::clamp(x, 0.0, 1.0);
    const double power = range.scalePower;
    if (std::fabs(power - 1.0) > std::fabs(power) * kEpsilon + kEpsilon)
        t = std::pow(t, 1.0 / power);
    if (range.isLog) {
        // A logarithmic axis needs limits above zero; otherwise the logarithms below would be
        // undefined, so the lower limit stands for each position.
        if (!(range.min > 0.0) || !(range.max > 0.0))
            return range.min;
        return std::exp(std::log(range.max / range.min) * t + std::log(range.min));
    }
    return range.min + t * (range.max - range.min);
}

} // namespace

void CSpectrum::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetAttr(info, "color-index", DAX_ATTR_THUNK(CSpectrum, attrColorIndex));
    classInfoSetAttr(info, "is-filled", DAX_ATTR_THUNK(CSpectrum, attrIsFilled));
    classInfoSetAttr(info, "is-imported", DAX_ATTR_THUNK(CSpectrum, attrIsImported));
    classInfoSetAttr(info, "gain-shift", DAX_ATTR_THUNK(CSpectrum, attrGainShift));
    classInfoSetEvent(info, "audio-channel-list-update", DAX_EVENT_THUNK(CSpectrum, onAudioChannelListUpdate));
    classInfoSetEvent(info, "audio-channel-names-update", DAX_EVENT_THUNK(CSpectrum, onAudioChannelNamesUpdate));
    classInfoSetEvent(info, "audio-group-name-update", DAX_EVENT_THUNK(CSpectrum, onAudioGroupNameUpdate));
    classInfoSetEventWithArgs(info, "freeze", DAX_EVENT_ARGS_THUNK(CSpectrum, onFreeze));
    classInfoSetEvent(info, "group-change", DAX_EVENT_THUNK(CSpectrum, onGroupChange));
    classInfoSetEvent(info, "min-max-freq-update", DAX_EVENT_THUNK(CSpectrum, onMinMaxFreqUpdate));
    classInfoSetEvent(info, "min-max-update", DAX_EVENT_THUNK(CSpectrum, onMinMaxUpdate));
    classInfoSetEvent(info, "update-timer", DAX_EVENT_THUNK(CSpectrum, onUpdateTimer));
}

CSpectrum::CSpectrum() = default;
CSpectrum::~CSpectrum() = default;

// ---------------------------------------------------------------- life cycle

ErrorChain* CSpectrum::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Taken once from the attribute and kept: it tells whether this view can hold an import at
    // all. holdsImport tells whether it does at the moment and follows later changes in
    // attrIsImported.
    isImportSlot = getAttrBool("is-imported");
    holdsImport = true;
    isSecondary = getAttrBool("is-secondary");
    isStatic = getAttrBool("is-static");
    isFilled = isStaticFilled = isAntialiased = false;
    isHeld = clearPending = false;
    needsLayout = needsRecompute = true;
    traces.clear();
    // The first trace exists from here on. The other methods use traces[0] without a check, so it
    // must be made before any of them runs.
    traces.push_back(std::make_unique<SpectrumTrace>());

    colorSwatch.init(this, emptyString, emptyString, nullptr, "color-swatch");
    colorSwatch.required = true;
    groupSelector.init(this, emptyString, emptyString, nullptr, "group-selector");
    groupSelector.required = true;
    groupSelector.listen(CString("group-change"), CString("group-change"));

    vizName = getAttrString("viz-name");
    // The two kinds exclude each other: a static spectrum must not name a live source, and a live
    // one must name it, because onVizData matches records by that name.
    if (isStatic && !vizName.isEmpty())
        return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CSpectrum_init_StaticVizName Visual object name is defined "
                                                "for static spectrum."),
            getFullName());
    if (!isStatic && vizName.isEmpty())
        return DAX_PASS_ERROR_OBJ(
            DAX_NEW_ERROR("@daxstr_CSpectrum_init_NoVizName Visual object name is not defined."), getFullName());
    exportSlot = getAttrInt("export-slot");
    exportGroup = getAttrInt("export-group");

    if (!isStatic) {
        vizExchange.init(this, CString("ui.viz-exchange"), emptyString, nullptr, emptyString);
        vizExchange.required = true;
        if (CVizExchange* exchange = vizExchange.resolve()) {
            exchange->registerListener(this, vizName, exportSlot, exportGroup, -1);
            // Remembered so that detachFromParent unregisters just what was registered.
            isRegistered = true;
        }
        inactiveTimeout = getAttrDouble("inactive-timeout");
        // A timeout of 0.01 or less makes no timer, so channels that fall silent keep their last
        // curve.
        if (inactiveTimeout > 0.01) {
            if (ErrorChain* e = createUpdateTimer(this, inactiveTimeout, updateTimer))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        }
    }
    for (const BridgeChild& b : kBridges) {
        const CString bridge = getAttrString(b.attribute);
        if (bridge.isEmpty())
            continue;
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "bridge").setText(bridge);
        attrMapFindOrInsertCStr(attrs, "group-selector").setText(getAttrString("group-selector-base"));
        // The slope child takes its tag from the view's "ui-param-tag"; the other bridges get a
        // plain ui-param.
        const bool isSlope = &b == &kBridges[0];
        CObject* child = nullptr;
        if (ErrorChain* e = createChild(child, isSlope ? getAttrString("ui-param-tag") : CString("ui:ui-param"),
                CString(b.childName), true, &attrs, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CSpectrum::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    resolveColors();
    channelList.init(this, CString(".audio-channel-list"), emptyString, nullptr, emptyString);
    channelList.required = true;
    channelList.listen(CString("values-changed"), CString("audio-channel-list-update"));
    channelNamesList.init(this, CString(".audio-channel-names"), emptyString, nullptr, emptyString);
    channelNamesList.required = true;
    channelNamesList.listen(CString("values-changed"), CString("audio-channel-names-update"));
    groupNameList.init(this, CString(".audio-group-name"), emptyString, nullptr, emptyString);
    groupNameList.required = true;
    groupNameList.listen(CString("values-changed"), CString("audio-group-name-update"));
    levelRange.init(this, emptyString, emptyString, nullptr, "min-max");
    levelRange.required = true;
    levelRange.listen(CString("min-max-update"), CString("min-max-update"));
    freqRange.init(this, emptyString, emptyString, nullptr, "min-max-freq");
    freqRange.required = true;
    // Both ranges send "min-max-update"; the frequency range's is mapped to an event of its own,
    // so the two handlers stay apart.
    freqRange.listen(CString("min-max-update"), CString("min-max-freq-update"));

    // The handlers are run once by hand, so that the slots and names reflect the lists as they are
    // now, without waiting for a change.
    if (ErrorChain* e = onAudioChannelListUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = onAudioChannelNamesUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = onAudioGroupNameUpdate())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    clearData();
    recomputeTraces();
    return nullptr;
}

void CSpectrum::detachFromParent()
{
    // The button outlives this view's hold, so it is switched off. This method returns no error,
    // hence a failure is logged and freed here.
    if (CObject* button = holdButton.resolve())
        logAndFree(button->setAttrInt(CString("is-active"), 0, true));
    // The exchange was given a pointer to this view and has to drop it before the view leaves the
    // tree. Clearing the flag afterwards makes a second call harmless to the registration.
    if (isRegistered)
        if (CVizExchange* exchange = vizExchange.resolve())
            exchange->unregisterListener(this, vizName);
    isRegistered = false;
    CView::detachFromParent();
}

// The curve's colour (the swatch's name for "color-index") and the three
// opacity colours, by name through the view's colour table, which resolves
// them again whenever the palette changes.
void CSpectrum::resolveColors()
{
    if (!colorTable)
        return;
    // Without a swatch the name is empty, and the curve colour is looked up as "/" alone.
    CColorSwatch* swatch = colorSwatch.resolve();
    const CString name = swatch ? swatch->getColorName(getAttrInt("color-index")) : CString();
    colorTable->setColorName(kCurveColor, strConstructConcat("/", name));
    colorTable->setColorName(kFillOpacityColor, CString("/SpectrumFillOpacity"));
    colorTable->setColorName(kLineOpacityColor, CString("/SpectrumLineOpacity"));
    colorTable->setColorName(kSecondaryOpacityColor, CString("/SpectrumSecondaryOpacity"));
    fetchColors();
}

void CSpectrum::fetchColors()
{
    // Needs a colour table; both callers test for one first.
    curveColor = colorTable->getColor(kCurveColor);
    fillOpacityColor = colorTable->getColor(kFillOpacityColor);
    lineOpacityColor = colorTable->getColor(kLineOpacityColor);
    secondaryOpacityColor = colorTable->getColor(kSecondaryOpacityColor);
}

// ---------------------------------------------------------------- state

void CSpectrum::markDirty()
{
    // Computing is left to prepareContent, so several changes before the next drawing cost one
    // computation.
    needsRecompute = true;
    redraw();
}

bool CSpectrum::hasMergedSpectrum() const
{
    const SpectrumTrace& t = *traces[0];
    return t.merged && t.merged->blockLength > 0;
}

bool CSpectrum::hasData() const
{
    // Both conditions count: clearData lowers the channel flags, so after a clear this answers
    // false even if a merged spectrum is still held.
    if (!hasMergedSpectrum())
        return false;
    for (uint8_t flag : traces[0]->channelHasData)
        if (flag)
            return true;
    return false;
}

void CSpectrum::resizeChannelSlots(int32_t count)
{
    count = std::max(count, 0);
    SpectrumTrace& t = *traces[0];
    if (count == t.slotCount())
        return;
    t.setSlotCount(count);
    // The times are indexed by the same slots as the trace's records, so the two sizes must change
    // together; added slots start at time 0.
    channelUpdateTimes.resize(size_t(count), 0.0);
}

void CSpectrum::clearData()
{
    // A static spectrum has no source that would fill it again, so its loaded data stays through
    // list and group changes.
    if (isStatic)
        return;
    // The frozen curve must stay visible; setHold makes up for the clear on release.
    if (isHeld) {
        clearPending = true;
        return;
    }
    CValueList* list = channelList.resolve();
    // With export slot -1 the slots follow the channel list one to one. Otherwise the count that
    // onVizData grew is kept.
    const int32_t n = exportSlot == -1 ? (list ? list->values.count() : 0) : traces[0]->slotCount();
    resizeChannelSlots(n);
    std::fill(traces[0]->channelHasData.begin(), traces[0]->channelHasData.end(), 0);
    markDirty();
}

void CSpectrum::setHold(bool hold)
{
    isHeld = hold;
    // If a clear was asked for during the hold, the frozen data is out of date and is dropped now.
    // The flag is lowered first, so the request is carried out once.
    if (!hold && clearPending) {
        clearPending = false;
        clearData();
    }
}

void CSpectrum::onVizData(const CString& sourceName, CAudioVizData* record)
{
    // The kind must be tested before the cast below, which trusts that the record is a spectrum.
    if (isStatic || isHeld || !(sourceName == vizName) || record->kind != CAudioVizData::kSpectrum)
        return;
    const auto& spectrum = *static_cast<const CAudioVizDataSpectrum*>(record);
    int32_t slot = -1;
    if (exportSlot == -1) {
        CParamGroupSelector* selector = groupSelector.resolve();
        // Records of other groups are ignored; without a group selector the group is not checked.
        if (selector && int32_t(record->group) != selector->getActiveGroup())
            return;
        CValueList* list = channelList.resolve();
        if (!list)
            return;
        resizeChannelSlots(list->values.count());
        // Channel lists name the audio channels from "1".
        const uint32_t digit = 49 + record->channel;
        // With the list "1", "3", channel 2 gives 49 + 2 = 51, the character "3", and so lands in
        // slot 1. A channel that the list does not name finds no slot and is dropped below.
        for (int32_t i = 0; i < list->values.count() && slot < 0; ++i) {
            const CString& v = list->values[i];
            if (v.length() == 1 && v.charAt(0) == digit)
                slot = i;
        }
    } else {
        if (record->exportSlot != exportSlot)
            return;
        // Channels beyond what a record may name would only hold memory.
        if (record->channel > 255)
            return;
        // Slots grow on demand here: a first record for channel 5 makes six slots, of which five
        // have no data yet.
        if (int32_t(record->channel) >= traces[0]->slotCount())
            resizeChannelSlots(int32_t(record->channel) + 1);
        slot = int32_t(record->channel);
    }
    if (slot < 0 || slot >= traces[0]->slotCount())
        return;
    channelUpdateTimes[size_t(slot)] = getTime();
    // The slot owns a copy, so the curve does not depend on how long the caller keeps the record.
    CAudioVizData* copy = spectrum.clone();
    traces[0]->channelRecords[size_t(slot)].reset(static_cast<CAudioVizDataSpectrum*>(copy));
    traces[0]->channelHasData[size_t(slot)] = 1;
    markDirty();
}

ErrorChain* CSpectrum::onUpdateTimer()
{
    if (isStatic || isHeld || inactiveTimeout < 0.01)
        return nullptr;
    CVizExchange* exchange = vizExchange.resolve();
    // While the exchange is not active no channel is expired, so the last curve stays.
    if (!exchange || !exchange->isActive)
        return nullptr;
    const double now = getTime();
    SpectrumTrace& t = *traces[0];
    bool cleared = false, anyLeft = false;
    for (int32_t i = 0; i < t.slotCount(); ++i) {
        if (!t.channelHasData[size_t(i)])
            continue;
        // With a timeout of 2, a channel last updated at 10.0 is still kept at 12.0 and dropped at
        // 12.5. Just its flag is lowered; the record stays in the slot.
        if (now - channelUpdateTimes[size_t(i)] > inactiveTimeout) {
            t.channelHasData[size_t(i)] = 0;
            cleared = true;
        } else {
            anyLeft = true;
        }
    }
    if (!cleared)
        return nullptr;
    // If other channels remain, they need merging again without the silent ones. If none does, the
    // full clear also brings the slot count back in line with the channel list.
    if (anyLeft)
        markDirty();
    else
        clearData();
    return nullptr;
}

// ---------------------------------------------------------------- handlers

void CSpectrum::onRegisterUIParam(CUIParam* uiParam)
{
    const CString name = uiParam->getShortName();
    // The two arrays are parallel: entry i of one belongs to entry i of the other, so additions
    // must go into both at the same place. A ui-param with another name is ignored.
    CUIParam** roles[] = {&filledParam, &staticFilledParam, &slopeParam, &smoothingParam, &offsetParam,
        &align0dbParam, &antialiasParam};
    const char* names[] = {"ui-param-filled-display", "ui-param-static-filled-display", "ui-param-slope",
        "ui-param-smoothing", "ui-param-offset", "ui-param-align0db", "ui-param-antialias"};
    for (size_t i = 0; i < std::size(names); ++i)
        if (name == names[i])
            *roles[i] = uiParam;
}

ErrorChain* CSpectrum::onUIParamChange(CUIParam* param, int32_t, int32_t)
{
    const double v = param->getValue(0, -1).values[0];
    SpectrumTrace& t = *traces[0];
    bool changed = false;
    auto setFlag = [&](bool& flag, bool value) {
        changed = flag != value;
        flag = value;
    };
    if (param == filledParam) {
        // While an import is held, the fill comes from "is-filled" and this parameter must not
        // override it; attrIsImported reads the parameter once the import is gone.
        if (isImportSlot && holdsImport)
            return nullptr;
        setFlag(isFilled, v >= 0.5);
    } else if (param == staticFilledParam) {
        if (isStatic)
            setFlag(isStaticFilled, v >= 0.5);
    } else if (param == slopeParam) {
        // The difference is measured against the size of both slopes: 3 to 4.5 is a change, and 0
        // to 0 is none, since 0 > 0 is false.
        changed = std::fabs(v - t.slope) > (std::fabs(v) + std::fabs(t.slope)) * kEpsilon;
        if (changed)
            t.slope = v;
    } else if (param == smoothingParam) {
        // The smoothing table has indices 0..15.
        const int32_t s = std::clamp(roundHalfAwayToInt32(v), 0, SpectrumTrace::kMaxSmoothing);
        // A value of 7.6 becomes 8 and one of 20 becomes 15, so moves beyond the table's end cause
        // no recomputation.
        changed = s != t.smoothing;
        t.smoothing = s;
    } else if (param == offsetParam) {
        const int32_t o = roundHalfAwayToInt32(v);
        changed = o != t.offsetMode;
        t.offsetMode = o;
    } else if (param == align0dbParam) {
        setFlag(t.alignZeroDb, v >= 0.5);
    } else if (param == antialiasParam) {
        setFlag(isAntialiased, v >= 0.5);
    }
    // Covers repeated values as well as a parameter that has no role here.
    if (!changed)
        return nullptr;
    needsRecompute = true;
    redraw();
    return nullptr;
}

ErrorChain* CSpectrum::attrColorIndex(CAttrValue&)
{
    // Earlier than that, initChilds has yet to run its own resolveColors, which reads the index
    // then.
    if (state >= ObjectState::kChildrenInitialised)
        resolveColors();
    redraw();
    return nullptr;
}

ErrorChain* CSpectrum::attrIsFilled(CAttrValue& value)
{
    // For other curves the fill belongs to the parameters, so the attribute has no effect. The
    // points do not depend on the fill, hence a redraw without recomputation.
    if (isImportSlot && holdsImport) {
        isFilled = value.getBool();
        redraw();
    }
    return nullptr;
}

ErrorChain* CSpectrum::attrIsImported(CAttrValue& value)
{
    holdsImport = value.getBool();
    if (!isImportSlot)
        return nullptr;
    const bool before = isFilled;
    // An import brings its own fill setting; without one the curve returns to the parameter. If
    // that has not been registered, the fill stays as it was.
    if (holdsImport)
        isFilled = getAttrBool("is-filled");
    else if (filledParam)
        isFilled = filledParam->getValue(0, -1).values[0] >= 0.5;
    if (isFilled != before)
        redraw();
    return nullptr;
}

ErrorChain* CSpectrum::attrGainShift(CAttrValue& value)
{
    // Set on the first trace alone; updateTraceGeometry passes it on to any others.
    traces[0]->gainShift = value.getDouble();
    markDirty();
    return nullptr;
}

ErrorChain* CSpectrum::onAudioChannelListUpdate()
{
    // Slots are positions in the channel list, so after a change the old data could sit under the
    // wrong channel.
    clearData();
    return nullptr;
}

ErrorChain* CSpectrum::onAudioChannelNamesUpdate()
{
    // The names of a static spectrum go with its stored data in loadFromUIParam and
    // storeToUIParam; the current group's names must not replace them.
    if (isStatic)
        return nullptr;
    CString joined;
    if (CValueList* list = channelNamesList.resolve())
        for (int32_t i = 0; i < list->values.count(); ++i) {
            // The names "L" and "R" give "L+R"; an empty or absent list gives an empty text.
            if (i > 0)
                joined += "+";
            joined += list->values[i];
        }
    channelNames = joined;
    return nullptr;
}

ErrorChain* CSpectrum::onAudioGroupNameUpdate()
{
    if (isStatic)
        return nullptr;
    // Unlike the channel names, the group name keeps its last text when the list is empty or
    // absent.
    if (CValueList* list = groupNameList.resolve())
        if (list->values.count() > 0)
            groupName = list->values[0];
    return nullptr;
}

ErrorChain* CSpectrum::onFreeze(CAttrMap& args)
{
    const CString source = attrArgText(args, "source");
    CButton* button = nullptr;
    if (ErrorChain* e = findObjectChecked(button, source))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Remembered so that a group change or the removal of this view can switch the button off
    // again.
    holdButton.init(this, source, emptyString, nullptr, emptyString);
    const int32_t state = attrArgInt(args, "state", -1);
    // A call without a state, or with a negative one, starts a hold. Otherwise 0 holds and any
    // other state releases, which also carries out a postponed clear.
    if (state < 0) {
        isHeld = true;
        return nullptr;
    }
    // State true: the hold button is up, the curve runs again.
    setHold(state == 0);
    return nullptr;
}

ErrorChain* CSpectrum::onGroupChange()
{
    if (CObject* button = holdButton.resolve())
        if (ErrorChain* e = button->setAttrInt(CString("is-active"), 0, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The hold must end before clearData, which would otherwise just note the request and leave
    // the old group's curve on screen.
    isHeld = false;
    clearData();
    return nullptr;
}

ErrorChain* CSpectrum::onMinMaxFreqUpdate()
{
    // The new limits are not passed along: updateTraceGeometry reads them from the range at the
    // next computation.
    markDirty();
    return nullptr;
}

ErrorChain* CSpectrum::onMinMaxUpdate()
{
    markDirty();
    return nullptr;
}

ErrorChain* CSpectrum::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Left to prepareContent, which skips the work while the area is practically empty.
    needsLayout = true;
    return nullptr;
}

// ---------------------------------------------------------------- curves

void CSpectrum::updateTraceGeometry(SpectrumTrace& trace)
{
    SpectrumTrace& first = *traces[0];
    // The first trace carries the settings; the others take them over before each computation, so
    // handlers need to change just one place.
    if (&trace != &first) {
        trace.slope = first.slope;
        trace.smoothing = first.smoothing;
        trace.offsetMode = first.offsetMode;
        trace.alignZeroDb = first.alignZeroDb;
        trace.gainShift = first.gainShift;
        trace.channelHasData = first.channelHasData;
    }
    const ViewRect& total = lastAreaRect;
    const ViewRect& visible = lastClipRect;
    CMinMax* freq = freqRange.resolve();
    // Prevents a division by a zero or tiny width; with pixelCount 0 there is nothing to compute
    // across.
    if (total.width < 1.0 || !freq) {
        trace.freqMin = trace.freqMax = 0.0;
        trace.pixelCount = 0;
    } else {
        // Finds the part of the axis that is visible. With a total x of 0 and width of 1000, a
        // visible x of 250 and width of 500 give positions 0.25 to 0.75 across 500 pixels.
        const double s = (visible.x - total.x) / total.width;
        trace.freqMin = rangeValueAt(*freq, s);
        trace.freqMax = rangeValueAt(*freq, s + visible.width / total.width);
        trace.pixelCount = roundHalfAwayToInt32(visible.width);
    }
    // Without a level range the trace keeps its previous limits.
    if (CMinMax* level = levelRange.resolve()) {
        trace.levelMin = level->min;
        trace.levelMax = level->max;
    }
    // Horizontally the trace starts at the visible part, but vertically it spans the whole area,
    // so clipping at the top or bottom does not rescale the levels. With y 10 and height 200,
    // bottomY is 209, the last row.
    trace.originX = visible.x;
    trace.topY = total.y;
    trace.bottomY = total.y + total.height - 1.0;
}

void CSpectrum::recomputeTraces()
{
    for (auto& trace : traces) {
        // The geometry has to come first, as it sets the limits and pixel count for the points.
        updateTraceGeometry(*trace);
        trace->computePoints();
    }
}

bool CSpectrum::prepareContent()
{
    // A theme change brings new colours under the same names.
    if (colorTable)
        fetchColors();
    // Must precede the recompute test: markDirty raises needsRecompute, which is then served in
    // the same call. An empty area is left until the next area update.
    if (needsLayout) {
        needsLayout = false;
        if (lastAreaRect.width >= 1e-5 && lastAreaRect.height >= 1e-5)
            markDirty();
    }
    if (needsRecompute) {
        needsRecompute = false;
        recomputeTraces();
    }
    const std::vector<SpectrumPoint>& points = traces[0]->points;
    // Reset before the early return, so that drawContent finds no fills from an earlier curve. A
    // line needs at least two points.
    spanFillCount = 0;
    if (points.size() < 2 || !curveColor)
        return false;
    // The fills keep a pointer into this array, so it must not be resized between here and
    // drawContent.
    curve.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        curve[i] = {points[i].x, points[i].y};
    const CBrush* brush = isAntialiased ? CBrush::getShared(1.5 * totalScale()) : nullptr;
    // Multiplies the opacity of fill and line alike: a line opacity of 0.8 with a secondary
    // opacity of 0.5 gives 0.4. Missing opacity colours count as 1.
    const double factor = isSecondary && secondaryOpacityColor ? secondaryOpacityColor->opacity : 1.0;
    const double fillOpacity = fillOpacityColor ? fillOpacityColor->opacity : 1.0;
    const double lineOpacity = lineOpacityColor ? lineOpacityColor->opacity : 1.0;
    const bool filled = isStatic ? isStaticFilled : isFilled;
    auto base = [&](SpanFillOp& op, double opacity) {
        op = SpanFillOp{};
        op.points = curve.data();
        op.count = int32_t(curve.size());
        op.colors = curveColor;
        op.opacity = opacity * factor;
    };
    // The fill is added before the line because drawContent runs them in this order and the line
    // has to end up on top.
    if (filled) {
        SpanFillOp& fill = spanFills[spanFillCount++];
        base(fill, fillOpacity);
        setupSpanFill(fill, /*hairline=*/true, /*graph=*/true, /*gradientFill=*/true, /*alphaMode=*/false, 1.35, 0.85,
            1.0);
    }
    SpanFillOp& line = spanFills[spanFillCount++];
    base(line, lineOpacity);
    line.brush = brush;
    // With a brush the line is drawn by it, its width following the scale; without one it falls
    // back to a hairline.
    if (brush)
        setupSpanFill(line, /*hairline=*/false, /*graph=*/true, false, false, 1.0, 1.0, 0.0);
    else
        setupSpanFill(line, /*hairline=*/true, /*graph=*/false, false, false, 1.0, 1.0, 0.0);
    return true;
}

void CSpectrum::drawContent(RenderTile& tile)
{
    for (int32_t i = 0; i < spanFillCount; ++i)
        runSpanFill(tile, spanFills[i]);
}

// ---------------------------------------------------------------- stored spectra

ErrorChain* CSpectrum::loadFromUIParam(CUIParam* param, int32_t element)
{
    // A stored spectrum is already merged into one, so a single slot holds it.
    resizeChannelSlots(1);
    SpectrumTrace& t = *traces[0];
    CRawData bytes = param->getValueData(element, 0);
    if (bytes.size == 0) {
        t.channelHasData[0] = 0;
    } else {
        CSpectrumData data;
        // On bad data the slot's flag is left as it was and no recomputation is asked for.
        if (ErrorChain* e = data.loadFromBuffer(bytes))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        data.getSpectrum(*slotRecord(0), groupName, channelNames);
        t.channelHasData[0] = 1;
        channelUpdateTimes[0] = getTime();
    }
    markDirty();
    return nullptr;
}

ErrorChain* CSpectrum::storeToUIParam(CUIParam* param, int32_t element)
{
    const SpectrumTrace& t = *traces[0];
    // With nothing merged the stored value is left as it is, and that counts as success.
    if (!hasMergedSpectrum())
        return nullptr;
    CSpectrumData data;
    data.setFromSpectrum(*t.merged, groupName, channelNames, /*valuesAreLinear=*/false);
    ByteBuffer bytes;
    if (ErrorChain* e = data.saveToBuffer(bytes))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Written to the same element and position that loadFromUIParam reads.
    param->setValueData(element, 0, bytes);
    return nullptr;
}

} // namespace dax
