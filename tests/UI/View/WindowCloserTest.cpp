// Closing windows by negotiation on the headless window back end: who is
// asked and in which order, answers at once, later, denied or failing, the
// close carried out (hidden, destroyed, released), a close inside a
// dispatch of the event pump, popups telling their opener.
#include "WindowCloseSupport.h"

#include "Platform/DesktopServices.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

using Log = std::vector<std::string>;

std::string closeWindowOf(CloseScene& t, const char* rootPath)
{
    return takeText(t.renderer(rootPath)->runEvent(CString("close-window")));
}

// The window's platform window is gone and, after the event bridge ran, its
// root view too.
void expectClosed(CloseScene& t, const char* rootPath)
{
    SCOPED_TRACE(rootPath);
    ASSERT_NE(t.renderer(rootPath), nullptr);
    EXPECT_EQ(t.renderer(rootPath)->platformWindow(), nullptr);
    t.step(0.0);
    EXPECT_EQ(t.find(rootPath), nullptr);
}

void expectOpen(CloseScene& t, const char* rootPath)
{
    SCOPED_TRACE(rootPath);
    t.step(0.0);
    ASSERT_NE(t.renderer(rootPath), nullptr);
    EXPECT_TRUE(t.renderer(rootPath)->isWindowOpen());
    EXPECT_FALSE(t.renderer(rootPath)->isClosing);
    EXPECT_FALSE(t.windowOf(rootPath)->isHidden());
}

} // namespace

TEST(WindowCloser, SceneShowsEveryWindow)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_NE(t.closer, nullptr);
    ASSERT_NE(t.opener, nullptr);
    for (const char* root : {"ui.main", "ui.main.dialog", "ui.main.popup", "ui.tool"})
        expectOpen(t, root);
    EXPECT_EQ(t.shared->windows.count(), 4);
}

// A window of its own whose view answers at once: asked, confirmed and
// closed within the one call; the queue is gone when it returns.
TEST(WindowCloser, DefaultAnswerClosesAtOnce)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    const int32_t windowId = t.windowOf("ui.tool")->id();
    EXPECT_EQ(closeWindowOf(t, "ui.tool"), "");
    EXPECT_EQ(closeLog(), (Log {"tool close-window", "tool pre-close-window", "tool perform-close-window"}));
    EXPECT_EQ(t.closer->queues.count(), 0);
    EXPECT_EQ(t.closer->nextQueueId, 2);
    // Hidden first, then destroyed.
    std::vector<platform::WindowCall::Kind> calls;
    for (const platform::WindowCall& c : t.windows.calls)
        if (c.windowId == windowId)
            calls.push_back(c.kind);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], platform::WindowCall::Kind::kOrderOut);
    EXPECT_EQ(calls.back(), platform::WindowCall::Kind::kDestroy);
    expectClosed(t, "ui.tool");
    for (const char* root : {"ui.main", "ui.main.dialog", "ui.main.popup"})
        expectOpen(t, root);
    EXPECT_EQ(t.shared->windows.count(), 3);
}

// Modal windows first, then the others, newest first in each group; only
// the window that asked performs the close, the others go with its tree.
TEST(WindowCloser, AsksDialogThenPopupThenMain)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(closeWindowOf(t, "ui.main"), "");
    EXPECT_EQ(closeLog(), (Log {"main close-window", "dialog pre-close-window", "popup pre-close-window",
                              "main pre-close-window", "main perform-close-window"}));
    expectClosed(t, "ui.main");
    expectOpen(t, "ui.tool");
    // The closed main window asked the program to end.
    EXPECT_EQ(t.windows.calls.back().kind, platform::WindowCall::Kind::kQuit);
}

