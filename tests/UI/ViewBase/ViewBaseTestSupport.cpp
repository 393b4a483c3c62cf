/*
 * Builds the view trees the tests work on and turns what happens to a view into data they can
 * compare. The constructor loads the fixture with the test classes added, child() and view() add
 * objects to it, and render() drives time. The test view notes a call before passing it on to
 * CView, so the real behaviour is kept. child() replaces lastError at each call, while render()
 * writes it only on failure.
 */
#include "ViewBaseTestSupport.h"

#include "Core/Text/StringList.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/View/ViewBaseClassInfo.h"
#include "support/TestClasses.h"

using namespace dax;

namespace daxtest {

void CTestView::markTilesDirty(const ViewRect& rect, CViewBasePlacement* view)
{
    invalidations.push_back(str(view->getShortName()));
    CView::markTilesDirty(rect, view);
}

ErrorChain* CTestView::refreshAfterShowHide()
{
    ++visibilityChanges;
    return CView::refreshAfterShowHide();
}

ErrorChain* CTestView::onRecord(CAttrMap& args)
{
    std::string line = "record:";
    for (auto* n = args.first(); n; n = CAttrMap::next(n)) {
        const std::string key = str(n->key);
        // Leaves these keys out of the record, so an argument "a" of 1 gives "record: a=1".
        if (key == "sender" || key == "listener" || key == "listener-id" || key == "listener-proc" ||
            key == "event-name")
            continue;
        line += " " + key + "=" + str(n->value.getText());
    }
    records.push_back(line);
    return nullptr;
}

ErrorChain* CTestView::onFail()
{
    return DAX_NEW_ERROR("record failed");
}

void CTestView::initClassInfo(CClassInfo& info)
{
    CView::initClassInfo(info);
    classInfoSetEventWithArgs(info, "record", DAX_EVENT_ARGS_THUNK(CTestView, onRecord));
    classInfoSetEvent(info, "fail", DAX_EVENT_THUNK(CTestView, onFail));
}

namespace {
const ClassTable testViewClasses[] = {
    {"test:view", &createObjectOfClass<CTestView>, &CTestView::initClassInfo},
    {"test:palette", &createObjectOfClass<CDynamicPalette>, &CDynamicPalette::initClassInfo},
    {"", nullptr, nullptr},
};
} // namespace

void registerTestView()
{
    registerTestClasses(testViewClasses);
}

ViewTree::ViewTree(const char* fixture) : EditorTree(withTestClasses(testViewClasses, fixture))
{
    main = testView("ui.main");
    window = find("ui.window");
}

CObject* ViewTree::child(CObject* parent, const char* tag, const char* name, const Attrs& attrs)
{
    CAttrMap map;
    // A repeated key finds its earlier entry and overwrites it, so the last value wins.
    for (const auto& [key, value] : attrs)
        paramValueSetText(attrMapFindOrInsertCStr(map, key.c_str()), value.c_str());
    CObject* out = nullptr;
    lastError = takeText(parent->createChild(out, tag, name, false, nullptr, &map));
    return out;
}

CTestView* ViewTree::view(CObject* parent, const char* name, const Attrs& attrs)
{
    return dynamic_cast<CTestView*>(child(parent, "test:view", name, attrs));
}

void ViewTree::render(double seconds)
{
    // The order matters: the shared clock must be refreshed before "render" is raised, or the
    // listeners would work with the previous time.
    clock.advance(seconds);
    shared->updateClock();
    if (ErrorChain* e = window->notifyListeners("render", false))
        lastError = takeText(e);
}

std::string ViewTree::set(CObject* object, const char* name, const char* text)
{
    return takeText(object->setAttribute(name, text, true));
}

} // namespace daxtest
