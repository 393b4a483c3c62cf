/*
 * Turns size, border, scroll and placement requests for a view into small stack programs or
 * constants, bound to cells in a context that the whole tree shares. The width and height setters
 * pick one of two Axis tables and hand it to a common method, which builds the program and
 * installs it. Properties without a cell, such as alignment or visibility, go into plain fields,
 * and the area whose layout depends on them, often the parent, is queued. Scale is itself a cell
 * that fixed lengths multiply by, so setScale on the root reaches them without the setters running
 * again. performUpdates then works off what was queued.
 */
#include "UI/ViewArea.h"

#include "Core/Log.h"
#include "UI/ViewAreaUpdate.h"

#include <cmath>

namespace dax {

namespace {

// Limits a share to 0..1: 1.5 becomes 1 and -0.2 becomes 0. NaN fails both tests and comes back
// unchanged.
double clampUnit(double f) { return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f); }
double notNegative(double x) { return x < 0.0 ? 0.0 : x; }

} // namespace

// Lets one method body serve both directions. The int32_t members are indices into cellIds, not
// cell ids, so they must go through cellIds before they reach the context.
struct CViewArea::Axis {
    int32_t size;
    int32_t compact;
    int32_t innerStart;
    int32_t innerEnd;
    int32_t outerStart;
    int32_t outerEnd;
    int32_t minCell;
    int32_t maxCell;
    int32_t available;
    int32_t scroller;
    // A pointer to member: this->*axis.sizeRule writes widthRule or heightRule of whichever area
    // runs the method.
    int32_t CViewArea::*sizeRule;
    int32_t CViewArea::*minRule;
    // Read only where the two directions differ: the clipRect side in setSizeFixed and the
    // subtraction order in setMinBalanced.
    bool horizontal;
};

namespace {

// The initializers must follow the declaration order of Axis. An index left out would silently
// become 0, which is cellX.
const CViewArea::Axis kHorizontal = {
    .size = cellWidth,
    .compact = cellCompactWidth,
    .innerStart = cellInnerLeft,
    .innerEnd = cellInnerRight,
    .outerStart = cellOuterLeft,
    .outerEnd = cellOuterRight,
    .minCell = cellMinWidth,
    .maxCell = cellMaxWidth,
    .available = cellAvailWidth,
    .scroller = cellScrollerWidth,
    .sizeRule = &CViewArea::widthRule,
    .minRule = &CViewArea::minWidthRule,
    .horizontal = true,
};
const CViewArea::Axis kVertical = {
    .size = cellHeight,
    .compact = cellCompactHeight,
    .innerStart = cellInnerTop,
    .innerEnd = cellInnerBottom,
    .outerStart = cellOuterTop,
    .outerEnd = cellOuterBottom,
    .minCell = cellMinHeight,
    .maxCell = cellMaxHeight,
    .available = cellAvailHeight,
    .scroller = cellScrollerHeight,
    .sizeRule = &CViewArea::heightRule,
    .minRule = &CViewArea::minHeightRule,
    .horizontal = false,
};

const CViewArea::Axis& horizontalAxis() { return kHorizontal; }
const CViewArea::Axis& verticalAxis() { return kVertical; }

} // namespace

// ---- construction ----

