/*
 * Logs each close or popup event before acting on it, so a question that is denied, held or failed
 * still shows in the order tests compare. Views and renderers write to one process-wide log, which
 * each new scene empties before its tree loads. Apart from the answers a test chooses, the view
 * and renderer overrides then hand over to their base classes.
 */
#include "WindowCloseSupport.h"

#include "UI/Theme/DynamicPalette.h"

using namespace dax;

namespace daxtest {

std::vector<std::string>& closeLog()
{
    static std::vector<std::string> log;
    return log;
}

namespace {

void logEvent(CObject* who, const char* event)
{
    closeLog().push_back(str(who->getShortName()) + " " + event);
}

} // namespace

ErrorChain* CCloseView::onPreCloseWindow(CAttrMap& args)
{
    logEvent(this, "pre-close-window");
    const CString& how = getAttrString("close-answer");
    if (how == "later") {
        // Keeps the arguments for answer() to use later; a second held question overwrites the
        // first.
        heldQuestion = args;
        return nullptr;
    }
    if (how == "deny")
        return answerWindowCloser(args, false, false);
    if (how == "fail")
        return DAX_NEW_ERROR("Not now.");
    return CView::onPreCloseWindow(args);
}

ErrorChain* CCloseView::onPopupClosed()
{
    logEvent(this, "popup-closed");
    if (getAttrBool("is-popup-closed-failing"))
        return DAX_NEW_ERROR("Popup gone wrong.");
    return CView::onPopupClosed();
}

ErrorChain* CCloseView::onPopupCreated(CAttrMap& args)
{
    logEvent(this, "popup-created");
    lastCreated = args;
    return CView::onPopupCreated(args);
}

std::string CCloseView::answer(bool confirm)
{
    return takeText(answerWindowCloser(heldQuestion, confirm, false));
}

ErrorChain* CCloseRenderer::onCloseWindow()
{
    // The renderer logs under its parent's name, so closing "ui.tool" gives "tool close-window",
    // in line with the view's own entries.
    logEvent(parent, "close-window");
    return CWindowRenderer::onCloseWindow();
}

ErrorChain* CCloseRenderer::onPerformCloseWindow()
{
    logEvent(parent, "perform-close-window");
    return CWindowRenderer::onPerformCloseWindow();
}

void CCloseRenderer::initClassInfo(CClassInfo& info)
{
    CWindowRenderer::initClassInfo(info);
    classInfoSetEvent(info, "focus-lost", +[](CObject* o) -> ErrorChain* {
        logEvent(o->parent, "focus-lost");
        return nullptr;
    });
}

CloseBackend::CloseBackend()
{
    // The static initializer runs once per process, so later scenes don't register the classes
    // again.
    static bool registered = [] {
        static const ClassTable table[] = {
            {"test:close-view", &createObjectOfClass<CCloseView>, &CView::initClassInfo},
            {"test:close-renderer", &createObjectOfClass<CCloseRenderer>, &CCloseRenderer::initClassInfo},
            {"test:close-palette", &createObjectOfClass<CDynamicPalette>, &CDynamicPalette::initClassInfo},
            {"", nullptr, nullptr},
        };
        ensureRegistry();
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)registered;
    closeLog().clear();
    platform::setWindowBackend(&windows);
}

CloseBackend::~CloseBackend()
{
    // As the first base of CloseScene this is destroyed last, so the tree's windows go while the
    // back end is still set.
    platform::setWindowBackend(nullptr);
}

CloseScene::CloseScene() : EditorTree("WindowClose.xml")
{
    closer = dynamic_cast<CWindowCloser*>(find("ui.window-shared-data.window-closer"));
    opener = dynamic_cast<CWindowOpener*>(find("ui.window-shared-data.window-opener"));
}

CWindowRenderer* CloseScene::renderer(const char* rootPath)
{
    // For example, "ui.tool" looks up "ui.tool.window-renderer"; the result is null if that object
    // is of another type.
    return dynamic_cast<CWindowRenderer*>(find((std::string(rootPath) + ".window-renderer").c_str()));
}

platform::HeadlessWindow* CloseScene::windowOf(const char* rootPath)
{
    CWindowRenderer* r = renderer(rootPath);
    // The static cast relies on the headless back end having made the window.
    return r ? static_cast<platform::HeadlessWindow*>(r->platformWindow()) : nullptr;
}

} // namespace daxtest
