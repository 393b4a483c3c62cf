#include "UI/View/ChildPlacement.h"

#include "UI/View/ViewArea.h"

namespace dax {

namespace {

// The cells and fields of one axis of the layout.
struct LayoutAxis {
    int32_t pos;
    int32_t size;
    int32_t outerStart;
    int32_t outerEnd;
    int32_t slotPos;
    int32_t slotSize;
    int32_t compact;
    int32_t innerStart;
    int32_t innerEnd;
    int32_t CViewArea::*alignment;
    int32_t CViewArea::*sizeRule;
};

const LayoutAxis kAxisX = {
    .pos = kCellX,
    .size = kCellWidth,
    .outerStart = kCellOuterLeft,
    .outerEnd = kCellOuterRight,
    .slotPos = kCellSlotX,
    .slotSize = kCellSlotWidth,
    .compact = kCellCompactWidth,
    .innerStart = kCellInnerLeft,
    .innerEnd = kCellInnerRight,
    .alignment = &CViewArea::alignmentH,
    .sizeRule = &CViewArea::widthRule,
};
const LayoutAxis kAxisY = {
    .pos = kCellY,
    .size = kCellHeight,
    .outerStart = kCellOuterTop,
    .outerEnd = kCellOuterBottom,
    .slotPos = kCellSlotY,
    .slotSize = kCellSlotHeight,
    .compact = kCellCompactHeight,
    .innerStart = kCellInnerTop,
    .innerEnd = kCellInnerBottom,
    .alignment = &CViewArea::alignmentV,
    .sizeRule = &CViewArea::heightRule,
};

int32_t idOf(const CViewArea* area, int32_t index)
{
    return area->cellIds[index];
}

bool isDocked(int32_t placement)
{
    return placement >= kPlacementFull && placement <= kPlacementRight;
}
bool isPlaced(int32_t placement)
{
    return placement >= kPlacementInline && placement <= kPlacementRight;
}
bool isOverlay(int32_t placement)
{
    return placement >= kPlacementOverlay && placement <= kPlacementScrollerP;
}
bool isVisibleInline(const CViewArea* c)
{
    return c->effectivelyVisible && c->placement == kPlacementInline;
}
// Rules that make a size depend on the parent, so it must not feed back
// into the parent's own size.
bool dependsOnParent(int32_t rule)
{
    return rule == kSizeRuleBalanced || rule == kSizeRulePercent;
}
// Top and bottom dock along one axis, left and right along the other.
bool docksVertically(int32_t placement)
{
    return placement == kPlacementTop || placement == kPlacementBottom;
}

// Installs the builder's program on a cell and empties the builder.
void bind(PlacementProgramBuilder& b, int32_t cellId, CPlacementGraph& graph)
{
    graph.setProgram(cellId, b.program);
    b.clear();
}

void bindCopy(PlacementProgramBuilder& b, int32_t cellId, int32_t sourceId, CPlacementGraph& graph)
{
    b.cell(sourceId);
    bind(b, cellId, graph);
}

void takeProgram(PlacementProgramBuilder& b, PlacementProgram& into)
{
    copyPlacementProgram(into, b.program);
    b.clear();
}

// Pushes size + outer start + outer end of a child on one axis.
void pushExtent(PlacementProgramBuilder& b, const CViewArea* c, const LayoutAxis& axis)
{
    b.cell(idOf(c, axis.size)).cell(idOf(c, axis.outerStart)).op(opAdd);
    b.cell(idOf(c, axis.outerEnd)).op(opAdd);
}

// Adds the part of (room - the child's extent) that an alignment asks for:
// nothing at the start, half in the centre, all of it at the end. room must
// already be on the stack below the value it is added to.
void addAlignedShare(
    PlacementProgramBuilder& b, const CViewArea* c, const LayoutAxis& axis, int32_t alignment, int32_t roomCell)
{
    if (alignment < 0)
        return;
    b.cell(roomCell);
    pushExtent(b, c, axis);
    b.op(opSub);
    if (alignment == 0)
        b.op(opHalf);
    b.op(opAdd);
}

// position = round(slot start + outer start border + aligned share of the slot).
void bindAlignedPosition(PlacementProgramBuilder& b, CViewArea* c, const LayoutAxis& axis, int32_t alignment)
{
    b.cell(idOf(c, axis.slotPos)).cell(idOf(c, axis.outerStart)).op(opAdd);
    addAlignedShare(b, c, axis, alignment, idOf(c, axis.slotSize));
    b.op(opRound);
    bind(b, idOf(c, axis.pos), *c->context);
}

// A child docked at the end of its slot: its rounded extent is taken off
// the slot size.
void bindDockedAtEnd(PlacementProgramBuilder& b, CViewArea* c, const LayoutAxis& axis)
{
    b.cell(idOf(c, axis.slotPos)).cell(idOf(c, axis.outerStart)).op(opAdd);
    b.cell(idOf(c, axis.slotSize));
    pushExtent(b, c, axis);
    b.op(opRound).op(opSub).op(opAdd).op(opRound);
    bind(b, idOf(c, axis.pos), *c->context);
}

// What a docked child leaves of the rectangle, read from its slot cells.
void shrinkRemaining(PlacementProgramBuilder& b, const CViewArea* c, RemainingRect& r)
{
    const int32_t p = c->placement;
    // Start coordinate: after the child for top and left.
    b.cell(idOf(c, kCellSlotX));
    if (p == kPlacementLeft) {
        pushExtent(b, c, kAxisX);
        b.op(opAdd);
    }
    takeProgram(b, r.x);
    b.cell(idOf(c, kCellSlotY));
    if (p == kPlacementTop) {
        pushExtent(b, c, kAxisY);
        b.op(opAdd);
    }
    takeProgram(b, r.y);
    b.cell(idOf(c, kCellSlotWidth));
    if (p == kPlacementLeft || p == kPlacementRight) {
        pushExtent(b, c, kAxisX);
        b.op(opSub);
    }
    takeProgram(b, r.width);
    b.cell(idOf(c, kCellSlotHeight));
    if (p == kPlacementTop || p == kPlacementBottom) {
        pushExtent(b, c, kAxisY);
        b.op(opSub);
    }
    takeProgram(b, r.height);
}

// Pushes the sum of one cell of every inline row.
void sumInlineRowExtents(PlacementProgramBuilder& b, const CViewArea* a, int32_t InlineRowRecord::*extent)
{
    for (int32_t k = 0; k < a->inlineRows.count; ++k) {
        b.cell(a->inlineRows[k].*extent);
        if (k > 0)
            b.op(opAdd);
    }
}

// Pushes the largest of one cell of every inline row.
void maxInlineRowExtents(PlacementProgramBuilder& b, const CViewArea* a, int32_t InlineRowRecord::*extent)
{
    for (const InlineRowRecord& row : a->inlineRows)
        b.cell(row.*extent);
    appendMaxN(b, a->inlineRows.count);
}

// Pushes the cross start of the first row: the rows form one block, aligned
// as a whole inside what the docked children left.
void alignInlineRowsCross(PlacementProgramBuilder& b, const CViewArea* a, const PlacementProgram& crossStart,
    const PlacementProgram& crossSize, int32_t crossAlignment)
{
    b.append(crossStart);
    if (crossAlignment < 0)
        return;
    b.append(crossSize);
    sumInlineRowExtents(b, a, &InlineRowRecord::crossExtent);
    b.op(opSub);
    if (crossAlignment == 0)
        b.op(opHalf).op(opRound);
    b.op(opAdd);
}

// Pushes a child's share of its parent's compact size on one axis, or
// nothing when its size follows the parent; returns whether it pushed.
bool pushCompactContribution(PlacementProgramBuilder& b, const CViewArea* c, const LayoutAxis& axis)
{
    const int32_t rule = c->*axis.sizeRule;
    if (dependsOnParent(rule))
        return false;
    if (rule == kSizeRuleCompactPercent || rule == kSizeRuleFull) {
        b.cell(idOf(c, axis.compact)).cell(idOf(c, axis.innerStart)).op(opAdd);
        b.cell(idOf(c, axis.innerEnd)).op(opAdd);
    } else {
        b.cell(idOf(c, axis.size));
    }
    b.cell(idOf(c, axis.outerStart)).op(opAdd).cell(idOf(c, axis.outerEnd)).op(opAdd);
    return true;
}

// The compact size on one axis. The children placed across that axis
// (full and the two sides along it) add up, the others give a maximum.
void computeAutoCompact(CViewArea* a, const LayoutAxis& axis, int32_t compactCell)
{
    CPlacementGraph& graph = *a->context;
    const int32_t target = idOf(a, compactCell);
    if (a->children.count == 0) {
        graph.setConstant(target, 0.0);
        return;
    }
    const bool horizontal = &axis == &kAxisX;
    // Rows run along the width unless the area is inline-vertical.
    const bool rowsAlongAxis = horizontal != a->isInlineVertical;
    const int32_t summed1 = horizontal ? kPlacementLeft : kPlacementTop;
    const int32_t summed2 = horizontal ? kPlacementRight : kPlacementBottom;

    PlacementProgramBuilder b(graph);
    int32_t sumTerms = 0;
    const int32_t rows = a->inlineRows.count;
    if (rows > 0) {
        if (rowsAlongAxis) {
            maxInlineRowExtents(b, a, &InlineRowRecord::mainFixedExtent);
        } else {
            sumInlineRowExtents(b, a, &InlineRowRecord::crossFixedExtent);
        }
        sumTerms = 1;
    }
    // Without rows the last docked child counts in the sum whatever its side.
    const CViewArea* lastDocked = nullptr;
    if (rows == 0)
        for (const CViewArea* c : a->children)
            if (c->effectivelyVisible && isDocked(c->placement))
                lastDocked = c;
    for (const CViewArea* c : a->children) {
        if (!c->effectivelyVisible)
            continue;
        const int32_t p = c->placement;
        const bool summed = p == kPlacementFull || p == summed1 || p == summed2 || c == lastDocked;
        if (summed && pushCompactContribution(b, c, axis)) {
            if (sumTerms > 0)
                b.op(opAdd);
            ++sumTerms;
        }
    }
    int32_t maxTerms = sumTerms > 0 ? 1 : 0;
    for (const CViewArea* c : a->children) {
        const int32_t p = c->placement;
        if (c->effectivelyVisible && isDocked(p) && p != kPlacementFull && p != summed1 && p != summed2 &&
            pushCompactContribution(b, c, axis))
            ++maxTerms;
    }
    appendMaxN(b, maxTerms);
    bind(b, target, graph);
}

void buildInlineRow(CViewArea* a, int32_t first, int32_t last)
{
    CPlacementGraph& graph = *a->context;
    const LayoutAxis& main = a->isInlineVertical ? kAxisY : kAxisX;
    const LayoutAxis& cross = a->isInlineVertical ? kAxisX : kAxisY;
    InlineRowRecord row {first, last, -1, -1, -1, -1};
    row.mainExtent = graph.allocCell(a);
    row.crossExtent = graph.allocCell(a);
    row.mainFixedExtent = graph.allocCell(a);
    row.crossFixedExtent = graph.allocCell(a);

    PlacementProgramBuilder b(graph);
    int32_t terms = 0;
    for (int32_t i = first; i <= last; ++i) {
        const CViewArea* c = a->children[i];
        if (!isVisibleInline(c))
            continue;
        pushExtent(b, c, main);
        if (terms++ > 0)
            b.op(opAdd);
    }
    bind(b, row.mainExtent, graph);

    terms = 0;
    for (int32_t i = first; i <= last; ++i) {
        const CViewArea* c = a->children[i];
        if (!isVisibleInline(c) || dependsOnParent(c->*main.sizeRule))
            continue;
        pushExtent(b, c, main);
        if (terms++ > 0)
            b.op(opAdd);
    }
    if (terms > 0)
        bind(b, row.mainFixedExtent, graph);

    terms = 0;
    for (int32_t i = first; i <= last; ++i) {
        const CViewArea* c = a->children[i];
        if (!isVisibleInline(c))
            continue;
        pushExtent(b, c, cross);
        ++terms;
    }
    appendMaxN(b, terms);
    bind(b, row.crossExtent, graph);

    terms = 0;
    for (int32_t i = first; i <= last; ++i) {
        const CViewArea* c = a->children[i];
        if (!isVisibleInline(c) || dependsOnParent(c->*cross.sizeRule))
            continue;
        pushExtent(b, c, cross);
        ++terms;
    }
    if (terms > 0) {
        appendMaxN(b, terms);
        bind(b, row.crossFixedExtent, graph);
    }
    b.clear();
    a->inlineRows.append(row);
}

} // namespace

void appendMaxN(PlacementProgramBuilder& b, int32_t count)
{
    b.constant(double(count)).op(opMaxN);
}

void buildInlineRows(CViewArea* a)
{
    a->releaseInlineRows();
    bool newRow = true;
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < a->children.count; ++i) {
        const CViewArea* c = a->children[i];
        if (c->placement != kPlacementInline)
            continue;
        // A hidden child still breaks the row it asks to end.
        if (c->isNewInlineRow)
            newRow = true;
        if (!c->effectivelyVisible)
            continue;
        if (newRow) {
            if (first >= 0)
                buildInlineRow(a, first, last);
            first = i;
            newRow = false;
        }
        last = i;
    }
    if (first >= 0)
        buildInlineRow(a, first, last);
}

