// The preset controls over an instance of the product: the history panel
// walking the audio side's undo history, the instance preset selector, the
// last-check date and the quick preset selector.
#include "PresetsTestSupport.h"

#include "Core/App/AppData.h"
#include "Core/Streams/File.h"
#include "Core/Text/StringUtils.h"
#include "UI/Controls/Selectors/History.h"
#include "UI/Presets/InstancePresetSelector.h"
#include "UI/Presets/PresetStore.h"
#include "UI/Presets/QuickPresetSelector.h"
#include "UI/Text/LastCheckDate.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace dax;
using namespace daxtest;

namespace {

// Base of the trees below: each control is added under "ui.main" of a loaded product, so its path
// is "ui.main." and the name given to make.
struct ControlsOverInstance : PresetsTree {
    ControlsOverInstance()
    {
        EXPECT_EQ(loadError, "");
        EXPECT_EQ(joinError, "");
    }
    // Pumps before returning, so the control has already had the first answers to what it asked
    // for. A failure is only recorded here, because a fatal gtest assertion can't be used in a
    // function that returns a value; callers therefore check the pointer before using it.
    template <class T>
    T* make(const char* tmpl, const char* name, ViewAttrs attrs = {})
    {
        attrs.insert(attrs.begin(), {"interface-client", "ui.interface-client"});
        T* made = nullptr;
        EXPECT_EQ(addView(find("ui.main"), tmpl, name, attrs, &made), "");
        pump();
        return made;
    }
    // A path that finds no view reads as not disabled, so a false result alone doesn't show that
    // the button exists.
    bool disabled(const char* path) { return find(path) && find(path)->getAttrBool("is-disabled"); }
    // A whole click: the pump after the release carries the command to the audio side and its
    // answer back, so the caller can check values straight away. The frame then drawn must report
    // no error.
    void click(const char* path)
    {
        press(path, 5, 5);
        release(path, 5, 5);
        pump();
        EXPECT_EQ(frame(), "");
    }
    CAudioInterfaceClient* client() { return get<CAudioInterfaceClient>("ui.interface-client"); }
};

} // namespace

// ---------------------------------------------------------------- history

TEST(History, ButtonsFollowThePosition)
{
    ControlsOverInstance t;
    auto* history = t.make<CHistory>("test:history", "history");
    ASSERT_NE(history, nullptr);
    const char* undo = "ui.main.history.button-undo";
    const char* redo = "ui.main.history.button-redo";
    // Entries by count and position: both disabled without data and with
    // one entry; undo off at 0, redo off at the last.
    const struct {
        std::vector<const char*> titles;
        int32_t pos;
        bool undoOff, redoOff;
    } cases[] = {
        {{}, 0, true, true},
        {{"Undo history start"}, 0, true, true},
        {{"Undo history start", "a", "b"}, 0, true, false},
        {{"Undo history start", "a", "b"}, 1, false, false},
        {{"Undo history start", "a", "b"}, 2, false, true},
    };
    for (const auto& c : cases) {
        CStringList titles;
        for (const char* s : c.titles)
            strListAddCStr(titles, s);
        // The client's list and position are written directly and the event is run by hand, so the
        // cases need no real changes on the audio side. With three entries at position 1 there is
        // one to go back to and one to go forward to, so both buttons are on.
        strListCopy(t.client()->undoTitles, titles);
        t.client()->undoPosition = uint32_t(c.pos);
        ASSERT_EQ(takeText(history->runEvent(CString("history-change"))), "");
        EXPECT_EQ(t.disabled(undo), c.undoOff) << c.titles.size() << " at " << c.pos;
        EXPECT_EQ(t.disabled(redo), c.redoOff) << c.titles.size() << " at " << c.pos;
        EXPECT_EQ(t.find("ui.main.history.button-select")->getAttrInt("selected-item"), c.pos);
        EXPECT_EQ(history->historyList->values.count(), int32_t(c.titles.size()));
    }
    // Without the log the select button is not needed.
    EXPECT_NE(t.make<CHistory>("test:history-plain", "plain"), nullptr);
}

