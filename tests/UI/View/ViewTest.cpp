// The view class on real trees: its class information, shared colour
// tables, layout answers (opaque rectangle, scroll ratios), the gradient
// animation, the palette's change notice, the colour states listed before a
// frame, image preparation and the drawing services.
#include "ViewRenderSupport.h"

#include "Core/Objects/ClassInfo.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/View/ViewColorTable.h"
#include "UI/View/ViewDrawMath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

// Each override appends a text to calls, so a test can compare which handlers ran and in what
// order. Three of them return nullptr, which means success; onGradientTimer returns an error so
// that its way back to the caller can be followed.
class CRecordingView : public CView {
public:
    ErrorChain* onSetState(CAttrMap& args) override
    {
        // The number of arguments goes into the text, so "onSetState:0" shows that the map arrived
        // and was empty.
        calls.push_back("onSetState:" + std::to_string(args.count()));
        return nullptr;
    }
    ErrorChain* onPopupToggle(CAttrMap&) override
    {
        calls.push_back("onPopupToggle");
        return nullptr;
    }
    ErrorChain* onPopupResult(CAttrMap&) override
    {
        calls.push_back("onPopupResult");
        return nullptr;
    }
    ErrorChain* onGradientTimer() override
    {
        calls.push_back("onGradientTimer");
        return DAX_NEW_ERROR("timer failed");
    }
    std::vector<std::string> calls;
};

// A view that counts how often its event "count" runs.
class CCountEventView : public CView {
public:
    ErrorChain* onCount()
    {
        ++count;
        return nullptr;
    }
    // The base class fills the table first, so this class keeps the view's attributes and events
    // and only adds "count" to them.
    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        classInfoSetEvent(info, "count", DAX_EVENT_THUNK(CCountEventView, onCount));
    }
    int count = 0;
};

// Creates the counting view as a child named "counter". The error of createChild is freed rather
// than returned, so a failure shows up only as a null result, which the caller has to check.
CCountEventView* addCountingView(CView* parent)
{
    // A static local is initialised once, on the first call, so the class table is registered a
    // single time however many tests use this helper. The table itself is static too and stays
    // valid after the lambda returns; the row with the empty name ends it.
    static bool registered = [] {
        static const ClassTable table[] = {
            {"test:counting", &createObjectOfClass<CCountEventView>, &CCountEventView::initClassInfo},
            {"", nullptr, nullptr},
        };
        freeErrorChain(registerClassTable(table));
        return true;
    }();
    (void)registered;
    CCountEventView* out = nullptr;
    freeErrorChain(parent->createChild(out, CString("test:counting"), CString("counter"), false, nullptr, nullptr));
    return out;
}

// Gives null when "ui.palette" is not found or is an object of another class. The tests use the
// result without a check, so their scene must hold a palette under that name.
CDynamicPalette* paletteOf(RenderTree& t)
{
    return dynamic_cast<CDynamicPalette*>(t.find("ui.palette"));
}

} // namespace

// ---------------------------------------------------------------- class information

