// The product's preset objects as its editor definition places them: the
// plug-in control following the master registry, the preset pop-up lists,
// the history panel, the instance preset selector and the colour scheme's
// quick selector, and the preset manager opened from its run-time template
// with its lists, buttons and error windows. The panel's pop-ups are driven
// as a user does: the colour scheme's pop-up list shows its stored presets
// and applies the one clicked; the change log lists the audio side's undo
// history, pictured at scale 1 and 2, and its first line undoes everything;
// the preset manager asks before it deletes, and does nothing when the
// question is cancelled.
#include "ProductTestSupport.h"

#include "Audio/AudioInterfaceClient.h"
#include "Core/App/AppData.h"
#include "Platform/WindowInput.h"
#include "UI/Controls/Selectors/History.h"
#include "UI/Presets/InstancePresetSelector.h"
#include "UI/Presets/QuickPresetSelector.h"
#include "UI/Controls/Values/ReadOut.h"
#include "UI/Lists/DynList.h"
#include "UI/Presets/DynListPresets.h"
#include "UI/Text/LastCheckDate.h"
#include "UI/Presets/PluginControl.h"
#include "UI/Presets/PresetManager.h"
#include "UI/Presets/PresetStore.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/View/PreparedLayer.h"
#include "UI/Params/UIParam.h"
#include "UI/Window/KeyFocusHolder.h"
#include "UI/Window/URLOpener.h"
#include "UI/Window/WindowSharedData.h"
#include "UI/Lists/ValueList.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace dax;
using producttest::Product;
using producttest::ProductEditor;
using producttest::clickParagraph;
using producttest::clickView;
using producttest::findIn;
using producttest::openedWindow;
using producttest::pressForList;
using producttest::send;
using producttest::surfaceOf;
using producttest::windowOfTag;

namespace {

const char* const kPanel = "ui.main-window.preset-panel.";

using producttest::paragraphs;

// A key typed into a view that has the key focus; the error's text.
std::string key(CObject* view, int32_t code)
{
    CAttrMap args;
    attrMapFindOrInsertCStr(args, "keycode").setInt(code);
    return daxtest::takeText(view->runEventWithArgs(CString("key-press"), args));
}

// An instance of the product with its editor, the loop run until the
// editor has its registries' first answers.
struct EditorOverProduct {
    explicit EditorOverProduct(double scale = 1.0) : editor(product.wrapper->rootObject, scale)
    {
        error = product.error + editor.error;
        editor.pump();
    }
    Product product;
    ProductEditor editor;
    std::string error;
};

} // namespace

TEST(ProductPresets, TheEditorsPresetObjectsFollowTheirRegistries)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    auto* control = findIn<CPluginControl>(editor, "ui.plugin-control");
    ASSERT_NE(control, nullptr);
    EXPECT_NE(control->registryListenerId, 0u);
    const std::string panel = kPanel;
    auto* presets = findIn<CDynListPresets>(editor, panel + "presets.dynlist-presets");
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(presets->isShowBanks);
    EXPECT_GT(presets->sessionNames.count(), 0);
    auto* routing = findIn<CDynListPresets>(editor, panel + "row-routing.routing-presets.dynlist-presets");
    ASSERT_NE(routing, nullptr);
    EXPECT_FALSE(routing->isShowBanks);
    EXPECT_GT(routing->stored.sharedBanks.count, 0) << "the routing presets the product installs";
    auto* history = findIn<CHistory>(editor, panel + "history");
    ASSERT_NE(history, nullptr);
    EXPECT_NE(history->selectButton, nullptr);
    auto* instance =
        findIn<CInstancePresetSelector>(editor, panel + "instance-preset-selector");
    ASSERT_NE(instance, nullptr);
    EXPECT_GE(instance->currentIndex, 0);
    auto* scheme = findIn<CQuickPresetSelector>(editor, panel + "row-windows.color-scheme");
    ASSERT_NE(scheme, nullptr);
    EXPECT_NE(scheme->titleParam(), nullptr);
    EXPECT_FALSE(scheme->getAttrString("title").isEmpty());
    auto* opener = findIn<CURLOpener>(editor, panel + "last-check-date.url-opener");
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(daxtest::str(opener->getAttrString("url")),
        "https://www.daxmoor.example/productversioncheck/varnelle/?version=1.6&eref=Varnelle");
}

