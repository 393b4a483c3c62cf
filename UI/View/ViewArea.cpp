/*
 * Turns the size, border, scroll and visibility settings of a view's rectangle into work for a
 * placement graph that a whole tree of areas shares. Size setters build small stack programs over
 * numbered cells, so a size follows the scale, the borders and the available space without being
 * set again. Settings that change how areas are arranged queue a recompute of the area that does
 * the arranging, and spreads queue a reclip; performUpdates then starts the update pass. The root
 * creates and frees the graph and the scale record, and the other areas borrow both.
 */
#include "UI/View/ViewArea.h"

#include "Core/System/Log.h"
#include "UI/View/ViewAreaUpdate.h"

#include <cmath>

namespace dax {

namespace {

double clampUnit(double f)
{
    return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
}
double notNegative(double x)
{
    return x < 0.0 ? 0.0 : x;
}

} // namespace

// The cells and rule fields of one direction, so that a size rule is written once and serves both
// width and height. Start means left or top, end means right or bottom.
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
    // Pointers to members: this->*axis.sizeRule writes widthRule through the horizontal axis and
    // heightRule through the vertical one.
    int32_t CViewArea::*sizeRule;
    int32_t CViewArea::*minRule;
    bool horizontal;
};

namespace {

// The entries must keep the order of Axis's fields, as C++ requires of designated initialisers.
const CViewArea::Axis kHorizontal = {
    .size = kCellWidth,
    .compact = kCellCompactWidth,
    .innerStart = kCellInnerLeft,
    .innerEnd = kCellInnerRight,
    .outerStart = kCellOuterLeft,
    .outerEnd = kCellOuterRight,
    .minCell = kCellMinWidth,
    .maxCell = kCellMaxWidth,
    .available = kCellAvailWidth,
    .scroller = kCellScrollerWidth,
    .sizeRule = &CViewArea::widthRule,
    .minRule = &CViewArea::minWidthRule,
    .horizontal = true,
};
const CViewArea::Axis kVertical = {
    .size = kCellHeight,
    .compact = kCellCompactHeight,
    .innerStart = kCellInnerTop,
    .innerEnd = kCellInnerBottom,
    .outerStart = kCellOuterTop,
    .outerEnd = kCellOuterBottom,
    .minCell = kCellMinHeight,
    .maxCell = kCellMaxHeight,
    .available = kCellAvailHeight,
    .scroller = kCellScrollerHeight,
    .sizeRule = &CViewArea::heightRule,
    .minRule = &CViewArea::minHeightRule,
    .horizontal = false,
};

const CViewArea::Axis& horizontalAxis()
{
    return kHorizontal;
}
const CViewArea::Axis& verticalAxis()
{
    return kVertical;
}

} // namespace

// ---- construction ----

CViewArea::CViewArea(CViewAreaUpdateHandler* updateHandler, CViewArea* parentArea, bool scrollable)
    : handler(updateHandler), parent(parentArea), isScrollable(scrollable)
{
    PlacementCell* c = nullptr;
    // A child borrows the graph, the scale record and the two scale cells, so one setScale reaches
    // the whole tree. It also copies inScroller and effectivelyVisible as they stand now; later
    // changes of visibility are pushed down, but a later change of the parent's inScroller is not.
    if (parent) {
        root = parent->root;
        context = parent->context;
        scaleRecord = parent->scaleRecord;
        scaleCellId = root->scaleCellId;
        pixelFactorCellId = root->pixelFactorCellId;
        scaleValue = parent->scaleValue;
        pixelFactorValue = parent->pixelFactorValue;
        parent->children.append(this);
        // The parent arranges its children, so a new one makes its arrangement stale.
        parent->queueRecomputeOfThis();
        inScroller = parent->inScroller;
        effectivelyVisible = parent->effectivelyVisible;
    } else {
        placement = kPlacementFull;
        root = this;
        // The scale must hold a usable value before any cell is programmed, because setCellFixed
        // divides by it. Everything starts at 1.0 until setScale is called.
        scaleRecord = static_cast<ViewScaleRecord*>(poolAlloc(sizeof(ViewScaleRecord)));
        *scaleRecord = ViewScaleRecord {1.0, 1.0, 1.0, 1.0};
        context = new CPlacementGraph;
        scaleCellId = context->allocCell(this, &c);
        scaleValue = &c->value;
        pixelFactorCellId = context->allocCell(this, &c);
        pixelFactorValue = &c->value;
        context->setConstant(scaleCellId, 1.0);
        context->setConstant(pixelFactorCellId, 1.0);
    }
    // The address of each value is kept beside its id for direct reading, so a cell must stay
    // where it is in memory until it is released.
    for (int32_t i = 0; i < cellCount(); ++i) {
        cellIds[i] = context->allocCell(this, &c);
        cellValues[i] = &c->value;
    }
    // In effect no upper limit. The size programs read the maximum cell in their clamp, so it
    // needs a large value from the start; a 0 there would be a real limit.
    setCellFixed(kCellMaxWidth, /*rounding=*/true, /*divideByScale=*/true, 999999.0);
    setCellFixed(kCellMaxHeight, /*rounding=*/true, /*divideByScale=*/true, 999999.0);
    // Scroller, offset and ratio cells are touched only on scrollable areas, here and in the
    // setters below.
    if (isScrollable) {
        context->setConstant(cellIds[kCellRatioX], minRatioX > 1.0 ? minRatioX : 1.0);
        context->setConstant(cellIds[kCellRatioY], minRatioY > 1.0 ? minRatioY : 1.0);
    }
}

