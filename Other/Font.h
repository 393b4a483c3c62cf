#pragma once
// CFont: a bitmap font, an image set whose image numbers are Unicode code
// points and whose images are glyphs (the first layer is drawn: one coverage
// byte per pixel, offsets from the pen point on the baseline, advance in
// layer pixels), plus four metrics in display units at scale 1. Fonts have
// no ranges. The embedded fonts are made at build time (tools/fontgen).
//
// Stream, little-endian: u32 font version 1, the image-set stream
// (Other/ImageSet.h), then f64 ascent, descent, spareMetric and height.
// A read replaces glyphs and metrics only when the whole stream was good.
//
// Ownership and threads: as for image sets.
#include "Other/ImageSet.h"

namespace dax {

class CFont : public CImageSet {
public:
    // "font".
    static constexpr uint32_t kTypeCode = 0x746E6F66;
    static constexpr uint32_t kFontVersion = 1;

    uint32_t getTypeCode() override { return kTypeCode; }
    ErrorChain* read(CInputStream& stream) override;
    ErrorChain* write(COutputStream& stream) override;

    // Extent of a line above and below the baseline.
    double ascent = 0.0;
    double descent = 0.0;
    // Kept and written back; nothing reads it.
    double spareMetric = 0.0;
    // Font height; superscript text is raised by half of it.
    double height = 0.0;
};

} // namespace dax
