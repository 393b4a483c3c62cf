// The product's curve editor as a new user meets it: the control surface of
// "cs-container" in a headless window over an instance of the product, its
// main layer on the 2nd-harmonic curve as the curve selector binds it.
// Points are added by double clicks and dragged through the input
// translator; every gesture is one undo entry, the per-band levels follow
// the curve exactly as when the same curve is written straight to the
// instance, undo and redo bring each state back, and a ctrl press on empty
// space auditions a temporary band that the response graph draws and that
// leaves no entry behind. Each step is pictured at scale 1 and 2.
#include "Audio/Product/ProductTestSupport.h"

#include "Other/ParamInterfaceClient.h"
#include "UI/Controls/ControlSurface/ControlSurface.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Params/UIParam.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace dax;
using producttest::dB;
using producttest::kSurface;
using producttest::Product;
using producttest::ProductEditor;

namespace {

const char* const kContainer = "ui.main-window.cs-container";

// The container's size in points while the test shows it.
constexpr int32_t kWidth = 600;
constexpr int32_t kHeight = 300;

double freqX(double hz)
{
    return std::log(hz / 20.0) / std::log(1000.0);
}

platform::Modifiers ctrl()
{
    platform::Modifiers m;
    m.isCtrl = true;
    return m;
}

// A stored picture of a step at scale 1 and 2.
struct Shot {
    const char* step;
    uint64_t hash1;
    uint64_t hash2;
};

// A (frequency, dB) point of a curve parameter.
struct EnvPoint {
    double hz;
    double db;
};

struct CurveEditor {
    explicit CurveEditor(double scale) : editor(product.wrapper->rootObject, scale, true), scale(scale)
    {
        error = product.error + editor.error;
        if (!error.empty())
            return;
        // Running, so that the graph knows the rate its filters work at.
        product.start(48000.0);
        editor.pump();
        main = view("ui.main-window");
        container = view(kContainer);
        surface = dynamic_cast<CControlSurface*>(view(kSurface.c_str()));
        pointer.view = surface;
        client = dynamic_cast<CParamInterfaceClient*>(editor.root->findObject("ui.interface-client"));
        if (!main || !container || !surface || !client) {
            error = "the editor lacks its curve editor";
            return;
        }
        // Only the container shows, at a size of its own: the window around
        // it is laid out elsewhere.
        for (CObject* child : main->children)
            if (auto* v = dynamic_cast<CView*>(child); v && v != container)
                take(v->setAttribute(CString("is-hidden"), CString("true"), true));
        take(container->setAttribute(CString("width"), CString(std::to_string(kWidth).c_str()), true));
        take(container->setAttribute(CString("height"), CString(std::to_string(kHeight).c_str()), true));
        take(container->setAttribute(CString("is-hidden"), CString("false"), true));
        // What the curve selector does when the 2nd harmonic is chosen: the
        // main layer edits its curve, over the curve's level range.
        auto* xy = dynamic_cast<CUIParam*>(surface->findObject(CString(".group-main.ui-param-xy")));
        auto* range = dynamic_cast<CMinMax*>(container->findObject(CString(".min-max-gain")));
        if (!xy || !range) {
            error = "no main layer or gain range";
            return;
        }
        take(xy->setAttribute(CString("bridge"), CString("ui.env-harm2-bridge"), true));
        take(range->setAttrDouble("min", -36.0, true));
        take(range->setAttrDouble("max", 24.0, true));
        take(main->updateViewArea());
        settle();
    }
    CView* view(const char* path) { return dynamic_cast<CView*>(editor.root->findObject(CString(path))); }
    void take(ErrorChain* e) { error += daxtest::takeText(e); }
    void settle()
    {
        editor.pump(6);
        error += editor.frame();
        editor.pump(2);
        error += editor.frame();
    }