TEST(History, UndoRedoAndAJumpAreAskedOfTheAudioSide)
{
    ControlsOverInstance t;
    // The bridge ties a view parameter to the mute parameter. The switch is then pointed at it, so
    // that a click changes a value of the product and leaves an entry in its undo history.
    ASSERT_EQ(t.bridge("mute-bridge", "param-group-mb.mute2"), "");
    auto* param = t.get<CUIParam>("ui.main.switch.ui-param-activity");
    ASSERT_NE(param, nullptr);
    ASSERT_EQ(takeText(param->setAttribute(CString("bridge"), CString("ui.mute-bridge"), true)), "");
    t.pump();
    auto* history = t.make<CHistory>("test:history", "history");
    ASSERT_NE(history, nullptr);
    // Loading may already have left entries, so positions are counted from here. After three
    // changes the position is start + 3, and as positions begin at 0 the list holds start + 4
    // titles.
    const int32_t start = int32_t(t.client()->undoPosition);
    // Three changes: 1, 0, 1.
    for (int i = 0; i < 3; ++i)
        t.click("ui.main.switch");
    EXPECT_EQ(t.values("param-group-mb.mute2"), std::vector<double>({1}));
    EXPECT_EQ(int32_t(t.client()->undoPosition), start + 3);
    EXPECT_EQ(history->historyList->values.count(), start + 4);
    EXPECT_TRUE(t.disabled("ui.main.history.button-redo"));
    // Two undos by the buttons.
    t.click("ui.main.history.button-undo");
    // The values after the changes were 1, 0, 1. The first undo goes back to the second change's
    // 0, the next to the first change's 1, and the redo forward to 0 again.
    EXPECT_EQ(t.values("param-group-mb.mute2"), std::vector<double>({0}));
    t.click("ui.main.history.button-undo");
    EXPECT_EQ(t.values("param-group-mb.mute2"), std::vector<double>({1}));
    EXPECT_FALSE(t.disabled("ui.main.history.button-redo"));
    t.click("ui.main.history.button-redo");
    EXPECT_EQ(t.values("param-group-mb.mute2"), std::vector<double>({0}));
    // The pop-up's choice without an index goes back to the start.
    CAttrMap none;
    ASSERT_EQ(takeText(history->runEventWithArgs(CString("popup-result"), none)), "");
    t.pump();
    // The jump goes to position 0 of the whole history, not to where this test began, so the
    // position is compared with 0 and not with start.
    EXPECT_EQ(t.client()->undoPosition, 0u);
    EXPECT_EQ(str(history->historyList->values[0]), "Undo history start");
    EXPECT_EQ(t.values("param-group-mb.mute2"), std::vector<double>({0}));
    EXPECT_TRUE(t.disabled("ui.main.history.button-undo"));
}

// ---------------------------------------------------------------- instance selector

TEST(InstancePresetSelector, ShowsStepsAndRenamesTheCurrentProgram)
{
    ControlsOverInstance t;
    auto* selector = t.make<CInstancePresetSelector>("test:instance-selector", "instance",
        {{"param-registry", "plugin.param-registry"}});
    ASSERT_NE(selector, nullptr);
    // The wrap check below takes n - 1 as the last index, which needs at least one name.
    ASSERT_GT(selector->presetNames.count(), 0);
    CObject* readout = t.find("ui.main.instance.preset-name.readout");
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(str(readout->getAttrString("title")),
        str(presetDisplayName(selector->presetNames[selector->currentIndex])));
    // Stepping wraps; the registry's answer moves the index.
    const int32_t n = selector->presetNames.count();
    // The session starts at index 0, so one step back lands on the last name. The index is read
    // after the click's pump because the registry's answer is what sets it.
    t.click("ui.main.instance.prev");
    EXPECT_EQ(selector->currentIndex, n - 1);
    t.click("ui.main.instance.next");
    EXPECT_EQ(selector->currentIndex, 0);
    // Renaming: the readout's committed text, shown once answered.
    ASSERT_EQ(takeText(readout->setAttribute(CString("title"), CString("My Sound"), true)), "");
    ASSERT_EQ(takeText(readout->notifyListeners(CString("text-changed"), false)), "");
    t.pump();
    // The readout holds the bare name, while the stored name has the "r463:" part put back in
    // front.
    EXPECT_EQ(str(selector->presetNames[0]), "r463:My Sound");
    // A report's index outside the names empties the title; a Factory ROM
    // report changes nothing.
    CStringList names;
    strListAddCStr(names, "a:b:c");
    // From here the reports are made by hand, with the flag for the Factory ROM, the id, the names
    // and the current index. One name makes index 0 valid and index 1 the first one outside.
    selector->onRegistryUpdate(false, CString("r463"), names, 0);
    EXPECT_EQ(str(readout->getAttrString("title")), "b:c");
    selector->onRegistryUpdate(false, CString("r463"), names, 1);
    EXPECT_EQ(str(readout->getAttrString("title")), "");
    // This report has an empty list, so the count of 1 left from the report before shows that it
    // was passed over.
    selector->onRegistryUpdate(true, CString("r463"), CStringList(), 0);
    EXPECT_EQ(selector->presetNames.count(), 1);
}

