#pragma once
// CView (tag "ui:view"): the base of every element on screen. Over the base
// layers (placement, states, control events) it adds what drawing needs: the
// render tile grid that the root view owns, the view's update regions in
// window pixels (0: clip rectangle, 1: area rectangle, 2 and up: the
// subclass's), its own colour table, and the drawing of the view into a
// tile with its opacity and a running state cross-fade around drawContent.
// The grid reaches the view through CTiledView.
//
// Ownership: the root view owns the grid; each view owns its regions and
// its colour table. Threads: everything on the main thread, except
// renderView and drawContent, which run on the thread that owns the tile
// (reading fields the main thread leaves alone while a frame is drawn).
#include "Other/SectorMap.h"
#include "UI/ViewBaseCtlEvents.h"
#include "UI/ViewRegion.h"

namespace dax {

class CColor;
class CViewColorTable;
class CWindowSharedData;

class CView : public CViewBaseCtlEvents, public CTiledView {
public:
    CView() = default;
    ~CView() override;

    ErrorChain* init() override;
    void detachFromParent() override;
    void invalidateTiles(const ViewRect& rect, CViewBasePlacement* view) override;
    ErrorChain* onVisibilityChanged() override;
    double getTime() override;
    CViewColorTable* getColorTable() override { return colorTable; }
    ErrorChain* handleViewAreaUpdate(const ViewRect& areaRect, const ViewRect& clipRect) override;

    virtual ErrorChain* attrColor(CAttrValue& value);
    virtual ErrorChain* attrDebugArea(CAttrValue& value);

    // Draws the view's content into tile.target within tile.clip.
    virtual void drawContent(RenderTile& tile);
    // Prepares the coming frame on the main thread; false: not drawable yet.
    virtual bool prepareContent();
    // The view into the tile: opacity, cross-fade, debug overlay.
    void renderView(RenderTile& tile);

    // Update regions.
    int32_t addUpdateRegion();
    void setRegionRect(int32_t index, double x, double y, double width, double height);
    void clearRegionRect(int32_t index);
    // The region's part of the tile, tile-relative (region 1: the tile's clip).
    IntRect regionInTile(const RenderTile& tile, int32_t index) const;
    void fillRegion(RenderTile& tile, int32_t index, const CColor& color, int32_t colorIndex);

    // What the grid reads.
    PixelRect tileRect() const override;
    bool isTileVisible() const override { return isEffectivelyShown(); }
    int32_t tileZIndex() const override { return zOrder; }
    bool isTileDynamic() const override { return isDynamic; }
    bool isTileDecorative() const override { return isDecorative; }
    bool isTileClickThrough() const override { return isClickThrough; }
    double tileOpacity() const override { return effectiveOpacity; }
    bool hasTileHint() const override;
    CTiledView* tileParent() const override { return parentViewOf; }
    int32_t tileChildCount() const override;
    CTiledView* tileChild(int32_t index) const override;
    void renderIntoTile(RenderTile& tile) override { renderView(tile); }

    static void initClassInfo(CClassInfo& info);

    bool debugArea = false;
    CWindowSharedData* windowSharedData = nullptr;
    CSectorMap* sectorMap = nullptr; // root view only
    CInlineArray<CViewRegion*, 8> updateRegions;
    CViewColorTable* colorTable = nullptr;
    bool effectivelyDisabled = false;
    bool contentReady = false;
    ViewRect lastClipRect;
    ViewRect lastAreaRect;
    CView* parentViewOf = nullptr; // the parent object as a view
    CView* rootViewOf = nullptr;

private:
    void destroyRegions();
};

} // namespace dax