TEST(ViewClassInfo, TheViewsTableCompletesTheChain)
{
    CClassInfo info;
    CView::initClassInfo(info);
    // The counts here and the 19 below are exact: adding an attribute or event to the view class
    // means changing them. Of the 34 events 19 take arguments, which leaves 15 without.
    EXPECT_EQ(info.attrMap.count(), 38);
    EXPECT_EQ(info.eventMap.count(), 34);
    int32_t withArgs = 0;
    for (auto* n = info.eventMap.first(); n; n = EventHandlerMap::next(n)) {
        // A flag that disagrees with the pointers would make a caller go through the null handler,
        // so both pointers are checked against takesArgs.
        const EventHandlerEntry& e = n->value;
        // Every entry writes all three fields, one handler set.
        EXPECT_EQ(e.takesArgs, e.handlerWithArgs != nullptr) << str(n->key);
        EXPECT_EQ(e.takesArgs, e.handler == nullptr) << str(n->key);
        withArgs += e.takesArgs ? 1 : 0;
    }
    EXPECT_EQ(withArgs, 19);

    struct Row {
        const char* name;
        bool isEvent;
        bool takesArgs;
    };
    // Columns are the name, whether it is an event, and whether the event takes arguments. For
    // attributes the last column has no meaning, as the loop moves on before reading it.
    const Row rows[] = {
        {"color", false, false}, {"debug-area", false, false}, {"image-set", false, false},
        {"image-set-range", false, false}, {"is-gradient-animated", false, false}, {"close-window", true, false},
        {"drop-files", true, true}, {"dynamic-palette-updated", true, false}, {"gradient-timer", true, false},
        {"minimize-window", true, false}, {"pre-close-window", true, true}, {"popup-closed", true, false},
        {"popup-created", true, true}, {"popup-result", true, true}, {"popup-toggle", true, true},
        {"request-view-area-updates", true, false},
    };
    for (const Row& r : rows) {
        if (!r.isEvent) {
            EXPECT_NE(info.attrMap.find(CString(r.name)), nullptr) << r.name;
            continue;
        }
        auto* n = info.eventMap.find(CString(r.name));
        // Has to be an ASSERT, because the next line reads through n.
        ASSERT_NE(n, nullptr) << r.name;
        EXPECT_EQ(n->value.takesArgs, r.takesArgs) << r.name;
    }
}

// The handlers are called straight from the class information on a view that belongs to no tree,
// so what is tested is the step from table entry to virtual override, without event lookup on a
// loaded object.
TEST(ViewClassInfo, EntriesReachOverridesAndErrorsPassUp)
{
    CClassInfo info;
    CView::initClassInfo(info);
    CRecordingView view;
    CAttrMap empty;
    // "set-state" without parameters reaches the operation with an empty map.
    EXPECT_EQ(takeText(info.eventMap.find(CString("set-state"))->value.handlerWithArgs(&view, empty)), "");
    EXPECT_EQ(takeText(info.eventMap.find(CString("popup-result"))->value.handlerWithArgs(&view, empty)), "");
    EXPECT_EQ(takeText(info.eventMap.find(CString("popup-toggle"))->value.handlerWithArgs(&view, empty)), "");
    // This event takes no arguments, so it is reached through handler; its handlerWithArgs is
    // null.
    const std::string error = takeText(info.eventMap.find(CString("gradient-timer"))->value.handler(&view));
    EXPECT_NE(error.find("timer failed"), std::string::npos);
    // Comparing the whole list also shows that each entry ran its override exactly once and that
    // none reached a neighbour's.
    EXPECT_EQ(view.calls, (std::vector<std::string> {"onSetState:0", "onPopupResult", "onPopupToggle",
                              "onGradientTimer"}));
}

// The counterpart of the test above on a loaded tree: runEvent looks the events up by name, and
// raising them without a parameter map must not give an error.
TEST(ViewClassInfo, RaisingSetStateWithoutParametersOnALoadedView)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(takeText(t.main->runEvent(CString("set-state"))), "");
    EXPECT_EQ(takeText(t.main->runEvent(CString("request-view-area-updates"))), "");
    EXPECT_TRUE(t.main->viewAreaUpdatesRequested);
}

// The multi-change display makes its items by a tag of their own: plain
// views with the whole view class information.
TEST(ViewClassInfo, MultiChangeDisplayItemsArePlainViews)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    CView* item = nullptr;
    ASSERT_EQ(takeText(t.main->createChild(item, "ui:multichange-display-item", "item", false, nullptr, nullptr)), "");
    ASSERT_NE(item, nullptr);
    // typeid compares the exact class. A dynamic_cast would also accept a class derived from
    // CView.
    EXPECT_EQ(typeid(*item), typeid(CView));
    EXPECT_EQ(str(item->tag), "ui:multichange-display-item");
    const CreatorEntry* entry = findCreator("ui:multichange-display-item");
    const CreatorEntry* view = findCreator("ui:view");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(view, nullptr);
    // The two tags have separate creator entries, so equal counts are the sign that the item's
    // entry was filled with the view's whole class information.
    EXPECT_EQ(entry->classInfo->attrMap.count(), view->classInfo->attrMap.count());
    EXPECT_EQ(entry->classInfo->eventMap.count(), view->classInfo->eventMap.count());
}