TEST(InstancePresetSelector, StepsWrapAtBothEnds)
{
    ControlsOverInstance t;
    auto* selector = t.make<CInstancePresetSelector>("test:instance-selector", "instance",
        {{"param-registry", "plugin.param-registry"}});
    ASSERT_NE(selector, nullptr);
    CStringList three;
    for (const char* s : {"r463:a", "r463:b", "r463:c"})
        strListAddCStr(three, s);
    // The registry takes the command at once; its own current program
    // shows the target (the product's session bank is longer than three).
    auto* registry = t.registry();
    ASSERT_NE(registry, nullptr);
    const struct {
        // Index -1 stands for no current program and needs its own rule: a step forward goes to
        // the first name and a step back to the last. Plain wrapping would give (-1 - 1 + 3) % 3 =
        // 1 for the step back, not 2.
        int32_t index, step, target;
    } cases[] = {{2, 1, 0}, {0, -1, 2}, {-1, 1, 0}, {-1, -1, 2}, {0, 1, 1}};
    for (const auto& c : cases) {
        // Each case reports its own start, so the outcome of the step before doesn't carry over.
        selector->onRegistryUpdate(false, CString("r463"), three, c.index);
        t.clearSent();
        selector->stepPreset(c.step);
        EXPECT_EQ(t.sent(), std::vector<std::string>({"set-current-program"}));
        EXPECT_EQ(registry->currentProgram, c.target) << c.index << " " << c.step;
    }
    // Without names nothing is sent.
    selector->onRegistryUpdate(false, CString("r463"), CStringList(), -1);
    t.clearSent();
    selector->stepPreset(1);
    EXPECT_EQ(t.sent(), std::vector<std::string>());
}

// ---------------------------------------------------------------- last-check date

