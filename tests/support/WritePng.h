#pragma once
// A headless frame written as a PNG into the build's tests/ folder, for a
// person to look at beside its stored pixel hash. A failed write is not a
// test failure: the hash is what is checked.
#include "Core/System/ErrorChain.h"
#include "Other/PngFile.h"
#include "Platform/Headless/HeadlessSurface.h"
#include "support/TestPaths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace daxtest {

inline void writePng(const dax::platform::HeadlessSurface& s, const std::string& name)
{
    const std::string path = buildDir() + "/tests/" + name;
    dax::freeErrorChain(dax::CPngFile::writeFileRGBX(
        dax::CString(path.c_str()), s.pixels(), s.pixelWidth(), s.pixelHeight(), s.stride()));
}

// Pixels read back from a window (red | green << 8 | blue << 16 per pixel,
// rows top first), written the same way.
inline void writePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, const std::string& name)
{
    if (pixels.size() != size_t(width) * size_t(height))
        return;
    const std::string path = buildDir() + "/tests/" + name;
    dax::freeErrorChain(dax::CPngFile::writeFileRGBX(dax::CString(path.c_str()),
        reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4));
}

} // namespace daxtest
