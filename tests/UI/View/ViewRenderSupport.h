#pragma once
// Test support of the view rendering tests: a view that fills its clip with
// one colour ("test:fill", attribute "fill": "red green blue"), the palette
// class the fixture needs ("test:palette"), and a frame driver that runs the
// window renderer's frame cycle on one thread: layout, the grid laid out for
// the window, the dirty tiles drawn view by view, the blit to a headless
// surface. The editor-window issue replaces the driver and keeps the tests.
#include "../UITestSupport.h"

#include "Platform/Headless/HeadlessSurface.h"
#include "Other/Font.h"
#include "UI/View.h"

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

// A tiny image set made here, its layers raw at scale 2 as image sets keep
// them: image i (0..6) shows as a (4 + i) x 6 block of coverage 255 (the
// last column empty) in colour slot i % 2, with the range "Pushed" starting
// at 4; image 1 has a second layer (slot 0, 2 x 2).
dax::CImageSet& testImageSet();
// A tiny font: the glyphs 'A', 'B' and 'C' as 5 x 7 patterns above the
// baseline, advance 6 (layers at scale 2 too).
dax::CFont& testFont();

struct FrameDriver {
    explicit FrameDriver(dax::CView* rootView) : root(rootView) {}
    dax::CView* root = nullptr;
    dax::platform::HeadlessSurface surface;
    int32_t tilesDrawn = 0;

    // Lays the grid out for width x height at scale (pixels), draws the
    // dirty tiles and blits every tile (the surface starts empty).
    std::string resize(int32_t width, int32_t height, double scale);
    // One frame: the dirty tiles drawn and blitted.
    void frame();
    // The window's scale for the layout (what the renderer writes into the
    // tree's scale record); the next resize lays out at it.
    void setViewScale(double totalScale) { root->area->setScale(totalScale, totalScale); }
};

struct RenderTree : EditorTree {
    explicit RenderTree(const char* fixture = "ViewRender.xml");
    dax::CView* main = nullptr;
    dax::CView* view(const char* path) { return dynamic_cast<dax::CView*>(find(path)); }
};

// The scene of the end-to-end tests (ViewScene.xml) with its palette
// colours, image set and font.
struct SceneTree : RenderTree {
    explicit SceneTree(const char* fixture = "ViewScene.xml");
};

} // namespace daxtest
