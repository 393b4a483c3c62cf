#pragma once
// Test support of the view rendering tests: a view that fills its clip with
// one colour ("test:fill", attribute "fill": "red green blue"), the palette
// class the fixture needs ("test:palette"), and a frame driver that runs the
// window renderer's frame cycle on one thread: layout, the grid laid out for
// the window, the dirty tiles drawn view by view, the blit to a headless
// surface. The editor-window issue replaces the driver and keeps the tests.
#include "../UITestSupport.h"

#include "Platform/Headless/HeadlessSurface.h"
#include "UI/View.h"

namespace daxtest {

class CFillView : public dax::CView {
public:
    void drawContent(dax::RenderTile& tile) override;
    uint8_t rgb[3] = {0, 0, 0};
    dax::ErrorChain* init() override;
};

void registerRenderTestClasses();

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
};

struct RenderTree : EditorTree {
    RenderTree();
    dax::CView* main = nullptr;
};

} // namespace daxtest
