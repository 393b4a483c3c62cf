#pragma once
// CControlSurfaceLayer ("ui:control-surface-layer"): a child object of a
// control surface that declares one layer of points. It owns no points: it
// registers the layer's record with the surface, keeps that record in step
// with its own attributes, binds its UI-parameter children into it by their
// short names (ui-param-x, ui-param-xy, ui-param-count, ...), makes the
// definitions of the layer's first points (from point-count or its
// "ui:cs-point" children) and passes the parameters' notices on to the
// surface, which reads the points from them.
//
// Ownership: the surface owns the layer's record; the layer keeps only its
// index and the defaults its points are made from. Threads: the
// user-interface thread only.
#include "Core/Objects/Object.h"
#include "UI/Controls/ControlSurface/ControlSurfaceStructs.h"
#include "UI/Params/UIParamUpdateHandler.h"

namespace dax {

class CControlSurfaceBase;

class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler {
public:
    CControlSurfaceLayer() = default;
    ~CControlSurfaceLayer() override = default;

    ErrorChain* init() override;
    ErrorChain* initChilds() override;

    void onRegisterUIParam(CUIParam* uiParam) override;
    void onUIParamActivated(CUIParam* uiParam) override;
    void onUIParamDeactivated(CUIParam* uiParam) override;
    ErrorChain* onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount) override;

    virtual ErrorChain* attrBasePointNum(CAttrValue& value);
    virtual ErrorChain* attrColor(CAttrValue& value);
    virtual ErrorChain* attrColorSwatch(CAttrValue& value);
    virtual ErrorChain* attrFreeformDrawingDistanceThreshold(CAttrValue& value);
    virtual ErrorChain* attrFreeformDrawingPointCount(CAttrValue& value);
    virtual ErrorChain* attrIsBalanced(CAttrValue& value);
    virtual ErrorChain* attrIsDragSegments(CAttrValue& value);
    virtual ErrorChain* attrIsEditable(CAttrValue& value);
    virtual ErrorChain* attrIsFixedX(CAttrValue& value);
    virtual ErrorChain* attrIsFixedY(CAttrValue& value);
    virtual ErrorChain* attrIsSorted(CAttrValue& value);
    virtual ErrorChain* attrIsVertical(CAttrValue& value);
    virtual ErrorChain* attrIsHidden(CAttrValue& value);
    virtual ErrorChain* attrLinkedLayer(CAttrValue& value);
    virtual ErrorChain* attrKind(CAttrValue& value);
    virtual ErrorChain* attrMinDistance(CAttrValue& value);
    virtual ErrorChain* attrMinMaxX(CAttrValue& value);
    virtual ErrorChain* attrMinMaxY(CAttrValue& value);
    virtual ErrorChain* attrMinMaxYAlt(CAttrValue& value);

    static void initClassInfo(CClassInfo& info);

    // Makes the layer's point definitions afresh and hands them over.
    ErrorChain* buildPoints();

    SurfacePoint defaultPoint;
    CControlSurfaceBase* surface = nullptr;
    bool isBalanced = false;
    bool isVertical = false;
    int32_t layerIndex = -1;
    CUIParam* countParam = nullptr;

private:
    SurfaceLayerData* record() const;
    // Stores a changed value and rebuilds the points.
    template <class T> ErrorChain* rebuildOnChange(T& member, T value);
    ErrorChain* bindRange(CTarget<CMinMax> SurfaceLayerData::*range, const char* attrName, bool required);
};

} // namespace dax
