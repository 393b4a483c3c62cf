#pragma once
// CRuler ("ui:ruler"): a thin view at one side of another view, the ruled
// view (a level meter, a graph). It keeps its CRulerScale in step with the
// ruled view's geometry and with a min-max object ("min-max": is-log, min,
// max, scale-power), draws the hairlines of the scale's four levels
// ("hairline-lengths", unscaled pixels) and shows the labels as caption text
// runs in its child label area (CRulerArea, "ui:ruler-area"); a hairline
// that would run into a label's text stops 3 pixels (scaled) short of it,
// or is left out where the label leaves it no room (the exported positions
// keep it). Views that draw in the ruled view's coordinates use the ruler's
// scale (rulerValueToPosition) and its exported hairline positions
// (getHairlinePositions), and redraw on the ruler's "hairlines-update".
//
// A change is never drawn at once: requestUpdate queues the ruler's area
// for the next layout pass, whose area update recomputes the scale, the
// hairline maps and the labels.
//
// Two ui-param children may drive it: ".ui-param-ruler-scale", whose display
// mapping gives the label texts of a normalised scale, and
// ".ui-param-ruler-stepping", whose text replaces the "ruler-stepping"
// attribute while it is valid and not empty.
//
// Labels may instead be readout views made from the template named by
// "label-readout-tag" ("is-label-readout"). Two optional readouts,
// ".readout-min" and ".readout-max", stand at the labels of the two ends
// and show while the ruler is hovered (the mouse over it, or on an
// "is-maxed" ruler the mouse near a readout, tested on the ticks of
// "hover-update-timer") or while one of their titles is being edited.
//
// Events raised: "ruler-ready" (end of initChilds), "hairlines-update" (end
// of every update). A ruler with "is-export-channels-to-hint" writes its
// "hint" from the template with the routing labels ("N/A" without any).
//
// Ownership: the scale, the maps and the label records belong to the ruler
// (the records to its label area); the ruled view, the min-max object, the
// lists and the font belong to the tree. Threads: main thread; the window's
// tiles may be drawn on workers and read only the draw map and colour.
#include "Core/Memory/InlineArray.h"
#include "Core/Text/StringList.h"
#include "Core/Objects/Target.h"
#include "UI/Text/CaptionTextRun.h"
#include "UI/Controls/Meters/RulerScale.h"
#include "UI/View/PlacementGraph.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/View.h"

#include <cstdint>

namespace dax {

class CFontObject;
class CMinMax;
class CRulerArea;
class CValueList;

struct RulerPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// One label's text run, as the label area draws it.
using RulerLabelRecord = CPooled<CCaptionTextRun>;

// One view-area cell as a ruler last set it: the input it was set from and
// what that left in the cell. A ruler updates on every layout pass of its
// ruled view; an input that holds, with the cell still as the ruler left
// it, needs no new placement program (building one searches the layout's
// constants). Anything else that sets the cell meanwhile makes the next
// update set it again.
struct RulerKeptCell {
    int32_t id = -1;
    double input = 0.0;
    double scale = 0.0;
    double value = 0.0;
    PlacementProgram words;
};

class CRuler : public CView, public CUIParamUpdateHandler {
public:
    CRuler() = default;
    ~CRuler() override;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;
    ErrorChain* onMouseEnter() override;
    ErrorChain* onMouseExit() override;
    void removeChild(CObject* child) override;

    virtual ErrorChain* attrFontName(CAttrValue& value);
    virtual ErrorChain* attrLabelFormat(CAttrValue& value);
    virtual ErrorChain* attrLabelShift(CAttrValue& value);
    virtual ErrorChain* attrLabelSize(CAttrValue& value);
    virtual ErrorChain* attrLineCountUIParam(CAttrValue& value);
    virtual ErrorChain* attrMinMax(CAttrValue& value);
    virtual ErrorChain* attrRulerStepping(CAttrValue& value);
    virtual ErrorChain* onHoverUpdateTimer();
    virtual ErrorChain* onReadoutEditboxShown();
    virtual ErrorChain* onReadoutEditboxHidden();
    virtual ErrorChain* onTitlesUpdate();
    virtual ErrorChain* onUpdateHint();
    virtual ErrorChain* onUpdateRuler();
    ErrorChain* onUIParamUpdate(const UIParamUpdate& update) override;

    static void initClassInfo(CClassInfo& info);

    // Queues the ruler's area for the next layout pass.
    void requestUpdate();
    // Recomputes the scale, the hairline maps and the labels.
    ErrorChain* updateRuler();
    // The axis coordinates of the visible hairlines that are not fine
    // steps, levels in ascending order; returns their count.
    int32_t getHairlinePositions(CInlineArray<double, 8>& out) const;
    // The hover timer's tests wait while the window is off the screen (not
    // yet shown, hidden, closing) and while a drag holds the pointer: the
    // readouts keep what they show until the drag ends.
    bool isHoverTestPaused();