void computeAutoCompactWidth(CViewArea* a)
{
    computeAutoCompact(a, kAxisX, kCellCompactWidth);
}
void computeAutoCompactHeight(CViewArea* a)
{
    computeAutoCompact(a, kAxisY, kCellCompactHeight);
}

int32_t countPlacedChildren(const CViewArea* a)
{
    int32_t n = 0;
    for (const CViewArea* c : a->children)
        if (c->effectivelyVisible && isPlaced(c->placement))
            ++n;
    return n;
}

void buildContentPrograms(CViewArea* a, bool withInnerBorders)
{
    PlacementProgramBuilder b(*a->context);
    const LayoutAxis* axes[2] = {&kAxisX, &kAxisY};
    for (int32_t k = 0; k < 2; ++k) {
        const LayoutAxis& axis = *axes[k];
        const int32_t offset = k == 0 ? kCellOffsetX : kCellOffsetY;
        const int32_t ratio = k == 0 ? kCellRatioX : kCellRatioY;
        const int32_t scroller = k == 0 ? kCellScrollerWidth : kCellScrollerHeight;
        // Position: the scrolled content starts offset x content size before
        // the area.
        b.cell(idOf(a, axis.pos));
        if (a->isScrollable) {
            b.cell(idOf(a, offset)).cell(idOf(a, axis.size)).cell(idOf(a, scroller)).op(opSub);
            b.cell(idOf(a, ratio)).op(opDiv).op(opMul).op(opSub);
        }
        if (withInnerBorders)
            b.cell(idOf(a, axis.innerStart)).op(opAdd);
        if (!a->isScrollable)
            b.op(opRound);
        takeProgram(b, a->contentPrograms[k]);
        // Size: the content is (size - scroller) / ratio.
        b.cell(idOf(a, axis.size));
        if (a->isScrollable)
            b.cell(idOf(a, scroller)).op(opSub).cell(idOf(a, ratio)).op(opDiv);
        if (withInnerBorders)
            b.cell(idOf(a, axis.innerStart)).op(opSub).cell(idOf(a, axis.innerEnd)).op(opSub);
        if (!a->isScrollable)
            b.op(opRound);
        takeProgram(b, a->contentPrograms[k + 2]);
    }
}

