#pragma once
// Test support of the view rendering tests: a view that fills its clip with
// one colour ("test:fill", attribute "fill": "red green blue"), the palette
// class the fixture needs ("test:palette"), and trees whose root view is
// shown through its window renderer on the headless window back end: a
// frame is the render tick and the back end's paints, so the tests see what
// the window renderer draws.
//
// Ownership: a tree owns its back end, installed while the tree lives (the
// one installed before comes back afterwards). Threads: main thread; the
// renderer may draw tiles on workers during a paint.
#include "../UITestSupport.h"

#include "Platform/Headless/HeadlessSurface.h"
#include "Platform/Headless/HeadlessWindow.h"
#include "Other/Font.h"
#include "UI/View/View.h"
#include "UI/Window/WindowRenderer.h"

#include <vector>

namespace daxtest {

class CFillView : public dax::CView {
public:
    void drawContent(dax::RenderTile& tile) override;
    uint8_t rgb[3] = {0, 0, 0};
    dax::ErrorChain* init() override;
};

// Draws image "image" (with the view's range) of its image set at the
// alignment "align-x"/"align-y" in region 1, repeated along "repeat-x" and
// "repeat-y".
class CPictureView : public dax::CView {
public:
    bool prepareContent() override;
    void drawContent(dax::RenderTile& tile) override;
    dax::PreparedImage image;
    int32_t x = 0, y = 0;
    bool repeatX = false, repeatY = false;
};

// Draws "text" with the glyphs of its image set (a font), pen from the
// region's left edge, baseline at "baseline" pixels.
class CGlyphView : public dax::CView {
public:
    ~CGlyphView() override;
    bool prepareContent() override;
    void drawContent(dax::RenderTile& tile) override;
    std::vector<dax::PreparedImage*> glyphs;
    std::vector<int32_t> advances;
    int32_t baseline = 0;
};

// A hairline sine across region 1 in colour 0 of the view's table.
class CCurveView : public dax::CView {
public:
    bool prepareContent() override;
    void drawContent(dax::RenderTile& tile) override;
    std::vector<dax::CurvePoint> points;
};

// Fills region 1 with entry 255 of colour 0 of the view's table, or of
// slot 0 with "use-slot" (in the colour state of the look being drawn).
class CSwatchView : public dax::CView {
public:
    bool prepareContent() override;
    void drawContent(dax::RenderTile& tile) override;
    bool useSlot = false;
};

void registerRenderTestClasses();

// A colour as the headless surface's rgbAt returns it.
inline uint32_t rgb(int r, int g, int b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// Puts the view at position (0..1) into a cross-fade from its base look to
// the look "hot" in colour state "Hot".
void startFade(dax::CView* view, double position);

// A raw layer at scale 2, as image sets keep them, appended to image: every
// byte of the coverage pattern (width x height at scale 1) becomes 2 x 2
// pixels; advance and offsetY at scale 1.
void addLayer(dax::CImage& image, int32_t slot, int32_t width, int32_t height, const uint8_t* pixels,
    double advance, int32_t offsetY);

// The drawing of one view into one tile as the renderer's workers draw it
// (the tile's clip cut to the view's tile rectangle; no preparation pass,
// no blit), for the benchmarks that time the tiles alone.
void drawIntoTile(dax::RenderTile& tile, dax::CTiledView& view);

// A tiny image set made here, its layers raw at scale 2 as image sets keep
// them: image i (0..6) shows as a (4 + i) x 6 block of coverage 255 (the
// last column empty) in colour slot i % 2, with the range "Pushed" starting
// at 4; image 1 has a second layer (slot 0, 2 x 2).
dax::CImageSet& testImageSet();
// A tiny font: the glyphs 'A', 'B' and 'C' as 5 x 7 patterns above the
// baseline, advance 6 (layers at scale 2 too).
dax::CFont& testFont();

// The headless window back end with every window at the backing scale,
// installed from construction (before a tree loads: a root view with a
// renderer shows its window while loading) until destruction.
struct HeadlessWindows {
    explicit HeadlessWindows(double scale = 1.0);
    ~HeadlessWindows();
    dax::platform::HeadlessWindowBackend windows;
    dax::platform::WindowBackend* previous = nullptr;
};

// A fixture tree whose root view "ui.main" has the window renderer
// "ui.main.window-renderer"; its window has the backing scale given, and is
// embedded when a host window handle is given.
struct RenderTree : HeadlessWindows, EditorTree {
    explicit RenderTree(const char* fixture = "ViewRender.xml", double scale = 1.0, void* parentWindow = nullptr);
    dax::CView* main = nullptr;
    dax::CWindowRenderer* renderer = nullptr;
    dax::CView* view(const char* path) { return dynamic_cast<dax::CView*>(find(path)); }

    static dax::platform::HeadlessWindow* windowOf(dax::CWindowRenderer* r)
    {
        return r ? static_cast<dax::platform::HeadlessWindow*>(r->platformWindow()) : nullptr;
    }
    // The framebuffer of the renderer's window (of the main window without
    // one); an empty surface while the window does not exist.
    dax::platform::HeadlessSurface& surface(dax::CWindowRenderer* r = nullptr);
    // One frame as the desktop drives it: the render tick gathers the
    // views' repaint requests into the grid and asks the window for a paint
    // of the dirty tiles, then the back end raises the pending paints (the
    // first paint after the window was made draws it whole). Returns the
    // tick's error text.
    std::string frame();
    // Tiles the main window's renderer has drawn so far.
    int64_t tilesRendered() const { return renderer ? renderer->tilesRendered : 0; }

private:
    dax::platform::HeadlessSurface none;
};

// Gives a loaded scene tree its palette colours, image set and font.
void dressScene(EditorTree& tree);

// The scene of the end-to-end tests (ViewScene.xml) with its palette
// colours, image set and font.
struct SceneTree : RenderTree {
    explicit SceneTree(const char* fixture = "ViewScene.xml", double scale = 1.0);
};

} // namespace daxtest
