#include "UI/Controls/Spectrum/SpectrumContainer.h"

#include "Audio/AudioVizData.h"
#include "Core/Objects/AttrMap.h"
#include "Core/Memory/ByteBuffer.h"
#include "Core/Text/NumberText.h"
#include "UI/Theme/ColorSwatch.h"
#include "UI/Controls/Spectrum/Spectrum.h"
#include "UI/Visual/SpectrumData.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"
#include "UI/Visual/VizExchange.h"

#include <cmath>

namespace dax {

namespace {

constexpr int32_t kReferenceBins = 2049;
constexpr double kReferenceRate = 44100.0;
constexpr int32_t kReferenceFrame = 4096;

double dbOf(double x)
{
    return 20.0 * std::log10(x);
}

double referenceDb(int32_t kind, double f)
{
    const double r = f / 1000.0;
    const double f2 = f * f;
    const double k = 12200.0 * 12200.0;
    switch (kind) {
    case 1:
        return -45.0 - (3.0 / M_LN2) * std::log(r);
    case 2:
        return -45.0 - (6.0 / M_LN2) * std::log(r);
    case 3:
        return -45.0 - (4.5 / M_LN2) * std::log(r);
    case 4:
        return dbOf(k * f2 * f2 /
                   ((f2 + 20.6 * 20.6) * (f2 + k) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)))) -
            43.0;
    case 5:
        return dbOf(k * f2 * f / ((f2 + 20.6 * 20.6) * (f2 + k) * std::sqrt(f2 + 158.5 * 158.5))) - 44.83;
    case 6:
        return dbOf(k * f2 / ((f2 + 20.6 * 20.6) * (f2 + k))) - 44.94;
    case 7:
        return -44.94 - (4.5 / M_LN2) * std::log(r) +
            dbOf(11500.0 * 11500.0 * f2 / ((f2 + 11500.0 * 11500.0) * (f2 + 40.0 * 40.0)));
    default:
        return -45.0;
    }
}

void ensureEntries(std::vector<std::unique_ptr<SpectrumEntry>>& entries, size_t n)
{
    while (entries.size() < n)
        entries.push_back(std::make_unique<SpectrumEntry>());
}

} // namespace

bool referenceCurve(int32_t kind, CAudioVizDataSpectrum& out)
{
    if (kind < 0 || kind >= CSpectrumContainer::kReferenceKinds)
        return false;
    out.frequencyScale = kReferenceRate;
    out.blockLength = kReferenceFrame;
    out.mode = 2;
    out.timeScale = 60.0;
    out.windowType = 0;
    out.setBinCount(kReferenceBins);
    for (int32_t i = 1; i < kReferenceBins; ++i)
        out.bins[i] = referenceDb(kind, i * kReferenceRate / kReferenceFrame);
    out.bins[0] = out.bins[1];
    return true;
}

void CSpectrumContainer::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetEventWithArgs(info, "freeze", DAX_EVENT_ARGS_THUNK(CSpectrumContainer, onFreeze));
    classInfoSetEvent(info, "specimport-list-ready", DAX_EVENT_THUNK(CSpectrumContainer, onSpecImportListReady));
    classInfoSetEvent(info, "specstatic-list-ready", DAX_EVENT_THUNK(CSpectrumContainer, onSpecStaticListReady));
    classInfoSetEvent(info, "update-slot-names", DAX_EVENT_THUNK(CSpectrumContainer, onUpdateSlotNames));
}

CSpectrumContainer::CSpectrumContainer() = default;
CSpectrumContainer::~CSpectrumContainer() = default;

