// A view's services on its window: lookups, mouse position, cursor moves,
// window commands, the window closer's answer, the popup protocol and popup
// results, interval timers paced by frames, and the tree dump.
#include "ViewWindowSupport.h"

#include "UI/Params/GlobalSettings.h"
#include "UI/Window/IntervalTimer.h"
#include "UI/View/ViewArea.h"
#include "UI/Window/WindowSharedData.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

// Stores each value as text, numbers and flags included, so the receiving handler does the
// converting. A name given twice keeps its last text, because the second lookup finds the first
// entry.
CAttrMap params(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    CAttrMap map;
    for (const auto& [name, text] : entries)
        paramValueSetText(attrMapFindOrInsertCStr(map, name), text);
    return map;
}

// Sends one event and returns its error as text; an empty string means the event went through. The
// map is taken by value because handlers receive it by mutable reference and may change it.
std::string run(CObject* o, const char* event, CAttrMap args)
{
    return takeText(o->runEventWithArgs(CString(event), args));
}

// Needs at least one recorded event, since back() on an empty vector is undefined. The reference
// dies when the recorder's vector grows, so tests that go on sending events copy the args first.
const RecordedEvent& last(const CRecorder* r)
{
    return r->events.back();
}

// A missing argument or a text that is no number throws and fails the test, rather than passing as
// 0.
double number(const RecordedEvent& e, const char* name)
{
    return std::stod(e.args.at(name));
}

// The new scale is followed by a layout update so that the area rectangles the tests read
// afterwards belong to that scale.
void setScale(WindowTree& t, double scale)
{
    t.main->area->setScale(scale, scale);
    freeErrorChain(t.main->updateViewArea());
}

} // namespace

TEST(ViewWindow, LookupsFollowTheRootViewsWindowAttribute)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.window, nullptr);
    CView* knob = t.view("ui.main.knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getWindowRenderer(), static_cast<CViewWindow*>(t.window));
    EXPECT_EQ(knob->getTopRootView(), t.main);
    EXPECT_EQ(knob->getHIDSnapshot(), &t.shared->hidSnapshot);
    EXPECT_TRUE(knob->isMouseInWindow());
    EXPECT_EQ(knob->getNativeWindow(), &t.window->nativeWindow);
    EXPECT_EQ(knob->getNativeWindowRef(), &t.window->nativeWindowField);
    EXPECT_EQ(knob->getDragScale(), 1.0);
    double x = 0, y = 0;
    knob->getWindowOrigin(x, y);
    // The tree's constructor moved the window to (300, 200), which is where the origins in these
    // tests come from.
    EXPECT_EQ(x, 300.0);
    EXPECT_EQ(y, 200.0);

    CView* lonely = t.view("ui.lonely");
    ASSERT_NE(lonely, nullptr);
    EXPECT_EQ(lonely->getWindowRenderer(), nullptr);
    EXPECT_EQ(lonely->getTopRootView(), nullptr);
    EXPECT_FALSE(lonely->isMouseInWindow());
    // x still holds 300 from the knob's call, so reading 0 shows that the outputs are written even
    // when there is no window.
    lonely->getWindowOrigin(x, y);
    EXPECT_EQ(x, 0.0);

    // The window object stays in the tree here; being closed is enough to lose the native window
    // and to bring the origin back to 0.
    t.window->open = false;
    EXPECT_EQ(knob->getNativeWindow(), nullptr);
    knob->getWindowOrigin(x, y);
    EXPECT_EQ(y, 0.0);
}