void detachChildPlacement(CViewArea* a)
{
    static constexpr int32_t kPlacementCells[] = {
        kCellX, kCellY, kCellSlotX, kCellSlotY, kCellSlotWidth, kCellSlotHeight, kCellAvailWidth, kCellAvailHeight};
    for (CViewArea* c : a->children) {
        for (int32_t index : kPlacementCells)
            a->context->clearProgram(idOf(c, index));
        a->context->queueReclip(c);
    }
}

void placeDockedChildren(CViewArea* a, RemainingRect& r)
{
    CPlacementGraph& graph = *a->context;
    PlacementProgramBuilder b(graph);
    const CViewArea* previous = nullptr; // the docked child just before
    const CViewArea* lastSide = nullptr; // the last child docked at a side
    for (CViewArea* c : a->children) {
        const int32_t p = c->placement;
        if (!c->effectivelyVisible || !isDocked(p))
            continue;
        b.append(r.x);
        bind(b, idOf(c, kCellSlotX), graph);
        b.append(r.y);
        bind(b, idOf(c, kCellSlotY), graph);
        b.append(r.width);
        bind(b, idOf(c, kCellSlotWidth), graph);
        b.append(r.height);
        bind(b, idOf(c, kCellSlotHeight), graph);

        // Consecutive side children of one kind share what the first of them
        // was offered, so balanced and percent sizes divide the same room.
        const bool shares = p != kPlacementFull && lastSide &&
            docksVertically(p) == docksVertically(lastSide->placement) && c->widthRule == lastSide->widthRule &&
            c->heightRule == lastSide->heightRule;
        if (shares) {
            bindCopy(b, idOf(c, kCellAvailWidth), idOf(previous, kCellAvailWidth), graph);
            bindCopy(b, idOf(c, kCellAvailHeight), idOf(previous, kCellAvailHeight), graph);
        } else {
            bindCopy(b, idOf(c, kCellAvailWidth), idOf(c, kCellSlotWidth), graph);
            bindCopy(b, idOf(c, kCellAvailHeight), idOf(c, kCellSlotHeight), graph);
        }

        switch (p) {
        case kPlacementTop:
            bindAlignedPosition(b, c, kAxisY, -1);
            bindAlignedPosition(b, c, kAxisX, c->alignmentH);
            break;
        case kPlacementBottom:
            bindDockedAtEnd(b, c, kAxisY);
            bindAlignedPosition(b, c, kAxisX, c->alignmentH);
            break;
        case kPlacementLeft:
            bindAlignedPosition(b, c, kAxisX, -1);
            bindAlignedPosition(b, c, kAxisY, c->alignmentV);
            break;
        case kPlacementRight:
            bindDockedAtEnd(b, c, kAxisX);
            bindAlignedPosition(b, c, kAxisY, c->alignmentV);
            break;
        default: // full
            bindAlignedPosition(b, c, kAxisX, c->alignmentH);
            bindAlignedPosition(b, c, kAxisY, c->alignmentV);
            break;
        }
        shrinkRemaining(b, c, r);
        previous = c;
        if (p != kPlacementFull)
            lastSide = c;
    }
}

