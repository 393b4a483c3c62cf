#include "ViewRenderSupport.h"

#include "Core/StringList.h"
#include "UI/DynamicPalette.h"
#include "UI/WindowSharedData.h"

using namespace dax;

namespace daxtest {

ErrorChain* CFillView::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR(e);
    CStringList parts;
    strSplit(getAttrString("fill"), parts, ' ', true, true);
    for (int32_t i = 0; i < 3 && i < parts.count(); ++i)
        rgb[i] = uint8_t(std::atoi(str(parts[i]).c_str()));
    return nullptr;
}

void CFillView::drawContent(RenderTile& tile)
{
    const IntRect r = regionInTile(tile, 1);
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
            uint8_t* p = tile.target->pixelAt(x, y);
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = 255;
        }
}

void registerRenderTestClasses()
{
    static bool done = [] {
        static const ClassTable table[] = {
            {"test:fill", &createObjectOfClass<CFillView>, &CView::initClassInfo},
            {"test:palette", &createObjectOfClass<CDynamicPalette>, &CDynamicPalette::initClassInfo},
            {"", nullptr, nullptr},
        };
        ensureRegistry();
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)done;
}

namespace {
const char* registered(const char* fixture)
{
    registerRenderTestClasses();
    return fixture;
}
} // namespace

RenderTree::RenderTree() : EditorTree(registered("ViewRender.xml"))
{
    main = dynamic_cast<CView*>(find("ui.main"));
}

std::string FrameDriver::resize(int32_t width, int32_t height, double scale)
{
    std::string error = takeText(root->updateViewArea());
    surface.resize(width, height);
    root->sectorMap->resize(root, width, height, scale);
    frame();
    // The surface was cleared: the whole window is the paint rectangle.
    for (RenderTile* tile : root->sectorMap->tiles)
        tile->blit.drawToContext(&surface, tile->origin);
    return error;
}

namespace {

// The preparation pass's part here: the views' repaint requests go to the
// grid, and every view prepares its colours and content for the frame.
void collectRepaints(CSectorMap& map, CObject* object)
{
    if (auto* view = dynamic_cast<CView*>(object)) {
        if (view->isFullyDirty && view->area)
            map.invalidateRect(view->tileRect(), view);
        for (const ViewRect& r : view->dirtyRects)
            map.invalidateRect(PixelRect {r.x, r.y, r.width, r.height}, view);
        view->isFullyDirty = false;
        view->dirtyRects.count = 0;
        view->prepareForFrame();
    }
    for (CObject* child : object->children)
        collectRepaints(map, child);
}

} // namespace

void FrameDriver::frame()
{
    CSectorMap& map = *root->sectorMap;
    collectRepaints(map, root);
    // The tiles from the top row down, left to right.
    for (auto* n = map.dirtyTiles.first(); n; n = CIntSet::next(n)) {
        RenderTile& tile = *map.tileAt(n->key & 0xFFFF, n->key >> 16);
        tile.target = &tile.blit;
        for (auto* layer = tile.layers.first(); layer; layer = tile.layers.next(layer)) {
            for (CTiledView* view : layer->value) {
                const PixelRect r = view->tileRect();
                // The view's clip rectangle within the tile, tile-relative.
                const IntRect own {int32_t(r.x) - tile.origin.x, int32_t(r.y) - tile.origin.y, int32_t(r.width),
                    int32_t(r.height)};
                tile.clip = intersectRect(own, tile.area);
                if (!tile.clip.isEmpty())
                    view->renderIntoTile(tile);
            }
        }
        tile.dirty = {};
        tile.blit.drawToContext(&surface, tile.origin);
        ++tilesDrawn;
    }
    map.dirtyTiles.clear();
    map.dirtyRect = {};
    if (root->windowSharedData)
        root->windowSharedData->recyclePreparedLayers();
}

} // namespace daxtest
