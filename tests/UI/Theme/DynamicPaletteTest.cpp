// The palette: finding colours by name and hover name, applying and storing
// the palette data through the palette parameter, the colour list.
#include "ThemeTestSupport.h"

#include "Core/Streams/MemoryReader.h"

#include <cstring>

using namespace dax;
using namespace themetest;

namespace {

// Counts an event raised on the palette.
struct EventCount {
    EventCount(Fixture& f, const char* event) { counter = ifacetest::countEvents(f.find("ui"), f.palette, event); }
    int32_t count() const { return counter ? counter->count : -1; }
    ifacetest::CEventCounter* counter = nullptr;
};

} // namespace

TEST(DynamicPalette, FindsColoursByNameAndHoverName)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    CDynamicPalette& p = *f.palette;
    CDynamicColor* panel = f.color("Panel");
    CDynamicColor* active = f.color("Button_Active");
    EXPECT_EQ(p.findColor("Panel", 0.0), panel->colorData->gradientColors[0]);
    EXPECT_EQ(p.findColor("Panel_Hover", 0.0), panel->colorData->hoverColor);
    EXPECT_EQ(p.findColor("Button_ActiveHover", 0.0), active->colorData->hoverColor);
    // The hover ramp is the tone at the brightness plus the palette's hover
    // brightness (cmods: 6); Button_Active's brightness is cmods' 15.
    CColor expected;
    expected.setFromColor(0x4a, 0x6a, 0x8a, 0.5, 1.0, 21.0);
    EXPECT_EQ(0, std::memcmp(active->colorData->hoverColor->table, expected.table, CColor::kTableBytes));

    // Colours set in code come after the theme's.
    p.defineColor("Panel").setLinear(1, 2, 3);
    p.defineColor("Extra").setLinear(4, 5, 6);
    EXPECT_EQ(p.findColor("Panel", 0.0), panel->colorData->gradientColors[0]);
    EXPECT_EQ(entry(p.findColor("Extra", 0.0), 255), (std::vector<int> {4, 5, 6}));

    daxtest::LogCapture log;
    // hasColor answers for every name findColor resolves, without a line.
    for (const char* name : {"Panel", "Panel_Hover", "Button_ActiveHover", "Extra"})
        EXPECT_TRUE(p.hasColor(name)) << name;
    for (const char* name : {"X", "Extra_Hover", "PanelEdge"})
        EXPECT_FALSE(p.hasColor(name)) << name;
    EXPECT_TRUE(log.lines.empty());
    CColor* missing = p.findColor("X", 0.0);
    EXPECT_EQ(missing, &p.defaultColor);
    EXPECT_EQ(linesWith(log, "Color not found"), std::vector<std::string> {"Color not found: 'X' // ui.palette"});
    EXPECT_EQ(entry(missing, 255), (std::vector<int> {0x45, 0x45, 0x45})) << "the grey default";
}

TEST(DynamicPalette, AColourNothingComputedYetIsComputedWhenHandedOut)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    // A colour of a shape the cache does not hold, and no palette data yet.
    CDynamicColor* fresh = f.make<CDynamicColor>(f.palette, "ui:dynamic-color", "Fresh",
        {{"palette", "ui.palette"}, {"gradient-size", "3"}, {"tone", "102030"}, {"contrast", "0.5"}, {"opacity", "1"}});
    ASSERT_NE(fresh, nullptr) << f.lastError;
    ASSERT_FALSE(fresh->colorData->hasTables());
    const std::vector<uint8_t> before = f.paletteData();
    EventCount updated(f, "dynamic-palette-updated");
    CColor* c = f.palette->findColor("Fresh", 1.0);
    ASSERT_NE(c->table, nullptr);
    EXPECT_TRUE(fresh->colorData->hasTables());
    EXPECT_EQ(entry(c, 255), (std::vector<int> {255, 255, 255})) << "a gradient without tone2 ends white";
    EXPECT_FALSE(fresh->isReady);
    EXPECT_EQ(updated.count(), 0) << "nothing raised";
    EXPECT_EQ(f.paletteData(), before) << "nothing stored";

    // A second colour of the same name shares the record; it is not freed.
    daxtest::LogCapture log;
    CDynamicColor* twin = f.make<CDynamicColor>(f.color("Steps"), "ui:dynamic-color", "Fresh",
        {{"palette", "ui.palette"}, {"gradient-size", "1"}, {"is-hoverable", "true"}});
    ASSERT_NE(twin, nullptr) << f.lastError;
    EXPECT_EQ(twin->colorData, fresh->colorData);
    EXPECT_EQ(fresh->colorData->gradientSize(), 3);
    EXPECT_EQ(linesWith(log, "defined twice").size(), 1u);
}

