// The product's main window over an instance, on the headless back end:
// built without a log line, it settles with no audio and no pointer, and
// its frame at scale 1 and 2 matches the stored pictures. Its controls of
// the host parameters "Gain", "Bypass" and "Oversmp" write the parameters,
// each edit one undo entry that the history panel's undo button takes back.
#include "ProductTestSupport.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/ObjectTestSupport.h"
#include "UI/ControlArray.h"
#include "UI/Controls/Button.h"
#include "UI/Controls/SimpleSlider.h"
#include "UI/View.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;
using producttest::Product;
using producttest::ProductEditor;
using producttest::findIn;
using producttest::send;

namespace {

const char* const kPanel = "ui.main-window.preset-panel.";

platform::HeadlessSurface* mainSurface(ProductEditor& e)
{
    auto* window = e.renderer ? dynamic_cast<platform::HeadlessWindow*>(e.renderer->platformWindow()) : nullptr;
    return window ? &window->framebuffer() : nullptr;
}

// Frames until one paints nothing new; the number of frames that painted,
// or -1 when the window never stops painting.
int settle(ProductEditor& e, int limit = 200)
{
    for (int i = 0; i < limit; ++i) {
        const int32_t before = e.renderer->paintCounter;
        e.pump(1);
        EXPECT_EQ(e.frame(), "");
        if (e.renderer->paintCounter == before && i > 4)
            return i;
    }
    return -1;
}

// An instance with its editor, built while the log is watched.
struct MainWindow {
    explicit MainWindow(double scale = 1.0) : editor(product.wrapper->rootObject, scale)
    {
        error = product.error + editor.error;
        editor.pump(20);
        logLines = log.lines;
    }
    Product product;
    daxtest::LogCapture log;
    ProductEditor editor;
    std::string error;
    std::vector<std::string> logLines;
};

// The log lines that report a fault: the timing notes of the palette, the
// loader and the renderer are not.
const char* const kTimingNotes[] = {"Dynamic palette init time", "Open window on:", "loadXMLData", "First render time"};

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        bool expected = false;
        for (const char* note : kTimingNotes)
            expected = expected || l.rfind(note, 0) == 0;
        if (!expected)
            out += l + "\n";
    }
    return out;
}

} // namespace

TEST(ProductMainWindow, OpensWithoutALogLineSettlesAndMatchesItsPictures)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    const Case cases[] = {
        {1.0, "MainWindow-1.png", 17839547401060906404u},
        {2.0, "MainWindow-2.png", 13296856218851096922u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        MainWindow w(c.scale);
        ASSERT_EQ(w.error, "");
        ASSERT_NE(w.editor.renderer, nullptr);
        EXPECT_EQ(joined(w.logLines), "");
        const int painted = settle(w.editor);
        EXPECT_GE(painted, 0) << "the window keeps painting with no audio and no pointer";
        EXPECT_EQ(joined(w.log.lines), "");
        platform::HeadlessSurface* surface = mainSurface(w.editor);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->pixelWidth(), int32_t(760 * c.scale));
        EXPECT_EQ(surface->pixelHeight(), int32_t(460 * c.scale));
        daxtest::writePng(*surface, c.png);
        EXPECT_EQ(surface->hashRGB(), c.hash) << c.png;
    }
}

// Each control of a host parameter, used as a user does, changes its
// parameter in one undo entry; the history panel's undo button brings the
// value back.
TEST(ProductMainWindow, HostControlsEditTheirParametersInOneUndoEntryEach)
{
    MainWindow w;
    ASSERT_EQ(w.error, "");
    ProductEditor& e = w.editor;
    auto* client = findIn<CAudioInterfaceClient>(e, "ui.interface-client");
    ASSERT_NE(client, nullptr);
    auto* undo = findIn<CView>(e, std::string(kPanel) + "history.button-undo");
    ASSERT_NE(undo, nullptr);
    struct Case {
        const char* view;
        const char* param;
        const char* event; // "click" or a wheel step
        double delta;
    };
    const Case cases[] = {
        {"gain", "gain", "mouse-wheel", 1.0},
        {"gain", "gain", "mouse-wheel", -1.0},
        {"bypass", "bypass-enable", "click", 0.0},
        {"oversampling", "oversampling", "mouse-wheel", 1.0},
        {"oversampling", "oversampling", "mouse-wheel", -1.0},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.view) + " " + c.event + " " + std::to_string(c.delta);
        auto* view = findIn<CView>(e, std::string(kPanel) + c.view);
        ASSERT_NE(view, nullptr) << what;
        const double before = w.product.values(c.param)[0];
        const uint32_t start = client->undoPosition;
        if (std::string(c.event) == "click") {
            EXPECT_EQ(send(view, "mouse-press", 5, 5) + send(view, "mouse-release", 5, 5), "") << what;
        } else {
            EXPECT_EQ(send(view, "mouse-wheel", 5, 5, c.delta), "") << what;
        }
        e.pump(4);
        const double after = w.product.values(c.param)[0];
        EXPECT_NE(after, before) << what;
        EXPECT_EQ(client->undoPosition, start + 1) << what;
        EXPECT_EQ(send(undo, "mouse-press", 5, 5) + send(undo, "mouse-release", 5, 5), "") << what;
        e.pump(4);
        EXPECT_EQ(w.product.values(c.param)[0], before) << what;
        EXPECT_EQ(client->undoPosition, start) << what;
    }
    EXPECT_EQ(joined(w.log.lines), "");
}
