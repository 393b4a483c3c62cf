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
#include "Core/Memory/CheckedObject.h"
#include "Core/Memory/InlineArray.h"
#include "Core/Text/String.h"
#include "UI/View/PlacementGraph.h"
#include "UI/View/ViewAreaUpdateHandler.h"

#include <cstdint>

namespace dax {

// The cells of an area, by index. Scrollable areas own the last six too.
enum ViewAreaCell : int32_t {
    kCellX = 0,
    kCellY = 1,
    kCellWidth = 2,
    kCellHeight = 3,
    kCellInnerBottom = 4,
    kCellInnerLeft = 5,
    kCellInnerRight = 6,
    kCellInnerTop = 7,
    kCellOuterBottom = 8,
    kCellOuterLeft = 9,
    kCellOuterRight = 10,
    kCellOuterTop = 11,
    kCellPlacedCount = 12, // visible children placed inline, full, top, bottom, left or right
    kCellCompactWidth = 13,
    kCellCompactHeight = 14,
    kCellMinWidth = 15,
    kCellMinHeight = 16,
    kCellMaxWidth = 17,
    kCellMaxHeight = 18,
    kCellSlotX = 19,
    kCellSlotY = 20,
    kCellSlotWidth = 21,
    kCellSlotHeight = 22,
    kCellAvailWidth = 23,
    kCellAvailHeight = 24,
    kCellOffsetX = 25,
    kCellOffsetY = 26,
    kCellRatioX = 27,
    kCellRatioY = 28,
    kCellScrollerWidth = 29,
    kCellScrollerHeight = 30,
};
constexpr int32_t kViewAreaCells = 25;
constexpr int32_t kScrollableViewAreaCells = 31;

// Where a parent places a child.
enum ViewPlacement : int32_t {
    kPlacementNone = 0,
    kPlacementInline = 1,
    kPlacementFull = 2,
    kPlacementTop = 3,
    kPlacementBottom = 4,
    kPlacementLeft = 5,
    kPlacementRight = 6,
    kPlacementOverlay = 7,
    kPlacementWindowOverlay = 8,
    kPlacementMatch = 9,
    kPlacementScrollerH = 10,
    kPlacementScrollerV = 11,
    kPlacementScrollerP = 12,
};

// Which binding is in force on a size cell (0: none).
enum SizeRule : int32_t {
    kSizeRuleNone = 0,
    kSizeRuleBalanced = 1,
    kSizeRuleCompact = 2,
    kSizeRuleCompactPercent = 3,
    kSizeRuleFull = 4,
    kSizeRuleFixed = 5,
    kSizeRulePercent = 6,
};

// The scale numbers of one window tree, shared by all its areas.
struct ViewScaleRecord {
    double pixelFactor; // device pixels per point of the backing store
    double pixelFactorInverse;
    double totalScale; // user scale times pixel factor
    double totalScaleInverse;
};

// One row (or column) of inline children and its four cells.
struct InlineRowRecord {
    int32_t firstChild;
    int32_t lastChild;
    int32_t mainExtent; // sum of the children's main-axis extents
    int32_t crossExtent; // largest cross-axis extent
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
    void setWidth(double pixels);
    void setHeight(double pixels);
    void setWidthPercent(double fraction);
    void setHeightPercent(double fraction);
    void setWidthFull();
    void setHeightFull();
    void setWidthCompact();
    void setHeightCompact();
    void setWidthCompactPercent(double fraction);
    void setHeightCompactPercent(double fraction);
    void setWidthBalanced();
    void setHeightBalanced();
    void setMinWidth(double pixels);
    void setMinHeight(double pixels);
    void setMinWidthPercent(double fraction);
    void setMinHeightPercent(double fraction);
    void setMinWidthCompact();
    void setMinHeightCompact();
    void setMinWidthBalanced();
    void setMinHeightBalanced();
    void setMaxWidth(double pixels);
    void setMaxHeight(double pixels);
    void setMaxWidthPercent(double fraction);
    void setMaxHeightPercent(double fraction);
    // Fixes the compact size and turns its automatic computation off.
    void setCompactWidth(double pixels);
    void setCompactHeight(double pixels);

    // ---- borders, scrolling, spread ----
    // Inner borders in logical units; outer borders and scroller sizes in
    // pixels (they may be negative).
    void setInnerBorderBottom(double logical);
    void setInnerBorderLeft(double logical);
    void setInnerBorderRight(double logical);
    void setInnerBorderTop(double logical);
    void setOuterBorderBottom(double pixels);
    void setOuterBorderLeft(double pixels);
    void setOuterBorderRight(double pixels);
    void setOuterBorderTop(double pixels);
    // The scroll setters do nothing on an area that is not scrollable.
    void setScrollerWidth(double pixels);
    void setScrollerHeight(double pixels);
    void setOffsetX(double offset);
    void setOffsetY(double offset);
    void setRatioX(double ratio);
    void setRatioY(double ratio);
    void setMinRatioX(double ratio);
    void setMinRatioY(double ratio);
    void setSpreadBottom(double pixels);
    void setSpreadLeft(double pixels);
    void setSpreadRight(double pixels);
    void setSpreadTop(double pixels);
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
    void applyOpaqueBorder(double& rectX, double& rectY, double& rectWidth, double& rectHeight) const;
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
    // Binds a cell to k x scale (k = value, or value / scale when
    // divideByScale), rounded when asked; 0 makes it the constant 0.
    void setCellFixed(int32_t index, bool rounding, bool divideByScale, double value);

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
    int32_t maxWidthRule = kSizeRuleFixed;
    int32_t maxHeightRule = kSizeRuleFixed;
    double minRatioX = 1e-4;
    double minRatioY = 1e-4;
    int32_t minWidthRule = kSizeRuleNone;
    int32_t minHeightRule = kSizeRuleNone;
    CViewAreaUpdateHandler* handler = nullptr;
    double opaqueBorder[4] = {}; // bottom, left, right, top
    CViewArea* parent = nullptr;
    int32_t placement = kPlacementNone;
    CViewArea* root = nullptr;
    int32_t widthRule = kSizeRuleNone;
    int32_t heightRule = kSizeRuleNone;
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
    void setSizeFixed(const Axis& axis, double pixels);
    void setSizePercent(const Axis& axis, double fraction);
    void setSizeFull(const Axis& axis);
    void setSizeCompact(const Axis& axis);
    void setSizeCompactPercent(const Axis& axis, double fraction);
    void setSizeBalanced(const Axis& axis);
    void setLimitPercent(const Axis& axis, int32_t cell, double fraction);
    void setMinCompact(const Axis& axis);
    void setMinBalanced(const Axis& axis);
    void setRatio(int32_t cell, double ratio, double minRatio);
    void setSpread(int32_t side, double pixels);
    void clearMatchFollowers();
};

} // namespace dax
