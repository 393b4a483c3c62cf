#pragma once
// What the control tests share. A ControlsTree is an editor tree shown
// through its window renderers on the headless back ends: input goes in
// through the translator every back end shares (the input routing tests'
// RoutingTree, whose logging views "test:input-view" receive it), and a
// frame is drawn as the rendering tests draw one: the render tick, then the
// back end's paints into the window's HeadlessSurface. Fixture trees name
// the exact-pixel image set and font of the view tests through
// "test:imageset" (the set of "set": "pictures" is testImageSet(), "sized"
// one image of "width" x "height" units) and "test:font" (testFont()).
// Views are added in code with addView; colours come from the palette's
// colours set in code.
//
// Ownership: the tree owns its back ends and views; the test image sets and
// fonts of the view tests belong to their support code (the objects here
// only lend them), a "sized" set to its object. Threads: main thread; the
// renderer may draw tiles on its workers during a paint.
#include "InputRoutingSupport.h"
#include "ViewRenderSupport.h"

#include "support/InterfaceFixture.h"

#include "Audio/AudioInterfaceBase.h"
#include "UI/Controls/Buttons/Button.h"
#include "UI/Controls/Buttons/ButtonOK.h"
#include "UI/Controls/Buttons/Caption.h"
#include "UI/Controls/Selectors/Selector.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Lists/DynList.h"
#include "UI/Params/ParamBridge.h"
#include "UI/Presets/PluginControl.h"
#include "UI/Resources/FontObject.h"
#include "UI/Resources/ImageSetObject.h"
#include "UI/Params/UIParamUpdateHandler.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dax {
class CAudioInterfaceBase;
class CAudioWrapper;
} // namespace dax

namespace daxtest {

using ViewAttrs = std::vector<std::pair<const char*, std::string>>;

// An image-set object lending a set made in the tests ("set": "pictures"),
// or owning one image of "width" x "height" units in colour slot 0 ("set":
// "sized").
class CTestImageSetObject : public dax::CImageSetObject {
public:
    ~CTestImageSetObject() override;
    dax::ErrorChain* init() override;
    bool lent = false;
};

// A font object whose regular style is a font of blocks with the metrics
// of "advance", "ascent", "descent" and "height" (the text tests'
// makeTestFont, owned), or, without "advance", lends testFont().
class CTestFontObject : public dax::CFontObject {
public:
    ~CTestFontObject() override;
    dax::ErrorChain* initChilds() override;
    bool lent = false;
};

// A caption that counts its measures.
class CCountingCaption : public dax::CCaption {
public:
    dax::ErrorChain* updateCompactSize() override;
    int measures = 0;
};

// A logging input view that UI parameters can be children of
// ("test:param-pad"): value controllers are tested on it.
class CParamPad : public CInputView, public dax::CUIParamUpdateHandler {};
// Writes the events "record", "state-changed", "on-ab" and "on-copy" it
// receives, with their arguments, to the input log as "<name> <event>"
// ("test:event-log").
class CEventLog : public dax::CObject {
public:
    static void initClassInfo(dax::CClassInfo& info);
};

// A button that logs its pushed look ("<name> pushed 1" / "pushed 0") and
// its "popup-toggle" before handling them ("test:button").
class CLoggingButton : public dax::CButton {
public:
    dax::ErrorChain* onPushedChanged(bool pushed) override;
    dax::ErrorChain* onPopupToggle(dax::CAttrMap& args) override;
};

// An OK button whose "title" handler fails while failures are left
// ("test:button-ok").
class CFailingOKButton : public dax::CButtonOK {
public:
    dax::ErrorChain* attrTitle(dax::CAttrValue& value) override;
    int failures = 0;
};

// The plug-in control logging "on-ab" and "on-copy" ("<name> on-ab"); with
// failures left, "on-ab" fails instead ("test:plugin-control").
class CLoggingPluginControl : public dax::CPluginControl {
public:
    dax::ErrorChain* onAB() override;
    dax::ErrorChain* onCopy() override;
    int failures = 0;
};

// A selector that logs each setActiveButton ("<name> set <index> <0|1>",
// the flag the user's choice) before handling it ("test:selector").
class CLoggingSelector : public dax::CSelector {
public:
    dax::ErrorChain* setActiveButton(int32_t index, bool isUserChoice) override;
};

// A dynamic list whose list 0 is the "|"-separated texts of "items"; the
// positions listed in "not-available" (blank-separated) are flagged
// ("test:item-list").
class CTestItemList : public dax::CDynListObject {
public:
    void getItems(int32_t list, dax::CStringList& items) override;
    // New items; raises "dynamic-list-updated".
    dax::ErrorChain* setItems(const char* items);
};

// The fixture's name, once the render, input and control test classes are
// registered.
const char* withControlsClasses(const char* fixture);

struct ControlsTree : RoutingTree {
    // instanceRoot: an instance the editor's client connector reaches.
    explicit ControlsTree(
        const char* fixture = "Controls.xml", double scale = 1.0, dax::CObject** instanceRoot = nullptr);

