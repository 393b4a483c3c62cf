#pragma once
// CGradientBase ("ui:gradient-base"): a vertical gradient of three stops
// (top, centre, bottom) over the view's area. In RGB mode ("is-rgb-mode")
// every row is painted in its colour, blended between the stops'
// "color-top", "color-center", "color-bottom" (0xRRGGBB). Otherwise, as the
// product uses it over panels, every row multiplies what lies below it by a
// factor between "mult-top", "mult-center" and "mult-bottom", weighted by
// the view's draw opacity (1 + opacity x (m - 1), in 16.16 fixed point; a
// factor that would fall below 0 counts as 0). The settings are read once,
// at init.
//
// Ownership: plain values. Threads: init and prepareContent on the
// user-interface thread; drawContent on render threads, several tiles at
// once, reading only what prepareContent took.
#include "UI/View/View.h"

namespace dax {

class CGradientBase : public CView {
public:
    CGradientBase() = default;

    ErrorChain* init() override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;

    // The 16.16 factor of multiplier m at the draw opacity, truncated
    // towards zero: opacity x 65536 x (m - 1) + 65536.
    static int64_t multiplyFactor(double opacity, double multiplier);

    uint8_t colorTop[3] = {};
    uint8_t colorCenter[3] = {};
    uint8_t colorBottom[3] = {};
    bool isRGBMode = false;
    double multTop = 0.0;
    double multCenter = 0.0;
    double multBottom = 0.0;

    // Taken for the frame being drawn: the area's top and height in window
    // pixels and the draw opacity.
    double frameTop = 0.0;
    double frameHeight = 0.0;
    double frameOpacity = 0.0;

private:
    void drawRGBRow(RenderTile& tile, int32_t row, double u, bool lowerHalf);
    void drawMultiplyRow(RenderTile& tile, int32_t row, double u, bool lowerHalf);
};

} // namespace dax