// ---------------------------------------------------------------- init failures

TEST(ViewInit, FailuresNameTheView)
{
    struct Case {
        const char* fixture;
        const char* message;
    };
    const Case cases[] = {
        {"ViewBadShared.xml", "Unable to find shared color."},
        // The placement layer already refuses a parent that is not a view.
        {"ViewBadParent.xml", "Unable to locate parent view."},
    };
    for (const Case& c : cases) {
        // A failed load does not stop the constructor; the text is kept in loadError. The message
        // is searched for as a part, since the error may carry more text around it.
        RenderTree t(c.fixture);
        EXPECT_NE(t.loadError.find(c.message), std::string::npos) << c.fixture << ": " << t.loadError;
    }
}

TEST(ViewInit, ARootViewIgnoresSharedColorAndTakesItsOwnTable)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_FALSE(t.main->colorTableShared);
    CView* twin = t.view("ui.main.twin");
    CView* half = t.view("ui.main.half");
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(twin->colorTableShared);
    // The pointers are compared, not the contents: both views must use one and the same table
    // object.
    EXPECT_EQ(twin->colorTable, half->colorTable);
    // "color" on a shared table changes nothing.
    EXPECT_EQ(takeText(twin->setAttribute("color", "Other", true)), "");
    // The attribute was set on twin but is checked through half, because a write that got through
    // would change the owner's colours as well.
    EXPECT_EQ(str(half->colorTable->baseName), "Half");
    // Slots of an own table: "Knob||.|Mark" gives Knob, the empty name, Mark.
    CView* pictures = t.view("ui.main.pictures");
    // Stops the test if there are fewer slots, as index 1 is read next. The stored name carries a
    // leading slash.
    ASSERT_EQ(pictures->colorTable->slotNames.count(), 2);
    EXPECT_EQ(str(pictures->colorTable->slotNames[1]), "/Accent");
}

// A view that draws with another view's colours keeps them when the owner
// goes: the table lives as long as one of its views.
TEST(ViewInit, ASharedTableOutlivesItsOwner)
{
    // The owner half and the borrower twin hold one reference each, hence the count of 2.
    // Destroying half takes it to 1, and the table must stay where it is with its base name
    // unchanged.
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    CView* twin = t.view("ui.main.twin");
    ASSERT_NE(twin, nullptr);
    // This plain pointer is not counted. It stays valid after the owner is destroyed only because
    // twin still holds its reference.
    const CViewColorTable* table = twin->colorTable;
    EXPECT_EQ(table->refCount, 2);
    t.view("ui.main.half")->destroy();
    EXPECT_EQ(twin->colorTable, table);
    EXPECT_EQ(table->refCount, 1);
    EXPECT_EQ(str(table->baseName), "Half");
    // Asks for twin to be drawn again, so the pixel read below comes from a frame made after the
    // owner was gone.
    twin->redraw();
    EXPECT_EQ(t.frame(), "");
    const IntRect r = twin->updateRegions[1]->clippedRect;
    EXPECT_EQ(t.surface().rgbAt(r.x + 5, r.y + 2), rgb(220, 40, 60));
}

// ---------------------------------------------------------------- layout answers

TEST(ViewLayout, OpaqueBorderGivesRegionOneAnOpaqueRectangle)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    CView* fade = t.view("ui.main.fade");
    // The frame runs the layout first, so that lastAreaRect and lastClipRect hold real rectangles
    // when they are handed back below.
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(takeText(fade->setAttribute("opaque-border", "2", true)), "");
    // The next layout report of the area computes it.
    EXPECT_EQ(takeText(fade->handleViewAreaUpdate(fade->lastAreaRect, fade->lastClipRect)), "");
    const CViewRegion& region = *fade->updateRegions[1];
    EXPECT_TRUE(region.opaque);
    const IntRect& a = region.clippedRect;
    // A border of 2 moves the left and top edges in by 2 and takes 4 off the width and height: a
    // region of 200 x 20 would keep an opaque part of 196 x 16.
    EXPECT_EQ(region.opaqueRect.x, a.x + 2);
    EXPECT_EQ(region.opaqueRect.y, a.y + 2);
    EXPECT_EQ(region.opaqueRect.width, a.width - 4);
    EXPECT_EQ(region.opaqueRect.height, a.height - 4);
    EXPECT_FALSE(t.view("ui.main.half")->updateRegions[1]->opaque);
}