CViewArea::CViewArea(CViewAreaUpdateHandler* updateHandler, CViewArea* parentArea, bool scrollable)
    : handler(updateHandler), parent(parentArea), isScrollable(scrollable)
{
    PlacementCell* c = nullptr;
    if (parent) {
        root = parent->root;
        context = parent->context;
        scaleRecord = parent->scaleRecord;
        scaleCellId = root->scaleCellId;
        pixelFactorCellId = root->pixelFactorCellId;
        scaleValue = parent->scaleValue;
        pixelFactorValue = parent->pixelFactorValue;
        // The parent keeps a plain pointer to this area, which the destructor has to take out
        // again.
        parent->children.append(this);
        // A new child changes the parent's layout, so the parent is queued, not this area.
        parent->queueRecomputeOfThis();
        inScroller = parent->inScroller;
        effectivelyVisible = parent->effectivelyVisible;
    } else {
        // setPlacement ignores an area without a parent, so the root gets its placement here.
        placement = placementFull;
        root = this;
        // Comes from the pool, so the destructor returns it with freePoolBlock, while the context
        // is made with new and deleted.
        scaleRecord = static_cast<ViewScaleRecord*>(poolAlloc(sizeof(ViewScaleRecord)));
        *scaleRecord = ViewScaleRecord{1.0, 1.0, 1.0, 1.0};
        context = new CPlacementGraph;
        scaleCellId = context->allocCell(this, &c);
        // The address of the value is kept so that scale() reads it without a lookup. This relies
        // on a cell staying where it is while more cells are allocated.
        scaleValue = &c->value;
        pixelFactorCellId = context->allocCell(this, &c);
        pixelFactorValue = &c->value;
        // Scale must hold a usable value before the setCellFixed calls below, since those divide
        // by scale().
        context->setConstant(scaleCellId, 1.0);
        context->setConstant(pixelFactorCellId, 1.0);
    }
    for (int32_t i = 0; i < cellCount(); ++i) {
        cellIds[i] = context->allocCell(this, &c);
        cellValues[i] = &c->value;
    }
    // Every size program clamps to the max cell, so it needs a large limit from the start. This
    // matches the initial sizeRuleFixed in maxWidthRule and maxHeightRule.
    setCellFixed(cellMaxWidth, true, true, 999999.0);
    setCellFixed(cellMaxHeight, true, true, 999999.0);
    // The ratio cells exist only on a scrollable area. Elsewhere their entries in cellIds stay 0,
    // and an unguarded write would go to cell id 0.
    if (isScrollable) {
        context->setConstant(cellIds[cellRatioX], minRatioX > 1.0 ? minRatioX : 1.0);
        context->setConstant(cellIds[cellRatioY], minRatioY > 1.0 ? minRatioY : 1.0);
    }
}

CViewArea::~CViewArea()
{
    // A non-null batch pointer means that the queue still holds this area. It has to leave each
    // one, or the queue would keep a dangling pointer.
    for (ViewAreaQueue** batch : {&recomputeBatch, &notifyBatch, &reclipBatch}) {
        if (*batch) {
            (*batch)->remove(this);
            *batch = nullptr;
        }
    }
    context->forgetArea(this);
    // Slots are set to null in place, so the list keeps its length and its other entries keep
    // their positions.
    for (CViewArea*& active : context->activeReclips)
        if (active == this)
            active = nullptr;
    // Finding followers means walking the whole tree, so this is skipped where no match target was
    // ever set.
    if (context->hasMatchTargets && root != this)
        clearMatchFollowers();
    // Children outliving their parent (which the views never do) at least
    // stop reaching it.
    for (CViewArea* child : children)
        child->parent = nullptr;
    if (parent) {
        for (int32_t i = 0; i < parent->children.count; ++i) {
            if (parent->children[i] == this) {
                // Closes the gap by shifting, which keeps the siblings in order: A, B, C without B
                // becomes A, C.
                for (int32_t j = i + 1; j < parent->children.count; ++j)
                    parent->children[j - 1] = parent->children[j];
                --parent->children.count;
                break;
            }
        }
        // The remaining siblings need a new layout now that this child is gone.
        parent->queueRecomputeOfThis();
    }
    releaseInlineRows();
    for (int32_t i = 0; i < cellCount(); ++i)
        context->releaseCell(cellIds[i]);
    // Must stay last: releasing the cells and inline rows above still goes through the context.
    if (root == this) {
        delete context;
        freePoolBlock(scaleRecord);
    }
}

// Visits every area from the root with an explicit stack instead of recursion, and clears the
// matchTarget fields that point here. The order of the visits does not matter.
void CViewArea::clearMatchFollowers()
{
    CInlineArray<CViewArea*> pending;
    pending.append(root);
    while (pending.count > 0) {
        CViewArea* area = pending[--pending.count];
        if (area->matchTarget == this)
            area->matchTarget = nullptr;
        for (CViewArea* child : area->children)
            pending.append(child);
    }
}