    // ---- input through the translator, at view pixels of the surface ----
    void press(double vx, double vy, int32_t clicks = 1, platform::Modifiers m = {})
    {
        pointer.press(vx, vy, clicks, m);
    }
    void release(double vx, double vy, platform::Modifiers m = {}) { pointer.release(vx, vy, m); }
    void move(double vx, double vy, platform::Modifiers m = {}) { pointer.move(vx, vy, m); }
    void doubleClick(double vx, double vy)
    {
        pointer.doubleClick(vx, vy);
        settle();
    }
    void dragBy(double vx, double vy, double dy)
    {
        pointer.dragBy(vx, vy, dy);
        settle();
    }
    platform::HeadlessWindow* window() { return pointer.window(); }

    // ---- the surface's geometry ----
    double pixelX(double hz) const { return surface->plotRect.x + freqX(hz) * surface->plotRect.width; }
    double pixelY(double db) const
    {
        return surface->plotRect.y + (1.0 - (db + 36.0) / 60.0) * surface->plotRect.height;
    }

    // ---- the instance ----
    std::vector<EnvPoint> curve()
    {
        std::vector<EnvPoint> out;
        const std::vector<double> v = product.values("param-group-mb.env-harm2");
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            out.push_back({v[i], dB(v[i + 1])});
        return out;
    }
    std::vector<double> harm2() { return product.values("param-group-mb.harm2"); }
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < client->undoTitles.count(); ++i)
            out.push_back(daxtest::str(client->undoTitles[i]));
        return out;
    }
    void undoTo(uint32_t position)
    {
        client->setUndoHistoryPos(int32_t(position));
        settle();
    }

    // The markers of the main layer, (frequency, dB) from their positions.
    std::vector<EnvPoint> markers()
    {
        std::vector<EnvPoint> out;
        SurfaceLayerData* r = surface->layerAt(0);
        for (int32_t k = 0; r && k < r->pointCount; ++k)
            if (SurfacePoint* p = surface->getPointData({0, k}))
                out.push_back({20.0 * std::pow(1000.0, p->posX), -36.0 + 60.0 * p->posY});
        return out;
    }

    // The container's pixels, written as a PNG; their hash.
    uint64_t picture(const std::string& name)
    {
        platform::HeadlessWindow* w = window();
        if (!w || !container->area)
            return 0;
        const platform::HeadlessSurface& fb = w->framebuffer();
        const ViewRect& a = container->area->areaRect;
        const int32_t x0 = int32_t(a.x), y0 = int32_t(a.y);
        const int32_t cw = std::min(int32_t(a.width), fb.pixelWidth() - x0);
        const int32_t ch = std::min(int32_t(a.height), fb.pixelHeight() - y0);
        platform::HeadlessSurface crop(cw, ch);
        crop.blitRGBX(0, 0, cw, ch, fb.pixels() + size_t(y0) * size_t(fb.stride()) + size_t(x0) * 4, fb.stride());
        daxtest::writePng(crop, name);
        return crop.hashRGB();
    }
    // The container's picture of a step, "<prefix><step>-<scale>.png",
    // against its stored hash.
    void expectShot(const std::string& prefix, const Shot& shot)
    {
        const std::string name = prefix + shot.step + "-" + std::to_string(int(scale)) + ".png";
        EXPECT_EQ(picture(name), scale == 1.0 ? shot.hash1 : shot.hash2) << name;
    }

    Product product;
    ProductEditor editor;
    double scale;
    std::string error;
    CView* main = nullptr;
    CView* container = nullptr;
    CControlSurface* surface = nullptr;
    CParamInterfaceClient* client = nullptr;
    producttest::ViewPointer pointer {editor, nullptr};
};

void expectCurve(const std::vector<EnvPoint>& got, const std::vector<EnvPoint>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].hz, want[i].hz, want[i].hz * 0.01) << what << " point " << i;
        EXPECT_NEAR(got[i].db, want[i].db, 0.3) << what << " point " << i;
    }
}

} // namespace

