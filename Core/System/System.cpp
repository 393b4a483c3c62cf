/*
 * Puts POSIX file calls, folder walking and user messages behind the framework's string type. A
 * path stays a CString until the moment of a system call, when pathToNativeUTF8 turns it into
 * slash-separated UTF-8 bytes. The path functions rework text alone, apart from makeAbsolutePath,
 * which asks for the working folder; createFolderPath and collectFiles build on the folder tests
 * and conversions above them. Nothing is cached between calls, so an answer about the disk holds
 * just for the moment it was given. Messages for the user end in the log.
 */
#include "Core/System/System.h"

#include "Core/Memory/ByteBuffer.h"
#include "Core/System/Log.h"
#include "Core/Text/StringUtils.h"
#include "Core/Text/TextUtils.h"
#include "Platform/Folders.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dax {

namespace {

// A path in the form the system takes, for one call.
struct NativePath {
    // The bytes live as long as this object. As a temporary inside a call's argument list it lasts
    // until that full expression ends, so the pointer from c_str must not be kept beyond it.
    explicit NativePath(const CString& path) { pathToNativeUTF8(buffer, path); }
    const char* c_str() const { return reinterpret_cast<const char*>(buffer.data); }
    ByteBuffer buffer;
};

bool isSeparator(char32_t c)
{
    return c == U'/' || c == U'\\';
}

// text = its first keep characters followed by everything from index from.
void cutRange(CString& text, int32_t keep, int32_t from)
{
    // The third argument is a count, not an end: keep 3 and from 5 on "/a/./b" remove two
    // characters and leave "/a/b".
    strReplaceRange(text, keep, from - keep, emptyString);
}

} // namespace

void pathToNativeUTF8(ByteBuffer& out, const CString& path)
{
    if (strFindChar(path, U'\\') < 0) {
        strToUTF8(out, path);
        return;
    }
    // The caller's path is const and stays as it was; the copy is made just for texts that hold a
    // backslash.
    CString copy = path;
    for (int32_t i = 0; i < copy.length(); ++i)
        if (copy.charAt(i) == U'\\')
            copy.setCharAt(i, U'/');
    strToUTF8(out, copy);
}

