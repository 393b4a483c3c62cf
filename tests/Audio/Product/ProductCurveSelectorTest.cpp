// The envelope editor's curve selector over the product's six curves in
// two channel groups: the button titles and the underlay and copy menus,
// choosing a curve (what the surface edits, its units and range, the
// underlay layer), the host's choice, copying a curve from another group as
// one undoable change and asking for a reset.
#include "Audio/Product/ProductTestSupport.h"

#include "Core/Objects/ClassInfo.h"
#include "Core/Text/StringUtils.h"
#include "UI/Lists/ControlArray.h"
#include "UI/Controls/Buttons/Caption.h"
#include "UI/Controls/Selectors/SelectorEQCurve.h"
#include "UI/Params/MinMax.h"
#include "UI/Params/ParamGroupSelector.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "support/InterfaceFixture.h"
#include "support/TestClasses.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dax;
using producttest::Product;
using producttest::ProductEditor;

namespace {

using Texts = std::vector<std::string>;

// Stands where the control surface is, holding the ui-params of its two
// layers: records each "reset" it is asked for ("title / group").
class CResetReceiver : public CView, public CUIParamUpdateHandler {
public:
    // The "reset" event is registered on top of what the view class brings. Its handler turns the
    // two arguments into one string, which the reset test compares as a whole list, so the order
    // and the number of events count too.
    static void initClassInfo(CClassInfo& info)
    {
        CView::initClassInfo(info);
        // The unary plus turns the captureless lambda into a plain function pointer, so the
        // receiver can't be captured and comes in as the object argument. The downcast holds
        // because the event is registered in this class's own info.
        classInfoSetEventWithArgs(
            info, "reset", +[](CObject* o, CAttrMap& args) -> ErrorChain* {
                auto* self = static_cast<CResetReceiver*>(o);
                // A missing argument is recorded as "(none)" or "-", which keeps it apart from one
                // that is sent but empty: an empty title for group 0 gives " / 0".
                CAttrValue* title = attrMapFind(args, "title");
                CAttrValue* group = attrMapFind(args, "group");
                self->resets.push_back((title ? daxtest::str(title->getText()) : std::string("(none)")) + " / " +
                    (group ? std::to_string(group->getInt()) : std::string("-")));
                return nullptr;
            });
    }
    std::vector<std::string> resets;
};

// Each row pairs a tag name with its factory and its class info function. The row with the empty
// name and null functions ends the table, so new classes go above it.
const ClassTable curveTestClasses[] = {
    {"test:reset-receiver", &createObjectOfClass<CResetReceiver>, &CResetReceiver::initClassInfo},
    {"", nullptr, nullptr},
};

// A fresh product, its editor and one curve panel for each test. The constructor can return early
// with the panel and selector still null, so a test checks the error text first and then the
// selector, whose absence adds nothing to that text.
struct CurvePanel {
    CurvePanel() : editor(product)
    {
        // The test class is registered before the templates are loaded, as a template can only be
        // built from classes that are known by then. The load runs once per process; its result is
        // kept in the static, so a failed load is reported by each later panel too and not just by
        // the first.
        daxtest::registerTestClasses(curveTestClasses);
        static const std::string templates = daxtest::takeText(dax::sharedTreeRoot()->loadXMLData(
            (daxtest::buildDir() + "/tests/definitions/ProductCurveTemplates.xml").c_str(), false));
        error = product.error + editor.error + templates;
        if (!error.empty())
            return;
        editor.pump(10);
        std::string made;
        // The panel is built from its template under the main window, and problems come back as
        // text. The pumping before and after it lets the editor and then the new panel settle
        // before a test reads any state.
        panel = ifacetest::makeWithAttrs<CView>(
            editor.root->findObject("ui.main-window"), "test:curve-panel", "curve-panel", {}, made);
        error += made;
        if (!panel)
            return;
        selector = get<CSelectorEQCurve>("curves");
        editor.pump(10);
    }
    // Puts the leading dot in front of the path so that it is looked up from the panel. The result
    // is null both when nothing is found and when the object is of another type.
    template <class T> T* get(const char* path)
    {
        return dynamic_cast<T*>(panel->findObject(CString((std::string(".") + path).c_str())));
    }
    // The host writes the chosen curve (1 to 6, 0 none).
    void hostChooses(double value)
    {
        // The value goes to the instance and not to the selector, which has to learn of it through
        // its parameter. That takes the pumping, so the selector's state is read only afterwards.
        product.setValues("param-group-mb.selected-curve", {value});
        editor.pump(4);
    }
    // Raises the event a button sends, without pointer input. The index counts from 0 while the
    // stored curve counts from 1: button 2 stores 3. An error from the handler fails the test
    // here.
    void release(int32_t button)
    {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "index").setInt(button);
        EXPECT_EQ(daxtest::takeText(selector->runEventWithArgs(CString("button-released"), args)), "");
        editor.pump(4);
    }
    // Reads the raw item texts, codes included, as in "Main: Threshold;1". A list that isn't found
    // reads as an empty one.
    Texts items(const char* listPath)
    {
        Texts out;
        if (auto* list = get<CValueList>(listPath))
            for (int32_t i = 0; i < list->rawValues.count(); ++i)
                out.push_back(daxtest::str(list->rawValues[i]));
        return out;
    }
    // The path must name an object that exists, as the lookup's result is used directly.
    std::string text(const char* path, const char* attr)
    {
        return daxtest::str(get<CObject>(path)->getAttrString(attr));
    }
    // The number as the instance stores it, 1 to 6 with 0 for none, so one more than the
    // selector's active index.
    double selectedCurve() { return product.values("param-group-mb.selected-curve")[0]; }
    // The instance's undo history, or null.
    CAudioInterfaceBase* base()
    {
        return dynamic_cast<CAudioInterfaceBase*>(editor.instanceRoot->findObject("plugin.interface-base"));
    }
    // The number of entries in it (none before the first).
    int32_t undoEntries()
    {
        CAudioInterfaceBase* b = base();
        return b && b->history ? b->history->entries.count : 0;
    }

