// The editor's colour scheme on the audio side: the scheme's name and the
// palette data are parameters shared by every instance through the
// product's application data (the name starts as the embedded "Gray"), and
// the UI-colour registry keeps both as one preset.
#include "Audio/AudioParamSharedParam.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/Product/ProductTestSupport.h"
#include "support/RawParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using producttest::Product;

namespace {

std::string modeName(Product& p)
{
    dax::CAudioParam* param = p.param("uicolor-params.mode-name");
    dax::CAudioParamLock lock(param, nullptr);
    return daxtest::str(param->getStringValue(0, 0));
}

void setModeName(Product& p, const char* text)
{
    p.param("uicolor-params.mode-name")
        ->setStringValue(0, 0, dax::CString(text), nullptr, nullptr, dax::CAudioParamChangeContext {});
}

std::vector<uint8_t> palette(Product& p)
{
    return daxtest::rawParamBytes(p.param("uicolor-params.palette"));
}

void setPalette(Product& p, const std::vector<uint8_t>& bytes)
{
    daxtest::setRawParamBytes(p.param("uicolor-params.palette"), bytes);
}

// Palette data of one colour: version 1, the record (name, brightness,
// contrast, opacity, three tones), the empty name.
std::vector<uint8_t> onePaletteRecord(const std::string& name, int32_t tone)
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const uint32_t version = 1, length = uint32_t(name.size()), end = 0;
    const double brightness = 5.0, contrast = 0.5, opacity = 1.0;
    const int32_t none = -1;
    put(&version, 4);
    put(&length, 4);
    put(name.data(), name.size());
    put(&brightness, 8);
    put(&contrast, 8);
    put(&opacity, 8);
    put(&tone, 4);
    put(&none, 4);
    put(&none, 4);
    put(&end, 4);
    return out;
}

} // namespace

TEST(ProductColourScheme, NameAndPaletteAreSharedAndKeptByTheColourRegistry)
{
    Product a, b;
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    // With nothing stored yet the embedded default names the scheme.
    dax::CString stored;
    dax::loadAppDataString(stored, dax::appDataLocal(), "uicolor-name", "missing");
    EXPECT_EQ(daxtest::str(stored), "Gray");
    EXPECT_EQ(modeName(a), "Gray");
    // ... and the palette is the embedded default palette data.
    std::vector<uint8_t> defaultPalette;
    {
        dax::CResourceReader reader;
        dax::ByteBuffer defaults;
        ASSERT_EQ(daxtest::takeText(reader.open("AppDataLocal_uicolor-palette")), "");
        ASSERT_EQ(daxtest::takeText(reader.readCompressedData(defaults, dax::CAudioParamSharedParam::kRawRecordId)), "");
        ASSERT_GT(defaults.size, 8u);
        defaultPalette.assign(defaults.data, defaults.data + defaults.size);
        EXPECT_EQ(palette(a), defaultPalette);
    }

    auto* registry =
        dynamic_cast<dax::CAudioParamRegistry*>(a.wrapper->pluginObject->findChildByName("param-registry-uicolor"));
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(daxtest::str(registry->id), "DXUS");
    EXPECT_FALSE(registry->isMaster);
    EXPECT_EQ(registry->presetNameParam, a.param("uicolor-params.mode-name"));

    // A scheme set in one instance reaches the other and a new one.
    const std::vector<uint8_t> dusk = onePaletteRecord("Panel", 0x3f3e2b);
    setPalette(a, dusk);
    setModeName(a, "Dusk");
    EXPECT_EQ(palette(b), dusk);
    EXPECT_EQ(modeName(b), "Dusk");
    {
        Product c;
        ASSERT_EQ(c.error, "");
        EXPECT_EQ(palette(c), dusk);
        EXPECT_EQ(modeName(c), "Dusk");
    }

    // The registry's preset holds the name and the palette, nothing else.
    dax::CAudioPreset preset;
    registry->storeCurrentValues(preset, 0);
    std::set<std::string> keys;
    for (auto* n = preset.values.first(); n; n = preset.values.next(n))
        keys.insert(daxtest::str(n->key));
    EXPECT_EQ(keys, (std::set<std::string> {"mode-name", "palette"}));

    // Another scheme, then the preset back: both values return, in every
    // instance.
    setPalette(a, onePaletteRecord("Panel", 0xb3ad8f));
    setModeName(a, "Gray");
    EXPECT_EQ(modeName(b), "Gray");
    registry->applyNamedPreset(preset, nullptr, false, 0);
    EXPECT_EQ(modeName(a), "Dusk");
    EXPECT_EQ(palette(a), dusk);
    EXPECT_EQ(modeName(b), "Dusk");
    EXPECT_EQ(palette(b), dusk);

    // The program's other tests start from the default name and palette
    // (an editor opened over another palette writes a palette cache).
    setModeName(a, "Gray");
    setPalette(a, defaultPalette);
}
