#pragma once
// CSpectrum ("ui:spectrum"): a view that draws one magnitude spectrum as a
// curve over a frequency axis ("min-max-freq") and a level axis ("min-max"),
// optionally filled below with a brightness gradient. Its kind is fixed at
// init:
//   live      - registered with the visualisation exchange under "viz-name"
//               ("export-slot" -1: this instance's sources, else another
//               instance's export slot); one channel slot per channel, the
//               slots that delivered lately merged into one curve, silent
//               ones dropped after "inactive-timeout" seconds;
//   imported  - a live view that may also show a stored spectrum
//               ("is-imported");
//   static    - never listens; shows the spectrum stored in a ui-param's
//               value data ("is-static").
// The curve comes from trace 0 (SpectrumTrace) and is recomputed lazily
// before a repaint after any change. Holding ("freeze" with state false)
// stops records and defers clears until the hold ends; a group change ends a
// hold.
//
// The static operations bring spectra from outside into the stored form (a
// CSpectrumData stream in a ui-param element's value data): from an audio
// file (windowed FFTs, UI/Controls/Spectrum/SpectrumFiles.h), from a CSV table, from
// and to spectrum files (one compressed "aspc" record, written whole beside
// the target and renamed over it).
//
// Ownership: the traces, records and strings belong to the view; the
// exchange, lists, ranges, swatch, hold source and ui-params to the tree.
// Threads: main thread; drawContent runs the span fills prepared before it.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"
#include "Other/LinearBitmap.h"
#include "UI/Visual/SpectrumData.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/View.h"
#include "UI/Visual/VizExchange.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dax {

class CColorSwatch;
class CMinMax;
class CParamGroupSelector;
class CProgressBar;
class CUIParam;
class CValueList;
class CWaveFile;

class CSpectrum : public CView, public CUIParamUpdateHandler, public CVizListener {
public:
    CSpectrum();
    ~CSpectrum() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    void detachFromParent() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;

    // ---- ui-params (direct mode) ----
    void onRegisterUIParam(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    // ---- the exchange ----
    void onVizDataLost() override { clearData(); }
    void onVizData(const CString& sourceName, CAudioVizData* record) override;

    virtual void clearData();
    virtual ErrorChain* attrColorIndex(CAttrValue& value);
    virtual ErrorChain* attrIsFilled(CAttrValue& value);
    virtual ErrorChain* attrIsImported(CAttrValue& value);
    virtual ErrorChain* attrGainShift(CAttrValue& value);
    virtual ErrorChain* onAudioChannelListUpdate();
    virtual ErrorChain* onAudioChannelNamesUpdate();
    virtual ErrorChain* onAudioGroupNameUpdate();
    virtual ErrorChain* onFreeze(CAttrMap& args);
    virtual ErrorChain* onGroupChange();
    virtual ErrorChain* onMinMaxFreqUpdate();
    virtual ErrorChain* onMinMaxUpdate();
    virtual ErrorChain* onUpdateTimer();

    static void initClassInfo(CClassInfo& info);

    // Shows the spectrum stored in element's value data (one channel slot;
    // empty data: no curve). A stream that cannot be read is an error and
    // leaves the slot as it was.
    ErrorChain* loadFromUIParam(CUIParam* param, int32_t element);
    // Stores the merged spectrum into element's value data; nothing (and no
    // error) before the view had data.
    ErrorChain* storeToUIParam(CUIParam* param, int32_t element);
    void resizeChannelSlots(int32_t count);
    void updateTraceGeometry(SpectrumTrace& trace);
    void recomputeTraces();
    // Some slot of trace 0 holds data and the last merge made a spectrum.
    bool hasData() const;
    // The last merge made a spectrum (what storeToUIParam stores).
    bool hasMergedSpectrum() const;
    void setHold(bool hold);

    // ---- spectra from outside, stored into param's element ----
    // mode 1 or 3: per-bin peak, else the average; frameLength a power of
    // two in 64..65536, windowType 0..3, overlap in [0, 1). A stop byte that
    // becomes non-zero, or the progress's cancel, ends it storing nothing.
    static ErrorChain* spectrumFromAudio(CObject* owner, CWaveFile& file, CProgressBar* progress, int32_t mode,
        int32_t frameLength, int32_t windowType, double overlap, CUIParam* param, int32_t element,
        const volatile uint8_t* stop);
    static ErrorChain* readFromCSVFile(CObject* owner, const CString& path, CUIParam* param, int32_t element);
    static ErrorChain* readFromFile(CObject* owner, const CString& path, CUIParam* param, int32_t element);
    static ErrorChain* writeToFile(CSpectrum* view, const CString& path);

    // Fields.
    std::vector<std::unique_ptr<SpectrumTrace>> traces;
    std::vector<double> channelUpdateTimes;
    CString vizName;
    int32_t exportSlot = 0;
    int32_t exportGroup = -1;
    double inactiveTimeout = 0.0;
    CString channelNames;
    CString groupName;
    CColor* curveColor = nullptr;
    CColor* fillOpacityColor = nullptr;
    CColor* lineOpacityColor = nullptr;
    CColor* secondaryOpacityColor = nullptr;
    CUIParam* filledParam = nullptr;
    CUIParam* staticFilledParam = nullptr;
    CUIParam* slopeParam = nullptr;
    CUIParam* smoothingParam = nullptr;
    CUIParam* offsetParam = nullptr;
    CUIParam* align0dbParam = nullptr;
    CUIParam* antialiasParam = nullptr;
    CObject* updateTimer = nullptr;
    CTarget<CObject> holdButton;
    bool isImportSlot = false;
    bool holdsImport = true;
    bool isSecondary = false;
    bool isStatic = false;
    bool isFilled = false;
    bool isStaticFilled = false;
    bool isAntialiased = false;
    bool isHeld = false;
    bool clearPending = false;
    bool needsLayout = true;
    bool needsRecompute = true;
    bool isRegistered = false;

    CTarget<CColorSwatch> colorSwatch;
    CTarget<CParamGroupSelector> groupSelector;
    CTarget<CVizExchange> vizExchange;
    CTarget<CValueList> channelList;
    CTarget<CValueList> channelNamesList;
    CTarget<CValueList> groupNameList;
    CTarget<CMinMax> levelRange;
    CTarget<CMinMax> freqRange;

    // The frame's curve in the form the span fills read.
    std::vector<CurvePoint> curve;
    SpanFillOp spanFills[2];
    int32_t spanFillCount = 0;

private:
    void markDirty();
    // Entries of the view's colour table.
    enum ColorEntry : int32_t {
        kCurveColor = 0,
        kFillOpacityColor = 1,
        kLineOpacityColor = 2,
        kSecondaryOpacityColor = 3,
    };
    void resolveColors();
    void fetchColors();
    CAudioVizDataSpectrum* slotRecord(int32_t slot) { return traces[0]->channelRecords[size_t(slot)].get(); }
};

} // namespace dax
