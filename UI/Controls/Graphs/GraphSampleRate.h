#pragma once
// CGraphSampleRate ("ui:graph-sample-rate"): marks the upper frequency
// limits on the response graph with one-pixel vertical lines, update
// regions of the view: region line 0 at half the processing sample rate,
// line 1 at half the host sample rate, both from "sample-rate-monitor",
// placed over the frequency range "min-max-freq". A line whose frequency
// lies outside the range is hidden; while the monitor knows no rate the
// line keeps its last place (at first none).
//
// Ownership: the regions belong to the view; the monitor and the range to
// the tree. Threads: main thread; tiles read only the regions and colour.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"
#include "UI/View/View.h"

namespace dax {

class CMinMax;
class CSampleRateMonitor;

class CGraphSampleRate : public CView {
public:
    CGraphSampleRate() = default;
    ~CGraphSampleRate() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;

    virtual ErrorChain* onMinMaxFreqUpdate();
    virtual ErrorChain* onSampleRateUpdate();

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    CColor* lineColor = nullptr;
    CTarget<CMinMax> minMaxFreq;
    bool isDirty = true;
    CInlineArray<int32_t> lineRegions; // processing rate, host rate
    CTarget<CSampleRateMonitor> sampleRateMonitor;

private:
    void placeLine(int32_t region, double freq);
};

} // namespace dax
