/*
 * Draws a grid of vertical frequency lines and horizontal gain lines. The work has two stages,
 * each behind its own dirty flag: buildLinePositions turns rulers or ranges into pixel positions,
 * and placeLineRegions turns those into update regions. Change events mark the positions, layout
 * passes mark the regions, and prepareContent runs the stages that are due before drawContent
 * fills the placed regions.
 */
#include "UI/Controls/Graphs/GraphLogLines.h"

#include "UI/Controls/Meters/Ruler.h"
#include "UI/Params/MinMax.h"
#include "UI/View/ViewColorTable.h"
#include "Core/Text/NumberText.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

// Scaled by the value under test, so |g| <= kEps * |g| holds only for zero, not for small values.
constexpr double kEps = 2.2204461e-16;
// Lines closer than this to a border stand on it.
constexpr double kBorderSlack = 1.1;

} // namespace

void CGraphLogLines::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetEvent(info, "lines-update", DAX_EVENT_THUNK(CGraphLogLines, onLinesUpdate));
}

CGraphLogLines::~CGraphLogLines() = default;

ErrorChain* CGraphLogLines::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    gainStep = getAttrDouble("gain-step");
    isHideBorderlines = getAttrBool("is-hide-borderlines");
    isRegionsDirty = true;
    isPositionsDirty = true;
    if (colorTable)
        colorTable->setSlotName(0, getAttrString("line-color"));
    return nullptr;
}

ErrorChain* CGraphLogLines::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // All four targets raise the same event, so a change on one axis rebuilds the positions of
    // both.
    const CString update("lines-update");
    minMaxFreq.init(this, emptyString, emptyString, nullptr, CString("min-max-freq"));
    minMaxFreq.listen(CString("min-max-update"), update);
    minMaxGain.init(this, emptyString, emptyString, nullptr, CString("min-max-gain"));
    minMaxGain.listen(CString("min-max-update"), update);
    rulerFreq.init(this, emptyString, emptyString, nullptr, CString("ruler-freq"));
    rulerFreq.listen(CString("hairlines-update"), update);
    rulerGain.init(this, emptyString, emptyString, nullptr, CString("ruler-gain"));
    rulerGain.listen(CString("hairlines-update"), update);
    return nullptr;
}

ErrorChain* CGraphLogLines::onLinesUpdate()
{
    isPositionsDirty = true;
    redraw();
    return nullptr;
}

ErrorChain* CGraphLogLines::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isRegionsDirty = true;
    return nullptr;
}

void CGraphLogLines::buildLinePositions()
{
    // The range branches below append, so without this reset old lines would stay in the lists.
    verticalPositions.count = 0;
    horizontalPositions.count = 0;
    const ViewRect& p = lastAreaRect;
    if (CRuler* ruler = rulerFreq.resolve()) {
        ruler->getHairlinePositions(verticalPositions);
    } else if (const CMinMax* range = minMaxFreq.resolve()) {
        verticalPositions.append(p.x);
        // The last pixel column: a view at 100 that is 401 wide has its borders at 100 and 500,
        // and a fraction of 0.5 lands on 300.
        verticalPositions.append(p.x + p.width - 1.0);
        double decade = 1.0;
        for (int32_t k = 0; k <= 4; ++k, decade *= 10.0) {
            for (int32_t d = 1; d <= 9; ++d) {
                const double g = range->valueToFraction(d * decade);
                // The borders are there already.
                if (std::fabs(g) <= kEps * std::fabs(g) || std::fabs(g - 1.0) <= kEps * std::fabs(g) + kEps)
                    continue;
                verticalPositions.append(p.x + g * (p.width - 1.0));
            }
        }
    }
    if (CRuler* ruler = rulerGain.resolve()) {
        ruler->getHairlinePositions(horizontalPositions);
    } else if (const CMinMax* range = minMaxGain.resolve();
               range && std::fabs(gainStep) > kEps * std::fabs(gainStep)) {
        // A range shorter than half a step has no lines; more lines than
        // rows would only paint the view over.
        const int64_t rows = std::max<int64_t>(int64_t(p.height) - 1, 0);
        // In a tall enough view, a range of -18 to 18 with step 6 gives n = 6, so seven lines
        // including both borders. The lines split the height evenly: step 24 gives 1.5, rounded to
        // 2, so they stand 18 apart, not 24. A negative n adds no lines.
        const int64_t n = std::min(roundHalfAwayToInt64((range->max - range->min) / gainStep), rows);
        for (int64_t j = 0; n > 0 && j <= n; ++j)
            horizontalPositions.append(p.y + double(j) * (p.height - 1.0) / double(n));
    }
    isRegionsDirty = true;
}

void CGraphLogLines::placeLineRegions()
{
    placedRegions.count = 0;
    const int32_t total = verticalPositions.count + horizontalPositions.count;
    // When fewer lines are needed, surplus regions stay in this list but out of placedRegions, the
    // one drawContent reads.
    while (lineRegions.count < total)
        lineRegions.append(addUpdateRegion());
    const ViewRect& p = lastAreaRect;
    const double bx = isHideBorderlines ? p.width - 1.0 : 0.0;
    const double by = isHideBorderlines ? p.height - 1.0 : 0.0;
    const int32_t px = viewPixel(p.x), py = viewPixel(p.y);
    // Vertical lines come first: with 3 vertical and 2 horizontal ones, i = 3 is
    // horizontalPositions[0].
    for (int32_t i = 0; i < total; ++i) {
        const bool vertical = i < verticalPositions.count;
        const double v = vertical ? double(viewPixel(verticalPositions[i]) - px)
                                  : double(viewPixel(horizontalPositions[i - verticalPositions.count]) - py);
        const double border = vertical ? bx : by;
        // In a view 401 wide the far border is 400, so lines at 0, 1, 399 and 400 are dropped
        // while 2 and 398 stay.
        if (isHideBorderlines && (std::fabs(v) < kBorderSlack || std::fabs(v - border) < kBorderSlack))
            continue;
        const int32_t region = lineRegions[i];
        if (vertical)
            setRegionRect(region, v, 0.0, 1.0, p.height);
        else
            setRegionRect(region, 0.0, v, p.width, 1.0);
        placedRegions.append(region);
    }
}

bool CGraphLogLines::prepareContent()
{
    // Must come before the regions test: buildLinePositions sets isRegionsDirty, so new positions
    // are placed in this same call.
    if (isPositionsDirty) {
        isPositionsDirty = false;
        buildLinePositions();
    }
    if (isRegionsDirty) {
        isRegionsDirty = false;
        placeLineRegions();
    }
    // Fetched on every call, outside both flags, so a changed slot colour needs no rebuilt lines.
    lineColor = getSlotColor(0);
    return placedRegions.count > 0;
}

void CGraphLogLines::drawContent(RenderTile& tile)
{
    if (!lineColor)
        return;
    for (int32_t region : placedRegions)
        fillRegion(tile, region, *lineColor, 255);
}

} // namespace dax