// The readouts a single click edits: the preset name and the meter
// settings' values under their knobs. The click opens the edit box over the
// readout, holding its text; the preset name typed there renames the preset.
TEST(ProductPresets, ASingleClickOnAnEditableReadoutOpensItsEditBox)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    // The on-screen keyboard stays off (the keyboard tests store it on).
    auto* settings = findIn<CObject>(editor, "ui.global-settings");
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(daxtest::takeText(settings->setAttribute(CString("show-virtual-keyboard"), CString("false"), true)), "");
    editor.clock.advance(1.0);
    auto* main = findIn<CView>(editor, "ui.main-window");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(daxtest::takeText(main->updateViewArea()), "");
    for (int i = 0; i < 4; ++i) {
        editor.pump(2);
        EXPECT_EQ(editor.frame(), "");
    }
    const std::string preset = std::string(kPanel) + "instance-preset-selector.preset-name.readout";
    const std::string meters = "ui.main-window.bottom-panel.meter-settings.";
    for (const std::string& path :
        {preset, meters + "integration.knob-base.readout", meters + "release.knob-base.readout",
            meters + "peak-time.knob-base.readout"}) {
        SCOPED_TRACE(path);
        auto* readout = findIn<CReadOut>(editor, path);
        ASSERT_NE(readout, nullptr);
        const std::string shown = daxtest::str(readout->getAttrString("title"));
        ASSERT_NE(shown, "");
        daxtest::LogCapture log;
        // One click (no double click): the box opens at the next layout pass.
        EXPECT_EQ(send(readout, "mouse-press", 10, 6) + send(readout, "mouse-release", 10, 6), "");
        ASSERT_EQ(daxtest::takeText(main->updateViewArea()), "");
        auto* box = findIn<CReadOut>(editor, path + ".temp-editbox.readout");
        ASSERT_NE(box, nullptr) << "a single click opens the edit box";
        EXPECT_TRUE(box->hasFocus);
        EXPECT_EQ(daxtest::str(box->wrapper->paragraphAt(0).text), shown);
        if (path == preset) {
            // A new name typed over the selected one and committed: the
            // audio side renames the current preset, and its answer shows.
            auto* instance = findIn<CInstancePresetSelector>(editor, std::string(kPanel) + "instance-preset-selector");
            ASSERT_NE(instance, nullptr);
            for (const char c : std::string("Bright"))
                EXPECT_EQ(key(box, c), "");
            EXPECT_EQ(key(box, platform::kKeyEnter), "");
            editor.pump();
            EXPECT_EQ(daxtest::str(readout->getAttrString("title")), "Bright");
            ASSERT_GE(instance->currentIndex, 0);
            ASSERT_LT(instance->currentIndex, instance->presetNames.count());
            EXPECT_NE(daxtest::str(instance->presetNames[instance->currentIndex]).find("Bright"), std::string::npos);
        } else {
            EXPECT_EQ(key(box, platform::kKeyEscape), "");
            editor.pump();
            EXPECT_EQ(daxtest::str(readout->getAttrString("title")), shown) << "cancelled: nothing changes";
        }
        EXPECT_EQ(editor.root->findObject(CString((path + ".temp-editbox").c_str())), nullptr);
        EXPECT_EQ(producttest::faultLines(log.lines), "");
    }
}

TEST(ProductPresets, ThePresetManagerOpensFromItsTemplate)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    for (const char* tmpl : {"ui:preset-manager-main", "ui:preset-manager-routing"}) {
        CObject* parent = editor.root->findObject(CString("ui"));
        ASSERT_NE(parent, nullptr);
        CPresetManager* manager = nullptr;
        ASSERT_EQ(daxtest::takeText(parent->createChild(manager, CString(tmpl), CString("manager"), true, nullptr,
                      nullptr)),
            "")
            << tmpl;
        editor.pump();
        ASSERT_NE(manager->presetList, nullptr) << tmpl;
        for (int32_t i = 0; i < CPresetManager::kButtonCount; ++i) {
            const bool bankButton = i < CPresetManager::kPresetAdd;
            const bool inRouting = i == CPresetManager::kPresetAdd || i == CPresetManager::kPresetDelete ||
                i == CPresetManager::kPresetReplace || i == CPresetManager::kPresetActivate;
            const bool expected = manager->bankList || (!bankButton && inRouting);
            EXPECT_EQ(manager->buttons[i] != nullptr, expected) << tmpl << " " << i;
        }
        if (manager->bankList) {
            EXPECT_EQ(manager->bankList->valueListTarget.resolve()->values.count(), 2 + manager->sharedBanks.count);
            EXPECT_EQ(daxtest::str(manager->getAttrString("filename-prefix")), "Varnelle_");
        } else {
            // The user's routing presets: the first shared bank, none yet.
            EXPECT_EQ(manager->sharedIndex(), 0);
            EXPECT_EQ(manager->sharedBanks.count, 0);
        }
        // A failure shows the error window.
        EXPECT_EQ(daxtest::takeText(manager->runCommand(CString("error-preset-load"), nullptr)), "");
        editor.pump();
        manager->destroy();
        editor.pump();
    }
}