ErrorChain* CSpectrumContainer::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    colorSwatch.init(this, emptyString, emptyString, nullptr, "color-swatch");
    colorSwatch.required = true;
    importSlotCount = getAttrInt("import-slot-count");
    if (importSlotCount >= 0)
        ensureEntries(importEntries, size_t(importSlotCount));
    useUnderlay = getAttrBool("use-underlay");
    vizExchange.init(this, CString("ui.viz-exchange"), emptyString, nullptr, emptyString);
    vizExchange.required = true;
    vizExchange.listen(CString("export-slot-names-changed"), CString("update-slot-names"));

    const CString extraViz = getAttrString("viz-name-extra");
    liveEntry.isEnabled = true;
    liveEntry.secondaryVizName = extraViz;
    const CString extraGroup = getAttrString("group-selector-extra");
    if (!extraGroup.isEmpty()) {
        underlayEntry.groupSelector = extraGroup;
        underlayEntry.isEnabled = true;
        underlayEntry.secondaryVizName = extraViz;
    }
    const int32_t statics = getAttrInt("static-spectrum-count-max");
    ensureEntries(staticEntries, size_t(std::max(statics, 0)));
    for (auto& entry : staticEntries)
        entry->isStatic = true;

    // Lists made later tell when they are ready.
    importList.init(this, emptyString, emptyString, nullptr, "export-specimport-list");
    if (!importList.resolve() && !getAttrString("export-specimport-list").isEmpty())
        listenObject(getAttrString("export-specimport-list"), CString("view-ready"), CString("specimport-list-ready"));
    staticList.init(this, emptyString, emptyString, nullptr, "export-specstatic-list");
    if (!staticList.resolve() && !getAttrString("export-specstatic-list").isEmpty())
        listenObject(getAttrString("export-specstatic-list"), CString("view-ready"), CString("specstatic-list-ready"));
    return nullptr;
}

ErrorChain* CSpectrumContainer::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = syncAllSpectra())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- ui-params

void CSpectrumContainer::onRegisterUIParam(CUIParam* uiParam)
{
    const CString name = uiParam->getShortName();
    CUIParam** roles[] = {&importColorParam, &importSlotsParam, &underlayGroupParam, &staticColorParam,
        &staticDataParam, &staticEnableParam, &staticNameParam, &staticShiftParam};
    const char* names[] = {"ui-param-import-color", "ui-param-import-slots", "ui-param-spec-underlay-group",
        "ui-param-static-color", "ui-param-static-data", "ui-param-static-enable", "ui-param-static-name",
        "ui-param-static-shift"};
    for (size_t i = 0; i < std::size(names); ++i)
        if (name == names[i])
            *roles[i] = uiParam;
}