bool pathIsDirectory(const CString& path)
{
    if (path.isEmpty())
        return true;
    DIR* dir = opendir(NativePath(path).c_str());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

bool fileExists(const CString& path)
{
    if (path.isEmpty())
        return true;
    return access(NativePath(path).c_str(), F_OK) == 0;
}

bool getFileTime(const CString& path, int64_t& time)
{
    struct stat st;
    if (stat(NativePath(path).c_str(), &st) != 0)
        return false;
    time = int64_t(st.st_mtim.tv_sec);
    return true;
}

bool isFileOlder(const CString& a, const CString& b)
{
    struct stat sa, sb;
    if (stat(NativePath(a).c_str(), &sa) != 0)
        return true;
    if (stat(NativePath(b).c_str(), &sb) != 0)
        return true;
    // Whole seconds are compared, so two files written within the same second count as equally old
    // and give false.
    return sa.st_mtim.tv_sec < sb.st_mtim.tv_sec;
}

bool deleteFile(const CString& path)
{
    // The C library's remove also deletes a folder, provided it is empty.
    return remove(NativePath(path).c_str()) == 0;
}

bool renameFile(const CString& oldPath, const CString& newPath)
{
    // An existing file at newPath is replaced without a question, and a move to another file
    // system fails.
    return rename(NativePath(oldPath).c_str(), NativePath(newPath).c_str()) == 0;
}

void getCurrentFolder(CString& out)
{
    constexpr size_t kBytes = 1025;
    char* buf = static_cast<char*>(poolAlloc(kBytes));
    // A working folder that needs more than 1025 bytes, terminator included, makes getcwd fail and
    // ends in the empty result.
    if (getcwd(buf, kBytes)) {
        strAssignUtf8Len(out, buf, int32_t(strlen(buf)));
        // The root folder already ends in a slash and must not get a second one.
        if (!out.isEmpty() && out.charAt(out.length() - 1) != U'/')
            out += "/";
    } else {
        out = emptyString;
    }
    freePoolBlock(buf);
}

void makeAbsolutePath(CString& out, const CString& path)
{
    if (path.isEmpty()) {
        out = emptyString;
        return;
    }
    if (isSeparator(path.charAt(0))) {
        out = path;
    } else {
        // This overwrites out before path is read, so for a relative path the two must be
        // different objects.
        getCurrentFolder(out);
        out += path;
    }
    for (int32_t i = 0; i < out.length(); ++i)
        if (out.charAt(i) == U'\\')
            out.setCharAt(i, U'/');
    // The "/./" parts go before the "/../" parts. In "/a/./../b" the dot would otherwise be taken
    // for the folder to step out of, giving "/a/b" instead of "/b".
    for (int32_t e; (e = strFind(out, CString("/./"), 0)) >= 0;)
        cutRange(out, e + 1, e + 3);
    for (int32_t d; (d = strFind(out, CString("/../"), 0)) >= 0;) {
        // Finds the slash before the folder that ".." cancels. In "/a/b/../c" d is 4 and before is
        // 2, so characters 3 to 7 go and "/a/c" remains. With no folder left to cancel, as in
        // "/../x", d stands in for it and the result is "/x".
        const int32_t before = strFindLastChar(strConstructSubstring(out, 0, d), U'/');
        cutRange(out, (before >= 0 ? before : d) + 1, d + 4);
    }
}

void normaliseFolderPath(CString& path, bool trailingSeparator)
{
    // Copy in place: the text only shrinks.
    int32_t w = 0;
    // Index of the last colon in the written text, not in the text being read; the two differ once
    // blanks or doubled separators have been dropped.
    int32_t lastColon = -1;
    bool separatorWritten = false;
    bool previousWasSeparator = false;
    for (int32_t r = 0; r < path.length(); ++r) {
        char32_t c = path.charAt(r);
        if (isSeparator(c)) {
            if (previousWasSeparator)
                continue;
            path.setCharAt(w++, U'/');
            separatorWritten = true;
            previousWasSeparator = true;
            continue;
        }
        previousWasSeparator = false;
        // Until a separator has been written, blanks inside the first name go as well: "my dir/x"
        // becomes "/mydir/x".
        if (c == U' ' && !separatorWritten)
            continue;
        if (c == U':')
            lastColon = w;
        path.setCharAt(w++, c);
    }
    strSetLength(path, w, true);
    // Nothing is left of an empty or all-blank text, which becomes the root. With a colon, a slash
    // is made to follow it and none is put in front: "C:" gives "C:/" and "C:data" gives
    // "C:/data". Other texts get a leading slash, so "data" gives "/data".
    if (w == 0) {
        path = "/";
    } else if (lastColon >= 0) {
        if (lastColon == w - 1)
            path += "/";
        else if (path.charAt(lastColon + 1) != U'/')
            strReplaceRange(path, lastColon + 1, 0, CString("/"));
    } else if (path.charAt(0) != U'/') {
        strReplaceRange(path, 0, 0, CString("/"));
    }
    if (trailingSeparator && path.charAt(path.length() - 1) != U'/')
        path += "/";
}

bool createFolderPath(const CString& path)
{
    if (path.isEmpty())
        return false;
    CString prefix;
    const int32_t length = path.length();
    int32_t i = 0;
    while (i < length) {
        int32_t k = i;
        while (k < length && !isSeparator(path.charAt(k)))
            ++k;
        // A separator at the start of a step is a leading or doubled one; it is copied and no
        // folder is made for it.
        if (k == i) {
            prefix += "/";
            i += 1;
            continue;
        }
        strAppend(prefix, strConstructSubstring(path, i, k - i));
        // A drive form gets its slash before the test, so that "C:/" is looked up rather than
        // "C:"; other names get theirs after the folder exists.
        const bool drive = prefix.charAt(prefix.length() - 1) == U':';
        if (drive)
            prefix += "/";
        if (!pathIsDirectory(prefix) && mkdir(NativePath(prefix).c_str(), 0755) != 0)
            return false;
        if (!drive)
            prefix += "/";
        i = k + 1;
    }
    return true;
}

void getUserPreferencesFolder(CString& out)
{
    const std::string folder = platform::userPreferencesFolder();
    strAssignUtf8Len(out, folder.data(), int32_t(folder.size()));
}

void getLocalPreferencesFolder(CString& out)
{
    const std::string folder = platform::localPreferencesFolder();
    strAssignUtf8Len(out, folder.data(), int32_t(folder.size()));
}

namespace {

bool matchesPattern(const CString& name, const CString& pattern)
{
    // The family member that fits the two storage widths.
    if (!pattern.isWide())
        return name.isWide() ? strMatchWildcardWideText(name, pattern.c_str(), 0)
                             : strMatchWildcard(name, pattern.c_str(), 0);
    return name.isWide() ? strMatchWildcardWide(name, pattern.chars32(), 0)
                         : strMatchWildcardWidePattern(name, pattern.chars32(), 0);
}

bool nameMatches(const CString& name, const CStringList& include, const CStringList& exclude)
{
    // Patterns are compared with the lower-cased name, and exclusion is tried first, so a name on
    // both lists is left out.
    const CString lower = strToLower(name);
    for (int32_t i = 0; i < exclude.count(); ++i)
        if (matchesPattern(lower, exclude[i]))
            return false;
    if (include.count() == 0)
        return true;
    for (int32_t i = 0; i < include.count(); ++i)
        if (matchesPattern(lower, include[i]))
            return true;
    return false;
}

} // namespace

// Walks depth first, keeping each parent folder open while its subfolders are read. The keys are
// the folder text plus the entry name, so an empty folder gives keys starting with "./". On an
// error the map keeps what was entered before it.
ErrorChain* CSystem::collectFiles(const CString& folderIn, bool recurse, bool includeFolders,
                                  CollectedFileMap& map, const CStringList& include, const CStringList& exclude)
{
    CString folder = folderIn.isEmpty() ? CString("./") : folderIn;
    if (!isSeparator(folder.charAt(folder.length() - 1)))
        folder += "/";
    DIR* dir = opendir(NativePath(folder).c_str());
    if (!dir)
        return DAX_NEW_ERROR("@daxstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", folder);
    while (dirent* entry = readdir(dir)) {
        CString name;
        strAssignUtf8Len(name, entry->d_name, int32_t(strlen(entry->d_name)));
        // This also drops "." and "..", without which the recursion would never end.
        if (name.isEmpty() || name.charAt(0) == U'.')
            continue;
        // The type bits: 8 for files (and links and sockets), 4 for folders.
        unsigned type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type to a stat of the entry.
            struct stat st;
            // An entry whose stat fails gets type 0 and is passed over, not reported.
            type = stat(NativePath(folder + name).c_str(), &st) != 0 ? 0 : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type & 8) {
            if (nameMatches(name, include, exclude))
                map.findOrInsert(folder + name)->value.name = name;
        } else if ((type & 4) && recurse) {
            const CString path = folder + name;
            // The patterns are not applied to folders: a folder is entered and walked whatever its
            // name.
            if (includeFolders) {
                auto* node = map.findOrInsert(path);
                node->value.name = name;
                node->value.isFolder = true;
            }
            if (ErrorChain* e = collectFiles(path + "/", true, includeFolders, map, include, exclude)) {
                closedir(dir);
                return DAX_PASS_ERROR(e);
            }
        }
    }
    closedir(dir);
    return nullptr;
}

void showNotice(const CString& title, const CString& message, int32_t level)
{
    ByteBuffer t, m;
    strToUTF8(t, title);
    strToUTF8(m, message);
    // The texts are passed as arguments, not as the format, so a percent sign in them is printed
    // as it stands.
    writeLogLineF("Notice (level %d): %s: %s", int(level), reinterpret_cast<const char*>(t.data),
                  reinterpret_cast<const char*>(m.data));
}

bool askConfirmation(const CString& title, const CString& message, const CString& defaultButton,
                     const CString& alternateButton)
{
    ByteBuffer t, m, d, a;
    strToUTF8(t, title);
    strToUTF8(m, message);
    strToUTF8(d, defaultButton);
    strToUTF8(a, alternateButton);
    writeLogLineF("Confirmation: %s: %s [%s / %s]: not confirmed, nobody to answer",
                  reinterpret_cast<const char*>(t.data), reinterpret_cast<const char*>(m.data),
                  reinterpret_cast<const char*>(d.data), reinterpret_cast<const char*>(a.data));
    return false;
}

} // namespace dax