TEST(DynamicPalette, EmptyPaletteDataChangesNothing)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    EventCount updated(f, "dynamic-palette-updated");
    EXPECT_EQ(daxtest::takeText(f.palette->applyPaletteBytes(ByteBuffer())), "");
    EXPECT_FALSE(f.color("Panel")->isReady);
    EXPECT_EQ(updated.count(), 0);
}

TEST(DynamicPalette, AppliesEditableValuesAndRestoresDefaults)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    CDynamicColor* border = f.color("Border");
    CDynamicColor* label = f.color("Label");
    CDynamicColor* panel = f.color("Panel");
    const double borderOpacity = border->getAttrDouble("opacity");

    // "Border" (tco-o): tone and contrast, never brightness or opacity.
    PaletteRecord r {"Border", 20.0, 0.7, 0.25, 0x102030, 0x000000, 0x000000};
    const std::vector<uint8_t> one = paletteBytes({r});
    EXPECT_EQ(one.size(), 54u);
    f.setPaletteData(one);
    EXPECT_EQ(daxtest::str(border->getAttrString("tone")), "102030");
    EXPECT_EQ(border->getAttrDouble("contrast"), 0.7);
    EXPECT_EQ(border->getAttrDouble("brightness"), 0.0) << "not editable: kept";
    EXPECT_EQ(border->getAttrDouble("opacity"), borderOpacity) << "not editable: kept";
    EXPECT_EQ(border->colorData->tone, 0x102030);
    EXPECT_EQ(border->colorData->contrast, 0.7);

    // A record under an alias name sets the parent colour; a colour missing
    // from the data returns to its defaults, and copy-default-from takes the
    // source's current values instead.
    EXPECT_EQ(daxtest::takeText(f.color("PanelText")->setAttribute("tone", "abcdef", true)), "");
    f.setPaletteData(paletteBytes({{"Frame", 3.0, 0.6, 0.9, 0x112233, -1, -1}, {"Nobody", 1, 1, 1, 0, 0, 0}}));
    EXPECT_EQ(daxtest::str(panel->getAttrString("tone")), "112233");
    EXPECT_EQ(panel->getAttrDouble("contrast"), 0.6);
    EXPECT_EQ(panel->getAttrDouble("brightness"), 0.0) << "Panel's brightness is not editable";
    EXPECT_EQ(panel->getAttrDouble("opacity"), 0.9);
    EXPECT_EQ(daxtest::str(border->getAttrString("tone")), "1e1d16") << "back to its default";
    EXPECT_EQ(border->getAttrDouble("contrast"), 0.5);
    EXPECT_EQ(daxtest::str(label->getAttrString("tone")), "abcdef") << "copied from PanelText";

    // Another version holds no records: every editable colour at its defaults.
    std::vector<uint8_t> v2 = paletteBytes({{"Panel", 9.0, 0.6, 0.9, 0x445566, -1, -1}}, 2);
    f.setPaletteData(v2);
    EXPECT_EQ(daxtest::str(panel->getAttrString("tone")), "3f3e2b");
    EXPECT_EQ(panel->getAttrDouble("contrast"), 0.5);
}

