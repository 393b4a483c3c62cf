// The layering check (tools/check-layers): an include that goes up a layer,
// or up a folder of Core/ or UI/ other than to a named face, fails it; one
// down or within a folder passes, a listed exception passes, and the project
// itself is clean.
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string checker()
{
    return daxtest::testSourceDir() + "/../tools/check-layers";
}

// Exit status of the check over root, its report in *report.
int runCheck(const std::string& root, std::string* report = nullptr)
{
    const std::string out = root + "/.report";
    const int status = std::system(("python3 '" + checker() + "' '" + root + "' > '" + out + "' 2>&1").c_str());
    if (report) {
        std::ifstream in(out);
        report->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(out);
    return status;
}

// A tree of one file per (path, include) pair.
void makeTree(const daxtest::TempFolder& folder, const std::vector<std::pair<std::string, std::string>>& files)
{
    for (const auto& [path, include] : files) {
        std::filesystem::create_directories(std::filesystem::path(folder / path).parent_path());
        folder.write(path, "#pragma once\n#include \"" + include + "\"\n#include <vector>\n");
    }
}

} // namespace

TEST(CheckLayers, IncludesDownOrWithinALayerPass)
{
    daxtest::TempFolder folder;
    makeTree(folder, {{"Core/A.h", "Platform/Clock.h"},
                      {"Core/B.cpp", "Core/A.h"},
                      {"fft/F.cpp", "Core/A.h"},
                      {"Other/O.h", "fft/F.h"},
                      {"Audio/Processes/P.cpp", "Audio/A.h"},
                      {"Audio/A.h", "Other/O.h"},
                      {"UI/Controls/K.cpp", "Audio/A.h"},
                      {"Audio/VST/V.cpp", "UI/Controls/K.h"},
                      {"Core/App/Bootstrap.cpp", "fft/Fft.h"},       // a listed exception
                      {"tests/T.cpp", "Audio/VST/V.h"},          // programs may include anything
                      {"Core/C.cpp", "ObjectTestSupport.h"},     // not a layer's header
                      {"Core/Objects/O.cpp", "Core/Text/String.h"},            // down a folder
                      {"Core/Objects/P.cpp", "Core/Objects/O.h"},              // within a folder
                      {"Core/Objects/Q.cpp", "Core/App/Startup.h"},            // a face
                      {"UI/Controls/Values/K.cpp", "UI/Controls/Buttons/B.h"},
                      {"UI/View/V.cpp", "UI/Window/WindowSharedData.h"}});     // a face
    std::string report;
    EXPECT_EQ(runCheck(folder.path(), &report), 0) << report;
}

TEST(CheckLayers, AnIncludeUpALayerFailsAndIsNamed)
{
    struct Case {
        const char* file;
        const char* include;
    } cases[] = {
        {"Platform/P.cpp", "Core/Text/String.h"},
        {"Core/Objects/Object.cpp", "UI/View/View.h"},
        {"Other/O.cpp", "Audio/AudioParam.h"},
        {"Audio/Processes/P.cpp", "UI/View/View.h"},
        {"UI/U.cpp", "Audio/VST/Editor.h"},
        {"Core/App/Startup.cpp", "fft/Fft.h"},   // the exception names its one file
        {"Core/Text/String.cpp", "Core/Objects/Object.h"},       // up a folder
        {"UI/View/View.cpp", "UI/Text/TextView.h"},
        {"UI/Controls/Buttons/B.cpp", "UI/Controls/Values/Knob.h"},
        {"UI/View/W.cpp", "UI/Window/WindowRenderer.h"},         // a folder's other headers are not faces
    };
    for (const Case& c : cases) {
        daxtest::TempFolder folder;
        makeTree(folder, {{"Core/A.h", "Platform/Clock.h"}, {c.file, c.include}});
        std::string report;
        EXPECT_NE(runCheck(folder.path(), &report), 0) << c.file << " -> " << c.include;
        EXPECT_NE(report.find(std::string(c.file) + ":2:"), std::string::npos) << report;
        EXPECT_NE(report.find(c.include), std::string::npos) << report;
    }
}

TEST(CheckLayers, TheProjectIsClean)
{
    std::string report;
    EXPECT_EQ(runCheck(daxtest::testSourceDir() + "/..", &report), 0) << report;
}
