/*
 * Supplies views that draw with simple tools, images and fonts built in memory, and trees whose
 * windows live on a headless back end. The picture, glyph, curve and swatch views read attributes
 * and geometry into members in prepareContent, and drawContent then works from those members for
 * each tile; the fill view parses its colour once, at init. Both image builders send plain
 * coverage patterns through addLayer, which doubles them to scale 2. A RenderTree installs the
 * back end, loads its fixture with the test classes, and is then driven frame by frame.
 */
#include "ViewRenderSupport.h"

#include "Core/Memory/PoolAllocator.h"
#include "Core/Text/StringList.h"
#include "Other/Color.h"
#include "Other/ImageSet.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/View/ViewColorTable.h"
#include "UI/Window/WindowSharedData.h"
#include "support/TestClasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace dax;

namespace daxtest {

ErrorChain* CFillView::init()
{
    if (ErrorChain* e = CView::init())
        return DAX_PASS_ERROR(e);
    CStringList parts;
    strSplit(getAttrString("fill"), parts, ' ', true, true);
    // Missing parts leave their channel at 0 and parts after the third are ignored. The cast keeps
    // the low byte only, so 256 becomes 0.
    for (int32_t i = 0; i < 3 && i < parts.count(); ++i)
        rgb[i] = uint8_t(std::atoi(str(parts[i]).c_str()));
    return nullptr;
}

void CFillView::drawContent(RenderTile& tile)
{
    const IntRect r = regionInTile(tile, 1);
    if (r.isEmpty())
        return;
    // One opaque pixel, copied along each row.
    const uint8_t bytes[4] = {rgb[0], rgb[1], rgb[2], 255};
    uint32_t pixel = 0;
    // Copying bytes keeps red first in memory whatever the byte order of the machine; building the
    // word with shifts would not.
    std::memcpy(&pixel, bytes, 4);
    for (int32_t y = r.y; y < r.y + r.height; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(tile.target->pixelAt(r.x, y)), r.width, pixel);
}

// The attributes are read once per frame, on the main thread; drawing only
// uses what was prepared.
bool CPictureView::prepareContent()
{
    const int32_t index = getAttrInt("image");
    prepareImage(image, index, true, false, nullptr, 1.0);
    // x and y must hold the region's corner before the alignment call, which is handed both. The
    // unclipped rectangle keeps the picture in place when part of the region is cut off.
    x = updateRegions[1]->unclippedRect.x;
    y = updateRegions[1]->unclippedRect.y;
    getAlignedImageCoords(index, true, getAttrInt("align-x"), getAttrInt("align-y"), 1, x, y);
    repeatX = getAttrBool("repeat-x");
    repeatY = getAttrBool("repeat-y");
    return true;
}

void CPictureView::drawContent(RenderTile& tile)
{
    drawImage(tile, image, x, y, 1, repeatX, repeatY);
}

CGlyphView::~CGlyphView()
{
    // The view owns these raw pointers, which prepareContent allocates.
    for (PreparedImage* g : glyphs)
        delete g;
}

bool CGlyphView::prepareContent()
{
    const std::string text = str(getAttrString("text"));
    // The list grows but never shrinks, so prepared images are reused between frames. After "ABC",
    // the text "AB" leaves three glyphs but two advances, and drawing counts by the advances.
    while (glyphs.size() < text.size())
        glyphs.push_back(new PreparedImage);
    advances.assign(text.size(), 0);
    for (size_t i = 0; i < text.size(); ++i) {
        // Each byte of the text is one glyph index. Without the uint8_t cast, bytes above 127
        // would become negative indices where char is signed.
        prepareImage(*glyphs[i], int32_t(uint8_t(text[i])), false, false, nullptr, 1.0);
        const CImage* glyph = findViewImage(int32_t(uint8_t(text[i])), false);
        const CImageLayer* layer = glyph ? glyph->layer(0) : nullptr;
        // The layer holds its advance at its own scale (12 for a test font letter that advances
        // 6), so invScale takes that out before the view's scale is applied. The result is cut to
        // whole pixels, and a glyph without a layer does not move the pen.
        advances[i] = layer ? int32_t(layer->advance * layer->invScale * totalScale()) : 0;
    }
    baseline = int32_t(getAttrInt("baseline") * totalScale());
    return true;
}

void CGlyphView::drawContent(RenderTile& tile)
{
    // The pen is a local that starts again at the left edge for every tile, so tiles drawn at the
    // same time share no position.
    int32_t x = updateRegions[1]->unclippedRect.x;
    const int32_t y = updateRegions[1]->unclippedRect.y + baseline;
    for (size_t i = 0; i < advances.size(); ++i) {
        drawImage(tile, *glyphs[i], x, y, 1, false, false);
        x += advances[i];
    }
}

// The points are made before the frame: tiles of one view may be drawn on
// several threads at once, so drawing only reads.
bool CCurveView::prepareContent()
{
    const IntRect& r = updateRegions[1]->unclippedRect;
    points.clear();
    // 33 points make 32 segments, so the curve reaches both edges of the region.
    for (int32_t i = 0; i <= 32; ++i) {
        const double t = double(i) / 32.0;
        // The curve keeps a tenth of the height free above and below. With r.y 0 and height 100, t
        // = 0 gives 50, t = 0.25 gives 10 and t = 0.75 gives 90.
        points.push_back(CurvePoint {r.x + t * r.width, r.y + r.height * (0.5 - 0.4 * std::sin(t * 6.283185307179586))});
    }
    return true;
}

void CCurveView::drawContent(RenderTile& tile)
{
    SpanFillOp op;
    op.points = points.data();
    op.count = int32_t(points.size());
    op.colors = getDrawColor(tile, 0);
    op.colorIndex = 255;
    setupSpanFill(op, true, false, false, false, 1.0, 1.0, 0.0);
    runSpanFill(tile, op);
}

bool CSwatchView::prepareContent()
{
    useSlot = getAttrBool("use-slot");
    return true;
}

void CSwatchView::drawContent(RenderTile& tile)
{
    const CColor* color = useSlot ? getDrawSlotColor(tile, 0) : getDrawColor(tile, 0);
    // Without a colour the view draws nothing.
    if (color)
        fillRegion(tile, 1, *color, 255);
}

void addLayer(CImage& image, int32_t slot, int32_t width, int32_t height, const uint8_t* pixels, double advance,
    int32_t offsetY)
{
    std::vector<uint8_t> doubled(size_t(width) * height * 4);
    // Halving both coordinates maps each 2 x 2 block to one source byte. With width 5, doubled
    // pixel (3, 2) reads index 1 * 5 + 1 = 6.
    for (int32_t y = 0; y < 2 * height; ++y)
        for (int32_t x = 0; x < 2 * width; ++x)
            doubled[size_t(y) * 2 * width + x] = pixels[(y / 2) * width + x / 2];
    // Layers are pooled blocks: the image frees them so.
    auto* layer = new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
    // Size, offset and advance are all doubled to match the layer scale of 2.0; doubling only some
    // would misplace or resize the glyph. An offset of -7 is stored as -14.
    layer->setup(slot, 2 * width, 2 * height, 0, 2 * offsetY, 2.0, 2.0 * advance, 0, 0, 0, 1, 255, doubled.data(), 8);
    byteBufAssign(layer->data, doubled.data(), uint32_t(doubled.size()));
    image.layers.append(layer);
}

void drawIntoTile(RenderTile& tile, CTiledView& view)
{
    tile.target = &tile.blit;
    const PixelRect r = view.tileRect();
    // Moves the view's rectangle into the tile's coordinates. A view at x 100, 200 wide, in a tile
    // with origin 240 runs from -140 to 60, and the intersection below cuts off what lies outside
    // the tile.
    const IntRect own {
        int32_t(r.x) - tile.origin.x, int32_t(r.y) - tile.origin.y, int32_t(r.width), int32_t(r.height)};
    tile.clip = intersectRect(own, tile.area);
    if (!tile.clip.isEmpty())
        view.renderIntoTile(tile);
}

CImageSet& testImageSet()
{
    // Built on first use, shared by all callers and never deleted, so views may keep its address.
    // A change made to it shows in later tests too.
    static CImageSet* set = [] {
        auto* s = new CImageSet;
        for (int32_t i = 0; i < 7; ++i) {
            auto* image = new CImage;
            // Opaque but for the last column, so repeated copies show apart.
            std::vector<uint8_t> pixels(size_t(4 + i) * 6, 255);
            for (int32_t y = 0; y < 6; ++y)
                pixels[size_t(y * (4 + i) + 3 + i)] = 0;
            addLayer(*image, i % 2, 4 + i, 6, pixels.data(), 0.0, 0);
            if (i == 1) {
                const uint8_t dot[4] = {255, 255, 255, 255};
                addLayer(*image, 0, 2, 2, dot, 0.0, 0);
            }
            s->setImage(i, image);
        }
        s->findOrAddRange(CString("Pushed")) = CImageSetRange {4, 6};
        return s;
    }();
    return *set;
}

CFont& testFont()
{
    static CFont* font = [] {
        static const char* const shapes[3][7] = {
            {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
            {"####.", "#...#", "####.", "#...#", "#...#", "#...#", "####."},
            {".####", "#....", "#....", "#....", "#....", "#....", ".####"},
        };
        auto* f = new CFont;
        for (int32_t g = 0; g < 3; ++g) {
            std::vector<uint8_t> pixels;
            for (const char* row : shapes[g])
                for (int32_t x = 0; x < 5; ++x)
                    pixels.push_back(row[x] == '#' ? 255 : 0);
            auto* image = new CImage;
            // An advance of 6 leaves one empty column after the 5 wide pattern, and the offset of
            // -7 puts its seven rows above the baseline.
            addLayer(*image, 0, 5, 7, pixels.data(), 6.0, -7);
            // Glyphs are stored under their character code, 65 to 67, which is how CGlyphView
            // looks them up.
            f->setImage('A' + g, image);
        }
        f->ascent = 7.0;
        f->height = 8.0;
        return f;
    }();
    return *font;
}

namespace {
const ClassTable renderTestClasses[] = {
    {"test:picture", &createObjectOfClass<CPictureView>, &CView::initClassInfo},
    {"test:glyphs", &createObjectOfClass<CGlyphView>, &CView::initClassInfo},
    {"test:curve", &createObjectOfClass<CCurveView>, &CView::initClassInfo},
    {"test:swatch", &createObjectOfClass<CSwatchView>, &CView::initClassInfo},
    {"test:fill", &createObjectOfClass<CFillView>, &CView::initClassInfo},
    {"test:palette", &createObjectOfClass<CDynamicPalette>, &CDynamicPalette::initClassInfo},
    {"", nullptr, nullptr},
};
} // namespace

void registerRenderTestClasses()
{
    registerTestClasses(renderTestClasses);
}

HeadlessWindows::HeadlessWindows(double scale)
{
    // The scale is set before the back end is installed, so no window can be made with the default
    // one.
    windows.scale = scale;
    previous = platform::windowBackend();
    platform::setWindowBackend(&windows);
}

HeadlessWindows::~HeadlessWindows()
{
    // Trees that overlap must end in reverse order of their making, or this would put back a back
    // end that is already gone.
    platform::setWindowBackend(previous);
}

// HeadlessWindows is the first base, so the back end is in place before EditorTree loads the
// fixture, and it is removed only after EditorTree is destroyed.
RenderTree::RenderTree(const char* fixture, double scale, void* parentWindow)
    : HeadlessWindows(scale), EditorTree(withTestClasses(renderTestClasses, fixture), parentWindow)
{
    main = dynamic_cast<CView*>(find("ui.main"));
    renderer = dynamic_cast<CWindowRenderer*>(find("ui.main.window-renderer"));
}

platform::HeadlessSurface& RenderTree::surface(CWindowRenderer* r)
{
    platform::HeadlessWindow* window = windowOf(r ? r : renderer);
    return window ? window->framebuffer() : none;
}

std::string RenderTree::frame()
{
    std::string error;
    if (renderer)
        error = takeText(renderer->runEvent(CString("render-timer")));
    // Pending paints are raised even if the tick reported an error or there is no renderer; the
    // error text is still returned.
    windows.pump();
    return error;
}

void dressScene(EditorTree& tree)
{
    auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
    auto* main = dynamic_cast<CView*>(tree.find("ui.main"));
    if (!palette || !main)
        return;
    struct Named {
        const char* name;
        int32_t r, g, b;
    };
    static const Named colors[] = {
        {"Back", 24, 28, 36}, {"FrameFill", 60, 90, 120}, {"Ink", 230, 230, 210}, {"Accent", 250, 160, 40},
        {"Curve", 90, 220, 140}, {"Half", 220, 40, 60}, {"Fade", 40, 60, 220}, {"Fade_Hot", 250, 250, 40},
    };
    for (const Named& c : colors)
        palette->defineColor(CString(c.name)).setLinear(c.r, c.g, c.b);
    // Told once, after all colours are defined. An error from this call is dropped, not reported.
    freeErrorChain(palette->colorsChanged());
    if (auto* v = dynamic_cast<CView*>(tree.find("ui.main.pictures")))
        v->imageSet = &testImageSet();
    // The font serves as the view's image set, which is where the glyph lookup goes.
    if (auto* v = dynamic_cast<CView*>(tree.find("ui.main.text")))
        v->imageSet = &testFont();
}

SceneTree::SceneTree(const char* fixture, double scale) : RenderTree(fixture, scale)
{
    // The base constructor has loaded the tree by now, so the named views can be found, and no
    // frame() has run yet.
    dressScene(*this);
}

void startFade(dax::CView* view, double position)
{
    // Must come first, as stateData is dereferenced on the next line.
    view->ensureStateData();
    dax::ViewStateData& s = *view->stateData;
    s.toLook.names = dax::CString("hot");
    s.toLook.colorState = dax::CString("Hot");
    s.colorMorphActive = true;
    s.progress = position;
    // Asked for last, once the whole fade state is set; the fade shows with the next frame. The
    // position is stored as given, without clamping.
    view->redraw();
}

} // namespace daxtest
