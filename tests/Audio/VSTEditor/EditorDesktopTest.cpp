// The built bundle's editor on a desktop that a window manager runs (openbox,
// which own-display --window-manager starts beside this program's tests of
// the suite VSTEditorDesktop): the editor attached to a host's top-level
// window as a DAW attaches it, each tool window opened by its button as a
// user opens it, three times, moved by its title bar once. Each must open
// where the user can take it: its frame, title bar included, inside the
// screen's work area and below the button row it was opened from; a
// maximise request leaves it its size; it names the host's client window as
// its owner. A tool window another program's window covers, whole or in
// part, comes back at a real click on its button; one nothing covers
// closes. A pop-up list goes, choosing nothing, when the user turns to
// another program's window or elsewhere in the editor. Everything else runs
// on a display without a window manager (the other suites of this program).
#include "BundleEditor.h"
#include "EditorTestSupport.h"
#include "Platform/X11/X11TestSupport.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "render/VstHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon-keysyms.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using editortest::bundleModule;
using x11test::RootRect;

std::string describe(const RootRect& r)
{
    std::ostringstream s;
    s << r.width << "x" << r.height << " at (" << r.x << ", " << r.y << ")";
    return s.str();
}

// The host: a top-level window the window manager manages, as a DAW's
// plug-in window is, away from the screen's corner; the editor lives in it.
struct DesktopHost : editortest::BundleEditor {
    DesktopHost() : BundleEditor(bundleModule())
    {
        host = client.makeClientTopLevel(400, 300, 800, 500, "Host");
    }
    ~DesktopHost() { close(); }
    // Waits until the window manager took the host's window, then attaches
    // the editor and lets it paint; false when one of them did not happen.
    bool attach()
    {
        const bool managed = waitUntil([&] { return client.wmState(host) == 1 && client.frameOf(host) != host; });
        if (!managed || !view || view->attached(reinterpret_cast<void*>(uintptr_t(host)), "X11EmbedWindowID") != kResultOk)
            return false;
        frame.loop.runFor(600);
        client.sync();
        const std::vector<xcb_window_t> kids = client.children(host);
        if (kids.size() != 1)
            return false;
        editor = kids[0];
        client.rootPosition(editor, originX, originY);
        return true;
    }
    // Runs the editor's loop until ready() holds, at most 20 s.
    template <typename Ready> bool waitUntil(Ready ready)
    {
        return frame.loop.runUntil(
            [&] {
                client.sync();
                return ready();
            },
            20000);
    }
    void pointAt(int rootX, int rootY)
    {
        client.motion(rootX, rootY);
        frame.loop.runFor(50);
    }
    void clickAt(int rootX, int rootY)
    {
        pointAt(rootX, rootY);
        client.click(1);
    }
    x11test::TestClient client;
    xcb_window_t host = 0;
    xcb_window_t editor = 0;
    int originX = 0, originY = 0;
};

// The title frame's buttons that open a tool window: the button's centre
// (points of the main window at scale 1; the buttons are 20 points high)
// and the window's title; whether the window opens where it was left.
struct ToolButton {
    int x, y;
    const char* title;
    bool storesPlace;
};
const ToolButton kToolButtons[] = {
    {293, 15, "Preset Manager", true},
    {102, 38, "Routing Presets", false},
    {158, 38, "Routing", true},
    {206, 38, "Channel Labels", true},
    {259, 38, "Group Names", true},
    {209, 62, "UI Color Editor", true},
    {267, 62, "Settings", true},
    {324, 62, "Global Settings", true},
    {390, 62, "What's New", true},
};
const ToolButton& kSettings = kToolButtons[6];
constexpr int kButtonHalfHeight = 10;

// The client window titled title that is not in known, once the window
// manager has taken it and shows it; none when that does not come.
xcb_window_t openedWindow(DesktopHost& h, const char* title, const std::vector<xcb_window_t>& known)
{
    xcb_window_t found = XCB_WINDOW_NONE;
    h.waitUntil([&] {
        for (xcb_window_t w : h.client.windowsUnder(h.client.root))
            if (std::find(known.begin(), known.end(), w) == known.end() &&
                h.client.propertyText(w, XCB_ATOM_WM_NAME) == title && h.client.wmState(w) == 1 &&
                h.client.frameOf(w) != w && h.client.isViewable(w)) {
                found = w;
                return true;
            }
        return false;
    });
    return found;
}

// Where a tool window settled: its content and frame once both stayed put
// over three looks a fifth of a second apart, with the window painted.
struct Placed {
    RootRect content, frame;
};
Placed settle(DesktopHost& h, xcb_window_t w)
{
    Placed last {h.client.contentRect(w), h.client.frameRect(w)};
    int same = 0;
    h.waitUntil([&] {
        h.frame.loop.runFor(200);
        const Placed now {h.client.contentRect(w), h.client.frameRect(w)};
        same = now.content == last.content && now.frame == last.frame ? same + 1 : 0;
        last = now;
        return same >= 3;
    });
    return last;
}

// Opens a tool window by a click on its button.
xcb_window_t openByButton(DesktopHost& h, const ToolButton& b)
{
    const std::vector<xcb_window_t> known = h.client.windowsUnder(h.client.root);
    h.clickAt(h.originX + b.x, h.originY + b.y);
    return openedWindow(h, b.title, known);
}

