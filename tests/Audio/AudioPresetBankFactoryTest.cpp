// The embedded factory bank: written at build time from
// definitions/FactoryBank.txt, read back by the bank loader.
#include "Audio/AudioPresetBank.h"
#include "Core/Streams/ResourceReader.h"
#include "Core/Streams/ResourceTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Narrows each character to char, so it suits names whose characters fit in one byte.
std::string text(const dax::CString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i)
        out += char(s.charAt(i));
    return out;
}

TEST(FactoryBank, EmbeddedBankListsTenMasterPresetsStartingWithDefault)
{
    dax::registerResources(dax::embeddedResourceTable);
    dax::CAudioPresetBank bank;
    dax::ErrorChain* e = bank.loadFromResource("FactoryROM.cbf");
    ASSERT_EQ(e, nullptr) << text(dax::errorChainText(e));
    EXPECT_EQ(text(bank.name), "Bank");
    ASSERT_EQ(bank.count(), 10);
    EXPECT_EQ(text(bank.preset(0)->name), "r463:Default");
    for (int32_t i = 0; i < bank.count(); ++i) {
        const std::string name = text(bank.preset(i)->name);
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        EXPECT_EQ(name.rfind("r463:", 0), 0u) << name;
        // "r463:" is 5 characters long, so a longer name has text after the prefix.
        EXPECT_GT(name.size(), 5u) << "preset " << i << " has no display name";
        // Comparing with the earlier presets alone still covers each pair once, 45 pairs for ten
        // presets.
        for (int32_t k = 0; k < i; ++k)
            EXPECT_NE(name, text(bank.preset(k)->name)) << "names repeat";
    }
}

} // namespace
