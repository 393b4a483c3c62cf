// The palette writer (tools/palettegen): run again, it makes the same bytes
// that the build embedded; scheme sources that name what no palette data
// could keep are refused.
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using daxtest::TempFolder;

namespace {

// Returns the raw status of system(): 0 only when the tool ran and exited with 0. A tool that the
// shell cannot start also gives a nonzero status, so a refusal looks the same as a missing
// program.
int runPaletteGen(const std::string& schemes, const std::string& output)
{
    const std::string build = daxtest::buildDir();
    // The assignment before the program holds for this one command. It turns off leak detection,
    // since leaks reported at exit in a sanitizer build would make a good run's status nonzero.
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + build + "/tools/palettegen/dax-palettegen '" + build +
                            "/definitions/UserInterface.xml' '" + schemes + "' '" + output + "' 2>/dev/null";
    return system(cmd.c_str());
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(PaletteGen, RunsGiveTheSameBytes)
{
    TempFolder dir;
    ASSERT_EQ(runPaletteGen(std::string(DAX_TEST_SOURCE_DIR) + "/../definitions/ColorSchemes.txt", dir.path()), 0);
    for (const char* file : {"AppDataLocal_uicolor-palette", "AppDataLocal_ui-palette-cache",
             "AppDataGlobal_uicolor-presets"}) {
        const std::string made = contentOf(dir / file);
        // Needed beside the comparison below: if both files were missing, two empty strings would
        // compare equal.
        EXPECT_FALSE(made.empty()) << file;
        EXPECT_EQ(made, contentOf(daxtest::buildDir() + "/definitions/" + file)) << file;
    }
}

TEST(PaletteGen, SchemesThatNoPaletteDataKeepsAreRefused)
{
    // The first row is the control: it shows that the tool runs and accepts a valid source, so the
    // nonzero statuses of the other rows mean something.
    const struct {
        const char* what;
        const char* source;
    } cases[] = {
        {"fine", "registry DXUS audio.modMain.uicolor-params\nscheme \"A\"\nPanel tone=102030 contrast=0.6\n"},
        {"an unknown colour", "registry DXUS p\nscheme \"A\"\nNoSuchColour tone=102030\n"},
        {"a colour that is not editable", "registry DXUS p\nscheme \"A\"\nInvisible tone=102030\n"},
        {"a feature the colour does not edit", "registry DXUS p\nscheme \"A\"\nBorder opacity=0.5\n"},
        {"a tone of five digits", "registry DXUS p\nscheme \"A\"\nPanel tone=12345\n"},
        {"a number that is none", "registry DXUS p\nscheme \"A\"\nPanel contrast=x\n"},
        {"an unknown key", "registry DXUS p\nscheme \"A\"\nPanel hue=3\n"},
        {"a colour outside a scheme", "registry DXUS p\nPanel tone=102030\n"},
        {"a scheme before the registry", "scheme \"A\"\n"},
        {"a scheme given twice", "registry DXUS p\nscheme \"A\"\nscheme \"A\"\n"},
        {"no scheme", "registry DXUS p\n"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string source = dir / "schemes.txt";
        std::ofstream(source) << c.source;
        const bool refused = runPaletteGen(source, dir.path()) != 0;
        // The row's text decides the expectation, so renaming "fine" would turn its check round.
        // The std::string makes this compare characters, not pointers.
        EXPECT_EQ(refused, std::string(c.what) != "fine") << c.what;
    }
}