    // Fields.
    CRulerScale scale;
    CTarget<CMinMax> minMax;
    CTarget<CView> ruledView;
    CTarget<CRulerArea> labelArea;
    CTarget<CValueList> audioRoutingLabels;
    CTarget<CView> readoutMax;
    CTarget<CView> readoutMaxTitle;
    CTarget<CView> readoutMin;
    CTarget<CView> readoutMinTitle;
    CTarget<CObject> hoverUpdateTimer;
    int32_t scaleParamId = -1;
    int32_t steppingParamId = -1;
    int32_t hairlineLengths[kRulerLevels] = {4, 5, 6, 8};
    bool isShowHairlines = true;
    bool isShowLabels = false;
    bool isHairlineInward = false;
    bool isMaxed = false;
    bool isUseInChannelLabels = false;
    bool isExportChannelsToHint = false;
    bool isHovered = false;
    bool isReadoutEditing = false;
    bool isLabelReadout = false;
    bool isVertical = true;
    bool isPosExternal = false; // the level meter wrote pos0 and pos1
    int32_t side = 0;           // the ruler's placement
    double labelShift = 3.0;
    double rulerSize = 10.0;
    int32_t labelAlign = 0; // -1 left, 0 centre, 1 right
    // Min/max readouts of a maxed ruler, unscaled pixels.
    double maxedHoverThreshold = 0.0;
    double maxedOffsetInside = 0.0;
    double maxedOffsetMin = 0.0;
    double maxedOffsetMax = 0.0;
    double maxedWidthIncr = 0.0;
    CString labelReadoutTag;
    // The label readouts made so far, with the title each was last given.
    CInlineArray<CView*> labelReadouts;
    CStringList labelReadoutTitles;
    const CFontObject* font = nullptr;
    CString hintTemplate;
    // The ui-param whose display texts label a line-count scale, looked for
    // on each update until found.
    CString lineCountParamName;
    CInlineArray<RulerPoint> rulerDrawMap[kRulerLevels];
    CInlineArray<double> rulerExportMap[kRulerLevels];
    CColor* hairlineColor = nullptr;

    // One hairline as the last frame's preparation laid it out, in window
    // pixels: its place along the axis, its end at the ruled view (a) and
    // its outer end (b), both drawn.
    struct DrawnHairline {
        int32_t along = 0;
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
    };
    const CInlineArray<DrawnHairline, 32>& hairlinesAsDrawn() const { return drawnHairlines; }

private:
    // The drawn hairline geometry in pixels, made once per layout scale and
    // set of lengths rather than for every tile. Made on the main thread when
    // the frame is prepared; the render threads' tiles only read it.
    struct DrawnLengths {
        double scale = -1.0;
        int32_t lengths[kRulerLevels] = {-1, -1, -1, -1};
        int32_t gap = 0;
        int32_t longest = 0;
        int32_t h[kRulerLevels] = {};
    };
    // True when the lengths changed.
    bool updateDrawnLengths();
    DrawnLengths drawn;
    // The hairlines as drawn, in window pixels: the place along the axis
    // (the tiles' clip test) and the two ends, in the order of the place
    // along the axis, so a tile finds its first one by a binary search and
    // stops after its last. Made with the frame's preparation from the draw
    // map, again only when the maps, the lengths or the labels' places
    // changed; every line has one colour and opacity, so the order they are
    // drawn in shows nowhere.
    void updateDrawnHairlines();
    // Stops a hairline a gap (kLabelGap unscaled pixels) short of the text of
    // any label beside it; false when a label leaves it no room at all.
    bool keepClearOfLabels(DrawnHairline& line) const;
    static constexpr double kLabelGap = 3.0;
    CInlineArray<DrawnHairline, 32> drawnHairlines;
    // Where the labels' text draws, as the last layout left it.
    CInlineArray<IntRect> labelInks;
    bool isDrawnHairlinesValid = false;
    bool drawnInward = false;
    TickLinePaint hairlinePaint;
    // The "color" attribute, read on every frame: found once, then read in
    // place (an attribute value keeps its address and changes in place).
    CAttrValue* colorAttr = nullptr;

    // Width of a vertical ruler, height of a horizontal one.
    void applyThickness();
    RulerKeptCell keptThickness;
    void rebuildMaps(const ViewRect& total, const ViewRect& visible);
    // What the maps were last built from; layout passes that move nothing
    // keep them.
    struct MapInputs {
        bool holds(const CRuler& ruler, const ViewRect& total, const ViewRect& visible) const;
        void keep(const CRuler& ruler, const ViewRect& total, const ViewRect& visible);
        bool isValid = false;
        int32_t side = 0;
        bool isVertical = false;
        ViewRect total;
        ViewRect visible;
        CInlineArray<RulerTick> ticks[kRulerLevels];
    };
    MapInputs mapInputs;
    ErrorChain* layoutLabels(const ViewRect& total, const ViewRect& visible);
    // Label readouts: as many as there are labels, the rest hidden.
    ErrorChain* ensureLabelReadouts(int32_t n);
    // A label's readout gets its text and box, shown.
    ErrorChain* showLabelReadout(int32_t i, const CString& text, double x, double y, double w, double h);
    // The min and max readouts at the labels of the two ends; hidden
    // unless hovered or edited.
    void placeMinMaxReadouts(const CInlineArray<double>& boxes);
    // Parses the "ruler-stepping" attribute into the scale.
    ErrorChain* readSteppingAttr();
    // The label texts as shown: the short forms of two-form texts unless
    // the long forms may show and all fit.
    void chooseLabelForms(CStringList& texts);
};

// CRulerArea ("ui:ruler-area"): the child of a ruler that draws its labels
// as caption text runs in colour slot 0 ("text-color").
class CRulerArea : public CView {
public:
    CRulerArea() = default;
    ~CRulerArea() override;

    ErrorChain* init() override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;

    // Brings the records to n: removed from the front, appended at the end.
    void setRecordCount(int32_t n);
    // Places the area over the labels' bounding box (window pixels); an
    // empty box shrinks it to nothing.
    void placeOver(double x0, double y0, double x1, double y1);

    CInlineArray<RulerLabelRecord*, 8> records;

private:
    // Left and top border, width and height as placeOver set them.
    RulerKeptCell keptBox[4];
};

} // namespace dax
