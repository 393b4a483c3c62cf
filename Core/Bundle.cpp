/*
 * Stores the bundle's path, taken from the platform as UTF-8, and derives from it the folder that
 * holds the bundle.
 */
#include "Core/Bundle.h"

#include "Core/StringUtils.h"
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
    // A folder that is already set stays, whatever path comes later.
    if (!bundleFolder.isEmpty())
        return;
    for (int32_t i = bundlePath.length() - 1; i >= 0; --i)
        if (bundlePath.charAt(i) == U'/') {
            // The slash is kept: "/a/b" gives "/a/".
            bundleFolder = strConstructSubstring(bundlePath, 0, i + 1);
            return;
        }
}

} // namespace dax