TEST(DynamicPalette, DamagedDataIsLoggedAndAppliedAsDataWithoutRecords)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    f.setPaletteData(paletteBytes({{"Panel", 9.0, 0.6, 0.9, 0x445566, -1, -1}}));
    ASSERT_EQ(daxtest::str(f.color("Panel")->getAttrString("tone")), "445566");
    std::vector<uint8_t> cut = paletteBytes({{"Panel", 9.0, 0.6, 0.9, 0x123456, -1, -1}});
    cut.resize(cut.size() - 10); // no end of the records
    daxtest::LogCapture log;
    EventCount updated(f, "dynamic-palette-updated");
    f.setPaletteData(cut);
    EXPECT_FALSE(f.palette->isApplyingPaletteData);
    EXPECT_EQ(linesWith(log, "Damaged palette data").size(), 1u);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(daxtest::str(f.color("Panel")->getAttrString("tone")), "3f3e2b") << "defaults";
    // Edits work afterwards.
    EXPECT_TRUE(f.color("Panel")->isReady);
    EXPECT_EQ(daxtest::takeText(f.color("Panel")->setAttrDouble("brightness", 4.0, true)), "");
    EXPECT_EQ(f.color("Panel")->colorData->brightness, 4.0);
}

// An edit that another colour follows (PanelText takes Panel's contrast)
// changes two colours but writes the parameter once, and the write coming
// back (at once from the bridge, later from the audio side) applies nothing
// again: the views rebuild their colours once per changed colour.
TEST(DynamicPalette, AnEditAColourFollowsIsOneWriteAndItsEchoAppliesNothing)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    f.pump();
    EventCount fromParam(f, "palette-updated-from-param");
    // What one write brings back: an edit of a colour nothing follows.
    EXPECT_EQ(daxtest::takeText(f.color("Border")->setAttrDouble("contrast", 0.7, true)), "");
    const int32_t perWrite = fromParam.count();
    EXPECT_GE(perWrite, 1);
    f.pump();
    const int32_t heard = fromParam.count();
    EventCount updated(f, "dynamic-palette-updated");
    CDynamicColor* text = f.color("PanelText");
    ASSERT_NE(text, nullptr);
    const int32_t textChanges = text->colorData->gradientColors[0]->changeCount;
    EXPECT_EQ(daxtest::takeText(f.color("Panel")->setAttrDouble("contrast", 0.8, true)), "");
    EXPECT_GT(text->colorData->gradientColors[0]->changeCount, textChanges) << "the follower changed too";
    EXPECT_EQ(fromParam.count() - heard, perWrite) << "one write";
    EXPECT_EQ(updated.count(), 2) << "Panel, then PanelText";
    f.pump();
    EXPECT_EQ(updated.count(), 2) << "the audio side's answer is the palette's own data";
    ByteBuffer stored;
    ASSERT_EQ(daxtest::takeText(f.palette->writePaletteData(stored)), "");
    EXPECT_EQ(f.paletteData(), bytesOf(stored));
    // Data from elsewhere is applied, and the next edit writes again.
    const std::vector<uint8_t> edited = f.paletteData();
    EXPECT_EQ(daxtest::takeText(f.color("Panel")->setAttrDouble("contrast", 0.6, true)), "");
    f.pump();
    const int32_t before = updated.count();
    f.setPaletteData(edited);
    EXPECT_GT(updated.count(), before);
    EXPECT_EQ(f.color("Panel")->colorData->contrast, 0.8);
    EXPECT_EQ(daxtest::takeText(f.color("Panel")->setAttrDouble("contrast", 0.6, true)), "");
    f.pump();
    EXPECT_NE(f.paletteData(), edited);
}