TEST(LastCheckDate, TheCTimeTextBecomesTheStoredDate)
{
    // A day padded with a blank or with a zero gives the same "5". A text that lacks its year is
    // refused, and out then keeps what it held, which the "kept" value shows.
    const struct {
        const char* text;
        const char* date;
    } cases[] = {
        {"Tue Mar  5 10:00:00 2024\n", "Mar 5, 2024"},
        {"Sun Dec 15 19:19:00 2026\n", "Dec 15, 2026"},
        {"Tue Mar 05 10:00:00 2024", "Mar 5, 2024"},
        {"Tue Mar 5 10:00:00", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        CString out("kept");
        EXPECT_EQ(CLastCheckDate::dateFromCTime(c.text, out), c.date != nullptr) << c.text;
        EXPECT_EQ(str(out), c.date ? c.date : "kept") << c.text;
    }
}

TEST(LastCheckDate, ACheckOpensThePageAndShowsTheDate)
{
    // The day depends on the time zone: 10:00 UTC on March 5 is already March 6 at UTC+14. Setting
    // TZ fixes the zone for the C library, and tzset makes it take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    // The date is stored outside the view and outlives it, so one left by an earlier run would
    // show at once. It is emptied before the tree is made, and the title must then be empty rather
    // than a sentence without its date.
    saveAppDataString(appDataLocal(), CString("last-check-date"), CString(), nullptr);
    ControlsOverInstance t;
    auto* view = t.make<CLastCheckDate>("test:last-check-date", "checked");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(str(view->getAttrString("title")), "");
    // The clock is a static member shared by all views of this class, so the test puts the real
    // one back at its end.
    CLastCheckDate::clock = [] { return std::time_t(1709632800); }; // 2024-03-05 10:00 UTC
    ASSERT_EQ(takeText(view->runEvent(CString("check"))), "");
    t.pump();
    EXPECT_EQ(str(view->getAttrString("title")), "(last checked on Mar 5, 2024)");
    ASSERT_EQ(t.desktop.openedURLs().size(), 1u);
    EXPECT_EQ(t.desktop.openedURLs()[0],
        "https://updates.example/productversioncheck/varnelle/?version=1.6&eref=Varnelle");
    // The date outlives the view; a template with it twice shows it twice.
    auto* again = t.make<CLastCheckDate>("test:last-check-date", "again", {{"title", "%date% / %date%"}});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(str(again->getAttrString("title")), "Mar 5, 2024 / Mar 5, 2024");
    CLastCheckDate::clock = [] { return std::time(nullptr); };
}

// A page the desktop could not open leaves the date as it was, shown and
// stored; the next check whose page opens records the day.
TEST(LastCheckDate, ACheckWhosePageDidNotOpenKeepsTheDate)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const CString item("last-check-date");
    // The stored date differs from the clock's day, so the test can tell a date that was kept from
    // one that was written again.
    saveAppDataString(appDataLocal(), item, CString("Jan 2, 2023"), nullptr);
    ControlsOverInstance t;
    auto* view = t.make<CLastCheckDate>("test:last-check-date", "kept");
    ASSERT_NE(view, nullptr);
    CLastCheckDate::clock = [] { return std::time_t(1709632800); }; // 2024-03-05 10:00 UTC
    // The failing check comes first: once a check has recorded the new day, a kept date could no
    // longer be told from a changed one.
    const struct {
        const char* problem;
        const char* date;
    } checks[] = {
        {"xdg-open found no program to open web pages", "Jan 2, 2023"},
        {"", "Mar 5, 2024"},
    };
    for (const auto& c : checks) {
        t.desktop.setURLOpenProblem(c.problem);
        ASSERT_EQ(takeText(view->runEvent(CString("check"))), "");
        t.pump();
        EXPECT_EQ(str(view->getAttrString("title")), std::string("(last checked on ") + c.date + ")") << c.problem;
        CString stored;
        // The item is read back as well as the title, since a view could show one date while
        // another is stored.
        loadAppDataString(stored, appDataLocal(), item, CString());
        EXPECT_EQ(str(stored), c.date) << c.problem;
    }
    CLastCheckDate::clock = [] { return std::time(nullptr); };
    // Emptied again so that the made-up date doesn't show up in a later view.
    saveAppDataString(appDataLocal(), item, CString(), nullptr);
}

// ---------------------------------------------------------------- quick selector