    // The editor is built on the product, so the product is declared first: members are
    // constructed in this order and destroyed in the reverse one.
    Product product;
    ProductEditor editor;
    CView* panel = nullptr;
    CSelectorEQCurve* selector = nullptr;
    std::string error;
};

// The order matters: position k is button k, entry k of a group and code k + 1 within the first
// group.
const Texts kTitles = {"Threshold", "2nd Harmonic", "3rd Harmonic", "4th Harmonic", "Sat", "Out Gain"};

// The expected items of one group, numbered on from the first code: "Side" with 33 gives "Side:
// Threshold;33" up to "Side: Out Gain;38".
Texts menuOf(const char* label, int32_t firstCode)
{
    Texts out;
    for (size_t k = 0; k < kTitles.size(); ++k)
        out.push_back(std::string(label) + ": " + kTitles[k] + ";" + std::to_string(firstCode + int32_t(k)));
    return out;
}

} // namespace

TEST(ProductCurveSelector, TitlesAndMenusListEveryCurveOfEveryGroup)
{
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    t.hostChooses(0);
    EXPECT_EQ(t.selector->activeIndex, -1);
    EXPECT_FALSE(t.selector->titlesPending);
    EXPECT_EQ(t.items("curves.button-title-list"), kTitles);
    ASSERT_EQ(t.selector->buttons.count, 6);
    EXPECT_EQ(daxtest::str(t.selector->buttons[5]->getAttrString("title")), "Out Gain");
    // Six items, a separator and six more make 13. The separator takes index 6, so the second
    // group's items sit at 7 to 12 in this list.
    Texts copy = menuOf("Main", 1);
    copy.push_back(kDynListSeparator);
    for (const std::string& s : menuOf("Side", 33))
        copy.push_back(s);
    // The underlay menu is the copy list with a "---" item in front, which makes it one longer.
    Texts menu = {"---"};
    menu.insert(menu.end(), copy.begin(), copy.end());
    EXPECT_EQ(t.items("underlay.dropdown-menu-list"), menu);
    EXPECT_EQ(t.items("curves.copy-list"), copy);
    // Separators are not entries: the last curve is item 12 of the copy list but entry 11.
    EXPECT_EQ(t.selector->entries.count, 12);

    // Codes and entries.
    struct Case {
        int32_t code, entry;
    };
    // A group's codes start 32 after the previous group's: 38 is 32 + 6, the sixth curve of the
    // second group and so entry 6 + 5 = 11. Code 7 lies past the six curves, 32 and 64 fall on no
    // curve, and 65 would begin a third group.
    for (const Case c : {Case {0, -1}, Case {32, -1}, Case {64, -1}, Case {7, -1}, Case {-1, -1}, Case {33, 6},
             Case {1, 0}, Case {38, 11}, Case {65, -1}})
        EXPECT_EQ(t.selector->findEntryByUnderlayCode(c.code), c.entry) << c.code;
    // The way back from entry to code. Entries 6 to 11 skip the unused codes between the groups,
    // so entry 6 gives 33 and entry 11 gives 38.
    for (int32_t e = 0; e < 12; ++e)
        EXPECT_EQ(t.selector->getUnderlayCode(e), e < 6 ? e + 1 : e + 27) << e;
    // One past the last entry gives 0, the code that stands for no curve.
    EXPECT_EQ(t.selector->getUnderlayCode(12), 0);
}

