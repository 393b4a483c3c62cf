// The product's own windows opened as the buttons that show them open them
// (the preset managers' question too): each one's template through the
// window opener, logging nothing, pictured at scale 1 and 2; then the path a user takes through each: the settings
// window's frame rate, automatic oversampling level, interface size and
// update check (a page that cannot be opened said so, the date kept); the
// global settings' precision and switches; the change log's versions; the
// error window's copy button; the message window's close button; the
// progress window shown, moved on and closed; a pop-up list closed when the
// window it hangs from moves; the editor closed while a pop-up waits.
#include "ProductTestSupport.h"

#include "Core/App/AppData.h"
#include "Core/App/Clipboard.h"
#include "Core/Objects/SharedAttribute.h"
#include "Platform/Desktop/DesktopRunner.h"
#include "Platform/WindowInput.h"
#include "UI/Lists/ControlArray.h"
#include "UI/Controls/Buttons/Caption.h"
#include "UI/Controls/Buttons/Picture.h"
#include "UI/Controls/Buttons/ProgressBar.h"
#include "UI/Controls/Values/ReadOutAlt.h"
#include "UI/Controls/Values/ScrollerBar.h"
#include "UI/Controls/Selectors/Selector.h"
#include "UI/Controls/Values/SimpleSlider.h"
#include "UI/Controls/Buttons/SpotlightBase.h"
#include "UI/Controls/Values/UIParamController.h"
#include "UI/Params/GlobalSettings.h"
#include "UI/Presets/QuickPresetSelector.h"
#include "UI/Text/LastCheckDate.h"
#include "UI/View/ViewColorTable.h"
#include "UI/Text/TextView.h"
#include "UI/Text/TextWrapper.h"
#include "UI/Params/UIParam.h"
#include "UI/Lists/ValueList.h"
#include "UI/Window/WindowOpener.h"
#include "UI/Window/WindowSharedData.h"
#include "support/StandInPrograms.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>

using namespace dax;
using producttest::Product;
using producttest::ProductEditor;
using producttest::findIn;
using producttest::send;
using producttest::surfaceOf;