namespace {

// Adds two item names of its own and the bridge to the mode name parameter, which is made here so
// that it exists before open adds the selector.
struct QuickTree : ControlsOverInstance {
    QuickTree()
    {
        store = uniqueItem("quick");
        userStore = uniqueItem("quick-user");
        EXPECT_EQ(bridge("title-bridge", "uicolor-params.mode-name"), "");
    }
    // Has to be called before selector is used. A test may store its banks after this, as the
    // selector takes up saved items at the next pump.
    CQuickPresetSelector* open(ViewAttrs extra = {})
    {
        ViewAttrs attrs = {{"param-registry", "plugin.param-registry-uicolor"}, {"store-name", store},
            {"store-name-user", userStore}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        selector = make<CQuickPresetSelector>("test:quick-selector", "quick", attrs);
        return selector;
    }
    // The arguments of the "popup-result" a step ends in.
    std::string step(int32_t s)
    {
        lastResult.clear();
        EXPECT_EQ(takeText(selector->stepSelectedItem(s, false)), "");
        return lastResult;
    }
    std::string store, userStore, lastResult;
    CQuickPresetSelector* selector = nullptr;
};

} // namespace

TEST(QuickPresetSelector, ListsStepsAndResultsOverTwoItems)
{
    QuickTree t;
    ASSERT_NE(t.open(), nullptr);
    ASSERT_NE(t.selector->titleParam(), nullptr);
    // The second preset gets the title found at run time as its name, so the selector stands on a
    // known entry, position 1, whatever the product starts with.
    const std::string title = str(t.selector->getAttrString("title"));
    storeBanks(appDataLocal(), t.store.c_str(), {{"Sys", {"DXUS:A", "DXUS:" + title}}});
    storeBanks(appDataLocal(), t.userStore.c_str(), {{"User", {"DXUS:C"}}});
    t.pump();
    CStringList items;
    t.selector->getItems(0, items);
    // Two shared presets, the separator and one user preset make four rows.
    ASSERT_EQ(items.count(), 4);
    EXPECT_EQ(str(items[2]), "[IMG=is.button#HR:Action]");
    CStringMap result;
    // Row 3 lies past the two shared presets and the separator, so its index in the user list is 3
    // - 2 - 1 = 0. The separator's row 2 gives -1 by the same sum.
    ASSERT_EQ(takeText(t.selector->getResultAttributes(0, 3, result)), "");
    EXPECT_EQ(str(strMapFindOrInsertCStr(result, "selected-list")->value), "preset-list-user");
    EXPECT_EQ(str(strMapFindOrInsertCStr(result, "selected-index")->value), "0");
    ASSERT_EQ(takeText(t.selector->getResultAttributes(0, 2, result)), "");
    EXPECT_EQ(str(strMapFindOrInsertCStr(result, "selected-index")->value), "-1");
    // Stepping from the title's name (B) to C; the step applies its preset.
    t.clearSent();
    ASSERT_EQ(takeText(t.selector->stepSelectedItem(1, false)), "");
    // Positions count presets only: C is row 3 on screen but position 2, because a step passes
    // over the separator. The next step gives 3, which is past the last and wraps to 0.
    EXPECT_EQ(t.selector->stepPosition, 2);
    EXPECT_EQ(t.countSent("activate-preset"), 1);
    // Applying C made it the title (the registry's preset name is the title
    // parameter): the next step wraps round to A.
    t.pump();
    EXPECT_EQ(str(t.selector->getAttrString("title")), "C");
    ASSERT_EQ(takeText(t.selector->stepSelectedItem(1, false)), "");
    EXPECT_EQ(t.selector->stepPosition, 0);
    t.pump();
    EXPECT_EQ(str(t.selector->getAttrString("title")), "A");
    // A choice of the separator does nothing.
    t.clearSent();
    // These are the arguments the separator's row yields above, built by hand.
    CAttrMap sep;
    attrMapFindOrInsertCStr(sep, "selected-list").setText(CString("preset-list-user"));
    attrMapFindOrInsertCStr(sep, "selected-index").setInt(-1);
    ASSERT_EQ(takeText(t.selector->runEventWithArgs(CString("popup-result"), sep)), "");
    EXPECT_EQ(t.countSent("activate-preset"), 0);
}

TEST(QuickPresetSelector, WithoutAMatchStepsStartAtTheFirstName)
{
    QuickTree t;
    ASSERT_NE(t.open(), nullptr);
    // None of the names is meant to match the title, so the step has no entry to start from and
    // counts from position 0: one forward gives 1.
    storeBanks(appDataLocal(), t.store.c_str(), {{"Sys", {"DXUS:zz1", "DXUS:zz2", "DXUS:zz3"}}});
    t.pump();
    ASSERT_EQ(takeText(t.selector->stepSelectedItem(1, false)), "");
    EXPECT_EQ(t.selector->stepPosition, 1);
    // Forgets the position the first step left. Counting from 0 again, one step back wraps to 2,
    // the last of the three names.
    t.selector->stepPosition = -1;
    ASSERT_EQ(takeText(t.selector->stepSelectedItem(-1, false)), "");
    EXPECT_EQ(t.selector->stepPosition, 2);
}

TEST(QuickPresetSelector, AForcedTitleReplacesMatchingTexts)
{
    QuickTree t;
    ASSERT_NE(t.open(), nullptr);
    // The expected texts are worked out from the title the product really has, so the cases hold
    // whatever that name is.
    const std::string title = str(t.selector->getAttrString("title"));
    ASSERT_FALSE(title.empty());
    // An empty forced title changes nothing even where the filter matches, and "?" matches a title
    // of exactly one character. The plain title has to come back after a forced one, so the forced
    // text must not replace the parameter's own.
    const struct {
        const char* forced;
        const char* filter;
        std::string shown;
    } cases[] = {
        {"Forced", "*", "Forced"},
        {"Forced", "Off*", title.rfind("Off", 0) == 0 ? "Forced" : title},
        {"", "*", title},
        {"Forced", "?", title.size() == 1 ? "Forced" : title},
    };
    for (const auto& c : cases) {
        // Both attributes are set in every case, so nothing from the case before remains. The
        // title is read straight after, without a pump.
        ASSERT_EQ(takeText(t.selector->setAttribute(CString("forced-title-filter"), CString(c.filter), true)), "");
        ASSERT_EQ(takeText(t.selector->setAttribute(CString("forced-title"), CString(c.forced), true)), "");
        EXPECT_EQ(str(t.selector->getAttrString("title")), c.shown) << c.forced << " " << c.filter;
    }
}

TEST(QuickPresetSelector, PresetFilesAreLoadedAndSavedWhole)
{
    TempFolder folder;
    QuickTree t;
    ASSERT_NE(t.open(), nullptr);
    // The folder and the file name are separate arguments, and the path ends in a slash. The same
    // map serves the later loads, with only the file name replaced.
    CAttrMap save;
    attrMapFindOrInsertCStr(save, "path").setText(CString((folder.path() + "/").c_str()));
    attrMapFindOrInsertCStr(save, "filename").setText(CString("scheme.ccf"));
    ASSERT_EQ(takeText(t.selector->runEventWithArgs(CString("perform-save-preset"), save)), "");
    t.pump();
    // Reading the file back into a fresh preset shows that it is complete on disk, apart from what
    // the selector itself can load.
    CAudioPreset read;
    ASSERT_EQ(takeText(read.loadFromResource(CString((folder / "scheme.ccf").c_str()))), "");
    EXPECT_EQ(str(presetIdPart(read.name)), "DXUS");
    t.clearSent();
    ASSERT_EQ(takeText(t.selector->runEventWithArgs(CString("perform-load-preset"), save)), "");
    EXPECT_EQ(t.countSent("activate-preset"), 1);
    // A damaged file is an error, and sends nothing.
    folder.write("bad.ccf", "aprs....");
    attrMapFindOrInsertCStr(save, "filename").setText(CString("bad.ccf"));
    t.clearSent();
    EXPECT_NE(takeText(t.selector->runEventWithArgs(CString("perform-load-preset"), save)), "");
    EXPECT_EQ(t.countSent("activate-preset"), 0);
    // So is a whole file one of whose values does not read (cut after its
    // definition's name): it would load only in part.
    ASSERT_GT(read.values.count(), 0);
    // A value begins with a four-byte length and then that many bytes of its definition's name.
    // The cut keeps just these, so a name of 6 bytes leaves 10, and the check for a greater size
    // makes sure that something is really cut off.
    PresetValueMap::Node* first = read.values.first();
    ASSERT_GE(first->value.size, 4u);
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, first->value.data, 4);
    ASSERT_GT(first->value.size, 4 + nameLength);
    // The kept bytes are copied out first, because byteBufAssign writes to the very buffer they
    // come from.
    std::vector<uint8_t> cut(first->value.data, first->value.data + 4 + nameLength);
    byteBufAssign(first->value, cut.data(), uint32_t(cut.size()));
    ByteBuffer bytes;
    // The shortened preset is written as a complete record again, so the file as such is in order
    // and only the value inside it fails to read.
    presetToBuffer(read, bytes);
    ASSERT_EQ(takeText(replaceFileWithRecord(CString((folder / "cut.ccf").c_str()), bytes, kPresetRecordId)), "");
    attrMapFindOrInsertCStr(save, "filename").setText(CString("cut.ccf"));
    t.clearSent();
    EXPECT_NE(takeText(t.selector->runEventWithArgs(CString("perform-load-preset"), save)), "");
    EXPECT_EQ(t.countSent("activate-preset"), 0);
    // A file name that leads out of the given folder is answered with an error on saving.
    attrMapFindOrInsertCStr(save, "filename").setText(CString("../up.ccf"));
    EXPECT_NE(takeText(t.selector->runEventWithArgs(CString("perform-save-preset"), save)), "");
}