TEST(ProductCurveEdit, PointsAddedAndDraggedOnTheCurveSetTheBandsAndUndoStepByStep)
{
    const Shot shots[] = {
        {"added", 3500365392993563838u, 13697405362957018969u},
        {"dragged", 6878734956061927126u, 5311697743703957254u},
        {"sweep", 7337293502575687793u, 9884867965945546352u},
    };
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        daxtest::LogCapture log;
        CurveEditor t(scale);
        ASSERT_EQ(t.error, "");
        auto shot = [&](int i) { t.expectShot("ProductCurveEdit-", shots[i]); };

        // The curve's default: flat at +6 dB from end to end.
        const std::vector<EnvPoint> flat = {{20, 6}, {20000, 6}};
        expectCurve(t.curve(), flat, "default");
        const std::vector<double> h0 = t.harm2();
        const uint32_t start = t.client->undoPosition;

        // Three double clicks on the curve add three points, one entry each.
        for (double hz : {250.0, 1000.0, 4000.0})
            t.doubleClick(t.pixelX(hz), t.pixelY(6.0));
        const std::vector<EnvPoint> added = {{20, 6}, {250, 6}, {1000, 6}, {4000, 6}, {20000, 6}};
        expectCurve(t.curve(), added, "added");
        expectCurve(t.markers(), added, "markers after the adds");
        EXPECT_EQ(t.client->undoPosition, start + 3);
        const std::vector<double> h1 = t.harm2();
        shot(0);

        // A drag lifts the 1 kHz point by 40 px.
        const double lift = 40.0 * t.editor.renderer->pixelRatio() / t.surface->plotRect.height * 60.0;
        t.dragBy(t.pixelX(1000), t.pixelY(6.0), -40.0 * t.editor.renderer->pixelRatio());
        const std::vector<EnvPoint> dragged = {{20, 6}, {250, 6}, {1000, 6 + lift}, {4000, 6}, {20000, 6}};
        expectCurve(t.curve(), dragged, "dragged");
        expectCurve(t.markers(), dragged, "markers after the drag");
        ASSERT_EQ(t.client->undoPosition, start + 4);
        const std::vector<std::string> titles = t.titles();
        ASSERT_GE(titles.size(), size_t(start + 5));
        // Each gesture changed one parameter of the edited group: the
        // entry is titled by it and by the group's name.
        for (uint32_t k = 1; k <= 4; ++k)
            EXPECT_EQ(titles[start + k], "2nd Harmonic change (1)") << "entry " << k;
        const std::vector<double> h2 = t.harm2();
        shot(1);

        // The same curve written straight to another instance gives the
        // same per-band levels.
        {
            Product straight;
            ASSERT_EQ(straight.error, "");
            straight.setValues("param-group-mb.env-harm2", t.product.values("param-group-mb.env-harm2"));
            EXPECT_EQ(straight.values("param-group-mb.harm2"), h2);
        }
        // The drag changed the bands between 250 Hz and 4 kHz only: a band
        // reads the curve a third of the band spacing to either side.
        const std::vector<double> f = t.product.values("param-group-mb.freqs");
        ASSERT_EQ(f.size(), h2.size());
        const double r = std::cbrt(f[1] / f[0]);
        int inside = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] * r <= 250.0 || f[i] / r >= 4000.0)
                EXPECT_EQ(h2[i], h1[i]) << "band " << i << " at " << f[i] << " Hz";
            else if (f[i] > 300 && f[i] < 3500) {
                EXPECT_GT(dB(h2[i]), dB(h1[i]) + 0.5) << "band " << i << " at " << f[i] << " Hz";
                ++inside;
            }
        }
        EXPECT_GT(inside, 5);

        // Undo walks back through every state, markers following; redo
        // brings the last one again.
        const std::vector<std::vector<EnvPoint>> states = {flat, {{20, 6}, {250, 6}, {20000, 6}},
            {{20, 6}, {250, 6}, {1000, 6}, {20000, 6}}, added, dragged};
        for (int k = 3; k >= 0; --k) {
            t.undoTo(start + uint32_t(k));
            expectCurve(t.curve(), states[size_t(k)], ("undo to " + std::to_string(k)).c_str());
            expectCurve(t.markers(), states[size_t(k)], ("markers, undo to " + std::to_string(k)).c_str());
        }
        EXPECT_EQ(t.harm2(), h0);
        t.undoTo(start + 4);
        expectCurve(t.curve(), dragged, "redo");
        expectCurve(t.markers(), dragged, "markers after the redo");
        EXPECT_EQ(t.harm2(), h2);

        // A ctrl press on empty space sweeps a temporary band at the
        // pointer, which the graph draws; the release removes it and
        // leaves no entry.
        ASSERT_EQ(t.product.values("eq-params.band-count")[0], 0.0);
        const size_t entries = t.titles().size();
        const double sx = t.pixelX(2000), sy = t.pixelY(-6.0);
        t.move(sx, sy, ctrl());
        t.press(sx, sy, 1, ctrl());
        t.move(sx, sy - 4, ctrl());
        t.settle();
        EXPECT_EQ(t.product.values("eq-params.band-count")[0], 1.0);
        EXPECT_NEAR(t.product.values("eq-params.freq")[0], 2000.0, 60.0);
        shot(2);
        t.release(sx, sy - 4, ctrl());
        t.settle();
        EXPECT_EQ(t.product.values("eq-params.band-count")[0], 0.0);
        EXPECT_EQ(t.titles().size(), entries);
        EXPECT_EQ(t.client->undoPosition, start + 4);
        expectCurve(t.curve(), dragged, "after the sweep");

        // The editor found every object, target, template and colour it names.
        for (const std::string& line : log.lines)
            for (const char* bad : {"not found", "non-existent", "Creating CObject", "cs-container"})
                EXPECT_EQ(line.find(bad), std::string::npos) << line;
    }
}

