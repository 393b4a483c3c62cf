// The control surface against cairo, one thread: 32 bands and two curves of
// 60 points over a window of 1600 x 600 at scale 2 (3200 x 1200 pixels).
// BM_SurfaceFrame is a frame of the surface: its preparation (the draw list
// and its prepared images) and the drawing of every tile of the window, as
// the window renderer draws them (no blit). BM_CairoPeer does the same
// picture's work through cairo on one window-sized image: it composites the
// same 152 marker images at the same places and strokes the same 118
// segments at the same width.
//
// Goal: BM_SurfaceFrame within 1.5 times BM_CairoPeer's CPU time. On a
// loaded machine pin the program to one core and use repetitions:
//   taskset -c 3 bench_control_surface_vs_cairo --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Other/Color.h"
#include "UI/Controls/ControlSurface/ControlSurface.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Window/WindowSharedData.h"
#include "ViewRenderSupport.h"

namespace {

using namespace dax;
using namespace daxtest;

constexpr int32_t kWidth = 1600, kHeight = 600;
constexpr double kScale = 2.0;

// Where the points lie: bands on a wave, the curves as two slow sines.
void placePoints(SurfaceLayerData& layer, int32_t which)
{
    for (int32_t i = 0; i < layer.pointCount; ++i) {
        SurfacePoint* p = layer.pointAt(i);
        const double x = (i + 0.5) / layer.pointCount;
        const double y = which == 0 ? 0.5 + 0.3 * std::sin(i * 0.7) : 0.5 + 0.25 * std::sin(x * 6.0 + which);
        p->posX = p->rawPosX = x;
        p->posY = p->rawPosY = y;
    }
}

struct SurfaceTree {
    SurfaceTree() : tree("SurfaceBench.xml", kScale)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(tree.find("ui.palette"));
        surface = dynamic_cast<CControlSurface*>(tree.find("ui.main.surface"));
        if (!palette || !tree.renderer || !tree.main || !surface) {
            error = "no renderer, palette or surface: " + tree.loadError;
            return;
        }
        palette->defineColor(CString("Back")).setLinear(24, 28, 36);
        palette->defineColor(CString("BandA")).setLinear(230, 120, 40);
        palette->defineColor(CString("BandAEdge")).setLinear(255, 255, 255);
        palette->defineColor(CString("BandB")).setLinear(60, 160, 230);
        palette->defineColor(CString("BandBEdge")).setLinear(255, 255, 255);
        palette->defineColor(CString("CSSegment")).setLinear(200, 200, 120);
        freeErrorChain(palette->colorsChanged());
        for (int32_t l = 0; l < surface->layers.count; ++l)
            placePoints(*surface->layers[l], l);
        surface->needsLayout = true;
        tree.renderer->processors = 1;
        error += tree.frame();
        if (error.empty() && surface->pointMarkers.count != 152)
            error = "the surface laid out " + std::to_string(surface->pointMarkers.count) + " markers";
    }

    void frame()
    {
        surface->prepareContent();
        CWindowSharedData* shared = surface->windowSharedData;
        shared->prepareImages(1);
        CSectorMap& map = *tree.main->sectorMap;
        for (RenderTile* tile : map.tiles)
            drawIntoTile(*tile, *surface);
        shared->recyclePreparedLayers();
        benchmark::DoNotOptimize(map.tiles[0]->blit.pixels);
    }

    RenderTree tree;
    CControlSurface* surface = nullptr;
    std::string error;
};

void BM_SurfaceFrame(benchmark::State& state)
{
    SurfaceTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    for (auto _ : state)
        t.frame();
    state.counters["markers"] = t.surface->pointMarkers.count;
    state.counters["segments"] = t.surface->segmentLines.count;
}
BENCHMARK(BM_SurfaceFrame)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the cairo peer

// A marker as the image set draws it at scale 2: a filled disc with a ring.
cairo_surface_t* markerImage(double diameter, double r, double g, double b)
{
    const int32_t side = int32_t(std::ceil(diameter)) + 2;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(image);
    cairo_arc(cr, side / 2.0, side / 2.0, diameter / 2.0, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return image;
}

void BM_CairoPeer(benchmark::State& state)
{
    SurfaceTree t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    // The same places and lines, read from the surface's layout.
    struct Place {
        double x, y;
        int32_t layer;
    };
    std::vector<Place> markers;
    for (int32_t i = 0; i < t.surface->pointMarkers.count; ++i) {
        const PointMarker& m = *t.surface->pointMarkers[i];
        markers.push_back({double(m.pixelX), double(m.pixelY), m.layer});
    }
    std::vector<std::array<double, 4>> lines;
    for (int32_t i = 0; i < t.surface->segmentLines.count; ++i) {
        const SegmentLine& s = *t.surface->segmentLines[i];
        lines.push_back({s.points[0].x, s.points[0].y, s.points[1].x, s.points[1].y});
    }
    const int32_t w = int32_t(kWidth * kScale), h = int32_t(kHeight * kScale);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(target);
    const double diameter = 12 * 0.85 * kScale;
    cairo_surface_t* bandImage = markerImage(diameter, 0.9, 0.47, 0.16);
    cairo_surface_t* curveImage = markerImage(diameter, 0.24, 0.63, 0.9);
    const double half = (std::ceil(diameter) + 2) / 2.0;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.47);
        cairo_set_line_width(cr, 1.8 * kScale);
        for (const auto& l : lines) {
            cairo_move_to(cr, l[0], l[1]);
            cairo_line_to(cr, l[2], l[3]);
            cairo_stroke(cr);
        }
        for (const Place& m : markers) {
            cairo_set_source_surface(cr, m.layer == 0 ? bandImage : curveImage, m.x - half, m.y - half);
            cairo_paint(cr);
        }
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_surface_destroy(bandImage);
    cairo_surface_destroy(curveImage);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}
BENCHMARK(BM_CairoPeer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
