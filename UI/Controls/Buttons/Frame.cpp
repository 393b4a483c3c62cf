/*
 * Draws a frame either as one flat fill or, when bordered, as a grid of image pieces around an
 * optional centre. Columns 0 to 2 are left, middle and right; column 3 holds the second half of a
 * top edge split for a caption and, in row 1, the gap between the halves. Area and caption changes
 * just mark the layout as pending. The next prepareContent then sets the piece regions, places the
 * images in them, and refreshes fill and images, which drawContent reads.
 */
#include "UI/Controls/Buttons/Frame.h"

#include "Core/Text/NumberText.h"
#include "Other/Color.h"
#include "UI/View/ViewColorTable.h"

#include <algorithm>

namespace dax {

ErrorChain* CFrame::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    captionTarget.init(this, CString(), CString(), nullptr, CString("path-caption"));
    captionTarget.listen(CString("title-changed"), CString("caption-changed"));
    hasBorders = getAttrBool("has-borders");
    hasCenter = getAttrBool("has-center");
    hasCornersOnly = getAttrBool("has-corners-only");
    isFixedFrame = getAttrBool("is-fixed-frame");
    isIgnoreColorOpacity = getAttrBool("is-ignore-color-opacity");
    isTexturedBackground = getAttrBool("is-textured-background");
    textureOffset = getAttrInt("textured-background-offset-x");
    // A borderless frame gets no piece regions; prepareContent returns before the layout that
    // would use them.
    if (isBordered())
        for (int32_t c = 0; c < kColumns; ++c)
            for (int32_t r = 0; r < kRows; ++r)
                pieceRegions[c][r] = addUpdateRegion();
    // The second layer of every piece in a palette colour of its own; the
    // first keeps the view's colour.
    const CString& second = getAttrString("second-layer-color");
    // A shared table is left alone, since renaming its slots would recolour the other views using
    // it.
    if (!second.isEmpty() && colorTable && !colorTableShared) {
        CString absolute("/");
        absolute += second;
        colorTable->setSlotName(0, CString());
        colorTable->setSlotName(1, absolute);
    }
    return nullptr;
}

ErrorChain* CFrame::onCaptionChanged()
{
    // The title decides whether the top edge is split, so the pieces must be laid out again even
    // though the frame's own area is unchanged.
    isLayoutPending = true;
    redraw();
    return nullptr;
}

ErrorChain* CFrame::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    isLayoutPending = true;
    return nullptr;
}

bool CFrame::drawsPiece(int32_t column, int32_t row) const
{
    // Leaves the four pieces where columns 0 and 2 meet rows 0 and 2.
    if (hasCornersOnly && (row == 1 || column == 1 || column == 3))
        return false;
    if (column == 3 && row != 0)
        return false;
    // An untextured centre is no image: drawContent fills it with the body colour, if there is
    // one.
    return !(column == 1 && row == 1 && !isTexturedBackground);
}

void CFrame::layoutPieces()
{
    // Stays false for a frame too small to lay out, and is set again below once the top-left
    // corner has a usable size.
    isDrawable = false;
    const ViewRect& full = lastAreaRect;
    // A fixed frame is laid out on the visible part of its area, so its border does not scroll out
    // of view with the rest.
    const ViewRect& frame = isFixedFrame ? lastClipRect : full;
    const double W = frame.width, H = frame.height;
    if (W < 0.1 || H < 0.1)
        return;
    // By the sides they size, image 6 is the top-left corner, 7 the top-right, 5 the bottom-right
    // and 4 the bottom-left. Each side takes the larger of its two corners.
    double w6 = 0, h6 = 0, w5 = 0, h5 = 0, w7 = 0, h7 = 0, w4 = 0, h4 = 0;
    getImageSize(6, true, w6, h6, true);
    getImageSize(5, true, w5, h5, true);
    getImageSize(7, true, w7, h7, true);
    getImageSize(4, true, w4, h4, true);
    double left = std::max(w6, w4), right = std::max(w5, w7);
    double top = std::max(h6, h7), bottom = std::max(h5, h4);
    if (left + right > W) {
        // Corners that would overlap give up the excess equally: 20 and 30 in a width of 40 become
        // 15 and 25, leaving a middle of 0, which the size test below skips.
        const double half = (left + right - W) / 2;
        left -= half;
        right -= half;
    }
    if (top + bottom > H) {
        const double half = (top + bottom - H) / 2;
        top -= half;
        bottom -= half;
    }
    const double gap = 5 * totalScale();
    CView* caption = captionTarget.resolve();
    const bool split = caption && !caption->getAttrString("title").isEmpty();
    const double captionWidth = caption ? caption->lastAreaRect.width : 0.0;
    const double widths[kRows] = {left, W - left - right, right};
    const double heights[kRows] = {top, H - top - bottom, bottom};
    const double xs[kRows] = {0, left, W - right};
    const double ys[kRows] = {0, top, H - bottom};
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < kRows; ++r) {
            ViewRect piece;
            if (widths[c] > 0.1 && heights[r] > 0.1) {
                piece = ViewRect {xs[c], ys[r], widths[c], heights[r]};
                if (c == 0 && r == 0)
                    isDrawable = true;
            }
            if (isFixedFrame) {
                // Regions are relative to the full area: with the area at x 10 and its visible
                // part at 40, each piece moves right by 30.
                piece.x += frame.x - full.x;
                piece.y += frame.y - full.y;
            }
            const bool topEdge = c == 1 && r == 0;
            // The caption sits in a gap of its width and g on either side,
            // centred on the top edge.
            if (topEdge && split)
                piece.width = piece.width / 2 - captionWidth / 2 - gap;
            setRegionRect(pieceRegions[c][r], piece.x, piece.y, piece.width, piece.height);
            if (!topEdge)
                continue;
            // With a middle of 200, a caption of 60 and a gap of 5, the left half is 100 - 30 - 5
            // = 65 wide, the opening is 70 wide from 65, and the right half runs from 135 to 200.
            if (split) {
                setRegionRect(pieceRegions[3][0], piece.x + piece.width + captionWidth + 2 * gap, piece.y, piece.width,
                    piece.height);
                // The gap itself: the top edge's pieces hold the frame's
                // inside below their line too, so the gap is filled like
                // the centre, or a strip of whatever lies behind the frame
                // shows under the caption.
                setRegionRect(pieceRegions[3][1], piece.x + piece.width, piece.y, captionWidth + 2 * gap, piece.height);
            } else {
                // Clears what an earlier title left behind; the empty regions then draw nothing.
                setRegionRect(pieceRegions[3][0], 0, 0, 0, 0);
                setRegionRect(pieceRegions[3][1], 0, 0, 0, 0);
            }
        }
}