CViewArea::~CViewArea()
{
    // The queues hold plain pointers to areas, so this one must leave every batch it waits in
    // before its memory goes.
    for (ViewAreaQueue** batch : {&recomputeBatch, &notifyBatch, &reclipBatch}) {
        if (*batch) {
            (*batch)->remove(this);
            *batch = nullptr;
        }
    }
    context->forgetArea(this);
    // Entries are set to null rather than removed, so the list keeps its length and the other
    // entries keep their positions.
    for (CViewArea*& active : context->activeReclips)
        if (active == this)
            active = nullptr;
    // Must run while root and the tree links are still intact, since it walks the whole tree. The
    // root skips it because the tree ends with it, and hasMatchTargets spares the walk where no
    // target was ever set.
    if (context->hasMatchTargets && root != this)
        clearMatchFollowers();
    // Children outliving their parent (which the views never do) at least
    // stop reaching it.
    for (CViewArea* child : children)
        child->parent = nullptr;
    if (parent) {
        for (int32_t i = 0; i < parent->children.count; ++i) {
            if (parent->children[i] == this) {
                // Closes the gap by shifting, which keeps the remaining siblings in order.
                for (int32_t j = i + 1; j < parent->children.count; ++j)
                    parent->children[j - 1] = parent->children[j];
                --parent->children.count;
                break;
            }
        }
        parent->queueRecomputeOfThis();
    }
    releaseInlineRows();
    for (int32_t i = 0; i < cellCount(); ++i)
        context->releaseCell(cellIds[i]);
    // Comes last because releasing the cells above still needs the graph. Descendants use the
    // graph in their own destructors, so they must be destroyed before the root.
    if (root == this) {
        delete context;
        freePoolBlock(scaleRecord);
    }
}

// Followers can sit anywhere in the tree, so the search starts at the root. It keeps its own stack
// of areas instead of recursing, and the order of visits does not matter.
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
    if (reclipBatch) {
        reclipBatch->remove(this);
        reclipBatch = nullptr;
    }
}

// Each inline row owns four graph cells. Dropping the records without releasing them would leave
// those cells allocated in the graph.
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
    // A non-null recomputeBatch means the area already waits in a queue, so a burst of setter
    // calls queues it once.
    if (!recomputeBatch)
        context->queueRecompute(this);
}

// ---- bindings ----

void CViewArea::setCellFixed(int32_t index, bool rounding, bool divideByScale, double value)
{
    // The stored constant is free of the scale, and the program multiplies by the scale cell. With
    // divideByScale, 100 pixels set at scale 2 are stored as 50 and become 75 when the scale drops
    // to 1.5. Without it the value is already logical: 10 at scale 1.5 gives 15.
    const int32_t id = cellIds[index];
    // Zero is the same at every scale, so a plain constant saves a program that depends on the
    // scale cell.
    if (value == 0.0) {
        context->setConstant(id, 0.0);
        return;
    }
    PlacementProgramBuilder b(*context);
    b.constant(divideByScale ? value / scale() : value).cell(scaleCellId).op(opMul);
    if (rounding)
        b.op(opRound);
    context->setProgram(id, b.program);
}