void CViewArea::leaveReclipBatch()
{
    // The pointer doubles as the membership flag, so calling this on an area that is not queued
    // does nothing.
    if (reclipBatch) {
        reclipBatch->remove(this);
        reclipBatch = nullptr;
    }
}

// Each row owns four cells, released here one by one. Resetting the count afterwards means a
// second call finds no rows and releases nothing twice.
void CViewArea::releaseInlineRows()
{
    for (const InlineRowRecord& row : inlineRows) {
        context->releaseCell(row.mainExtent);
        context->releaseCell(row.crossExtent);
        context->releaseCell(row.mainFixedExtent);
        context->releaseCell(row.crossFixedExtent);
    }
    inlineRows.count = 0;
}

void CViewArea::queueRecomputeOfThis()
{
    // An area already in a batch is not queued again, so setters can call this freely, several
    // times in a row.
    if (!recomputeBatch)
        context->queueRecompute(this);
}

// ---- bindings ----

void CViewArea::setCellFixed(int32_t index, bool rounding, bool divideByScale, double x)
{
    const int32_t id = cellIds[index];
    // Zero is zero at any scale, so a constant does and the cell need not depend on the scale
    // cell.
    if (x == 0.0) {
        context->setConstant(id, 0.0);
        return;
    }
    PlacementProgramBuilder b(*context);
    // With divideByScale, 30 pixels at scale 2 is stored as 15 x scale: 30 now, 45 once the scale
    // is 3. Without it, x counts as logical units, so 5 at scale 2 gives 10.
    b.constant(divideByScale ? x / scale() : x).cell(scaleCellId).op(opMul);
    if (rounding)
        b.op(opRound);
    context->setProgram(id, b.program);
}

namespace {

// Pushes (v clamped to the min and max cells of the axis).
void pushClampToLimits(PlacementProgramBuilder& b, const CViewArea* a, const CViewArea::Axis& axis)
{
    b.cell(a->cellIds[axis.minCell]).cell(a->cellIds[axis.maxCell]).op(opClamp);
}

// Snaps the value on the stack to whole points of the window's backing store.
void pushSnapToPixelFactor(PlacementProgramBuilder& b, const CViewArea* a)
{
    // With a pixel factor of 2, 100.6 becomes 50.3, rounds to 50 and ends as 100.
    b.cell(a->pixelFactorCellId).op(opDiv).op(opRound).cell(a->pixelFactorCellId).op(opMul);
}

// Pushes available size - outer start - outer end.
void pushAvailableLessOuter(PlacementProgramBuilder& b, const CViewArea* a, const CViewArea::Axis& axis)
{
    // 200 available with borders of 10 and 6 leaves 184. A negative border makes the result
    // larger.
    b.cell(a->cellIds[axis.available]).cell(a->cellIds[axis.outerStart]).op(opSub);
    b.cell(a->cellIds[axis.outerEnd]).op(opSub);
}

// Pushes compact + inner start + inner end (+ scroller).
void pushCompactWithInner(PlacementProgramBuilder& b, const CViewArea* a, const CViewArea::Axis& axis)
{
    b.cell(a->cellIds[axis.compact]).cell(a->cellIds[axis.innerStart]).op(opAdd);
    b.cell(a->cellIds[axis.innerEnd]).op(opAdd);
    // The scroller cell exists only on a scrollable area, so other areas must not read it.
    if (a->isScrollable)
        b.cell(a->cellIds[axis.scroller]).op(opAdd);
}

// Pushes the available size shared among the parent's placed children.
void pushBalancedShare(PlacementProgramBuilder& b, const CViewArea* a, const CViewArea::Axis& axis)
{
    // The size comes from this area's own available cell but the count from the parent, so callers
    // must check that there is a parent. 300 available among three placed children gives 100 each.
    const int32_t available = a->cellIds[axis.available];
    b.cell(available).cell(a->parent->cellIds[cellPlacedCount]).cell(available).op(opDivOr);
}


} // namespace

