/*
 * Turns the platform's UTF-8 bundle path into the two shared strings, deriving the folder from the
 * path.
 */
#include "Core/Streams/Bundle.h"

#include "Core/Text/StringUtils.h"
#include "Platform/Folders.h"

namespace dax {

CString bundlePath;
CString bundleFolder;

void locateBundle()
{
    const std::string path = platform::thisBundlePath();
    CString text;
    strAssignUtf8Len(text, path.data(), int32_t(path.size()));
    setBundlePath(text);
}

void setBundlePath(const CString& path)
{
    bundlePath = path;
    // A later call with another path leaves the first folder, so the two can then differ.
    if (!bundleFolder.isEmpty())
        return;
    const int32_t slash = strFindLastChar(bundlePath, U'/');
    // For "/x/A.vst3" slash is 2, so 3 characters, "/x/", are kept.
    if (slash >= 0)
        bundleFolder = strConstructSubstring(bundlePath, 0, slash + 1);
}

} // namespace dax