namespace {

// Pushes (v clamped to the min and max cells of the axis).
void pushClampToLimits(PlacementProgramBuilder& b, const CViewArea* a, const CViewArea::Axis& axis)
{
    // Expects the value on the stack already; minimum and maximum are pushed after it, in that
    // order.
    b.cell(a->cellIds[axis.minCell]).cell(a->cellIds[axis.maxCell]).op(opClamp);
}

// Snaps the value on the stack to whole points of the window's backing store.
void pushSnapToPixelFactor(PlacementProgramBuilder& b, const CViewArea* a)
{
    // Divides, rounds and multiplies back: with a factor of 3, 100 becomes 33.3, then 33, then 99.
    b.cell(a->pixelFactorCellId).op(opDiv).op(opRound).cell(a->pixelFactorCellId).op(opMul);
}

// Pushes available size - outer start - outer end.
void pushAvailableLessOuter(PlacementProgramBuilder& b, const CViewArea* a, const CViewArea::Axis& axis)
{
    b.cell(a->cellIds[axis.available]).cell(a->cellIds[axis.outerStart]).op(opSub);
    b.cell(a->cellIds[axis.outerEnd]).op(opSub);
}

// Pushes compact + inner start + inner end (+ scroller).
void pushCompactWithInner(PlacementProgramBuilder& b, const CViewArea* a, const CViewArea::Axis& axis)
{
    b.cell(a->cellIds[axis.compact]).cell(a->cellIds[axis.innerStart]).op(opAdd);
    b.cell(a->cellIds[axis.innerEnd]).op(opAdd);
    // A non-scrollable area leaves the scroller out, here and in setSizeFull.
    if (a->isScrollable)
        b.cell(a->cellIds[axis.scroller]).op(opAdd);
}

// Pushes the available size shared among the parent's placed children.
void pushBalancedShare(PlacementProgramBuilder& b, const CViewArea* a, const CViewArea::Axis& axis)
{
    // Reads the parent's count of placed children, so callers must check parent first. With 300
    // available and 3 placed children the share is 100, before the caller takes off the outer
    // borders.
    const int32_t available = a->cellIds[axis.available];
    b.cell(available).cell(a->parent->cellIds[kCellPlacedCount]).cell(available).op(opDivOr);
}

} // namespace

// Pixels are taken at the current scale and negative ones count as 0. The order is clamp, snap
// (root only), round, so the limits apply before the snapping does.
void CViewArea::setSizeFixed(const Axis& axis, double pixels)
{
    PlacementProgramBuilder b(*context);
    b.constant(notNegative(pixels) / scale()).cell(scaleCellId).op(opMul);
    pushClampToLimits(b, this, axis);
    // The root's clip rectangle takes the requested size at once, without the clamping and
    // rounding that the cell's program applies.
    if (root == this) {
        pushSnapToPixelFactor(b, this);
        if (axis.horizontal)
            clipRect.width = pixels;
        else
            clipRect.height = pixels;
    }
    b.op(opRound);
    this->*axis.sizeRule = kSizeRuleFixed;
    context->setProgram(cellIds[axis.size], b.program);
}

// The outer borders come out of the share, not out of the available size: half of 400 with borders
// of 10 and 10 gives 180, not 190. Fractions outside 0 to 1 are clamped.
void CViewArea::setSizePercent(const Axis& axis, double fraction)
{
    PlacementProgramBuilder b(*context);
    b.cell(cellIds[axis.available]).constant(clampUnit(fraction)).op(opMul);
    b.cell(cellIds[axis.outerStart]).op(opSub).cell(cellIds[axis.outerEnd]).op(opSub);
    pushClampToLimits(b, this, axis);
    b.op(opRound);
    this->*axis.sizeRule = kSizeRulePercent;
    context->setProgram(cellIds[axis.size], b.program);
}

void CViewArea::setSizeFull(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    pushAvailableLessOuter(b, this, axis);
    // A scrollable area is widened by its scroller: 400 available, borders of 10 and 10 and a
    // scroller of 12 give 392.
    if (isScrollable)
        b.cell(cellIds[axis.scroller]).op(opAdd);
    pushClampToLimits(b, this, axis);
    b.op(opRound);
    this->*axis.sizeRule = kSizeRuleFull;
    context->setProgram(cellIds[axis.size], b.program);
}