TEST(ProductCurveSelector, TheEditedCurveIsNotAvailableInBothMenus)
{
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    t.hostChooses(3);
    ASSERT_EQ(t.selector->activeIndex, 2);
    const Texts copy = t.items("curves.copy-list");
    const Texts menu = t.items("underlay.dropdown-menu-list");
    int marked = 0;
    for (const Texts* list : {&copy, &menu})
        for (const std::string& s : *list)
            if (s.rfind("[N/A]", 0) == 0) {
                // The total of two, with the same text expected each time, means one marked item
                // in each list. The mark goes in front of the label and leaves the code 3 at the
                // end readable.
                ++marked;
                EXPECT_EQ(s, "[N/A]Main: 3rd Harmonic;3");
            }
    EXPECT_EQ(marked, 2);
}

TEST(ProductCurveSelector, TheMarkFollowsTheGroupNumberNotThePosition)
{
    // A list whose only group is the second: editing group 1 marks its item.
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    auto* groups = t.get<CValueList>("curves.active-group-list");
    ASSERT_NE(groups, nullptr);
    CStringList side;
    // The number in the list counts from 1 and the group selector's index from 0, so "Side;2" is
    // the group with index 1. Its only position in the list is 0, which is what tells number and
    // position apart here.
    strListAddCStr(side, "Side;2");
    EXPECT_EQ(daxtest::takeText(groups->setValues(side)), "");
    EXPECT_EQ(daxtest::takeText(t.editor.root->findObject("ui.groupsel")->setAttrInt("group-index", 1, true)), "");
    t.hostChooses(2);
    ASSERT_EQ(t.selector->activeIndex, 1);
    const Texts copy = t.items("curves.copy-list");
    ASSERT_EQ(copy.size(), 6u);
    // The code follows the group number as well: 32 + 2 = 34 for the second curve, although the
    // group is listed first.
    EXPECT_EQ(copy[1], "[N/A]Side: 2nd Harmonic;34");
    EXPECT_EQ(copy[0], "Side: Threshold;33");
}