TEST(ProductPresetPopups, TheColourSchemePopupListsAndAppliesTheStoredPresets)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    auto* scheme = findIn<CQuickPresetSelector>(editor, std::string(kPanel) + "row-windows.color-scheme");
    ASSERT_NE(scheme, nullptr);
    ASSERT_GE(scheme->sharedNames.count(), 2);
    CTextView* list = pressForList(editor, scheme);
    ASSERT_NE(list, nullptr);
    const int32_t shared = scheme->sharedNames.count();
    std::vector<std::string> expected;
    for (int32_t i = 0; i < shared; ++i)
        expected.push_back(daxtest::str(scheme->sharedNames[i]));
    EXPECT_EQ(paragraphs(list), expected);
    // A user preset of the scheme's registry, saved while the list is open:
    // the list follows, the preset after the separator.
    PresetBankArray user;
    CAudioPresetBank* bank = bankArrayInsertNew(user, 0);
    CAudioPreset* mine = presetArrayInsertNew(bank->presets, 0);
    mine->assign(*scheme->stored.sharedBanks[0]->preset(0));
    mine->name = presetIdPart(mine->name) + ":Mine";
    saveBankListItem(appDataGlobal(), CString("uicolor-presets-user"), user, nullptr);
    presetBankArrayDestroy(user);
    editor.pump();
    expected.push_back(kDynListSeparator);
    expected.push_back("Mine");
    EXPECT_EQ(paragraphs(list), expected);
    // The second scheme, clicked, is applied: the title follows the
    // registry's answer, and the pop-up closes.
    const std::string second = expected[1];
    ASSERT_NE(daxtest::str(scheme->getAttrString("title")), second);
    EXPECT_EQ(clickParagraph(editor, list, 1), "");
    editor.pump();
    EXPECT_EQ(daxtest::str(scheme->getAttrString("title")), second);
    EXPECT_EQ(openedWindow(editor, scheme), nullptr);
    // The first one again (the default scheme), and no user list left for
    // the tests after this one.
    list = pressForList(editor, scheme);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(clickParagraph(editor, list, 0), "");
    editor.pump();
    EXPECT_EQ(daxtest::str(scheme->getAttrString("title")), expected[0]);
    PresetBankArray none;
    saveBankListItem(appDataGlobal(), CString("uicolor-presets-user"), none, nullptr);
}