    template <class T> T* get(const char* path) { return dynamic_cast<T*>(find(path)); }
    dax::CView* root() { return get<dax::CView>("ui.main"); }
    // One frame of the main window; the tick's error text.
    std::string frame();
    dax::platform::HeadlessSurface& surface();
    int64_t tilesRendered() const { return main ? main->tilesRendered : 0; }
    // A palette colour set in code (a straight ramp to the colour); every
    // view resolves its colours again and is drawn anew.
    dax::CColor& color(const char* name, int r, int g, int b, double opacity = 1.0);
    // A left-button event (action kButton: a press or release; kMove: a move)
    // at the screen point (x, y) on the window, the button held or not.
    void leftAt(dax::CWindowRenderer* window, dax::platform::PointerInput::Action action, double x, double y,
        bool isDown, bool held);
    // A child view of parent made from tag with the attributes; the error
    // text (empty on success).
    template <class T = dax::CView>
    std::string addView(
        dax::CObject* parent, const char* tag, const char* name, const ViewAttrs& attrs, T** out = nullptr);

private:
    std::string addObject(
        dax::CObject* parent, const char* tag, const char* name, const ViewAttrs& attrs, dax::CObject*& out);
    dax::platform::HeadlessSurface none;
};

template <class T>
std::string ControlsTree::addView(
    dax::CObject* parent, const char* tag, const char* name, const ViewAttrs& attrs, T** out)
{
    dax::CObject* object = nullptr;
    std::string error = addObject(parent, tag, name, attrs, object);
    if (out)
        *out = dynamic_cast<T*>(object);
    return error;
}

// The instance of the value-control tests: ValueControlsShared.xml's
// "plugin-valuectl" (loaded beside the product's shared tree) with its
// parameters bound, on a data provider of three channel groups. Made
// before the editor tree that reaches it, destroyed after. Another shared
// fixture (loaded once per process), template and parameter list under
// plugin.modMain make the instance of other tests.
struct ValueInstance {
    ValueInstance();
    ValueInstance(const char* sharedFixture, const char* templateName, const std::vector<std::string>& params);
    ~ValueInstance();
    ValueInstance(const ValueInstance&) = delete;
    ValueInstance& operator=(const ValueInstance&) = delete;
    // The audio side's plain values of a parameter in a group.
    std::vector<double> values(const char* name, int32_t group = 0);
    std::vector<std::string> historyTitles() { return ifacetest::historyTitles(base); }
    // Undoes the last entry on the audio side.
    void undo();
    std::string error;
    dax::CObject* instanceRoot = nullptr;
    dax::CAudioParamCollector* collector = nullptr;
    dax::CAudioInterfaceBase* base = nullptr;
    ifacetest::TestDataProvider provider;
};

// ValueControls.xml (or another fixture over the same instance) over a
// ValueInstance: every bridge holds its parameter's information and the
// client knows the three groups.
struct ValueControlsTree : ValueInstance, ControlsTree {
    explicit ValueControlsTree(double scale = 1.0, const char* fixture = "ValueControls.xml");
    // Another editor fixture over another instance (ValueInstance's
    // arguments).
    ValueControlsTree(const char* fixture, const char* sharedFixture, const char* templateName,
        const std::vector<std::string>& params, double scale = 1.0);
    // Runs the loop in steps of 0.05 s: the client fetches the audio side's
    // answers, update timers tick.
    void pump(int ticks = 3);
    dax::CParamBridge* bridge(const char* name);
    // Writes a parameter's normalised value in a group through its bridge
    // and carries it to the audio side.
    void setNorm(const char* bridgeName, int32_t group, int32_t element, double norm);
    double norm(const char* bridgeName, int32_t group, int32_t element = 0, int32_t valueIndex = 0);
};

// SpectraParams.xml over an instance of SpectraShared.xml: spectrum views
// and a spectrum container whose ui-params are bound to real parameters.
struct SpectraParamsTree : ValueControlsTree {
    SpectraParamsTree()
        : ValueControlsTree("SpectraParams.xml", "SpectraShared.xml", "plugin-spectra",
              {"filled", "slope", "smoothing", "offset", "align0db", "antialias", "import-color", "import-slots",
                  "underlay-group", "static-color", "static-data", "static-enable", "static-name", "static-shift"})
    {
    }
    // Writes a plain value of a parameter in a group through its bridge and
    // carries it to the audio side and back.
    void setPlain(const char* bridgeName, int32_t group, int32_t element, double value)
    {
        bridge(bridgeName)->setValues(group, element, &value);
        pump();
    }
};

// The modifiers of an input with Shift, or Alt, held.
inline dax::platform::Modifiers shiftHeld()
{
    dax::platform::Modifiers m;
    m.isShift = true;
    return m;
}
inline dax::platform::Modifiers altHeld()
{
    dax::platform::Modifiers m;
    m.isAlt = true;
    return m;
}

// An instance of the product, made as the product tests make it (with
// their preferences folder). It outlives the editor of a
// ProductControlsTree, whose client leaves it first.
struct ProductInstance {
    ProductInstance();
    ~ProductInstance();
    ProductInstance(const ProductInstance&) = delete;
    ProductInstance& operator=(const ProductInstance&) = delete;