TEST(ProductCurveSelector, AChoiceBindsTheCurveAndAgainUnbindsIt)
{
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    t.hostChooses(0);
    auto* xy = t.get<CUIParam>("surface.ui-param-xy");
    auto* special = t.get<CView>("special");
    ASSERT_TRUE(xy && special);
    EXPECT_TRUE(special->isDisabled);

    // Nothing was chosen before, so this release selects. The choice has to arrive in the
    // instance, the selector's attributes, the units, the surface's main layer and the underlay's
    // element.
    t.release(2);
    EXPECT_EQ(t.selector->activeIndex, 2);
    EXPECT_EQ(t.selectedCurve(), 3.0);
    EXPECT_EQ(t.selector->getAttrInt("current-curve-index"), 2);
    EXPECT_EQ(special->getAttrInt("curve-index"), 2);
    EXPECT_EQ(t.text("units-x", "title"), "Hz");
    EXPECT_EQ(t.text("units-y", "title"), "dB");
    EXPECT_EQ(t.text("surface.ui-param-xy", "bridge"), "ui.env-harm3-bridge");
    EXPECT_EQ(xy->getAttrInt("is-axis-zero"), 0);
    EXPECT_EQ(t.get<CControlArray>("underlay.sel")->getAttrInt("element"), 2);
    EXPECT_FALSE(special->isDisabled);

    // The same button again is a toggle: the stored curve goes to 0, the indices to -1 and the
    // bridges of both layers to empty text, so the surface is left with nothing bound.
    t.release(2);
    EXPECT_EQ(t.selector->activeIndex, -1);
    EXPECT_EQ(t.selectedCurve(), 0.0);
    EXPECT_EQ(t.selector->getAttrInt("current-curve-index"), -1);
    EXPECT_EQ(t.text("surface.ui-param-xy", "bridge"), "");
    EXPECT_EQ(t.get<CControlArray>("underlay.sel")->getAttrInt("element"), -1);
    EXPECT_EQ(t.text("surface.ui-param-underlay", "bridge"), "");
    EXPECT_EQ(t.selector->getAttrInt("current-underlay-group"), -1);
    EXPECT_EQ(t.selector->getAttrInt("current-underlay-filter"), -1);
    EXPECT_TRUE(special->isDisabled);
}

TEST(ProductCurveSelector, TheGainRangeIsTheCurvesLevelRange)
{
    struct Case {
        int32_t button;
        const char* bridge;
        int axisZero;
        double min, max;
    };
    // Each curve is chosen straight after the one before, with no unbinding between. Starting with
    // the only case that has the axis flag set shows that the flag and the range are replaced and
    // not left over from the previous curve.
    const Case cases[] = {
        {5, "ui.env-outgain-bridge", 1, -12.0, 12.0},
        {0, "ui.env-ingain-bridge", 0, -66.0, 18.0},
        {1, "ui.env-harm2-bridge", 0, -36.0, 24.0},
    };
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    t.hostChooses(0);
    auto* range = t.get<CMinMax>("min-max-gain");
    ASSERT_NE(range, nullptr);
    for (const Case& c : cases) {
        t.release(c.button);
        EXPECT_EQ(t.text("surface.ui-param-xy", "bridge"), c.bridge);
        EXPECT_EQ(t.get<CUIParam>("surface.ui-param-xy")->getAttrInt("is-axis-zero"), c.axisZero) << c.bridge;
        EXPECT_NEAR(range->getAttrDouble("min"), c.min, 1e-9) << c.bridge;
        EXPECT_NEAR(range->getAttrDouble("max"), c.max, 1e-9) << c.bridge;
    }
}

TEST(ProductCurveSelector, TheHostsChoiceIsShownWithoutAWriteBack)
{
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    CAudioInterfaceBase* base = t.base();
    ASSERT_NE(base, nullptr);
    // Counted before the host's choices, so that an entry made by any of them would show at the
    // end.
    const int32_t entries = t.undoEntries();
    struct Case {
        double value;
        int32_t active;
    };
    // The value 9 names no curve: the selector shows none, yet the parameter must still read 9. A
    // selector that stored its own state would have turned it into 0.
    for (const Case c : {Case {4, 3}, Case {0, -1}, Case {9, -1}, Case {1, 0}}) {
        t.hostChooses(c.value);
        EXPECT_EQ(t.selector->activeIndex, c.active) << c.value;
        EXPECT_EQ(t.selector->getAttrInt("current-curve-index"), c.active) << c.value;
        EXPECT_EQ(t.selectedCurve(), c.value) << "never written back";
    }
    EXPECT_EQ(t.undoEntries(), entries);
}

