/*
 * Reads and writes a font as a version number, the image set's content and four metrics, in the
 * same order both ways.
 */
#include "Other/Font.h"

#include "Core/Streams/InputStream.h"
#include "Core/Text/NumberText.h"
#include "Core/Streams/OutputStream.h"

namespace dax {

ErrorChain* CFont::read(CInputStream& stream)
{
    uint32_t version = 0;
    DAX_TRY(stream.read(&version, 4));
    if (version != kFontVersion)
        return DAX_NEW_ERROR("@daxstr_CFont_read_UnsupportedVersion Unsupported font version %1.",
            strConstructFromInt64(version));
    CFont fresh;
    DAX_TRY(fresh.readContent(stream));
    double metrics[4];
    DAX_TRY(stream.read(metrics, int32_t(sizeof metrics)));
    // No stream read follows this, so glyphs and metrics change together.
    swapContent(fresh);
    ascent = metrics[0], descent = metrics[1], spareMetric = metrics[2], height = metrics[3];
    return nullptr;
}

ErrorChain* CFont::write(COutputStream& stream)
{
    const uint32_t version = kFontVersion;
    DAX_TRY(stream.write(&version, 4));
    // Qualified, since a plain write(stream) would call this method again without end.
    DAX_TRY(CImageSet::write(stream));
    const double metrics[4] = {ascent, descent, spareMetric, height};
    DAX_TRY(stream.write(metrics, int32_t(sizeof metrics)));
    return nullptr;
}

} // namespace dax
