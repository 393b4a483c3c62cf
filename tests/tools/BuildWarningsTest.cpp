// Warnings as errors: a CMake configure with the default options (how users
// and packagers build) warns and goes on, while the project's own build
// script, which CI and the README's commands run, turns every warning into
// an error in every flavour.
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using daxtest::TempFolder;

namespace {

std::string sourceRoot()
{
    return daxtest::testSourceDir() + "/..";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& word)
{
    for (const std::string& w : list)
        if (w == word)
            return true;
    return false;
}

// The compile options the project's compiler settings give every target,
// configured with these -D arguments: a project of no language that
// includes cmake/DaxCompiler.cmake and writes its folder's options out.
// Empty when the configure fails.
std::vector<std::string> compileOptions(const TempFolder& dir, const std::string& defines)
{
    std::string project = "cmake_minimum_required(VERSION 3.20)\nproject(options NONE)\n";
    project += "include(" + sourceRoot() + "/cmake/DaxCompiler.cmake)\n";
    project += "get_directory_property(_options COMPILE_OPTIONS)\n";
    project += "string(REPLACE \";\" \" \" _options \"${_options}\")\n";
    project += "file(WRITE ${CMAKE_BINARY_DIR}/options.txt \"${_options}\")\n";
    dir.write("CMakeLists.txt", project);
    const std::string bin = dir / "b";
    std::filesystem::remove_all(bin);
    const std::string cmd = std::string("'") + DAX_CMAKE_COMMAND + "' -S '" + dir.path() + "' -B '" + bin + "' " +
        defines + " > '" + (dir / "log") + "' 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return words(readFile(bin + "/options.txt"));
}

// The arguments of each configure that scripts/build.sh FLAVOUR runs: a
// copy of the script runs in an empty tree with a cmake on its path that
// only writes its arguments down. Empty when the script fails.
std::vector<std::vector<std::string>> configureCalls(const TempFolder& dir, const std::string& flavour)
{
    std::filesystem::create_directories(dir / "tree/scripts");
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(sourceRoot() + "/scripts/build.sh", dir / "tree/scripts/build.sh",
        std::filesystem::copy_options::overwrite_existing);
    const std::string calls = dir / "calls";
    dir.write("bin/cmake", "#!/bin/sh\necho \"$*\" >> '" + calls + "'\n");
    std::filesystem::permissions(dir / "bin/cmake", std::filesystem::perms::owner_all);
    std::filesystem::remove(calls);
    const std::string cmd = "PATH='" + (dir / "bin") + "':\"$PATH\" bash '" + (dir / "tree/scripts/build.sh") + "' " +
        flavour + " > '" + (dir / "log") + "' 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::vector<std::vector<std::string>> out;
    std::istringstream in(readFile(calls));
    for (std::string line; std::getline(in, line);)
        if (!has(words(line), "--build"))
            out.push_back(words(line));
    return out;
}

} // namespace

TEST(WarningsAsErrors, DefaultConfigureWarnsAndGoesOn)
{
    TempFolder dir;
    const std::vector<std::string> plain = compileOptions(dir, "");
    ASSERT_FALSE(plain.empty()) << readFile(dir / "log");
    EXPECT_TRUE(has(plain, "-Wall"));
    EXPECT_TRUE(has(plain, "-Wextra"));
    EXPECT_FALSE(has(plain, "-Werror"));

    const std::vector<std::string> strict = compileOptions(dir, "-DDAX_WERROR=ON");
    ASSERT_FALSE(strict.empty()) << readFile(dir / "log");
    EXPECT_TRUE(has(strict, "-Werror"));
}

TEST(WarningsAsErrors, BuildScriptTurnsThemOnInEveryFlavour)
{
    for (const char* flavour : {"release", "asan", "tsan", "fuzz"}) {
        TempFolder dir;
        const std::vector<std::vector<std::string>> calls = configureCalls(dir, flavour);
        ASSERT_EQ(calls.size(), 1u) << flavour << ": " << readFile(dir / "log");
        EXPECT_TRUE(has(calls[0], "-DDAX_WERROR=ON")) << flavour;
        EXPECT_FALSE(has(calls[0], "-DDAX_WERROR=OFF")) << flavour;
    }
}