void placeInlineChildren(CViewArea* a, const RemainingRect& r)
{
    const int32_t rows = a->inlineRows.count;
    if (rows == 0)
        return;
    CPlacementGraph& graph = *a->context;
    PlacementProgramBuilder b(graph);
    const bool columns = a->isInlineVertical;
    const LayoutAxis& main = columns ? kAxisY : kAxisX;
    const LayoutAxis& cross = columns ? kAxisX : kAxisY;
    const int32_t mainAlignment = columns ? a->inlineAlignmentV : a->inlineAlignmentH;
    const int32_t crossAlignment = columns ? a->inlineAlignmentH : a->inlineAlignmentV;
    const PlacementProgram& mainStart = columns ? r.y : r.x;
    const PlacementProgram& mainSize = columns ? r.height : r.width;
    const PlacementProgram& crossStart = columns ? r.x : r.y;
    const PlacementProgram& crossSize = columns ? r.width : r.height;

    const CViewArea* first0 = a->children[a->inlineRows[0].firstChild];
    const CViewArea* previousFirst = nullptr;
    for (int32_t k = 0; k < rows; ++k) {
        const InlineRowRecord& row = a->inlineRows[k];
        CViewArea* first = a->children[row.firstChild];

        // The slot of the row's first child: R along the main axis, the
        // row's band across it. The block of rows is aligned as a whole.
        if (k == 0) {
            b.append(mainStart);
            bind(b, idOf(first, main.slotPos), graph);
            b.append(mainSize);
            bind(b, idOf(first, main.slotSize), graph);
            alignInlineRowsCross(b, a, crossStart, crossSize, crossAlignment);
            bind(b, idOf(first, cross.slotPos), graph);
            b.append(crossSize);
            bind(b, idOf(first, cross.slotSize), graph);
        } else {
            const int32_t previousExtent = a->inlineRows[k - 1].crossExtent;
            bindCopy(b, idOf(first, main.slotPos), idOf(first0, main.slotPos), graph);
            bindCopy(b, idOf(first, main.slotSize), idOf(first0, main.slotSize), graph);
            b.cell(idOf(previousFirst, cross.slotPos)).cell(previousExtent).op(opAdd);
            bind(b, idOf(first, cross.slotPos), graph);
            b.cell(idOf(previousFirst, cross.slotSize)).cell(previousExtent).op(opSub);
            bind(b, idOf(first, cross.slotSize), graph);
        }

        const CViewArea* previous = nullptr;
        for (int32_t i = row.firstChild; i <= row.lastChild; ++i) {
            CViewArea* c = a->children[i];
            if (!isVisibleInline(c))
                continue;
            if (c != first)
                for (int32_t slot = kCellSlotX; slot <= kCellSlotHeight; ++slot)
                    bindCopy(b, idOf(c, slot), idOf(first, slot), graph);
            bindCopy(b, idOf(c, kCellAvailWidth), idOf(first0, kCellSlotWidth), graph);
            bindCopy(b, idOf(c, kCellAvailHeight), idOf(first0, kCellSlotHeight), graph);

            // Main axis: the first child after the row's aligned start, each
            // further one after its predecessor.
            if (!previous) {
                b.cell(idOf(c, main.slotPos));
                if (mainAlignment >= 0) {
                    b.cell(idOf(c, main.slotSize)).cell(row.mainExtent).op(opSub);
                    if (mainAlignment == 0)
                        b.op(opHalf);
                    b.op(opAdd);
                }
            } else {
                b.cell(idOf(previous, main.pos)).cell(idOf(previous, main.size)).op(opAdd);
                b.cell(idOf(previous, main.outerEnd)).op(opAdd);
            }
            b.cell(idOf(c, main.outerStart)).op(opAdd).op(opRound);
            bind(b, idOf(c, main.pos), graph);

            // Cross axis: inside the row's band by the child's own alignment.
            b.cell(idOf(c, cross.slotPos)).cell(idOf(c, cross.outerStart)).op(opAdd);
            addAlignedShare(b, c, cross, c->*cross.alignment, row.crossExtent);
            b.op(opRound);
            bind(b, idOf(c, cross.pos), graph);
            previous = c;
        }
        previousFirst = first;
    }
}

