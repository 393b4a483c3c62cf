#pragma once
// CPngFile: writes 32-bit RGBX pixels (red, green, blue and an ignored
// fourth byte, rows top first) as an 8-bit RGB PNG, through libpng. Tests
// write their golden images with it; the headless window surface writes its
// frames with it. Any layer that has RGBX rows may call it; it keeps no
// state, so any thread may.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/OutputStream.h"
#include "Core/Text/String.h"

#include <cstdint>

namespace dax {

class CPngFile {
public:
    // width x height pixels, stride bytes from one row to the next.
    static ErrorChain* writeRGBX(
        COutputStream& out, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
    // The same into the file at path (created or truncated).
    static ErrorChain* writeFileRGBX(
        const CString& path, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
};

} // namespace dax
