/*
 * Runs the system layer against the real file system: path conversion, file queries and changes,
 * folder creation, preference folders, file collection, and messages that end up in the log. Tests
 * that need files build them inside a TempFolder. The working folder, the environment and the
 * console sink belong to the whole process, so a test that changes one of them puts it back before
 * it ends. Where a call returns an error chain, null means success.
 */
#include "Core/System/System.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/System/Log.h"
#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

using namespace dax;
using daxtest::messageOf;
using daxtest::TempFolder;

namespace {

using daxtest::str;

// Asks stat directly, so folder creation is checked without relying on pathIsDirectory.
bool isDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void touch(const std::string& path)
{
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path) << "x";
}

// Runs a test body in another working folder and goes back afterwards.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& folder)
    {
        char buf[4096];
        // If the current folder cannot be read, the destructor goes back to the root instead.
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    // The negation uses the result, because a cast to void alone does not silence the
    // unused-result warning in GCC.
    ~ScopedCwd() { (void)!chdir(old_.c_str()); }

private:
    std::string old_;
};

} // namespace

TEST(System, NativePathIsUtf8WithSlashes)
{
    ByteBuffer out;
    CString path("C:\\dir\\caf\xE9");
    pathToNativeUTF8(out, path);
    // The path has 11 characters. The accented one takes two bytes, and the terminating zero makes
    // it 13.
    ASSERT_EQ(out.size, 13u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data)), "C:/dir/caf\xC3\xA9");
    EXPECT_EQ(out.data[12], 0);
}

TEST(System, EmptyPathExistsAndIsAFolder)
{
    // The empty path passes both queries, yet createFolderPath returns false for it in a later
    // test.
    EXPECT_TRUE(pathIsDirectory(emptyString));
    EXPECT_TRUE(fileExists(emptyString));
}

TEST(System, ExistenceTimesRenameAndDelete)
{
    TempFolder dir;
    const std::string a = dir / "a", b = dir / "b";
    touch(a);
    EXPECT_TRUE(fileExists(a.c_str()));
    EXPECT_FALSE(pathIsDirectory(a.c_str()));
    EXPECT_TRUE(pathIsDirectory(dir.path().c_str()));
    EXPECT_TRUE(pathIsDirectory((dir.path() + "\\").c_str()));
    EXPECT_FALSE(fileExists(b.c_str()));

    // The odd starting value shows that a failed query leaves the output alone.
    int64_t t = -7;
    EXPECT_FALSE(getFileTime(b.c_str(), t));
    EXPECT_EQ(t, -7);
    ASSERT_TRUE(getFileTime(a.c_str(), t));
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(t, st.st_mtime);

    // The answer is true as soon as one of the two files does not exist, whichever side it is on.
    EXPECT_TRUE(isFileOlder(a.c_str(), b.c_str())); // b does not exist
    EXPECT_TRUE(isFileOlder(b.c_str(), a.c_str()));
    touch(b);
    // Sets the file's time back to 1000 seconds after the epoch, so the file just written is
    // clearly newer and the test need not wait for the clock.
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    utimensat(AT_FDCWD, a.c_str(), times, 0);
    EXPECT_TRUE(isFileOlder(a.c_str(), b.c_str()));
    EXPECT_FALSE(isFileOlder(b.c_str(), a.c_str()));
    EXPECT_FALSE(isFileOlder(a.c_str(), a.c_str())); // same seconds

    EXPECT_TRUE(renameFile(a.c_str(), (dir / "c").c_str()));
    EXPECT_FALSE(fileExists(a.c_str()));
    EXPECT_FALSE(renameFile(a.c_str(), (dir / "d").c_str()));
    EXPECT_TRUE(deleteFile((dir / "c").c_str()));
    EXPECT_FALSE(deleteFile((dir / "c").c_str()));
}