TEST(DynamicPalette, AnEditStoresThePaletteAsOneUndoStep)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    EventCount updated(f, "dynamic-palette-updated");
    EventCount fromParam(f, "palette-updated-from-param");
    const size_t history = f.historyTitles().size();
    CDynamicColor* border = f.color("Border");
    EXPECT_EQ(daxtest::takeText(border->setAttrDouble("contrast", 0.8, true)), "");
    EXPECT_GE(updated.count(), 1) << "the views follow at once";
    const int32_t computed = border->colorData->gradientColors[0]->changeCount;
    f.pump();
    // The parameter holds the whole palette: every editable colour name.
    ByteBuffer stored;
    ASSERT_EQ(daxtest::takeText(f.palette->writePaletteData(stored)), "");
    EXPECT_EQ(f.paletteData(), bytesOf(stored));
    EXPECT_EQ(f.historyTitles().size(), history + 1);
    // The change came back from the audio side and computed nothing new.
    EXPECT_GE(fromParam.count(), 1);
    EXPECT_EQ(border->colorData->contrast, 0.8);
    EXPECT_EQ(border->colorData->gradientColors[0]->changeCount, computed);
    // A second edit of the same gesture kind merges into that entry.
    EXPECT_EQ(daxtest::takeText(border->setAttrDouble("contrast", 0.9, true)), "");
    f.pump();
    EXPECT_EQ(f.historyTitles().size(), history + 1);

    // The names written: the editable colours and the aliases of editable
    // colours, in byte order.
    CStringList names;
    CMemoryReader reader(stored.data, int32_t(stored.size));
    uint32_t version = 0;
    ASSERT_EQ(daxtest::takeText(reader.read(&version, 4)), "");
    EXPECT_EQ(version, 1u);
    std::vector<std::string> written;
    for (;;) {
        CString name;
        ASSERT_EQ(daxtest::takeText(reader.readString(name)), "");
        if (name.isEmpty())
            break;
        written.push_back(daxtest::str(name));
        ASSERT_EQ(daxtest::takeText(reader.skip(36)), "");
    }
    EXPECT_EQ(written,
        (std::vector<std::string> {"Back", "Border", "Button_Active", "FlatPanels", "Frame", "Label",
            "LargerPanelBorder", "MeterInnerBorder", "Panel", "Ramp", "RealisticPanel"}));
}

TEST(DynamicPalette, ParameterUpdatesRaiseAfterLoadingOnly)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    f.applyDefaults();
    EventCount fromParam(f, "palette-updated-from-param");
    // The same data again: nothing changes, the event comes all the same.
    const std::vector<uint8_t> same = paletteBytes({{"Panel", 0.0, 0.6, 1.0, 0x3f3e2b, -1, -1}});
    f.setPaletteData(same);
    f.setPaletteData(same);
    EXPECT_EQ(fromParam.count(), 2);
    // Before the palette is loaded updates are ignored, and an edit marks
    // the cache dirty but stores nothing.
    f.palette->isLoaded = false;
    f.setPaletteData(paletteBytes({}));
    EXPECT_EQ(fromParam.count(), 2);
    EXPECT_EQ(f.color("Panel")->getAttrDouble("contrast"), 0.6);
    f.palette->isCacheDirty = false;
    const std::vector<uint8_t> before = f.paletteData();
    EXPECT_EQ(daxtest::takeText(f.color("Panel")->setAttrDouble("brightness", 7.0, true)), "");
    f.pump();
    EXPECT_TRUE(f.palette->isCacheDirty);
    EXPECT_EQ(f.paletteData(), before);
}

TEST(DynamicPalette, ColourListHoldsHeadingsAndEditableColours)
{
    Fixture f;
    ASSERT_EQ(f.error, "");
    auto* list = dynamic_cast<CValueList*>(f.find("ui.palette.color-list"));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> items;
    for (int32_t i = 0; i < list->values.count(); ++i)
        items.push_back(daxtest::str(list->values[i]));
    auto heading = [](const char* title) {
        return std::string("[N/A][IMG=is.button#Color:Invisible] [B]") + title +
            "[/B][IMG=is.button#IconCMD:Invisible]";
    };
    auto item = [](const char* name, const char* title) {
        return std::string("[IMG=is.button#Color:") + name + "] " + title + ";" + name;
    };
    EXPECT_EQ(items,
        (std::vector<std::string> {heading("Base colors"), item("Back", "Background"), item("Panel", "Panel"),
            item("RealisticPanel", "Realistic panel"), item("Border", "Window border"), item("Label", "Label"),
            item("Button_Active", "Active button"), heading("Gradients"), item("Ramp", "Ramp"),
            heading("Visual features"), item("FlatPanels", "Flat panels"),
            item("LargerPanelBorder", "Larger panel border"), item("MeterInnerBorder", "Meter inner border")}));
}