namespace {

// A point marker as the surface drew it last: its colour name, whether it
// was hovered, and the colours of its image's layers (a body and a rim, or
// an end point's rim alone).
struct DrawnMarker {
    std::string colorName;
    bool isSwitchedOff = false;
    bool isHovered = false;
    std::vector<const CColor*> layers;
};

// Prepares the surface's frame again and pairs each marker with the image
// item drawn at its pixel.
std::vector<DrawnMarker> drawnMarkers(CControlSurface& surface)
{
    surface.prepareContent();
    std::vector<DrawnMarker> out;
    for (int32_t i = 0; i < surface.pointMarkers.count; ++i) {
        const PointMarker& m = *surface.pointMarkers[i];
        for (int32_t k = 0; k < surface.drawItems.count; ++k) {
            const DrawItem& item = *surface.drawItems[k];
            if (item.kind != DrawItemKind::kImage || item.x != m.pixelX || item.y != m.pixelY || item.image.count == 0)
                continue;
            DrawnMarker d {daxtest::str(m.colorName), m.isSwitchedOff, surface.hoveredPoints.contains(m.pair()), {}};
            for (int32_t l = 0; l < item.image.count; ++l)
                d.layers.push_back(item.image.layers[l] ? item.image.layers[l]->color : nullptr);
            out.push_back(d);
            break;
        }
    }
    return out;
}

} // namespace

