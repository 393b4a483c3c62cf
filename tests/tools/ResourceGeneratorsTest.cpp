// The font and image-set generators (tools/fontgen, tools/imagesetgen): run
// again, each makes the same bytes that the build embedded; a folder of
// faces that lacks one is refused.
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using daxtest::TempFolder;

namespace {

// A system folder, not part of the build: the same-bytes test needs these fonts installed on the
// machine that runs it.
const char* const kFaces = "/usr/share/fonts/truetype/dejavu";

// The tool's name serves as both folder and program suffix: "fontgen" runs
// tools/fontgen/dax-fontgen.
int runTool(const char* tool, const std::string& faces, const std::string& output)
{
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + daxtest::buildDir() + "/tools/" + tool + "/dax-" + tool +
                            " '" + faces + "' '" + output + "' 2>/dev/null";
    return system(cmd.c_str());
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ResourceGenerators, RunsGiveTheSameBytes)
{
    struct Case {
        const char* tool;
        const char* folder;
        // The exact number of files each generator writes; it has to change when a generator gains
        // or loses an output.
        size_t files;
    } cases[] = {{"fontgen", "Gfx/Fonts", 9}, {"imagesetgen", "Gfx/Imagesets", 25}};
    for (const Case& c : cases) {
        TempFolder dir;
        ASSERT_EQ(runTool(c.tool, kFaces, dir.path()), 0) << c.tool;
        size_t files = 0;
        // Walks the new files and looks up each one's built counterpart by name. A file that the
        // generator failed to write never comes up here; only the count after the loop catches it.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            const std::string built = daxtest::buildDir() + "/" + c.folder + "/" + name;
            EXPECT_EQ(contentOf(entry.path().string()), contentOf(built)) << name;
            ++files;
        }
        EXPECT_EQ(files, c.files) << c.tool;
    }
}

TEST(ResourceGenerators, MissingFacesAreRefused)
{
    // The faces folder stays empty, so every face is missing, not just one.
    TempFolder faces, out;
    for (const char* tool : {"fontgen", "imagesetgen"})
        EXPECT_NE(runTool(tool, faces.path(), out.path()), 0) << tool;
}
