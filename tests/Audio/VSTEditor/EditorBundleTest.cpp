// The built bundle's editor, opened as a Linux host opens it: the bundle
// loaded through its exported functions, the view from the edit
// controller's createView, attached into a top-level window of the test's
// own connection, with a frame whose run loop is a PollHostLoop. The
// product's own definitions build the tree; everything runs from the
// test's loop.
#include "BundleEditor.h"
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "render/VstHost.h"

#include <cstdlib>

using namespace Steinberg;
using namespace Steinberg::Vst;

using editortest::bundleModule;

TEST(VSTEditorBundle, TheProductEditorOpensInTheHostWindow)
{
    X11_REQUIRE_DISPLAY();
    x11test::TestClient client;
    const xcb_window_t host = client.makeTopLevel(30, 30, 1200, 900);
    client.sync();
    editortest::BundleEditor e(bundleModule());
    ASSERT_NE(e.view, nullptr);
    EXPECT_EQ(e.controller->createView("parameters"), nullptr);
    EXPECT_EQ(e.view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(e.view->isPlatformTypeSupported("HWND"), kResultFalse);
    EXPECT_EQ(e.view->canResize(), kResultTrue);
    // The product's minimum is 600 x 400.
    ViewRect small(10, 20, 510, 320);
    EXPECT_EQ(e.view->checkSizeConstraint(&small), kResultTrue);
    EXPECT_EQ(small.right, 610);
    EXPECT_EQ(small.bottom, 420);

    ASSERT_EQ(e.view->attached(reinterpret_cast<void*>(uintptr_t(host)), "X11EmbedWindowID"), kResultTrue);
    ViewRect size;
    ASSERT_EQ(e.view->getSize(&size), kResultTrue);
    EXPECT_GE(size.getWidth(), 600);
    EXPECT_GE(size.getHeight(), 400);
    e.frame.loop.runFor(100);
    client.sync();
    std::vector<xcb_window_t> kids = client.children(host);
    ASSERT_EQ(kids.size(), 1u);
    xcb_get_geometry_reply_t g = client.geometry(kids[0]);
    EXPECT_EQ(g.width, size.getWidth());
    EXPECT_EQ(g.height, size.getHeight());
    // The editor's window tells embedders it speaks XEmbed: version 0,
    // mapped.
    {
        const xcb_atom_t info = client.atom("_XEMBED_INFO");
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(client.conn, xcb_get_property(client.conn, 0, kids[0], info, info, 0, 2), nullptr);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(xcb_get_property_value_length(p), 8);
        const uint32_t* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
        EXPECT_EQ(v[0], 0u);
        EXPECT_EQ(v[1], 1u);
        std::free(p);
    }

    // The host's size (doubled below, it still fits the 1920 x 1080 screen).
    ViewRect r(0, 0, 900, 500);
    EXPECT_EQ(e.view->checkSizeConstraint(&r), kResultTrue);
    EXPECT_EQ(e.view->onSize(&r), kResultTrue);
    e.frame.loop.runFor(50);
    client.sync();
    g = client.geometry(kids[0]);
    EXPECT_EQ(g.width, 900);
    EXPECT_EQ(g.height, 500);
    EXPECT_EQ(e.view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 900);

    // Content scale 2 doubles the size, through the host's resizeView.
    IPlugViewContentScaleSupport* scale = nullptr;
    ASSERT_EQ(e.view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scale)), kResultOk);
    EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultTrue);
    scale->release();
    EXPECT_EQ(e.view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1800);
    EXPECT_EQ(size.getHeight(), 1000);
    ASSERT_FALSE(e.frame.resizes.empty());
    EXPECT_EQ(e.frame.resizes.back().getWidth(), 1800);
    e.frame.loop.runFor(50);
    client.sync();
    g = client.geometry(kids[0]);
    EXPECT_EQ(g.width, 1800);
    EXPECT_EQ(g.height, 1000);

    // Wheel steps from the host are taken (a control under the pointer
    // reacts once input routing lands).
    EXPECT_EQ(e.view->onWheel(1.0f), kResultTrue);
    EXPECT_EQ(e.view->onWheel(-1.0f), kResultTrue);

    EXPECT_EQ(e.view->removed(), kResultOk);
    client.sync();
    EXPECT_TRUE(client.children(host).empty());
    EXPECT_EQ(e.frame.registrations(), 0u);
    client.pump();
    EXPECT_EQ(client.errors, 0);
}
