#pragma once
// CSimpleSlider ("ui:simple-slider"): a linear slider drawn from six images
// of its image set (range applied): 0 the thumb, 1 the thumb while
// dragged, 2..4 the pit's start cap, middle (repeated between the caps)
// and end cap, 5 the thumb's shadow. It shows value 0 of element 0 of its
// UI parameter and edits it through its child ".ui-param-controller": a drag on the thumb shifts the
// value (twice the controller's speed, without its sensitivity), a double
// click resets it, the wheel steps it, and Alt shows the multi-change
// display so the change goes to every listed channel group (not for a
// parameter every group shares). Colours: "CSSliderBar" (state "Hover"
// while hovered) for the thumb, "CSSliderBarPit" for the pit, "Shadow".
// Without its controller child the slider ignores input.
//
// Ownership: the controller and the display belong to the tree; the
// prepared images to the window's pool for one frame. Threads: the
// user-interface thread, except drawContent on render threads, which reads
// only the prepared images and the positions.
#include "Core/Objects/Target.h"
#include "UI/Params/UIParamUpdateHandler.h"
#include "UI/View/View.h"

namespace dax {

class CGlobalSettings;
class CMultiChangeDisplay;
class CUIParamController;

class CSimpleSlider : public CView, public CUIParamUpdateHandler {
public:
    enum Image : int32_t { kThumb, kThumbPushed, kPitStart, kPitMiddle, kPitEnd, kShadow, kImageCount };

    CSimpleSlider() = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;
    ErrorChain* onMouseExit() override;
    ErrorChain* onMouseMove(CAttrMap& args) override;
    ErrorChain* onMousePress(CAttrMap& args) override;
    ErrorChain* onMouseRelease(CAttrMap& args) override;
    ErrorChain* onMouseWheel(CAttrMap& args) override;
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;
    void drawContent(RenderTile& tile) override;
    bool prepareContent() override;
    ErrorChain* updateCompactSize() override;

    void onUIParamActivated(CUIParam* uiParam) override;
    void onUIParamDeactivated(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;
    virtual ErrorChain* attrUiStyleShadowHidden(CAttrValue& value);

    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetAttr(info, "ui-style-shadow-hidden", DAX_ATTR_THUNK(CSimpleSlider, attrUiStyleShadowHidden));
    }

    // (x, y) in view coordinates is within 80 % of the thumb.
    bool hitsThumb(double x, double y) const;
    // The thumb centre in view coordinates.
    void thumbCentre(double& x, double& y) const;

    // Fields, in record order.
    double grabOffset[2] = {0.0, 0.0};
    int32_t thumbPos[2] = {0, 0}; // centre, window pixels
    int32_t base[2] = {0, 0};
    double thumbSize[2] = {0.0, 0.0};
    double travel = 0.0;
    int32_t piecePos[3][2] = {};
    int32_t pieceRegions[3] = {1, 1, 1};
    PreparedImage prepared[kImageCount];
    CTarget<CGlobalSettings> settingsRef;
    bool hover = false;
    bool shadowHidden = false;
    bool vertical = false;
    CTarget<CMultiChangeDisplay> displayRef;
    double value = 0.0;
    CUIParamController* controller = nullptr;

private:
    void drawAt(RenderTile& tile, const PreparedImage& image, const int32_t pos[2], int32_t region, bool repeat);
    bool isControllerDragging() const;
};

} // namespace dax