    dax::CAudioWrapper* wrapper = nullptr;
    dax::CObject* instanceRoot = nullptr;
    dax::CAudioInterfaceBase* base = nullptr;
    std::string instanceError;
};

// A controls tree joined to a ProductInstance: once the fixture has loaded,
// the tree's root names the instance's root in "BaseConnectorRootPtr", as
// the editor view does, and the client connector
// ("ui.interface-client-connector", 20 frames a second) and the interface
// client ("ui.interface-client") are made under "ui". Bridges to the
// instance's parameters are made by bridge(); the loop runs on the tree's
// hand clock.
struct ProductControlsTree : ProductInstance, ControlsTree {
    explicit ProductControlsTree(const char* fixture, double scale = 1.0);

    // "ui.<name>" to plugin.modMain.<param>; the error text.
    std::string bridge(const char* name, const char* param);
    // Advances the clock a tick at a time, running the loop: the client
    // hears the audio side on its timer.
    void pump(int ticks = 4);
    // The audio side's values of one group of a parameter under
    // plugin.modMain.
    std::vector<double> values(const char* param, int32_t group = 0);
    std::vector<std::string> historyTitles();
    // The history's position; moves it (as undo and redo do), notifying.
    int32_t historyPos();
    void setHistoryPos(int32_t position);

    std::string joinError;
};

// Calls visit for object, when it is a view, and every view below it.
void forEachView(dax::CObject* object, const std::function<void(dax::CView&)>& visit);

// A bitmap of w x h pixels, all (r, g, b, 255), and a tile over it at the
// window origin whose clip is the view's area within it (as the renderer
// sets it).
struct TestTile {
    TestTile(int32_t w, int32_t h, int r, int g, int b);
    void clipTo(const dax::CView& view);
    const uint8_t* at(int32_t x, int32_t y) const { return bitmap.pixelAt(x, y); }
    dax::CLinearBitmap bitmap;
    dax::RenderTile tile;
};

} // namespace daxtest