TEST(System, CurrentFolderAndAbsolutePaths)
{
    TempFolder dir;
    // Declared after the TempFolder so that it is destroyed first: the process leaves the folder
    // before the folder goes away.
    ScopedCwd cwd(dir.path());
    CString cur;
    getCurrentFolder(cur);
    EXPECT_EQ(str(cur), dir.path() + "/");

    // A "." or ".." is resolved only when a separator follows it. In the second row "." is dropped
    // and "a" is cancelled by "..", which leaves /tmp/b. At the root ".." has nothing to remove.
    // Relative paths get the working folder in front, but an empty path stays empty.
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"\\tmp\\.\\a\\..\\b", "/tmp/b"},
        {"/x/y/../z", "/x/z"},
        {"/../x", "/x"},
        {"/a/./././b", "/a/b"},
        {"/a/b/..", "/a/b/.."}, // a final ".." stays
        {"/a/b/.", "/a/b/."},
        {"sub/../f.txt", dir.path() + "/f.txt"},
        {"f.txt", dir.path() + "/f.txt"},
    };
    for (const Case& c : cases) {
        // The leftover text shows that the empty case really clears the output.
        CString out("junk");
        makeAbsolutePath(out, c.in);
        EXPECT_EQ(str(out), c.out) << c.in;
    }
}

TEST(System, NormaliseFolderPath)
{
    // A drive form gets a slash after its colon, and other paths get exactly one in front. The
    // trailing slash is added only where there is none, so "" gives "/" with either setting. A
    // space in the first part is dropped, while one in a later part stays.
    struct Case {
        const char* in;
        bool trailing;
        const char* out;
    } cases[] = {
        {"C:x", false, "C:/x"},
        {"C:", false, "C:/"},
        {"C:\\x", false, "C:/x"},
        {"x//y", false, "/x/y"},
        {"", false, "/"},
        {"", true, "/"},
        {"My Folder/a b", false, "/MyFolder/a b"},
        {"\\\\server\\share", true, "/server/share/"},
        {"/a/b/", true, "/a/b/"},
        {"/a/b", true, "/a/b/"},
    };
    for (const Case& c : cases) {
        CString path(c.in);
        normaliseFolderPath(path, c.trailing);
        EXPECT_EQ(str(path), c.out) << c.in;
        EXPECT_FALSE(path.isWide());
    }
}

TEST(System, CreateFolderPath)
{
    TempFolder dir;
    EXPECT_FALSE(createFolderPath(emptyString));
    const std::string deep = dir / "a/b/c/";
    ASSERT_TRUE(createFolderPath(deep.c_str()));
    EXPECT_TRUE(isDir(dir / "a/b/c"));
    struct stat st;
    ASSERT_EQ(stat((dir / "a/b").c_str(), &st), 0);
    // The umask can only be read by setting it, so the lambda sets 0 and restores the old value at
    // once. With a umask of 077 the expected mode is 0755 & ~077 = 0700.
    EXPECT_EQ(st.st_mode & 0777, 0755u & ~[] { mode_t m = umask(0); umask(m); return m; }());
    // Existing folders are fine; backslashes separate too.
    EXPECT_TRUE(createFolderPath((dir.path() + "\\a\\b\\d").c_str()));
    EXPECT_TRUE(isDir(dir / "a/b/d"));

    // A regular file in the way stops the walk; the folders before it stay.
    touch(dir / "file");
    EXPECT_FALSE(createFolderPath((dir / "file/sub").c_str()));
    EXPECT_FALSE(isDir(dir / "file/sub"));

    // The drive form builds "C:/" and "C:/x" (relative to the working folder).
    ScopedCwd cwd(dir.path());
    // The path is relative here, so without the change of folder above, "C:" would be created
    // wherever the tests were started.
    EXPECT_TRUE(createFolderPath("C:\\x"));
    EXPECT_TRUE(isDir(dir / "C:/x"));
}

TEST(System, PreferencesFolders)
{
    const char* old = getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/prefs-test", 1);
    CString user;
    getUserPreferencesFolder(user);
    // An EXPECT lets the test go on to the restore below even when it fails.
    EXPECT_EQ(str(user), "/tmp/prefs-test/");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    CString local;
    getLocalPreferencesFolder(local);
    EXPECT_EQ(str(local), "/etc/xdg/");
}

