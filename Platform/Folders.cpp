#include "Platform/Folders.h"

#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace dax::platform {

namespace {

std::string withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string homeFolder()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return home;
    // No usable HOME (a host started by a service manager): ask the account.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    passwd pw;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

} // namespace

std::string userPreferencesFolder()
{
    // Relative values are to be ignored: they would make the folder depend on
    // the host's working folder.
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return withTrailingSlash(xdg);
    std::string home = homeFolder();
    if (home.empty())
        return {};
    return withTrailingSlash(home) + ".config/";
}

std::string localPreferencesFolder()
{
    return "/etc/xdg/";
}

std::string modulePathOf(const void* symbol)
{
    Dl_info info{};
    if (!dladdr(symbol, &info) || !info.dli_fname || !info.dli_fname[0])
        return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

std::string bundlePathOfModule(const std::string& modulePath)
{
    // Walk the folders above the file, nearest first.
    size_t end = modulePath.rfind('/');
    while (end != std::string::npos && end > 0) {
        size_t start = modulePath.rfind('/', end - 1);
        if (start == std::string::npos)
            break;
        if (modulePath.compare(start + 1, end - start - 1, "Contents") == 0)
            return start == 0 ? std::string("/") : modulePath.substr(0, start);
        end = start;
    }
    return {};
}

std::string thisBundlePath()
{
    return bundlePathOfModule(modulePathOf(reinterpret_cast<const void*>(&thisBundlePath)));
}

} // namespace dax::platform
