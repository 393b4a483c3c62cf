/*
 * Supplies the test doubles and trees that the controls tests run on: controls that write their
 * calls to the shared input log, objects that lend or build test images and fonts, and trees that
 * load a window with or without a plug-in instance behind it. A tree registers the test classes
 * before its base loads the fixture, so definitions can name them by tag. The trees with an
 * instance build that first, then settle clock, loop and paint by pumping. Tests then send input
 * or set values, pump again, and read the log, the parameter values or the surface. Loading errors
 * are kept as text, where an empty string means success.
 */
#include "ControlsTestSupport.h"
#include "GraphTestSupport.h"
#include "Audio/Product/ProductTestSupport.h"
#include "TextTestSupport.h"

#include "Audio/AudioInterfaceBase.h"
#include "Audio/AudioParamUndo.h"
#include "Core/Objects/ClassInfo.h"
#include "Core/Text/NumberText.h"
#include "Core/Text/StringList.h"
#include "Other/ImageSet.h"
#include "Platform/MainLoop.h"
#include "UI/View/ViewColorTable.h"
#include "support/InterfaceFixture.h"
#include "support/TestClasses.h"
#include "support/TestPaths.h"

#include <algorithm>
#include <map>

using namespace dax;

namespace daxtest {

// The set from testImageSet() is shared between objects, so the pointer is cleared before the base
// destructor runs and can see it. A set built for "sized" stays in place for the base.
CTestImageSetObject::~CTestImageSetObject()
{
    if (lent)
        imageSet = nullptr;
}

// The attribute "set" picks the source: "pictures" borrows the shared set, "sized" builds a
// one-image set of the given width and height. Any other value leaves imageSet as the base's init
// left it.
ErrorChain* CTestImageSetObject::init()
{
    if (ErrorChain* e = CImageSetObject::init())
        return DAX_PASS_ERROR(e);
    const CString& kind = getAttrString("set");
    if (kind == "pictures") {
        imageSet = &testImageSet();
        lent = true;
    } else if (kind == "sized") {
        const int32_t w = getAttrInt("width"), h = getAttrInt("height");
        // Negative sizes count as 0 before the cast, since a negative int32_t turned into size_t
        // would ask for a huge buffer: -3 by 5 gives 0 bytes. Every byte is 255.
        const std::vector<uint8_t> pixels(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 255);
        auto* image = new CImage;
        addLayer(*image, 0, w, h, pixels.data(), 0.0, 0);
        imageSet = new CImageSet;
        imageSet->setImage(0, image);
    }
    return nullptr;
}

CTestFontObject::~CTestFontObject()
{
    // The shared test font is taken out of the style list before the base destructor sees it. The
    // count check keeps the index valid if the list is shorter by then.
    if (lent && styles.count > kFontStyleRegular)
        styles[kFontStyleRegular] = nullptr;
}

ErrorChain* CTestFontObject::initChilds()
{
    if (ErrorChain* e = CFontObject::initChilds())
        return DAX_PASS_ERROR(e);
    // Without an "advance" the object borrows the shared test font and notes that in lent. With
    // one it makes its own font from the four metrics, and lent stays untouched, so the destructor
    // leaves that font in the list.
    if (getAttrString("advance").isEmpty()) {
        styles[kFontStyleRegular] = &testFont();
        lent = true;
    } else {
        styles[kFontStyleRegular] = makeTestFont(
            getAttrDouble("advance"), getAttrDouble("ascent"), getAttrDouble("descent"), getAttrDouble("height"));
    }
    return nullptr;
}

ErrorChain* CCountingCaption::updateCompactSize()
{
    // Counted before the base call, so a measurement that fails is counted too.
    ++measures;
    return CCaption::updateCompactSize();
}

namespace {

// Appends one entry to the input log, named by the object's short name and the event, as in
// "button pushed 1". It always returns null, so handlers can return its result directly as
// success.
ErrorChain* noteEvent(CObject* object, const char* event, CAttrMap* args)
{
    InputEntry entry;
    entry.what = str(object->getShortName()) + " " + event;
    if (args)
        for (CAttrMapNode* n = args->first(); n; n = CAttrMap::next(n)) {
            // Text arguments and the rest go to separate maps; anything that is not text is read
            // as a double, so a test must look in the map that fits the kind.
            if (n->value.getKind() == kAttrText)
                entry.texts[str(n->key)] = str(n->value.getText());
            else
                entry.numbers[str(n->key)] = n->value.getDouble();
        }
    inputLog().push_back(entry);
    return nullptr;
}

} // namespace

// A handler gets only the object and the arguments, so each lambda repeats its event name for the
// log. The unary plus turns the captureless lambda into a plain function pointer.
void CEventLog::initClassInfo(CClassInfo& info)
{
    CObject::initClassInfo(info);
    classInfoSetEventWithArgs(
        info, "record", +[](CObject* o, CAttrMap& a) { return noteEvent(o, "record", &a); });
    classInfoSetEventWithArgs(
        info, "state-changed", +[](CObject* o, CAttrMap& a) { return noteEvent(o, "state-changed", &a); });
    classInfoSetEventWithArgs(
        info, "on-ab", +[](CObject* o, CAttrMap& a) { return noteEvent(o, "on-ab", &a); });
    classInfoSetEventWithArgs(
        info, "on-copy", +[](CObject* o, CAttrMap& a) { return noteEvent(o, "on-copy", &a); });
}

ErrorChain* CLoggingButton::onPushedChanged(bool isPushed)
{
    // Logged before the base acts, so this entry comes ahead of any the base call causes.
    noteEvent(this, isPushed ? "pushed 1" : "pushed 0", nullptr);
    return CButton::onPushedChanged(isPushed);
}

ErrorChain* CLoggingButton::onPopupToggle(CAttrMap& args)
{
    noteEvent(this, "popup-toggle", &args);
    return CButton::onPopupToggle(args);
}

// Fails as many times as failures says, then behaves as the base does: with failures at 2, the
// first two calls return the error and the third reaches CButtonOK.
ErrorChain* CFailingOKButton::attrTitle(CAttrValue& value)
{
    if (failures <= 0)
        return CButtonOK::attrTitle(value);
    --failures;
    return DAX_NEW_ERROR("The title cannot be shown.");
}

ErrorChain* CLoggingPluginControl::onAB()
{
    // The call is logged whether or not it then fails, so a test can count refused attempts as
    // well.
    noteEvent(this, "on-ab", nullptr);
    if (failures <= 0)
        return nullptr;
    --failures;
    return DAX_NEW_ERROR("The other state is not available.");
}

ErrorChain* CLoggingPluginControl::onCopy()
{
    return noteEvent(this, "on-copy", nullptr);
}

ErrorChain* CLoggingSelector::setActiveButton(int32_t index, bool isUserChoice)
{
    // The log text carries both arguments: setActiveButton(2, true) is noted as "set 2 1".
    const std::string what = "set " + std::to_string(index) + (isUserChoice ? " 1" : " 0");
    noteEvent(this, what.c_str(), nullptr);
    return CSelector::setActiveButton(index, isUserChoice);
}

void CTestItemList::getItems(int32_t list, CStringList& items)
{
    // Empty parts are kept, so "a||b" gives three items with an empty one in the middle and the
    // indices match the positions in the text.
    strSplit(getAttrString("items"), items, '|', /*skipEmpty=*/false, /*clearFirst=*/true);
    // An empty attribute means no items at all, whatever a split that keeps empty parts makes of
    // it.
    if (getAttrString("items").isEmpty())
        items = CStringList();
    CStringList flagged;
    strSplit(getAttrString("not-available"), flagged, ' ', /*skipEmpty=*/true, /*clearFirst=*/true);
    DynListItemMap& states = getListStates(list);
    // The attribute holds item indices parted by spaces: "1 3" flags the second and the fourth
    // item.
    for (int32_t i = 0; i < flagged.count(); ++i)
        getItemState(states, int32_t(strToDouble(flagged[i], nullptr))).isNotAvailable = true;
}

// The attribute must be in place before the notification, because getItems reads it. If setting it
// fails, nobody is notified.
ErrorChain* CTestItemList::setItems(const char* items)
{
    if (ErrorChain* e = setAttribute(CString("items"), CString(items), true))
        return e;
    return notifyListUpdated();
}

namespace {

// Each row gives a tag, a factory and the class info to use; several test classes take their
// base's info unchanged. The row with the empty tag and null functions ends the table, so new
// classes go above it.
const ClassTable controlsTestClasses[] = {
    {"test:imageset", &createObjectOfClass<CTestImageSetObject>, &CImageSetObject::initClassInfo},
    {"test:font", &createObjectOfClass<CTestFontObject>, &CFontObject::initClassInfo},
    {"test:counting-caption", &createObjectOfClass<CCountingCaption>, &CCaption::initClassInfo},
    {"test:param-pad", &createObjectOfClass<CParamPad>, &CInputView::initClassInfo},
    {"test:surface", &createObjectOfClass<CTestSurface>, &CView::initClassInfo},
    {"test:event-log", &createObjectOfClass<CEventLog>, &CEventLog::initClassInfo},
    {"test:button", &createObjectOfClass<CLoggingButton>, &CButton::initClassInfo},
    {"test:button-ok", &createObjectOfClass<CFailingOKButton>, &CButtonOK::initClassInfo},
    {"test:plugin-control", &createObjectOfClass<CLoggingPluginControl>, &CPluginControl::initClassInfo},
    {"test:item-list", &createObjectOfClass<CTestItemList>, &CObject::initClassInfo},
    {"test:selector", &createObjectOfClass<CLoggingSelector>, &CSelector::initClassInfo},
    {"test:text-events", &createObjectOfClass<CTextEventLog>, &CTextEventLog::initClassInfo},
    {"", nullptr, nullptr},
};

} // namespace

const char* withControlsClasses(const char* fixture)
{
    return withTestClasses(controlsTestClasses, fixture);
}

// The classes are registered while the base's argument is evaluated, which is before RoutingTree's
// constructor runs with the fixture.
ControlsTree::ControlsTree(const char* fixture, double scale, CObject** instanceRoot)
    : RoutingTree(withControlsClasses(fixture), scale, instanceRoot)
{
}

namespace {

const std::vector<std::string>& valueParamNames()
{
    static const std::vector<std::string> names = {"level", "shared-level", "steps4", "steps10", "points", "pairs",
        "count", "bipolar", "trim", "show-all", "eq-mode", "eq-prevmode", "eq-freq", "eq-bw", "eq-gain",
        "eq-band-count", "eq-band-sel", "names", "track"};
    return names;
}

} // namespace

ValueInstance::ValueInstance() : ValueInstance("ValueControlsShared.xml", "plugin-valuectl", valueParamNames()) {}

ValueInstance::ValueInstance(
    const char* sharedFixture, const char* templateName, const std::vector<std::string>& params)
{
    ensureSharedDefinitions();
    // The shared definitions go into one tree that outlives the instances, so each fixture is
    // loaded once per process. The map keeps the resulting error text, and a failed load is
    // reported again to every later instance instead of being retried.
    static std::map<std::string, std::string> loadErrors;
    auto loaded = loadErrors.find(sharedFixture);
    if (loaded == loadErrors.end())
        loaded = loadErrors
                     .emplace(sharedFixture,
                         takeText(sharedTreeRoot()->loadXMLData(ifacetest::fixturePath(sharedFixture).c_str(), false)))
                     .first;
    error = loaded->second;
    // Made before the early returns below, because the destructor calls destroy() on it in every
    // case.
    instanceRoot = new CObject();
    instanceRoot->setupAsTreeRoot(new CNotifyServer());
    if (!error.empty())
        return;
    CObject* plugin = nullptr;
    error = takeText(instanceRoot->createChild(plugin, templateName, "plugin", true, nullptr, nullptr));
    collector = ifacetest::findAs<CAudioParamCollector>(instanceRoot, "plugin.param-collector");
    base = ifacetest::findAs<CAudioInterfaceBase>(instanceRoot, "plugin.interface-base");
    if (!collector || !base) {
        error += "no instance";
        return;
    }
    base->setDataProvider(&provider);
    // The returned parameters are dropped: the calls are made for their effect on the collector,
    // ahead of bindParamDefs.
    for (const std::string& n : params)
        collector->getParam(("plugin.modMain." + n).c_str());
    collector->bindParamDefs();
}

ValueInstance::~ValueInstance()
{
    // The provider is a member of this object, so the interface must let go of it before the tree
    // is destroyed. The loop runs last, so that work queued by the teardown does not spill into
    // the next test.
    if (base)
        base->setDataProvider(nullptr);
    instanceRoot->destroy();
    platform::mainLoop().runUntilIdle();
}

std::vector<double> ValueInstance::values(const char* name, int32_t group)
{
    return ifacetest::paramValues(collector->getParam((std::string("plugin.modMain.") + name).c_str()), group);
}

void ValueInstance::undo()
{
    // Goes one step back from the current position. It needs an instance that loaded, as base and
    // its history are used unchecked.
    base->setHistoryPos(base->history->position - 1, true);
}

ValueControlsTree::ValueControlsTree(double scale, const char* fixture)
    : ValueControlsTree(fixture, "ValueControlsShared.xml", "plugin-valuectl", valueParamNames(), scale)
{
}

// The tree is given the address of instanceRoot, so the instance has to be built first. The order
// of the bases in the class decides that, not the order in this list.
ValueControlsTree::ValueControlsTree(const char* fixture, const char* sharedFixture, const char* templateName,
    const std::vector<std::string>& params, double scale)
    : ValueInstance(sharedFixture, templateName, params), ControlsTree(fixture, scale, &instanceRoot)
{
    if (base) {
        base->sendGroupCount(-1);
        base->sendInternalChannelCount(-1);
    }
    // Lets the instance and views settle and paint once, then empties the log, so a test sees only
    // what it causes itself.
    pump();
    frame();
    clear();
}

void ValueControlsTree::pump(int ticks)
{
    for (int i = 0; i < ticks; ++i)
        step(0.05);
}

CParamBridge* ValueControlsTree::bridge(const char* name)
{
    // "level" looks up "ui.level-bridge". The result is null both when nothing has that name and
    // when the object is of another class.
    return dynamic_cast<CParamBridge*>(find((std::string("ui.") + name + "-bridge").c_str()));
}

void ValueControlsTree::setNorm(const char* bridgeName, int32_t group, int32_t element, double norm)
{
    CParamBridge* b = bridge(bridgeName);
    // A failed ASSERT returns from this method only; the calling test goes on.
    ASSERT_NE(b, nullptr) << bridgeName;
    // Reads the present values and replaces just the first, so the other values of a parameter
    // with several are written back as they were.
    UIParamValue v = b->getNormValues(group, element);
    v.values[0] = norm;
    b->setNormValue(group, element, v.values);
    pump();
}

double ValueControlsTree::norm(const char* bridgeName, int32_t group, int32_t element, int32_t valueIndex)
{
    CParamBridge* b = bridge(bridgeName);
    // -1.0 tells a missing bridge from a value that was read.
    return b ? b->getNormValues(group, element).values[valueIndex] : -1.0;
}

std::string ControlsTree::frame()
{
    std::string error;
    // Fires the render timer's event by hand, so a test decides when a frame is drawn. The windows
    // are pumped even if that event returned an error.
    if (main)
        error = takeText(main->runEvent(CString("render-timer")));
    windows.pump();
    return error;
}

platform::HeadlessSurface& ControlsTree::surface()
{
    platform::HeadlessWindow* window = windowOf(main);
    // Without a window the caller still gets a valid surface to refer to, the member none.
    return window ? window->framebuffer() : none;
}

CColor& ControlsTree::color(const char* name, int r, int g, int b, double opacity)
{
    auto* palette = get<CDynamicPalette>("ui.palette");
    // Gives the caller something to write to when there is no palette; ADD_FAILURE marks the test
    // as failed but does not stop it.
    static CColor spare;
    if (!palette) {
        ADD_FAILURE() << "no palette";
        return spare;
    }
    CColor& c = palette->defineColor(CString(name));
    c.setLinear(r, g, b);
    c.opacity = opacity;
    freeErrorChain(palette->colorsChanged());
    // A theme changes its colours in place; a colour set in code after the
    // first paint is new to the tables that resolved its name before.
    forEachView(root(), [](CView& view) {
        if (view.colorTable)
            view.colorTable->isDirty = true;
        // Every view is redrawn, also those without a colour table of their own.
        view.redraw();
    });
    return c;
}

ProductInstance::ProductInstance()
{
    producttest::useTestPreferences();
    startFramework();
    ensureSharedDefinitions();
    auto* product = new producttest::ProductWrapper();
    // Stored before init, so the destructor deletes the wrapper even when init fails. In that case
    // postInit is skipped and the error text is kept.
    wrapper = product;
    instanceError = takeText(product->init());
    if (!instanceError.empty())
        return;
    product->postInit();
    instanceRoot = product->rootObject;
    base = dynamic_cast<CAudioInterfaceBase*>(instanceRoot->findObject(CString("plugin.interface-base")));
}

ProductInstance::~ProductInstance()
{
    // Queued work runs while the product still exists, and only then is the wrapper deleted.
    platform::mainLoop().runUntilIdle();
    delete wrapper;
}

ProductControlsTree::ProductControlsTree(const char* fixture, double scale) : ControlsTree(fixture, scale)
{
    joinError = instanceError;
    if (!loadError.empty() || !joinError.empty())
        return;
    // The connector root must be set before the views below are made. It receives the address of
    // the instanceRoot pointer, not the object itself.
    joinError += takeText(TreeRoot::root->setAttrPointer(CString("BaseConnectorRootPtr"), &instanceRoot, true));
    CObject* ui = find("ui");
    joinError += addView(ui, "other:param-interface-client-connector-uni", "interface-client-connector",
        {{"timer-tag", "core:timer"}, {"base-connector", "plugin.interface-base-connector"}, {"fps", "20"}});
    // Added after the connector because its attributes refer to that by name. Errors from all
    // three steps are joined into one text.
    joinError += addView(ui, "audio:interface-client", "interface-client",
        {{"client-connector", "^interface-client-connector"},
            {"group-names-param", "plugin.modMain.io-params.group-names"}});
    pump();
}

std::string ProductControlsTree::bridge(const char* name, const char* param)
{
    const std::string path = std::string("plugin.modMain.") + param;
    std::string error =
        addView(find("ui"), "ui:param-bridge", name, {{"interface-client", "ui.interface-client"}, {"param", path}});
    pump();
    return error;
}

void ProductControlsTree::pump(int ticks)
{
    for (int i = 0; i < ticks; ++i) {
        // The clock moves first, so that whatever falls due at the new time runs in the same tick.
        // A step of 0.05 is one period of the connector's 20 fps.
        clock.advance(0.05);
        platform::mainLoop().runPending();
    }
}

std::vector<double> ProductControlsTree::values(const char* param, int32_t group)
{
    auto* collector = instanceRoot
        ? dynamic_cast<CAudioParamCollector*>(instanceRoot->findObject(CString("plugin.param-collector")))
        : nullptr;
    if (!collector)
        return {};
    return ifacetest::paramValues(collector->getParam((std::string("plugin.modMain.") + param).c_str()), group);
}

std::vector<std::string> ProductControlsTree::historyTitles()
{
    return ifacetest::historyTitles(base);
}

int32_t ProductControlsTree::historyPos()
{
    // -1 means there is no instance or no history, as real positions start at 0.
    return base && base->history ? base->history->position : -1;
}

void ProductControlsTree::setHistoryPos(int32_t position)
{
    if (base)
        base->setHistoryPos(position, true);
}

void ControlsTree::leftAt(
    CWindowRenderer* window, platform::PointerInput::Action action, double x, double y, bool isDown, bool held)
{
    platform::PointerInput in;
    in.action = action;
    // The left button is named for every action, moves included. isDown and held are separate, so
    // a move can be sent with the button held.
    in.button = platform::kButtonLeft;
    in.isDown = isDown;
    in.x = x;
    in.y = y;
    in.isButtonLeft = held;
    pointer(in, window);
}

void forEachView(CObject* object, const std::function<void(CView&)>& visit)
{
    if (!object)
        return;
    if (auto* view = dynamic_cast<CView*>(object))
        visit(*view);
    // Parents are visited before their children, and objects that are not views are still searched
    // for views below them. The visitor must not add or remove children in a list that is being
    // walked here.
    for (CObject* child : object->children)
        forEachView(child, visit);
}

std::string ControlsTree::addObject(
    CObject* parent, const char* tag, const char* name, const ViewAttrs& attrs, CObject*& out)
{
    CAttrMap map;
    // A key given twice keeps its later value, since the second lookup finds the entry of the
    // first.
    for (const auto& [key, value] : attrs)
        paramValueSetText(attrMapFindOrInsertCStr(map, key), value.c_str());
    out = nullptr;
    if (!parent)
        return "no parent";
    // As a definition sets them: over the defaults of the tag's template.
    return takeText(parent->createChild(out, tag, CString(name), false, &map, nullptr));
}

TestTile::TestTile(int32_t w, int32_t h, int r, int g, int b)
{
    freeErrorChain(bitmap.setSize(w, h, false));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = bitmap.pixelAt(x, y);
            p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = 255;
        }
    tile.origin = IntRect {0, 0, w, h};
    tile.area = IntRect {0, 0, w, h};
    tile.clip = tile.area;
    // The tile points at this object's own bitmap, so the TestTile must stay in place for as long
    // as the tile is drawn to.
    tile.target = &bitmap;
}

void TestTile::clipTo(const CView& view)
{
    // Cut to the tile's area so that drawing cannot leave the bitmap: a view at x 10 and 50 wide
    // on a tile 40 wide gives a clip from 10 that is 30 wide.
    tile.clip = intersectRect(view.updateRegions[1]->clippedRect, tile.area);
}

} // namespace daxtest
