#pragma once
// A temporary folder for tests that write files.
#include "support/ErrorText.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace daxtest {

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
