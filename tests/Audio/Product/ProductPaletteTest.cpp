// The product's colour theme: the palette of its editor definitions (the
// counts of its colours, no name the editor asks for missing), the embedded
// palette cache (nothing computed at the first start, nothing rewritten),
// and the colour schemes of the UI-colour registry.
#include "Audio/AudioParamSharedParam.h"
#include "Audio/Product/ProductTestSupport.h"
#include "Platform/Headless/HeadlessDesktop.h"
#include "Platform/Headless/HeadlessWindow.h"
#include "Platform/MainLoop.h"
#include "UI/Theme/DynamicColor.h"
#include "UI/Theme/DynamicColorData.h"
#include "UI/Theme/DynamicPalette.h"
#include "UI/Theme/Style.h"
#include "UI/Window/WindowRenderer.h"
#include "support/RawParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using producttest::Product;
using producttest::ProductEditor;

namespace {

// Copies the bytes out, so the result outlives the buffer it was read into, such as the local
// block in embedded(). A vector can also be compared and ordered, which the set of palettes in the
// last test relies on.
std::vector<uint8_t> bytesOf(const dax::ByteBuffer& b)
{
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

// An embedded default of an application-data item, decompressed.
std::vector<uint8_t> embedded(const char* resource, uint32_t recordId)
{
    dax::CResourceReader reader;
    dax::ByteBuffer block;
    // These checks are EXPECT because gtest's ASSERT macros need a function returning void. A
    // failed read is therefore reported, but the function still returns whatever the block holds.
    EXPECT_EQ(daxtest::takeText(reader.open(resource)), "") << resource;
    EXPECT_EQ(daxtest::takeText(reader.readCompressedData(block, recordId)), "") << resource;
    return bytesOf(block);
}

// The stored palette as raw bytes, in the same layout as the embedded default, so the two can be
// compared directly and parsed by recordNames().
std::vector<uint8_t> paletteOf(Product& p)
{
    return daxtest::rawParamBytes(p.param("uicolor-params.palette"));
}

void setPalette(Product& p, const std::vector<uint8_t>& bytes)
{
    daxtest::setRawParamBytes(p.param("uicolor-params.palette"), bytes);
}

// The string is read and converted while the lock is held; the lock ends only after the returned
// copy has been made.
std::string modeName(Product& p)
{
    dax::CAudioParam* param = p.param("uicolor-params.mode-name");
    dax::CAudioParamLock lock(param, nullptr);
    return daxtest::str(param->getStringValue(0, 0));
}

// Whatever other tests stored: the default palette data (so that no editor
// of this program computes a colour and rewrites the palette cache).
std::vector<uint8_t> useDefaultPalette(Product& p)
{
    // Taken from the embedded resource rather than from the parameter, which may hold what an
    // earlier test stored.
    const std::vector<uint8_t> defaults =
        embedded("AppDataLocal_uicolor-palette", dax::CAudioParamSharedParam::kRawRecordId);
    setPalette(p, defaults);
    return defaults;
}

// The names of palette data, in order; empty when it does not parse.
std::vector<std::string> recordNames(const std::vector<uint8_t>& data)
{
    // The data is a 4-byte version followed by records, each a name and 36 bytes of content,
    // closed by an empty name. There is no record count, so the loop ends only at that empty name
    // or at a failed read.
    std::vector<std::string> names;
    const dax::ByteBuffer block = [&] {
        dax::ByteBuffer b(uint32_t(data.size()));
        // An empty vector may hand out a null pointer, which memcpy must not be given even for a
        // length of zero.
        if (!data.empty())
            std::memcpy(b.data, data.data(), data.size());
        return b;
    }();
    dax::CMemoryReader reader(block.data, int32_t(block.size));
    uint32_t version = 0;
    if (dax::ErrorChain* e = reader.read(&version, 4)) {
        // The error chain belongs to the caller and has to be freed here. Each failing path
        // returns an empty list instead of the names read so far, so truncated data cannot pass
        // for a shorter palette.
        dax::freeErrorChain(e);
        return {};
    }
    EXPECT_EQ(version, 1u);
    for (;;) {
        dax::CString name;
        if (dax::ErrorChain* e = reader.readString(name)) {
            dax::freeErrorChain(e);
            return {};
        }
        // The only successful way out: the end mark was reached with every record before it
        // skipped in full.
        if (name.isEmpty())
            return names;
        names.push_back(daxtest::str(name));
        if (dax::ErrorChain* e = reader.skip(36)) {
            dax::freeErrorChain(e);
            return {};
        }
    }
}


} // namespace

// Walks the palette's object tree with an explicit stack and tallies its colour nodes by kind. The
// visiting order is not the document order, which is harmless because only totals are compared.
TEST(ProductPalette, TheCountsOfTheColoursHold)
{
    Product p;
    ASSERT_EQ(p.error, "");
    // Has to come before the editor is created, so that the editor opens on the default palette
    // data.
    useDefaultPalette(p);
    ProductEditor e(p);
    ASSERT_EQ(e.error, "");
    ASSERT_NE(e.palette, nullptr);
    int nodes = 0, top = 0, aliases = 0, hoverable = 0, sixteen = 0, groupTitles = 0;
    // Starts from the palette's children, so the palette object itself is never counted.
    std::vector<dax::CObject*> todo(e.palette->children.begin(), e.palette->children.end());
    while (!todo.empty()) {
        dax::CObject* o = todo.back();
        todo.pop_back();
        // Children are queued before the type check below, so colours nested under objects that
        // are not colours are still reached.
        for (dax::CObject* child : o->children)
            todo.push_back(child);
        // A group title is a direct child of the palette that has a title and whose tag is exactly
        // the plain object's; a titled colour with another tag does not count.
        if (o->parent == e.palette && !o->getAttrString("title").isEmpty() && dax::strEqualsCStr(o->tag, "core:object"))
            ++groupTitles;
        auto* c = dynamic_cast<dax::CDynamicColor*>(o);
        if (!c)
            continue;
        ++nodes;
        top += c->parent == e.palette ? 1 : 0;
        aliases += c->isCopyParentColor ? 1 : 0;
        // Nodes that copy their parent's colour are left out here, so this counts only hoverable
        // colours that have a colour of their own.
        hoverable += !c->isCopyParentColor && c->isHoverable() ? 1 : 0;
        sixteen += c->colorData && c->colorData->gradientSize() == 16 ? 1 : 0;
    }
    EXPECT_EQ(nodes, 270);
    EXPECT_EQ(top, 102);
    EXPECT_EQ(aliases, 115);
    // 270 nodes less 115 copies leaves 155, the same number of records the next test expects from
    // the embedded cache.
    EXPECT_EQ(nodes - aliases, 155) << "computed colours";
    EXPECT_EQ(hoverable, 37);
    EXPECT_EQ(sixteen, 2);
    EXPECT_EQ(groupTitles, 9);
    EXPECT_EQ(e.palette->colorsByName.count(), 252);

    int editable = 0;
    for (auto* n = e.palette->colorsByName.first(); n; n = dax::CStringKeyMap<dax::CDynamicColor*>::next(n))
        editable += n->value->isEditable() ? 1 : 0;
    // Matches the 180 records that the last test finds in the default palette data.
    EXPECT_EQ(editable, 180);
    // Every name the code and the editor's views use.
    for (const char* name : {"Back", "Control", "BypassOn", "BypassOff", "Disabled", "DisabledText", "Panel",
             "PanelGradient", "RealisticPanel", "RealisticPanelGradient", "PanelBorder", "Border", "PanelText",
             "Invisible", "TitleFrame", "Text", "Selection", "Shadow", "Indicator", "RulerLabelText", "KnobHoverGlow",
             "CSSliderBar", "CSSliderBarPit", "ScrollerBar", "ScrollerBarEdge", "ScrollerBar_Hilite",
             "ScrollerBarEdge_Hilite", "SpotlightColor", "ButtonAB", "Knob", "KnobLabels", "LevelMeter",
             "LevelMeterPeak", "LevelMeterPeakRed", "LevelMeterThreshold", "LevelMeterZone1", "LevelMeterZone2",
             "LevelMeterZone3", "CSBackground", "CSPoint", "CSPointOff", "CSPointUnderlay", "CSSelectLine",
             "SpectrumFillOpacity", "SpectrumLineOpacity", "SpectrumSecondaryOpacity", "FlatPanels",
             "LargerPanelBorder", "MeterInnerBorder", "Custom1", "Custom8", "CustomSpec1", "CustomSpec16",
             "GraphLines", "MaxFrequencyLine", "GraphCurrentLines", "GraphCurrentAltLines", "GraphSummaryLines",
             "GraphSummaryAltLines", "GraphWeightedLines", "CSPointMod"})
        EXPECT_NE(e.palette->colorsByName.find(name), nullptr) << name;
    EXPECT_EQ(daxtest::str(e.palette->colorsByName.find("PanelText")->value->getAttrString("title")), "Panel text");
    EXPECT_TRUE(e.palette->colorsByName.find("CSSliderBar")->value->isHoverable());
}

TEST(ProductPalette, TheEditorFindsEveryColourAndTheEmbeddedCacheComputesNothing)
{
    Product p;
    ASSERT_EQ(p.error, "");
    useDefaultPalette(p);
    // No cache file: the embedded one serves. Another test of this program
    // may have stored one in the shared preferences folder before.
    const std::filesystem::path cacheFile =
        std::filesystem::path(daxtest::str(dax::appDataLocal().primaryFolder())) / "ui-palette-cache";
    // The error_code overload keeps a missing file from throwing. Whether the file is really gone
    // is settled by the assertion that follows.
    std::error_code ignored;
    std::filesystem::remove(cacheFile, ignored);
    ASSERT_FALSE(std::filesystem::exists(cacheFile));

    // Capturing starts before the editor exists, so messages logged while it is being built are
    // included. The inner scope then destroys the editor before the log and the cache file are
    // checked, which also covers anything done on closing.
    daxtest::LogCapture log;
    {
        ProductEditor e(p);
        ASSERT_EQ(e.error, "");
        ASSERT_NE(e.palette, nullptr);
        EXPECT_EQ(e.palette->colorDataByName.count(), 155) << "the embedded cache's records";
        // The loop has to run before the palette parameter and the readiness of its colours are
        // checked.
        e.pump();
        ASSERT_NE(e.palette->paletteParam(), nullptr);
        EXPECT_TRUE(e.palette->colorsByName.find("Panel")->value->isReady) << "the palette data was applied";
        EXPECT_EQ(e.frame(), "");
        // Looks at every gradient colour of every record, since a single computed one would mean
        // the embedded cache did not cover it.
        for (auto* n = e.palette->colorDataByName.first(); n; n = dax::CStringKeyMap<dax::CDynamicColorData*>::next(n))
            for (dax::CColor* c : n->value->gradientColors)
                EXPECT_EQ(c->changeCount, 0) << daxtest::str(n->key) << " was computed";
        EXPECT_FALSE(e.palette->isCacheDirty);
        // The style saw the switches: flat panels, both borders off.
        auto* style = dynamic_cast<dax::CStyle*>(e.root->findObject("ui.style"));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(daxtest::str(style->getAttrString("panel-color")), "Panel");
        EXPECT_EQ(daxtest::str(style->getAttrString("frame-spread")), "1");
    }
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("Color not found"), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(cacheFile)) << "the cache was not rewritten";
}