TEST(ViewWindow, MousePositionInWindowAndView)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CView* knob = t.view("ui.main.knob");
    // The cases below rely on this geometry: with the view at x 0 and 100 wide, a screen x of 300
    // + c.x is c.x within the view.
    ASSERT_EQ(knob->area->areaRect.width, 100.0);
    ASSERT_EQ(knob->area->areaRect.x, 0.0);
    double out[2];
    EXPECT_FALSE(t.view("ui.lonely")->getMousePos(out, false, true));
    // A view without a window reports (-1, -1), and out had no value before the call.
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(out[1], -1.0);

    struct Case {
        double x;
        bool inside;
    };
    // The edges have a small tolerance: on a view 100 wide, 100.005 still counts as inside and
    // 100.02 does not, while -0.005 passes on the left.
    for (const Case& c : {Case {100.005, true}, Case {100.02, false}, Case {-0.005, true}, Case {50.0, true}}) {
        t.shared->hidSnapshot.position[0] = 300.0 + c.x;
        // 210 on the screen less the window's 200 gives the y of 10 expected below.
        t.shared->hidSnapshot.position[1] = 210.0;
        EXPECT_EQ(knob->getMousePos(out, false, true), c.inside) << c.x;
        // The position is filled in for the outside case too, so a false answer does not by itself
        // mean (-1, -1).
        EXPECT_NEAR(out[0], c.x, 1e-9);
        EXPECT_NEAR(out[1], 10.0, 1e-9);
    }
    // In window pixels the answer is whether the mouse is in the window.
    t.window->mouseInside = false;
    // The snapshot still holds the last case, x 50 in the middle of the view, so the false answer
    // comes from mouseInside alone.
    EXPECT_FALSE(knob->getMousePos(out, false, false));
    t.window->open = false;
    EXPECT_FALSE(knob->getMousePos(out, true, true));
    EXPECT_EQ(out[0], -1.0);
}

TEST(ViewWindow, CursorMovesGoToTheWindowInScreenPoints)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    setScale(t, 2.0);
    CView* knob = t.view("ui.main.knob");
    // At scale 2 two view pixels make one screen point: 40 becomes 20 and 300 + 20 = 320, 10
    // becomes 5 and 200 + 5 = 205.
    knob->moveMouseCursor(40.0, 10.0);
    // The order matters: the window is asked to refresh its origin before the target is sent,
    // because the target is computed from that origin.
    ASSERT_EQ(t.window->names(), (std::vector<std::string> {"update-window-origin", "move-mouse-cursor"}));
    EXPECT_EQ(number(last(t.window), "x"), 320.0);
    EXPECT_EQ(number(last(t.window), "y"), 205.0);
    // The window put the snapshot where it moved the cursor.
    EXPECT_EQ(t.shared->hidSnapshot.trackedPosition[0], 320.0);

    // This call takes screen points already, so 5.5 arrives without scale or origin applied.
    knob->moveMouseCursorTo(5.5, 6.0);
    EXPECT_EQ(number(last(t.window), "x"), 5.5);
    t.window->events.clear();
    t.view("ui.lonely")->moveMouseCursor(1.0, 1.0);
    EXPECT_TRUE(t.window->events.empty());
}

TEST(ViewWindow, WindowCommandsAndTheClosersAnswer)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CView* knob = t.view("ui.main.knob");
    EXPECT_EQ(run(knob, "close-window", {}), "");
    EXPECT_EQ(run(knob, "minimize-window", {}), "");
    EXPECT_EQ(run(knob, "drop-files", params({{"x", "1"}})), "");
    EXPECT_EQ(t.window->names(), (std::vector<std::string> {"close-window", "minimize-window"}));
    // Without a window the command is dropped quietly instead of failing.
    EXPECT_EQ(run(t.view("ui.lonely"), "close-window", {}), "");

    auto* closer = dynamic_cast<CRecorder*>(t.find("ui.window-shared-data.window-closer"));
    ASSERT_NE(closer, nullptr);
    // The closer is found by the path in the arguments, and the view sends its answer there as a
    // separate event.
    EXPECT_EQ(run(knob, "pre-close-window",
                  params({{"queue-id", "7"}, {"window-closer", "ui.window-shared-data.window-closer"}})),
              "");
    ASSERT_EQ(closer->names(), (std::vector<std::string> {"confirm-close-window"}));
    // Comparing the whole map also proves that window-closer is not passed on. The window entry
    // carries the path of the view that was asked, not that of the window object.
    EXPECT_EQ(last(closer).args, (std::map<std::string, std::string> {{"queue-id", "7"}, {"window", "ui.main.knob"}}));

    // A queue id that is no number reaches the closer as 0, while 7 above arrived unchanged.
    CAttrMap deny = params({{"queue-id", "x"}, {"window-closer", "ui.window-shared-data.window-closer"}});
    EXPECT_EQ(takeText(knob->answerWindowCloser(deny, false, false)), "");
    EXPECT_EQ(last(closer).name, "deny-close-window");
    EXPECT_EQ(last(closer).args.at("queue-id"), "0");

    // A closer that is not there is an error.
    EXPECT_NE(run(knob, "pre-close-window", params({{"queue-id", "1"}, {"window-closer", "ui.nobody"}})), "");
}