// Closes a tool window by a click on its button; true when it went.
bool closeByButton(DesktopHost& h, const ToolButton& b, xcb_window_t w)
{
    h.clickAt(h.originX + b.x, h.originY + b.y);
    return h.waitUntil([&] { return !h.client.exists(w); });
}

// Drags a window by its title bar (the frame's top edge, above the
// content) so that its frame's top-left corner lands at (x, y).
void dragByTitle(DesktopHost& h, xcb_window_t w, int x, int y)
{
    const RootRect frame = h.client.frameRect(w), content = h.client.contentRect(w);
    const int grabX = frame.x + frame.width / 2, grabY = frame.y + (content.y - frame.y) / 2;
    h.pointAt(grabX, grabY);
    h.client.button(1, true);
    for (int k = 1; k <= 8; ++k)
        h.pointAt(grabX + (x - frame.x) * k / 8, grabY + (y - frame.y) * k / 8);
    h.client.button(1, false);
    h.waitUntil([&] { return h.client.frameRect(w).x == x && h.client.frameRect(w).y == y; });
}

// Asks the window manager to maximise the window, as its title bar's button
// or a double click on it would; returns the content afterwards.
RootRect maximised(DesktopHost& h, xcb_window_t w)
{
    const uint32_t add = 1, fromApplication = 1;
    h.client.sendToWindowManager(w, "_NET_WM_STATE", add, h.client.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
        h.client.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), fromApplication);
    EXPECT_TRUE(h.client.windowManagerCaughtUp()) << "the window manager answers";
    h.frame.loop.runFor(100);
    return h.client.contentRect(w);
}

void unmaximise(DesktopHost& h, xcb_window_t w)
{
    const uint32_t remove = 0, fromApplication = 1;
    h.client.sendToWindowManager(w, "_NET_WM_STATE", remove, h.client.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
        h.client.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), fromApplication);
    h.client.windowManagerCaughtUp();
    h.frame.loop.runFor(100);
}

// Returns once the editor has handled the X events that came before: it
// follows the clipboard's owner and asks a new one for its text at once,
// so the test takes the clipboard and waits for the question (which it
// turns down).
bool editorCaughtUp(DesktopHost& h)
{
    xcb_connection_t* c = h.client.conn;
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, h.client.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    h.client.clearEvents();
    xcb_set_selection_owner(c, owner, h.client.atom("CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_selection_request_event_t asked {};
    const bool answered = h.waitUntil([&] {
        for (xcb_generic_event_t* e : h.client.events)
            if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST &&
                reinterpret_cast<xcb_selection_request_event_t*>(e)->owner == owner) {
                asked = *reinterpret_cast<xcb_selection_request_event_t*>(e);
                return true;
            }
        return false;
    });
    if (answered) {
        xcb_selection_notify_event_t no {};
        no.response_type = XCB_SELECTION_NOTIFY;
        no.time = asked.time;
        no.requestor = asked.requestor;
        no.selection = asked.selection;
        no.target = asked.target;
        no.property = XCB_ATOM_NONE;
        xcb_send_event(c, 0, asked.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&no));
    }
    xcb_destroy_window(c, owner);
    h.client.sync();
    return answered;
}

// Whether a viewable window above w's frame (the frames a window manager
// stacks on the root) holds its content on the screen: all of it (whole),
// or any of it.
bool coveredFromAbove(DesktopHost& h, xcb_window_t w, bool whole)
{
    const RootRect content = h.client.contentRect(w);
    const RootRect screen {0, 0, h.client.screen->width_in_pixels, h.client.screen->height_in_pixels};
    const RootRect shown {std::max(content.x, 0), std::max(content.y, 0),
        std::min(content.right(), screen.right()) - std::max(content.x, 0),
        std::min(content.bottom(), screen.bottom()) - std::max(content.y, 0)};
    const std::vector<xcb_window_t> stack = h.client.children(h.client.root);
    auto it = std::find(stack.begin(), stack.end(), h.client.frameOf(w));
    if (it == stack.end())
        return true;
    for (++it; it != stack.end(); ++it) {
        const xcb_get_geometry_reply_t g = h.client.geometry(*it);
        const RootRect above {g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width};
        if (h.client.isViewable(*it) && (whole ? above.contains(shown) : above.intersects(shown)))
            return true;
    }
    return false;
}

// The window is mapped and no viewable window above it holds its content.
bool inSight(DesktopHost& h, xcb_window_t w)
{
    return h.client.isViewable(w) && !coveredFromAbove(h, w, true);
}

// The window is mapped and no viewable window above it holds any of its
// content on the screen.
bool whollyInSight(DesktopHost& h, xcb_window_t w)
{
    return h.client.isViewable(w) && !coveredFromAbove(h, w, false);
}

