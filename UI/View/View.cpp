/*
 * Ties one view to its window: it takes a colour table, turns layout results into pixel regions
 * and sector map updates, and drives scroll ratios, palette changes and animated gradients. The
 * root creates the sector map that the views below it reach through rootViewOf, and it must take
 * its colour table before they link theirs to it. New layout rectangles arrive in
 * handleViewAreaUpdate, which refreshes regions and tiles before it tells the window and the
 * listeners. Attribute and event handlers change view or colour table state and then ask for a
 * redraw.
 */
#include "UI/View/View.h"

#include "Core/Text/StringList.h"
#include "Core/Text/StringUtils.h"
#include "Other/Color.h"
#include "Other/TileCompose.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/View/ViewBaseClassInfo.h"
#include "UI/View/ViewColorTable.h"
#include "UI/View/ViewWindow.h"
#include "UI/Window/WindowSharedData.h"

#include "UI/View/ViewDrawMath.h"

#include <algorithm>
#include <cmath>

namespace dax {

namespace {

PixelRect toPixelRect(const ViewRect& r)
{
    return PixelRect {r.x, r.y, r.width, r.height};
}

} // namespace

CView::~CView()
{
    destroyRegions();
    delete sectorMap;
    sectorMap = nullptr;
    // The object model detaches before it destroys; a view destroyed without
    // that still lets go of its table.
    releaseColorTable();
}

// Gives up this view's reference, whether the table is its own or shared. The pointer is cleared
// as well, so the destructor may call this again after detachFromParent has done so.
void CView::releaseColorTable()
{
    if (colorTable)
        colorTable->release();
    colorTable = nullptr;
    colorTableShared = false;
}

void CView::destroyRegions()
{
    for (CViewRegion* region : updateRegions)
        delete region;
    updateRegions.count = 0;
}

// Steps depend on each other: the table must exist before colours and palette are stored in it,
// and rootViewOf must be resolved before the table can be linked to the root's. An error leaves
// the steps after it undone.
ErrorChain* CView::init()
{
    if (ErrorChain* e = CViewBaseCtlEvents::init())
        return DAX_PASS_ERROR(e);
    const bool isRoot = rootView == this;
    if (isRoot) {
        delete sectorMap;
        sectorMap = new CSectorMap;
    }
    if (ErrorChain* e = findObjectChecked(windowSharedData, "ui.window-shared-data"))
        return DAX_PASS_ERROR(e);
    autoRatioX = getAttrBool("is-auto-ratio-x");
    autoRatioY = getAttrBool("is-auto-ratio-y");
    debugArea = false;
    if (ErrorChain* e = takeColorTable(isRoot))
        return DAX_PASS_ERROR(e);
    if (!getAttrString("disabled-color").isEmpty()) {
        colorTable->disabledColorName = getAttrString("disabled-color");
        colorTable->disabledTextColorName = getAttrString("disabled-color");
    }
    rootViewOf = dynamic_cast<CView*>(static_cast<CViewBasePlacement*>(rootView));
    if (!rootViewOf)
        return createError(nullptr, __FILE__, __LINE__, getFullName(), "@daxstr_CView_init_NoRootView Unable to find root view.");
    if (isRoot) {
        CDynamicPalette* palette = nullptr;
        if (ErrorChain* e = findObjectChecked(palette, "ui.palette"))
            return DAX_PASS_ERROR(e);
        // The table is marked dirty only when the palette really differs, so an unchanged palette
        // costs no extra colour work.
        if (colorTable->palette != palette) {
            colorTable->palette = palette;
            colorTable->isDirty = true;
        }
        listenObject(palette->getFullName(), CString("dynamic-palette-updated"), CString("dynamic-palette-updated"));
        windowDraggable = getAttrBool("is-window-draggable");
        parentViewOf = nullptr;
    } else {
        parentViewOf = dynamic_cast<CView*>(parent);
        if (!parentViewOf)
            return createError(nullptr, __FILE__, __LINE__, getFullName(), "@daxstr_CView_init_NoSectorMap Unable to find sector map.");
    }
    // These two take indexes 0 and 1, which handleViewAreaUpdate fills with the clip and the area
    // rectangle. They must be added before other regions, because setRegionRect accepts only
    // indexes from 2 upwards.
    addUpdateRegion();
    addUpdateRegion();
    // A shared table keeps the base name, colour state and slot names its owner gave it.
    if (colorTableShared)
        return nullptr;
    // This stores whatever table the root holds now, which is why the root has to come first. For
    // the root itself the link points back to its own table.
    colorTable->rootTable = rootViewOf->colorTable;
    colorTable->setBaseName(CString("Panel"));
    colorTable->selectColorState(stateData ? stateData->baseLook.colorState : CString());
    CStringList slots;
    // Empty pieces are skipped, so a lone dot is the way to leave a slot unnamed without shifting
    // the later ones: "a|.|b" gives slot 0 "a", slot 1 no name and slot 2 "b", while "a||b" would
    // put "b" in slot 1.
    strSplit(getAttrString("color-slots"), slots, '|', /*skipEmpty=*/true, /*clearFirst=*/true);
    for (int32_t i = 0; i < slots.count(); ++i)
        colorTable->setSlotName(i, slots[i] == "." ? CString() : slots[i]);
    return nullptr;
}

// A view below the root may draw with another view's colours ("shared-color"):
// it holds a reference to that table, which stays valid for it however long
// the owner lives.
ErrorChain* CView::takeColorTable(bool isRoot)
{
    releaseColorTable();
    const CString sharedPath = getAttrString("shared-color");
    if (!isRoot && !sharedPath.isEmpty()) {
        // The owner must already hold a table, so it has to be initialised before this view.
        // Otherwise init fails and this view is left with no table.
        auto* owner = dynamic_cast<CView*>(findObject(sharedPath));
        if (!owner || !owner->colorTable)
            return createError(
                nullptr, __FILE__, __LINE__, getFullName(), "@daxstr_CView_init_NoSharedColor Unable to find shared color.");
        colorTable = owner->colorTable;
        colorTable->retain();
        colorTableShared = true;
        return nullptr;
    }
    colorTable = new CViewColorTable;
    return nullptr;
}

void CView::detachFromParent()
{
    // Done before the base class detaches, while the area still gives the rectangle whose tiles
    // the view leaves behind.
    if (rootViewOf && rootViewOf->sectorMap && area)
        rootViewOf->sectorMap->invalidateViewRect(this, toPixelRect(area->clipRect));
    releaseColorTable();
    CViewBaseCtlEvents::detachFromParent();
}

// A view that is not a CView reaches the sector map as null.
void CView::markTilesDirty(const ViewRect& rect, CViewBasePlacement* view)
{
    if (rootViewOf && rootViewOf->sectorMap)
        rootViewOf->sectorMap->markViewTilesDirty(toPixelRect(rect), dynamic_cast<CView*>(view));
}

ErrorChain* CView::refreshAfterShowHide()
{
    // The area is updated before the mouse test below, so that the test works with the new layout.
    if (ErrorChain* e = updateViewArea())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // A view shown under the resting mouse is entered now, not at the next
    // mouse move.
    if (windowSharedData && windowSharedData->findViewAtMouse(getWindowRenderer(), false, false) == this)
        if (ErrorChain* e = windowSharedData->updateMouseOver(this))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

// The clock is shared by the window's views, so their animations measure time alike; without
// shared data it stands at 0.
double CView::getTime()
{
    return windowSharedData ? windowSharedData->sharedClock : 0.0;
}

// Works in a fixed order: regions, sector map, stored rectangles, then window and listeners. An
// error from the base class leaves all of these as they were.
ErrorChain* CView::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CViewBaseCtlEvents::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR(e);
    if (updateRegions.count >= 2) {
        // Region 0 is the parent of all the others, so its rectangle is set first and the extra
        // regions are clipped last.
        updateRegions[0]->setRect(viewPixelRect(clipRect.x, clipRect.y, clipRect.width, clipRect.height));
        updateRegions[1]->setRect(viewPixelRect(areaRect.x, areaRect.y, areaRect.width, areaRect.height));
        updateOpaqueRect(areaRect, clipRect);
        for (int32_t i = 2; i < updateRegions.count; ++i)
            updateRegions[i]->clip();
    }
    // Needs the old and the new clip rectangle, so it must run before lastClipRect is overwritten
    // below.
    if (rootViewOf && rootViewOf->sectorMap)
        rootViewOf->sectorMap->updateViewArea(this, toPixelRect(lastClipRect), toPixelRect(clipRect));
    const bool changed = !sameRect(lastClipRect, clipRect) || !sameRect(lastAreaRect, areaRect);
    // Stored before anyone is notified, so that code run by the window or a listener, such as
    // setRegionRect, already works with the new position.
    lastClipRect = clipRect;
    lastAreaRect = areaRect;
    if (changed && rootViewOf == this)
        if (CViewWindow* window = getWindowRenderer())
            if (ErrorChain* e = window->rootAreaChanged())
                return DAX_PASS_ERROR(e);
    if (changed && viewAreaUpdatesRequested)
        if (ErrorChain* e = notifyListeners(CString("view-area-update"), false))
            return DAX_PASS_ERROR(e);
    // Not tied to the changed flag: the ratios also depend on the content's compact size, which
    // can change while both rectangles stay the same.
    if (isScrollable) {
        if (ErrorChain* e = updateScrollRatios(clipRect))
            return DAX_PASS_ERROR(e);
        if (ErrorChain* e = updateScroller())
            return DAX_PASS_ERROR(e);
    }
    return nullptr;
}

bool CView::sameRect(const ViewRect& a, const ViewRect& b)
{
    return viewValuesEqual(a.x, b.x) && viewValuesEqual(a.y, b.y) && viewValuesEqual(a.width, b.width)
        && viewValuesEqual(a.height, b.height);
}

// Region 1's opaque rectangle: the area inside its opaque border, within the
// clip rectangle, widened to whole pixels.
void CView::updateOpaqueRect(const ViewRect& areaRect, const ViewRect& clipRect)
{
    CViewRegion& region = *updateRegions[1];
    // Cleared first, so that each early return below leaves the region marked as not opaque.
    region.opaque = false;
    region.opaqueRect = IntRect {};
    if (!area || !area->hasOpaqueBorder)
        return;
    double x = areaRect.x, y = areaRect.y, w = areaRect.width, h = areaRect.height;
    area->applyOpaqueBorder(x, y, w, h);
    if (w < 1e-5 || h < 1e-5)
        return;
    // Intersects the inner rectangle with the clip. An inner span from 10 with width 50 and a clip
    // from 30 with width 100 give left 30 and width min(60, 130) - 30 = 30. Spans that do not meet
    // give a negative size, which the next test rejects.
    const double left = std::max(x, clipRect.x);
    const double top = std::max(y, clipRect.y);
    const double width = std::min(x + w, clipRect.x + clipRect.width) - left;
    const double height = std::min(y + h, clipRect.y + clipRect.height) - top;
    if (width < 1e-5 || height < 1e-5)
        return;
    region.opaqueRect = IntRect {int32_t(std::floor(left)), int32_t(std::floor(top)), int32_t(std::ceil(width)),
        int32_t(std::ceil(height))};
    region.opaque = true;
}

// With automatic ratios the layout writes how much of the content shows
// ("ratio-x"/"ratio-y") and pulls the offset back so the view stays filled.
ErrorChain* CView::updateScrollRatios(const ViewRect& clipRect)
{
    struct Axis {
        bool on;
        double clip;
        int32_t cell;
        const char* ratioName;
        const char* offsetName;
    };
    const Axis axes[] = {
        {autoRatioX, clipRect.width, kCellCompactWidth, "ratio-x", "offset-x"},
        {autoRatioY, clipRect.height, kCellCompactHeight, "ratio-y", "offset-y"},
    };
    for (const Axis& axis : axes) {
        if (!axis.on || !area)
            continue;
        const double ratio = scrollRatio(axis.clip, area->cell(axis.cell));
        const double offset = getAttrDouble(axis.offsetName);
        if (ErrorChain* e = setAttrDouble(CString(axis.ratioName), ratio, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The offset may not exceed the hidden share of the content. With a ratio of 0.25 the
        // limit is 0.75, so an offset of 0.9 is pulled back to 0.75 and one of 0.5 is left alone.
        if (offset > 1.0 - ratio)
            if (ErrorChain* e = setAttrDouble(CString(axis.offsetName), 1.0 - ratio, true))
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

ErrorChain* CView::updateScroller()
{
    if (ErrorChain* e = notifyListeners(CString("update-scroller"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CView::createTemplateChildren()
{
    if (ErrorChain* e = CViewBaseCtlEvents::createTemplateChildren())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Runs after the base call, so the template children exist when the compact size is worked
    // out.
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CView::initChilds()
{
    if (ErrorChain* e = CViewBaseCtlEvents::initChilds())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    // Only the root starts a layout here, after the base class has dealt with the children.
    if (rootViewOf == this) {
        if (ErrorChain* e = updateViewArea())
            return DAX_PASS_ERROR_OBJ(e, getFullName());
        // The layout is known: the window can be shown.
        if (CViewWindow* window = getWindowRenderer())
            if (ErrorChain* e = window->rootContentReady())
                return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    // Sent last, so listeners of the root hear it once the layout is done and the window has been
    // told.
    if (ErrorChain* e = notifyListeners(CString("view-ready"), false))
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

CColor* CView::getSlotColor(int32_t slot)
{
    return colorTable ? colorTable->getSlotColor(slot) : nullptr;
}

ErrorChain* CView::attrColor(CAttrValue& value)
{
    // With a shared table the attribute is ignored without an error, since a new base name would
    // recolour the owner and every other view using that table.
    if (!colorTable || colorTableShared)
        return nullptr;
    colorTable->setBaseName(value.getText());
    redraw();
    return nullptr;
}

ErrorChain* CView::attrDebugArea(CAttrValue& value)
{
    const bool on = value.getBool();
    if (on != debugArea) {
        debugArea = on;
        redraw();
    }
    return nullptr;
}

void CView::drawContent(RenderTile&) {}

bool CView::prepareContent()
{
    return true;
}

// The view owns the region until destroyRegions deletes it. The first region has no parent; each
// later one gets region 0, the view's clip. The returned index is what setRegionRect and
// regionInTile expect.
int32_t CView::addUpdateRegion()
{
    auto* region = new CViewRegion;
    region->parent = updateRegions.count > 0 ? updateRegions[0] : nullptr;
    updateRegions.append(region);
    return updateRegions.count - 1;
}

// Takes a rectangle relative to the view's area. Indexes 0 and 1 are refused because they follow
// the layout, and an index out of range is ignored.
void CView::setRegionRect(int32_t index, double x, double y, double width, double height)
{
    if (index < 2 || index >= updateRegions.count)
        return;
    IntRect r = viewPixelRect(x, y, width, height);
    // The origin is added as a pixel value of its own, so the size comes from the local
    // coordinates alone and does not vary with the fraction of the area's position. The position
    // used is that of the last layout update.
    r.x += viewPixel(lastAreaRect.x);
    r.y += viewPixel(lastAreaRect.y);
    updateRegions[index]->setRect(r);
}

void CView::clearRegionRect(int32_t index)
{
    if (index < 2 || index >= updateRegions.count)
        return;
    // Both are emptied: regionInTile reads the clipped rectangle, and the unclipped one must not
    // bring the region back when the next layout update clips it again.
    updateRegions[index]->unclippedRect = IntRect {};
    updateRegions[index]->clippedRect = IntRect {};
}

// Gives a region's visible part in the tile's own coordinates. A region clipped to x 300 in a tile
// with origin 256 starts at 44 and is then cut to the tile's clip. Index 1 stands for the whole
// tile clip, and an unknown index gives an empty rectangle.
IntRect CView::regionInTile(const RenderTile& tile, int32_t index) const
{
    if (index == 1)
        return tile.clip;
    if (index < 0 || index >= updateRegions.count)
        return IntRect {};
    const IntRect& c = updateRegions[index]->clippedRect;
    const IntRect local {c.x - tile.origin.x, c.y - tile.origin.y, c.width, c.height};
    return intersectRect(local, tile.clip);
}

PixelRect CView::tileRect() const
{
    return area ? toPixelRect(area->clipRect) : PixelRect {};
}

bool CView::hasTileHint() const
{
    return !getAttrString("hint").isEmpty();
}

int32_t CView::tileChildCount() const
{
    return children.count;
}

// Null for a child that is not a CView or whose init has not yet set this view as its parent, so
// callers must expect gaps. The index must lie below tileChildCount; it is not checked here.
CTiledView* CView::tileChild(int32_t index) const
{
    auto* view = dynamic_cast<CView*>(children[index]);
    return view && view->parentViewOf == this ? view : nullptr;
}

void CView::initClassInfo(CClassInfo& info)
{
    CViewBaseCtlEvents::initClassInfo(info);
    classInfoSetAttr(info, "color", DAX_ATTR_THUNK(CView, attrColor));
    classInfoSetAttr(info, "debug-area", DAX_ATTR_THUNK(CView, attrDebugArea));
    classInfoSetAttr(info, "image-set", DAX_ATTR_THUNK(CView, attrImageSet));
    classInfoSetAttr(info, "image-set-range", DAX_ATTR_THUNK(CView, attrImageSetRange));
    classInfoSetAttr(info, "is-gradient-animated", DAX_ATTR_THUNK(CView, attrIsGradientAnimated));
    // The event names here must match those passed to listenObject in init and
    // attrIsGradientAnimated, or the handlers are not reached.
    classInfoSetEvent(info, "dynamic-palette-updated", DAX_EVENT_THUNK(CView, onDynamicPaletteUpdated));
    classInfoSetEvent(info, "gradient-timer", DAX_EVENT_THUNK(CView, onGradientTimer));
    classInfoSetEvent(info, "request-view-area-updates", DAX_EVENT_THUNK(CView, onRequestViewAreaUpdates));
    initWindowServicesClassInfo(info);
}

// ---------------------------------------------------------------- images, palette, gradient

ErrorChain* CView::attrImageSet(CAttrValue&)
{
    CImageSetObject* object = nullptr;
    // The error is held back until the end, so a failed lookup that yields no object still clears
    // the old image set and redraws before it is reported.
    ErrorChain* e = findObjectByAttr(object, CString("image-set"), false);
    imageSet = object ? object->imageSet : nullptr;
    redraw();
    if (e)
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    return nullptr;
}

ErrorChain* CView::attrImageSetRange(CAttrValue&)
{
    if (ErrorChain* e = updateCompactSize())
        return DAX_PASS_ERROR_OBJ(e, getFullName());
    redraw();
    return nullptr;
}

ErrorChain* CView::onDynamicPaletteUpdated()
{
    if (colorTable)
        colorTable->isDirty = true;
    redraw();
    return nullptr;
}

ErrorChain* CView::onRequestViewAreaUpdates()
{
    viewAreaUpdatesRequested = true;
    return nullptr;
}

namespace {

// The full name of the root view's window object (the text as given when
// nothing of that name exists yet), or empty.
CString windowNameOf(const CView* view)
{
    if (!view->rootViewOf)
        return CString();
    const CString& window = view->rootViewOf->getAttrString("window");
    if (window.isEmpty())
        return CString();
    CObject* found = view->rootViewOf->findObject(window);
    return found ? found->getFullName() : window;
}

} // namespace

// Switching on starts the clock and listens to the window's render event. Switching off only
// clears the flag here; the next onGradientTimer resets the phase and stops listening.
ErrorChain* CView::attrIsGradientAnimated(CAttrValue& value)
{
    const bool on = value.getBool();
    // An unchanged value stops here, which avoids listening twice and restarting a running
    // gradient, but also means the children are not visited.
    if (on == gradientAnimated)
        return nullptr;
    gradientAnimated = on;
    if (on) {
        gradientStart = getTime();
        const CString window = windowNameOf(this);
        if (!window.isEmpty())
            listenObject(window, CString("render"), CString("gradient-timer"));
    }
    for (CObject* child : children) {
        if (!dynamic_cast<CView*>(child))
            continue;
        // Each child view runs this same handler, so the setting travels down through the whole
        // subtree.
        if (ErrorChain* e = child->setAttrInt(CString("is-gradient-animated"), on ? 1 : 0, true))
            return DAX_PASS_ERROR_OBJ(e, getFullName());
    }
    return nullptr;
}

// Runs on the window's render event. While the gradient is on it advances the phase; the first run
// after it was switched off returns the colours to phase 0 and ends the listening.
ErrorChain* CView::onGradientTimer()
{
    if (colorTable) {
        if (gradientAnimated) {
            const double phase = gradientPhase(getTime() - gradientStart);
            // The table is marked dirty only when the phase has moved, so colours are not
            // invalidated for an equal value.
            if (!viewValuesEqual(phase, colorTable->gradientPhase)) {
                colorTable->gradientPhase = phase;
                colorTable->isDirty = true;
            }
        } else {
            if (colorTable->gradientPhase != 0.0) {
                colorTable->gradientPhase = 0.0;
                colorTable->isDirty = true;
            }
        }
    }
    // Placed after the phase reset, because no later render event will arrive to do it.
    if (!gradientAnimated) {
        const CString window = windowNameOf(this);
        if (!window.isEmpty())
            unlistenObject(window, CString("render"));
    }
    redraw();
    return nullptr;
}

} // namespace dax