TEST(ViewWindow, LocalPopupsOpenAndCloseByToggle)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CView* button = t.view("ui.main.button");
    const ViewRect r = button->area->areaRect;
    // The button sends a request to the opener, which records it, creates the popup as the
    // button's child and answers with popup-created. All of this happens inside the one call, so
    // the button's popup state can be checked right after it.
    EXPECT_EQ(run(button, "popup-toggle", params({{"popup-tag", "test:popup"}, {"is-local-popup", "true"}, {"shift-y", "4"}})), "");
    ASSERT_EQ(t.opener->names(), (std::vector<std::string> {"open"}));
    auto request = last(t.opener).args;
    EXPECT_EQ(request.at("request-name"), "popup-1");
    EXPECT_EQ(request.at("request-parent"), "ui.main.button");
    EXPECT_EQ(request.at("request-tag"), "test:popup");
    EXPECT_EQ(request.at("request-wait-for"), "");
    EXPECT_EQ(request.at("opener"), "ui.main.button");
    EXPECT_EQ(request.at("window-tag"), "test:popup");
    EXPECT_EQ(request.at("popup-width"), "compact");
    EXPECT_EQ(std::stod(request.at("window-x")), r.x + 300.0);
    // The popup goes right under the button: window origin 200, plus the button's top and height,
    // plus the shift of 4. The scale is 1 here, so pixels and points agree.
    EXPECT_EQ(std::stod(request.at("window-y")), r.y + r.height + 4.0 + 200.0);
    // The shift is already part of window-y; handing it on as well would leave the same offset in
    // the request twice.
    EXPECT_EQ(request.count("shift-y"), 0u);
    EXPECT_EQ(request.count("is-manual-coords"), 0u);
    auto* popup1 = dynamic_cast<CTestWindow*>(t.find("ui.main.button.popup-1"));
    ASSERT_NE(popup1, nullptr);
    EXPECT_TRUE(button->popupOpen);
    EXPECT_EQ(str(button->localPopupWindow), "ui.main.button.popup-1");

    // The next toggle closes it and opens nothing.
    EXPECT_EQ(run(button, "popup-toggle", params({{"popup-tag", "test:popup"}, {"is-local-popup", "true"}})), "");
    // The test window just records close-window and stays in the tree, which is why closed popups
    // can still be found and inspected here.
    EXPECT_EQ(popup1->names(), (std::vector<std::string> {"close-window"}));
    // The count is still the one from the first toggle, so no second request went out.
    EXPECT_EQ(t.opener->events.size(), 1u);
    EXPECT_FALSE(button->popupOpen);
    EXPECT_FALSE(button->hasLocalPopup);

    // Opened again; with always-create the toggle closes it and opens the
    // next one, naming the closed window to the opener.
    EXPECT_EQ(run(button, "popup-toggle", params({{"popup-tag", "test:popup"}, {"is-local-popup", "true"}})), "");
    EXPECT_EQ(last(t.opener).args.at("request-name"), "popup-2");
    EXPECT_EQ(run(button, "popup-toggle",
                  params({{"popup-tag", "test:popup"}, {"is-local-popup", "true"}, {"is-popup-toggle-always-create", "true"}})),
              "");
    EXPECT_EQ(last(t.opener).args.at("request-name"), "popup-3");
    // The opener learns which window is on its way out, so the new popup can wait for it. A plain
    // opening leaves this empty.
    EXPECT_EQ(last(t.opener).args.at("request-wait-for"), "ui.main.button.popup-2");
    auto* popup2 = dynamic_cast<CTestWindow*>(t.find("ui.main.button.popup-2"));
    ASSERT_NE(popup2, nullptr);
    EXPECT_EQ(popup2->names(), (std::vector<std::string> {"close-window"}));

    // An empty tag still closes the local popup but opens nothing.
    EXPECT_EQ(run(button, "popup-toggle", params({{"popup-tag", ""}, {"is-popup-toggle-always-create", "true"}})), "");
    // Three requests so far: popup-1, popup-2 and popup-3. This call did not name the popup as
    // local, yet the button closed the one it remembered.
    EXPECT_EQ(t.opener->events.size(), 3u);
    EXPECT_EQ(dynamic_cast<CTestWindow*>(t.find("ui.main.button.popup-3"))->names(),
              (std::vector<std::string> {"close-window"}));

    // A popup that is gone is forgotten and a new one opens.
    t.find("ui.main.button.popup-3")->destroy();
    EXPECT_EQ(run(button, "popup-toggle", params({{"popup-tag", "test:popup"}, {"is-local-popup", "true"}})), "");
    // Numbers are not reused: popup-3 has been destroyed, and the next name is still popup-4.
    EXPECT_EQ(last(t.opener).args.at("request-name"), "popup-4");
    EXPECT_EQ(last(t.opener).args.at("request-wait-for"), "");
}