void CViewArea::setSizeFixed(const Axis& axis, double x)
{
    PlacementProgramBuilder b(*context);
    // There is no shortcut for zero as in setCellFixed, because the clamp may still raise it: a
    // width of 0 with a minimum of 40 ends as 40.
    b.constant(notNegative(x) / scale()).cell(scaleCellId).op(opMul);
    pushClampToLimits(b, this, axis);
    // The root's clipRect takes x as given, before the clamping, snapping and rounding that the
    // program applies to the cell.
    if (root == this) {
        pushSnapToPixelFactor(b, this);
        if (axis.horizontal)
            clipRect.width = x;
        else
            clipRect.height = x;
    }
    // Still needed after the snap when the pixel factor is fractional: at 1.25, 99 snaps to 98.75
    // and this brings it back to 99.
    b.op(opRound);
    this->*axis.sizeRule = sizeRuleFixed;
    context->setProgram(cellIds[axis.size], b.program);
}

void CViewArea::setSizePercent(const Axis& axis, double f)
{
    PlacementProgramBuilder b(*context);
    // f is a share from 0 to 1, and the borders come off after the multiplication: half of 400
    // with two borders of 10 gives 180, not 190.
    b.cell(cellIds[axis.available]).constant(clampUnit(f)).op(opMul);
    b.cell(cellIds[axis.outerStart]).op(opSub).cell(cellIds[axis.outerEnd]).op(opSub);
    pushClampToLimits(b, this, axis);
    b.op(opRound);
    this->*axis.sizeRule = sizeRulePercent;
    context->setProgram(cellIds[axis.size], b.program);
}

void CViewArea::setSizeFull(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    pushAvailableLessOuter(b, this, axis);
    // The scroller extent is added, not taken away: 300 available with no borders and a scroller
    // of 15 gives 315.
    if (isScrollable)
        b.cell(cellIds[axis.scroller]).op(opAdd);
    pushClampToLimits(b, this, axis);
    b.op(opRound);
    this->*axis.sizeRule = sizeRuleFull;
    context->setProgram(cellIds[axis.size], b.program);
}

void CViewArea::setSizeCompact(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    pushCompactWithInner(b, this, axis);
    pushClampToLimits(b, this, axis);
    // As in setSizeFixed, only the root is snapped to the pixel factor; other areas are just
    // rounded.
    if (root == this)
        pushSnapToPixelFactor(b, this);
    b.op(opRound);
    this->*axis.sizeRule = sizeRuleCompact;
    context->setProgram(cellIds[axis.size], b.program);
}

void CViewArea::setSizeCompactPercent(const Axis& axis, double f)
{
    // The root has no parent whose compact size it could share: it takes
    // its own compact size.
    if (!parent) {
        setSizeCompact(axis);
        return;
    }
    PlacementProgramBuilder b(*context);
    b.cell(parent->cellIds[axis.compact]);
    pushAvailableLessOuter(b, this, axis);
    // Takes the larger of the parent's compact size and the room this area has. With 500 and 280,
    // a factor of 0.5 gives 250.
    b.op(opMax);
    // A factor within rounding error of 1 counts as 1; the tolerance grows with f and is about
    // 4.4e-16 at 1. That case skips the multiplication and rounds the result, while other factors
    // leave it unrounded.
    if (std::fabs(f - 1.0) > 2.2204461e-16 * (std::fabs(f) + 1.0)) {
        b.constant(f).op(opMul);
        pushClampToLimits(b, this, axis);
    } else {
        pushClampToLimits(b, this, axis);
        b.op(opRound);
    }
    this->*axis.sizeRule = sizeRuleCompactPercent;
    context->setProgram(cellIds[axis.size], b.program);
}

