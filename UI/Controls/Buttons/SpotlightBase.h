#pragma once
// CSpotlightBase ("ui:spotlight-base"): a decorative overlay that tints its
// area towards its colour (the view's "color") with a soft circular
// fall-off: the colour itself at the centre, about 10.5 % of the way at one
// radius, a faint tail beyond 1.76 radii. The fall-off is a table of 101
// weights over the squared distance, rebuilt only when the peak weight
// (colour opacity x "brightness" x draw opacity, held to 0..1, in 1/32768)
// changes; every pixel interpolates it and blends its colour bytes towards
// the light's, truncating.
//
// The centre ("center-x", "center-y" plus "offset-x", "offset-y") and the
// "radius" are lengths: "N%" of a reference (the window's root view for the
// centre with "use-window-size-center", else the spotlight itself; the
// view's position for the offsets; its larger side for the radius) or
// layout units at the window's scale. They are read again after every area
// change. A radius not above 0, or no colour, draws nothing.
//
// Ownership: plain values; the colour belongs to the palette. Threads:
// init, area updates and prepareContent on the user-interface thread;
// drawContent on render threads, several tiles at once, reading only what
// prepareContent prepared.
#include "UI/View/View.h"

namespace dax {

class CSpotlightBase : public CView {
public:
    static constexpr int32_t kTableSize = 101;
    // Pixels weighed per call of the row blend.
    static constexpr int32_t kChunk = 64;

    CSpotlightBase() = default;

    ErrorChain* init() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;

    // The centre (view-local pixels) and the radius from the attributes.
    virtual void computeGeometry();
    // The falloff table for a peak weight.
    void buildTable(double peak);
    // The weight (0 .. 32768) at v, the squared distance in table steps.
    int32_t weightAt(double v) const;

    double falloffTable[kTableSize] = {};
    double brightness = 0.0;
    double centreX = 0.5, centreY = 0.5;
    bool isGeometryDirty = true;
    double radius = 0.0;
    bool useWindowSizeCenter = false;
    double peakWeight = -1.0;

    // Prepared for the frame: whether there is light to draw, the centre in
    // window pixels, the squared-distance factor and the light's colour
    // bytes.
    bool isLit = false;
    double frameCentreX = 0.0, frameCentreY = 0.0;
    double distanceFactor = 0.0;
    uint32_t lightBytes = 0xFFFFFFFFu;

private:
    double length(const char* name, double reference) const;
};

} // namespace dax