TEST(ViewLayout, ScrollRatiosFollowTheContent)
{
    struct Case {
        double clip, content, offsetBefore;
        double ratio, offsetAfter;
    };
    // The ratio is clip width over content width, and the offset may not exceed 1 - ratio. With 50
    // of 100 the ratio is 0.5, so an offset of 0.8 comes back as 0.5 while 0.3 stays. In the first
    // row the plain division would give 80, but the ratio is 1.
    const Case cases[] = {
        {40.0, 0.5, 0.0, 1.0, 0.0}, // content below one pixel
        {99.5, 100.0, 0.0, 1.0, 0.0}, // 0.995 counts as all
        {50.0, 100.0, 0.8, 0.5, 0.5}, // the offset is pulled back
        {50.0, 100.0, 0.3, 0.5, 0.3},
    };
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    CView* view = t.view("ui.main.fade");
    for (const Case& c : cases) {
        view->isScrollable = true;
        view->autoRatioX = true;
        // The content width is written straight into the layout cell, so each case can set its own
        // without a layout pass.
        view->area->setCellFixed(kCellCompactWidth, false, false, c.content);
        // The offset must be in place before the layout report, since it is the report that pulls
        // it back.
        EXPECT_EQ(takeText(view->setAttrDouble(CString("offset-x"), c.offsetBefore, true)), "");
        // The same rectangle serves as area and clip, so nothing is cut off and its width is the
        // clip width of the case.
        const ViewRect rect {40.0, 80.0, c.clip, 20.0};
        EXPECT_EQ(takeText(view->handleViewAreaUpdate(rect, rect)), "");
        EXPECT_DOUBLE_EQ(view->getAttrDouble("ratio-x"), c.ratio) << c.clip << " / " << c.content;
        EXPECT_DOUBLE_EQ(view->getAttrDouble("offset-x"), c.offsetAfter) << c.clip << " / " << c.content;
    }
    // A view that is not scrollable writes no ratio.
    CView* other = t.view("ui.main.curve");
    other->autoRatioX = true;
    const ViewRect rect {40.0, 40.0, 10.0, 10.0};
    EXPECT_EQ(takeText(other->handleViewAreaUpdate(rect, rect)), "");
    // An empty text means the attribute was never written; a ratio of 1 would not be empty.
    EXPECT_TRUE(other->getAttrString("ratio-x").isEmpty());
}

TEST(ViewLayout, ViewAreaUpdateOnlyWhenRequestedAndChanged)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    CView* fade = t.view("ui.main.fade");
    CCountEventView* counter = addCountingView(t.main);
    ASSERT_NE(counter, nullptr);
    // When fade raises "view-area-update", the counter runs its own event "count", so the field
    // count tells how often the notice went out.
    counter->listenObject(fade->getFullName(), CString("view-area-update"), CString("count"));
    const ViewRect a {40.0, 80.0, 200.0, 20.0};
    const ViewRect b {40.0, 80.0, 200.0, 20.5};
    EXPECT_EQ(takeText(fade->handleViewAreaUpdate(a, a)), "");
    EXPECT_EQ(counter->count, 0); // not requested
    EXPECT_EQ(takeText(fade->runEvent(CString("request-view-area-updates"))), "");
    // The same rectangles were already reported before the request, so asking for updates does not
    // by itself count as a change.
    EXPECT_EQ(takeText(fade->handleViewAreaUpdate(a, a)), "");
    EXPECT_EQ(counter->count, 0); // nothing changed
    // Only the height differs, 20.5 against 20.0, and that is enough for one notice.
    EXPECT_EQ(takeText(fade->handleViewAreaUpdate(b, a)), "");
    EXPECT_EQ(counter->count, 1);
    // A change below the relative tolerance is no change.
    const ViewRect c {40.0, 80.0, 200.0, 20.5 * (1.0 + 1e-17)};
    EXPECT_EQ(takeText(fade->handleViewAreaUpdate(c, a)), "");
    EXPECT_EQ(counter->count, 1);
}

