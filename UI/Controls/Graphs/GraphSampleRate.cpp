/*
 * Draws up to two vertical lines, at half of each sample rate the monitor reports. Range changes,
 * rate changes and layout passes all set one dirty flag, and the next prepareContent then places
 * both lines through placeLine. drawContent only fills the regions placed there.
 */
#include "UI/Controls/Graphs/GraphSampleRate.h"

#include "UI/Params/MinMax.h"
#include "UI/Params/SampleRateMonitor.h"
#include "UI/View/ViewColorTable.h"

#include <cmath>

namespace dax {

void CGraphSampleRate::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetEvent(info, "min-max-freq-update", DAX_EVENT_THUNK(CGraphSampleRate, onMinMaxFreqUpdate));
    classInfoSetEvent(info, "sample-rate-update", DAX_EVENT_THUNK(CGraphSampleRate, onSampleRateUpdate));
}

CGraphSampleRate::~CGraphSampleRate() = default;

ErrorChain* CGraphSampleRate::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isDirty = true;
    sampleRateMonitor.init(this, emptyString, emptyString, nullptr, CString("sample-rate-monitor"));
    sampleRateMonitor.required = true;
    sampleRateMonitor.listen(CString("update"), CString("sample-rate-update"));
    if (colorTable)
        colorTable->setSlotName(0, getAttrString("sample-rate-color"));
    // prepareContent indexes entries 0 and 1 without checking the count, so both regions must
    // exist before the first frame.
    lineRegions.count = 0;
    lineRegions.append(addUpdateRegion());
    lineRegions.append(addUpdateRegion());
    return nullptr;
}

ErrorChain* CGraphSampleRate::initChilds()
{
    if (ErrorChain* e = CView::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    minMaxFreq.init(this, emptyString, emptyString, nullptr, CString("min-max-freq"));
    minMaxFreq.required = true;
    minMaxFreq.listen(CString("min-max-update"), CString("min-max-freq-update"));
    return nullptr;
}

ErrorChain* CGraphSampleRate::onMinMaxFreqUpdate()
{
    isDirty = true;
    redraw();
    return nullptr;
}

ErrorChain* CGraphSampleRate::onSampleRateUpdate()
{
    isDirty = true;
    redraw();
    return nullptr;
}

ErrorChain* CGraphSampleRate::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isDirty = true;
    return nullptr;
}

// Has three outcomes: the region is left as it was (no range, no usable frequency, or an empty
// range), cleared (frequency outside the range), or moved to the new column.
void CGraphSampleRate::placeLine(int32_t region, double freq)
{
    const CMinMax* range = minMaxFreq.resolve();
    // Written as a negated test so that a frequency that is not a number is turned away along with
    // zero and negative ones.
    if (!range || !(freq > 0.0))
        return;
    const double lo = range->min, hi = range->max;
    // Minimum and maximum equal within rounding leave no span to map the frequency over.
    if ((std::fabs(hi) + std::fabs(lo)) * 2.2204461e-16 >= std::fabs(lo - hi))
        return;
    if (freq < lo || freq > hi) {
        clearRegionRect(region);
        return;
    }
    // Relative to the view's left edge: a width of 401 and a fraction of 0.9 give column 360.
    const double x = viewPixel((lastAreaRect.width - 1.0) * range->valueToFraction(freq));
    setRegionRect(region, x, 0.0, 1.0, lastAreaRect.height);
}

bool CGraphSampleRate::prepareContent()
{
    if (isDirty) {
        isDirty = false;
        // The monitor was reported when it was bound; without it the lines
        // stay where they are.
        if (const CSampleRateMonitor* monitor = sampleRateMonitor.resolve()) {
            // A rate of 48000 marks 24000. A negative rate is passed on as -1, which placeLine
            // ignores, so the line keeps its place.
            placeLine(lineRegions[0], monitor->processSampleRate < 0.0 ? -1.0 : monitor->processSampleRate * 0.5);
            placeLine(lineRegions[1], monitor->hostSampleRate < 0.0 ? -1.0 : monitor->hostSampleRate * 0.5);
        }
    }
    lineColor = getSlotColor(0);
    return true;
}

void CGraphSampleRate::drawContent(RenderTile& tile)
{
    if (!lineColor)
        return;
    // Both regions are filled every time; a line out of range is hidden only by its cleared
    // rectangle.
    for (int32_t region : lineRegions)
        fillRegion(tile, region, *lineColor, 255);
}

} // namespace dax
