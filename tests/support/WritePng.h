#pragma once
// A headless frame written as a PNG into the build's tests/ folder, for a
// person to look at beside its stored pixel hash. A failed write is not a
// test failure: the hash is what is checked.
#include "Core/ErrorChain.h"
#include "Other/PngFile.h"
#include "Platform/Headless/HeadlessSurface.h"
#include "support/TestPaths.h"

#include <string>

namespace daxtest {

inline void writePng(const dax::platform::HeadlessSurface& s, const std::string& name)
{
    const std::string path = buildDir() + "/tests/" + name;
    dax::freeErrorChain(dax::CPngFile::writeFileRGBX(
        dax::CString(path.c_str()), s.pixels(), s.pixelWidth(), s.pixelHeight(), s.stride()));
}

} // namespace daxtest
