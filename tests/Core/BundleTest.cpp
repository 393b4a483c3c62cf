/*
 * Checks how setting the bundle path derives the folder, and that the test program finds no bundle
 * around itself. Both texts are global, so each test holds a guard that restores them, and empties
 * the folder first because a folder already set is kept.
 */
#include "Core/Streams/Bundle.h"

#include <gtest/gtest.h>

using namespace dax;

namespace {

// Keeps the process's bundle texts as they were.
struct SavedBundle {
    SavedBundle() : path(bundlePath), folder(bundleFolder) {}
    // The test of locateBundle expects an empty path without clearing it, so a path left behind
    // here could reach it.
    ~SavedBundle()
    {
        bundlePath = path;
        bundleFolder = folder;
    }
    CString path, folder;
};

} // namespace

TEST(Bundle, FolderIsThePathUpToItsLastSlash)
{
    SavedBundle saved;
    bundleFolder = emptyString;
    setBundlePath("/Library/Audio/Plug-Ins/VST3/Varnelle.vst3");
    EXPECT_TRUE(bundleFolder == "/Library/Audio/Plug-Ins/VST3/");

    // A folder already set is kept.
    setBundlePath("/elsewhere/Varnelle.vst3");
    EXPECT_TRUE(bundleFolder == "/Library/Audio/Plug-Ins/VST3/");
    EXPECT_TRUE(bundlePath == "/elsewhere/Varnelle.vst3");

    bundleFolder = emptyString;
    setBundlePath("Varnelle.vst3");
    EXPECT_TRUE(bundleFolder.isEmpty());
}

TEST(Bundle, TheTestProgramLiesInNoBundle)
{
    SavedBundle saved;
    bundleFolder = emptyString;
    locateBundle();
    EXPECT_TRUE(bundlePath.isEmpty());
    EXPECT_TRUE(bundleFolder.isEmpty());
}