TEST(ProductCurveSelector, TheStoredUnderlayCodeBindsTheUnderlayLayer)
{
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    auto* underlayGroup = t.get<CParamGroupSelector>("groupsel-underlay");
    ASSERT_NE(underlayGroup, nullptr);
    struct Case {
        double code;
        const char* bridge;
        int32_t group, filter;
    };
    // Code 33 is group 1, filter 0, and 38 is group 1, filter 5. Code 97 is 3 * 32 + 1, which
    // would be group 3; it ends like code 0, with no bridge and both indices at -1.
    const Case cases[] = {
        {33, "ui.env-ingain-bridge", 1, 0}, {38, "ui.env-outgain-bridge", 1, 5}, {3, "ui.env-harm3-bridge", 0, 2},
        {0, "", -1, -1}, {97, "", -1, -1}, // a group not in the list
    };
    t.hostChooses(1);
    for (const Case& c : cases) {
        // The parameter holds six values. The code goes into the first one while the first curve
        // is the edited one, and the last argument writes it to group 0.
        t.product.setValues("param-group-mb.underlay-curve", {c.code, 0, 0, 0, 0, 0}, 0);
        t.editor.pump(4);
        EXPECT_EQ(t.text("surface.ui-param-underlay", "bridge"), c.bridge) << c.code;
        EXPECT_EQ(t.selector->getAttrInt("current-underlay-group"), c.group) << c.code;
        EXPECT_EQ(t.selector->getAttrInt("current-underlay-filter"), c.filter) << c.code;
        // With nothing bound there is no group to compare, so the underlay's group selector is
        // checked only for the codes that name a listed curve.
        if (c.group >= 0) {
            EXPECT_EQ(underlayGroup->getAttrInt("group-index"), c.group) << c.code;
        }
    }
}

TEST(ProductCurveSelector, ACopyFromAnotherGroupIsOneUndoableChange)
{
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    t.hostChooses(6); // "Out Gain" of the edited group 0
    const std::vector<double> before = t.product.values("param-group-mb.env-outgain", 0);
    // Pairs of frequency and linear level, three points in all. They are written to group 1 while
    // group 0 is edited, so the copy has to cross from one group to the other.
    const std::vector<double> source = {
        20, producttest::lin(-3), 1000, producttest::lin(6), 20000, producttest::lin(-6)};
    t.product.setValues("param-group-mb.env-outgain", source, 1);
    t.editor.pump(4);
    auto copy = [&](int32_t index) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "index").setInt(index);
        EXPECT_EQ(daxtest::takeText(t.selector->runEventWithArgs(CString("copy-curve"), args)), "");
        t.editor.pump(4);
    };
    CAudioInterfaceBase* base = t.base();
    ASSERT_NE(base, nullptr);
    // Counted after the source curve was written, so that only the copy can add to it.
    const int32_t entries = t.undoEntries();
    // A separator, an index beyond the list and a negative one do nothing.
    for (int32_t index : {6, 13, 40, -1})
        copy(index);
    EXPECT_EQ(t.product.values("param-group-mb.env-outgain", 0), before);
    EXPECT_EQ(t.undoEntries(), entries);

    // The index is the place in the copy list, separator included: 6 items, the separator and 5
    // more come before this one.
    copy(12); // "Side: Out Gain;38"
    const std::vector<double> copied = t.product.values("param-group-mb.env-outgain", 0);
    ASSERT_EQ(copied.size(), source.size());
    // The tolerance is relative because frequencies and levels share the vector: it is 0.02 at
    // 20000 but about 5e-7 for the level of -6 dB.
    for (size_t i = 0; i < source.size(); ++i)
        EXPECT_NEAR(copied[i], source[i], 1e-6 * std::fabs(source[i])) << i;
    // Exactly one new entry is required before stepping back, so that a single step of the history
    // is what restores the old curve.
    ASSERT_EQ(t.undoEntries(), entries + 1);
    base->setHistoryPos(base->history->position - 1, true);
    t.editor.pump(4);
    EXPECT_EQ(t.product.values("param-group-mb.env-outgain", 0), before);
}