void CViewArea::setSizeBalanced(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    if (parent) {
        pushBalancedShare(b, this, axis);
        b.cell(cellIds[axis.outerStart]).op(opSub).cell(cellIds[axis.outerEnd]).op(opSub);
    } else {
        // Without a parent there are no siblings to share with. Starting from 0, the clamp lifts
        // the root to its minimum size.
        b.constant(0.0);
    }
    pushClampToLimits(b, this, axis);
    b.op(opRound);
    this->*axis.sizeRule = sizeRuleBalanced;
    context->setProgram(cellIds[axis.size], b.program);
}

// Serves both minimum and maximum cells, so it cannot know which rule field applies; the callers
// set that themselves.
void CViewArea::setLimitPercent(const Axis& axis, int32_t cell, double f)
{
    PlacementProgramBuilder b(*context);
    b.cell(cellIds[axis.available]).constant(clampUnit(f)).op(opMul);
    b.cell(cellIds[axis.outerStart]).op(opSub).cell(cellIds[axis.outerEnd]).op(opSub);
    context->setProgram(cellIds[cell], b.program);
}

void CViewArea::setMinCompact(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    // Not clamped like the sizes: the clamp reads the min cell, and this program is bound to that
    // very cell.
    pushCompactWithInner(b, this, axis);
    this->*axis.minRule = sizeRuleCompact;
    context->setProgram(cellIds[axis.minCell], b.program);
}

void CViewArea::setMinBalanced(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    if (parent) {
        pushBalancedShare(b, this, axis);
        // The height subtracts its bottom border first.
        const int32_t first = axis.horizontal ? axis.outerStart : axis.outerEnd;
        const int32_t second = axis.horizontal ? axis.outerEnd : axis.outerStart;
        b.cell(cellIds[first]).op(opSub).cell(cellIds[second]).op(opSub);
    }
    this->*axis.minRule = sizeRuleBalanced;
    context->setProgram(cellIds[axis.minCell], b.program);
}

// The public pairs hold no logic of their own. A change in a shared method above therefore affects
// width and height alike.
void CViewArea::setWidth(double x) { setSizeFixed(horizontalAxis(), x); }
void CViewArea::setHeight(double x) { setSizeFixed(verticalAxis(), x); }
void CViewArea::setWidthPercent(double f) { setSizePercent(horizontalAxis(), f); }
void CViewArea::setHeightPercent(double f) { setSizePercent(verticalAxis(), f); }
void CViewArea::setWidthFull() { setSizeFull(horizontalAxis()); }
void CViewArea::setHeightFull() { setSizeFull(verticalAxis()); }
void CViewArea::setWidthCompact() { setSizeCompact(horizontalAxis()); }
void CViewArea::setHeightCompact() { setSizeCompact(verticalAxis()); }
void CViewArea::setWidthCompactPercent(double f) { setSizeCompactPercent(horizontalAxis(), f); }
void CViewArea::setHeightCompactPercent(double f) { setSizeCompactPercent(verticalAxis(), f); }
void CViewArea::setWidthBalanced() { setSizeBalanced(horizontalAxis()); }
void CViewArea::setHeightBalanced() { setSizeBalanced(verticalAxis()); }

void CViewArea::setMinWidth(double x)
{
    minWidthRule = sizeRuleFixed;
    // A negative minimum becomes 0, which setCellFixed then binds as a constant.
    setCellFixed(cellMinWidth, true, true, notNegative(x));
}

void CViewArea::setMinHeight(double x)
{
    minHeightRule = sizeRuleFixed;
    setCellFixed(cellMinHeight, true, true, notNegative(x));
}

void CViewArea::setMinWidthPercent(double f)
{
    minWidthRule = sizeRulePercent;
    setLimitPercent(horizontalAxis(), cellMinWidth, f);
}

void CViewArea::setMinHeightPercent(double f)
{
    minHeightRule = sizeRulePercent;
    setLimitPercent(verticalAxis(), cellMinHeight, f);
}

