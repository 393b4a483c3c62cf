#pragma once
// Helpers shared by the file, resource and application-data tests.
#include "Core/ErrorChain.h"
#include "Core/String.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace daxtest {

// The message line of a chain (consumed); empty for null.
inline std::string messageOf(dax::ErrorChain* e)
{
    dax::CString out;
    if (!dax::releaseError(e, out, false))
        return {};
    std::string s(out.c_str());
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// A fresh folder under /tmp, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/daxtest-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace daxtest