TEST(ProductCurveSelector, AResetNamesTheCurveAndTheGroup)
{
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    auto* surface = t.get<CResetReceiver>("surface");
    ASSERT_NE(surface, nullptr);
    t.hostChooses(2);
    EXPECT_EQ(daxtest::takeText(t.selector->runEvent(CString("reset-curve"))), "");
    // With no curve chosen the reset is still sent, with an empty title and the edited group.
    t.hostChooses(0);
    EXPECT_EQ(daxtest::takeText(t.selector->runEvent(CString("reset-curve"))), "");
    EXPECT_EQ(surface->resets, Texts({"2nd Harmonic / 0", " / 0"}));
}

TEST(ProductCurveSelector, BadListsAreReportedAndPartialOnesWait)
{
    // The entry count is expected for failing rows too, as it shows how far the update got before
    // it stopped. The item count is compared only where no error is expected.
    struct Case {
        const char* what;
        const char* units; // null: the product's
        Texts groups; // empty with noGroups: an empty list
        const char* error; // part of the error text, "" none
        int32_t entries;
        size_t copyItems;
    };
    const char* six = "Hz;dB Hz;dB Hz;dB Hz;dB Hz;dB Hz;dB";
    // Bad units leave no entries at all, while a bad second group leaves the six of the first. An
    // empty X unit is valid as long as the ';' is there. A single group gives 6 items, without a
    // separator.
    const Case cases[] = {
        {"five unit pairs", "Hz;dB Hz;dB Hz;dB Hz;dB Hz;dB", {"Main;1", "Side;2"},
            "Curve units are not synchronized with bridges.", 0, 13},
        {"a unit without ';'", "Hz Hz;dB Hz;dB Hz;dB Hz;dB Hz;dB", {"Main;1", "Side;2"},
            "Curve units must be presented in X;Y format.", 0, 13},
        {"an empty X unit", ";dB Hz;dB Hz;dB Hz;dB Hz;dB Hz;dB", {"Main;1", "Side;2"}, "", 12, 13},
        {"a group without ';'", six, {"Main;1", "Side"}, "Bad audio group index.", 6, 13},
        {"one group", six, {"Main;1"}, "", 6, 6},
        {"no group", six, {}, "", 0, 0},
    };
    for (const Case& c : cases) {
        CurvePanel t;
        ASSERT_EQ(t.error, "");
        ASSERT_NE(t.selector, nullptr);
        t.hostChooses(0);
        // Malformed units are accepted here without an error; they are judged only when the titles
        // and menus are updated.
        EXPECT_EQ(daxtest::takeText(t.selector->setAttribute(CString("curve-units"), CString(c.units), true)), "");
        auto* groups = t.get<CValueList>("curves.active-group-list");
        CStringList items;
        for (const std::string& g : c.groups)
            strListAddCStr(items, g.c_str());
        // The list's own announcement runs the update; its error is logged.
        groups->values = items;
        // The list's fields are filled directly and not through its setter, so the update doesn't
        // run by itself and the call below returns the error text to the test.
        strListCopy(groups->rawValues, items);
        const std::string error = daxtest::takeText(t.selector->updateButtonTitleList(nullptr));
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        } else {
            EXPECT_EQ(error, "") << c.what;
        }
        EXPECT_EQ(t.selector->entries.count, c.entries) << c.what;
        if (!*c.error) {
            EXPECT_EQ(t.items("curves.copy-list").size(), c.copyItems) << c.what;
            // The extra item is the leading "---", which stays even when there is no group: 0 copy
            // items still leave a menu of one.
            EXPECT_EQ(t.items("underlay.dropdown-menu-list").size(), c.copyItems + 1) << c.what;
        }
        // Only the row with the empty X unit yields 12 entries. Its first entry must keep the
        // empty text and not take over a unit from a neighbour.
        if (c.entries == 12) {
            EXPECT_EQ(daxtest::str(t.selector->entries[0]->unitX), "");
        }
        // The titles stay as they were written.
        EXPECT_EQ(t.items("curves.button-title-list"), kTitles) << c.what;
    }
}

