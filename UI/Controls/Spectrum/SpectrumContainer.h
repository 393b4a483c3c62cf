#pragma once
// CSpectrumContainer ("ui:spectrum-container"): the view that owns and
// arranges the spectrum views over one frequency axis: this instance's live
// spectrum (with a secondary view on "viz-name-extra"), an underlay (a
// second live view following "group-selector-extra"), one imported spectrum
// per import slot (another instance's export slot) and one static spectrum
// per static slot (a curve stored in a ui-param's value data: a captured
// live spectrum or a synthetic reference curve). It makes each view from the
// run-time template named by "spectrum-tag", keeps the views' colour, fill,
// visibility, gain shift and export slot in line with its ui-params, and
// keeps two legend lists: a label per visible imported spectrum and one per
// visible loaded static spectrum.
//
// Ui-params (by short name): "ui-param-import-color" (element 0 the live
// colour, 1 the underlay's), "ui-param-import-slots" (export slot + 1 per
// import entry, 0 none), "ui-param-spec-underlay-group",
// "ui-param-static-color", "ui-param-static-data", "ui-param-static-enable"
// (shown from 0.5), "ui-param-static-name", "ui-param-static-shift".
//
// Events: "freeze" (passed on to the live, underlay and import views),
// "specimport-list-ready", "specstatic-list-ready", "update-slot-names".
//
// Ownership: the entries belong to the container; the views and labels are
// its and the lists' children (released through the event bridge, or
// destroyed with them). Threads: main thread only.
#include "Core/Objects/Target.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/View.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dax {

class CAudioVizDataSpectrum;
class CColorSwatch;
class CSpectrum;
class CUIParam;
class CVizExchange;

struct SpectrumEntry {
    int32_t colorIndex = 0;
    double gainShift = 0.0;
    CString groupSelector;
    bool isEnabled = false;
    bool isFilled = false;
    bool isImported = false;
    bool isStatic = false;
    bool isVisible = true;
    CSpectrum* mainView = nullptr;
    CSpectrum* secondaryView = nullptr;
    int32_t builtForSlot = 0;
    int32_t exportSlot = -1;
    CString secondaryVizName;
};

// A synthetic reference curve (kind 0..7: flat, -3, -6, -4.5 dB per octave,
// A-, B-, C-weighting, C-weighting on -4.5 dB per octave) as 2049 bins in dB
// of a 4096-point frame at 44.1 kHz; false for any other kind.
bool referenceCurve(int32_t kind, CAudioVizDataSpectrum& out);

class CSpectrumContainer : public CView, public CUIParamUpdateHandler {
public:
    static constexpr int32_t kReferenceKinds = 8;

    CSpectrumContainer();
    ~CSpectrumContainer() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;

    void onRegisterUIParam(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    virtual ErrorChain* onFreeze(CAttrMap& args);
    virtual ErrorChain* onSpecImportListReady();
    virtual ErrorChain* onSpecStaticListReady();
    virtual ErrorChain* onUpdateSlotNames();

    static void initClassInfo(CClassInfo& info);

    ErrorChain* syncAllSpectra();
    ErrorChain* syncSpectrum(SpectrumEntry& entry);
    ErrorChain* createSpectrumView(CSpectrum*& out, const CString& groupSelector, const CString& vizName,
        const SpectrumEntry& entry, bool isStatic);
    ErrorChain* rebuildImportLabels();
    ErrorChain* updateStaticSpectra();
    // The import entries from the export slots (counted from 1, 0 none).
    void applyImportSlots(const std::vector<int32_t>& slots);
    // The live and underlay colours, then labels and views.
    ErrorChain* applyImportColors();
    // Static entry i's settings from its enable, colour and shift values.
    void applyStaticSettings(int32_t index, double enable, double color, double shift);

    void clearLiveSpectra();
    CSpectrum* getStaticSpectrumView(int32_t index) const;
    bool liveSpectrumHasData(int32_t viewIndex) const;
    ErrorChain* captureLiveSpectrum(int32_t slot, int32_t viewIndex);
    ErrorChain* storeReferenceCurve(int32_t slot, int32_t kind);

    // Fields.
    CTarget<CColorSwatch> colorSwatch;
    std::vector<std::unique_ptr<SpectrumEntry>> importEntries;
    int32_t importSlotCount = 0;
    SpectrumEntry liveEntry;
    CTarget<CObject> importList;
    CTarget<CObject> staticList;
    std::vector<std::unique_ptr<SpectrumEntry>> staticEntries;
    CUIParam* importColorParam = nullptr;
    CUIParam* importSlotsParam = nullptr;
    CUIParam* underlayGroupParam = nullptr;
    CUIParam* staticColorParam = nullptr;
    CUIParam* staticDataParam = nullptr;
    CUIParam* staticEnableParam = nullptr;
    CUIParam* staticNameParam = nullptr;
    CUIParam* staticShiftParam = nullptr;
    SpectrumEntry underlayEntry;
    bool useUnderlay = false;
    CTarget<CVizExchange> vizExchange;

private:
    ErrorChain* setViewAttributes(CSpectrum* view, const SpectrumEntry& entry);
    void releaseViews(SpectrumEntry& entry);
    CString elementText(CUIParam* param, int32_t element);
    // Indexes from outside that name no view or slot are ignored.
    CSpectrum* liveView(int32_t viewIndex) const;
    bool isStaticSlot(int32_t index) const;
};

} // namespace dax
