// The font generator: rasterises DejaVu faces with FreeType into the bitmap
// fonts the product embeds (Other/Font.h), one file per font.
//
//   dax-fontgen <folder of the DejaVu .ttf files> <output folder>
//
// Every font holds the same 190 characters: printable ASCII, most of
// Latin-1 (the character 164 included, which text layout draws for
// characters a font lacks) and a few Latin Extended, Greek and mathematical
// ones. Glyphs are 8-bit coverage rendered at twice the logical size (layer
// scale 2), placed by their offset from the pen point on the baseline; the
// metrics are in logical units. The output depends only on the faces and
// this table, so a build makes the same bytes every time.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/ResourceTable.h"
#include "Core/Text/String.h"
#include "Other/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace dax {
// The tool embeds nothing.
const ResourceTableEntry embeddedResourceTable[] = {{nullptr, nullptr}};
} // namespace dax

namespace {

using namespace dax;

struct FontSpec {
    const char* name;     // output file name without ".fnt"
    const char* face;     // DejaVu file
    double size;          // logical pixel size (em)
};

// The product's fonts: the text of the views ("base", with "base_b" as its
// bold), condensed faces for tight labels ("compact"), small print for
// rulers and read-outs ("micro", "micro-sm" with its bold "micro-sm2",
// "small") and window titles ("title").
const FontSpec kFonts[] = {
    {"base_b", "DejaVuSans-Bold.ttf", 12.5},
    {"base", "DejaVuSans.ttf", 12.5},
    {"compact", "DejaVuSansCondensed.ttf", 12.5},
    {"compact-small", "DejaVuSansCondensed.ttf", 11.5},
    {"micro", "DejaVuSans.ttf", 11.0},
    {"micro-sm2", "DejaVuSans-Bold.ttf", 10.75},
    {"micro-sm", "DejaVuSans.ttf", 10.75},
    {"small", "DejaVuSans.ttf", 11.5},
    {"title", "DejaVuSans.ttf", 17.0},
};

// Ranges every font's metrics keep to (logical units).
constexpr double kAscentMin = 9.875, kAscentMax = 16.625;
constexpr double kHeightMin = 7.5, kHeightMax = 12.5;

// The 190 characters.
std::vector<uint32_t> characterList()
{
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c <= 126; ++c)
        codes.push_back(c);
    // Latin-1 without the soft hyphen and the characters that have no use
    // in the editor's texts.
    const uint32_t skipped[] = {166, 173, 178, 179, 185, 188, 189, 190, 208, 221, 222, 240, 253, 254};
    for (uint32_t c = 161; c <= 255; ++c) {
        bool skip = false;
        for (uint32_t s : skipped)
            skip = skip || s == c;
        if (!skip)
            codes.push_back(c);
    }
    const uint32_t extra[] = {305, 338, 339, 376, 402, 710, 728, 729, 730, 732, 937, 960, 8706, 8710};
    codes.insert(codes.end(), std::begin(extra), std::end(extra));
    return codes;
}

// Metrics are kept to 1/8 of a logical pixel.
double eighths(double v)
{
    return std::floor(v * 8.0 + 0.5) / 8.0;
}

bool fail(const std::string& what)
{
    std::fprintf(stderr, "dax-fontgen: %s\n", what.c_str());
    return false;
}

CImageLayer* glyphLayer(const FT_GlyphSlot slot)
{
    const FT_Bitmap& bm = slot->bitmap;
    const int32_t w = int32_t(bm.width), h = int32_t(bm.rows);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bm.buffer + int64_t(y) * bm.pitch;
        for (int32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = row[x];
    }
    const double advance = double(slot->advance.x) / 64.0;
    auto* layer = new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
    layer->setup(0, w, h, slot->bitmap_left, -slot->bitmap_top, 2.0, advance, int32_t(std::lround(advance)) - w, 0, 0,
        1, 255, pixels.data(), 8);
    byteBufAssign(layer->data, pixels.data(), uint32_t(pixels.size()));
    return layer;
}

bool makeFont(FT_Library library, const std::string& faceFolder, const FontSpec& spec, const std::string& outFolder)
{
    const std::string facePath = faceFolder + "/" + spec.face;
    FT_Face face = nullptr;
    if (FT_New_Face(library, facePath.c_str(), 0, &face))
        return fail("cannot open " + facePath);
    struct FaceGuard {
        FT_Face f;
        ~FaceGuard() { FT_Done_Face(f); }
    } guard {face};
    // Glyphs at twice the logical size, for layers of scale 2.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(spec.size * 2.0 * 64.0)), 72, 72))
        return fail(std::string("cannot size ") + spec.face);

    CFont font;
    for (uint32_t code : characterList()) {
        if (FT_Get_Char_Index(face, code) == 0)
            return fail(std::string(spec.face) + " has no glyph for " + std::to_string(code));
        if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
            return fail(std::string("cannot render ") + std::to_string(code) + " of " + spec.face);
        if (face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && face->glyph->bitmap.rows > 0)
            return fail(std::string("unexpected pixel mode in ") + spec.face);
        CImage* image = new CImage;
        image->layers.append(glyphLayer(face->glyph));
        font.setImage(int32_t(code), image);
    }

    // The height is that of the capitals: the top of "H" in font units.
    if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE))
        return fail(std::string("cannot measure ") + spec.face);
    const double capHeight = double(face->glyph->metrics.horiBearingY);
    const double perUnit = spec.size / face->units_per_EM;
    font.ascent = eighths(face->ascender * perUnit);
    font.descent = eighths(-face->descender * perUnit);
    font.spareMetric = eighths(face->height * perUnit);
    font.height = eighths(capHeight * perUnit);
    if (font.ascent < kAscentMin || font.ascent > kAscentMax || font.height < kHeightMin || font.height > kHeightMax)
        return fail(std::string(spec.name) + ": metrics outside the product's ranges");

    const std::string out = outFolder + "/" + spec.name + ".fnt";
    if (ErrorChain* e = font.saveToFile(out.c_str())) {
        printErrorChain(e);
        freeErrorChain(e);
        return fail("cannot write " + out);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dax-fontgen <folder of the DejaVu faces> <output folder>\n");
        return 2;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        fail("cannot start FreeType");
        return 1;
    }
    bool ok = true;
    for (const FontSpec& spec : kFonts)
        ok = ok && makeFont(library, argv[1], spec, argv[2]);
    FT_Done_FreeType(library);
    return ok ? 0 : 1;
}