TEST(ProductPalette, EachSchemeChangesThePaletteAndTheSchemeName)
{
    Product p;
    ASSERT_EQ(p.error, "");
    const std::vector<uint8_t> defaults =
        embedded("AppDataLocal_uicolor-palette", dax::CAudioParamSharedParam::kRawRecordId);
    EXPECT_EQ(recordNames(defaults).size(), 180u);

    dax::CAudioPresetBank bank;
    ASSERT_EQ(producttest::loadOnlyBank("uicolor-presets", bank), "");
    EXPECT_EQ(daxtest::str(bank.name), "");
    ASSERT_EQ(bank.count(), 15);

    auto* registry =
        dynamic_cast<dax::CAudioParamRegistry*>(p.wrapper->pluginObject->findChildByName("param-registry-uicolor"));
    ASSERT_NE(registry, nullptr);
    std::set<std::string> names;
    std::set<std::vector<uint8_t>> palettes;
    for (int32_t k = 0; k < bank.count(); ++k) {
        const dax::CAudioPreset& preset = *bank.preset(k);
        const std::string name = daxtest::str(preset.name);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The prefix is five characters long, hence substr(5) below: "DXUS:Gray" gives the
        // mode name "Gray".
        ASSERT_EQ(name.rfind("DXUS:", 0), 0u) << name;
        // Emptied before each scheme, so a preset that failed to set the palette would leave no
        // records and fail the comparison, instead of passing on the previous scheme's data.
        setPalette(p, {});
        registry->applyNamedPreset(preset, nullptr, false, 0);
        EXPECT_EQ(modeName(p), name.substr(5));
        const std::vector<uint8_t> palette = paletteOf(p);
        // Compares names and their order only; the colour values are expected to differ between
        // schemes.
        EXPECT_EQ(recordNames(palette), recordNames(defaults)) << name << ": every editable colour";
        if (k == 0) {
            EXPECT_EQ(name, "DXUS:Gray");
            EXPECT_EQ(palette, defaults) << "the scheme Gray is the default palette";
        }
        names.insert(name);
        palettes.insert(palette);
    }
    // Sets drop duplicates, so 15 entries from 15 presets means no two schemes share a name or a
    // palette.
    EXPECT_EQ(names.size(), 15u);
    EXPECT_EQ(palettes.size(), 15u);
    // The loop ends on the last scheme, so the default palette and its name are put back together;
    // the first pass showed that Gray and the default data belong to each other.
    setPalette(p, defaults);
    dax::CAudioParam* mode = p.param("uicolor-params.mode-name");
    mode->setStringValue(0, 0, dax::CString("Gray"), nullptr, nullptr, dax::CAudioParamChangeContext {});
}