// The size follows the content: a compact size of 80 with inner borders of 5 and 5 gives 90, plus
// the scroller on a scrollable area, and then the limits apply.
void CViewArea::setSizeCompact(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    pushCompactWithInner(b, this, axis);
    pushClampToLimits(b, this, axis);
    if (root == this)
        pushSnapToPixelFactor(b, this);
    b.op(opRound);
    this->*axis.sizeRule = kSizeRuleCompact;
    context->setProgram(cellIds[axis.size], b.program);
}

void CViewArea::setSizeCompactPercent(const Axis& axis, double fraction)
{
    // The root has no parent whose compact size it could share: it takes
    // its own compact size.
    if (!parent) {
        setSizeCompact(axis);
        return;
    }
    PlacementProgramBuilder b(*context);
    // The base is the larger of the parent's compact size and the room this area has. With a
    // compact size of 300 and 400 available less borders of 10 and 10, the base is 380, and a
    // fraction of 0.5 gives 190. The fraction is not clamped to 1 here.
    b.cell(parent->cellIds[axis.compact]);
    pushAvailableLessOuter(b, this, axis);
    b.op(opMax);
    // A tolerant test for 1: differences up to about 4.4e-16 count as equal, and the
    // multiplication is then left out.
    if (std::fabs(fraction - 1.0) > 2.2204461e-16 * (std::fabs(fraction) + 1.0)) {
        b.constant(fraction).op(opMul);
        pushClampToLimits(b, this, axis);
    } else {
        pushClampToLimits(b, this, axis);
        b.op(opRound);
    }
    this->*axis.sizeRule = kSizeRuleCompactPercent;
    context->setProgram(cellIds[axis.size], b.program);
}

void CViewArea::setSizeBalanced(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    if (parent) {
        pushBalancedShare(b, this, axis);
        b.cell(cellIds[axis.outerStart]).op(opSub).cell(cellIds[axis.outerEnd]).op(opSub);
    } else {
        // Without a parent there are no siblings to share with, so the root starts from 0 and the
        // clamp lifts it to its minimum.
        b.constant(0.0);
    }
    pushClampToLimits(b, this, axis);
    b.op(opRound);
    this->*axis.sizeRule = kSizeRuleBalanced;
    context->setProgram(cellIds[axis.size], b.program);
}

// Serves minimum and maximum alike; the caller picks the cell and records the rule. The limit is
// not rounded.
void CViewArea::setLimitPercent(const Axis& axis, int32_t cell, double fraction)
{
    PlacementProgramBuilder b(*context);
    b.cell(cellIds[axis.available]).constant(clampUnit(fraction)).op(opMul);
    b.cell(cellIds[axis.outerStart]).op(opSub).cell(cellIds[axis.outerEnd]).op(opSub);
    context->setProgram(cellIds[cell], b.program);
}

// There is no clamp to the limits as in setSizeCompact: the clamp reads the minimum cell, so this
// cell would depend on itself.
void CViewArea::setMinCompact(const Axis& axis)
{
    PlacementProgramBuilder b(*context);
    pushCompactWithInner(b, this, axis);
    this->*axis.minRule = kSizeRuleCompact;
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
    this->*axis.minRule = kSizeRuleBalanced;
    context->setProgram(cellIds[axis.minCell], b.program);
}

void CViewArea::setWidth(double pixels)
{
    setSizeFixed(horizontalAxis(), pixels);
}
void CViewArea::setHeight(double pixels)
{
    setSizeFixed(verticalAxis(), pixels);
}
void CViewArea::setWidthPercent(double fraction)
{
    setSizePercent(horizontalAxis(), fraction);
}
void CViewArea::setHeightPercent(double fraction)
{
    setSizePercent(verticalAxis(), fraction);
}
void CViewArea::setWidthFull()
{
    setSizeFull(horizontalAxis());
}
void CViewArea::setHeightFull()
{
    setSizeFull(verticalAxis());
}
void CViewArea::setWidthCompact()
{
    setSizeCompact(horizontalAxis());
}
void CViewArea::setHeightCompact()
{
    setSizeCompact(verticalAxis());
}
void CViewArea::setWidthCompactPercent(double fraction)
{
    setSizeCompactPercent(horizontalAxis(), fraction);
}
void CViewArea::setHeightCompactPercent(double fraction)
{
    setSizeCompactPercent(verticalAxis(), fraction);
}
void CViewArea::setWidthBalanced()
{
    setSizeBalanced(horizontalAxis());
}
void CViewArea::setHeightBalanced()
{
    setSizeBalanced(verticalAxis());
}

