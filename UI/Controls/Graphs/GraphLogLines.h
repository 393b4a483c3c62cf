#pragma once
// CGraphLogLines ("ui:graph-log-lines"): the grid of the response graph,
// one-pixel lines drawn as update regions of the view. Vertical lines are
// the hairlines of a frequency ruler ("ruler-freq") or, without one, the
// view's borders and the frequencies 1..9 x 10^k Hz (k = 0..4) mapped
// through a frequency range ("min-max-freq"); horizontal lines the
// hairlines of a gain ruler ("ruler-gain") or equal steps of "gain-step" dB
// over a gain range ("min-max-gain"). "is-hide-borderlines" leaves out lines
// within 1.1 pixel of a border. A bound ruler wins over the range of its
// axis; without either an axis has no lines.
//
// Positions are rebuilt when a range or ruler announces a change, regions
// placed again after every layout pass, both in the next prepareContent.
//
// Ownership: the regions belong to the view (kept and reused for its
// lifetime); rulers and ranges to the tree. Threads: main thread; tiles read
// only the placed regions and the colour.
#include "Core/Memory/InlineArray.h"
#include "Core/Objects/Target.h"
#include "UI/View/View.h"

namespace dax {

class CMinMax;
class CRuler;

class CGraphLogLines : public CView {
public:
    CGraphLogLines() = default;
    ~CGraphLogLines() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;

    // "lines-update": a range or ruler changed.
    virtual ErrorChain* onLinesUpdate();

    static void initClassInfo(CClassInfo& info);

    // Fields, in record order.
    CInlineArray<int32_t> lineRegions; // region of line i; only grows
    CColor* lineColor = nullptr;
    double gainStep = 0.0;
    bool isHideBorderlines = false;
    CInlineArray<int32_t> placedRegions;
    CInlineArray<double> verticalPositions;   // window pixels
    CInlineArray<double> horizontalPositions; // window pixels
    CTarget<CMinMax> minMaxFreq;
    CTarget<CMinMax> minMaxGain;
    CTarget<CRuler> rulerFreq;
    CTarget<CRuler> rulerGain;
    bool isRegionsDirty = true;
    bool isPositionsDirty = true;

private:
    void buildLinePositions();
    void placeLineRegions();
};

} // namespace dax
