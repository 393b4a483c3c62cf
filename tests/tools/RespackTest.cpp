// The resource packer (tools/respack): a bad list writes nothing.
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using daxtest::TempFolder;

namespace {

// Runs the resource packer of this build on a list; its exit status.
int runPacker(const std::string& list, const std::string& output)
{
    const std::string cmd = daxtest::buildDir() + "/tools/respack/respack --list '" + list + "' --output '" +
                            output + "' --symbol table 2>/dev/null";
    return system(cmd.c_str());
}

} // namespace

TEST(ResourcePacker, RefusesBadListsWithoutWritingAnything)
{
    // One folder serves all the cases, and a.bin in it is a real input, so the list that names x
    // twice is not refused for a missing file.
    TempFolder dir;
    { std::ofstream(dir / "a.bin") << "a"; }
    const std::string out = dir / "out.cpp";
    struct Case {
        const char* name;
        const char* list;
    } cases[] = {
        {"missing file", "x = nothing.bin\n"},
        {"name listed twice", "x = a.bin\nx = a.bin\n"},
        {"no separator", "just-a-name\n"},
        {"empty path", "x =\n"},
    };
    for (const Case& c : cases) {
        { std::ofstream(dir / "list") << c.list; }
        EXPECT_NE(runPacker(dir / "list", out), 0) << c.name;
        // Nothing creates the output before or during this loop except a packer run, so its
        // existence would mean that a refused list still wrote something.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
    { std::ofstream(dir / "list") << "# comment\n\n  x = a.bin  \n"; }
    // The accepted list comes last because it creates the output, which would fail the check above
    // for any refusal run after it. It also shows that comments, blank lines and outer spaces are
    // allowed.
    EXPECT_EQ(runPacker(dir / "list", out), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
}
