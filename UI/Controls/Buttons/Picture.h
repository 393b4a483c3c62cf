#pragma once
// CPicture ("ui:picture"): a view that draws image 0 of its image set (with
// the view's range): aligned in its area ("pic-alignment-h", "-v": left or
// top unless "center", "right" or "bottom"), or where another view
// ("pic-alignment-target") would align its own first image; clipped to a
// rectangle inset by "crop" (border syntax at the window's scale; "0" means
// no crop, any other text, even none, a clip region of the picture's own);
// repeated across the clip along "is-tiling-x" and "is-tiling-y". Its
// compact size is the image's size in layout units. Overlay textures,
// check-box ticks and scroll-bar tracks are pictures.
//
// The settings are read once, at init (the crop insets keep that scale);
// the image position follows every area update, the prepared image every
// frame.
//
// Ownership: the prepared layers belong to the window's pool for one frame;
// the alignment target is not owned. Threads: init, area updates and
// prepareContent on the user-interface thread; drawContent on render
// threads, several tiles at once, reading only the prepared image, the
// position and the flags.
#include "Core/Objects/Target.h"
#include "UI/View/View.h"

namespace dax {

class CPicture : public CView {
public:
    CPicture() = default;

    ErrorChain* init() override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    bool prepareContent() override;
    void drawContent(RenderTile& tile) override;
    ErrorChain* updateCompactSize() override;

    int32_t imagePos[2] = {0, 0}; // window pixels
    CTarget<CView> alignmentTarget;
    int32_t alignH = -1;
    int32_t alignV = -1;
    double cropBottom = 0.0, cropLeft = 0.0, cropRight = 0.0, cropTop = 0.0;
    PreparedImage layers;
    bool isCropped = false;
    bool isTilingX = false;
    bool isTilingY = false;
    int32_t clipRegion = 1;
};

} // namespace dax