TEST(ViewWindow, NonLocalPopupsCloseByTagFromAnyViewOfTheWindow)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CView* knob = t.view("ui.main.knob");
    CView* button = t.view("ui.main.button");
    EXPECT_EQ(run(knob, "popup-toggle", params({{"popup-tag", "test:popup"}})), "");
    // The root view keeps non-local popups by tag, with the popup window's path as the value. That
    // shared map lets the button close what the knob opened.
    CStringMap::Node* entry = t.main->popupWindows.find(CString("test:popup"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(str(entry->value), "ui.main.knob.popup-1");
    // A non-local popup leaves the opening view's own local state untouched.
    EXPECT_FALSE(knob->hasLocalPopup);

    EXPECT_EQ(run(button, "popup-toggle", params({{"popup-tag", "test:popup"}})), "");
    auto* popup = dynamic_cast<CTestWindow*>(t.find("ui.main.knob.popup-1"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->names(), (std::vector<std::string> {"close-window"}));
    EXPECT_EQ(t.opener->events.size(), 1u);

    // Once the window is gone, the entry no longer stops a new popup.
    popup->destroy();
    // The popup had merely recorded its close-window and lived on, so the test had to destroy it
    // to make the stored path lead nowhere.
    EXPECT_EQ(run(button, "popup-toggle", params({{"popup-tag", "test:popup"}})), "");
    // This is the button's first popup, yet it is number 2: the numbering is shared with the knob,
    // whose popup was number 1.
    EXPECT_EQ(last(t.opener).args.at("request-name"), "popup-2");
}

TEST(ViewWindow, PopupPlacementAndWidthFollowTheScale)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    setScale(t, 2.0);
    CView* button = t.view("ui.main.button");
    ASSERT_EQ(button->area->areaRect.width, 300.0);
    EXPECT_EQ(run(button, "popup-toggle",
                  params({{"popup-tag", "test:popup"}, {"is-same-width", "true"}, {"width-modif", "10"},
                          {"is-manual-coords", "true"}, {"shift-x", "10"}, {"shift-y", "5"}})),
              "");
    auto request = last(t.opener).args;
    // The button is 300 pixels wide, which is 150 points at scale 2; the modifier of 10 then gives
    // 160.
    EXPECT_EQ(number(last(t.opener), "popup-width"), 160.0);
    // The flag was sent as "true" and arrives as "1", so the view writes its own value instead of
    // copying the text.
    EXPECT_EQ(request.at("is-manual-coords"), "1");
    EXPECT_EQ(number(last(t.opener), "window-x"), 310.0); // 10 x 2 pixels, half a point each, from 300
    // 200 + 5: with manual coordinates the shift counts from the window origin, and the button's
    // height is not added as it is for a popup placed under its view.
    EXPECT_EQ(number(last(t.opener), "window-y"), 205.0);
    EXPECT_EQ(request.count("width-modif"), 0u);
}

TEST(ViewWindow, ErrorPopupCarriesTheMessage)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    // With no error there is nothing to show, so the answer is false and no request goes out.
    EXPECT_FALSE(t.main->showError(nullptr, CString("Saving"), true));
    EXPECT_TRUE(t.opener->events.empty());
    EXPECT_TRUE(t.main->showError(DAX_NEW_ERROR("  Disk full "), CString("  Saving "), false));
    ASSERT_EQ(t.opener->events.size(), 1u);
    auto request = last(t.opener).args;
    EXPECT_EQ(request.at("request-tag"), "test:popup");
    // Title and message both lose the blanks around them.
    EXPECT_EQ(request.at("title"), "Saving");
    EXPECT_EQ(request.at("title-message"), "Disk full");
    EXPECT_EQ(request.at("is-copy-to-clipboard-hidden"), "true");
    EXPECT_EQ(request.at("owner-window"), "ui.main");
    EXPECT_EQ(request.at("is-popup-toggle-always-create"), "true");
    // Keeps a failure to open the error popup from asking for another error popup: with false, the
    // opener returns the error instead of calling showError on the parent.
    EXPECT_EQ(request.at("request-show-error"), "false");
    EXPECT_EQ(request.count("do-showerror"), 0u);
}