// A window that asks the user answers later: the queue waits for it; a
// denial ends it whatever order the answers come in, and later answers to
// it change nothing.
TEST(WindowCloser, LateAnswers)
{
    struct Case {
        const char* name;
        std::vector<const char*> laterViews;
        // view path, confirm
        std::vector<std::pair<const char*, bool>> answers;
        bool closes;
    };
    const Case cases[] = {
        {"dialog confirms", {"ui.main.dialog"}, {{"ui.main.dialog", true}}, true},
        {"dialog denies", {"ui.main.dialog"}, {{"ui.main.dialog", false}}, false},
        {"both later, confirmed in order", {"ui.main.dialog", "ui.main.popup"},
            {{"ui.main.dialog", true}, {"ui.main.popup", true}}, true},
        {"both later, confirmed out of order", {"ui.main.dialog", "ui.main.popup"},
            {{"ui.main.popup", true}, {"ui.main.dialog", true}}, true},
        // The popup denies while the dialog, asked before it, has not
        // answered: the queue still ends, and the dialog's confirm later
        // finds nothing.
        {"denied out of order", {"ui.main.dialog", "ui.main.popup"},
            {{"ui.main.popup", false}, {"ui.main.dialog", true}}, false},
        {"confirmed, then denied", {"ui.main.dialog", "ui.main.popup"},
            {{"ui.main.dialog", true}, {"ui.main.popup", false}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseScene t;
        ASSERT_EQ(t.loadError, "");
        for (const char* path : c.laterViews)
            ASSERT_EQ(takeText(t.closeView(path)->setAttribute("close-answer", "later", true)), "");
        EXPECT_EQ(closeWindowOf(t, "ui.main"), "");
        EXPECT_EQ(t.closer->queues.count(), 1);
        for (size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_EQ(t.closeView(c.answers[i].first)->answer(c.answers[i].second), "");
            if (i + 1 < c.answers.size() && c.closes) {
                EXPECT_EQ(t.closer->queues.count(), 1) << "still waiting after answer " << i;
            }
        }
        EXPECT_EQ(t.closer->queues.count(), 0);
        const bool performed =
            std::find(closeLog().begin(), closeLog().end(), "main perform-close-window") != closeLog().end();
        EXPECT_EQ(performed, c.closes);
        if (c.closes) {
            expectClosed(t, "ui.main");
        } else {
            for (const char* root : {"ui.main", "ui.main.dialog", "ui.main.popup"})
                expectOpen(t, root);
        }
    }
}

// A window whose question fails keeps everything open; nobody after it is
// asked and no error reaches the caller. A denial at once does the same.
TEST(WindowCloser, FailingOrDenyingAtOnceClosesNothingSilently)
{
    for (const char* how : {"fail", "deny"}) {
        SCOPED_TRACE(how);
        CloseScene t;
        ASSERT_EQ(t.loadError, "");
        ASSERT_EQ(takeText(t.closeView("ui.main.popup")->setAttribute("close-answer", how, true)), "");
        EXPECT_EQ(closeWindowOf(t, "ui.main"), "");
        EXPECT_EQ(closeLog(), (Log {"main close-window", "dialog pre-close-window", "popup pre-close-window"}));
        EXPECT_EQ(t.closer->queues.count(), 0);
        for (const char* root : {"ui.main", "ui.main.dialog", "ui.main.popup"})
            expectOpen(t, root);
    }
}

// A close while the event pump dispatches: the window leaves the screen at
// once and no longer counts as open, but is destroyed only once the
// dispatch has ended and the posted close arrives.
TEST(WindowCloser, CloseDuringPumpHidesAtOnceAndDestroysAfterTheDispatch)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    // Only the tool window is left registered.
    for (const char* root : {"ui.main.popup", "ui.main.dialog", "ui.main"})
        ASSERT_EQ(t.shared->unregisterWindow(t.renderer(root), WindowEmbedding::kEmbedded), nullptr);
    struct During {
        CloseScene* scene = nullptr;
        std::string error;
        bool windowAlive = false;
        bool hidden = false;
    } during;
    during.scene = &t;
    platform::DesktopEvent event;
    event.context = &during;
    event.dispatch = [](void* context, uint64_t) {
        auto* d = static_cast<During*>(context);
        d->error = closeWindowOf(*d->scene, "ui.tool");
        platform::HeadlessWindow* w = d->scene->windowOf("ui.tool");
        d->windowAlive = w != nullptr;
        d->hidden = w && w->isHidden();
    };
    t.desktop.injectEvent(event);
    EXPECT_FALSE(t.shared->pumpEvents(false, 1));
    EXPECT_EQ(during.error, "");
    EXPECT_TRUE(during.windowAlive);
    EXPECT_TRUE(during.hidden);
    // After the dispatch the window still exists until the posted close.
    ASSERT_NE(t.renderer("ui.tool"), nullptr);
    EXPECT_TRUE(t.renderer("ui.tool")->isClosing);
    EXPECT_NE(t.windowOf("ui.tool"), nullptr);
    EXPECT_EQ(closeLog(), (Log {"tool close-window", "tool pre-close-window", "tool perform-close-window"}));
    t.step(0.0);
    EXPECT_EQ(closeLog().back(), "tool perform-close-window");
    EXPECT_EQ(closeLog().size(), 4u);
    expectClosed(t, "ui.tool");
}

// The popup window tells the view that opened it, and the shared data no
// longer has a popup.
TEST(WindowCloser, ClosingAPopupTellsItsOpener)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_EQ(t.shared->popupWindow, t.renderer("ui.main.popup")->getFullName());
    ASSERT_EQ(t.shared->inputRouter.popupOpener.name(), CString("ui.main.button"));
    EXPECT_EQ(closeWindowOf(t, "ui.main.popup"), "");
    EXPECT_EQ(closeLog(), (Log {"popup close-window", "popup pre-close-window", "popup perform-close-window",
                              "button popup-closed"}));
    EXPECT_TRUE(t.shared->popupWindow.isEmpty());
    EXPECT_TRUE(t.shared->inputRouter.popupOpener.isEmpty());
    expectClosed(t, "ui.main.popup");
    expectOpen(t, "ui.main");
}