// ---------------------------------------------------------------- colours

TEST(ViewColors, GradientPhaseRunsWithTheWindowClockAndStops)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    CView* main = t.main;
    // The clock is set by hand, which makes the elapsed time, and with it the phase, exactly
    // known.
    t.shared->sharedClock = 10.0;
    EXPECT_EQ(takeText(main->setAttribute("is-gradient-animated", "true", true)), "");
    EXPECT_TRUE(main->gradientAnimated);
    // Switching the animation on stores the current clock as its start, so the phase begins at 0
    // whatever the clock shows.
    EXPECT_DOUBLE_EQ(main->gradientStart, 10.0);
    // Child views follow.
    EXPECT_TRUE(t.view("ui.main.fade")->gradientAnimated);
    EXPECT_EQ(takeText(main->onGradientTimer()), "");
    EXPECT_NEAR(main->colorTable->gradientPhase, 0.0, 1e-12);
    // pi * pi / 20 is about 0.4935, so at a clock of about 10.4935 the phase must have gone from 0
    // to 1.
    t.shared->sharedClock = 10.0 + M_PI * M_PI / 20.0;
    EXPECT_EQ(takeText(main->onGradientTimer()), "");
    EXPECT_NEAR(main->colorTable->gradientPhase, 1.0, 1e-12);
    EXPECT_TRUE(main->colorTable->isDirty);

    EXPECT_EQ(takeText(main->setAttribute("is-gradient-animated", "false", true)), "");
    EXPECT_FALSE(t.view("ui.main.fade")->gradientAnimated);
    EXPECT_EQ(takeText(main->onGradientTimer()), "");
    // After the animation stops, the next timer call puts the phase back to exactly 0, so no
    // tolerance is used here.
    EXPECT_EQ(main->colorTable->gradientPhase, 0.0);
}

// findColor is checked by address: each phase must lead to the very entry that was defined. This
// also needs the references to stay valid while further positions are added to the same name.
TEST(ViewColors, PalettePositionsAndChangeNotice)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    CDynamicPalette* palette = paletteOf(t);
    CColor& start = palette->defineColor(CString("Glow"));
    CColor& middle = palette->defineColorPosition(CString("Glow"), 1);
    CColor& end = palette->defineColorPosition(CString("Glow"), 2);
    EXPECT_EQ(palette->findColor(CString("Glow"), 0.0), &start);
    EXPECT_EQ(palette->findColor(CString("Glow"), 0.4), &middle);
    EXPECT_EQ(palette->findColor(CString("Glow"), 0.8), &end);
    // A phase above 1 stays at the last position.
    EXPECT_EQ(palette->findColor(CString("Glow"), 1.5), &end);
    EXPECT_EQ(palette->findColor(CString("Back"), 0.7), palette->findColor(CString("Back"), 0.0));

    // Drawing a frame leaves the table clean, so the dirty flag seen further down can only come
    // from the change made in between.
    EXPECT_EQ(t.frame(), "");
    EXPECT_FALSE(t.main->colorTable->isDirty);
    palette->defineColor(CString("Back")).setLinear(0, 0, 0);
    // Listeners are told by this call, after the new value has been written into the palette's
    // colour.
    EXPECT_EQ(takeText(palette->colorsChanged()), "");
    EXPECT_TRUE(t.main->colorTable->isDirty); // the root view listens
    EXPECT_EQ(t.frame(), "");
    // The last pixel of the 240 x 160 surface shows plain background, so it must turn black with
    // "Back".
    EXPECT_EQ(t.surface().rgbAt(239, 159), rgb(0, 0, 0));
}

