#pragma once
// The geometry record of one view. An area holds no numbers of its own for
// position and size: it owns value cells of the tree's layout context and
// binds each to a constant or a small program over other cells, so a change
// of a parent's size, a border or the window scale reaches it by itself.
// The setters below only change bindings and queue work; the update pass
// (ViewAreaUpdate.h) lays out queued areas, clips them and reports to each
// area's handler.
//
// Ownership: a view owns its area; an area owns its cells and its inline-row
// records, and the root area owns the layout context and the scale record.
// Parent, children and match target pointers do not own. Children must be
// destroyed before their parent.
// Threads: the user-interface thread only.
#include "Core/CheckedObject.h"
#include "Core/InlineArray.h"
#include "Core/String.h"
#include "UI/PlacementGraph.h"
#include "UI/ViewAreaUpdateHandler.h"

#include <cstdint>

namespace dax {

// The cells of an area, by index. Scrollable areas own the last six too.
enum ViewAreaCell : int32_t {
    cellX = 0,
    cellY = 1,
    cellWidth = 2,
    cellHeight = 3,
    cellInnerBottom = 4,
    cellInnerLeft = 5,
    cellInnerRight = 6,
    cellInnerTop = 7,
    cellOuterBottom = 8,
    cellOuterLeft = 9,
    cellOuterRight = 10,
    cellOuterTop = 11,
    cellPlacedCount = 12, // visible children placed inline, full, top, bottom, left or right
    cellCompactWidth = 13,
    cellCompactHeight = 14,
    cellMinWidth = 15,
    cellMinHeight = 16,
    cellMaxWidth = 17,
    cellMaxHeight = 18,
    cellSlotX = 19,
    cellSlotY = 20,
    cellSlotWidth = 21,
    cellSlotHeight = 22,
    cellAvailWidth = 23,
    cellAvailHeight = 24,
    cellOffsetX = 25,
    cellOffsetY = 26,
    cellRatioX = 27,
    cellRatioY = 28,
    cellScrollerWidth = 29,
    cellScrollerHeight = 30,
};
constexpr int32_t kViewAreaCells = 25;
constexpr int32_t kScrollableViewAreaCells = 31;

// Where a parent places a child.
enum ViewPlacement : int32_t {
    placementNone = 0,
    placementInline = 1,
    placementFull = 2,
    placementTop = 3,
    placementBottom = 4,
    placementLeft = 5,
    placementRight = 6,
    placementOverlay = 7,
    placementWindowOverlay = 8,
    placementMatch = 9,
    placementScrollerH = 10,
    placementScrollerV = 11,
    placementScrollerP = 12,
};

// Which binding is in force on a size cell (0: none).
enum SizeRule : int32_t {
    sizeRuleNone = 0,
    sizeRuleBalanced = 1,
    sizeRuleCompact = 2,
    sizeRuleCompactPercent = 3,
    sizeRuleFull = 4,
    sizeRuleFixed = 5,
    sizeRulePercent = 6,
};

// The scale numbers of one window tree, shared by all its areas.
struct ViewScaleRecord {
    double pixelFactor;        // device pixels per point of the backing store
    double pixelFactorInverse;
    double totalScale;         // user scale times pixel factor
    double totalScaleInverse;
};

// One row (or column) of inline children and its four cells.
struct InlineRowRecord {
    int32_t firstChild;
    int32_t lastChild;
    int32_t mainExtent;      // sum of the children's main-axis extents
    int32_t crossExtent;     // largest cross-axis extent
    int32_t mainFixedExtent; // the same sum without balanced and percent children
    int32_t crossFixedExtent;
};

class CViewArea : public CCheckedObject {
public:
    // A root area (no parent) makes the layout context and the scale record;
    // any other joins its parent's tree and queues the parent.
    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable);
    virtual ~CViewArea();
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;

    // ---- size rules (pixels unless said otherwise) ----
    void setWidth(double x);
    void setHeight(double x);
    void setWidthPercent(double f);
    void setHeightPercent(double f);
    void setWidthFull();
    void setHeightFull();
    void setWidthCompact();
    void setHeightCompact();
    void setWidthCompactPercent(double f);
    void setHeightCompactPercent(double f);
    void setWidthBalanced();
    void setHeightBalanced();
    void setMinWidth(double x);
    void setMinHeight(double x);
    void setMinWidthPercent(double f);
    void setMinHeightPercent(double f);
    void setMinWidthCompact();
    void setMinHeightCompact();
    void setMinWidthBalanced();
    void setMinHeightBalanced();
    void setMaxWidth(double x);
    void setMaxHeight(double x);
    void setMaxWidthPercent(double f);
    void setMaxHeightPercent(double f);
    // Fixes the compact size and turns its automatic computation off.
    void setCompactWidth(double x);
    void setCompactHeight(double x);

    // ---- borders, scrolling, spread ----
    // Inner borders in logical units; outer borders and scroller sizes in
    // pixels (they may be negative).
    void setInnerBorderBottom(double x);
    void setInnerBorderLeft(double x);
    void setInnerBorderRight(double x);
    void setInnerBorderTop(double x);
    void setOuterBorderBottom(double x);
    void setOuterBorderLeft(double x);
    void setOuterBorderRight(double x);
    void setOuterBorderTop(double x);
    // The scroll setters do nothing on an area that is not scrollable.
    void setScrollerWidth(double x);
    void setScrollerHeight(double x);
    void setOffsetX(double x);
    void setOffsetY(double x);
    void setRatioX(double x);
    void setRatioY(double x);
    void setMinRatioX(double x);
    void setMinRatioY(double x);
    void setSpreadBottom(double x);
    void setSpreadLeft(double x);
    void setSpreadRight(double x);
    void setSpreadTop(double x);
    // Logical units, stored as given.
    void setOpaqueBorder(bool on, double left, double top, double right, double bottom);

