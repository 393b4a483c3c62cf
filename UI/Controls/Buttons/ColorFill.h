#pragma once
// CColorFill ("ui:color-fill"): a view that fills its area with one colour
// its owner sets (the colour picker's hue backdrop sets it with
// CColor::setFromColor and redraws the view). It draws entry 255 of the
// colour's ramp at the view's draw opacity times the colour's opacity:
// white while no ramp is set, the view's disabled colour while it or an
// ancestor view is disabled.
//
// Ownership: the fill owns its colour. Threads: the owner changes the colour
// on the user-interface thread between frames; drawContent runs on render
// threads, several tiles at once, and only reads it.
#include "Other/Color.h"
#include "UI/View/View.h"

namespace dax {

class CColorFill : public CView {
public:
    CColorFill() = default;

    void drawContent(RenderTile& tile) override;

    CColor color;
};

} // namespace dax