// A marker's rim is drawn in its body's colour, as the palette's rim aliases
// give it: also for a switched-off band, whose colour has no rim alias, and
// for a hovered marker, whose hover colour has none either. Nothing is
// logged and no marker falls back to the palette's grey.
TEST(ProductCurveEdit, SwitchedOffAndHoveredPointsDrawTheirRimsInTheirBodysColour)
{
    const Shot shots[] = {
        {"off", 3565200104573928851u, 320216842153463228u},
        {"off-hovered", 1519741920252217638u, 11682898177901010286u},
        {"point-hovered", 1292255824693561775u, 11932633495383564566u},
    };
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        daxtest::LogCapture log;
        CurveEditor t(scale);
        ASSERT_EQ(t.error, "");
        auto shot = [&](int i) { t.expectShot("ProductCurveEdit-rims-", shots[i]); };
        const int32_t sweepLayer = t.surface->findLayerByName(CString("group-sweep"));
        ASSERT_GE(sweepLayer, 0);

        // Three band filters, the second switched off (its type reads 0),
        // and a point added on the edited curve.
        t.product.setValues("eq-params.type", {1.0, 0.0, 1.0});
        t.product.setValues("eq-params.freq", {150.0, 500.0, 3000.0});
        t.product.setValues("eq-params.gain", {producttest::lin(-6.0), producttest::lin(0.0), producttest::lin(6.0)});
        t.product.setValues("eq-params.bw", {1.0, 1.0, 1.0});
        t.product.setValues("eq-params.band-count", {3.0});
        t.doubleClick(t.pixelX(1000), t.pixelY(-12.0));
        t.move(2, 2);
        t.settle();

        // Each case: the marker the pointer rests on (none: empty space).
        struct Case {
            const char* what;
            int32_t layer;
            int32_t point;
        };
        const Case cases[] = {
            {"nothing hovered", -1, -1},
            {"switched-off band hovered", sweepLayer, 1},
            {"curve point hovered", 0, 1},
        };
        int i = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.layer >= 0) {
                const PointMarker* hovered = nullptr;
                for (int32_t k = 0; k < t.surface->pointMarkers.count; ++k)
                    if (t.surface->pointMarkers[k]->pair() == PointPair {c.layer, c.point})
                        hovered = t.surface->pointMarkers[k];
                ASSERT_NE(hovered, nullptr);
                t.move(hovered->x, hovered->y);
                t.settle();
            }
            const std::vector<DrawnMarker> drawn = drawnMarkers(*t.surface);
            EXPECT_EQ(drawn.size(), size_t(t.surface->pointMarkers.count));
            int offCount = 0, hoveredCount = 0;
            for (const DrawnMarker& d : drawn) {
                if (d.isSwitchedOff) {
                    ++offCount;
                    EXPECT_EQ(d.colorName, "CSPointOff");
                }
                hoveredCount += d.isHovered ? 1 : 0;
                const std::string body = d.colorName + (d.isHovered ? "_Hover" : "");
                const CColor* want = t.editor.palette->findColor(CString(body.c_str()), 0.0);
                for (const CColor* layer : d.layers)
                    EXPECT_EQ(layer, want) << body;
            }
            EXPECT_EQ(offCount, 1);
            EXPECT_EQ(hoveredCount, c.layer >= 0 ? 1 : 0);
            shot(i++);
        }
        for (const std::string& line : log.lines)
            EXPECT_EQ(line.find("Color not found"), std::string::npos) << line;
    }
}

// A rubber band dragged over empty space draws its four edges inside the
// band: the right and bottom ones end with it, as wide as the edge images
// are at the scale (two pixels at scale 2), as the left and top ones start
// with it.
TEST(ProductCurveEdit, TheRubberBandsFourEdgesLieInsideIt)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        CurveEditor t(scale);
        ASSERT_EQ(t.error, "");
        const double e = t.editor.renderer->pixelRatio();
        const double x0 = t.pixelX(300.0), y0 = t.pixelY(-20.0);
        t.move(x0, y0);
        t.press(x0, y0);
        t.move(x0 + 30.0 * e, y0 + 20.0 * e);
        t.move(x0 + 61.0 * e, y0 + 41.0 * e);
        t.editor.pump(1);
        ASSERT_EQ(t.editor.frame(), "");
        ASSERT_TRUE(t.surface->rubberBandActive);
        const IntRect r = t.surface->updateRegions[t.surface->rubberBandRegion]->unclippedRect;
        ASSERT_GT(r.width, 20);
        double w50 = 0, h50 = 0, w60 = 0, h60 = 0;
        t.surface->getImageSize(50, false, w50, h50, true);
        t.surface->getImageSize(60, false, w60, h60, true);
        ASSERT_EQ(w60, scale);
        ASSERT_EQ(h50, scale);
        std::vector<int32_t> across, down;
        for (int32_t i = 0; i < t.surface->drawItems.count; ++i) {
            const DrawItem& item = *t.surface->drawItems[i];
            if (item.kind == DrawItemKind::kImage && item.imageIndex == 60)
                across.push_back(item.x);
            if (item.kind == DrawItemKind::kImage && item.imageIndex == 50)
                down.push_back(item.y);
        }
        EXPECT_EQ(across, (std::vector<int32_t> {r.x, r.x + r.width - int32_t(w60)})) << "left and right edges";
        EXPECT_EQ(down, (std::vector<int32_t> {r.y, r.y + r.height - int32_t(h50)})) << "top and bottom edges";
        t.picture("ProductCurveEdit-rubber-band-" + std::to_string(int(scale)) + ".png");
        t.release(x0 + 61.0 * e, y0 + 41.0 * e);
        t.settle();
    }
}
