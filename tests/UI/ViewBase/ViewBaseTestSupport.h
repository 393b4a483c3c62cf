#pragma once
// A small view class for the tests of the view base layers, a real view
// (CView: its colour table, the shared window clock, the tile grid) that
// also records tile invalidations and visibility changes, and answers two
// events that commands raise: "record" (its arguments are written to the
// record) and "fail".
// ViewTree loads a fixture editor tree with a window object "ui.window" and
// builds further views by code.
#include "../UITestSupport.h"

#include "UI/View/View.h"
#include "UI/View/ViewColorTable.h"

#include <map>
#include <string>
#include <vector>

namespace daxtest {

class CTestView : public dax::CView {
public:
    void markTilesDirty(const dax::ViewRect& rect, dax::CViewBasePlacement* view) override;
    dax::ErrorChain* refreshAfterShowHide() override;
    dax::ErrorChain* onRecord(dax::CAttrMap& args);
    dax::ErrorChain* onFail();
    static void initClassInfo(dax::CClassInfo& info);

    std::vector<std::string> invalidations; // short names of the views given
    int visibilityChanges = 0;
    std::vector<std::string> records; // "event: a=1 b=x" per "record"
};

void registerTestView();

using Attrs = std::vector<std::pair<std::string, std::string>>;

struct ViewTree : EditorTree {
    explicit ViewTree(const char* fixture = "ViewBase.xml");
    // A view made by code under parent, with attributes set as a definition
    // would set them; the error text of its creation goes to lastError.
    CTestView* view(dax::CObject* parent, const char* name, const Attrs& attrs = {});
    dax::CObject* child(dax::CObject* parent, const char* tag, const char* name, const Attrs& attrs = {});
    CTestView* testView(const char* path) { return dynamic_cast<CTestView*>(find(path)); }
    // Refreshes the shared clock after advancing it and raises "render" on
    // the window, as the window's render timer does.
    void render(double seconds);
    std::string set(dax::CObject* object, const char* name, const char* text);

    CTestView* main = nullptr;
    dax::CObject* window = nullptr;
    std::string lastError;
};

} // namespace daxtest
