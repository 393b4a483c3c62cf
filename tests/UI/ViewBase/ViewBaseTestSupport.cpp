#include "ViewBaseTestSupport.h"

#include "Core/StringList.h"
#include "UI/ViewBaseClassInfo.h"
#include "support/TestClasses.h"

using namespace dax;

namespace daxtest {

ErrorChain* CTestView::init()
{
    if (ErrorChain* e = CViewBaseCtlEvents::init())
        return DAX_PASS_ERROR(e);
    auto* root = dynamic_cast<CTestView*>(rootView);
    colors.rootTable = root ? &root->colors : nullptr;
    if (CAttrValue* v = attrMapFind(attributes, "color"))
        colors.setBaseName(v->getText());
    colors.selectColorState(getAttrString("color-state"));
    CStringList slots;
    strSplit(getAttrString("color-slots"), slots, '|', /*skipEmpty=*/false, /*clearFirst=*/true);
    for (int32_t i = 0; i < slots.count(); ++i)
        colors.setSlotName(i, slots[i] == "." ? CString() : slots[i]);
    return nullptr;
}

void CTestView::invalidateTiles(const ViewRect&, CViewBasePlacement* view)
{
    invalidations.push_back(str(view->getShortName()));
}

ErrorChain* CTestView::onVisibilityChanged()
{
    ++visibilityChanges;
    return updateViewArea();
}

double CTestView::getTime()
{
    auto* shared = dynamic_cast<CWindowSharedData*>(findObject("ui.window-shared-data"));
    return shared ? shared->sharedClock : 0.0;
}

ErrorChain* CTestView::onRecord(CAttrMap& args)
{
    std::string line = "record:";
    for (auto* n = args.first(); n; n = CAttrMap::next(n)) {
        const std::string key = str(n->key);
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
    CViewBaseCtlEvents::initClassInfo(info);
    classInfoSetEventWithArgs(info, "record", DAX_EVENT_ARGS_THUNK(CTestView, onRecord));
    classInfoSetEvent(info, "fail", DAX_EVENT_THUNK(CTestView, onFail));
}

namespace {
const ClassTable testViewClasses[] = {
    {"test:view", &createObjectOfClass<CTestView>, &CTestView::initClassInfo},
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