// The colour scheme's list marks the scheme in use as its current item (the
// list arrow before it), the stored schemes and a user's own one after the
// separator alike, and the mark follows the scheme picked.
TEST(ProductPresetPopups, TheColourSchemeListMarksTheSchemeInUse)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    auto* scheme = findIn<CQuickPresetSelector>(editor, std::string(kPanel) + "row-windows.color-scheme");
    ASSERT_NE(scheme, nullptr);
    ASSERT_GE(scheme->sharedNames.count(), 3);
    PresetBankArray user;
    CAudioPresetBank* bank = bankArrayInsertNew(user, 0);
    CAudioPreset* mine = presetArrayInsertNew(bank->presets, 0);
    mine->assign(*scheme->stored.sharedBanks[0]->preset(2));
    mine->name = presetIdPart(mine->name) + ":Mine";
    saveBankListItem(appDataGlobal(), CString("uicolor-presets-user"), user, nullptr);
    presetBankArrayDestroy(user);
    editor.pump();
    const int32_t shared = scheme->sharedNames.count();
    // The first scheme is in use; then the third, the user's (after the
    // separator) and the first again, each picked from the list.
    // The first line's width: the mark makes it wider.
    auto firstLineWidth = [](CTextView* view) {
        view->wrapper->updateLayout();
        return view->wrapper->paragraphAt(0).lines[0]->width;
    };
    CTextView* list = pressForList(editor, scheme);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->wrapper->activeParagraph, 0) << paragraphs(list)[0];
    const double marked = firstLineWidth(list);
    for (const int32_t pick : {2, shared + 1, 0}) {
        ASSERT_LT(pick, list->wrapper->paragraphCount());
        const std::string name = paragraphs(list)[size_t(pick)];
        EXPECT_EQ(clickParagraph(editor, list, pick), "");
        editor.pump();
        ASSERT_EQ(daxtest::str(scheme->getAttrString("title")), name);
        list = pressForList(editor, scheme);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->wrapper->activeParagraph, pick) << name;
        if (pick != 0) {
            EXPECT_LT(firstLineWidth(list), marked) << "the first scheme without its mark";
        }
    }
    EXPECT_EQ(send(scheme, "mouse-release", 5, 5), "");
    EXPECT_EQ(clickParagraph(editor, list, 0), "");
    editor.pump();
    PresetBankArray none;
    saveBankListItem(appDataGlobal(), CString("uicolor-presets-user"), none, nullptr);
}

// The buttons beside the colour scheme save the scheme to a file and load
// it back, through the desktop's file panel.
TEST(ProductPresetPopups, TheColourSchemeIsSavedToAFileAndLoadedBack)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    daxtest::LogCapture log;
    const std::string row = std::string(kPanel) + "row-windows.";
    auto* scheme = findIn<CQuickPresetSelector>(editor, row + "color-scheme");
    auto* save = findIn<CView>(editor, row + "color-scheme-save");
    auto* load = findIn<CView>(editor, row + "color-scheme-load");
    ASSERT_TRUE(scheme && save && load);
    const std::string first = daxtest::str(scheme->getAttrString("title"));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnelle-scheme-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "mine.ccf").string();
    editor.desktop.scriptDialog({file});
    EXPECT_EQ(clickView(editor, save), "");
    editor.pump();
    std::vector<platform::HeadlessDesktop::DialogRequest> shown = editor.desktop.dialogRequests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].spec.mode, platform::FileDialogMode::kSave);
    EXPECT_EQ(shown[0].spec.fileTypes, std::vector<std::string>({"ccf"}));
    EXPECT_EQ(shown[0].spec.title, "Varnelle") << "the panel titled as the product's windows";
    EXPECT_TRUE(std::filesystem::exists(file));
    // Another scheme chosen from the list, then the file loaded: the saved
    // scheme is back.
    CTextView* list = pressForList(editor, scheme);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->wrapper->paragraphCount(), 2);
    EXPECT_EQ(clickParagraph(editor, list, 1), "");
    editor.pump();
    ASSERT_NE(daxtest::str(scheme->getAttrString("title")), first);
    editor.desktop.scriptDialog({file});
    EXPECT_EQ(clickView(editor, load), "");
    editor.pump();
    shown = editor.desktop.dialogRequests();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].spec.mode, platform::FileDialogMode::kOpen);
    EXPECT_EQ(shown[1].spec.title, "Varnelle");
    EXPECT_EQ(daxtest::str(scheme->getAttrString("title")), first);
    EXPECT_EQ(producttest::faultLines(log.lines), "");
    std::filesystem::remove_all(folder);
}