TEST(ProductCurveSelector, TitlesWaitForEveryCurveAndAreWrittenOnce)
{
    CurvePanel t;
    ASSERT_EQ(t.error, "");
    ASSERT_NE(t.selector, nullptr);
    t.hostChooses(0);
    // A fourth curve whose parameter never answers.
    std::string made;
    // The bridge itself is valid and is created without trouble, but it names a parameter the
    // product doesn't have, so its curve stays unknown.
    ASSERT_NE(ifacetest::makeWithAttrs<CObject>(t.editor.root->findObject("ui"), "ui:param-bridge", "silent-bridge",
                  {{"interface-client", "ui.interface-client"}, {"param", "plugin.modMain.no-such-param"}}, made),
        nullptr)
        << made;
    t.editor.pump(4);
    CStringList bridges;
    // A copy of the six bridges, as the selector's own list is overwritten below and needs them
    // back later.
    strListCopy(bridges, t.selector->curveBridges);
    CStringList four;
    for (int32_t i = 0; i < 3; ++i)
        strListAdd(four, bridges[i]);
    strListAddCStr(four, "ui.silent-bridge");
    strListCopy(t.selector->curveBridges, four);
    // The number of unit pairs must match the number of bridges, otherwise the update stops with
    // an error before it reaches the silent curve.
    EXPECT_EQ(
        daxtest::takeText(t.selector->setAttribute(CString("curve-units"), CString("Hz;dB Hz;dB Hz;dB Hz;dB"), true)),
        "");
    // The titles were already written when the panel was set up, so the flag is set again to bring
    // back the waiting state.
    t.selector->titlesPending = true;
    EXPECT_EQ(daxtest::takeText(t.selector->updateButtonTitleList(nullptr)), "");
    EXPECT_TRUE(t.selector->titlesPending);
    EXPECT_EQ(t.selector->entries.count, 6); // three curves of each group
    // The silent curve is left out of the menus without shifting the others' codes: the second
    // group still starts at 33. The button titles stay the six old ones, as a partial set is never
    // written.
    EXPECT_EQ(t.items("curves.copy-list"),
        Texts({"Main: Threshold;1", "Main: 2nd Harmonic;2", "Main: 3rd Harmonic;3", kDynListSeparator,
            "Side: Threshold;33", "Side: 2nd Harmonic;34", "Side: 3rd Harmonic;35"}));
    EXPECT_EQ(t.items("curves.button-title-list"), kTitles);

    // Once every curve is known the titles are written, and only once.
    strListCopy(t.selector->curveBridges, bridges);
    // Back to six pairs, to match the six bridges restored above.
    EXPECT_EQ(daxtest::takeText(t.selector->setAttribute(
                  CString("curve-units"), CString("Hz;dB Hz;dB Hz;dB Hz;dB Hz;dB Hz;dB"), true)),
        "");
    // Reports whether the call wrote the titles: true for the first complete update, false for the
    // one after it.
    bool changed = false;
    EXPECT_EQ(daxtest::takeText(t.selector->updateButtonTitleList(&changed)), "");
    EXPECT_TRUE(changed);
    EXPECT_FALSE(t.selector->titlesPending);
    auto* outGain = dynamic_cast<CParamBridge*>(t.editor.root->findObject("ui.env-outgain-bridge"));
    ASSERT_TRUE(outGain && outGain->info);
    const CString name = outGain->info->visualName;
    // A changed name would show up in the title list if the titles were written a second time, so
    // the old text there proves that they weren't.
    outGain->info->visualName = CString("Renamed");
    EXPECT_EQ(daxtest::takeText(t.selector->updateButtonTitleList(&changed)), "");
    EXPECT_FALSE(changed);
    EXPECT_EQ(t.items("curves.button-title-list"), kTitles);
    // The name was changed in place in the bridge's parameter info, so the saved one is put back.
    outGain->info->visualName = name;
}
