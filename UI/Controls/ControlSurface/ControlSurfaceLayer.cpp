/*
 * Turns one layer's attributes and children into point definitions, and hands them to the control
 * surface found as its parent. The layer registers itself during init and keeps the index it gets
 * back; the record reached through that index is where parameter bindings, ranges and defaults are
 * stored. Attribute handlers go one of three ways: they change a default and run buildPoints
 * again, they pass the value straight to the surface, or they write it into the record. Nearly all
 * of this depends on the surface pointer, so handlers called before init has set it change no more
 * than the layer's own members. A changed count parameter also leads to buildPoints, before the
 * surface is told of the change.
 */
#include "UI/Controls/ControlSurface/ControlSurfaceLayer.h"

#include "Core/Text/NumberText.h"
#include "UI/Theme/ColorSwatch.h"
#include "UI/Controls/ControlSurface/ControlSurfaceBase.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/UIParam.h"

namespace dax {

// Ties attribute names to the handlers below. Neither "point-count" nor "filter-mode-value-list"
// gets a handler here: buildPoints reads the first by name each time it runs, and init reads the
// second once.
void CControlSurfaceLayer::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetAttr(info, "base-point-num", DAX_ATTR_THUNK(CControlSurfaceLayer, attrBasePointNum));
    classInfoSetAttr(info, "color", DAX_ATTR_THUNK(CControlSurfaceLayer, attrColor));
    classInfoSetAttr(info, "color-swatch", DAX_ATTR_THUNK(CControlSurfaceLayer, attrColorSwatch));
    classInfoSetAttr(info, "freeform-drawing-distance-threshold",
        DAX_ATTR_THUNK(CControlSurfaceLayer, attrFreeformDrawingDistanceThreshold));
    classInfoSetAttr(
        info, "freeform-drawing-point-count", DAX_ATTR_THUNK(CControlSurfaceLayer, attrFreeformDrawingPointCount));
    classInfoSetAttr(info, "is-balanced", DAX_ATTR_THUNK(CControlSurfaceLayer, attrIsBalanced));
    classInfoSetAttr(info, "is-drag-segments", DAX_ATTR_THUNK(CControlSurfaceLayer, attrIsDragSegments));
    classInfoSetAttr(info, "is-editable", DAX_ATTR_THUNK(CControlSurfaceLayer, attrIsEditable));
    classInfoSetAttr(info, "is-fixed-x", DAX_ATTR_THUNK(CControlSurfaceLayer, attrIsFixedX));
    classInfoSetAttr(info, "is-fixed-y", DAX_ATTR_THUNK(CControlSurfaceLayer, attrIsFixedY));
    classInfoSetAttr(info, "is-sorted", DAX_ATTR_THUNK(CControlSurfaceLayer, attrIsSorted));
    classInfoSetAttr(info, "is-vertical", DAX_ATTR_THUNK(CControlSurfaceLayer, attrIsVertical));
    classInfoSetAttr(info, "is-hidden", DAX_ATTR_THUNK(CControlSurfaceLayer, attrIsHidden));
    classInfoSetAttr(info, "linked-layer", DAX_ATTR_THUNK(CControlSurfaceLayer, attrLinkedLayer));
    classInfoSetAttr(info, "kind", DAX_ATTR_THUNK(CControlSurfaceLayer, attrKind));
    classInfoSetAttr(info, "min-distance", DAX_ATTR_THUNK(CControlSurfaceLayer, attrMinDistance));
    classInfoSetAttr(info, "min-max-x", DAX_ATTR_THUNK(CControlSurfaceLayer, attrMinMaxX));
    classInfoSetAttr(info, "min-max-y", DAX_ATTR_THUNK(CControlSurfaceLayer, attrMinMaxY));
    classInfoSetAttr(info, "min-max-y-alt", DAX_ATTR_THUNK(CControlSurfaceLayer, attrMinMaxYAlt));
}

// Null until init has found the surface, which is why the callers that can run earlier test the
// result. The record is looked up again on each call, so the layer holds no pointer into the
// surface's data.
SurfaceLayerData* CControlSurfaceLayer::record() const
{
    return surface ? surface->layerAt(layerIndex) : nullptr;
}