void CViewArea::setMinWidth(double pixels)
{
    // The rule is recorded next to the cell because the cell's program alone does not tell which
    // kind of minimum was asked for.
    minWidthRule = kSizeRuleFixed;
    setCellFixed(kCellMinWidth, /*rounding=*/true, /*divideByScale=*/true, notNegative(pixels));
}

void CViewArea::setMinHeight(double pixels)
{
    minHeightRule = kSizeRuleFixed;
    setCellFixed(kCellMinHeight, /*rounding=*/true, /*divideByScale=*/true, notNegative(pixels));
}

void CViewArea::setMinWidthPercent(double fraction)
{
    minWidthRule = kSizeRulePercent;
    setLimitPercent(horizontalAxis(), kCellMinWidth, fraction);
}

void CViewArea::setMinHeightPercent(double fraction)
{
    minHeightRule = kSizeRulePercent;
    setLimitPercent(verticalAxis(), kCellMinHeight, fraction);
}

void CViewArea::setMinWidthCompact()
{
    setMinCompact(horizontalAxis());
}
void CViewArea::setMinHeightCompact()
{
    setMinCompact(verticalAxis());
}
void CViewArea::setMinWidthBalanced()
{
    setMinBalanced(horizontalAxis());
}
void CViewArea::setMinHeightBalanced()
{
    setMinBalanced(verticalAxis());
}

// Zero or a negative value makes the maximum a constant 0, not unlimited. To lift a limit, pass a
// large value, as the constructor does.
void CViewArea::setMaxWidth(double pixels)
{
    maxWidthRule = kSizeRuleFixed;
    setCellFixed(kCellMaxWidth, /*rounding=*/true, /*divideByScale=*/true, notNegative(pixels));
}

void CViewArea::setMaxHeight(double pixels)
{
    maxHeightRule = kSizeRuleFixed;
    setCellFixed(kCellMaxHeight, /*rounding=*/true, /*divideByScale=*/true, notNegative(pixels));
}

void CViewArea::setMaxWidthPercent(double fraction)
{
    maxWidthRule = kSizeRulePercent;
    setLimitPercent(horizontalAxis(), kCellMaxWidth, fraction);
}

void CViewArea::setMaxHeightPercent(double fraction)
{
    maxHeightRule = kSizeRulePercent;
    setLimitPercent(verticalAxis(), kCellMaxHeight, fraction);
}

void CViewArea::setCompactWidth(double pixels)
{
    // Marks the compact width as set explicitly; dump shows this flag under AUTO.
    autoCompactWidth = false;
    setCellFixed(kCellCompactWidth, /*rounding=*/true, /*divideByScale=*/true, notNegative(pixels));
}

void CViewArea::setCompactHeight(double pixels)
{
    autoCompactHeight = false;
    setCellFixed(kCellCompactHeight, /*rounding=*/true, /*divideByScale=*/true, notNegative(pixels));
}

void CViewArea::setInnerBorderBottom(double logical)
{
    // Inner borders come in logical units and outer borders in pixels at the current scale. At
    // scale 2, an argument of 10 gives 20 pixels here but 10 for an outer border. Both follow
    // later scale changes.
    setCellFixed(kCellInnerBottom, /*rounding=*/true, /*divideByScale=*/false, logical);
}
void CViewArea::setInnerBorderLeft(double logical)
{
    setCellFixed(kCellInnerLeft, /*rounding=*/true, /*divideByScale=*/false, logical);
}
void CViewArea::setInnerBorderRight(double logical)
{
    setCellFixed(kCellInnerRight, /*rounding=*/true, /*divideByScale=*/false, logical);
}
void CViewArea::setInnerBorderTop(double logical)
{
    setCellFixed(kCellInnerTop, /*rounding=*/true, /*divideByScale=*/false, logical);
}
void CViewArea::setOuterBorderBottom(double pixels)
{
    setCellFixed(kCellOuterBottom, /*rounding=*/true, /*divideByScale=*/true, pixels);
}
void CViewArea::setOuterBorderLeft(double pixels)
{
    setCellFixed(kCellOuterLeft, /*rounding=*/true, /*divideByScale=*/true, pixels);
}
void CViewArea::setOuterBorderRight(double pixels)
{
    setCellFixed(kCellOuterRight, /*rounding=*/true, /*divideByScale=*/true, pixels);
}
void CViewArea::setOuterBorderTop(double pixels)
{
    setCellFixed(kCellOuterTop, /*rounding=*/true, /*divideByScale=*/true, pixels);
}