// Without a program that shows file panels, Load and Save of the colour
// scheme tell the user in the product's message window what is missing
// (before, nothing showed at all).
TEST(ProductPresetPopups, LoadAndSaveWithoutAPanelProgramSayWhatIsMissing)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    editor.desktop.setFileDialogProblem("neither zenity nor kdialog was found on PATH");
    const std::string row = std::string(kPanel) + "row-windows.";
    auto* main = findIn<CView>(editor, "ui.main-window");
    ASSERT_NE(main, nullptr);
    for (const char* button : {"color-scheme-load", "color-scheme-save"}) {
        SCOPED_TRACE(button);
        auto* view = findIn<CView>(editor, row + button);
        ASSERT_NE(view, nullptr);
        clickView(editor, view);
        editor.pump();
        CStringMap::Node* entry = main->popupWindows.find(CString("ui:win-error-message"));
        CObject* renderer = entry ? editor.root->findObject(entry->value) : nullptr;
        auto* message = renderer ? dynamic_cast<CView*>(renderer->parent) : nullptr;
        ASSERT_NE(message, nullptr) << "no message window";
        EXPECT_EQ(daxtest::str(message->getAttrString("title-message")),
            "No file dialog can be shown: neither zenity nor kdialog was found on PATH.");
        // Given no title of its own, the window's heading is its template's.
        EXPECT_EQ(daxtest::str(message->getAttrString("title")), "Error occurred");
        EXPECT_TRUE(editor.desktop.dialogRequests().empty());
        EXPECT_EQ(clickView(editor, message->findObject(CString(".buttons.close"))), "");
        editor.pump();
    }
}

TEST(ProductPresetPopups, ThePresetButtonsListTheirPopupLists)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    for (const char* name : {"presets", "row-routing.routing-presets"}) {
        auto* button = findIn<CView>(editor, std::string(kPanel) + name);
        auto* source = findIn<CDynList>(editor, std::string(kPanel) + name + ".dynlist-presets");
        ASSERT_TRUE(button && source) << name;
        CStringList items;
        source->getItems(0, items);
        ASSERT_GT(items.count(), 0) << name;
        CTextView* list = pressForList(editor, button);
        ASSERT_NE(list, nullptr) << name;
        std::vector<std::string> expected;
        for (int32_t i = 0; i < items.count(); ++i)
            expected.push_back(daxtest::str(items[i]));
        EXPECT_EQ(paragraphs(list), expected) << name;
    }
}

TEST(ProductPresetPopups, TheChangeLogListsTheHistoryAndJumpsToItsStart)
{
    struct Case {
        double scale;
        const char* png;
        uint64_t hash;
    };
    const Case cases[] = {
        {1.0, "HistoryPopup-1.png", 9905634007199711504u},
        {2.0, "HistoryPopup-2.png", 12681613860795006850u},
    };
    for (const Case& c : cases) {
        EditorOverProduct t(c.scale);
        ASSERT_EQ(t.error, "");
        ProductEditor& editor = t.editor;
        Product& product = t.product;
        const std::string history = std::string(kPanel) + "history";
        auto* panel = findIn<CHistory>(editor, history);
        ASSERT_NE(panel, nullptr);
        auto* client = findIn<CAudioInterfaceClient>(editor, "ui.interface-client");
        ASSERT_NE(client, nullptr);
        auto* gain = findIn<CUIParam>(editor, "ui.main-window.cs-container.filter-response.gain-param");
        ASSERT_NE(gain, nullptr);
        const double before = product.values("eq-params.gain")[0];
        const int32_t start = int32_t(client->undoPosition);
        // Three changes of the first band's gain (a factor), each one undo
        // entry.
        for (double factor : {2.0, 0.5, 4.0}) {
            gain->beginChange(false, -1, nullptr, 0, false);
            UIParamValue value;
            value.values[0] = factor;
            gain->setValue(0, -1, value);
            gain->endChange(false);
            editor.pump();
            EXPECT_EQ(product.values("eq-params.gain")[0], factor);
        }
        EXPECT_EQ(int32_t(client->undoPosition), start + 3);
        // Two undos by the panel's button.
        auto* undo = findIn<CView>(editor, history + ".button-undo");
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(clickView(editor, undo), "");
        EXPECT_EQ(product.values("eq-params.gain")[0], 0.5);
        EXPECT_EQ(clickView(editor, undo), "");
        EXPECT_EQ(product.values("eq-params.gain")[0], 2.0);
        // The change log: every entry, the current one marked.
        auto* select = findIn<CView>(editor, history + ".button-select");
        ASSERT_NE(select, nullptr);
        CTextView* list = pressForList(editor, select);
        ASSERT_NE(list, nullptr);
        std::vector<std::string> titles;
        for (int32_t i = 0; i < client->undoTitles.count(); ++i)
            titles.push_back(daxtest::str(client->undoTitles[i]));
        EXPECT_EQ(paragraphs(list), titles);
        EXPECT_EQ(titles[0], "Undo history start");
        EXPECT_EQ(list->wrapper->selectedParagraph, start + 1);
        CView* popup = openedWindow(editor, select);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(daxtest::takeText(popup->findObject(CString(".window-renderer"))->runEvent(CString("render-timer"))),
            "");
        editor.windows.pump();
        platform::HeadlessSurface* surface = surfaceOf(popup);
        ASSERT_NE(surface, nullptr);
        daxtest::writePng(*surface, c.png);
        EXPECT_EQ(surface->hashRGB(), c.hash) << c.png;
        // Its first line: back to the start, every change undone.
        EXPECT_EQ(clickParagraph(editor, list, 0), "");
        editor.pump();
        EXPECT_EQ(client->undoPosition, 0u);
        EXPECT_EQ(product.values("eq-params.gain")[0], before);
        EXPECT_TRUE(findIn<CView>(editor, history + ".button-undo")->getAttrBool("is-disabled"));
    }
}