// Drawing reads the colour state that the frame's preparation listed; it
// writes nothing into the (possibly shared) table.
TEST(ViewColors, ColourStatesAreListedBeforeDrawing)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    CView* fade = t.view("ui.main.fade");
    // Has to come before the lines below, which write through stateData.
    fade->ensureStateData();
    fade->stateData->toLook.names = CString("hot");
    fade->stateData->toLook.colorState = CString("Hot");
    fade->stateData->colorMorphActive = true;
    fade->stateData->progress = 0.995;
    // Lists the colour states the view needs and stores their indexes: 0 for the current look and
    // 1 for the target "Hot". Drawing then only looks them up.
    fade->prepareForFrame();
    CViewColorTable& table = *fade->colorTable;
    EXPECT_FALSE(table.isDirty);
    ASSERT_EQ(table.colorStates.count(), 2);
    EXPECT_EQ(str(table.colorStates[1]), "Hot");
    EXPECT_EQ(fade->drawColorState, 0);
    EXPECT_EQ(fade->drawTargetColorState, 1);
    const int32_t stateBefore = table.currentColorState;
    EXPECT_EQ(t.frame(), "");
    EXPECT_EQ(table.currentColorState, stateBefore);
    EXPECT_FALSE(table.isDirty);
    // At 0.995 only the target look shows, blended with 0.995.
    const IntRect r = fade->updateRegions[1]->clippedRect;
    const uint32_t c = t.surface().rgbAt(r.x + 3, r.y + 3);
    // Red is in the lowest byte, then green, then blue. Blending (250, 250, 40) with 0.995 over a
    // background of (24, 28, 36) gives a red of 0.995 * 250 + 0.005 * 24 = 248.9, which lies
    // within the tolerance of 2.
    EXPECT_NEAR(int(c & 255), 250, 2);
    EXPECT_NEAR(int(c >> 8 & 255), 250, 2);
    EXPECT_NEAR(int(c >> 16 & 255), 40, 2);
}

// ---------------------------------------------------------------- images

TEST(ViewImages, RangeSelectionSizesAndDisabledColour)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    CView* pictures = t.view("ui.main.pictures");
    PreparedImage image;
    struct Case {
        const char* range;
        int32_t index;
        int32_t count, width, height;
    };
    // The range adds its start to the index: "Pushed" with index 1 reaches image 5, so that range
    // starts at 4. The third column is the number of prepared layers, and 0 means that there is no
    // such image.
    const Case cases[] = {
        {"Pushed", 1, 1, 9, 6}, // image 5
        {"", 1, 2, 5, 6},
        {"Missing", 1, 2, 5, 6}, // an unknown range adds 0
        {"", 7, 0, 0, 0}, // beyond the set
        {"", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(takeText(pictures->setAttribute("image-set-range", c.range, true)), "");
        // Cleared to an impossible size, so values left from the case before cannot pass the
        // check.
        image.width = image.height = -1;
        pictures->prepareImage(image, c.index, true, false, nullptr, 1.0);
        EXPECT_EQ(image.count, c.count) << c.range << " " << c.index;
        if (c.count > 0) {
            EXPECT_EQ(image.width, c.width) << c.range;
            EXPECT_EQ(image.height, c.height) << c.range;
        }
    }
    double w = 0.0, h = 0.0;
    // The last case left the range empty, so index 0 is the first image of the whole set.
    pictures->getImageSize(0, false, w, h, true);
    EXPECT_EQ(w, 4.0);
    EXPECT_EQ(h, 6.0);
    CColor* color = nullptr;
    int32_t index = -1;
    pictures->getImageLayerColor(0, false, color, index);
    EXPECT_EQ(index, 255);
    pictures->getImageLayerColor(9, false, color, index);
    EXPECT_EQ(color, nullptr);
    // Both outputs are overwritten, so the 255 from the call before does not linger.
    EXPECT_EQ(index, 0);

    // Disabled: every layer takes the disabled colour, but an override
    // colour still goes to layer 0.
    CDynamicPalette* palette = paletteOf(t);
    CColor& disabled = palette->defineColor(CString("Disabled"));
    CColor override_;
    EXPECT_EQ(takeText(pictures->setAttribute("image-set-range", "", true)), "");
    pictures->isDisabled = true;
    // "Disabled" was added to the palette without a colorsChanged call, so the table is marked by
    // hand to be brought up to date in prepareForFrame.
    pictures->colorTable->isDirty = true;
    pictures->prepareForFrame();
    // While the view is disabled both layers point to the disabled colour, although an override is
    // passed. The same call after isDisabled is cleared gives the override to layer 0 and the
    // colour of slot 0 to layer 1.
    pictures->prepareImage(image, 1, true, false, &override_, 1.0);
    ASSERT_EQ(image.count, 2);
    EXPECT_EQ(image.layers[0]->color, &disabled); // prepareImageLayer takes over
    EXPECT_EQ(image.layers[1]->color, &disabled);
    pictures->isDisabled = false;
    pictures->prepareForFrame();
    pictures->prepareImage(image, 1, true, false, &override_, 1.0);
    EXPECT_EQ(image.layers[0]->color, &override_);
    EXPECT_EQ(image.layers[1]->color, pictures->colorTable->getSlotColor(0));
}