void CViewArea::setMinWidthCompact() { setMinCompact(horizontalAxis()); }
void CViewArea::setMinHeightCompact() { setMinCompact(verticalAxis()); }
void CViewArea::setMinWidthBalanced() { setMinBalanced(horizontalAxis()); }
void CViewArea::setMinHeightBalanced() { setMinBalanced(verticalAxis()); }

void CViewArea::setMaxWidth(double x)
{
    maxWidthRule = sizeRuleFixed;
    setCellFixed(cellMaxWidth, true, true, notNegative(x));
}

void CViewArea::setMaxHeight(double x)
{
    maxHeightRule = sizeRuleFixed;
    setCellFixed(cellMaxHeight, true, true, notNegative(x));
}

void CViewArea::setMaxWidthPercent(double f)
{
    maxWidthRule = sizeRulePercent;
    setLimitPercent(horizontalAxis(), cellMaxWidth, f);
}

void CViewArea::setMaxHeightPercent(double f)
{
    maxHeightRule = sizeRulePercent;
    setLimitPercent(verticalAxis(), cellMaxHeight, f);
}

void CViewArea::setCompactWidth(double x)
{
    // Without this, the automatic computation would still claim the compact width and compete with
    // the value set here. None of the setters here turns it back on.
    autoCompactWidth = false;
    setCellFixed(cellCompactWidth, true, true, notNegative(x));
}

void CViewArea::setCompactHeight(double x)
{
    autoCompactHeight = false;
    setCellFixed(cellCompactHeight, true, true, notNegative(x));
}

// Inner borders pass false for divideByScale and outer borders true. At scale 2, a value of 5
// gives an inner border of 10 pixels but an outer one of 5. Neither kind is limited to zero or
// more.
void CViewArea::setInnerBorderBottom(double x) { setCellFixed(cellInnerBottom, true, false, x); }
void CViewArea::setInnerBorderLeft(double x) { setCellFixed(cellInnerLeft, true, false, x); }
void CViewArea::setInnerBorderRight(double x) { setCellFixed(cellInnerRight, true, false, x); }
void CViewArea::setInnerBorderTop(double x) { setCellFixed(cellInnerTop, true, false, x); }
void CViewArea::setOuterBorderBottom(double x) { setCellFixed(cellOuterBottom, true, true, x); }
void CViewArea::setOuterBorderLeft(double x) { setCellFixed(cellOuterLeft, true, true, x); }
void CViewArea::setOuterBorderRight(double x) { setCellFixed(cellOuterRight, true, true, x); }
void CViewArea::setOuterBorderTop(double x) { setCellFixed(cellOuterTop, true, true, x); }

void CViewArea::setScrollerWidth(double x)
{
    if (isScrollable)
        setCellFixed(cellScrollerWidth, true, true, x);
}

void CViewArea::setScrollerHeight(double x)
{
    if (isScrollable)
        setCellFixed(cellScrollerHeight, true, true, x);
}

void CViewArea::setOffsetX(double x)
{
    // The offset is bound as a plain constant, so unlike the fixed lengths it does not follow a
    // later change of scale.
    if (isScrollable)
        context->setConstant(cellIds[cellOffsetX], x);
}

void CViewArea::setOffsetY(double x)
{
    if (isScrollable)
        context->setConstant(cellIds[cellOffsetY], x);
}

void CViewArea::setRatio(int32_t cell, double x, double minRatio)
{
    // Only the lower end is limited: 0 becomes the minimum, while a ratio above 1 passes through.
    if (isScrollable)
        context->setConstant(cellIds[cell], x < minRatio ? minRatio : x);
}

void CViewArea::setRatioX(double x) { setRatio(cellRatioX, x, minRatioX); }
void CViewArea::setRatioY(double x) { setRatio(cellRatioY, x, minRatioY); }

// Keeps the minimum within 0.0001..1, so 0 becomes 0.0001 and 2 becomes 1. The ratio cell itself
// is not touched; the new minimum counts from the next setRatioX.
void CViewArea::setMinRatioX(double x)
{
    const double f = clampUnit(x);
    minRatioX = f < 1e-4 ? 1e-4 : f;
}

