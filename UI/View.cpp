/*
 * Connects a view to the services it draws with: its update regions, its colour table and the root
 * view's sector map. init resolves the root and parent views and creates the first two regions.
 * Later area changes come through handleViewAreaUpdate, which refreshes the regions and then
 * reports the old and new clip rectangles to the sector map. For drawing, renderView composes
 * drawContent into a tile, and regionInTile turns window-pixel regions into tile coordinates.
 * Until init has set rootViewOf, invalidation and area reports skip the sector map.
 */
#include "UI/View.h"

#include "Core/StringList.h"
#include "Core/StringUtils.h"
#include "Other/Color.h"
#include "Other/TileCompose.h"
#include "UI/DynamicPalette.h"
#include "UI/ViewBaseClassInfo.h"
#include "UI/ViewColorTable.h"
#include "UI/WindowSharedData.h"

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
    // that still frees its table.
    delete colorTable;
    colorTable = nullptr;
}

void CView::destroyRegions()
{
    for (CViewRegion* region : updateRegions)
        delete region;
    // With the count at zero a second call finds nothing to delete.
    updateRegions.count = 0;
}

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
    debugArea = false;
    delete colorTable;
    colorTable = new CViewColorTable;
    if (!getAttrString("disabled-color").isEmpty()) {
        colorTable->disabledColorName = getAttrString("disabled-color");
        colorTable->disabledTextColorName = getAttrString("disabled-color");
    }
    // For the root view this yields the view itself. A root that is not a CView gives null and
    // ends init with an error.
    rootViewOf = dynamic_cast<CView*>(static_cast<CViewBasePlacement*>(rootView));
    if (!rootViewOf)
        return createError(nullptr, __FILE__, __LINE__, getFullName(), "@daxstr_CView_init_NoRootView Unable to find root view.");
    // The palette is attached to the root's table alone; other views get a pointer to that table
    // through rootTable below.
    if (isRoot) {
        CDynamicPalette* palette = nullptr;
        if (ErrorChain* e = findObjectChecked(palette, "ui.palette"))
            return DAX_PASS_ERROR(e);
        if (colorTable->palette != palette) {
            colorTable->palette = palette;
            colorTable->isDirty = true;
        }
        parentViewOf = nullptr;
    } else {
        parentViewOf = dynamic_cast<CView*>(parent);
        if (!parentViewOf)
            return createError(nullptr, __FILE__, __LINE__, getFullName(), "@daxstr_CView_init_NoSectorMap Unable to find sector map.");
    }
    // On an empty list the first call makes region 0 without a parent and the second makes region
    // 1 under it. handleViewAreaUpdate relies on this order.
    addUpdateRegion();
    addUpdateRegion();
    // Copies the root's pointer as it stands now, so the root's init must have run before that of
    // its descendants.
    colorTable->rootTable = rootViewOf->colorTable;
    colorTable->setBaseName(CString("Panel"));
    colorTable->selectColorState(getAttrString("color-state"));
    CStringList slots;
    strSplit(getAttrString("color-slots"), slots, '|', /*skipEmpty=*/true, /*clearFirst=*/true);
    // Empty parts are skipped by the split, so "." marks a slot without a name: "a|.|b" names slot
    // 0 "a", clears slot 1 and names slot 2 "b".
    for (int32_t i = 0; i < slots.count(); ++i)
        colorTable->setSlotName(i, slots[i] == "." ? CString() : slots[i]);
    return nullptr;
}

void CView::detachFromParent()
{
    // Done before the base class detaches, while the area still tells which rectangle the view
    // covered.
    if (rootViewOf && rootViewOf->sectorMap && area)
        rootViewOf->sectorMap->invalidateViewRect(this, toPixelRect(area->clipRect));
    delete colorTable;
    // attrColor tests for this null, and the destructor's delete then does nothing.
    colorTable = nullptr;
    CViewBaseCtlEvents::detachFromParent();
}

void CView::invalidateTiles(const ViewRect& rect, CViewBasePlacement* view)
{
    // A view that is null or not a CView is passed on as null.
    if (rootViewOf && rootViewOf->sectorMap)
        rootViewOf->sectorMap->markViewTilesDirty(toPixelRect(rect), dynamic_cast<CView*>(view));
}

ErrorChain* CView::onVisibilityChanged()
{
    if (ErrorChain* e = updateViewArea())
        return DAX_PASS_ERROR(e);
    return nullptr;
}

double CView::getTime()
{
    return windowSharedData ? windowSharedData->sharedClock : 0.0;
}

