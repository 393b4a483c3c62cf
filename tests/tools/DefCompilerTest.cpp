// The definition compiler (tools/defcompiler): byte-exact output for a tiny
// tree, and refusal of XML that is no definition tree.
#include "support/TestPaths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string compilerPath()
{
    return daxtest::buildDir() + "/tools/defcompiler/dax-defcompiler";
}

// Runs the compiler on xml; returns its exit status and the output bytes.
int compile(const daxtest::TempFolder& folder, const std::string& xml, std::vector<uint8_t>& out)
{
    const std::string in = folder / "in.xml";
    const std::string result = folder / "out.bin";
    std::filesystem::remove(result);
    std::ofstream(in, std::ios::binary) << xml;
    std::string command = "'" + compilerPath() + "' '" + in + "' '" + result + "' 2>/dev/null";
    int status = std::system(command.c_str());
    std::ifstream f(result, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return status;
}

} // namespace

TEST(DefCompiler, WritesTheCompiledTreeFormat)
{
    daxtest::TempFolder folder;
    std::vector<uint8_t> out;
    ASSERT_EQ(compile(folder,
                      "<r a=\"x\"><core:object name=\"n\" a=\"\"/>"
                      "<template name=\"t\"><core:object/></template></r>",
                      out),
              0);
    // Strings in order of first use: "", r, a, x, core:object, n, template, t.
    const std::vector<uint8_t> expected = {
        8, 0, 0, 0,                                   // string count
        64, 0, 0, 0,                                  // table size: 32 of offsets, 32 of pool
        32, 0, 0, 0, 33, 0, 0, 0, 35, 0, 0, 0, 37, 0, 0, 0,
        39, 0, 0, 0, 51, 0, 0, 0, 53, 0, 0, 0, 62, 0, 0, 0,
        0, 'r', 0, 'a', 0, 'x', 0, 'c', 'o', 'r', 'e', ':', 'o', 'b', 'j', 'e', 'c', 't', 0,
        'n', 0, 't', 'e', 'm', 'p', 'l', 'a', 't', 'e', 0, 't', 0,
        1, 0, 0, 0, 0,                                // root: tag r, no name, element
        1, 0, 2, 0, 3, 0,                             // a = x
        2, 0,                                         // two children
        4, 0, 5, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0,        // core:object "n", a = "" (written), no children
        6, 0, 7, 0, 1, 4, 0, 9, 0, 0, 0,              // template "t": content core:object, 9 bytes
        4, 0, 0, 0, 0, 0, 0, 0, 0,                    // the body: core:object, no attributes, no children
    };
    EXPECT_EQ(out, expected);
}

TEST(DefCompiler, RefusesWhatIsNoDefinitionTree)
{
    daxtest::TempFolder folder;
    const char* cases[] = {
        "<r><a></r>",                                                   // not well-formed
        "<r>text</r>",                                                  // text between elements
        "<template name=\"t\"><a/></template>",                         // a template as the root
        "<r><template name=\"t\"/></r>",                                // an empty template
        "<r><template name=\"t\"><a/><b/></template></r>",              // two roots in a template
        "<r><template name=\"t\" x=\"1\"><a/></template></r>",           // a template attribute
    };
    for (const char* xml : cases) {
        std::vector<uint8_t> out;
        EXPECT_NE(compile(folder, xml, out), 0) << xml;
        EXPECT_TRUE(out.empty()) << xml;
    }
}
