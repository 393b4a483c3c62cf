#include "Platform/Folders.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(Folders, UserPreferencesFollowXdgConfigHomeThenHome)
{
    using dax::platform::userPreferencesFolder;
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg");
        EXPECT_EQ(userPreferencesFolder(), "/tmp/cfg/");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/cfg/");
        EXPECT_EQ(userPreferencesFolder(), "/tmp/cfg/");
    }
    {
        // A relative XDG_CONFIG_HOME is not a valid setting and is ignored.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(userPreferencesFolder(), "/home/someone/.config/");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/someone/");
        EXPECT_EQ(userPreferencesFolder(), "/home/someone/.config/");
    }
    {
        // Without HOME the account's home folder is used.
        ScopedEnv xdg("XDG_CONFIG_HOME", "");
        ScopedEnv home("HOME", nullptr);
        std::string folder = userPreferencesFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.front(), '/');
        EXPECT_EQ(folder.substr(folder.size() - 9), "/.config/");
    }
}

TEST(Folders, LocalPreferencesFolderIsMachineWide)
{
    EXPECT_EQ(dax::platform::localPreferencesFolder(), "/etc/xdg/");
}

TEST(Folders, BundleIsTheFolderHoldingContents)
{
    using dax::platform::bundlePathOfModule;
    struct Case {
        const char* module;
        const char* bundle;
    } cases[] = {
        {"/x/VST3/Varnelle.vst3/Contents/x86_64-linux/Varnelle.so", "/x/VST3/Varnelle.vst3"},
        {"/Varnelle.vst3/Contents/x86_64-linux/Varnelle.so", "/Varnelle.vst3"},
        {"/a/Contents/b/Contents/c/lib.so", "/a/Contents/b"}, // the nearest one
        {"/usr/lib/libsomething.so", ""},
        {"/x/MyContents/lib.so", ""},
        {"lib.so", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundlePathOfModule(c.module), c.bundle) << c.module;
}

TEST(Folders, ModulePathOfOwnCodeIsTheTestProgram)
{
    std::string path = dax::platform::modulePathOf(reinterpret_cast<const void*>(&dax::platform::thisBundlePath));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    char self[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
    EXPECT_EQ(path, self);
    // The test program lies in no bundle.
    EXPECT_EQ(dax::platform::thisBundlePath(), "");
    EXPECT_EQ(dax::platform::modulePathOf(nullptr), "");
}

// Run by CTest, a test program stores its preferences in a folder of its own
// under the build, never the user's: programs run side by side, and one's
// stored window scale or palette cache would change what another draws.
TEST(Folders, TestsRunByCTestKeepTheirPreferencesApart)
{
    const char* build = getenv("DAX_BUILD_DIR");
    if (!build)
        GTEST_SKIP() << "run by hand, outside CTest";
    const std::string folder = dax::platform::userPreferencesFolder();
    const std::string own = std::string(build) + "/tests/home/";
    EXPECT_EQ(folder.compare(0, own.size(), own), 0) << folder;
}