TEST(System, CollectFilesMatchesLowerCasedNamesAndSkipsHiddenOnes)
{
    TempFolder dir;
    touch(dir / "Base.FNT");
    touch(dir / "readme");
    touch(dir / ".hidden");
    touch(dir / "skip.fnt");
    ASSERT_EQ(mkdir((dir / "Sub").c_str(), 0755), 0);
    touch(dir / "Sub/inner.fnt");
    ASSERT_EQ(mkdir((dir / ".git").c_str(), 0755), 0);
    touch(dir / ".git/x.fnt");

    CStringList include, exclude, none;
    strListAddCStr(include, "*.fnt");
    strListAddCStr(exclude, "skip*");

    CollectedFileMap flat;
    ASSERT_EQ(CSystem::collectFiles(dir.path().c_str(), false, false, flat, include, exclude), nullptr);
    std::vector<std::string> keys;
    // The map is walked in key order and the keys are full paths. Upper case sorts before lower
    // case, which puts "Sub" ahead of "skip.fnt" further down.
    for (auto* n = flat.first(); n; n = CollectedFileMap::next(n))
        keys.push_back(str(n->key));
    EXPECT_EQ(keys, std::vector<std::string>{dir / "Base.FNT"});
    EXPECT_EQ(str(flat.first()->value.name), "Base.FNT"); // the name keeps its case
    EXPECT_FALSE(flat.first()->value.isFolder);

    CollectedFileMap deep;
    // The folder "Sub" is listed although it does not match "*.fnt", so the include patterns do
    // not filter folders. The trailing slash on the start folder does not double the separator in
    // the keys.
    ASSERT_EQ(CSystem::collectFiles((dir.path() + "/").c_str(), true, true, deep, include, none), nullptr);
    keys.clear();
    for (auto* n = deep.first(); n; n = CollectedFileMap::next(n))
        keys.push_back(str(n->key) + (n->value.isFolder ? " (folder)" : ""));
    EXPECT_EQ(keys, (std::vector<std::string>{dir / "Base.FNT", dir / "Sub (folder)", dir / "Sub/inner.fnt",
                                              dir / "skip.fnt"}));

    CollectedFileMap all;
    // An empty include list accepts all names except the hidden ones.
    ASSERT_EQ(CSystem::collectFiles(dir.path().c_str(), false, true, all, none, none), nullptr);
    EXPECT_EQ(all.count(), 3); // Base.FNT, readme, skip.fnt; no recursion, no folders
}

TEST(System, CollectFilesReportsAFolderThatCannotBeOpened)
{
    TempFolder dir;
    CStringList none;
    CollectedFileMap map;
    const std::string missing = dir / "missing";
    // The message shows the folder with the slash that was added to it, not the text passed in.
    EXPECT_EQ(messageOf(CSystem::collectFiles(missing.c_str(), true, false, map, none, none)),
              "Folder '" + missing + "/' cannot be opened");
}

namespace {

// Keeps the lines as strings of its own, so they can still be read after the calls that wrote
// them.
class CapturingConsole : public CConsole {
public:
    void clear() override { lines.clear(); }
    void writeLine(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

} // namespace

TEST(System, NoticesAndConfirmationsGoToTheLog)
{
    CapturingConsole console;
    CConsole* old = setConsoleSink(&console);
    showNotice("Title", "Something happened", 2);
    const bool confirmed = askConfirmation("Delete", "Delete the preset?", "Delete", "Cancel");
    // The old sink returns before the checks, because a failing ASSERT leaves the function and
    // would leave the sink pointing at a dead local.
    setConsoleSink(old);
    EXPECT_FALSE(confirmed); // nobody answered
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_NE(console.lines[0].find("Something happened"), std::string::npos);
    EXPECT_NE(console.lines[1].find("Delete the preset?"), std::string::npos);
}