void CViewArea::setMinRatioY(double x)
{
    const double f = clampUnit(x);
    minRatioY = f < 1e-4 ? 1e-4 : f;
}

void CViewArea::setSpread(int32_t side, double x)
{
    // Kept in logical units in a plain field: 12 pixels at scale 2 is stored as 6 and reads back
    // as 18 at scale 3. No cell carries the change, hence the explicit reclip.
    spread[side] = x / scale();
    context->queueReclip(this);
}

void CViewArea::setSpreadBottom(double x) { setSpread(0, x); }
void CViewArea::setSpreadLeft(double x) { setSpread(1, x); }
void CViewArea::setSpreadRight(double x) { setSpread(2, x); }
void CViewArea::setSpreadTop(double x) { setSpread(3, x); }

void CViewArea::setOpaqueBorder(bool on, double left, double top, double right, double bottom)
{
    hasOpaqueBorder = on;
    // The array order is bottom, left, right, top, the same as for spread, and differs from the
    // order of the parameters.
    opaqueBorder[0] = bottom;
    opaqueBorder[1] = left;
    opaqueBorder[2] = right;
    opaqueBorder[3] = top;
}

// ---- placement ----

void CViewArea::setAlignmentH(int32_t code)
{
    if (code == alignmentH)
        return;
    alignmentH = code;
    // The parent positions this area, so the parent is the one to lay out again. An unchanged code
    // returns early and costs no layout.
    if (parent)
        parent->queueRecomputeOfThis();
}

void CViewArea::setAlignmentV(int32_t code)
{
    if (code == alignmentV)
        return;
    alignmentV = code;
    if (parent)
        parent->queueRecomputeOfThis();
}

void CViewArea::setInlineAlignmentH(int32_t code)
{
    inlineAlignmentH = code;
    // Inline alignment concerns this area's own children, so the area queues itself rather than
    // its parent.
    queueRecomputeOfThis();
}

void CViewArea::setInlineAlignmentV(int32_t code)
{
    inlineAlignmentV = code;
    queueRecomputeOfThis();
}

void CViewArea::setInlineVertical(bool flag)
{
    isInlineVertical = flag;
    queueRecomputeOfThis();
}

void CViewArea::setNewInlineRow(bool flag)
{
    isNewInlineRow = flag;
    // The parent groups its inline children into rows, so a forced row start is the parent's
    // concern.
    if (parent)
        parent->queueRecomputeOfThis();
}

void CViewArea::setUnclipLevel(int32_t level)
{
    // The level is a plain field that no program reads, so the change has no effect until the area
    // is clipped again.
    unclipLevel = level;
    forceNotify = true;
    context->queueReclip(this);
}

void CViewArea::setPlacement(int32_t code)
{
    if (!parent)
        return;
    placement = code;
    // Relies on the three scroller codes being consecutive in ViewPlacement.
    if (code >= placementScrollerH && code <= placementScrollerP) {
        inScroller = true;
        // Scroller placements need cells that only a scrollable parent has. Otherwise the request
        // is logged and the child is placed inline instead of failing.
        if (!parent->isScrollable) {
            writeObjectLogLine(handler ? handler->name : emptyString,
                               "Invalid placement %i, parent view does not support scrolling", code);
            placement = placementInline;
        }
    }
    if (code == placementFull)
        autoCompactWidth = false;
    parent->queueRecomputeOfThis();
}

void CViewArea::setMatchTarget(CViewArea* target)
{
    matchTarget = target;
    // This flag arms the clean-up in the destructor. Clearing one area's target leaves it raised,
    // since others may still follow something. Nothing is queued here; setPlacement does that.
    if (target)
        context->hasMatchTargets = true;
}

void CViewArea::setVisible(bool flag)
{
    if (!parent)
        return;
    visible = flag;
    updateEffectiveVisibility();
}