TEST(ViewWindow, PopupResultsAreForwardedAndLoopsEnd)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    auto* target = dynamic_cast<CRecorder*>(t.find("ui.target"));
    CView* forwarder = t.view("ui.main.forwarder");
    EXPECT_EQ(run(forwarder, "popup-result", params({{"value", "x"}, {"source", "ui.main.popup"}})), "");
    ASSERT_EQ(target->names(), (std::vector<std::string> {"popup-result"}));
    // The forwarder puts its own path in place of the original source and leaves the other
    // arguments alone. The next receiver can thus tell who handed the result on.
    EXPECT_EQ(last(target).args.at("source"), "ui.main.forwarder");
    EXPECT_EQ(last(target).args.at("value"), "x");
    EXPECT_EQ(t.window->names(), (std::vector<std::string> {"popup-close"}));

    {
        LogCapture log;
        // The source equals the receiving view, so the result has come straight back. It is logged
        // and dropped without an error, and the target gets nothing new.
        EXPECT_EQ(run(forwarder, "popup-result", params({{"source", "ui.main.forwarder"}})), "");
        EXPECT_EQ(target->events.size(), 1u);
        EXPECT_EQ(log.lines, (std::vector<std::string> {"Infinite loop caused by popup-result-target // ui.main.forwarder"}));
    }

    // a -> b -> c -> a: the hop count ends the cycle.
    LogCapture log;
    // Each hop names the view before it as source, so the check for a view's own name cannot see a
    // cycle of three; a hop count is needed.
    EXPECT_EQ(run(t.view("ui.main.a"), "popup-result", params({{"value", "1"}})), "");
    int results = 0;
    for (const char* name : {"ui.main.a", "ui.main.b", "ui.main.c"})
        results += dynamic_cast<CCountingView*>(t.view(name))->popupResults;
    // CCountingView counts before the base class handles the result, so a result that the base
    // then drops is included. The sum is taken over all three views because the one where the
    // cycle ends depends on the limit.
    EXPECT_EQ(results, CView::kMaxPopupResultHops + 2);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("dropped"), std::string::npos);
}