ErrorChain* CSpectrumContainer::onUIParamChange(CUIParam* param, int32_t, int32_t)
{
    if (!param)
        return nullptr;
    if (param == importColorParam || param == underlayGroupParam) {
        if (ErrorChain* e = applyImportColors())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    if (param == importSlotsParam) {
        const int32_t n = std::max(int32_t(importEntries.size()), param->getElementCount(-1));
        std::vector<int32_t> slots(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            slots[size_t(i)] = roundHalfAwayToInt32(param->getValue(i, -1).values[0]);
        applyImportSlots(slots);
        if (ErrorChain* e = applyImportColors())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    if (param == staticColorParam || param == staticDataParam || param == staticEnableParam ||
        param == staticNameParam || param == staticShiftParam)
        if (ErrorChain* e = updateStaticSpectra())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

void CSpectrumContainer::applyImportSlots(const std::vector<int32_t>& slots)
{
    for (auto& entry : importEntries) {
        entry->isEnabled = false;
        entry->secondaryVizName = liveEntry.secondaryVizName;
    }
    CVizExchange* exchange = vizExchange.resolve();
    for (size_t i = 0; i < slots.size(); ++i) {
        ensureEntries(importEntries, i + 1);
        SpectrumEntry& entry = *importEntries[i];
        const int32_t v = slots[i];
        entry.exportSlot = v - 1;
        entry.isEnabled = v > 0;
        entry.isImported = true;
        entry.secondaryVizName = liveEntry.secondaryVizName;
        if (!exchange)
            continue;
        CString name;
        int32_t opt1 = -1, opt2 = -1;
        exchange->getExportSlotName(v - 1, name, &opt1, &opt2);
        if (opt1 >= 0)
            entry.colorIndex = opt1;
        if (opt2 >= 0)
            entry.isFilled = opt2 != 0;
    }
}

ErrorChain* CSpectrumContainer::applyImportColors()
{
    if (importColorParam)
        liveEntry.colorIndex = roundHalfAwayToInt32(importColorParam->getValue(0, -1).values[0]);
    if (!useUnderlay) {
        if (importColorParam && importColorParam->getElementCount(-1) > 1)
            underlayEntry.colorIndex = roundHalfAwayToInt32(importColorParam->getValue(1, -1).values[0]);
    } else {
        if (!underlayGroupParam)
            return DAX_PASS_ERROR_OBJ(DAX_NEW_ERROR("@daxstr_CSpectrumContainer_updateParamState_NoUnderlayGroup "
                                                    "Unable to find underlay group UI parameter."),
                getFullName());
        const int32_t g = roundHalfAwayToInt32(underlayGroupParam->getValue(0, -1).values[0]);
        underlayEntry.colorIndex =
            g <= 0 || !importColorParam ? 0 : roundHalfAwayToInt32(importColorParam->getValue(0, g - 1).values[0]);
    }
    DAX_TRY(rebuildImportLabels());
    DAX_TRY(syncAllSpectra());
    return nullptr;
}

// ---------------------------------------------------------------- views

ErrorChain* CSpectrumContainer::syncAllSpectra()
{
    DAX_TRY(syncSpectrum(underlayEntry));
    DAX_TRY(syncSpectrum(liveEntry));
    for (auto& entry : importEntries)
        DAX_TRY(syncSpectrum(*entry));
    return nullptr;
}

void CSpectrumContainer::releaseViews(SpectrumEntry& entry)
{
    for (CSpectrum** view : {&entry.mainView, &entry.secondaryView})
        if (*view) {
            (*view)->releaseViaBridge();
            *view = nullptr;
        }
}

ErrorChain* CSpectrumContainer::setViewAttributes(CSpectrum* view, const SpectrumEntry& entry)
{
    DAX_TRY(view->setAttrInt(CString("is-hidden"), entry.isVisible ? 0 : 1, true));
    DAX_TRY(view->setAttrInt(CString("color-index"), entry.colorIndex, true));
    DAX_TRY(view->setAttrInt(CString("is-filled"), entry.isFilled ? 1 : 0, true));
    DAX_TRY(view->setAttrInt(CString("is-imported"), entry.isImported ? 1 : 0, true));
    DAX_TRY(view->setAttrDouble(CString("gain-shift"), entry.gainShift, true));
    return nullptr;
}

ErrorChain* CSpectrumContainer::syncSpectrum(SpectrumEntry& entry)
{
    // A view made for another export slot is replaced, not updated.
    if (entry.builtForSlot != entry.exportSlot || !entry.isEnabled)
        releaseViews(entry);
    if (!entry.isEnabled)
        return nullptr;
    if (entry.mainView) {
        if (ErrorChain* e = setViewAttributes(entry.mainView, entry))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        if (entry.secondaryView)
            if (ErrorChain* e = setViewAttributes(entry.secondaryView, entry))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
        return nullptr;
    }
    if (ErrorChain* e = createSpectrumView(entry.mainView, entry.groupSelector, CString(), entry, entry.isStatic))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (!entry.secondaryVizName.isEmpty() && !entry.isStatic)
        if (ErrorChain* e = createSpectrumView(
                entry.secondaryView, entry.groupSelector, entry.secondaryVizName, entry, /*isStatic=*/false))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    entry.builtForSlot = entry.exportSlot;
    return nullptr;
}

ErrorChain* CSpectrumContainer::createSpectrumView(
    CSpectrum*& out, const CString& groupSelector, const CString& vizName, const SpectrumEntry& entry, bool isStatic)
{
    CAttrMap attrs;
    attrMapFindOrInsertCStr(attrs, "is-hidden").setInt(entry.isVisible ? 0 : 1);
    attrMapFindOrInsertCStr(attrs, "color-index").setInt(entry.colorIndex);
    attrMapFindOrInsertCStr(attrs, "is-filled").setInt(entry.isFilled ? 1 : 0);
    attrMapFindOrInsertCStr(attrs, "is-imported").setInt(entry.isImported ? 1 : 0);
    attrMapFindOrInsertCStr(attrs, "export-slot").setInt(entry.exportSlot);
    attrMapFindOrInsertCStr(attrs, "export-group").setInt(-1);
    attrMapFindOrInsertCStr(attrs, "gain-shift").setDouble(entry.gainShift);
    // Other instances' spectra stay beneath this instance's own.
    attrMapFindOrInsertCStr(attrs, "z-index").setText(CString(entry.exportSlot >= 0 ? "1 ^" : "100 ^"));
    if (!groupSelector.isEmpty())
        attrMapFindOrInsertCStr(attrs, "group-selector").setText(groupSelector);
    if (!vizName.isEmpty()) {
        attrMapFindOrInsertCStr(attrs, "is-secondary").setInt(1);
        attrMapFindOrInsertCStr(attrs, "viz-name").setText(vizName);
    }
    if (isStatic) {
        attrMapFindOrInsertCStr(attrs, "is-static").setInt(1);
        attrMapFindOrInsertCStr(attrs, "viz-name").setText(CString());
    }
    CSpectrum* made = nullptr;
    if (ErrorChain* e = createChild(made, getAttrString("spectrum-tag"), CString("spectrum"), true, &attrs, nullptr))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    out = made;
    return nullptr;
}

// ---------------------------------------------------------------- labels

ErrorChain* CSpectrumContainer::rebuildImportLabels()
{
    CObject* list = importList.resolve();
    if (!list || !importSlotsParam || !importColorParam)
        return nullptr;
    for (int32_t i = 0; i < list->children.count; ++i) {
        CObject* label = list->children[i];
        if (ErrorChain* e = label->setAttrInt(CString("is-hidden"), 1, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        label->releaseViaBridge();
    }
    CVizExchange* exchange = vizExchange.resolve();
    CColorSwatch* swatch = colorSwatch.resolve();
    for (auto& entry : importEntries) {
        if (!entry->isEnabled || !entry->isVisible)
            continue;
        CString text;
        int32_t opt1 = -1, opt2 = -1;
        if (exchange)
            exchange->getExportSlotName(entry->exportSlot, text, &opt1, &opt2);
        CAttrMap attrs;
        attrMapFindOrInsertCStr(attrs, "title").setText(text);
        attrMapFindOrInsertCStr(attrs, "color").setText(swatch ? swatch->getColorName(opt1) : CString());
        attrMapFindOrInsertCStr(attrs, "is-filled").setInt(opt2 != 0 ? 1 : 0);
        CObject* label = nullptr;
        if (ErrorChain* e =
                list->createChild(label, getAttrString("export-label-tag"), CString("label"), true, &attrs, nullptr))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

CString CSpectrumContainer::elementText(CUIParam* param, int32_t element)
{
    return param->formatValue(element, 0, -1, 0);
}

void CSpectrumContainer::applyStaticSettings(int32_t index, double enable, double color, double shift)
{
    SpectrumEntry& entry = *staticEntries[size_t(index)];
    entry.isEnabled = true;
    entry.isVisible = enable >= 0.5;
    entry.colorIndex = roundHalfAwayToInt32(color);
    entry.gainShift = std::isfinite(shift) ? shift : 0.0;
}

ErrorChain* CSpectrumContainer::updateStaticSpectra()
{
    if (!staticColorParam || !staticDataParam || !staticEnableParam || !staticNameParam || !staticShiftParam)
        return nullptr;
    CObject* list = staticList.resolve();
    CColorSwatch* swatch = colorSwatch.resolve();
    std::vector<CString> names, colors;
    for (size_t i = 0; i < staticEntries.size(); ++i) {
        const int32_t e = int32_t(i);
        bool ok = false;
        const double shift = strToDouble(elementText(staticShiftParam, e), &ok);
        applyStaticSettings(e, staticEnableParam->getValue(e, -1).values[0],
            staticColorParam->getValue(e, -1).values[0], ok ? shift : 0.0);
        SpectrumEntry& entry = *staticEntries[i];
        DAX_TRY(syncSpectrum(entry));
        CSpectrum* view = entry.mainView;
        if (!view)
            continue;
        DAX_TRY(view->loadFromUIParam(staticDataParam, e));
        const SpectrumTrace& trace = *view->traces[0];
        if (list && trace.slotCount() == 1 && trace.channelHasData[0] && entry.isVisible) {
            names.push_back(elementText(staticNameParam, e));
            colors.push_back(swatch ? swatch->getColorName(view->getAttrInt("color-index")) : CString());
        }
    }
    if (!list)
        return nullptr;
    while (list->children.count > int32_t(names.size()))
        list->children[0]->destroy();
    while (list->children.count < int32_t(names.size())) {
        CObject* label = nullptr;
        DAX_TRY(list->createChild(label, getAttrString("export-label-tag"), CString("label"), true, nullptr, nullptr));
    }
    for (size_t k = 0; k < names.size(); ++k) {
        DAX_TRY(list->children[int32_t(k)]->setAttribute(CString("title"), names[k], true));
        DAX_TRY(list->children[int32_t(k)]->setAttribute(CString("color"), colors[k], true));
    }
    return nullptr;
}

// ---------------------------------------------------------------- events

ErrorChain* CSpectrumContainer::onFreeze(CAttrMap& args)
{
    std::vector<SpectrumEntry*> entries{&liveEntry, &underlayEntry};
    for (auto& entry : importEntries)
        entries.push_back(entry.get());
    for (SpectrumEntry* entry : entries)
        for (CSpectrum* view : {entry->mainView, entry->secondaryView})
            if (view)
                if (ErrorChain* e = view->onFreeze(args))
                    return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSpectrumContainer::onSpecImportListReady()
{
    if (ErrorChain* e = rebuildImportLabels())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSpectrumContainer::onSpecStaticListReady()
{
    if (ErrorChain* e = updateStaticSpectra())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CSpectrumContainer::onUpdateSlotNames()
{
    return onUIParamChange(importSlotsParam, 0, 0);
}

// ---------------------------------------------------------------- what other objects call

void CSpectrumContainer::clearLiveSpectra()
{
    for (SpectrumEntry* entry : {&liveEntry, &underlayEntry})
        if (entry->isEnabled)
            for (CSpectrum* view : {entry->mainView, entry->secondaryView})
                if (view)
                    view->clearData();
}

bool CSpectrumContainer::isStaticSlot(int32_t index) const
{
    return index >= 0 && index < int32_t(staticEntries.size());
}

CSpectrum* CSpectrumContainer::getStaticSpectrumView(int32_t index) const
{
    if (!isStaticSlot(index))
        return nullptr;
    return staticEntries[size_t(index)]->mainView;
}

CSpectrum* CSpectrumContainer::liveView(int32_t viewIndex) const
{
    return viewIndex == 0 ? liveEntry.mainView : viewIndex == 1 ? liveEntry.secondaryView : nullptr;
}

bool CSpectrumContainer::liveSpectrumHasData(int32_t viewIndex) const
{
    const CSpectrum* view = liveView(viewIndex);
    return view && view->hasData();
}

ErrorChain* CSpectrumContainer::captureLiveSpectrum(int32_t slot, int32_t viewIndex)
{
    CSpectrum* view = liveView(viewIndex);
    // Nothing to capture: the slot stays as it is, not enabled empty.
    if (!view || !staticDataParam || !isStaticSlot(slot) || !view->hasMergedSpectrum())
        return nullptr;
    if (ErrorChain* e = view->storeToUIParam(staticDataParam, slot))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (staticEnableParam)
        staticEnableParam->setValue(slot, -1, UIParamValue{{1.0, 0.0, 0.0, 0.0}});
    return nullptr;
}

ErrorChain* CSpectrumContainer::storeReferenceCurve(int32_t slot, int32_t kind)
{
    CAudioVizDataSpectrum record;
    if (!staticDataParam || !isStaticSlot(slot) || !referenceCurve(kind, record))
        return nullptr;
    CSpectrumData data;
    data.setFromSpectrum(record, CString("1"), CString("C"), /*valuesAreLinear=*/false);
    ByteBuffer bytes;
    if (ErrorChain* e = data.saveToBuffer(bytes))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    staticDataParam->setValueData(slot, 0, bytes);
    if (staticEnableParam)
        staticEnableParam->setValue(slot, -1, UIParamValue{{1.0, 0.0, 0.0, 0.0}});
    return nullptr;
}

} // namespace dax