void placeOverlayChildren(CViewArea* a)
{
    CPlacementGraph& graph = *a->context;
    PlacementProgramBuilder b(graph);
    const CViewArea* root = a->root;
    // The scroller bands exist only on scrollable areas; elsewhere a scroller
    // placement has already been turned into inline.
    const int32_t scrollerWidth = a->isScrollable ? idOf(a, kCellScrollerWidth) : -1;
    const int32_t scrollerHeight = a->isScrollable ? idOf(a, kCellScrollerHeight) : -1;
    for (CViewArea* c : a->children) {
        const int32_t p = c->placement;
        if (!c->effectivelyVisible || !isOverlay(p))
            continue;
        // Slot.
        for (int32_t k = 0; k < 4; ++k) {
            if (p == kPlacementOverlay) {
                b.append(a->contentPrograms[k]);
            } else if (p == kPlacementWindowOverlay || p == kPlacementMatch) {
                b.cell(idOf(root, kCellX + k));
            } else {
                b.cell(idOf(a, kCellX + k));
                if (k == 2 && p == kPlacementScrollerH && scrollerWidth >= 0)
                    b.cell(scrollerWidth).op(opSub);
                if (k == 3 && p == kPlacementScrollerV && scrollerHeight >= 0)
                    b.cell(scrollerHeight).op(opSub);
            }
            bind(b, idOf(c, kCellSlotX + k), graph);
        }
        bindCopy(b, idOf(c, kCellAvailWidth), idOf(c, kCellSlotWidth), graph);
        bindCopy(b, idOf(c, kCellAvailHeight), idOf(c, kCellSlotHeight), graph);

        // Position.
        switch (p) {
        case kPlacementOverlay:
        case kPlacementWindowOverlay:
            b.cell(idOf(c, kCellSlotX)).cell(idOf(c, kCellOuterLeft)).op(opAdd);
            bind(b, idOf(c, kCellX), graph);
            b.cell(idOf(c, kCellSlotY)).cell(idOf(c, kCellOuterTop)).op(opAdd);
            bind(b, idOf(c, kCellY), graph);
            break;
        case kPlacementMatch:
            if (const CViewArea* m = c->matchTarget)
                for (int32_t k = 0; k < 4; ++k)
                    bindCopy(b, idOf(c, kCellX + k), idOf(m, kCellX + k), graph);
            break;
        default: {
            // Scrollers sit on the right edge, the bottom edge or the corner.
            const bool right = p == kPlacementScrollerV || p == kPlacementScrollerP;
            const bool bottom = p == kPlacementScrollerH || p == kPlacementScrollerP;
            b.cell(idOf(c, kCellSlotX));
            if (right)
                b.cell(idOf(c, kCellSlotWidth)).op(opAdd).cell(idOf(c, kCellWidth)).op(opSub);
            bind(b, idOf(c, kCellX), graph);
            b.cell(idOf(c, kCellSlotY));
            if (bottom)
                b.cell(idOf(c, kCellSlotHeight)).op(opAdd).cell(idOf(c, kCellHeight)).op(opSub);
            bind(b, idOf(c, kCellY), graph);
            break;
        }
        }
    }
}

void computeViewArea(CViewArea* a)
{
    CPlacementGraph& graph = *a->context;
    buildInlineRows(a);
    if (a->autoCompactWidth)
        computeAutoCompactWidth(a);
    if (a->autoCompactHeight)
        computeAutoCompactHeight(a);
    graph.setConstant(idOf(a, kCellPlacedCount), double(countPlacedChildren(a)));

    buildContentPrograms(a, /*withInnerBorders=*/true);
    RemainingRect r;
    copyPlacementProgram(r.x, a->contentPrograms[0]);
    copyPlacementProgram(r.y, a->contentPrograms[1]);
    copyPlacementProgram(r.width, a->contentPrograms[2]);
    copyPlacementProgram(r.height, a->contentPrograms[3]);

    detachChildPlacement(a);
    placeDockedChildren(a, r);
    placeInlineChildren(a, r);
    buildContentPrograms(a, /*withInnerBorders=*/false);
    placeOverlayChildren(a);
}

} // namespace dax