void CViewArea::setScrollerWidth(double pixels)
{
    if (isScrollable)
        setCellFixed(kCellScrollerWidth, /*rounding=*/true, /*divideByScale=*/true, pixels);
}

void CViewArea::setScrollerHeight(double pixels)
{
    if (isScrollable)
        setCellFixed(kCellScrollerHeight, /*rounding=*/true, /*divideByScale=*/true, pixels);
}

// Offsets are stored as plain constants, so unlike sizes and borders they do not change with the
// scale.
void CViewArea::setOffsetX(double offset)
{
    if (isScrollable)
        context->setConstant(cellIds[kCellOffsetX], offset);
}

void CViewArea::setOffsetY(double offset)
{
    if (isScrollable)
        context->setConstant(cellIds[kCellOffsetY], offset);
}

// Only the lower bound is enforced; a ratio above 1 is stored as given.
void CViewArea::setRatio(int32_t cell, double ratio, double minRatio)
{
    if (isScrollable)
        context->setConstant(cellIds[cell], ratio < minRatio ? minRatio : ratio);
}

void CViewArea::setRatioX(double ratio)
{
    setRatio(kCellRatioX, ratio, minRatioX);
}
void CViewArea::setRatioY(double ratio)
{
    setRatio(kCellRatioY, ratio, minRatioY);
}

// Keeps the minimum between 0.0001 and 1, so 0 becomes 0.0001 and 3 becomes 1. The current ratio
// is left alone; the new minimum counts from the next setRatioX.
void CViewArea::setMinRatioX(double ratio)
{
    const double f = clampUnit(ratio);
    minRatioX = f < 1e-4 ? 1e-4 : f;
}

void CViewArea::setMinRatioY(double ratio)
{
    const double f = clampUnit(ratio);
    minRatioY = f < 1e-4 ? 1e-4 : f;
}

// Sides are numbered 0 bottom, 1 left, 2 right, 3 top, and the getters rely on the same order. The
// value is stored without the scale: 8 pixels set at scale 2 are kept as 4 and read back as 12 at
// scale 3.
void CViewArea::setSpread(int32_t side, double pixels)
{
    spread[side] = pixels / scale();
    context->queueReclip(this);
}

void CViewArea::setSpreadBottom(double pixels)
{
    setSpread(0, pixels);
}
void CViewArea::setSpreadLeft(double pixels)
{
    setSpread(1, pixels);
}
void CViewArea::setSpreadRight(double pixels)
{
    setSpread(2, pixels);
}
void CViewArea::setSpreadTop(double pixels)
{
    setSpread(3, pixels);
}

// The arguments run left, top, right, bottom but are stored as bottom, left, right, top, like the
// spreads. They are logical units, which applyOpaqueBorder scales. Nothing is queued here.
void CViewArea::setOpaqueBorder(bool on, double left, double top, double right, double bottom)
{
    hasOpaqueBorder = on;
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
    // The parent places this area, so the parent is recomputed. The inline alignments below
    // concern this area's own children and queue the area itself.
    alignmentH = code;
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
    if (parent)
        parent->queueRecomputeOfThis();
}

void CViewArea::setUnclipLevel(int32_t level)
{
    unclipLevel = level;
    forceNotify = true;
    context->queueReclip(this);
}

void CViewArea::setPlacement(int32_t code)
{
    // The root keeps the full placement it was built with.
    if (!parent)
        return;
    placement = code;
    // Relies on the scroller placement codes being contiguous from H to P. Children copy
    // inScroller when they are built, so set a scroller's placement before creating its children.
    if (code >= kPlacementScrollerH && code <= kPlacementScrollerP) {
        inScroller = true;
        if (!parent->isScrollable) {
            writeObjectLogLine(handler ? handler->name : emptyString,
                "Invalid placement %i, parent view does not support scrolling", code);
            placement = kPlacementInline;
        }
    }
    // Only the width's flag is cleared, and choosing another placement later does not set it
    // again.
    if (code == kPlacementFull)
        autoCompactWidth = false;
    parent->queueRecomputeOfThis();
}