// Free records form a stack that grows by whole pages: take() adds a page only when the stack is
// empty, and recycle() gives back all records in use at once.
TEST(ViewImages, PreparedLayersComeFromThePoolAndReturnAfterTheFrame)
{
    PreparedLayerPool pool;
    PreparedLayer* first = pool.take();
    EXPECT_EQ(pool.capacity, PreparedLayerPool::kPageRecords);
    // The last record of the page was pushed last, so it comes first.
    EXPECT_EQ(first, &pool.pages[0][PreparedLayerPool::kPageRecords - 1]);
    // Together with the first take this makes kPageRecords + 1, one more than a page holds, which
    // forces the second page.
    for (int32_t i = 1; i < PreparedLayerPool::kPageRecords + 1; ++i)
        pool.take();
    EXPECT_EQ(pool.pages.count, 2);
    EXPECT_EQ(pool.inUseCount(), PreparedLayerPool::kPageRecords + 1);
    pool.recycle();
    EXPECT_EQ(pool.inUseCount(), 0);
    // Takes exactly what two pages hold, so one record not returned by recycle() would show up as
    // a third page.
    for (int32_t i = 0; i < 2 * PreparedLayerPool::kPageRecords; ++i)
        pool.take();
    EXPECT_EQ(pool.pages.count, 2); // recycled records, no new page
}

TEST(ViewImages, RepeatedImagesOfNoHeightDrawNothing)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    CView* pictures = t.view("ui.main.pictures");
    PreparedImage image;
    pictures->prepareImage(image, 0, false, false, nullptr, 1.0);
    ASSERT_EQ(image.count, 1);
    RenderTile& tile = *t.main->sectorMap->tileAt(0, 0);
    // Drawing here happens outside the renderer's own pass, so the tile's target and clip are set
    // by hand first.
    tile.target = &tile.blit;
    tile.clip = tile.area;
    const uint64_t before = t.surface().hashRGB();
    // The height is cleared only after preparation: the layer is still there, and the size alone
    // must stop the drawing.
    image.height = 0;
    pictures->drawImage(tile, image, 50, 0, 1, true, false);
    // The hash is taken from the surface, so the tile has to be copied there; otherwise a changed
    // tile would go unnoticed.
    tile.blit.drawToContext(&t.surface(), tile.origin);
    EXPECT_EQ(t.surface().hashRGB(), before);
}

// ---------------------------------------------------------------- tick lines

