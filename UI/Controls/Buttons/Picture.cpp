/*
 * Draws one image clipped to a region, with the work split by stage. init picks the region,
 * handleViewAreaUpdate sizes it and then finds the image position, prepareContent readies the
 * image, and drawContent only puts these results together.
 */
#include "UI/Controls/Buttons/Picture.h"

namespace dax {

ErrorChain* CPicture::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    alignH = viewAlignment(getAttrString("pic-alignment-h"), "right");
    alignV = viewAlignment(getAttrString("pic-alignment-v"), "bottom");
    alignmentTarget.init(this, CString(), CString(), nullptr, CString("pic-alignment-target"));
    cropBottom = cropLeft = cropRight = cropTop = 0.0;
    const CString& crop = getAttrString("crop");
    // Only the exact text "0" turns cropping off; "0.0", say, takes the crop path.
    isCropped = !(crop == "0");
    isTilingX = getAttrBool("is-tiling-x");
    isTilingY = getAttrBool("is-tiling-y");
    if (isCropped) {
        parseBorder(crop, /*isRounded=*/false, /*isScaled=*/true, cropLeft, cropTop, cropRight, cropBottom);
        clipRegion = addUpdateRegion();
    } else {
        // Without a crop the view's own area is the clip, so area updates have no region to resize
        // here.
        clipRegion = 1;
    }
    return nullptr;
}

ErrorChain* CPicture::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CView::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Insets come off both sides: width 200 with cropLeft 10 and cropRight 30 gives a region at
    // 10, 160 wide. It must be set before the alignment below, which is given clipRegion.
    if (isCropped)
        setRegionRect(clipRegion, cropLeft, cropTop, areaRect.width - (cropLeft + cropRight),
            areaRect.height - (cropTop + cropBottom));
    // Another view aligns in its own area: region 1, whatever region clips
    // the picture.
    CView* target = alignmentTarget.resolve();
    // A picture that names itself as target takes the other branch and so aligns in its cropped
    // region.
    if (target && target != this)
        target->getAlignedImageCoords(0, true, alignH, alignV, 1, imagePos[0], imagePos[1]);
    else
        getAlignedImageCoords(0, true, alignH, alignV, clipRegion, imagePos[0], imagePos[1]);
    return nullptr;
}

bool CPicture::prepareContent()
{
    prepareImage(layers, 0, true, /*opacityIsFinal=*/false, nullptr, 1.0);
    return true;
}

void CPicture::drawContent(RenderTile& tile)
{
    drawImage(tile, layers, imagePos[0], imagePos[1], clipRegion, isTilingX, isTilingY);
}

ErrorChain* CPicture::updateCompactSize()
{
    double width = 0.0, height = 0.0;
    getImageSize(0, true, width, height, /*scaled=*/false);
    if (ErrorChain* e = setAttrDouble(CString("compact-width"), width, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    if (ErrorChain* e = setAttrDouble(CString("compact-height"), height, true))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

} // namespace dax