ErrorChain* CView::handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect)
{
    if (ErrorChain* e = CViewBaseCtlEvents::handleViewAreaUpdate(areaRect, clipRect))
        return DAX_PASS_ERROR(e);
    if (updateRegions.count >= 2) {
        // Region 0 is the parent of the others, so it takes its new rectangle before they are set
        // or clipped.
        updateRegions[0]->setRect(viewPixelRect(clipRect.x, clipRect.y, clipRect.width, clipRect.height));
        updateRegions[1]->setRect(viewPixelRect(areaRect.x, areaRect.y, areaRect.width, areaRect.height));
        for (int32_t i = 2; i < updateRegions.count; ++i)
            updateRegions[i]->clip();
    }
    // lastClipRect must still hold the previous rectangle here, so it is overwritten only
    // afterwards.
    if (rootViewOf && rootViewOf->sectorMap)
        rootViewOf->sectorMap->updateViewArea(this, toPixelRect(lastClipRect), toPixelRect(clipRect));
    lastClipRect = clipRect;
    lastAreaRect = areaRect;
    return nullptr;
}

ErrorChain* CView::attrColor(CAttrValue& value)
{
    // Before init and after detachFromParent there is no table; the value is then ignored without
    // an error.
    if (!colorTable)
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

void CView::renderView(RenderTile& tile)
{
    const double morph = -1.0; // the look cross-fade is wired with the colour-state pass
    // The lambda captures nothing, so the view travels as a void pointer and must be cast back to
    // CView, the exact type passed in.
    composeViewInTile(
        tile, effectiveOpacity, morph,
        [](void* self, RenderTile& t, TileLook) { static_cast<CView*>(self)->drawContent(t); }, this);
    if (debugArea && tile.target) {
        const IntRect r = regionInTile(tile, 1);
        if (!r.isEmpty())
            tile.target->xorRect(r, 255, 255, 255, 64);
    }
}

int32_t CView::addUpdateRegion()
{
    auto* region = new CViewRegion;
    // Regions after the first hang directly under region 0, not under one another.
    region->parent = updateRegions.count > 0 ? updateRegions[0] : nullptr;
    updateRegions.append(region);
    return updateRegions.count - 1;
}

void CView::setRegionRect(int32_t index, double x, double y, double width, double height)
{
    // Regions 0 and 1 belong to handleViewAreaUpdate, so requests for them are ignored, as are
    // unknown indices.
    if (index < 2 || index >= updateRegions.count)
        return;
    IntRect r = viewPixelRect(x, y, width, height);
    // The input is relative to the view's area: pixel 8 in an area starting at pixel 100 becomes
    // window pixel 108. The origin is converted separately, so the region's pixel size does not
    // vary with the view's position.
    r.x += viewPixel(lastAreaRect.x);
    r.y += viewPixel(lastAreaRect.y);
    updateRegions[index]->setRect(r);
}

void CView::clearRegionRect(int32_t index)
{
    if (index < 2 || index >= updateRegions.count)
        return;
    // The region stays in the list, so its index remains valid for a later setRegionRect.
    updateRegions[index]->unclippedRect = IntRect {};
    updateRegions[index]->clippedRect = IntRect {};
}

IntRect CView::regionInTile(const RenderTile& tile, int32_t index) const
{
    if (index == 1)
        return tile.clip;
    if (index < 0 || index >= updateRegions.count)
        return IntRect {};
    const IntRect& c = updateRegions[index]->clippedRect;
    // A region at window x 300, 50 wide, in a tile with origin 256 starts at local x 44; a clip
    // spanning 0 to 64 leaves 20 pixels of it.
    const IntRect local {c.x - tile.origin.x, c.y - tile.origin.y, c.width, c.height};
    return intersectRect(local, tile.clip);
}

void CView::fillRegion(RenderTile& tile, int32_t index, const CColor& color, int32_t colorIndex)
{
    // An unknown index comes back as an empty rectangle, so nothing is drawn for it.
    const IntRect r = regionInTile(tile, index);
    if (r.isEmpty() || !tile.target)
        return;
    tile.target->fillRectIndexed(r, color, colorIndex, effectiveDrawOpacity);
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

CTiledView* CView::tileChild(int32_t index) const
{
    auto* view = dynamic_cast<CView*>(children[index]);
    // tileChildCount counts children of any kind, so a caller walking the indices must expect null
    // for a child that is no CView or whose init has not yet set parentViewOf. The index itself is
    // not checked.
    return view && view->parentViewOf == this ? view : nullptr;
}

void CView::initClassInfo(CClassInfo& info)
{
    CViewBaseCtlEvents::initClassInfo(info);
    classInfoSetAttr(info, "color", DAX_ATTR_THUNK(CView, attrColor));
    classInfoSetAttr(info, "debug-area", DAX_ATTR_THUNK(CView, attrDebugArea));
    initWindowServicesClassInfo(info);
}

} // namespace dax