TEST(ProductPresetPopups, TheManagerAsksBeforeItDeletesABank)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    PresetBankArray banks;
    bankArrayInsertNew(banks, 0)->name = "Keep";
    saveBankListItem(appDataLocal(), CString("shared-banks"), banks, nullptr);
    presetBankArrayDestroy(banks);
    CPresetManager* manager = nullptr;
    ASSERT_EQ(daxtest::takeText(editor.root->findObject(CString("ui"))->createChild(
                  manager, CString("ui:preset-manager-main"), CString("manager"), true, nullptr, nullptr)),
        "");
    editor.pump();
    ASSERT_NE(manager->bankList, nullptr);
    ASSERT_EQ(manager->sharedBanks.count, 1);
    manager->bankList->wrapper->setSelectedParagraph(2);
    ASSERT_EQ(daxtest::takeText(manager->bankList->notifyListeners(CString("selected-paragraph-changed"), false)), "");
    editor.pump();
    auto* remove = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.delete")));
    ASSERT_NE(remove, nullptr);
    // The question, cancelled: the bank stays.
    for (const char* answer : {"cancel", "confirm"}) {
        EXPECT_EQ(clickView(editor, remove), "") << answer;
        CView* question = windowOfTag(editor, manager, "ui:win-confirm");
        ASSERT_NE(question, nullptr) << answer;
        EXPECT_EQ(daxtest::str(question->getAttrString("title")), "Delete bank?");
        auto* message = dynamic_cast<CTextView*>(question->findObject(CString(".message")));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(daxtest::str(message->getAttrString("title")), "Are you sure you want to delete selected bank?");
        EXPECT_EQ(manager->sharedBanks.count, 1) << "nothing before the answer";
        auto* button = dynamic_cast<CView*>(question->findObject(CString((std::string(".buttons.") + answer).c_str())));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(clickView(editor, button), "") << answer;
        editor.pump();
        EXPECT_EQ(windowOfTag(editor, manager, "ui:win-confirm"), nullptr) << answer;
    }
    EXPECT_EQ(manager->sharedBanks.count, 0);
    manager->destroy();
    editor.pump();
}

// The "Presets" pop-up's banks each show the arrow of their list whole,
// inside the pop-up and clear of their names, at the scales a host gives.
TEST(ProductPresetPopups, TheBanksSubListArrowsAreWholeAndClearOfTheirNames)
{
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        EditorOverProduct t(scale);
        ASSERT_EQ(t.error, "");
        auto* button = findIn<CView>(t.editor, std::string(kPanel) + "presets");
        ASSERT_NE(button, nullptr);
        CTextView* banks = pressForList(t.editor, button);
        ASSERT_NE(banks, nullptr);
        CView* popup = openedWindow(t.editor, button);
        ASSERT_NE(popup, nullptr);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(
                daxtest::takeText(popup->findObject(CString(".window-renderer"))->runEvent(CString("render-timer"))),
                "");
            t.editor.windows.pump();
        }
        platform::HeadlessSurface* surface = surfaceOf(popup);
        ASSERT_NE(surface, nullptr);
        int32_t arrows = 0;
        for (int32_t i = 0; i < banks->drawItemCount; ++i) {
            const TextLineDrawRecord& line = *banks->drawItems[i];
            if (!line.showsArrow)
                continue;
            ++arrows;
            ASSERT_TRUE(line.arrowLayer && line.arrowLayer->isReady);
            const LayerDrawOp& op = line.arrowLayer->op;
            const int32_t left = line.arrowX + op.offsetX, right = left + op.width;
            double textRight = 0.0;
            for (const TextRunDrawRecord& run : line.runs)
                textRight = std::max(textRight, run.x1);
            EXPECT_LE(right, surface->pixelWidth()) << "the arrow cut at the pop-up's edge";
            EXPECT_GE(left, textRight + 2.0 * scale) << "the arrow against its name";
        }
        EXPECT_EQ(arrows, 2) << "Session Bank and Factory ROM";
        daxtest::writePng(*surface, ("PresetsPopup-" + std::to_string(int(scale * 100)) + ".png").c_str());
        EXPECT_EQ(send(button, "mouse-release", 5, 5), "");
    }
}