ErrorChain* CControlSurfaceLayer::init()
{
    if (ErrorChain* e = CObject::init())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    CControlSurfaceBase* parentSurface = nullptr;
    if (ErrorChain* e = findObjectChecked(parentSurface, CString("^")))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The surface must be set before registerLayer gives the index, and both must be in place
    // before record() can find anything.
    surface = parentSurface;
    layerIndex = surface->registerLayer(getShortName());
    record()->filterModeValueListPath = resolveObjectPath(getAttrString("filter-mode-value-list"));
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::initChilds()
{
    if (ErrorChain* e = CObject::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Runs after the base class has dealt with the children, because without a point count the
    // definitions come from the children's attributes. This is also where defaults stored earlier
    // by the attribute handlers first reach the surface.
    if (ErrorChain* e = buildPoints())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::buildPoints()
{
    SurfaceLayerData* r = record();
    // With no record there is nothing to build into. This is a normal early return and not an
    // error, so attribute handlers may call in before init.
    if (!r)
        return nullptr;
    const int32_t pointCount = roundHalfAwayToInt32(getAttrDouble("point-count"));
    int32_t n = pointCount;
    // A count of zero means that the child objects define the points, so they are counted first to
    // get the spacing. With any other count the children are ignored.
    if (n == 0)
        for (CObject* child : children)
            if (child->tag == "ui:cs-point")
                ++n;
    // Spreads n points evenly from 0 to 1, ends included: for n = 5 the step is 0.25 and the
    // positions are 0, 0.25, 0.5, 0.75 and 1. A single point sits in the middle at 0.5, and the
    // test on n also avoids a division by zero.
    const double step = n > 1 ? 1.0 / (n - 1) : 0.0;
    double pos = n < 2 ? 0.5 : 0.0;

    CInlineArray<SurfacePoint*> definitions;
    // The definitions are temporary records owned by this function, so every exit after they are
    // made has to run this. Resetting the count leaves no freed pointers in the list.
    auto release = [&definitions] {
        for (SurfacePoint* d : definitions)
            freePointRecord(d);
        definitions.count = 0;
    };
    if (pointCount != 0) {
        for (int32_t i = 0; i < n; ++i) {
            SurfacePoint* d = newPointRecord(SurfacePoint());
            d->labelBase = defaultPoint.labelBase;
            d->colorIndex = defaultPoint.colorIndex;
            d->kind = defaultPoint.kind;
            d->isFixedX = defaultPoint.isFixedX;
            d->isFixedY = defaultPoint.isFixedY;
            // Only one axis is spread, y for a vertical layer and x otherwise; the other stays 0.
            // A layer that is not balanced starts with all these points at 0, 0.
            const double spread = isBalanced ? pos : 0.0;
            d->posX = isVertical ? spread : 0.0;
            d->posY = isVertical ? 0.0 : spread;
            pos += step;
            definitions.append(d);
        }
    } else {
        for (CObject* child : children) {
            if (child->tag != "ui:cs-point")
                continue;
            SurfacePoint* d = newPointRecord(SurfacePoint());
            const CString& color = child->getAttrString("color");
            d->colorIndex = color.isEmpty() ? 0 : child->getAttrInt("color");
            if (d->colorIndex == -1)
                d->colorIndex = defaultPoint.colorIndex;
            // The text is tested for being empty first, so that a child that says false explicitly
            // can override a default of true, while a child that says nothing takes the layer's
            // default.
            d->isFixedX =
                child->getAttrString("is-fixed-x").isEmpty() ? defaultPoint.isFixedX : child->getAttrBool("is-fixed-x");
            d->isFixedY =
                child->getAttrString("is-fixed-y").isEmpty() ? defaultPoint.isFixedY : child->getAttrBool("is-fixed-y");
            const CString& kind = child->getAttrString("kind");
            // A missing or unknown kind falls back to the layer's default.
            d->kind = kind == "anchor" ? kPointKindAnchor : (kind == "point" ? 0 : defaultPoint.kind);
            // An explicit coordinate wins over the even spread, and 0 is used when the layer is
            // not balanced or this is not the spread axis.
            d->posX = !child->getAttrString("x").isEmpty() ? child->getAttrDouble("x")
                                                           : (isVertical && isBalanced ? pos : 0.0);
            d->posY = !child->getAttrString("y").isEmpty() ? child->getAttrDouble("y")
                                                           : (!isVertical && isBalanced ? pos : 0.0);
            // Moves on even when the child gave its own coordinate, so the others keep the place
            // their order gives them. With three balanced horizontal children of which the second
            // sets x to 0.8, the x positions are 0, 0.8 and 1.
            pos += step;
            definitions.append(d);
        }
    }
    // The raw position starts out equal to the position, whichever branch made the point.
    for (SurfacePoint* d : definitions) {
        d->rawPosX = d->posX;
        d->rawPosY = d->posY;
    }
    // The record gets the current defaults before the two surface calls below, so it already
    // matches the new definitions while they run.
    r->defaultPoint = defaultPoint;
    if (ErrorChain* e = surface->setLayerPointCount(layerIndex, definitions.count)) {
        release();
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // The count has been set to the length of this list just above; keep the two calls in this
    // order and with the same list. The pointers are valid only until release runs.
    surface->setLayerPointDefinitions(layerIndex, definitions);
    release();
    return nullptr;
}

// ---------------------------------------------------------------- UI parameters

void CControlSurfaceLayer::onRegisterUIParam(CUIParam* uiParam)
{
    SurfaceLayerData* r = record();
    if (!r || !uiParam)
        return;
    static const struct {
        const char* name;
        LayerParam which;
    } kNames[] = {{"ui-param-xy", LayerParam::kXY}, {"ui-param-x", LayerParam::kX}, {"ui-param-y", LayerParam::kY},
        {"ui-param-bw", LayerParam::kBw}, {"ui-param-dyn", LayerParam::kDyn},
        {"ui-param-filter-mode", LayerParam::kFilterMode}, {"ui-param-prev-filter-mode", LayerParam::kPrevFilterMode},
        {"ui-param-count", LayerParam::kCount}, {"ui-param-sel", LayerParam::kSel},
        {"ui-param-hover", LayerParam::kHover}, {"ui-param-reset", LayerParam::kReset},
        {"ui-param-freeform-drawing", LayerParam::kFreeformDrawing}, {"ui-param-hide-points", LayerParam::kHidePoints}};
    // A second child of a name gets a numbered name, and replaces the first.
    const CString name = uiParam->getShortBaseName();
    // The first matching name ends the search, and a parameter whose name is not in the table is
    // left unbound.
    for (const auto& entry : kNames) {
        if (name == entry.name) {
            r->param(entry.which) = uiParam;
            // Kept in the layer as well, so that onUIParamChange can recognise the count parameter
            // by comparing pointers.
            if (entry.which == LayerParam::kCount)
                countParam = uiParam;
            return;
        }
    }
}

void CControlSurfaceLayer::onUIParamActivated(CUIParam* uiParam)
{
    if (surface)
        surface->onLayerParamActive(layerIndex, uiParam);
}

void CControlSurfaceLayer::onUIParamDeactivated(CUIParam* uiParam)
{
    if (surface)
        surface->onLayerParamInactive(layerIndex, uiParam);
}

ErrorChain* CControlSurfaceLayer::onUIParamChange(CUIParam* uiParam, int32_t elementOffset, int32_t elementCount)
{
    if (!surface)
        return nullptr;
    // The null test matters because countParam is itself null until a count parameter registers.
    if (uiParam && uiParam == countParam) {
        // The points are rebuilt from the new count before the surface reads
        // them from the parameters.
        DAX_TRY(setAttrDouble(CString("point-count"), uiParam->getValue(0, -1).values[0], true));
        if (ErrorChain* e = buildPoints())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // The count parameter's change is passed on too, once its points have been rebuilt; an error
    // in the rebuild stops it from getting here.
    if (ErrorChain* e = surface->onLayerParamChanged(layerIndex, uiParam, elementOffset, elementCount))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// ---------------------------------------------------------------- attributes

template <class T> ErrorChain* CControlSurfaceLayer::rebuildOnChange(T& member, T value)
{
    // An unchanged value skips the rebuild, which would replace the definitions for nothing.
    // Before init the value is just stored, since buildPoints returns early, and the build in
    // initChilds picks it up. Both arguments must have the same type T, so callers convert the
    // value first.
    if (member == value)
        return nullptr;
    member = value;
    if (ErrorChain* e = buildPoints())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrBasePointNum(CAttrValue& value)
{
    const CString& text = value.getText();
    if (text.isEmpty())
        return nullptr;
    // Stores the code of the first character and not a parsed number: "A" gives 65 and "1" gives
    // 49. Empty text keeps the earlier value.
    return rebuildOnChange(defaultPoint.labelBase, int32_t(text.charAt(0)));
}

ErrorChain* CControlSurfaceLayer::attrColor(CAttrValue& value)
{
    return rebuildOnChange(defaultPoint.colorIndex, value.getInt());
}

ErrorChain* CControlSurfaceLayer::attrColorSwatch(CAttrValue&)
{
    CColorSwatch* swatch = nullptr;
    if (ErrorChain* e = findObjectByAttr(swatch, CString("color-swatch"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // The swatch may be missing without an error; the surface then keeps the one it has.
    if (surface && swatch)
        surface->setLayerColorSwatch(layerIndex, swatch);
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttrValue& value)
{
    if (surface)
        surface->setLayerFreeformThreshold(layerIndex, value.getDouble());
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttrValue& value)
{
    if (surface)
        surface->setLayerFreeformPointCount(layerIndex, value.getInt());
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrIsBalanced(CAttrValue& value)
{
    return rebuildOnChange(isBalanced, value.getBool());
}

ErrorChain* CControlSurfaceLayer::attrIsDragSegments(CAttrValue& value)
{
    if (surface)
        surface->setLayerDragSegments(layerIndex, value.getBool());
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrIsEditable(CAttrValue& value)
{
    if (surface)
        surface->setLayerEditable(layerIndex, value.getBool());
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrIsFixedX(CAttrValue& value)
{
    return rebuildOnChange(defaultPoint.isFixedX, value.getBool());
}

ErrorChain* CControlSurfaceLayer::attrIsFixedY(CAttrValue& value)
{
    return rebuildOnChange(defaultPoint.isFixedY, value.getBool());
}

ErrorChain* CControlSurfaceLayer::attrIsSorted(CAttrValue& value)
{
    if (surface)
        surface->setLayerSorted(layerIndex, value.getBool());
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrIsVertical(CAttrValue& value)
{
    // Stored even without a surface, because buildPoints chooses the axis to spread along from
    // this member.
    isVertical = value.getBool();
    if (surface)
        surface->setLayerVertical(layerIndex, isVertical);
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrIsHidden(CAttrValue& value)
{
    if (surface)
        surface->setLayerVisible(layerIndex, !value.getBool());
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrLinkedLayer(CAttrValue& value)
{
    // Only the name is stored; nothing is looked up here.
    if (SurfaceLayerData* r = record())
        r->linkedLayerName = value.getText();
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrKind(CAttrValue& value)
{
    const CString& text = value.getText();
    if (text == "anchor")
        return rebuildOnChange(defaultPoint.kind, kPointKindAnchor);
    if (text == "point")
        return rebuildOnChange(defaultPoint.kind, 0);
    // Text other than the two known kinds leaves the default as it was.
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrMinDistance(CAttrValue& value)
{
    if (SurfaceLayerData* r = record())
        r->minDistance = value.getDouble();
    return nullptr;
}

// Shared by the three range attributes; the member pointer selects which target in the record is
// bound. The range is found through the named attribute, so the handlers do not use the value they
// are given.
ErrorChain* CControlSurfaceLayer::bindRange(
    CTarget<CMinMax> SurfaceLayerData::*range, const char* attrName, bool required)
{
    CMinMax* found = nullptr;
    if (ErrorChain* e = findObjectByAttr(found, CString(attrName), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    SurfaceLayerData* r = record();
    // When no range is found, the earlier binding stays. A record implies a surface, so the
    // surface needs no test of its own below.
    if (!r || !found)
        return nullptr;
    CTarget<CMinMax>& target = r->*range;
    target.init(surface, found->getFullName(), CString(), nullptr, CString());
    target.required = required;
    // The points are placed on the x and y ranges: the surface hears when
    // either changes. It listens by the range's name and not through the
    // reference, so that a layer that lets go of a range its sibling still
    // uses leaves the sibling's subscription in place.
    if (range != &SurfaceLayerData::minMaxYAlt)
        surface->listenObject(found->getFullName(), CString("min-max-update"), CString("min-max-update"));
    // Asked for after any of the three ranges is bound, including the alternative y range, which
    // gets no subscription above.
    surface->queuePlacement();
    return nullptr;
}

ErrorChain* CControlSurfaceLayer::attrMinMaxX(CAttrValue&)
{
    return bindRange(&SurfaceLayerData::minMaxX, "min-max-x", false);
}

ErrorChain* CControlSurfaceLayer::attrMinMaxY(CAttrValue&)
{
    return bindRange(&SurfaceLayerData::minMaxY, "min-max-y", false);
}

ErrorChain* CControlSurfaceLayer::attrMinMaxYAlt(CAttrValue&)
{
    return bindRange(&SurfaceLayerData::minMaxYAlt, "min-max-y-alt", true);
}

} // namespace dax
