#pragma once
// CFrame ("ui:frame-base", "ui:shadow"): a rectangular frame of nine images
// of the view's image set (with the view's range): four corners, four edges
// and a centre, coloured through the view's colour table. Image numbers:
// 0 bottom edge, 1 left edge, 2 right edge, 3 top edge, 4 bottom-left,
// 5 bottom-right, 6 top-left and 7 top-right corner, 8 centre. The corners
// keep their size (shrunk evenly when two do not fit), the edges repeat
// along the sides and the centre is filled with the colour of image 5's
// first layer ("has-center") or tiled with image 8
// ("is-textured-background", shifted by "textured-background-offset-x"
// layout units together with the top and bottom edges). The top edge opens
// in its middle for the caption view named by "path-caption", whose
// "title-changed" lays the frame out again; "has-corners-only" draws only
// the corners. A frame with neither "has-borders" nor "has-corners-only" is
// a plain rectangle in that fill colour. Panels, group boxes, edit-box and
// pop-up backgrounds and drop shadows are frames; buttons and window frames
// derive from it.
//
// Pieces are addressed by column (0 left, 1 middle, 2 right, 3 the top edge
// right of the caption) and row (0 top, 1 middle, 2 bottom); each has an
// update region of the view. Region (3, 1), which no piece uses, is the
// caption's gap in the top edge, filled like the centre. The layout runs in
// prepareContent when the area or the caption changed, never per tile.
//
// Ownership: the regions and the reference belong to the frame; the
// prepared images to the window's pool for one frame; the fill colour to
// the palette. Threads: everything on the user-interface thread except
// drawContent, which runs on render threads, several tiles at once, and
// reads only what prepareContent prepared.
#include "Core/Objects/Target.h"
#include "UI/View/View.h"

namespace dax {

class CColor;

class CFrame : public CView {
public:
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kRows = 3;
    // The image of each piece, by [column][row] (-1: no such piece).
    static constexpr int32_t kPieceImage[kColumns][kRows] = {{6, 1, 4}, {3, 8, 0}, {7, 2, 5}, {3, -1, -1}};

    CFrame() = default;

    ErrorChain* init() override;
    double getContentOpacity() override { return opaque ? 1.0 : 0.0; }
    // The fill: image 5's colour over a plain frame's whole area or a
    // bordered frame's centre; none with a textured or no centre.
    bool getBodyColor(CColor*& color, int32_t& index) override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;

    virtual ErrorChain* onCaptionChanged();
    // The pieces' regions over the frame's rectangle, then the images'
    // positions in them.
    virtual void layoutPieces();
    virtual void placePieceImages();

    bool isBordered() const { return hasBorders || hasCornersOnly; }
    // Whether a piece of a bordered frame shows an image.
    bool drawsPiece(int32_t column, int32_t row) const;

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetEvent(info, "caption-changed", DAX_EVENT_THUNK(CFrame, onCaptionChanged));
    }

    CTarget<CView> captionTarget;
    CColor* fillColor = nullptr;
    int32_t fillColorIndex = 0;
    PreparedImage pieceImages[kColumns * kRows]; // column + 4 x row
    int32_t pieceRegions[kColumns][kRows] = {};
    int32_t piecePositions[kColumns][kRows][2] = {};
    bool hasBorders = true;
    bool hasCenter = true;
    bool hasCornersOnly = false;
    bool isFixedFrame = false;
    bool isDrawable = false;
    bool isIgnoreColorOpacity = false;
    bool isTexturedBackground = false;
    bool isLayoutPending = true;
    int32_t textureOffset = 0;
    bool opaque = false;
};

} // namespace dax