// Escape closes an open pop-up list, as a press beside it does: the colour
// scheme's list, the change log and the "Presets" list with a bank's list
// open beside it (both go). The keyboard is the list's while it is open, so
// the key reaches it wherever the pointer is; nothing is chosen.
TEST(ProductPresetPopups, EscapeClosesAnOpenPopUpList)
{
    Product product;
    ProductEditor editor(product.wrapper->rootObject, 1.0, /*withInput=*/true);
    ASSERT_EQ(product.error + editor.error, "");
    editor.pump();
    EXPECT_EQ(editor.frame(), "");
    daxtest::LogCapture log;
    auto* scheme = findIn<CQuickPresetSelector>(editor, std::string(kPanel) + "row-windows.color-scheme");
    ASSERT_NE(scheme, nullptr);
    const std::string schemeBefore = daxtest::str(scheme->getAttrString("title"));
    const int32_t programBefore = product.wrapper->paramRegistry->getCurrentProgram();
    for (const char* name : {"row-windows.color-scheme", "history.button-select", "presets"}) {
        SCOPED_TRACE(name);
        auto* button = findIn<CView>(editor, std::string(kPanel) + name);
        ASSERT_NE(button, nullptr);
        producttest::ViewPointer pointer {editor, button};
        pointer.move(5, 5);
        pointer.press(5, 5);
        pointer.release(5, 5);
        editor.pump();
        CView* popup = openedWindow(editor, button);
        ASSERT_NE(popup, nullptr) << "the list opens";
        auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
        ASSERT_NE(list, nullptr);
        // The lists go with Escape: they are looked for by name afterwards.
        std::vector<CString> lists {popup->getFullName()};
        if (std::string(name) == "presets") {
            // The bank's list beside the first one.
            EXPECT_EQ(clickParagraph(editor, list, 0), "");
            EXPECT_EQ(editor.frame(), "");
            CView* sub = openedWindow(editor, list);
            ASSERT_NE(sub, nullptr) << "the bank's list opens";
            lists.push_back(sub->getFullName());
        }
        EXPECT_TRUE(pointer.key(platform::kKeyEscape)) << "the key reaches the editor";
        editor.pump();
        EXPECT_EQ(openedWindow(editor, button), nullptr) << "Escape closes the list";
        for (const CString& gone : lists)
            EXPECT_EQ(editor.root->findObject(gone), nullptr) << daxtest::str(gone);
    }
    EXPECT_EQ(daxtest::str(scheme->getAttrString("title")), schemeBefore) << "nothing chosen";
    EXPECT_EQ(product.wrapper->paramRegistry->getCurrentProgram(), programBefore);
    // With no list open Escape is no key of the editor's: the host has it.
    producttest::ViewPointer pointer {editor, findIn<CView>(editor, std::string(kPanel) + "presets")};
    EXPECT_FALSE(pointer.key(platform::kKeyEscape));
    EXPECT_EQ(producttest::faultLines(log.lines), "");
}