    // ---- placement ----
    // Alignment codes: negative start, 0 centre, positive end.
    void setAlignmentH(int32_t code);
    void setAlignmentV(int32_t code);
    void setInlineAlignmentH(int32_t code);
    void setInlineAlignmentV(int32_t code);
    void setInlineVertical(bool flag);
    void setNewInlineRow(bool flag);
    void setUnclipLevel(int32_t level);
    void setPlacement(int32_t code);
    // The area whose geometry a "match" placement follows; set before the
    // placement. A target that dies is cleared from its followers.
    void setMatchTarget(CViewArea* target);
    void setVisible(bool flag);
    // The window's total scale and pixel factor; on the root area.
    void setScale(double totalScale, double pixelFactor);

    // ---- reading ----
    double getSpreadBottom() const;
    double getSpreadLeft() const;
    double getSpreadRight() const;
    double getSpreadTop() const;
    // Shrinks a rectangle (pixels) by the opaque border at the current scale.
    void applyOpaqueBorder(double& x, double& y, double& width, double& height) const;
    // Five log lines of the area's numbers, each starting with prefix.
    void dump(const CString& prefix) const;
    // Runs the update pass of the area's tree.
    ErrorChain* performUpdates();

    // ---- used by the child placement and the update pass ----
    // Re-clips this area: computes its area and clip rectangles and reports a
    // change to the handler. Ancestors still waiting in the batch go first.
    ErrorChain* reclip();
    void leaveReclipBatch();
    void releaseInlineRows();
    void updateEffectiveVisibility();
    // Queues the area for a new layout of its children, unless the pass is
    // about to lay it out anyway.
    void queueRecomputeOfThis();
    // Binds a cell to k x scale (k = x, or x / scale when divideByScale),
    // rounded when asked; x = 0 makes it the constant 0.
    void setCellFixed(int32_t index, bool rounding, bool divideByScale, double x);

    int32_t cellCount() const { return isScrollable ? kScrollableViewAreaCells : kViewAreaCells; }
    double cell(int32_t index) const { return *cellValues[index]; }
    double scale() const { return *scaleValue; }
    double pixelFactor() const { return *pixelFactorValue; }

    CInlineArray<CViewArea*> children;
    PlacementProgram contentPrograms[4]; // x, y, width, height of the content box
    CPlacementGraph* context = nullptr;
    ViewRect clipRect;
    CInlineArray<InlineRowRecord, 1> inlineRows;
    CViewArea* matchTarget = nullptr;
    int32_t maxWidthRule = sizeRuleFixed;
    int32_t maxHeightRule = sizeRuleFixed;
    double minRatioX = 1e-4;
    double minRatioY = 1e-4;
    int32_t minWidthRule = sizeRuleNone;
    int32_t minHeightRule = sizeRuleNone;
    CViewAreaUpdateHandler* handler = nullptr;
    double opaqueBorder[4] = {}; // bottom, left, right, top
    CViewArea* parent = nullptr;
    int32_t placement = placementNone;
    CViewArea* root = nullptr;
    int32_t widthRule = sizeRuleNone;
    int32_t heightRule = sizeRuleNone;
    double spread[4] = {}; // bottom, left, right, top; logical units
    ViewRect areaRect;
    int32_t unclipLevel = 0;
    int32_t cellIds[kScrollableViewAreaCells] = {};
    double* cellValues[kScrollableViewAreaCells] = {};
    int32_t scaleCellId = -1;
    int32_t pixelFactorCellId = -1;
    double* scaleValue = nullptr;
    double* pixelFactorValue = nullptr;
    int32_t alignmentH = 0;
    int32_t alignmentV = 0;
    int32_t inlineAlignmentH = 0;
    int32_t inlineAlignmentV = 0;
    bool isScrollable = false;
    bool autoCompactWidth = true;
    bool autoCompactHeight = true;
    bool isInlineVertical = false;
    bool isNewInlineRow = false;
    bool hasOpaqueBorder = false;
    bool inScroller = false;
    bool forceNotify = false;
    bool visible = true;
    bool effectivelyVisible = true;
    ViewAreaQueue* recomputeBatch = nullptr;
    ViewAreaQueue* notifyBatch = nullptr;
    ViewAreaQueue* reclipBatch = nullptr;
    ViewScaleRecord* scaleRecord = nullptr;

    // The cells and rule fields that one of the twin setters uses.
    struct Axis;

private:
    void setSizeFixed(const Axis& axis, double x);
    void setSizePercent(const Axis& axis, double f);
    void setSizeFull(const Axis& axis);
    void setSizeCompact(const Axis& axis);
    void setSizeCompactPercent(const Axis& axis, double f);
    void setSizeBalanced(const Axis& axis);
    void setLimitPercent(const Axis& axis, int32_t cell, double f);
    void setMinCompact(const Axis& axis);
    void setMinBalanced(const Axis& axis);
    void setRatio(int32_t cell, double x, double minRatio);
    void setSpread(int32_t side, double x);
    void clearMatchFollowers();
};

} // namespace dax