// Another program's window whose frame lies at frame (root pixels), brought
// to the front as the user would from a task bar (a pager's activation: the
// window manager keeps a new window that takes no focus below the one that
// has it), so that it lies above the window w; none when that does not
// come.
xcb_window_t coverWith(DesktopHost& h, xcb_window_t w, const RootRect& frame)
{
    const xcb_window_t cover =
        h.client.makeClientTopLevel(frame.x, frame.y, frame.width, frame.height, "Another program");
    if (!h.waitUntil([&] { return h.client.wmState(cover) == 1 && h.client.isViewable(cover); }))
        return XCB_WINDOW_NONE;
    // Its content moved in by the frame the window manager put around it.
    const RootRect f = h.client.frameRect(cover), c = h.client.contentRect(cover);
    const int left = c.x - f.x, top = c.y - f.y;
    const uint32_t content[] = {uint32_t(frame.x + left), uint32_t(frame.y + top),
        uint32_t(frame.width - (f.width - c.width)), uint32_t(frame.height - (f.height - c.height))};
    xcb_configure_window(h.client.conn, cover,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, content);
    if (!h.waitUntil([&] { return h.client.frameRect(cover) == frame; }))
        return XCB_WINDOW_NONE;
    const uint32_t fromPager = 2;
    h.client.sendToWindowManager(cover, "_NET_ACTIVE_WINDOW", fromPager);
    const auto above = [&] {
        const std::vector<xcb_window_t> stack = h.client.children(h.client.root);
        const auto low = std::find(stack.begin(), stack.end(), h.client.frameOf(w));
        return low != stack.end() && std::find(low, stack.end(), h.client.frameOf(cover)) != stack.end();
    };
    return h.waitUntil(above) ? cover : xcb_window_t(XCB_WINDOW_NONE);
}

class VSTEditorDesktopToolWindow : public testing::TestWithParam<ToolButton> { };

} // namespace

// Each tool window, opened three times by its button, the second time
// dragged by its title bar to the screen's lower right and closed there:
// each time its frame lies inside the work area (never cornered, its title
// bar never above the screen) and below the button row it was opened from,
// the third time where it was left; the window manager is told it keeps
// its size, and keeps it at a maximise request; and it is transient for
// the host's client window, the one the window manager put WM_STATE on.
// (The routing presets' window keeps no place: it opens centred again.)
TEST_P(VSTEditorDesktopToolWindow, OpensWhereTheUserCanTakeIt)
{
    X11_REQUIRE_WINDOW_MANAGER();
    const ToolButton& b = GetParam();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    const RootRect work = h.client.workArea();
    const RootRect buttonRow {h.originX, h.originY + b.y - kButtonHalfHeight, int(h.client.geometry(h.editor).width),
        2 * kButtonHalfHeight};
    RootRect left;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(std::string(b.title) + ", opening " + std::to_string(round + 1));
        const xcb_window_t w = openByButton(h, b);
        ASSERT_NE(w, xcb_window_t(XCB_WINDOW_NONE)) << "the window opens";
        const Placed p = settle(h, w);
        EXPECT_TRUE(work.contains(p.frame)) << "frame " << describe(p.frame) << " in the work area "
                                            << describe(work);
        EXPECT_FALSE(p.content.x == work.x && p.content.y == work.y) << "cornered: " << describe(p.content);
        EXPECT_FALSE(p.frame.intersects(buttonRow))
            << "frame " << describe(p.frame) << " over the button row " << describe(buttonRow);
        if (round == 2 && b.storesPlace) {
            EXPECT_EQ(p.frame, left) << "where it was left";
        }
        EXPECT_EQ(h.client.property32(w, "WM_TRANSIENT_FOR"), std::vector<uint32_t> {h.host}) << "its owner";
        const RootRect after = maximised(h, w);
        EXPECT_EQ(after.width, p.content.width) << "a maximise keeps its size";
        EXPECT_EQ(after.height, p.content.height) << "a maximise keeps its size";
        if (after.width != p.content.width || after.height != p.content.height) {
            unmaximise(h, w);
        }
        if (round == 1) {
            // Lower right, clear of the main window.
            left = p.frame;
            left.x = work.right() - p.frame.width - 30;
            left.y = work.bottom() - p.frame.height - 30;
            dragByTitle(h, w, left.x, left.y);
            ASSERT_EQ(h.client.frameRect(w), left) << "dragged";
            // The pointer through the window: a window the mouse never
            // moved in keeps the place it had.
            const RootRect c = h.client.contentRect(w);
            h.pointAt(c.x + c.width / 2, c.y + c.height / 2);
        }
        if (!closeByButton(h, b, w)) {
            ADD_FAILURE() << "its button closes it";
            // Closed from its title bar, as the user then must.
            h.client.sendToWindowManager(w, "_NET_CLOSE_WINDOW", 0, 2);
            ASSERT_TRUE(h.waitUntil([&] { return !h.client.exists(w); }));
        }
    }
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

INSTANTIATE_TEST_SUITE_P(EachOfTheNine, VSTEditorDesktopToolWindow, testing::ValuesIn(kToolButtons),
    [](const testing::TestParamInfo<ToolButton>& info) {
        std::string name;
        for (const char* c = info.param.title; *c; ++c)
            if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z'))
                name += *c;
        return name;
    });