// Each bank's list is a pop-up window like the "Presets" list it opens
// from, and that list stays the open pop-up: it keeps the keyboard while
// the bank's list is open, and Escape typed in the bank's list closes both.
TEST(ProductPresetPopups, ABanksListIsAPopUpThatHangsFromThePresetsList)
{
    Product product;
    ProductEditor editor(product.wrapper->rootObject, 1.0, /*withInput=*/true);
    ASSERT_EQ(product.error + editor.error, "");
    editor.pump();
    EXPECT_EQ(editor.frame(), "");
    daxtest::LogCapture log;
    auto* button = findIn<CView>(editor, std::string(kPanel) + "presets");
    ASSERT_NE(button, nullptr);
    auto* shared = dynamic_cast<CWindowSharedData*>(editor.root->findObject(CString("ui.window-shared-data")));
    ASSERT_NE(shared, nullptr);
    const auto rendererOf = [&](CView* opener) {
        return dynamic_cast<CWindowRenderer*>(editor.root->findObject(opener->localPopupWindow));
    };
    for (const int32_t bank : {0, 1}) {
        SCOPED_TRACE(bank == 0 ? "Session Bank" : "Factory ROM");
        producttest::ViewPointer pointer {editor, button};
        pointer.move(5, 5);
        pointer.press(5, 5);
        pointer.release(5, 5);
        editor.pump();
        CView* popup = openedWindow(editor, button);
        ASSERT_NE(popup, nullptr) << "the Presets list opens";
        auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(clickParagraph(editor, list, bank), "");
        EXPECT_EQ(editor.frame(), "");
        CView* sub = openedWindow(editor, list);
        ASSERT_NE(sub, nullptr) << "the bank's list opens";
        CWindowRenderer* first = rendererOf(button);
        CWindowRenderer* hanging = rendererOf(list);
        ASSERT_TRUE(first && hanging && first->window && hanging->window);
        EXPECT_EQ(first->window->spec().kind, platform::WindowKind::kPopup);
        EXPECT_EQ(hanging->window->spec().kind, platform::WindowKind::kPopup) << "a pop-up like the Presets list";
        EXPECT_EQ(hanging->window->spec().level, first->window->spec().level);
        EXPECT_EQ(daxtest::str(shared->popupWindow), daxtest::str(first->getFullName())) << "the open pop-up";
        EXPECT_EQ(CKeyFocusHolder::keyWindow(), static_cast<CViewWindow*>(first)) << "the keyboard's";
        auto* subList = dynamic_cast<CView*>(sub->findObject(CString(".list")));
        ASSERT_NE(subList, nullptr);
        producttest::ViewPointer inSub {editor, subList};
        EXPECT_TRUE(inSub.key(platform::kKeyEscape)) << "the key reaches the editor";
        editor.pump();
        EXPECT_EQ(openedWindow(editor, button), nullptr) << "Escape closes the Presets list";
        EXPECT_TRUE(shared->popupWindow.isEmpty());
        EXPECT_EQ(CKeyFocusHolder::keyWindow(), nullptr);
    }
    EXPECT_EQ(producttest::faultLines(log.lines), "");
}

// A Session Bank preset from the "Presets" pop-up: the bank's row opens its
// list beside it, and the preset chosen there, sent to the button that
// opened the first list, becomes the audio side's current program. The
// lists' hover and selection colours are the palette's.
TEST(ProductPresetPopups, APresetChosenInABanksListReachesTheAudioSide)
{
    EditorOverProduct t;
    ASSERT_EQ(t.error, "");
    ProductEditor& editor = t.editor;
    daxtest::LogCapture log;
    auto* button = findIn<CView>(editor, std::string(kPanel) + "presets");
    ASSERT_NE(button, nullptr);
    CTextView* banks = pressForList(editor, button);
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(send(button, "mouse-release", 5, 5), "");
    EXPECT_EQ(clickParagraph(editor, banks, 0), "");
    EXPECT_EQ(editor.frame(), "");
    CView* sub = openedWindow(editor, banks);
    ASSERT_NE(sub, nullptr);
    auto* presets = dynamic_cast<CTextView*>(sub->findObject(CString(".list")));
    ASSERT_NE(presets, nullptr);
    ASSERT_GT(presets->wrapper->paragraphCount(), 3);
    EXPECT_EQ(clickParagraph(editor, presets, 3), "");
    editor.pump();
    EXPECT_EQ(t.product.wrapper->paramRegistry->getCurrentProgram(), 3);
    EXPECT_EQ(openedWindow(editor, button), nullptr);
    std::vector<std::string> faults;
    for (const std::string& line : log.lines)
        if (line.rfind("Open window on:", 0) != 0 && line.rfind("First render time:", 0) != 0)
            faults.push_back(line);
    EXPECT_EQ(faults, std::vector<std::string>());
}