TEST(ViewWindow, IntervalTimersTickOnFramesAfterTheirInterval)
{
    // Has to exist before the tree, because the timer messages are logged while the tree loads.
    LogCapture log;
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    // The timer whose view has no window says so once; the one without a
    // view stays silent.
    std::vector<std::string> timerLines;
    for (const std::string& line : log.lines)
        if (line.find("interval timer") != std::string::npos)
            timerLines.push_back(line);
    EXPECT_EQ(timerLines, (std::vector<std::string> {"No parent CView for the interval timer! // ui.lonely.holder.timer"}));
    auto* target = dynamic_cast<CRecorder*>(t.find("ui.target"));
    auto* timer = dynamic_cast<CIntervalTimer*>(t.find("ui.main.window.cursor-timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->interval, 0.3);
    EXPECT_EQ(dynamic_cast<CIntervalTimer*>(t.find("ui.main.window.wordy"))->interval, 0.0);
    target->listenObject(CString("ui.main.window.cursor-timer"), CString("tick"), CString("tick"));
    auto* everyFrame = dynamic_cast<CIntervalTimer*>(t.find("ui.main.window.every-frame"));
    CRecorder counter;
    int64_t lastEvery = everyFrame->lastTick;

    struct Step {
        double advance;
        bool ticks;
    };
    // Due 0.3 s after the last tick's frame, not after the last due time.
    const Step steps[] = {{0.2, false}, {0.11, true}, {0.2, false}, {0.09, false}, {0.02, true}, {1.0, true}};
    size_t ticks = 0;
    for (const Step& s : steps) {
        t.clock.advance(s.advance);
        t.window->renderFrame();
        // Adds 0 or 1, so the size check also catches two ticks in one frame.
        ticks += s.ticks;
        EXPECT_EQ(target->events.size(), ticks) << "at " << t.clock.now();
        EXPECT_GT(everyFrame->lastTick, lastEvery);
        lastEvery = everyFrame->lastTick;
    }
    // No frames, no ticks.
    t.clock.advance(5.0);
    // Time passes but renderFrame is not called, so even an overdue timer stays still.
    EXPECT_EQ(target->events.size(), ticks);
    auto* loose = dynamic_cast<CIntervalTimer*>(t.find("ui.loose.timer"));
    auto* lonely = dynamic_cast<CIntervalTimer*>(t.find("ui.lonely.holder.timer"));
    // Neither timer has a window whose frames it could follow, so lastTick never leaves 0.
    EXPECT_EQ(loose->lastTick, 0);
    EXPECT_EQ(lonely->lastTick, 0);
}

TEST(ViewWindow, TreeDumpListsViewsAreasAndAttributes)
{
    WindowTree t;
    ASSERT_EQ(t.loadError, "");
    CView* dumped = t.view("ui.main.dumped");
    CView* picture = t.view("ui.main.dumped.picture");
    ASSERT_NE(picture, nullptr);
    // Takes the area's lines from the area itself, so the test fixes their place and indentation
    // in the tree dump without repeating their text.
    auto areaLines = [](CView* v, const char* prefix) {
        LogCapture lines;
        v->area->dump(CString(prefix));
        return lines.lines;
    };
    std::vector<std::string> expected {"<ui:view> // ui.main.dumped"};
    for (const std::string& line : areaLines(dumped, "    "))
        expected.push_back(line);
    // Attributes come in name order, full-name before width and colour before full-name further
    // down.
    expected.push_back("    full-name=\"ui.main.dumped\"");
    expected.push_back("    width=\"400\"");
    // Nested tags carry four blanks after the tag at either depth and no path, unlike the top
    // line.
    expected.push_back("    <ui:view>    ");
    for (const std::string& line : areaLines(picture, "        "))
        expected.push_back(line);
    expected.push_back("        full-name=\"ui.main.dumped.picture\"");
    expected.push_back("    </ui:view>    ");
    // A plain object has no area lines, but its attributes and children are still listed.
    expected.push_back("    <core:object>    ");
    expected.push_back("        colour=\"red\"");
    expected.push_back("        full-name=\"ui.main.dumped.note\"");
    expected.push_back("        <core:object>    ");
    expected.push_back("            full-name=\"ui.main.dumped.note.inner\"");
    expected.push_back("        </core:object>    ");
    expected.push_back("    </core:object>    ");
    expected.push_back("</ui:view>");
    // Guards the comparison: if the area dump were empty, its lines could go missing from the tree
    // dump unnoticed.
    ASSERT_EQ(areaLines(dumped, "").size(), 5u);

    LogCapture log;
    EXPECT_EQ(takeText(dumped->dumpViewTree(nullptr, 0, nullptr)), "");
    EXPECT_EQ(log.lines, expected);

    // Deeper starts: no header or closing line, twelve blanks at level 2;
    // extra lines come before the attributes.
    log.lines.clear();
    CStringList extra;
    strSplit(CString("first|second"), extra, '|', true, true);
    // The indentation is four blanks times level plus one: 4 at level 0, and 4 x 3 = 12 here.
    EXPECT_EQ(takeText(picture->dumpViewTree(nullptr, 2, &extra)), "");
    std::vector<std::string> deep {"            first", "            second"};
    // This opens a second capture while log is still active; the comparison below relies on these
    // lines staying out of log.lines.
    for (const std::string& line : areaLines(picture, "            "))
        deep.push_back(line);
    deep.push_back("            full-name=\"ui.main.dumped.picture\"");
    EXPECT_EQ(log.lines, deep);
}