TEST(ViewDrawing, TickLinesKeepToTheClipAndTheThreshold)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    CView* view = t.view("ui.main.fade");
    RenderTile& tile = *t.main->sectorMap->tileAt(0, 0);
    tile.target = &tile.blit;
    // Covers columns 50 to 149 and rows 10 to 59. That is why row 59 of the long vertical line is
    // drawn and row 60 is not.
    tile.clip = IntRect {50, 10, 100, 50};
    CColor color;
    color.setLinear(255, 0, 0);
    struct Case {
        int32_t ax, ay, bx, by;
        double intensity;
        int32_t px, py; // a pixel on the line
        bool drawn;
    };
    const Case cases[] = {
        {60, 0, 160, 0, 0.003, 0, 0, false}, // op 98: skipped
        {60, 20, 160, 99, 0.004, 70, 20, true}, // op 131: drawn (b.y unused)
        {40, 5, 40, 100, 1.0, 40, 30, false}, // column left of the clip
        {70, 0, 70, 200, 1.0, 70, 59, true}, // rows limited to the clip
        {70, 0, 70, 200, 1.0, 70, 60, false},
    };
    for (const Case& c : cases) {
        // The bytes are copied because pixelAt points into the tile, where the old values would be
        // overwritten by the line. The tile is not reset between cases, so each one compares its
        // pixel only with the state just before.
        const uint8_t before[3] = {tile.blit.pixelAt(c.px, c.py)[0], tile.blit.pixelAt(c.px, c.py)[1],
            tile.blit.pixelAt(c.px, c.py)[2]};
        view->drawTickLine(tile, c.ax, c.ay, c.bx, c.by, &color, 255, c.intensity);
        const uint8_t* after = tile.blit.pixelAt(c.px, c.py);
        const bool changed = after[0] != before[0] || after[1] != before[1] || after[2] != before[2];
        EXPECT_EQ(changed, c.drawn) << c.ax << "," << c.ay << " " << c.intensity;
    }
    EXPECT_EQ(tickLineOpacity(0.003, 1.0), 98);
}

// The overlay keeps to the part of the tile drawn again: the rest of the
// region keeps the overlay the frame before XORed there.
TEST(ViewDrawing, DebugOverlayKeepsToThePartDrawnAgain)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    EXPECT_EQ(t.frame(), "");
    CView* view = t.view("ui.main.frame");
    RenderTile& tile = *t.main->sectorMap->tileAt(0, 0);
    tile.target = &tile.blit;
    const IntRect region = view->updateRegions[1]->clippedRect;
    // Row 20 of the region must exist, so that it lies inside the region yet below the ten rows of
    // the clip.
    ASSERT_GE(region.height, 30);
    // With the origin at 0, 0 the region's surface coordinates can be used directly as tile
    // coordinates.
    ASSERT_EQ(tile.origin.x, 0);
    ASSERT_EQ(tile.origin.y, 0);
    tile.clip = IntRect {region.x, region.y, region.width, 10};
    auto rgbAt = [&tile](int32_t x, int32_t y) {
        const uint8_t* p = tile.blit.pixelAt(x, y);
        return std::array<int, 3> {p[0], p[1], p[2]};
    };
    const std::array<int, 3> inside = rgbAt(region.x + 2, region.y + 2), outside = rgbAt(region.x + 2, region.y + 20);
    // XOR done twice restores the first value, so drawing past the clip would wipe out the overlay
    // already there. Inside the clip (60, 90, 120) would become (195, 165, 56).
    view->drawDebugRegion(tile, 1);
    EXPECT_EQ(
        rgbAt(region.x + 2, region.y + 2), (std::array<int, 3> {inside[0] ^ 255, inside[1] ^ 255, inside[2] ^ 64}));
    EXPECT_EQ(rgbAt(region.x + 2, region.y + 20), outside);
}

// The debug overlay is XORed onto the tile under a translucent view's blend.
TEST(ViewDrawing, DebugOverlayLiesUnderTheOpacityBlend)
{
    SceneTree t;
    ASSERT_EQ(t.loadError, "");
    CView* half = t.view("ui.main.half");
    EXPECT_EQ(takeText(half->setAttribute("debug-area", "true", true)), "");
    EXPECT_EQ(t.frame(), "");
    const IntRect r = half->updateRegions[1]->clippedRect;
    // The order shows in the numbers: the overlay first and then the blend gives a red of (231 +
    // 220) / 2 = 225.5, while blending first would give 122 and, after the XOR, 133.
    const uint32_t c = t.surface().rgbAt(r.x + 5, r.y + 5);
    // Background (24, 28, 36) XOR (255, 255, 64) = (231, 227, 100), then
    // half of (220, 40, 60) over it.
    EXPECT_NEAR(int(c & 255), 226, 2);
    EXPECT_NEAR(int(c >> 8 & 255), 134, 2);
    EXPECT_NEAR(int(c >> 16 & 255), 80, 2);
}