void CFrame::placePieceImages()
{
    // The offset is scaled and rounded to whole pixels, halves away from zero: -3 at scale 1.5 is
    // -4.5 and becomes -5.
    const int32_t offset = int32_t(roundHalfAwayToInt64(textureOffset * totalScale()));
    for (int32_t c = 0; c < kColumns; ++c)
        for (int32_t r = 0; r < kRows; ++r) {
            if (!drawsPiece(c, r))
                continue;
            int32_t* position = piecePositions[c][r];
            getAlignedImageCoords(kPieceImage[c][r], true, c == 2 ? 1 : -1, r == 2 ? 1 : -1, pieceRegions[c][r],
                position[0], position[1]);
            // Both halves of a split top edge shift by the same amount; the side columns stay put.
            if (c == 1 || c == 3)
                position[0] += offset;
        }
}

bool CFrame::getBodyColor(CColor*& color, int32_t& index)
{
    // Cleared first, so that a false result never leaves an old colour in the caller's variable;
    // prepareContent passes fillColor itself and relies on this.
    color = nullptr;
    index = 0;
    // A bordered frame without a centre, or with a textured one, reports no body, and a caption on
    // it looks further up for its contrast.
    if (!isBordered() || (hasCenter && !isTexturedBackground))
        getImageLayerColor(5, true, color, index);
    return color != nullptr;
}

bool CFrame::prepareContent()
{
    opaque = false;
    if (!isBordered()) {
        if (!getBodyColor(fillColor, fillColorIndex))
            return false;
        opaque = fillColor->opacity > 0.99;
        return true;
    }
    if (isLayoutPending) {
        isLayoutPending = false;
        // This order matters: the image positions are computed from the regions just set.
        layoutPieces();
        placePieceImages();
    }
    if (!isDrawable)
        return true;
    // Fetched on each call, not just after a layout, so a colour change shows without one. The
    // result may be ignored, because a null fillColor already means no fill.
    getBodyColor(fillColor, fillColorIndex);
    opaque = fillColor && fillColor->opacity > 0.99;
    for (int32_t c = 0; c < kColumns; ++c)
        for (int32_t r = 0; r < kRows; ++r) {
            if (kPieceImage[c][r] < 0 || (c == 1 && r == 1 && !isTexturedBackground))
                continue;
            // The slot c + kColumns * r must stay the same as in drawContent.
            prepareImage(pieceImages[c + kColumns * r], kPieceImage[c][r], true, isIgnoreColorOpacity, nullptr, 1.0);
        }
    return true;
}

void CFrame::drawContent(RenderTile& tile)
{
    if (!isBordered()) {
        if (fillColor)
            fillRegion(tile, 1, *fillColor, fillColorIndex);
        return;
    }
    if (!isDrawable)
        return;
    if (fillColor) {
        // The fills go first so that the pieces lie over them. Without a title the second region
        // is empty and adds nothing.
        fillRegion(tile, pieceRegions[1][1], *fillColor, fillColorIndex);
        fillRegion(tile, pieceRegions[3][1], *fillColor, fillColorIndex);
    }
    for (int32_t c = 0; c < kColumns; ++c)
        for (int32_t r = 0; r < kRows; ++r) {
            if (!drawsPiece(c, r))
                continue;
            const int32_t* position = piecePositions[c][r];
            drawImage(tile, pieceImages[c + kColumns * r], position[0], position[1], pieceRegions[c][r],
                c == 1 || c == 3, r == 1);
        }
}

} // namespace dax