namespace {

std::string click(ProductEditor& e, CObject* view)
{
    std::string error = send(view, "mouse-press", 3, 3) + send(view, "mouse-release", 3, 3);
    e.pump();
    return error;
}

std::string sharedValue(ProductEditor& e, const char* path)
{
    auto* shared = findIn<CSharedAttribute>(e, path);
    return shared ? daxtest::str(shared->getAttrString(shared->getAttrString("attribute").c_str())) : "?";
}

// Stores a shared setting as any of its sources would; the error's text.
std::string setSharedValue(ProductEditor& e, const char* path, const char* value)
{
    auto* shared = findIn<CSharedAttribute>(e, path);
    if (!shared)
        return std::string("no ") + path;
    return daxtest::takeText(shared->setAttribute(shared->getAttrString("attribute"), CString(value), true));
}

// Sets a shared setting to each value in turn, the editor pumped after
// each, and calls check(value) there; then puts back the value it had.
template <class Check>
void eachSettingValue(ProductEditor& e, const char* path, std::initializer_list<const char*> values, Check check)
{
    const std::string before = sharedValue(e, path);
    for (const char* value : values) {
        ASSERT_EQ(setSharedValue(e, path, value), "") << value;
        e.pump();
        check(value);
    }
    ASSERT_EQ(setSharedValue(e, path, before.c_str()), "");
    e.pump();
}

// The log lines that report a fault: the timing notes of opening and
// drawing a window are left out.
std::vector<std::string> faults(const daxtest::LogCapture& log)
{
    std::vector<std::string> out;
    for (const std::string& line : log.lines)
        if (line.rfind("Open window on:", 0) != 0 && line.rfind("First render time:", 0) != 0)
            out.push_back(line);
    return out;
}

// An instance of the product with its editor, its main window open; the
// windows its buttons open are opened the same way, by "popup-toggle" on the
// main window with the window's template and arguments.
struct Windows {
    explicit Windows(double scale = 1.0, bool withInput = false, bool stereo = false)
        : editor(product.wrapper->rootObject, scale, withInput)
    {
        error = product.error + editor.error;
        if (stereo)
            product.arrangeStereo();
        // Audio running, so the interface client knows the channels.
        product.start(48000.0, 2);
        editor.pump();
        main = findIn<CView>(editor, "ui.main-window");
        if (!main) {
            error += "no main window";
            return;
        }
        // What the main window's root carries for the windows it opens: the
        // id their stored positions are keyed under, and the error window.
        error += daxtest::takeText(main->setAttribute("window-position-id", "plugin", true));
        error += daxtest::takeText(main->setAttribute("win-error-message-tag", "ui:win-error-message", true));
    }
    CView* open(const char* tag, const std::vector<std::pair<const char*, const char*>>& args = {})
    {
        CAttrMap map;
        attrMapFindOrInsertCStr(map, "popup-tag").setFromText(CString(tag));
        for (const auto& [name, value] : args)
            attrMapFindOrInsertCStr(map, name).setFromText(CString(value));
        error += daxtest::takeText(main->runEventWithArgs(CString("popup-toggle"), map));
        editor.pump();
        return window(tag);
    }
    // The open window of a template, null when it is closed.
    CView* window(const char* tag)
    {
        CStringMap::Node* entry = main->popupWindows.find(CString(tag));
        CObject* renderer = entry ? editor.root->findObject(entry->value) : nullptr;
        return renderer ? dynamic_cast<CView*>(renderer->parent) : nullptr;
    }
    // A window opened and shown for a few frames, as a user finds it.
    CView* openShown(const char* tag)
    {
        CView* root = open(tag);
        for (int i = 0; root && i < 3; ++i) {
            editor.pump(2);
            error += frame(root);
        }
        return root;
    }
    // One frame of a window, drawn on this thread.
    std::string frame(CView* root) { return producttest::frameOf(editor, root); }
    Product product;
    ProductEditor editor;
    CView* main = nullptr;
    std::string error;
};

struct WindowCase {
    const char* tag;
    std::vector<std::pair<const char*, const char*>> args;
    const char* positionId;
    const char* png;
    uint64_t hash1;
    uint64_t hash2;
};

const std::vector<WindowCase>& windowCases()
{
    static const std::vector<WindowCase> cases = {
        {"ui:win-settings", {}, "settings", "WinSettings", 8595686906817905485u, 4982429392535324167u},
        {"ui:uicolor-editor", {}, "uicolor-editor", "WinColorEditor", 16190778911068144895u, 13794106705876892001u},
        {"ui:win-global-settings", {}, "global-settings", "WinGlobalSettings", 17440704045916987422u,
            16975558957504728954u},
        {"ui:win-change-log", {}, "whatsnew", "WinChangeLog", 8760939474039262446u, 10488061880139982450u},
        {"ui:win-routing", {}, "routing", "WinRouting", 8426604377049613801u, 2468450323443367725u},
        {"ui:win-channel-labels", {}, "chanlabels", "WinChannelLabels", 2257986110217984901u, 8613113828974732957u},
        {"ui:win-group-names", {}, "groupnames", "WinGroupNames", 6285961124733993799u, 9477594562349386454u},
        {"ui:win-message", {{"title", "Bank saved"}, {"title-message", "The bank was saved as Session 2."}}, "",
            "WinMessage", 14590728569381052977u, 8305484842680275450u},
        {"ui:win-error-message",
            {{"title", "Error"}, {"title-message", "The preset file is damaged."},
                {"is-copy-to-clipboard-hidden", "false"}, {"owner-window", "ui.main-window"}},
            "", "WinErrorMessage", 13888503087707667472u, 10590468224036640009u},
        // The question the preset managers ask before a change that cannot
        // be taken back, and the managers themselves.
        {"ui:win-confirm",
            {{"title", "Delete preset?"}, {"title-message", "Are you sure you want to delete selected preset?"},
                {"title-confirm", "Delete"}, {"confirm-event", "preset-delete"}},
            "", "WinConfirm", 12712514343567184579u, 12531682045761816350u},
        {"ui:preset-manager-main", {}, "preset-manager", "PresetManagerMain", 3818791728806365868u,
            8354999261871793196u},
        {"ui:preset-manager-routing", {}, "", "PresetManagerRouting", 9214473025667114278u, 11567482971961856118u},
        {"ui:preset-manager-colors",
            {{"param-registry", "plugin.param-registry-uicolor"}, {"store-name", "uicolor-presets"}}, "",
            "PresetManagerColors", 9992872499918939918u, 7687203398188464944u},
    };
    return cases;
}

// Each window at each scale is a test of its own: every one makes a product
// and its editor, and a run split into shards spreads them.
class ProductWindowPicture : public ::testing::TestWithParam<std::tuple<double, size_t>> {};

TEST_P(ProductWindowPicture, EachOpensFromItsTemplateQuietlyAndIsPictured)
{
    const auto [scale, index] = GetParam();
    const WindowCase& c = windowCases()[index];
    Windows t(scale);
    ASSERT_EQ(t.error, "");
    // The preset manager opens on the bank and preset chosen last, which
    // tests before this one may have left: the first ones.
    saveAppDataString(appDataLocal(), CString("preset-manager-selection"), CString("0 0"), nullptr);
    daxtest::LogCapture log;
    CView* root = t.open(c.tag, c.args);
    EXPECT_EQ(t.error, "");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(daxtest::str(root->getAttrString("window-position-id")), c.positionId);
    EXPECT_EQ(t.frame(root), "");
    EXPECT_EQ(faults(log), std::vector<std::string>());
    platform::HeadlessSurface* surface = surfaceOf(root);
    ASSERT_NE(surface, nullptr);
    const std::string png = std::string(c.png) + (scale == 1.0 ? "-1" : "-2") + ".png";
    daxtest::writePng(*surface, png.c_str());
    EXPECT_EQ(surface->hashRGB(), scale == 1.0 ? c.hash1 : c.hash2) << png;
}

INSTANTIATE_TEST_SUITE_P(ProductWindows, ProductWindowPicture,
    ::testing::Combine(::testing::Values(1.0, 2.0), ::testing::Range(size_t(0), windowCases().size())),
    [](const ::testing::TestParamInfo<std::tuple<double, size_t>>& info) {
        return std::string(windowCases()[std::get<1>(info.param)].png) +
            (std::get<0>(info.param) == 1.0 ? "_1" : "_2");
    });

// Each button of the preset managers' rows holds its title inside it, clear
// of its edges, and the buttons of a row stand apart: no two titles read as
// one, whichever of them are greyed. At scale 1 and 2.
TEST(ProductWindows, ThePresetManagersButtonTitlesStandApart)
{
    for (const double scale : {1.0, 2.0}) {
        for (const size_t index : {size_t(10), size_t(11), size_t(12)}) {
            const WindowCase& c = windowCases()[index];
            SCOPED_TRACE(std::string(c.tag) + (scale == 1.0 ? " at 1" : " at 2"));
            Windows t(scale);
            ASSERT_EQ(t.error, "");
            CView* manager = t.open(c.tag, c.args);
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(t.frame(manager), "");
            const double margin = 3.0 * scale, gap = 2.0 * scale;
            int32_t titles = 0;
            for (const char* row : {".c.banks.buttons", ".c.presets.buttons"}) {
                CObject* buttons = manager->findObject(CString(row));
                if (!buttons)
                    continue;
                double lastRight = -1.0;
                for (CObject* child : buttons->children) {
                    auto* button = dynamic_cast<CView*>(child);
                    auto* title = dynamic_cast<CCaption*>(child->findObject(CString(".title")));
                    if (!button || !title || !button->isEffectivelyShown())
                        continue;
                    ++titles;
                    EXPECT_EQ(button->area->scale(), scale);
                    const std::string name = daxtest::str(title->getAttrString("title"));
                    const ViewRect& body = button->area->areaRect;
                    const CCaptionTextRun& run = title->textRun;
                    const double left =
                        run.boxX + (run.alignH == 0 ? std::max(0.0, (run.boxWidth - run.textWidth) * 0.5) : 0.0);
                    EXPECT_GE(left, body.x + margin) << name;
                    EXPECT_LE(left + run.textWidth, body.x + body.width - margin) << name;
                    if (lastRight >= 0.0) {
                        EXPECT_GE(body.x, lastRight + gap) << name << " against the button before it";
                    }
                    lastRight = body.x + body.width;
                }
            }
            EXPECT_GE(titles, 4);
        }
    }
}

// A selector's button by its title, as the user sees it.
CView* buttonTitled(CSelector* selector, const char* title)
{
    for (int32_t i = 0; selector && i < selector->buttons.count; ++i)
        if (daxtest::str(selector->buttons[i]->getAttrString("title")) == title)
            return selector->buttons[i];
    return nullptr;
}

TEST(ProductWindows, TheSettingsChangeTheFrameRateTheOversamplingLevelAndTheScale)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    CView* settings = t.open("ui:win-settings");
    ASSERT_NE(settings, nullptr);
    const std::string at = daxtest::str(settings->getFullName());
    auto* fps = findIn<CSelector>(t.editor, at + ".fps.selector");
    auto* os = findIn<CSelector>(t.editor, at + ".oversampling.selector");
    ASSERT_NE(fps, nullptr);
    ASSERT_NE(os, nullptr);
    // The stored defaults shown: 40 frames per second, 4X.
    const std::string fpsBefore = sharedValue(t.editor, "ui.global-data.frames-per-second");
    EXPECT_EQ(buttonTitled(fps, fpsBefore.c_str()), fps->buttons[fps->activeIndex]);
    // The user picks 60: the shared item, the global settings and every
    // renderer and timer that follows it change.
    ASSERT_NE(buttonTitled(fps, "60"), nullptr);
    EXPECT_EQ(click(t.editor, buttonTitled(fps, "60")), "");
    EXPECT_EQ(sharedValue(t.editor, "ui.global-data.frames-per-second"), "60");
    EXPECT_EQ(findIn<CGlobalSettings>(t.editor, "ui.global-settings")->framesPerSecond, 60);
    EXPECT_EQ(settings->findObject(CString(".window-renderer.render-timer"))->getAttrInt("fps"), 60);
    EXPECT_EQ(findIn<CObject>(t.editor, "ui.viz-exchange")->getAttrInt("fps"), 60);
    EXPECT_EQ(fps->activeIndex, 4);
    // Oversampling: the buttons 1X to 8X store -1 to 2 in the group item the
    // wrapper reads.
    const std::vector<std::pair<const char*, const char*>> levels = {{"1X", "-1"}, {"8X", "2"}, {"4X", "1"}};
    for (const auto& [title, stored] : levels) {
        ASSERT_NE(buttonTitled(os, title), nullptr) << title;
        EXPECT_EQ(click(t.editor, buttonTitled(os, title)), "");
        EXPECT_EQ(sharedValue(t.editor, "ui.local-data.oversampling-level"), stored) << title;
        CString group;
        loadAppDataString(group, appDataGroup(), "oversampling-level", "?");
        EXPECT_EQ(daxtest::str(group), stored) << title;
    }
    // The interface size: the pick from the drop-down is stored with four
    // decimals and the button shows it.
    CObject* scale = settings->findObject(CString(".ui-scale.ui-scale-selector2"));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(daxtest::str(scale->findObject(CString(".button"))->getAttrString("title")), "100%");
    CAttrMap pick;
    attrMapFindOrInsertCStr(pick, "index").setInt(4);
    attrMapFindOrInsertCStr(pick, "text").setFromText(CString("125%;1.25"));
    EXPECT_EQ(
        daxtest::takeText(scale->findObject(CString(".button"))->runEventWithArgs(CString("popup-result"), pick)), "");
    t.editor.pump();
    EXPECT_EQ(sharedValue(t.editor, "ui.local-data.ui-scale"), "1.2500");
    EXPECT_EQ(daxtest::str(scale->findObject(CString(".button"))->getAttrString("title")), "125%");
    EXPECT_EQ(scale->findObject(CString(".button"))->getAttrInt("selected-item"), 4);
    // Put back for the tests after this one.
    EXPECT_EQ(click(t.editor, buttonTitled(fps, fpsBefore.c_str())), "");
    attrMapFindOrInsertCStr(pick, "text").setFromText(CString("100%;1.0"));
    EXPECT_EQ(
        daxtest::takeText(scale->findObject(CString(".button"))->runEventWithArgs(CString("popup-result"), pick)), "");
    t.editor.pump();
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// The relative luminance of an sRGB pixel (red | green << 8 | blue << 16),
// and the contrast ratio of two.
double luminance(uint32_t rgb)
{
    auto linear = [](uint32_t byte) {
        const double c = double(byte & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb >> 16);
}

double contrastRatio(uint32_t a, uint32_t b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A button's body as drawn: the pixel in its left margin, half way down.
uint32_t bodyPixel(CView* root, CView* button)
{
    const ViewRect& r = button->area->areaRect;
    const double scale = button->area->scale();
    return surfaceOf(root)->rgbAt(int32_t(r.x + 3.0 * scale), int32_t(r.y + r.height / 2));
}

// The chosen frame rate and oversampling stand out from the other choices by
// 3:1 at least in every colour scheme the product installs, and the chosen
// one's title reads on it by 4.5:1 at least. The same button is compared
// with itself chosen and not, so the window's light, which falls unevenly,
// counts alike.
TEST(ProductWindows, TheChosenSettingStandsOutInEveryColourScheme)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    auto* schemes = findIn<CQuickPresetSelector>(t.editor, "ui.main-window.preset-panel.row-windows.color-scheme");
    ASSERT_NE(schemes, nullptr);
    ASSERT_GE(schemes->sharedNames.count(), 15) << "the schemes of ColorSchemes.txt";
    CView* settings = t.openShown("ui:win-settings");
    ASSERT_NE(settings, nullptr);
    const std::string at = daxtest::str(settings->getFullName());
    auto pick = [&](int32_t index) {
        CAttrMap args;
        attrMapFindOrInsertCStr(args, "index").setInt(index);
        attrMapFindOrInsertCStr(args, "selected-list").setFromText(CString("preset-list"));
        attrMapFindOrInsertCStr(args, "selected-index").setInt(index);
        EXPECT_EQ(daxtest::takeText(schemes->runEventWithArgs(CString("popup-result"), args)), "");
        t.editor.pump();
    };
    for (int32_t scheme = 0; scheme < schemes->sharedNames.count(); ++scheme) {
        pick(scheme);
        const std::string name = daxtest::str(schemes->sharedNames[scheme]);
        SCOPED_TRACE(name);
        ASSERT_EQ(daxtest::str(schemes->getAttrString("title")), name);
        for (const char* row : {".fps.selector", ".oversampling.selector"}) {
            SCOPED_TRACE(row);
            auto* selector = findIn<CSelector>(t.editor, at + row);
            ASSERT_NE(selector, nullptr);
            const int32_t chosen = selector->activeIndex;
            ASSERT_GE(chosen, 0);
            CView* other = selector->buttons[chosen == 0 ? 1 : 0];
            EXPECT_EQ(t.frame(settings), "");
            const uint32_t plain = bodyPixel(settings, other);
            EXPECT_EQ(click(t.editor, other), "");
            EXPECT_EQ(t.frame(settings), "");
            ASSERT_TRUE(other->isStateActive(CString("active")));
            const uint32_t lit = bodyPixel(settings, other);
            EXPECT_GE(contrastRatio(lit, plain), 3.0) << std::hex << lit << " against " << plain;
            // The title as its caption draws it, over the lit body.
            auto* title = dynamic_cast<CView*>(other->findObject(CString(".caption")));
            ASSERT_TRUE(title && title->colorTable);
            const CColor* text = title->colorTable->getSlotColor(0);
            ASSERT_TRUE(text && text->entries());
            const uint8_t* top = text->entries() + 4 * (CColor::kEntryCount - 1);
            const uint32_t ink = top[0] | uint32_t(top[1]) << 8 | uint32_t(top[2]) << 16;
            EXPECT_GE(contrastRatio(ink, lit), 4.5) << std::hex << ink << " on " << lit;
            // The choice back as it was.
            EXPECT_EQ(click(t.editor, selector->buttons[chosen]), "");
            EXPECT_EQ(selector->activeIndex, chosen);
        }
        if (scheme == 3) {
            if (platform::HeadlessSurface* surface = surfaceOf(settings))
                daxtest::writePng(*surface, "WinSettings-Ocean-1.png");
        }
    }
    pick(0);
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// The automatic oversampling a user picks in the settings window is the
// mode the instance takes at the base rates (44.1 and 48 kHz); at twice
// those rates it takes one step less, the same working rate, and never less
// than 1X.
TEST(ProductWindows, TheAutoOversamplingPickedIsTheModeTheInstanceRuns)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    CView* settings = t.open("ui:win-settings");
    ASSERT_NE(settings, nullptr);
    auto* os = findIn<CSelector>(t.editor, daxtest::str(settings->getFullName()) + ".oversampling.selector");
    ASSERT_NE(os, nullptr);
    CAudioWrapper& w = *t.product.wrapper;
    w.forceAutoOversampling = false;
    struct Case {
        const char* title;
        int32_t atBaseRates, atDoubleRates; // 0 = 1X .. 3 = 8X
    };
    const Case cases[] = {{"1X", 0, 0}, {"2X", 1, 0}, {"4X", 2, 1}, {"8X", 3, 2}};
    const std::string before = sharedValue(t.editor, "ui.local-data.oversampling-level");
    ASSERT_GE(os->activeIndex, 0);
    ASSERT_LT(os->activeIndex, 4);
    const std::string litBefore = cases[os->activeIndex].title;
    for (const Case& c : cases) {
        ASSERT_NE(buttonTitled(os, c.title), nullptr) << c.title;
        EXPECT_EQ(click(t.editor, buttonTitled(os, c.title)), "");
        // As a host sets the instance up for an offline render at each rate.
        for (double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
            w.setOffline(false);
            w.setSampleRate(rate);
            w.refreshOversamplingSettings();
            w.setOffline(true);
            EXPECT_EQ(w.currentOversamplingMode, rate < 72000.0 ? c.atBaseRates : c.atDoubleRates)
                << c.title << " at " << rate;
        }
    }
    // The choice goes back to what it was (later tests of the process
    // picture the window): its button clicked again, which stores it as a
    // user's click does.
    EXPECT_EQ(click(t.editor, buttonTitled(os, litBefore.c_str())), "");
    EXPECT_EQ(sharedValue(t.editor, "ui.local-data.oversampling-level"), before);
    t.editor.pump();
    w.setOffline(false);
}

// The interface size's drop-down: a press opens its list and the next press
// on the button closes it again; a pick from the list sets the scale.
TEST(ProductWindows, TheScaleDropDownOpensOnAPressAndClosesOnTheNext)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    CView* settings = t.open("ui:win-settings");
    ASSERT_NE(settings, nullptr);
    auto* button = dynamic_cast<CView*>(settings->findObject(CString(".ui-scale.ui-scale-selector2.button")));
    ASSERT_NE(button, nullptr);
    auto press = [&] {
        EXPECT_EQ(send(button, "mouse-press", 3, 3) + send(button, "mouse-release", 3, 3), "");
        t.editor.pump();
        return producttest::openedWindow(t.editor, button);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CView* popup = press();
        ASSERT_NE(popup, nullptr) << "the first press opens the list";
        EXPECT_TRUE(button->getAttrBool("is-active"));
        EXPECT_EQ(press(), nullptr) << "the next press closes it";
        EXPECT_FALSE(button->getAttrBool("is-active"));
    }
    CTextView* list = producttest::pressForList(t.editor, button);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(producttest::clickParagraph(t.editor, list, 5), "");
    EXPECT_EQ(sharedValue(t.editor, "ui.local-data.ui-scale"), "1.5000");
    EXPECT_EQ(daxtest::str(button->getAttrString("title")), "150%");
    EXPECT_EQ(producttest::openedWindow(t.editor, button), nullptr);
    // Put back for the tests after this one.
    list = producttest::pressForList(t.editor, button);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(producttest::clickParagraph(t.editor, list, 2), "");
    EXPECT_EQ(sharedValue(t.editor, "ui.local-data.ui-scale"), "1.0000");
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// "Check for Varnelle update" in the settings window, clicked as a user
// clicks it, through the desktop's own launcher: without xdg-open, or with
// one that fails, the message window says why and gives the address, and the
// date of the last check stays as it was, shown and stored; with one that
// opens the page, the date becomes the day's.
TEST(ProductWindows, TheUpdateCheckSaysWhyNoPageOpenedAndKeepsTheDate)
{
    const std::string address =
        "https://www.daxmoor.example/productversioncheck/varnelle/?version=1.6&eref=Varnelle";
    const std::string byHand = ". You can open it in your web browser yourself: " + address;
    struct Case {
        const char* name;
        bool hasXdgOpen;
        int exitStatus;
        std::string message; // empty: the page opened
    };
    const Case cases[] = {
        {"no xdg-open", false, 0,
            "The web page could not be opened: no program to open web pages was found (xdg-open is missing)" + byHand},
        {"xdg-open finds no browser", true, 3,
            "The web page could not be opened: xdg-open found no program to open web pages" + byHand},
        {"xdg-open fails", true, 4, "The web page could not be opened: xdg-open could not open it (exit status 4)" + byHand},
        {"xdg-open opens the page", true, 0, ""},
    };
    const CString item("last-check-date");
    // The day in UTC, no date stored and the system's clock again when the
    // test ends, however it ends.
    struct DayOfCheck {
        DayOfCheck()
        {
            if (const char* zone = std::getenv("TZ"))
                zoneBefore = zone;
            setenv("TZ", "UTC", 1);
            tzset();
            CLastCheckDate::clock = [] { return std::time_t(1709632800); }; // 2024-03-05 10:00 UTC
        }
        ~DayOfCheck()
        {
            saveAppDataString(appDataLocal(), CString("last-check-date"), CString(), nullptr);
            CLastCheckDate::clock = [] { return std::time(nullptr); };
            if (zoneBefore)
                setenv("TZ", zoneBefore->c_str(), 1);
            else
                unsetenv("TZ");
            tzset();
        }
        std::optional<std::string> zoneBefore;
    } day;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveAppDataString(appDataLocal(), item, CString("Jan 2, 2023"), nullptr);
        Windows t(1.0, true);
        ASSERT_EQ(t.error, "");
        CView* settings = t.openShown("ui:win-settings");
        ASSERT_NE(settings, nullptr);
        auto* button = dynamic_cast<CView*>(settings->findObject(CString(".update.check-update")));
        auto* date = dynamic_cast<CLastCheckDate*>(settings->findObject(CString(".update.last-check-date")));
        ASSERT_TRUE(button && date);
        ASSERT_EQ(daxtest::str(date->getAttrString("title")), "(last checked on Jan 2, 2023)");

        std::optional<daxtest::StandInPrograms> programs;
        if (c.hasXdgOpen) {
            programs.emplace(std::initializer_list<const char*>{"xdg-open"}, false);
            programs->answer("xdg-open", "", c.exitStatus);
        } else {
            programs.emplace(std::initializer_list<const char*>{}, false);
        }
        platform::DesktopRunner runner;
        // Each stand-in ends at once: its status decides, however slow the machine.
        runner.addressProgramGrace = std::chrono::hours(1);
        platform::setDesktop(&runner);
        daxtest::LogCapture log;
        producttest::ViewPointer pointer {t.editor, button};
        pointer.move(12, 10);
        pointer.press(12, 10);
        pointer.release(12, 10);
        t.editor.pump();
        runner.waitIdle();
        t.editor.pump();
        platform::setDesktop(&t.editor.desktop);
        if (c.hasXdgOpen) {
            ASSERT_EQ(programs->calls("xdg-open"), 1);
            EXPECT_EQ(programs->args("xdg-open"), std::vector<std::string>{address});
        }

        CString stored;
        loadAppDataString(stored, appDataLocal(), item, CString());
        CView* message = t.window("ui:win-error-message");
        if (c.message.empty()) {
            EXPECT_EQ(message, nullptr);
            EXPECT_EQ(daxtest::str(date->getAttrString("title")), "(last checked on Mar 5, 2024)");
            EXPECT_EQ(daxtest::str(stored), "Mar 5, 2024");
            EXPECT_EQ(faults(log), std::vector<std::string>());
            continue;
        }
        EXPECT_EQ(daxtest::str(date->getAttrString("title")), "(last checked on Jan 2, 2023)");
        EXPECT_EQ(daxtest::str(stored), "Jan 2, 2023");
        EXPECT_NE(message, nullptr) << "no message window";
        if (!message)
            continue;
        EXPECT_EQ(daxtest::str(message->getAttrString("title-message")), c.message);
        EXPECT_EQ(t.frame(message), "");
        if (!c.hasXdgOpen) {
            if (platform::HeadlessSurface* surface = surfaceOf(message))
                daxtest::writePng(*surface, "UpdateCheckMessage-1.png");
        }
        // Its close button, clicked, takes it away.
        auto* close = dynamic_cast<CView*>(message->findObject(CString(".buttons.close")));
        ASSERT_NE(close, nullptr);
        producttest::ViewPointer closer {t.editor, close};
        closer.move(10, 8);
        closer.press(10, 8);
        closer.release(10, 8);
        t.editor.pump();
        EXPECT_EQ(t.window("ui:win-error-message"), nullptr);
    }
}

TEST(ProductWindows, EveryWindowsTimersFollowTheFrameRate)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    const char* const fps = "ui.global-data.frames-per-second";
    const std::string before = sharedValue(t.editor, fps);
    ASSERT_EQ(setSharedValue(t.editor, fps, "72"), "");
    t.editor.pump();
    // Each window the editor opens, as the main window opens it: every
    // timer its renderer holds ticks at the chosen rate.
    std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> windows;
    for (const WindowCase& c : windowCases())
        windows.emplace_back(c.tag, c.args);
    windows.push_back({"ui:virtual-keyboard", {{"is-local-popup", "1"}}});
    windows.push_back({"ui:progress-bar", {}});
    windows.push_back({"ui:window-app-popup-list",
        {{"popup-text-source", "ui.main-window.preset-panel.row-windows.oversampling-list"}, {"is-local-popup", "1"}}});
    for (const auto& [tag, args] : windows) {
        SCOPED_TRACE(tag);
        CView* root = t.open(tag, args);
        // A local pop-up is the main window's own, not one of its windows.
        if (!root)
            root = producttest::openedWindow(t.editor, t.main);
        ASSERT_NE(root, nullptr);
        CObject* renderer = root->findObject(CString(".window-renderer"));
        ASSERT_NE(renderer, nullptr);
        int32_t timers = 0;
        for (const char* name : {".render-timer", ".deactivate-timer", ".auto-click-timer", ".popup-position-timer"})
            if (CObject* timer = renderer->findObject(CString(name))) {
                ++timers;
                EXPECT_EQ(timer->getAttrInt("fps"), 72) << name;
            }
        EXPECT_GE(timers, 1);
        EXPECT_EQ(daxtest::takeText(root->runEvent(CString("close-window"))), "");
        t.editor.pump();
    }
    ASSERT_EQ(setSharedValue(t.editor, fps, before.c_str()), "");
    t.editor.pump();
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// A message longer than the error window may be high: the message stops at
// 600 points and scrolls, the wheel over it reaching its last line.
TEST(ProductWindows, ALongErrorMessageScrollsInItsWindow)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    std::string message;
    for (int i = 1; i <= 80; ++i)
        message += "Line " + std::to_string(i) + (i < 80 ? "[BR]" : "");
    CView* root = t.open("ui:win-error-message",
        {{"title", "Error"}, {"title-message", message.c_str()}, {"owner-window", "ui.main-window"}});
    ASSERT_NE(root, nullptr);
    // The first frame measures the message, the next lays the window out.
    EXPECT_EQ(t.frame(root), "");
    t.editor.pump();
    EXPECT_EQ(t.frame(root), "");
    auto* text = dynamic_cast<CView*>(root->findObject(CString(".message")));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(root->findObject(CString(".message.scroller-v.bar")), nullptr);
    EXPECT_EQ(text->area->areaRect.width / text->area->scale(), 800.0 - 22.0) << "beside its bar";
    const double ratio = text->area->cell(kCellRatioY);
    EXPECT_LT(ratio, 1.0) << "80 lines do not fit";
    EXPECT_EQ(text->area->areaRect.height * ratio / text->area->scale(), 600.0) << "the part shown";
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(send(text, "mouse-wheel", 50, 100, -1.0), "");
    t.editor.pump();
    EXPECT_EQ(t.frame(root), "");
    EXPECT_NEAR(text->area->cell(kCellOffsetY) + ratio, 1.0, 1e-6) << "the last line is shown";
    if (platform::HeadlessSurface* surface = surfaceOf(root))
        daxtest::writePng(*surface, "WinErrorMessage-long-1.png");
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// A window manager frames the windows of their own (a title bar of 20
// points). A tool window whose stored place is the screen's corner, where
// such a frame once had its title bar above the screen, opens with its whole
// frame on the screen, so that its title bar can be taken again; one with no
// place stored opens with its frame below the main window's bottom edge, its
// base position.
TEST(ProductWindows, AToolWindowsFrameOpensOnTheScreenAndBelowItsOpener)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    t.editor.windows.decoration = {1, 20, 1, 1};
    auto* mainRenderer = dynamic_cast<CWindowRenderer*>(t.main->findObject(CString(".window-renderer")));
    ASSERT_NE(mainRenderer, nullptr);
    const platform::PointRect main = mainRenderer->platformWindow()->contentRect();
    const CString key("winpos-plugin-settings");
    const std::string corner = std::to_string(-std::lround(main.x)) + " " + std::to_string(-std::lround(main.y));
    const struct {
        const char* what;
        std::string stored;
        double frameX, frameY;
    } cases[] = {
        {"stored in the corner", corner, 0, 0},
        {"no place stored", "", main.x, main.y + main.height},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        saveAppDataString(appDataLocal(), key, CString(c.stored.c_str()), nullptr);
        CView* settings = t.open("ui:win-settings");
        ASSERT_NE(settings, nullptr);
        auto* renderer = dynamic_cast<CWindowRenderer*>(settings->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        const platform::PointRect frame = renderer->platformWindow()->frame();
        const platform::PointRect content = renderer->platformWindow()->contentRect();
        EXPECT_EQ(frame.x, c.frameX);
        EXPECT_EQ(frame.y, c.frameY);
        EXPECT_EQ(content.x, frame.x + 1);
        EXPECT_EQ(content.y, frame.y + 20);
        ASSERT_EQ(t.open("ui:win-settings"), nullptr) << "closed by its toggle";
    }
    saveAppDataString(appDataLocal(), key, CString(), nullptr);
}

// A click as the pointer gives it, at (x, y) of a view.
void clickByPointer(ProductEditor& e, CView* view, double x, double y)
{
    producttest::ViewPointer pointer {e, view};
    pointer.move(x, y);
    pointer.press(x, y);
    pointer.release(x, y);
    e.pump();
}

// The interface size picked in the settings window as a user picks it: a
// click on its drop-down button, then on a row of the list it opens (0 is
// 80 %, 2 100 %, 4 125 %, 5 150 %; not the size shown, which leaves the list
// open); the window drawn after it.
void pickScale(Windows& t, CView* settings, int32_t row)
{
    auto* button = dynamic_cast<CView*>(settings->findObject(CString(".ui-scale.ui-scale-selector2.button")));
    ASSERT_TRUE(button && button->area);
    clickByPointer(t.editor, button, button->area->areaRect.width / 2, button->area->areaRect.height / 2);
    EXPECT_EQ(t.editor.frame(), "");
    CView* popup = producttest::openedWindow(t.editor, button);
    auto* list = popup ? dynamic_cast<CTextView*>(popup->findObject(CString(".list"))) : nullptr;
    ASSERT_NE(list, nullptr) << "the scale list";
    list->wrapper->updateLayout();
    const CTextLine* line = list->wrapper->paragraphAt(row).lines[0];
    clickByPointer(t.editor, list, 5, line->startY + line->height / 2);
    EXPECT_EQ(producttest::openedWindow(t.editor, button), nullptr) << "the list closed";
    for (int i = 0; i < 3; ++i) {
        t.editor.pump(2);
        t.error += t.frame(settings);
    }
}

// The settings window, its frame a window manager's (a title bar of 20
// points), moved by the user until its frame ends 10 points inside the
// screen's right and bottom edges; then the interface size picked in it.
// The window grows with the scale and keeps its whole frame on the screen,
// its close box and title bar too, as a window just opened does: from 100 %
// to 125 % and 150 %, from 80 % to 125 %, whether or not window places are
// stored.
TEST(ProductWindows, ASettingsWindowThatGrowsWithTheScaleStaysWholeOnTheScreen)
{
    Windows t(1.0, /*withInput=*/true);
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    t.editor.windows.decoration = {1, 20, 1, 1};
    const platform::PointRect screen = t.editor.windows.screenList.at(0).visibleFrame;
    const struct {
        int32_t fromRow, toRow;
        double grows;
        bool storesPlaces;
    } cases[] = {
        {2, 4, 1.25, true},
        {4, 5, 1.5 / 1.25, true},
        {0, 4, 1.25 / 0.8, true},
        {2, 5, 1.5, false},
    };
    CView* settings = t.open("ui:win-settings");
    ASSERT_NE(settings, nullptr);
    auto* renderer = dynamic_cast<CWindowRenderer*>(settings->findObject(CString(".window-renderer")));
    ASSERT_NE(renderer, nullptr);
    auto* window = dynamic_cast<platform::HeadlessWindow*>(renderer->platformWindow());
    ASSERT_NE(window, nullptr);
    const std::string storing = sharedValue(t.editor, "ui.global-data.winpos-store");
    int32_t shown = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromRow) + " to " + std::to_string(c.toRow));
        ASSERT_EQ(setSharedValue(t.editor, "ui.global-data.winpos-store", c.storesPlaces ? "true" : "false"), "");
        if (c.fromRow != shown)
            pickScale(t, settings, c.fromRow);
        const platform::PointRect before = window->frame();
        t.editor.windows.moveBySystem(*window, screen.x + screen.width - before.width - 10 + 1,
            screen.y + screen.height - before.height - 10 + 20);
        t.editor.pump();
        ASSERT_EQ(window->frame().x + window->frame().width, screen.x + screen.width - 10);
        ASSERT_EQ(window->frame().y + window->frame().height, screen.y + screen.height - 10);
        pickScale(t, settings, c.toRow);
        shown = c.toRow;
        const platform::PointRect after = window->frame();
        EXPECT_NEAR(window->contentRect().width, (before.width - 2) * c.grows, 1.0) << "it grew";
        // Moved back only as far as it had to go.
        EXPECT_EQ(after.x + after.width, screen.x + screen.width) << "its close box on the screen";
        EXPECT_EQ(after.y + after.height, screen.y + screen.height);
        EXPECT_GE(after.x, screen.x);
        EXPECT_GE(after.y, screen.y);
    }
    pickScale(t, settings, 2);
    ASSERT_EQ(setSharedValue(t.editor, "ui.global-data.winpos-store", storing.c_str()), "");
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// The host moves the window a pop-up list hangs from: the list, which would
// float where the window was, closes at its next position check.
TEST(ProductWindows, APopUpListClosesWhenTheWindowItHangsFromMoves)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    t.open("ui:window-app-popup-list",
        {{"popup-text-source", "ui.main-window.preset-panel.row-windows.oversampling-list"}, {"is-local-popup", "1"}});
    ASSERT_NE(producttest::openedWindow(t.editor, t.main), nullptr);
    t.editor.pump();
    EXPECT_NE(producttest::openedWindow(t.editor, t.main), nullptr) << "closed while nothing moved";
    auto* renderer = dynamic_cast<CWindowRenderer*>(t.main->findObject(CString(".window-renderer")));
    auto* window = renderer ? dynamic_cast<platform::HeadlessWindow*>(renderer->platformWindow()) : nullptr;
    ASSERT_NE(window, nullptr);
    const platform::PointRect at = window->frame();
    t.editor.windows.moveBySystem(*window, at.x + 40, at.y + 30);
    t.editor.pump();
    EXPECT_EQ(producttest::openedWindow(t.editor, t.main), nullptr);
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// Closing the editor while a pop-up waits for the one before it to close:
// the waiting request goes with the editor, and the window opener's update
// timer, which runs only while a request waits, never reaches a timer group
// the tear-down has already freed. The waits a user meets: two update
// checks a moment apart on a desktop that cannot open pages (the second
// message window waits for the first to close), and a drop-down list asked
// for again while its list is closing. Each is closed at once.
TEST(ProductWindows, ClosingTheEditorWhileAPopUpWaitsDropsTheRequest)
{
    struct Case {
        const char* name;
        std::function<void(Windows&)> makeWait;
    };
    const Case cases[] = {
        {"two update checks, no page opens",
            [](Windows& t) {
                t.editor.desktop.setURLOpenProblem("no program to open web pages was found (xdg-open is missing)");
                auto* opener = findIn<CObject>(t.editor, "ui.main-window.preset-panel.last-check-date.url-opener");
                ASSERT_NE(opener, nullptr);
                EXPECT_EQ(daxtest::takeText(opener->runEvent(CString("open-url"))), "");
                EXPECT_EQ(daxtest::takeText(opener->runEvent(CString("open-url"))), "");
                t.editor.pump(1);
            }},
        {"a drop-down list asked for while it closes",
            [](Windows& t) {
                auto* button =
                    findIn<CView>(t.editor, "ui.main-window.preset-panel.row-windows.oversampling.object0.button");
                ASSERT_NE(button, nullptr);
                producttest::ViewPointer pointer {t.editor, button};
                pointer.move(5, 5);
                pointer.press(5, 5);
                t.editor.pump(1);
                ASSERT_NE(producttest::openedWindow(t.editor, button), nullptr) << "the press opens the list";
                // The list anew, as a view asks for its pop-up again while
                // the one it has is still open: that one closes first.
                CObject* params = button->findObject(CString(".popup-params"));
                ASSERT_NE(params, nullptr);
                CAttrMap args;
                for (const char* name : {"popup-tag", "popup-text-source", "selected-item"})
                    attrMapFindOrInsertCStr(args, name).setFromText(params->getAttrString(name));
                attrMapFindOrInsertCStr(args, "is-popup-toggle-always-create").setBool(true);
                EXPECT_EQ(daxtest::takeText(button->runEventWithArgs(CString("popup-toggle"), args)), "");
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Windows> t(std::in_place, 1.0, true);
        ASSERT_EQ(t->error, "");
        c.makeWait(*t);
        auto* opener = findIn<CWindowOpener>(t->editor, "ui.window-shared-data.window-opener");
        ASSERT_NE(opener, nullptr);
        ASSERT_EQ(opener->requests.size(), 1u) << "a pop-up request waits";
        ASSERT_NE(opener->updateTimer, nullptr);
        daxtest::LogCapture log;
        t.reset();
        EXPECT_EQ(faults(log), std::vector<std::string>());
    }
}

TEST(ProductWindows, ASystemTimerFollowsTheGlobalHighPrecisionSetting)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    // A timer as an update-timer group makes one, from its run-time template.
    CObject* parent = t.editor.root->findObject(CString("ui"));
    ASSERT_NE(parent, nullptr);
    CObject* timer = nullptr;
    ASSERT_EQ(daxtest::takeText(parent->createChild(timer, CString("core:timer"), CString("timer"), true, nullptr,
                  nullptr)),
        "");
    ASSERT_NE(timer, nullptr);
    const char* const precision = "ui.global-data.high-precision-timer";
    EXPECT_FALSE(timer->getAttrBool("is-high-precision"));
    ASSERT_EQ(setSharedValue(t.editor, precision, "true"), "") << "the setting the timers bind";
    EXPECT_TRUE(timer->getAttrBool("is-high-precision"));
    ASSERT_EQ(setSharedValue(t.editor, precision, "false"), "");
    EXPECT_FALSE(timer->getAttrBool("is-high-precision"));
    timer->destroy();
    t.editor.pump();
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

TEST(ProductWindows, TheGlobalSettingsSetThePrecisionsAndTheSwitches)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    auto* global = findIn<CGlobalSettings>(t.editor, "ui.global-settings");
    ASSERT_NE(global, nullptr);
    // The stored defaults reach the readers' factors.
    EXPECT_NEAR(global->dragPrecisionFactorValue, 0.0021867, 1e-6);
    EXPECT_NEAR(global->mouseWheelPrecisionFactorValue, 0.031623, 1e-6);
    EXPECT_NEAR(global->shiftKeyPrecisionFactorValue, 0.25820, 1e-5);
    EXPECT_FALSE(global->tabletMode);
    EXPECT_FALSE(global->showVirtualKeyboard);
    EXPECT_TRUE(global->showKnobLabels);
    CView* window = t.open("ui:win-global-settings");
    ASSERT_NE(window, nullptr);
    // The switches show the stored choices.
    for (const auto& [name, on] :
        std::vector<std::pair<const char*, bool>> {{"tablet-mode", false}, {"show-knob-labels", true},
            {"is-curve-drag-adds-points", true}, {"winpos-store", true}, {"show-virtual-keyboard", false}}) {
        CObject* box = window->findObject(CString((std::string(".") + name + ".button").c_str()));
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ(box->getAttrBool("is-active"), on) << name;
        EXPECT_EQ(dynamic_cast<CView*>(box)->isStateActive(CString("active")), on) << name;
    }
    // Tablet mode ticked and unticked.
    CView* tablet = dynamic_cast<CView*>(window->findObject(CString(".tablet-mode.button")));
    ASSERT_NE(tablet, nullptr);
    EXPECT_EQ(click(t.editor, tablet), "");
    EXPECT_TRUE(global->tabletMode);
    EXPECT_EQ(sharedValue(t.editor, "ui.global-data.tablet-mode"), "true");
    EXPECT_TRUE(tablet->getAttrBool("is-active"));
    EXPECT_EQ(click(t.editor, tablet), "");
    EXPECT_FALSE(global->tabletMode);
    EXPECT_FALSE(tablet->getAttrBool("is-active"));
    // The drag precision slider at its ends: the factors 0.05 and 0.001.
    auto* slider = dynamic_cast<CUIParam*>(window->findObject(CString(".drag-precision.slider.ui-param")));
    ASSERT_NE(slider, nullptr);
    for (const auto& [x, factor] :
        std::vector<std::pair<double, double>> {{0.0, 0.05}, {1.0, 0.001}, {0.8, 0.0021867}}) {
        EXPECT_EQ(daxtest::takeText(slider->setSimpleValue(x)), "");
        t.editor.pump();
        EXPECT_NEAR(global->dragPrecisionFactorValue, factor, 1e-6) << x;
    }
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// Each switch of the global settings is a box with its label beside it: a
// click on the label, as the pointer gives it, works the box.
TEST(ProductWindows, AClickOnASwitchsLabelWorksItsBox)
{
    Windows t(1.0, /*withInput=*/true);
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    CView* window = t.open("ui:win-global-settings");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(t.frame(window), "");
    for (const char* name : {"tablet-mode", "show-virtual-keyboard", "is-mouse-wheel-on-lists", "show-knob-labels",
             "show-preset-selector", "is-curve-drag-adds-points", "winpos-store"}) {
        SCOPED_TRACE(name);
        const std::string row = std::string(".") + name;
        auto* box = dynamic_cast<CView*>(window->findObject(CString((row + ".button").c_str())));
        auto* label = dynamic_cast<CView*>(window->findObject(CString((row + ".caption").c_str())));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(label && label->area);
        const std::string shared = std::string("ui.global-data.") + name;
        const bool on = box->getAttrBool("is-active");
        producttest::ViewPointer pointer {t.editor, label};
        const double x = label->area->areaRect.width / 2, y = label->area->areaRect.height / 2;
        for (int click = 1; click <= 2; ++click) {
            pointer.move(x, y);
            pointer.press(x, y);
            pointer.release(x, y);
            t.editor.pump();
            const bool flipped = click % 2 == 1;
            EXPECT_EQ(box->getAttrBool("is-active"), flipped ? !on : on) << click;
            EXPECT_EQ(box->isStateActive(CString("active")), flipped ? !on : on) << click;
            const std::string stored = sharedValue(t.editor, shared.c_str());
            EXPECT_EQ(stored == "true" || stored == "1", flipped ? !on : on) << click << " " << stored;
        }
    }
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// Every simple slider of the editor takes its parameter's whole range and
// drops its thumb's shadow when the user turns the interface's shadows off.
TEST(ProductWindows, EverySimpleSliderFollowsTheShadowSettingAndItsParametersRange)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    std::vector<CSimpleSlider*> sliders;
    auto collect = [&](CView* root, std::vector<const char*> paths) {
        ASSERT_NE(root, nullptr);
        for (const char* path : paths) {
            auto* slider = dynamic_cast<CSimpleSlider*>(root->findObject(CString(path)));
            EXPECT_NE(slider, nullptr) << path;
            if (slider)
                sliders.push_back(slider);
        }
    };
    collect(t.main, {".preset-panel.row-routing.gain"});
    collect(t.open("ui:win-global-settings"),
        {".drag-precision.slider", ".mouse-wheel-precision.slider", ".shift-key-precision.slider"});
    const std::string picker = ".color-picker.color-editor.color-frame.";
    collect(t.open("ui:uicolor-editor"), {(picker + "contrast-slider.slider").c_str(),
                                             (picker + "opacity-slider.slider").c_str(),
                                             (picker + "brightness-slider.slider").c_str()});
    ASSERT_EQ(sliders.size(), 7u);
    for (CSimpleSlider* slider : sliders) {
        auto* controller = dynamic_cast<CUIParamController*>(slider->findObject(CString(".ui-param-controller")));
        ASSERT_NE(controller, nullptr) << daxtest::str(slider->getFullName());
        EXPECT_TRUE(controller->isMinMaxEnabled) << daxtest::str(slider->getFullName());
        EXPECT_FALSE(controller->isVertical) << daxtest::str(slider->getFullName());
    }
    eachSettingValue(t.editor, "ui.global-data.ui-shadows", {"false", "true"}, [&](const char* value) {
        for (CSimpleSlider* slider : sliders)
            EXPECT_EQ(slider->shadowHidden, std::string(value) == "false")
                << value << " " << daxtest::str(slider->getFullName());
    });
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// Every window is lit like the main window, and the spotlight setting puts
// out the light in each of them and brings it back.
TEST(ProductWindows, EveryWindowsLightFollowsTheSpotlightSetting)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> windows;
    for (const WindowCase& c : windowCases())
        windows.push_back({c.tag, c.args});
    auto lightOf = [](CView* root) {
        return root ? dynamic_cast<CSpotlightBase*>(root->findObject(CString(".overlay-global-light"))) : nullptr;
    };
    ASSERT_NE(lightOf(t.main), nullptr);
    for (const auto& [tag, args] : windows) {
        SCOPED_TRACE(tag);
        CSpotlightBase* light = lightOf(t.open(tag, args));
        ASSERT_NE(light, nullptr);
        eachSettingValue(t.editor, "ui.global-data.ui-spotlight", {"false", "true"}, [&](const char* value) {
            EXPECT_EQ(light->isEffectivelyShown(), std::string(value) == "true") << value;
            EXPECT_EQ(lightOf(t.main)->isEffectivelyShown(), std::string(value) == "true") << value;
        });
    }
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

// The grain over the main window's panels is the textures setting's: shown
// at the style's texture opacity while it is on, gone while it is off (the
// panels are flat), and the window drawn as before once it is on again.
TEST(ProductWindows, ThePanelTexturesFollowTheTexturesSetting)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    std::vector<CPicture*> textures;
    for (const char* panel : {"preset-panel", "envelope-head", "output-meter", "bottom-panel"}) {
        auto* texture = dynamic_cast<CPicture*>(t.main->findObject(CString(".") + panel + ".overlay-texture"));
        ASSERT_NE(texture, nullptr) << panel;
        EXPECT_TRUE(texture->isTilingX && texture->isTilingY) << panel;
        textures.push_back(texture);
    }
    platform::HeadlessSurface* surface = surfaceOf(t.main);
    ASSERT_NE(surface, nullptr);
    uint64_t textured = 0;
    eachSettingValue(t.editor, "ui.global-data.ui-textures", {"true", "false", "true"}, [&](const char* value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(t.frame(t.main), "");
        const bool on = std::string(value) == "true";
        for (CPicture* texture : textures)
            EXPECT_EQ(texture->getAttrDouble("draw-opacity"), on ? 0.75 : 0.0) << daxtest::str(texture->getFullName());
        if (!on)
            EXPECT_NE(surface->hashRGB(), textured);
        else if (textured == 0)
            textured = surface->hashRGB();
        else
            EXPECT_EQ(surface->hashRGB(), textured);
    });
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

TEST(ProductWindows, TheChangeLogListsEachVersionWithItsChanges)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    CView* window = t.open("ui:win-change-log");
    ASSERT_NE(window, nullptr);
    auto* list = dynamic_cast<CTextView*>(window->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->wrapper->paragraphCount(), 2);
    EXPECT_EQ(daxtest::str(list->wrapper->paragraphAt(0).sourceText), "[B]Version 1.6, 16-dec-2026[/B]");
    EXPECT_EQ(daxtest::str(list->wrapper->paragraphAt(1).sourceText)
                  .rfind("[IMG=is.button#DynListCircle:ListItemMarker] ", 0),
        0u);
    // Its close button closes it.
    EXPECT_EQ(click(t.editor, window->findObject(CString(".buttons.close"))), "");
    EXPECT_EQ(t.window("ui:win-change-log"), nullptr);
}

TEST(ProductWindows, TheErrorWindowCopiesItsMessageAndTheMessageWindowCloses)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    // Opened as a failing view of the main window opens it.
    t.main->openErrorPopup(CString("The preset file is damaged."), CString("Error"), true);
    t.editor.pump();
    CView* error = t.window("ui:win-error-message");
    ASSERT_NE(error, nullptr);
    setClipboardText(CString("before"));
    EXPECT_EQ(click(t.editor, error->findObject(CString(".buttons.copy"))), "");
    CString copied;
    getClipboardText(copied);
    EXPECT_EQ(daxtest::str(copied), "The preset file is damaged.");
    EXPECT_EQ(click(t.editor, error->findObject(CString(".buttons.close"))), "");
    EXPECT_EQ(t.window("ui:win-error-message"), nullptr);
    // Without the copy button the message cannot be copied.
    t.main->openErrorPopup(CString("Another failure."), CString("Error"), false);
    t.editor.pump();
    error = t.window("ui:win-error-message");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->findObject(CString(".buttons.copy"))->getAttrBool("is-hidden"));
    // The message window: its button closes it.
    CView* message = t.open("ui:win-message", {{"title", "Bank saved"}, {"title-message", "Saved."}});
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(click(t.editor, message->findObject(CString(".buttons.close"))), "");
    EXPECT_EQ(t.window("ui:win-message"), nullptr);
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

TEST(ProductWindows, TheProgressWindowShowsTheWorkAndCloses)
{
    for (double scale : {1.0, 2.0}) {
        Windows t(scale);
        ASSERT_EQ(t.error, "");
        daxtest::LogCapture log;
        CProgressBar* bar = nullptr;
        ASSERT_EQ(
            daxtest::takeText(CProgressBar::open(t.main, bar, CString("Averaging the spectrum"), true, true)), "");
        ASSERT_NE(bar, nullptr);
        bool closed = false;
        bar->closedFlag = &closed;
        EXPECT_EQ(daxtest::takeText(bar->setCurrentCaption(CString("Reading the audio"))), "");
        EXPECT_EQ(daxtest::takeText(bar->setCurrentProgress(0.25)), "");
        EXPECT_EQ(daxtest::takeText(bar->setOverallProgress(0.5)), "");
        EXPECT_FALSE(bar->isCancelled);
        EXPECT_EQ(daxtest::str(bar->findObject(CString(".current.fill"))->getAttrString("width")), "25.0000%");
        EXPECT_EQ(daxtest::str(bar->findObject(CString(".overall.fill"))->getAttrString("width")), "50.0000%");
        EXPECT_EQ(t.frame(bar), "");
        platform::HeadlessSurface* surface = surfaceOf(bar);
        ASSERT_NE(surface, nullptr);
        const std::string png = std::string("WinProgress-") + (scale == 1.0 ? "1" : "2") + ".png";
        daxtest::writePng(*surface, png.c_str());
        EXPECT_EQ(surface->hashRGB(), scale == 1.0 ? 4515516697982588002u : 12774736101644369722u) << png;
        // Its cancel button stops the work; closing tells the owner.
        EXPECT_EQ(click(t.editor, bar->findObject(CString(".buttons.cancel"))), "");
        EXPECT_TRUE(bar->isCancelled);
        EXPECT_EQ(daxtest::takeText(bar->close()), "");
        t.editor.pump();
        EXPECT_TRUE(closed);
        EXPECT_EQ(faults(log), std::vector<std::string>());
    }
}

TEST(ProductWindows, TheRoutingWindowSendsAnInputToAnotherChannel)
{
    Windows t;
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    CView* window = t.open("ui:win-routing");
    ASSERT_NE(window, nullptr);
    auto* inputs = dynamic_cast<CControlArray*>(window->findObject(CString(".inputs")));
    ASSERT_NE(inputs, nullptr);
    ASSERT_GE(inputs->objects.count, 1);
    // The first input feeds channel 1; the channel list's first item is
    // "none".
    EXPECT_EQ(t.product.values("io-params.in-routing")[0], 1.0);
    EXPECT_EQ(daxtest::str(inputs->objects[0]->getAttrString("object-value-title")), "1");
    // The user picks channel 3 from the first input's list: the audio side's
    // routing follows, and so does the button.
    CAttrMap pick;
    attrMapFindOrInsertCStr(pick, "index").setInt(3);
    attrMapFindOrInsertCStr(pick, "text").setFromText(CString("3"));
    EXPECT_EQ(daxtest::takeText(inputs->objects[0]->runEventWithArgs(CString("popup-result"), pick)), "");
    t.editor.pump();
    EXPECT_EQ(t.product.values("io-params.in-routing")[0], 3.0);
    EXPECT_EQ(daxtest::str(inputs->objects[0]->getAttrString("object-value-title")), "3");
    // Put back.
    attrMapFindOrInsertCStr(pick, "index").setInt(1);
    EXPECT_EQ(daxtest::takeText(inputs->objects[0]->runEventWithArgs(CString("popup-result"), pick)), "");
    t.editor.pump();
    EXPECT_EQ(t.product.values("io-params.in-routing")[0], 1.0);
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

TEST(ProductWindows, TheLabelWindowsEditOneNameEach)
{
    struct Case {
        const char* tag;
        const char* array;
        int32_t rows; // at least
        const char* firstName;
    };
    const Case cases[] = {
        {"ui:win-group-names", ".groups", 8, "1"},
        {"ui:win-channel-labels", ".inputs", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Windows t;
        ASSERT_EQ(t.error, "");
        CView* window = t.open(c.tag);
        ASSERT_NE(window, nullptr);
        auto* rows = dynamic_cast<CControlArray*>(window->findObject(CString(c.array)));
        ASSERT_NE(rows, nullptr);
        EXPECT_GE(rows->objects.count, c.rows);
        auto* first = dynamic_cast<CReadOutAlt*>(rows->objects[0]->findObject(CString(".editbox.readout")));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(daxtest::str(first->getAttrString("title")), c.firstName);
        EXPECT_EQ(daxtest::str(rows->objects[0]->findObject(CString(".number"))->getAttrString("title")), "1");
    }
}

// A group name typed in its window, with Ctrl+Z and Ctrl+Shift+Z: text typed
// after an undo is one more step, the next undo goes back over it and a redo
// brings it back (never the text that undo had left).
TEST(ProductWindows, TypingAfterAnUndoInAGroupNameIsUndoneAndRedone)
{
    Windows t(1.0, true);
    ASSERT_EQ(t.error, "");
    CView* window = t.openShown("ui:win-group-names");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(t.error, "");
    auto* rows = dynamic_cast<CControlArray*>(window->findObject(CString(".groups")));
    ASSERT_TRUE(rows && rows->objects.count > 0);
    auto* name = dynamic_cast<CReadOutAlt*>(rows->objects[0]->findObject(CString(".editbox.readout")));
    ASSERT_NE(name, nullptr);
    producttest::ViewPointer pointer {t.editor, name};
    pointer.move(10, 6);
    pointer.press(10, 6);
    pointer.release(10, 6);
    t.editor.pump(1);
    ASSERT_TRUE(name->hasFocus);
    EXPECT_TRUE(pointer.key('a', true));
    pointer.type("hello world");
    EXPECT_EQ(daxtest::str(name->editText), "hello world");
    constexpr int32_t kUndo = 1, kRedo = 2;
    const struct {
        const char* typed; // or, when null, the chord
        int32_t chord;
        const char* text;
    } steps[] = {{nullptr, kUndo, "hello "}, {"abc", 0, "hello abc"}, {nullptr, kUndo, "hello "},
        {nullptr, kRedo, "hello abc"}, {nullptr, kRedo, "hello abc"}};
    for (const auto& s : steps) {
        if (s.typed)
            pointer.type(s.typed);
        else
            EXPECT_TRUE(pointer.key('z', true, s.chord == kRedo));
        EXPECT_EQ(daxtest::str(name->editText), s.text) << (s.typed ? s.typed : s.chord == kUndo ? "undo" : "redo");
    }
}

// The colour list's scroll bar in the colour editor: its thumb dragged past
// the end of the track and back comes back under the pointer, and the list
// scrolls as far as the pointer went.
TEST(ProductWindows, AScrollerThumbDraggedPastTheEndAndBackStaysUnderThePointer)
{
    Windows t(1.0, true);
    ASSERT_EQ(t.error, "");
    CView* window = t.openShown("ui:uicolor-editor");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(t.error, "");
    auto* bar = dynamic_cast<CScrollerBar*>(window->findObject(CString(".color-picker.color-selector.list.scroller-v.bar")));
    ASSERT_NE(bar, nullptr);
    const double length = bar->trackLength();
    ASSERT_GT(length, 100.0);
    ASSERT_LT(bar->ratio, 1.0) << "the list is longer than its frame";
    ASSERT_EQ(bar->offset, 0.0);
    const double* body = bar->partRects[0];
    const double x = body[0] + body[2] / 2, y = body[1] + body[3] / 2;
    producttest::ViewPointer pointer {t.editor, bar};
    pointer.move(x, y);
    pointer.press(x, y);
    // Down past the track's end, then back up to 30 pixels below the start.
    for (const double dy : {100.0, 200.0, length, length + 80.0, 200.0, 30.0})
        pointer.move(x, y + dy);
    EXPECT_NEAR(bar->offset, 30.0 / length, 1e-9);
    pointer.release(x, y + 30.0);
    t.editor.pump(1);
    EXPECT_EQ(t.frame(window), "");
    EXPECT_NEAR(bar->partRects[0][1] + bar->partRects[0][3] / 2, y + 30.0, 1.0) << "the thumb under the pointer";
}

TEST(ProductWindows, AToolWindowKeepsWhereTheUserLeftItInItsStoreAndOpensThereAgain)
{
    struct Case {
        const char* tag;
        const char* key;
        bool global;
    };
    const Case cases[] = {
        {"ui:win-settings", "winpos-plugin-settings", false},
        {"ui:win-global-settings", "winpos-plugin-global-settings", false},
        {"ui:win-change-log", "winpos-plugin-whatsnew", false},
        {"ui:win-routing", "winpos-plugin-routing", false},
        {"ui:win-channel-labels", "winpos-plugin-chanlabels", true},
        {"ui:win-group-names", "winpos-plugin-groupnames", true},
        {"ui:preset-manager-main", "winpos-plugin-preset-manager", false},
        {"ui:uicolor-editor", "winpos-plugin-uicolor-editor", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Windows t;
        ASSERT_EQ(t.error, "");
        saveAppDataString(appDataLocal(), CString(c.key), CString(), nullptr);
        saveAppDataString(appDataGlobal(), CString(c.key), CString(), nullptr);
        CView* window = t.open(c.tag);
        ASSERT_NE(window, nullptr);
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        // The mouse moves in it, then the user closes it.
        auto* native = dynamic_cast<platform::HeadlessWindow*>(renderer->platformWindow());
        ASSERT_NE(native, nullptr);
        const platform::PointRect first = native->contentRect();
        platform::PointerInput move;
        move.x = first.x + 5;
        move.y = first.y + 5;
        platform::deliverPointer(*native, move);
        EXPECT_EQ(daxtest::takeText(window->runEvent(CString("close-window"))), "");
        t.editor.pump();
        EXPECT_EQ(t.window(c.tag), nullptr);
        CString local, global;
        loadAppDataString(local, appDataLocal(), c.key, "");
        loadAppDataString(global, appDataGlobal(), c.key, "");
        const std::string stored = daxtest::str(c.global ? global : local);
        EXPECT_NE(stored, "");
        EXPECT_EQ(daxtest::str(c.global ? local : global), "");
        // Had the user dragged it 23 points left and 170 up, it would have
        // stored that place: opened again, it is there.
        int storedX = 0, storedY = 0;
        ASSERT_EQ(std::sscanf(stored.c_str(), "%d %d", &storedX, &storedY), 2) << stored;
        const std::string moved = std::to_string(storedX - 23) + " " + std::to_string(storedY - 170);
        saveAppDataString(c.global ? appDataGlobal() : appDataLocal(), CString(c.key), CString(moved.c_str()), nullptr);
        window = t.open(c.tag);
        ASSERT_NE(window, nullptr);
        renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        native = renderer ? dynamic_cast<platform::HeadlessWindow*>(renderer->platformWindow()) : nullptr;
        ASSERT_NE(native, nullptr);
        EXPECT_NEAR(native->contentRect().x, first.x - 23, 1.0);
        EXPECT_NEAR(native->contentRect().y, first.y - 170, 1.0);
        EXPECT_EQ(daxtest::takeText(window->runEvent(CString("close-window"))), "");
        t.editor.pump();
        saveAppDataString(c.global ? appDataGlobal() : appDataLocal(), CString(c.key), CString(), nullptr);
    }
}

} // namespace

namespace {

// The pointer over a view of a window with a hint: the window's status line
// shows the hint, and the window's heading keeps its title the whole time,
// also once the pointer is over a part with no hint.
TEST(ProductWindows, AHintShowsInTheStatusLineAndTheHeadingKeepsItsTitle)
{
    struct Case {
        const char* tag; // "" for the main window
        const char* view;
        const char* hint;
        const char* heading; // the heading's path ("" for none) and title
        const char* title;
    };
    const Case cases[] = {
        {"ui:win-global-settings", ".drag-precision.caption", "How finely a drag moves a value.", ".caption",
            "Global Settings"},
        {"ui:win-global-settings", ".winpos-store.button", "Windows open where they were last left.", ".caption",
            "Global Settings"},
        {"ui:win-settings", ".fps.selector.button0",
            "How often the editor redraws and asks for meter data (frames per second).", ".caption", "Settings"},
        {"ui:uicolor-editor", ".color-picker.color-selector", "Color to edit.", "", ""},
        {"", ".preset-panel.row-windows.settings", "Open the settings.", "", ""},
        {"", ".output-meter.ruler-channels", "Channels on the level meter: L, R", "", ""},
        // The line is a caption, which draws no bold or superscript: hints
        // that text views would style show their words without the tags
        // (the selector's channels are numbered in superscript elsewhere).
        {"ui:uicolor-editor", ".color-picker.color-selector.list.scroller-v.bar",
            "Scroller bar. Double-click to switch between 2 states.", "", ""},
        {"", ".preset-panel.row-routing.group-selector",
            "Channel group selector. Channels in the current group: L1, R2", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + c.view);
        Windows t(1.0, true, true);
        ASSERT_EQ(t.error, "");
        daxtest::LogCapture log;
        CView* root = *c.tag ? t.open(c.tag) : t.main;
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(t.frame(root), "");
        auto* view = dynamic_cast<CView*>(root->findObject(CString(c.view)));
        ASSERT_NE(view, nullptr);
        CObject* status = root->findObject(CString(".window-status"));
        ASSERT_NE(status, nullptr);
        CObject* heading = *c.heading ? root->findObject(CString(c.heading)) : nullptr;
        auto headingTitle = [&] { return heading ? daxtest::str(heading->getAttrString("title")) : ""; };
        producttest::ViewPointer pointer {t.editor, view};
        pointer.move(3, 3);
        t.editor.pump();
        EXPECT_EQ(daxtest::str(status->getAttrString("title")), c.hint);
        EXPECT_EQ(headingTitle(), c.title);
        EXPECT_EQ(t.frame(root), "");
        // Then over the heading, or the window's top-left corner.
        producttest::ViewPointer away {t.editor, heading ? dynamic_cast<CView*>(heading) : root};
        away.move(2, 2);
        t.editor.pump();
        EXPECT_NE(daxtest::str(status->getAttrString("title")), c.hint);
        EXPECT_EQ(headingTitle(), c.title);
        EXPECT_EQ(faults(log), std::vector<std::string>());
    }
}

// Every view with a hint in each window that has a status line, its hint put
// up as the pointer puts it there: the line shows the hint whole, or cut
// after a whole word and ended with "...", never wider than the line. At
// scale 1 the settings window's frame-rate hint does not fit.
TEST(ProductWindows, EveryHintInAStatusLineIsShownWholeOrCutAtAWord)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Windows t(scale, false, true);
        ASSERT_EQ(t.error, "");
        daxtest::LogCapture log;
        auto* shared = findIn<CWindowSharedData>(t.editor, "ui.window-shared-data");
        ASSERT_NE(shared, nullptr);
        int32_t cut = 0;
        for (const char* tag : {"", "ui:win-settings", "ui:win-global-settings", "ui:uicolor-editor"}) {
            SCOPED_TRACE(tag);
            CView* root = *tag ? t.open(tag) : t.main;
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(t.frame(root), "");
            auto* status = dynamic_cast<CCaption*>(root->findObject(CString(".window-status")));
            ASSERT_TRUE(status && status->area);
            std::vector<std::pair<std::string, CView*>> hints;
            std::vector<CObject*> pending {root};
            while (!pending.empty()) {
                CObject* o = pending.back();
                pending.pop_back();
                for (CObject* child : o->children)
                    pending.push_back(child);
                auto* view = dynamic_cast<CView*>(o);
                const std::string hint = view ? daxtest::str(view->getAttrString("hint")) : "";
                if (!hint.empty() && view->getWindowRenderer() == root->getWindowRenderer())
                    hints.emplace_back(hint, view);
            }
            EXPECT_GE(hints.size(), 3u);
            for (const auto& [hint, view] : hints) {
                SCOPED_TRACE(hint);
                ASSERT_EQ(daxtest::takeText(shared->updateHintView(view, nullptr)), "");
                EXPECT_EQ(t.frame(root), "");
                ASSERT_EQ(daxtest::str(status->fullTitle()), hint);
                const std::string shown = daxtest::str(status->shownTitle());
                double width = 0.0, height = 0.0;
                status->measureText(width, height, false);
                EXPECT_LE(width, status->area->areaRect.width) << shown;
                if (shown == hint)
                    continue;
                if (cut++ == 0)
                    if (platform::HeadlessSurface* surface = surfaceOf(root))
                        daxtest::writePng(
                            *surface, scale == 1.0 ? "WinSettings-cut-hint-1.png" : "WinSettings-cut-hint-2.png");
                const size_t kept = shown.size() - 3;
                ASSERT_GE(shown.size(), 3u);
                EXPECT_EQ(shown.substr(kept), "...") << shown;
                EXPECT_EQ(hint.substr(0, kept), shown.substr(0, kept)) << shown;
                EXPECT_EQ(hint[kept], ' ') << "cut inside a word: " << shown;
                EXPECT_NE(shown[kept - 1], ' ') << shown;
            }
            if (*tag) {
                EXPECT_EQ(daxtest::takeText(root->runEvent(CString("close-window"))), "");
            }
            t.editor.pump();
        }
        if (scale == 1.0) {
            EXPECT_GT(cut, 0) << "the frame-rate hint is longer than its line";
        }
        EXPECT_EQ(faults(log), std::vector<std::string>());
    }
}

} // namespace

namespace {

// A stereo bus: the routing window's channel list names both channels, each
// with its number.
TEST(ProductWindows, TheRoutingWindowListsEveryChannelOfAStereoBus)
{
    Windows t(1.0, false, true);
    ASSERT_EQ(t.error, "");
    daxtest::LogCapture log;
    CView* window = t.open("ui:win-routing");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(t.frame(window), "");
    t.editor.pump();
    EXPECT_EQ(t.frame(window), "");
    auto* channels = dynamic_cast<CTextView*>(window->findObject(CString(".channels")));
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(producttest::paragraphs(channels), (std::vector<std::string> {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}));
    if (platform::HeadlessSurface* surface = surfaceOf(window))
        daxtest::writePng(*surface, "WinRouting-stereo-1.png");
    EXPECT_EQ(faults(log), std::vector<std::string>());
}

} // namespace