// An opener that fails on "popup-closed": the close returns the error, but
// the popup still closes and is no longer the open popup.
TEST(WindowCloser, PopupClosesEvenWhenItsOpenerFails)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_EQ(takeText(t.view("ui.main.button")->setAttribute("is-popup-closed-failing", "true", true)), "");
    const std::string error = takeText(t.renderer("ui.main.popup")->runEvent(CString("perform-close-window")));
    EXPECT_NE(error.find("Popup gone wrong."), std::string::npos) << error;
    EXPECT_EQ(closeLog().back(), "button popup-closed");
    EXPECT_TRUE(t.shared->popupWindow.isEmpty());
    expectClosed(t, "ui.main.popup");
}

// A window that never registered has nobody to ask: closed at once.
TEST(WindowCloser, UnregisteredWindowClosesAtOnce)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_EQ(t.shared->unregisterWindow(t.renderer("ui.tool"), WindowEmbedding::kEmbedded), nullptr);
    EXPECT_EQ(closeWindowOf(t, "ui.tool"), "");
    EXPECT_EQ(closeLog(), (Log {"tool close-window", "tool perform-close-window"}));
    expectClosed(t, "ui.tool");
}

// A registered window that no longer resolves is an error of the close, and
// nothing is asked.
TEST(WindowCloser, UnknownRegisteredWindowIsAnError)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    ASSERT_EQ(t.shared->registerWindow(t.find("ui.window-shared-data")), nullptr);
    EXPECT_NE(closeWindowOf(t, "ui.main").find("Incompatible type of object 'ui.window-shared-data'"), std::string::npos);
    EXPECT_EQ(closeLog(), (Log {"main close-window"}));
    expectOpen(t, "ui.main");
}

// The queue operations on their own: ids never reused, answers for unknown
// queues or windows ignored, the first entry of a name answered.
TEST(WindowCloser, QueueBookkeeping)
{
    CloseScene t;
    ASSERT_EQ(t.loadError, "");
    CWindowCloser& c = *t.closer;
    const int32_t a = c.createQueue(CString("ui.nobody"));
    const int32_t b = c.createQueue(CString("ui.nobody"));
    EXPECT_EQ(b, a + 1);
    c.removeQueue(a);
    EXPECT_EQ(c.createQueue(CString("ui.nobody")), b + 1);
    c.addToQueue(b, CString("x"));
    c.addToQueue(b, CString("x"));
    c.markAnswer(b, CString("x"), false);
    c.markAnswer(b, CString("y"), true);
    c.markAnswer(99, CString("x"), true);
    const CloseQueue* q = c.findQueue(b);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->answered[0], 1);
    EXPECT_EQ(q->answered[1], 0);
    EXPECT_TRUE(c.hasDenial(b));
    EXPECT_FALSE(c.hasDenial(99));
    // An unknown id makes its queue.
    c.addToQueue(40, CString("z"));
    EXPECT_NE(c.findQueue(40), nullptr);
    // A complete queue whose initiator is gone: the find error, the queue stays.
    const int32_t d = c.createQueue(CString("ui.nobody"));
    c.addToQueue(d, CString("w"));
    c.markAnswer(d, CString("w"), true);
    EXPECT_NE(takeText(c.checkQueue(d)).find("Unable to find object 'ui.nobody'"), std::string::npos);
    EXPECT_NE(c.findQueue(d), nullptr);
}
