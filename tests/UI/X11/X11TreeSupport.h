#pragma once
// What the editor-tree tests on X11 share: the test client's top-level window
// playing the host's window, the X11 back end installed and running through
// the test's poll loop alone, X errors of both connections checked at the
// end of every test, and pictures read back through the client's connection
// compared with headless framebuffers.
#include "X11TestSupport.h"

#include "Core/ObjectTestSupport.h"
#include "Platform/Headless/HeadlessSurface.h"
#include "Platform/HostLoop.h"
#include "Platform/InputState.h"
#include "Platform/KeyFocus.h"
#include "Platform/MainLoop.h"
#include "Platform/X11/X11Backend.h"
#include "UI/Window/WindowRenderer.h"
#include "../UITestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace x11test {

// The host's window lies away from the popup's root position (300, 200).
inline constexpr int kHostX = 700, kHostY = 420, kHostWidth = 640, kHostHeight = 480;

inline void* handleOf(xcb_window_t window)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

inline xcb_window_t idOf(dax::CWindowRenderer* renderer)
{
    if (!renderer || !renderer->platformWindow())
        return XCB_WINDOW_NONE;
    return static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(renderer->platformWindow()->nativeHandle()));
}

// A window's picture as red | green << 8 | blue << 16, rows top first.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

inline Picture pictureOf(const dax::platform::HeadlessSurface& s)
{
    Picture p {s.pixelWidth(), s.pixelHeight(), {}};
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            p.pixels.push_back(s.rgbAt(x, y));
    return p;
}

// The fixture: a test's tree is made by the test (embedded in host) and
// released by releaseTree() before the back end goes.
class X11TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        X11_REQUIRE_DISPLAY();
        dax::platform::mainLoop().runUntilIdle();
        client = std::make_unique<TestClient>();
        host = client->makeTopLevel(kHostX, kHostY, kHostWidth, kHostHeight);
        std::string problem;
        backend = dax::platform::x11::X11Backend::open(&loop, nullptr, problem);
        ASSERT_TRUE(backend) << problem;
        dax::platform::setWindowBackend(backend.get());
        dax::platform::setInputBackend(backend.get());
        dax::platform::setKeyFocusBackend(backend.get());
    }

    virtual void releaseTree() = 0;

    void TearDown() override
    {
        releaseTree();
        if (backend) {
            loop.runFor(20);
            dax::platform::setWindowBackend(nullptr);
            dax::platform::setInputBackend(nullptr);
            dax::platform::setKeyFocusBackend(nullptr);
            std::string logged;
            for (const std::string& line : log.lines)
                logged += line + "\n";
            EXPECT_EQ(backend->connection().errorCount(), 0) << "the back end saw X errors:\n" << logged;
            backend.reset();
        }
        if (client) {
            client->sync();
            EXPECT_EQ(client->errors, 0);
            if (client->exists(host))
                xcb_destroy_window(client->conn, host);
            client->sync();
        }
        dax::platform::mainLoop().runUntilIdle();
    }

    // One render tick on the tree's clock, through the timerfd, and the
    // paint it asks for.
    void tick(daxtest::EditorTree& tree)
    {
        tree.clock.advance(0.05);
        loop.runFor(80);
    }

    // Waits until the server has handled every request of both connections.
    void settle()
    {
        backend->connection().sync();
        client->sync();
    }

    void expectShows(xcb_window_t window, const Picture& expected, const char* what)
    {
        settle();
        const xcb_get_geometry_reply_t g = client->geometry(window);
        ASSERT_EQ(g.width, expected.width) << what;
        ASSERT_EQ(g.height, expected.height) << what;
        const std::vector<uint32_t> got = client->readPixels(window, 0, 0, expected.width, expected.height);
        ASSERT_EQ(got.size(), expected.pixels.size()) << what;
        int wrong = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != expected.pixels[i] && wrong++ < 5)
                ADD_FAILURE() << what << ": pixel " << i % size_t(expected.width) << "," << i / size_t(expected.width)
                              << ": " << std::hex << got[i] << " != " << expected.pixels[i];
        EXPECT_EQ(wrong, 0) << what;
    }

    daxtest::LogCapture log; // X errors are logged with their requests
    dax::platform::PollHostLoop loop;
    std::unique_ptr<TestClient> client;
    xcb_window_t host = 0;
    std::unique_ptr<dax::platform::x11::X11Backend> backend;
};


} // namespace x11test