void CViewArea::updateEffectiveVisibility()
{
    // An area shows only if it and all its ancestors are visible. The parent's stored result
    // already covers the ancestors above it.
    const bool shown = visible && (!parent || parent->effectivelyVisible);
    // Descendants depend on this area only through its result, so an unchanged result ends the
    // walk. Showing a child of a hidden parent stops here.
    if (shown == effectivelyVisible)
        return;
    // Must be stored before the loop, because each child reads it through its parent pointer.
    effectivelyVisible = shown;
    for (int32_t i = 0; i < children.count; ++i)
        children[i]->updateEffectiveVisibility();
    if (parent)
        parent->queueRecomputeOfThis();
}

void CViewArea::setScale(double totalScale, double pixelFactor)
{
    // Scale lives twice: the record serves readers of plain numbers, the cells serve the programs,
    // and both must change together. Neither argument may be 0, since the inverses are computed
    // here and the setters divide by the scale.
    scaleRecord->pixelFactor = pixelFactor;
    scaleRecord->pixelFactorInverse = 1.0 / pixelFactor;
    scaleRecord->totalScale = totalScale;
    scaleRecord->totalScaleInverse = 1.0 / totalScale;
    context->setConstant(scaleCellId, totalScale);
    context->setConstant(pixelFactorCellId, pixelFactor);
}

// ---- reading ----

double CViewArea::getSpreadBottom() const { return spread[0] * scale(); }
double CViewArea::getSpreadLeft() const { return spread[1] * scale(); }
double CViewArea::getSpreadRight() const { return spread[2] * scale(); }
double CViewArea::getSpreadTop() const { return spread[3] * scale(); }

// Converts the logical borders to pixels and moves the origin as well as shrinking the size. With
// 4 on every side at scale 2, x and y grow by 8 and a width of 100 becomes 84. hasOpaqueBorder is
// not consulted here.
void CViewArea::applyOpaqueBorder(double& x, double& y, double& width, double& height) const
{
    const double s = scale();
    x += opaqueBorder[1] * s;
    y += opaqueBorder[3] * s;
    width -= (opaqueBorder[1] + opaqueBorder[2]) * s;
    height -= (opaqueBorder[3] + opaqueBorder[0]) * s;
}

void CViewArea::dump(const CString& prefix) const
{
    // The %s in the format needs narrow characters, so a wide prefix is converted first. The
    // string must stay in scope as long as p is used.
    const CString narrow = prefix.isWide() ? strConstructNarrowed(prefix) : prefix;
    const char* p = narrow.c_str();
    writeLogLineF("%s* COMPACT-SIZE: %.1f %.1f (AUTO %i %i)", p, cell(cellCompactWidth), cell(cellCompactHeight),
                  autoCompactWidth ? 1 : 0, autoCompactHeight ? 1 : 0);
    // Despite its label, this prints the position and size cells, not clipRect.
    writeLogLineF("%s* CLIP-AREA: %.1f %.1f %.1f %.1f", p, cell(cellX), cell(cellY), cell(cellWidth),
                  cell(cellHeight));
    writeLogLineF("%s* INNER-BORDER: %.1f %.1f %.1f %.1f", p, cell(cellInnerTop), cell(cellInnerRight),
                  cell(cellInnerBottom), cell(cellInnerLeft));
    writeLogLineF("%s* OUTER-BORDER: %.1f %.1f %.1f %.1f", p, cell(cellOuterTop), cell(cellOuterRight),
                  cell(cellOuterBottom), cell(cellOuterLeft));
    writeLogLineF("%s* PLACEMENT: %.1f %.1f %.1f %.1f | %.1f %.1f", p, cell(cellSlotX), cell(cellSlotY),
                  cell(cellSlotWidth), cell(cellSlotHeight), cell(cellAvailWidth), cell(cellAvailHeight));
}

// Returns null on success; a failure of the update pass is handed on to the caller.
ErrorChain* CViewArea::performUpdates()
{
    if (ErrorChain* e = updateViewAreas(this))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

} // namespace dax
