// Two editors of two instances in one process, driven by injected clicks:
// a bank added in one editor's preset manager shows in the other's, and
// "Set as Default" in one makes both plug-in controls hand the new default
// to their registries. The manager's looks at scale 1 and 2, by pixel hash.
#include "ManagerTestSupport.h"

#include "UI/Presets/PluginControl.h"
#include "support/WritePng.h"

#include <gtest/gtest.h>

using namespace dax;
using namespace daxtest;

namespace {

void click(ManagerTree& t, const char* path, int32_t button = platform::kButtonLeft)
{
    t.press(path, 5, 5, button);
    t.release(path, 5, 5, button);
}

CPluginControl* addControl(PresetsTree& t)
{
    CPluginControl* control = nullptr;
    EXPECT_EQ(t.addView(t.find("ui"), "ui:plugin-control", "plugin-control",
                  {{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry"}},
                  &control),
        "");
    return control;
}

} // namespace

TEST(PresetsEndToEnd, TwoEditorsShareBanksAndTheDefaultPreset)
{
    ManagerTree one;
    ManagerTree two;
    two.store = one.store;
    storeBanks(appDataLocal(), one.store.c_str(), {{"A", {"r463:a"}}});
    ASSERT_EQ(one.open(), "");
    ASSERT_EQ(two.open(), "");
    addControl(one);
    addControl(two);
    // The second tree's clock drives the loop both share.
    two.pump();
    EXPECT_EQ(one.banks(), two.banks());
    // A plain click appends a bank; a right click inserts one first.
    one.choose(one.pm->bankList, 1);
    click(one, "ui.main.pm.c.banks.buttons.add");
    two.pump();
    EXPECT_EQ(two.banks(), std::vector<std::string>({"Session Bank", "Factory ROM", "A", "Bank"}));
    // The new name was opened for editing; the user leaves it as it is.
    EXPECT_EQ(one.pm->bankList->editedParagraph, 3);
    one.pm->bankList->closeEditBox();
    EXPECT_EQ(one.frame(), "");
    one.choose(one.pm->bankList, 1);
    click(one, "ui.main.pm.c.banks.buttons.add", platform::kButtonRight);
    two.pump();
    EXPECT_EQ(two.banks(), std::vector<std::string>({"Session Bank", "Factory ROM", "Bank", "A", "Bank"}));
    EXPECT_EQ(one.pm->bankSelection(), 2);
    // "Set as Default" in the first editor: both controls hand it on.
    one.clearSent();
    two.clearSent();
    one.choose(one.pm->bankList, 3);
    one.choose(one.pm->presetList, 0);
    click(one, "ui.main.pm.c.presets.buttons.set-default");
    two.pump();
    EXPECT_EQ(one.countSent("set-default-preset"), 1);
    EXPECT_EQ(two.countSent("set-default-preset"), 1);
}

TEST(PresetsEndToEnd, TheManagerAtScaleOneAndTwo)
{
    struct Case {
        double scale;
        bool filled;
        const char* png;
        uint64_t hash;
    };
    const Case cases[] = {
        {1.0, false, "PresetManager-fresh-1.png", 1461069486169888061u},
        {2.0, false, "PresetManager-fresh-2.png", 5162253343957356u},
        {1.0, true, "PresetManager-banks-1.png", 3600762751284528974u},
        {2.0, true, "PresetManager-banks-2.png", 10013667672062994111u},
    };
    for (const Case& c : cases) {
        ManagerTree t(c.scale);
        if (c.filled)
            storeBanks(appDataLocal(), t.store.c_str(),
                {{"Wide", {"DXIO:Stereo", "ms!DXIO:Mid/Side"}}, {"Empty", {}}});
        ASSERT_EQ(t.open({{"param-registry", "plugin.param-registry-io"}, {"is-check-routing-compatibility", "true"},
                      {"is-mid-side", "false"}}),
            "");
        if (c.filled) {
            t.choose(t.pm->bankList, 2);
            t.choose(t.pm->presetList, 1);
            EXPECT_EQ(t.presets(), std::vector<std::string>({"Stereo", "(n/a) Mid/Side"}));
        }
        EXPECT_EQ(t.frame(), "");
        platform::HeadlessSurface& s = t.surface();
        writePng(s, c.png);
        EXPECT_EQ(s.hashRGB(), c.hash) << c.png;
    }
}