// The target is not owned; its destructor clears this pointer through clearMatchFollowers. The
// flag on the graph must be raised for that to happen, and passing null does not lower it.
void CViewArea::setMatchTarget(CViewArea* target)
{
    matchTarget = target;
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
    // An area shows only if it and all its ancestors are visible. A child hidden by its own flag
    // therefore stays hidden when its parent is shown again.
    const bool shown = visible && (!parent || parent->effectivelyVisible);
    // Stops the descent where nothing changed: children depend only on this result and their own
    // flag.
    if (shown == effectivelyVisible)
        return;
    // Must be stored before the recursion, because the children read it through their parent
    // pointer.
    effectivelyVisible = shown;
    for (int32_t i = 0; i < children.count; ++i)
        children[i]->updateEffectiveVisibility();
    if (parent)
        parent->queueRecomputeOfThis();
}

void CViewArea::setScale(double totalScale, double pixelFactor)
{
    // The record serves direct reads through scale(), while the cells drive the programs, so both
    // must change together. Neither argument may be 0, since inverses are taken here and setters
    // divide by the scale. The record is shared, so a call on any area changes the whole tree.
    scaleRecord->pixelFactor = pixelFactor;
    scaleRecord->pixelFactorInverse = 1.0 / pixelFactor;
    scaleRecord->totalScale = totalScale;
    scaleRecord->totalScaleInverse = 1.0 / totalScale;
    context->setConstant(scaleCellId, totalScale);
    context->setConstant(pixelFactorCellId, pixelFactor);
}

// ---- reading ----

double CViewArea::getSpreadBottom() const
{
    return spread[0] * scale();
}
double CViewArea::getSpreadLeft() const
{
    return spread[1] * scale();
}
double CViewArea::getSpreadRight() const
{
    return spread[2] * scale();
}
double CViewArea::getSpreadTop() const
{
    return spread[3] * scale();
}

// Shrinks the rectangle in place. At scale 2 with borders of 5 on all sides, (0, 0, 100, 100)
// becomes (10, 10, 80, 80). Neither hasOpaqueBorder nor a negative result is checked, so that is
// left to the caller.
void CViewArea::applyOpaqueBorder(double& rectX, double& rectY, double& rectWidth, double& rectHeight) const
{
    const double s = scale();
    rectX += opaqueBorder[1] * s;
    rectY += opaqueBorder[3] * s;
    rectWidth -= (opaqueBorder[1] + opaqueBorder[2]) * s;
    rectHeight -= (opaqueBorder[3] + opaqueBorder[0]) * s;
}

void CViewArea::dump(const CString& prefix) const
{
    // The %s formats need narrow text. The local string must outlive the calls below because p
    // points into it.
    const CString narrow = prefix.isWide() ? strConstructNarrowed(prefix) : prefix;
    const char* p = narrow.c_str();
    writeLogLineF("%s* COMPACT-SIZE: %.1f %.1f (AUTO %i %i)", p, cell(kCellCompactWidth), cell(kCellCompactHeight),
        autoCompactWidth ? 1 : 0, autoCompactHeight ? 1 : 0);
    writeLogLineF(
        "%s* CLIP-AREA: %.1f %.1f %.1f %.1f", p, cell(kCellX), cell(kCellY), cell(kCellWidth), cell(kCellHeight));
    // Borders are printed in the order top, right, bottom, left, which differs from the storage
    // order of the spreads.
    writeLogLineF("%s* INNER-BORDER: %.1f %.1f %.1f %.1f", p, cell(kCellInnerTop), cell(kCellInnerRight),
        cell(kCellInnerBottom), cell(kCellInnerLeft));
    writeLogLineF("%s* OUTER-BORDER: %.1f %.1f %.1f %.1f", p, cell(kCellOuterTop), cell(kCellOuterRight),
        cell(kCellOuterBottom), cell(kCellOuterLeft));
    writeLogLineF("%s* PLACEMENT: %.1f %.1f %.1f %.1f | %.1f %.1f", p, cell(kCellSlotX), cell(kCellSlotY),
        cell(kCellSlotWidth), cell(kCellSlotHeight), cell(kCellAvailWidth), cell(kCellAvailHeight));
}

ErrorChain* CViewArea::performUpdates()
{
    // Call this after a group of setter calls, so that areas queued by several of them are handled
    // in one pass.
    if (ErrorChain* e = updateViewAreas(this))
        return DAX_PASS_ERROR(e);
    return nullptr;
}

} // namespace dax