// A tool window another program's window covers: the user clicks its
// button to get it back. The window manager raises the editor with its
// windows at the press, so the window is in sight when the click arrives;
// it stays open all the same, in front, and the next click closes it.
TEST(VSTEditorDesktop, ACoveredToolWindowComesBackAtItsButton)
{
    X11_REQUIRE_WINDOW_MANAGER();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    const xcb_window_t tool = openByButton(h, kSettings);
    ASSERT_NE(tool, xcb_window_t(XCB_WINDOW_NONE));
    const Placed p = settle(h, tool);
    // Another program's window over it, its frame on the tool window's.
    const xcb_window_t cover = coverWith(h, tool, p.frame);
    ASSERT_NE(cover, xcb_window_t(XCB_WINDOW_NONE));
    ASSERT_TRUE(h.waitUntil([&] { return !inSight(h, tool); })) << "covered";
    h.clickAt(h.originX + kSettings.x, h.originY + kSettings.y);
    ASSERT_TRUE(editorCaughtUp(h));
    // Had the click closed it, it would be gone by now.
    EXPECT_FALSE(h.frame.loop.runUntil([&] { return !h.client.exists(tool); }, 1000)) << "the click closed it";
    EXPECT_TRUE(inSight(h, tool));
    EXPECT_TRUE(closeByButton(h, kSettings, tool)) << "the next click closes it";
    xcb_destroy_window(h.client.conn, cover);
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// Where the tool window lies when its button is clicked: where it opened,
// dragged by its title bar half over the screen's right edge, or where it
// opened with its own drop-down list open over it (the UI scale's).
enum class Lies { kWhereItOpened, kHalfOverTheEdge, kUnderItsOwnList };

// Rows of the test below: how the tool window lies when its button is
// clicked, and what the click does.
struct Covering {
    const char* what;
    Lies lies;
    // The frame of another program's window over it, from the tool
    // window's content c and frame f (root pixels); none when empty.
    RootRect (*cover)(const RootRect& c, const RootRect& f);
    bool comesBack;
};

// The UI scale's drop-down button in the settings window (root pixels of
// its content at scale 1: 8 px inner border, the title's 18 px and two rows
// of 22 px above, 150 px of caption to its left; 46 x 18 px).
constexpr int kScaleListX = 8 + 150 + 23, kScaleListY = 8 + 18 + 2 * 22 + 2 + 9;

// Whether the window manager leaves the window alone (override-redirect, as
// the editor's pop-ups are).
bool overrideRedirect(DesktopHost& h, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(h.client.conn, xcb_get_window_attributes(h.client.conn, w), nullptr);
    const bool popup = a && a->override_redirect;
    std::free(a);
    return popup;
}

// The override-redirect window (a pop-up of the editor) that is not in
// known, once it is shown; none when that does not come.
xcb_window_t openedPopup(DesktopHost& h, const std::vector<xcb_window_t>& known)
{
    xcb_window_t found = XCB_WINDOW_NONE;
    h.waitUntil([&] {
        for (xcb_window_t w : h.client.children(h.client.root)) {
            if (std::find(known.begin(), known.end(), w) != known.end() || !h.client.isViewable(w))
                continue;
            if (overrideRedirect(h, w)) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

// The covers reach no higher than the tool window's frame, which lies below
// the button row; the rows over the screen's edge come last, as the window
// opens again at the edge.
const Covering kCoverings[] = {
    {"covered all but 9 px at its left", Lies::kWhereItOpened,
        [](const RootRect& c, const RootRect& f) {
            return RootRect {c.x + 9, f.y, c.width + 40, f.height + 40};
        },
        true},
    {"covered all but 40 px at its foot", Lies::kWhereItOpened,
        [](const RootRect& c, const RootRect& f) {
            return RootRect {c.x - 40, f.y, c.width + 80, c.bottom() - 40 - f.y};
        },
        true},
    {"its upper half covered", Lies::kWhereItOpened,
        [](const RootRect& c, const RootRect& f) {
            return RootRect {c.x - 40, f.y, c.width + 80, c.y + c.height / 2 - f.y};
        },
        true},
    {"nothing over it", Lies::kWhereItOpened, [](const RootRect&, const RootRect&) { return RootRect {}; }, false},
    {"another window beside it, their frames touching", Lies::kWhereItOpened,
        [](const RootRect&, const RootRect& f) {
            return RootRect {f.x - 200, f.y, 200, f.height};
        },
        false},
    {"its own drop-down list open over it", Lies::kUnderItsOwnList,
        [](const RootRect&, const RootRect&) { return RootRect {}; }, false},
    {"half over the screen's edge, a corner of the rest covered", Lies::kHalfOverTheEdge,
        [](const RootRect& c, const RootRect&) {
            return RootRect {c.x - 40, c.y + c.height / 2, 200, c.height / 2 + 40};
        },
        true},
    {"half over the screen's edge, nothing over it", Lies::kHalfOverTheEdge,
        [](const RootRect&, const RootRect&) { return RootRect {}; }, false},
};

// A tool window another program's window covers anywhere, all but a strip
// of it or half of it, also when the window lies half over the screen's
// edge, comes back at a real click on its button and stays open, in front,
// until the next click; one that nothing covers (nothing over it, a window
// beside it, its own drop-down list over it, or half of it beyond the
// screen's edge) closes at the click.
TEST(VSTEditorDesktop, AToolWindowCoveredAnywhereComesBackAtItsButton)
{
    X11_REQUIRE_WINDOW_MANAGER();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    for (const Covering& row : kCoverings) {
        SCOPED_TRACE(row.what);
        const xcb_window_t tool = openByButton(h, kSettings);
        ASSERT_NE(tool, xcb_window_t(XCB_WINDOW_NONE));
        Placed p = settle(h, tool);
        if (row.lies == Lies::kUnderItsOwnList) {
            const std::vector<xcb_window_t> known = h.client.children(h.client.root);
            h.clickAt(p.content.x + kScaleListX, p.content.y + kScaleListY);
            const xcb_window_t list = openedPopup(h, known);
            ASSERT_NE(list, xcb_window_t(XCB_WINDOW_NONE)) << "the list opens";
        }
        if (row.lies == Lies::kHalfOverTheEdge) {
            // The pointer stays on the screen: it holds the title bar's
            // middle 20 px inside the edge.
            const int x = h.client.screen->width_in_pixels - p.frame.width / 2 - 20;
            dragByTitle(h, tool, x, p.frame.y);
            p = settle(h, tool);
            ASSERT_EQ(p.frame.x, x) << "dragged over the edge";
        }
        const RootRect coverFrame = row.cover(p.content, p.frame);
        xcb_window_t cover = XCB_WINDOW_NONE;
        if (coverFrame.width > 0) {
            cover = coverWith(h, tool, coverFrame);
            ASSERT_NE(cover, xcb_window_t(XCB_WINDOW_NONE));
        }
        // The pointer on its way to the button crosses the main window.
        h.pointAt(h.originX + 20, h.originY + 200);
        ASSERT_EQ(whollyInSight(h, tool), !row.comesBack && row.lies != Lies::kUnderItsOwnList)
            << "the tool window as the user sees it";
        ASSERT_TRUE(inSight(h, tool)) << "a part of it shown";
        h.clickAt(h.originX + kSettings.x, h.originY + kSettings.y);
        ASSERT_TRUE(editorCaughtUp(h));
        if (row.comesBack) {
            // Had the click closed it, it would be gone by now.
            const bool closed = h.frame.loop.runUntil([&] { return !h.client.exists(tool); }, 1000);
            EXPECT_FALSE(closed) << "the click closed it";
            if (!closed) {
                EXPECT_TRUE(whollyInSight(h, tool)) << "in front";
                EXPECT_TRUE(closeByButton(h, kSettings, tool)) << "the next click closes it";
            }
        } else {
            EXPECT_TRUE(h.waitUntil([&] { return !h.client.exists(tool); })) << "the click closes it";
        }
        if (h.client.exists(tool)) {
            h.client.sendToWindowManager(tool, "_NET_CLOSE_WINDOW", 0, 2);
            ASSERT_TRUE(h.waitUntil([&] { return !h.client.exists(tool); }));
        }
        if (cover != XCB_WINDOW_NONE) {
            // Gone with the frame the window manager put around it.
            const xcb_window_t frame = h.client.frameOf(cover);
            xcb_destroy_window(h.client.conn, cover);
            ASSERT_TRUE(h.waitUntil([&] { return !h.client.exists(frame); }));
        }
    }
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// The host's window takes each size the editor asks for, as a DAW's does,
// and the window manager frames it (a title bar and borders). The editor
// made large by its host, then the host's content scale raised: the size
// the editor asks for leaves the frame its room on the work area, so that
// the host's window, title bar and all, fits the screen (where the window
// manager then keeps it); as large as fits, and in the editor's
// proportions.
TEST(VSTEditorDesktop, TheHostsWindowAtALargerContentScaleFitsTheWorkAreaWithItsFrame)
{
    X11_REQUIRE_WINDOW_MANAGER();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    IPlugViewContentScaleSupport* support = nullptr;
    ASSERT_EQ(
        h.view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&support)), kResultOk);
    ASSERT_TRUE(h.attach());
    const RootRect work = h.client.workArea();
    const auto hostTakes = [&](int32 width, int32 height) {
        const uint32_t size[] = {uint32_t(width), uint32_t(height)};
        xcb_configure_window(h.client.conn, h.host, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        return h.waitUntil([&] {
            const RootRect c = h.client.contentRect(h.host);
            return c.width == width && c.height == height;
        });
    };
    ASSERT_TRUE(hostTakes(1600, 1000));
    ViewRect large(0, 0, 1600, 1000);
    ASSERT_EQ(h.view->onSize(&large), kResultTrue);
    const size_t before = h.frame.resizes.size();
    EXPECT_EQ(support->setContentScaleFactor(1.25f), kResultTrue);
    support->release();
    ASSERT_EQ(h.frame.resizes.size(), before + 1);
    const ViewRect asked = h.frame.resizes.back();
    ASSERT_TRUE(hostTakes(asked.getWidth(), asked.getHeight()));
    h.frame.loop.runFor(400);
    const RootRect frame = h.client.frameRect(h.host);
    EXPECT_LE(frame.width, work.width) << describe(frame);
    EXPECT_LE(frame.height, work.height) << describe(frame);
    EXPECT_GE(frame.height, work.height - 2) << "as large as fits: " << describe(frame);
    EXPECT_NEAR(double(asked.getWidth()) / asked.getHeight(), 1.6, 0.005);
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

namespace {

// The "Presets" button (points of the main window at scale 1) and the rows
// of its lists, 15 points high.
constexpr int kPresetsButtonX = 230, kPresetsButtonY = 15, kListRow = 15;

// A bank's row in the "Presets" list, and the row of the preset chosen in
// the bank's list.
struct BankRow {
    const char* bank;
    int row;
    int preset;
};
const BankRow kBankRows[] = {{"Session Bank", 0, 3}, {"Factory ROM", 1, 1}};

// The editor's window that is not in known (all windows under the root),
// once it is shown: a pop-up or a window the window manager took, framed
// or not; none when none comes.
xcb_window_t openedList(DesktopHost& h, const std::vector<xcb_window_t>& known)
{
    xcb_window_t found = XCB_WINDOW_NONE;
    h.waitUntil([&] {
        for (xcb_window_t w : h.client.windowsUnder(h.client.root))
            if (std::find(known.begin(), known.end(), w) == known.end() && h.client.isViewable(w) &&
                (overrideRedirect(h, w) || h.client.wmState(w) == 1)) {
                found = w;
                return true;
            }
        return false;
    });
    return found;
}

void clickListRow(DesktopHost& h, xcb_window_t list, int row)
{
    const RootRect c = h.client.contentRect(list);
    h.clickAt(c.x + 30, c.y + row * kListRow + kListRow / 2);
}

// "Presets" clicked, then the bank's row of its list: the bank's list that
// opens; the first list in first (none when either does not open).
xcb_window_t openBankList(DesktopHost& h, const BankRow& b, xcb_window_t& first)
{
    std::vector<xcb_window_t> known = h.client.windowsUnder(h.client.root);
    h.clickAt(h.originX + kPresetsButtonX, h.originY + kPresetsButtonY);
    first = openedPopup(h, known);
    if (first == XCB_WINDOW_NONE)
        return XCB_WINDOW_NONE;
    settle(h, first);
    known = h.client.windowsUnder(h.client.root);
    clickListRow(h, first, b.row);
    return openedList(h, known);
}

std::vector<uint8_t> stateSaved(DesktopHost& h)
{
    vsthost::HostStream s;
    EXPECT_EQ(h.component->getState(&s), kResultOk);
    return s.bytes;
}

bool bothGone(DesktopHost& h, xcb_window_t first, xcb_window_t sub)
{
    return h.waitUntil([&] { return !h.client.exists(first) && !h.client.exists(sub); });
}

} // namespace

// Each bank's list of the "Presets" pop-up is a pop-up like the list it
// opens from: no frame or title bar of the window manager's, not in the
// desktop's task list (_NET_CLIENT_LIST), over that list and beside it,
// level with the bank's row. A preset chosen in it reaches the instance and
// both lists go; Escape closes both and chooses nothing.
TEST(VSTEditorDesktop, ABanksListOpensAsAPopUpOverThePresetsList)
{
    X11_REQUIRE_WINDOW_MANAGER();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    for (const BankRow& b : kBankRows) {
        SCOPED_TRACE(b.bank);
        xcb_window_t first = XCB_WINDOW_NONE;
        xcb_window_t sub = openBankList(h, b, first);
        ASSERT_NE(first, xcb_window_t(XCB_WINDOW_NONE)) << "the Presets list opens";
        ASSERT_NE(sub, xcb_window_t(XCB_WINDOW_NONE)) << "the bank's list opens";
        const Placed p = settle(h, first), s = settle(h, sub);
        EXPECT_TRUE(overrideRedirect(h, sub)) << "a pop-up, as the Presets list";
        EXPECT_EQ(h.client.frameOf(sub), sub) << "framed by the window manager";
        EXPECT_EQ(h.client.wmState(sub), 0u) << "managed by the window manager";
        const std::vector<uint32_t> clients = h.client.property32(h.client.root, "_NET_CLIENT_LIST");
        EXPECT_FALSE(std::find(clients.begin(), clients.end(), sub) != clients.end()) << "in the task list";
        const std::vector<xcb_window_t> stack = h.client.children(h.client.root);
        const auto place = [&](xcb_window_t w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
        EXPECT_GT(place(h.client.frameOf(sub)), place(first)) << "over the Presets list";
        EXPECT_NEAR(s.content.x, p.content.right(), 8) << describe(s.content) << " beside " << describe(p.content);
        EXPECT_NEAR(s.content.y, p.content.y + b.row * kListRow, 8)
            << describe(s.content) << " level with its row in " << describe(p.content);
        const std::vector<uint8_t> before = stateSaved(h);
        clickListRow(h, sub, b.preset);
        EXPECT_TRUE(bothGone(h, first, sub)) << "a choice closes both lists";
        EXPECT_NE(stateSaved(h), before) << "the preset chosen";

        sub = openBankList(h, b, first);
        ASSERT_NE(sub, xcb_window_t(XCB_WINDOW_NONE)) << "the bank's list opens again";
        settle(h, sub);
        const std::vector<uint8_t> open = stateSaved(h);
        h.client.tap(XKB_KEY_Escape);
        EXPECT_TRUE(bothGone(h, first, sub)) << "Escape closes both lists";
        EXPECT_EQ(stateSaved(h), open) << "Escape chooses nothing";
    }
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

namespace {

// The editor's pop-up lists as the user opens them: the opener's centre
// (points of the main window at scale 1), or the first bank's row of the
// "Presets" list, whose list hangs from that list.
struct ListKind {
    const char* what;
    int x, y;
    bool isBankList;
};
const ListKind kListKinds[] = {
    {"Oversampling", 730, 62, false},
    {"Presets", kPresetsButtonX, kPresetsButtonY, false},
    {"a bank's list of Presets", kPresetsButtonX, kPresetsButtonY, true},
    {"the colour scheme", 51, 62, false},
    {"Routing", 36, 38, false},
};

// A spot of the title frame between the buttons of its lower row: no
// control lies there.
constexpr int kBareTitleX = 540, kBareTitleY = 62;

// The lists the user opened of kind k (the "Presets" list first where a
// bank's list hangs from it), each shown and settled; none when one did not
// open.
std::vector<xcb_window_t> openList(DesktopHost& h, const ListKind& k)
{
    if (k.isBankList) {
        xcb_window_t first = XCB_WINDOW_NONE;
        const xcb_window_t sub = openBankList(h, kBankRows[0], first);
        if (sub == XCB_WINDOW_NONE)
            return {};
        settle(h, sub);
        return {first, sub};
    }
    const std::vector<xcb_window_t> known = h.client.children(h.client.root);
    h.clickAt(h.originX + k.x, h.originY + k.y);
    const xcb_window_t list = openedPopup(h, known);
    if (list == XCB_WINDOW_NONE)
        return {};
    settle(h, list);
    return {list};
}

// Whether every one of the windows went within 3 s.
bool allGone(DesktopHost& h, const std::vector<xcb_window_t>& windows)
{
    return h.frame.loop.runUntil(
        [&] {
            h.client.sync();
            return std::none_of(windows.begin(), windows.end(), [&](xcb_window_t w) { return h.client.exists(w); });
        },
        3000);
}

// No program holds the pointer: a grab of the test's own is granted (and
// let go at once).
bool pointerFree(DesktopHost& h)
{
    xcb_connection_t* c = h.client.conn;
    xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(c,
        xcb_grab_pointer(c, 0, h.client.root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
            XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool granted = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    if (granted)
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    h.client.sync();
    return granted;
}

// Another program's top-level beside the host's window, taken and shown by
// the window manager; none when that does not come.
xcb_window_t anotherProgram(DesktopHost& h)
{
    const xcb_window_t other = h.client.makeClientTopLevel(1300, 100, 400, 300, "Another program");
    return h.waitUntil([&] { return h.client.wmState(other) == 1 && h.client.isViewable(other); })
        ? other
        : xcb_window_t(XCB_WINDOW_NONE);
}

// What the user does while a list is open, other than choosing from it.
struct TurnAway {
    const char* what;
    void (*run)(DesktopHost& h, xcb_window_t other);
};
const TurnAway kTurnAways[] = {
    {"a click on another program's window",
        [](DesktopHost& h, xcb_window_t other) {
            const RootRect o = h.client.contentRect(other);
            h.clickAt(o.x + o.width / 2, o.y + o.height / 2);
        }},
    {"a click in the editor beside the list",
        [](DesktopHost& h, xcb_window_t) { h.clickAt(h.originX + kBareTitleX, h.originY + kBareTitleY); }},
    {"the keyboard focus given to another program's window, as a task bar gives it",
        [](DesktopHost& h, xcb_window_t other) {
            const uint32_t fromPager = 2;
            h.client.sendToWindowManager(other, "_NET_ACTIVE_WINDOW", fromPager);
            h.client.windowManagerCaughtUp();
        }},
    {"Escape", [](DesktopHost& h, xcb_window_t) { h.client.tap(XKB_KEY_Escape); }},
};

} // namespace

// Each of the editor's pop-up lists (Oversampling, Presets and a bank's list
// hanging from it, the colour scheme, Routing) closes, choosing nothing,
// when the user turns elsewhere as from any desktop menu: a click on another
// program's window, a click in the editor beside the list, the keyboard
// focus gone to another program, Escape. Nothing of the instance changes,
// no edit reaches the host, and the pointer is free again once the list
// went.
TEST(VSTEditorDesktop, AnOpenListClosesWhenTheUserTurnsElsewhereAndChoosesNothing)
{
    X11_REQUIRE_WINDOW_MANAGER();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    const xcb_window_t other = anotherProgram(h);
    ASSERT_NE(other, xcb_window_t(XCB_WINDOW_NONE));
    for (const ListKind& k : kListKinds)
        for (const TurnAway& away : kTurnAways) {
            SCOPED_TRACE(std::string(k.what) + ", " + away.what);
            const std::vector<uint8_t> before = stateSaved(h);
            const std::vector<xcb_window_t> lists = openList(h, k);
            ASSERT_FALSE(lists.empty()) << "the list opens";
            h.handler.edits.clear();
            away.run(h, other);
            EXPECT_TRUE(allGone(h, lists)) << "the list closes";
            EXPECT_EQ(stateSaved(h), before) << "nothing chosen";
            EXPECT_TRUE(h.handler.edits.empty()) << "an edit reached the host";
            EXPECT_TRUE(pointerFree(h)) << "the pointer let go";
            if (!allGone(h, lists)) {
                // Closed as the user then must, for the next row.
                kTurnAways[1].run(h, other);
                ASSERT_TRUE(allGone(h, lists));
            }
        }
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// The Oversampling list open, another program's window comes over the
// editor, and the user clicks in it: the list goes at that click, and a
// click where its "2X" lay reaches that window, not the hidden editor.
TEST(VSTEditorDesktop, AListUnderWhichAnotherWindowCoversTheEditorSetsNothingThere)
{
    X11_REQUIRE_WINDOW_MANAGER();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    const xcb_window_t other = anotherProgram(h);
    ASSERT_NE(other, xcb_window_t(XCB_WINDOW_NONE));
    const std::vector<xcb_window_t> lists = openList(h, kListKinds[0]);
    ASSERT_EQ(lists.size(), 1u) << "the list opens";
    // "2X", the third row of the list (15 px each).
    const RootRect list = h.client.contentRect(lists[0]);
    const int twoX = list.x + list.width / 2, twoY = list.y + 2 * kListRow + kListRow / 2;
    const std::vector<uint8_t> before = stateSaved(h);
    h.handler.edits.clear();
    // The other window moves over the host's, as a host's main window comes
    // over its plug-in window, and stays below the list.
    const RootRect hostFrame = h.client.frameRect(h.host);
    const uint32_t over[] = {uint32_t(hostFrame.x), uint32_t(hostFrame.y), uint32_t(hostFrame.width + 100),
        uint32_t(hostFrame.height + 100), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(h.client.conn, other,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
            XCB_CONFIG_WINDOW_STACK_MODE,
        over);
    ASSERT_TRUE(h.client.windowManagerCaughtUp());
    h.frame.loop.runFor(200);
    const RootRect o = h.client.contentRect(other);
    ASSERT_TRUE(o.contains(RootRect {h.originX, h.originY, 760, 460})) << "the editor covered";
    h.clickAt(o.right() - 40, o.bottom() - 40);
    EXPECT_TRUE(allGone(h, lists)) << "the click closes the list";
    h.clickAt(twoX, twoY);
    h.frame.loop.runFor(300);
    EXPECT_EQ(stateSaved(h), before) << "a choice reached the hidden editor";
    EXPECT_TRUE(h.handler.edits.empty()) << "an edit reached the host";
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// An open list holds the pointer (it hears a click anywhere) until it
// goes: closed by Escape, or with the editor its host closes while the
// list, and a bank's list hanging from it, are open. The pointer is free
// for the host at once.
TEST(VSTEditorDesktop, AnOpenListHoldsThePointerUntilItGoesWithTheEditor)
{
    X11_REQUIRE_WINDOW_MANAGER();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    std::vector<xcb_window_t> lists = openList(h, kListKinds[0]);
    ASSERT_FALSE(lists.empty()) << "the Oversampling list opens";
    EXPECT_FALSE(pointerFree(h)) << "the open list holds the pointer";
    h.client.tap(XKB_KEY_Escape);
    EXPECT_TRUE(allGone(h, lists));
    EXPECT_TRUE(pointerFree(h)) << "the pointer held after the list closed";

    lists = openList(h, kListKinds[2]);
    ASSERT_EQ(lists.size(), 2u) << "the Presets list and a bank's list open";
    EXPECT_FALSE(pointerFree(h)) << "the open lists hold the pointer";
    h.close();
    h.client.sync();
    for (xcb_window_t w : lists)
        EXPECT_FALSE(h.client.exists(w)) << "a list outlived the editor";
    EXPECT_TRUE(pointerFree(h)) << "the pointer held after the editor closed";
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}

// Held by an open list, the pointer still lets the user choose from it: a
// click on an item, and the drop-down gesture (pressed on the opener,
// dragged to an item, released there), each chooses in one edit of the
// parameter and closes the list, and the pointer is free again.
TEST(VSTEditorDesktop, AnOpenListStillChoosesByAClickAndByTheDropDownGesture)
{
    X11_REQUIRE_WINDOW_MANAGER();
    DesktopHost h;
    ASSERT_NE(h.view, nullptr);
    ASSERT_TRUE(h.attach());
    const ListKind& oversampling = kListKinds[0];
    // "Auto", the first row, by a click (the editor opens on another
    // choice).
    std::vector<uint8_t> before = stateSaved(h);
    std::vector<xcb_window_t> lists = openList(h, oversampling);
    ASSERT_EQ(lists.size(), 1u) << "the list opens";
    h.handler.edits.clear();
    clickListRow(h, lists[0], 0);
    EXPECT_TRUE(allGone(h, lists)) << "a click on an item closes the list";
    EXPECT_NE(stateSaved(h), before) << "a click chose nothing";
    EXPECT_FALSE(h.handler.edits.empty()) << "no edit reached the host";
    EXPECT_TRUE(pointerFree(h));

    // "8X", the last row, by the drop-down gesture.
    before = stateSaved(h);
    const std::vector<xcb_window_t> known = h.client.children(h.client.root);
    h.pointAt(h.originX + oversampling.x, h.originY + oversampling.y);
    h.client.button(1, true);
    const xcb_window_t list = openedPopup(h, known);
    ASSERT_NE(list, xcb_window_t(XCB_WINDOW_NONE)) << "the press opens the list";
    const RootRect c = settle(h, list).content;
    h.handler.edits.clear();
    for (int k = 1; k <= 4; ++k)
        h.pointAt(h.originX + oversampling.x + (c.x + 30 - h.originX - oversampling.x) * k / 4,
            h.originY + oversampling.y + (c.y + 4 * kListRow + kListRow / 2 - h.originY - oversampling.y) * k / 4);
    h.client.button(1, false);
    EXPECT_TRUE(allGone(h, {list})) << "the release on an item closes the list";
    EXPECT_NE(stateSaved(h), before) << "the gesture chose nothing";
    EXPECT_FALSE(h.handler.edits.empty()) << "no edit reached the host";
    EXPECT_TRUE(pointerFree(h));
    h.client.pump();
    EXPECT_EQ(h.client.errors, 0);
}
