// The image-set generator: draws the image sets the product embeds
// (Other/ImageSet.h), one file per set.
//
//   dax-imagesetgen <folder of the DejaVu .ttf files> <output folder>
//
// Every picture is drawn here, at scale 2, with cairo's analytic coverage
// (rounded rectangles, discs, rings, arrows), a few pictograms are DejaVu
// glyphs rendered with FreeType, and shadows are blurred here. Layers follow
// the sets' habits: raw pixels at scale 2, one or two layers per image,
// colour slots 0 to 3, anchors 0, 2 (right), 8 (bottom) or 10. One-byte
// layers are coverage tinted by their slot's colour; two-byte layers a
// shade (an index into the slot's colour table) and coverage; four-byte
// layers carry their own colours (blue, green, red, alpha, not
// premultiplied). Frame sets hold the nine frame pieces at numbers 1 to 9
// (bottom, left, right and top edge, the corners bottom-left, bottom-right,
// top-left, top-right, and the centre) under the range with the empty name,
// which starts at 1. The output depends only on this code, cairo and the
// faces, so a build makes the same bytes every time.
#include "Core/System/ErrorChain.h"
#include "Core/Streams/ResourceTable.h"
#include "Core/Text/String.h"
#include "Other/ImageSet.h"

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace dax {
// The tool embeds nothing.
const ResourceTableEntry embeddedResourceTable[] = {{nullptr, nullptr}};
} // namespace dax

namespace {

using namespace dax;

constexpr double kScale = 2.0;
constexpr double kPi = 3.14159265358979323846;

// Anchor bits: the slack of a scaled copy goes to the left (right-aligned
// pieces) or to the top (bottom-aligned pieces).
constexpr int32_t kAnchorRight = 2;
constexpr int32_t kAnchorBottom = 8;

int32_t px(double logical)
{
    return int32_t(std::lround(logical * kScale));
}

// A raster of 1, 2 or 4 bytes per pixel, rows without padding.
struct Pixels {
    int32_t w = 0, h = 0, bpp = 1;
    std::vector<uint8_t> bytes;

    uint8_t* at(int32_t x, int32_t y) { return &bytes[(size_t(y) * w + x) * bpp]; }
    const uint8_t* at(int32_t x, int32_t y) const { return &bytes[(size_t(y) * w + x) * bpp]; }
};

Pixels blank(int32_t w, int32_t h, int32_t bpp)
{
    Pixels p;
    p.w = w, p.h = h, p.bpp = bpp;
    p.bytes.assign(size_t(w) * size_t(h) * size_t(bpp), 0);
    return p;
}

Pixels crop(const Pixels& src, int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    Pixels p = blank(w, h, src.bpp);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(p.at(0, y), src.at(x0, y0 + y), size_t(w) * size_t(src.bpp));
    return p;
}

// A cairo surface in logical units (scaled by 2): coverage only (A8) or
// colour (ARGB32).
class Canvas {
public:
    Canvas(double logicalW, double logicalH, bool colour)
        : width(px(logicalW)), height(px(logicalH)), isColour(colour)
    {
        surface = cairo_image_surface_create(colour ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_A8, width, height);
        cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // The pixels: coverage bytes, or blue, green, red, alpha without
    // premultiplication.
    Pixels take()
    {
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int32_t stride = cairo_image_surface_get_stride(surface);
        Pixels p = blank(width, height, isColour ? 4 : 1);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = data + int64_t(y) * stride;
            if (!isColour) {
                std::memcpy(p.at(0, y), row, size_t(width));
                continue;
            }
            for (int32_t x = 0; x < width; ++x) {
                uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                const uint32_t a = v >> 24;
                uint8_t* o = p.at(x, y);
                for (int32_t c = 0; c < 3; ++c) {
                    const uint32_t premultiplied = (v >> (8 * c)) & 255;
                    o[c] = uint8_t(a ? std::min<uint32_t>(255, (premultiplied * 255 + a / 2) / a) : 0);
                }
                o[3] = uint8_t(a);
            }
        }
        return p;
    }

    int32_t width, height;
    bool isColour;
    cairo_surface_t* surface;
    cairo_t* cr;
};

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min(r, std::min(w, h) / 2.0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points)
{
    bool first = true;
    for (auto [x, y] : points) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
}

// Coverage drawn by a function on a w x h logical canvas.
Pixels mask(double w, double h, const std::function<void(cairo_t*)>& draw)
{
    Canvas c(w, h, false);
    draw(c.cr);
    return c.take();
}

// Three passes of a box blur of radius r pixels (close to a Gaussian).
Pixels blur(const Pixels& src, int32_t r)
{
    Pixels a = src, b = src;
    const int32_t n = 2 * r + 1;
    for (int32_t pass = 0; pass < 3; ++pass) {
        for (int32_t y = 0; y < a.h; ++y) {
            for (int32_t x = 0; x < a.w; ++x) {
                int32_t sum = 0;
                for (int32_t k = -r; k <= r; ++k) {
                    const int32_t xx = x + k;
                    sum += xx >= 0 && xx < a.w ? *a.at(xx, y) : 0;
                }
                *b.at(x, y) = uint8_t((sum + n / 2) / n);
            }
        }
        for (int32_t y = 0; y < a.h; ++y) {
            for (int32_t x = 0; x < a.w; ++x) {
                int32_t sum = 0;
                for (int32_t k = -r; k <= r; ++k) {
                    const int32_t yy = y + k;
                    sum += yy >= 0 && yy < a.h ? *b.at(x, yy) : 0;
                }
                *a.at(x, y) = uint8_t((sum + n / 2) / n);
            }
        }
    }
    return a;
}

// A two-byte layer: a shade per pixel and the coverage of alpha.
Pixels shaded(const Pixels& alpha, const std::function<uint8_t(double x, double y)>& shade)
{
    Pixels p = blank(alpha.w, alpha.h, 2);
    for (int32_t y = 0; y < alpha.h; ++y) {
        for (int32_t x = 0; x < alpha.w; ++x) {
            uint8_t* o = p.at(x, y);
            o[0] = shade((x + 0.5) / kScale, (y + 0.5) / kScale);
            o[1] = *alpha.at(x, y);
        }
    }
    return p;
}

// ---------------------------------------------------------------- glyphs

FT_Library gLibrary = nullptr;
std::string gFaceFolder;

// The coverage of one DejaVu glyph of size em (logical) and its placement:
// offsets of the bitmap from the pen point on the baseline.
struct Glyph {
    Pixels coverage;
    int32_t left = 0, top = 0;
    double advance = 0.0;
    bool ok = false;
};

Glyph renderGlyph(const char* faceFile, uint32_t code, double em)
{
    Glyph g;
    FT_Face face = nullptr;
    const std::string path = gFaceFolder + "/" + faceFile;
    if (FT_New_Face(gLibrary, path.c_str(), 0, &face))
        return g;
    if (!FT_Get_Char_Index(face, code) || FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * kScale * 64.0)), 72, 72) ||
        FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) {
        FT_Done_Face(face);
        return g;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    g.coverage = blank(int32_t(bm.width), int32_t(bm.rows), 1);
    for (int32_t y = 0; y < g.coverage.h; ++y)
        std::memcpy(g.coverage.at(0, y), bm.buffer + int64_t(y) * bm.pitch, size_t(g.coverage.w));
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.advance = double(face->glyph->advance.x) / 64.0;
    g.ok = true;
    FT_Done_Face(face);
    return g;
}

// A glyph centred in a box of box x box logical units.
Pixels glyphPictogram(uint32_t code, double em, double box, bool& ok)
{
    Glyph g = renderGlyph("DejaVuSans.ttf", code, em);
    Pixels p = blank(px(box), px(box), 1);
    if (!g.ok || g.coverage.w > p.w || g.coverage.h > p.h) {
        ok = false;
        return p;
    }
    const int32_t x0 = (p.w - g.coverage.w) / 2, y0 = (p.h - g.coverage.h) / 2;
    for (int32_t y = 0; y < g.coverage.h; ++y)
        std::memcpy(p.at(x0, y0 + y), g.coverage.at(0, y), size_t(g.coverage.w));
    return p;
}

// ---------------------------------------------------------------- sets

struct LayerSpec {
    Pixels pixels;
    int32_t slot = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t anchor = 0;
};

CImageLayer* makeLayer(const LayerSpec& s)
{
    auto* layer = new (poolAlloc(sizeof(CImageLayer))) CImageLayer();
    const Pixels& p = s.pixels;
    // Coverage layers stand for their full colour; the others for the
    // shade or colour their pixels give.
    const int32_t tint = p.bpp == 1 ? 255 : -1;
    layer->setup(s.slot, p.w, p.h, s.offsetX, s.offsetY, kScale, 0.0, 0, 0, s.anchor, p.bpp, tint, p.bytes.data(),
        8 * p.bpp);
    byteBufAssign(layer->data, p.bytes.data(), uint32_t(p.bytes.size()));
    return layer;
}

class SetBuilder {
public:
    void add(int32_t number, std::initializer_list<LayerSpec> layers)
    {
        CImage* image = new CImage;
        for (const LayerSpec& l : layers)
            image->layers.append(makeLayer(l));
        set.setImage(number, image);
    }
    void range(const char* name, int32_t first, int32_t last) { set.findOrAddRange(name) = {first, last}; }
    // One image under a range of its own name.
    void named(const char* name, int32_t number, std::initializer_list<LayerSpec> layers)
    {
        add(number, layers);
        range(name, number, number);
    }

    CImageSet set;
};

// ---------------------------------------------------------------- frames

struct FrameStyle {
    double corner = 6;     // logical side of the corner pieces
    double middle = 4;     // logical length of the edge pieces and the centre
    double radius = 4;
    double border = 1;     // 0: no border layer
    double inset = 0;      // margin between the piece edges and the shape
    bool fill = true;
    int32_t blurRadius = 0; // pixels; a shadow of one layer when not 0
};

// The nine pieces of a rounded rectangle, stored at first .. first + 8 with
// the range (first, first + 7) of rangeName (the empty name by default). Layer 0 is the fill (slot 0),
// layer 1 the border (slot 1).
void addFrame(SetBuilder& b, const FrameStyle& f, int32_t first = 1, const Pixels* centreTexture = nullptr,
    const char* rangeName = "")
{
    const double side = 2 * f.corner + f.middle;
    auto shape = [&](cairo_t* cr, double grow) {
        roundRect(cr, f.inset - grow, f.inset - grow, side - 2 * (f.inset - grow), side - 2 * (f.inset - grow),
            f.radius + grow);
    };
    Pixels fill = mask(side, side, [&](cairo_t* cr) {
        shape(cr, 0.0);
        cairo_fill(cr);
    });
    if (f.blurRadius > 0)
        fill = blur(fill, f.blurRadius);
    Pixels border;
    const bool hasBorder = f.border > 0 && f.blurRadius == 0;
    if (hasBorder) {
        border = mask(side, side, [&](cairo_t* cr) {
            shape(cr, -f.border / 2);
            cairo_set_line_width(cr, f.border);
            cairo_stroke(cr);
        });
    }
    const int32_t c = px(f.corner), m = px(f.middle);
    struct Piece {
        int32_t x, y, w, h, anchor;
    };
    const Piece pieces[9] = {
        {c, c + m, m, c, kAnchorBottom},                     // bottom edge
        {0, c, c, m, 0},                                     // left edge
        {c + m, c, c, m, kAnchorRight},                      // right edge
        {c, 0, m, c, 0},                                     // top edge
        {0, c + m, c, c, kAnchorBottom},                     // bottom-left
        {c + m, c + m, c, c, kAnchorRight | kAnchorBottom},  // bottom-right
        {0, 0, c, c, 0},                                     // top-left
        {c + m, 0, c, c, kAnchorRight},                      // top-right
        {c, c, m, m, 0},                                     // centre
    };
    for (int32_t i = 0; i < 9; ++i) {
        const Piece& p = pieces[i];
        LayerSpec l0 {crop(fill, p.x, p.y, p.w, p.h), 0, 0, 0, p.anchor};
        if (!f.fill && i == 8) {
            // No fill: the centre stays empty (a frame of borders alone).
            l0.pixels = blank(p.w, p.h, 1);
        }
        if (i == 8 && centreTexture)
            l0.pixels = *centreTexture;
        if (hasBorder && i != 8)
            b.add(first + i, {l0, LayerSpec {crop(border, p.x, p.y, p.w, p.h), 1, 0, 0, p.anchor}});
        else
            b.add(first + i, {l0});
    }
    b.range(rangeName, first, first + 7);
}

// ---------------------------------------------------------------- pictures

Pixels disc(double d)
{
    return mask(d, d, [&](cairo_t* cr) {
        cairo_arc(cr, d / 2, d / 2, d / 2, 0, 2 * kPi);
        cairo_fill(cr);
    });
}

Pixels ring(double d, double width)
{
    return mask(d, d, [&](cairo_t* cr) {
        cairo_arc(cr, d / 2, d / 2, (d - width) / 2, 0, 2 * kPi);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    });
}

// A solid triangle pointing in direction 0 right, 1 down, 2 left, 3 up,
// inside a box of w x h.
Pixels arrow(double w, double h, int32_t direction)
{
    return mask(w, h, [&](cairo_t* cr) {
        switch (direction) {
        case 0:
            polygon(cr, {{0, 0}, {w, h / 2}, {0, h}});
            break;
        case 1:
            polygon(cr, {{0, 0}, {w, 0}, {w / 2, h}});
            break;
        case 2:
            polygon(cr, {{w, 0}, {0, h / 2}, {w, h}});
            break;
        default:
            polygon(cr, {{0, h}, {w / 2, 0}, {w, h}});
            break;
        }
        cairo_fill(cr);
    });
}

// A chevron stroke ("<" or ">") in a box of w x h.
Pixels chevron(double w, double h, bool right, double width)
{
    return mask(w, h, [&](cairo_t* cr) {
        const double a = width, b = w - width;
        if (right) {
            cairo_move_to(cr, a, a);
            cairo_line_to(cr, b, h / 2);
            cairo_line_to(cr, a, h - a);
        } else {
            cairo_move_to(cr, b, a);
            cairo_line_to(cr, a, h / 2);
            cairo_line_to(cr, b, h - a);
        }
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    });
}

Pixels box(double w, double h, double radius)
{
    return mask(w, h, [&](cairo_t* cr) {
        roundRect(cr, 0, 0, w, h, radius);
        cairo_fill(cr);
    });
}

Pixels outline(double w, double h, double radius, double width)
{
    return mask(w, h, [&](cairo_t* cr) {
        roundRect(cr, width / 2, width / 2, w - width, h - width, radius);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    });
}

// A shade that falls from light at the top to dark at the bottom.
uint8_t verticalShade(double y, double h, int32_t top, int32_t bottom)
{
    const double t = std::clamp(y / h, 0.0, 1.0);
    return uint8_t(std::lround(top + (bottom - top) * t));
}

// ---------------------------------------------------------------- the sets

bool gPictogramsOk = true;

LayerSpec cov(Pixels p, int32_t slot = 0, int32_t ox = 0, int32_t oy = 0)
{
    return LayerSpec {std::move(p), slot, ox, oy, 0};
}

void buildButton(SetBuilder& b)
{
    FrameStyle f;
    f.corner = 6, f.middle = 4, f.radius = 4, f.border = 1;
    addFrame(b, f);
    // Held down: the same frame drawn half a unit in, as pressed into the
    // panel (the view states "pushed" and "temp-pushed" select it).
    FrameStyle pushed = f;
    pushed.inset = 0.5;
    addFrame(b, pushed, 41, nullptr, "Pushed");
    // Pictograms of the text mark-up and of the buttons' titles, each under
    // a range of its own name.
    b.named("GlyphClose", 20, {cov(glyphPictogram(0x00D7, 12, 12, gPictogramsOk))});
    b.named("DynListArrow", 21, {cov(arrow(5, 8, 0))});
    b.named("ListArrow", 22, {cov(arrow(8, 5, 1))});
    b.named("HR", 23, {cov(box(64, 1, 0), 0, 0, 0)});
    b.named("DynListCircle", 24, {cov(disc(6))});
    // The text mark-up draws this chip in a palette colour of its own
    // ("[IMG=is.button#Color:Name]"): both layers are slot 0, so both take
    // that colour (a slot-n layer would ask the palette for "Name[n]").
    b.named("Color", 25, {cov(box(12, 12, 2)), cov(outline(12, 12, 2, 1))});
    b.named("IconCMD", 26, {cov(glyphPictogram(0x2318, 11, 12, gPictogramsOk))});
    b.named("ArrowRight", 27, {cov(glyphPictogram(0x2192, 12, 12, gPictogramsOk))});
    b.named("ArrowSm", 28, {cov(arrow(6, 4, 1))});
    b.named("GlyphArrowLeft", 29, {cov(chevron(8, 12, false, 1.5))});
    b.named("GlyphArrowRight", 30, {cov(chevron(8, 12, true, 1.5))});
    b.named("GlyphUndo", 31, {cov(glyphPictogram(0x21B6, 13, 14, gPictogramsOk))});
    b.named("GlyphRedo", 32, {cov(glyphPictogram(0x21B7, 13, 14, gPictogramsOk))});
}

void buildButtonAB(SetBuilder& b)
{
    // The picture fills the button's 36 x 24, but the body is 20 high with
    // 2 free above and below, as high as the 20-high buttons beside it. The
    // body is one colour in either state (the lit letter shows which state
    // is on); a half lit in the state's colour read as a fault, not as a
    // state.
    const double w = 36, h = 24, margin = 2;
    auto shape = [&](bool stroke) {
        return mask(w, h, [&](cairo_t* cr) {
            if (stroke) {
                roundRect(cr, 0.5, margin + 0.5, w - 1, h - 2 * margin - 1, 4);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
            } else {
                roundRect(cr, 0, margin, w, h - 2 * margin, 4);
                cairo_fill(cr);
            }
        });
    };
    const Pixels body = shape(false), edge = shape(true);
    b.add(1, {cov(body), cov(edge, 1)});
    b.add(2, {cov(body), cov(edge, 1)});
    b.add(3, {cov(edge, 1)});
    b.range("", 1, 1);
    b.range("B", 2, 2);
    b.range("Frame", 3, 3);
}

void buildCheckbox(SetBuilder& b)
{
    const double s = 14;
    Pixels frame = outline(s, s, 3, 1.5);
    Pixels tick = mask(s, s, [&](cairo_t* cr) {
        cairo_move_to(cr, 3.5, 7.5);
        cairo_line_to(cr, 6, 10);
        cairo_line_to(cr, 10.5, 4);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    });
    // The tick in the frame's slot (the check colour): in slot 0 it took
    // the button's dark body colour and a ticked box read as an empty one.
    b.add(1, {cov(frame, 1)});
    b.add(2, {cov(frame, 1), cov(tick, 1)});
    b.range("", 1, 2);
}

void buildColorPicker(SetBuilder& b)
{
    // The hue strip, in its own colours: the picker reads hue 1 at the top
    // and 0 at the bottom, so red at the top, through magenta, blue, cyan,
    // green and yellow back to red.
    {
        Canvas c(32, 256, true);
        cairo_pattern_t* hue = cairo_pattern_create_linear(0, 0, 0, 256);
        const double stops[7][3] = {{1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        for (int32_t i = 0; i < 7; ++i)
            cairo_pattern_add_color_stop_rgb(hue, i / 6.0, stops[i][0], stops[i][1], stops[i][2]);
        cairo_set_source(c.cr, hue);
        cairo_paint(c.cr);
        cairo_pattern_destroy(hue);
        b.named("Spectrum", 1, {cov(c.take())});
    }
    // White from the left and black from the bottom over the square.
    const int32_t side = px(256);
    Pixels white = blank(side, side, 1), black = blank(side, side, 1);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            *white.at(x, y) = uint8_t(std::lround(255.0 * (1.0 - (x + 0.5) / side)));
            *black.at(x, y) = uint8_t(std::lround(255.0 * (y + 0.5) / side));
        }
    }
    b.named("GradWhite", 2, {cov(white, 0)});
    b.named("GradBlack", 3, {cov(black, 1)});
    // The marker of the square: a dark ring around a light one, centred 15
    // units right of and below the marker's corner (the picker places the
    // corner 15 units up and left of the chosen point).
    b.named("GradSelector", 4, {cov(ring(14, 3), 1, px(8), px(8)), cov(ring(12, 1.5), 0, px(9), px(9))});
    // The marker of the strip: two arrows at the edges of the 32-unit strip,
    // pointing at row 256 of a picture 512 units high, which the picker
    // moves up by 256 units as the hue goes from 0 to 1.
    Pixels arrows = mask(32, 8, [&](cairo_t* cr) {
        polygon(cr, {{0, 0}, {5, 4}, {0, 8}});
        polygon(cr, {{32, 0}, {27, 4}, {32, 8}});
        cairo_fill(cr);
    });
    b.named("SpectrumSelector", 5, {cov(arrows, 1, 0, px(252))});
}

void buildControlSurface(SetBuilder& b)
{
    const double d = 12;
    const int32_t half = -px(d / 2);
    Pixels diamond = mask(d, d, [&](cairo_t* cr) {
        polygon(cr, {{d / 2, 0}, {d, d / 2}, {d / 2, d}, {0, d / 2}});
        cairo_fill(cr);
    });
    Pixels diamondEdge = mask(d, d, [&](cairo_t* cr) {
        polygon(cr, {{d / 2, 1}, {d - 1, d / 2}, {d / 2, d - 1}, {1, d / 2}});
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    });
    // Markers and selection lines draw in the colour the surface sets
    // before each group of items: slot 0 the body, slot 1 the edge.
    // Point (0) and anchor (30) markers, the highlighted (300) and end-point
    // (400) forms of a point, the snap hint at 0 being the plain point.
    b.add(0, {cov(disc(d), 0, half, half), cov(ring(d, 1.5), 1, half, half)});
    b.add(30, {cov(diamond, 0, half, half), cov(diamondEdge, 1, half, half)});
    const double big = 16;
    const int32_t bigHalf = -px(big / 2);
    b.add(300, {cov(disc(big), 0, bigHalf, bigHalf), cov(ring(big, 2), 1, bigHalf, bigHalf)});
    b.add(400, {cov(ring(d, 2), 1, half, half)});
    // Selection lines through the point: a point's (10) and the focused
    // point's (20), an anchor's (40) and the focused anchor's (70), and the
    // point's lines while bands hide (310, 320) and at a curve's ends (410,
    // 420).
    auto line = [&](double width) {
        return mask(width, 40, [&](cairo_t* cr) {
            for (double y = 0; y < 40; y += 4)
                cairo_rectangle(cr, 0, y, width, 2);
            cairo_fill(cr);
        });
    };
    const int32_t lineTop = -px(20);
    for (int32_t base : {0, 300, 400}) {
        b.add(base + 10, {cov(line(1), 0, 0, lineTop)});
        b.add(base + 20, {cov(line(2), 0, -px(1), lineTop)});
    }
    b.add(40, {cov(line(1), 0, 0, lineTop)});
    b.add(70, {cov(line(2), 0, -px(1), lineTop)});
    // The rubber band's edges, repeated along them.
    auto dashes = [&](bool horizontal) {
        return mask(horizontal ? 8 : 1, horizontal ? 1 : 8, [&](cairo_t* cr) {
            cairo_rectangle(cr, 0, 0, horizontal ? 4 : 1, horizontal ? 1 : 4);
            cairo_fill(cr);
        });
    };
    b.add(50, {cov(dashes(true), 0)});
    b.add(60, {cov(dashes(false), 0)});
    // Slider parts, vertical at 100 and horizontal at 200: knob, selected
    // knob, cap A, track, cap B, knob shadow.
    for (int32_t v = 0; v < 2; ++v) {
        const bool vertical = v == 0;
        const int32_t base = vertical ? 100 : 200;
        const double kw = vertical ? 14 : 10, kh = vertical ? 10 : 14;
        Pixels knob = box(kw, kh, 3);
        Pixels knobEdge = outline(kw, kh, 3, 1);
        const int32_t ox = -px(kw / 2), oy = -px(kh / 2);
        b.add(base + 0, {LayerSpec {shaded(knob, [&](double, double y) { return verticalShade(y, kh, 230, 150); }), 0, ox, oy, 0},
            cov(knobEdge, 1, ox, oy)});
        b.add(base + 1, {cov(knob, 2, ox, oy), cov(knobEdge, 1, ox, oy)});
        const double tw = vertical ? 4 : 3, th = vertical ? 3 : 4;
        Pixels cap = box(tw, th, 1.5);
        b.add(base + 2, {cov(cap, 0)});
        b.add(base + 3, {cov(box(vertical ? 4 : 2, vertical ? 2 : 4, 0), 0)});
        b.add(base + 4, {cov(cap, 0)});
        Pixels shadow = blur(mask(kw + 6, kh + 6, [&](cairo_t* cr) {
            roundRect(cr, 3, 3, kw, kh, 3);
            cairo_fill(cr);
        }), 3);
        b.add(base + 5, {cov(shadow, 0, ox - px(3), oy - px(2))});
    }
    b.range("", 0, 0);
    b.range("VSlider", 100, 105);
    b.range("HSlider", 200, 205);
}

// The layer of a coverage picture cut to its bounding box and placed by
// offsets, so rotation frames store only their pixels.
LayerSpec trimmed(const Pixels& p, int32_t slot)
{
    int32_t x0 = p.w, y0 = p.h, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < p.h; ++y) {
        for (int32_t x = 0; x < p.w; ++x) {
            if (*p.at(x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0)
        return cov(blank(1, 1, 1), slot);
    return cov(crop(p, x0, y0, x1 - x0 + 1, y1 - y0 + 1), slot, x0, y0);
}

void buildKnob(SetBuilder& b)
{
    // The classic knob on an 88 x 88 canvas whose knob centre is (44, 35.2):
    // every image is drawn at one position, so each holds its part where it
    // lies on the canvas. Colour slots: 0 the knob, 1 the indicator, 2 the
    // pointer colour, 3 the scale marks, 4 the hover glow.
    //   0        BG: the shadowed well the knob sits in
    //   1        Hairlines: scale marks every 27 degrees over the 270
    //   2        HairlineZero: the zero mark, a dot at the centre (the knob
    //            moves it onto its circle)
    //   3        ColorHover: the glow ring
    //   4..13    Base: the knurled body, its grip turned 1 degree a frame
    //   14..68   LED: the lit arc up to the value, 5 degrees a frame
    //   69       Color: the coloured ring on the cap
    //   70..124  Indicator: the pointer line, 5 degrees a frame
    const double side = 88, cx = 44, cy = 35.2;
    const double body = 22.5; // body radius
    auto point = [&](double deg, double r, double& x, double& y) {
        // 0 degrees straight up, clockwise.
        const double a = deg * kPi / 180.0;
        x = cx + std::sin(a) * r;
        y = cy - std::cos(a) * r;
    };
    Pixels well = mask(side, side, [&](cairo_t* cr) {
        cairo_arc(cr, cx, cy + 1, body + 4, 0, 2 * kPi);
        cairo_fill(cr);
    });
    b.add(0, {LayerSpec {shaded(blur(well, 3), [&](double, double y) { return verticalShade(y - cy + body, 2 * body, 40, 10); }), 0, 0, 0, 0}});
    b.range("BG", 0, 0);
    b.named("Hairlines", 1, {trimmed(mask(side, side, [&](cairo_t* cr) {
        for (int32_t k = 0; k <= 10; ++k) {
            double x0, y0, x1, y1;
            point(-135.0 + 27.0 * k, body + 6, x0, y0);
            point(-135.0 + 27.0 * k, body + 9.5, x1, y1);
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
        }
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }), 3)});
    b.named("HairlineZero", 2, {trimmed(mask(side, side, [&](cairo_t* cr) {
        cairo_arc(cr, cx, cy, 1.5, 0, 2 * kPi);
        cairo_fill(cr);
    }), 3)});
    b.named("ColorHover", 3, {trimmed(blur(mask(side, side, [&](cairo_t* cr) {
        cairo_arc(cr, cx, cy, body + 1.5, 0, 2 * kPi);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }), 3), 4)});
    Pixels bodyAlpha = mask(side, side, [&](cairo_t* cr) {
        cairo_arc(cr, cx, cy, body, 0, 2 * kPi);
        cairo_fill(cr);
    });
    for (int32_t f = 0; f < 10; ++f) {
        // Light from the upper left; 36 grip ridges, 10 degrees apart.
        Pixels textured = shaded(bodyAlpha, [&](double x, double y) {
            const double dx = x - cx, dy = y - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            double light = 0.55 - (dx * 0.35 + dy * 0.65) / (2.0 * body);
            if (r > body - 3) {
                const double deg = std::atan2(dx, -dy) * 180.0 / kPi - f;
                light += 0.12 * std::cos(deg * kPi / 5.0);
            }
            return uint8_t(std::lround(std::clamp(light, 0.0, 1.0) * 130.0 + 80.0));
        });
        b.add(4 + f, {LayerSpec {textured, 0, 0, 0, 0}});
    }
    b.range("Base", 4, 13);
    const int32_t steps = 55; // 5 degrees apart
    for (int32_t f = 0; f < steps; ++f) {
        const double end = -135.0 + 5.0 * f;
        b.add(14 + f, {trimmed(mask(side, side, [&](cairo_t* cr) {
            const double a0 = (-135.0 - 90.0) * kPi / 180.0, a1 = (end - 90.0) * kPi / 180.0;
            cairo_arc(cr, cx, cy, body + 3, a0, std::max(a1, a0 + 0.02));
            cairo_set_line_width(cr, 2);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }), 2)});
        double x0, y0, x1, y1;
        point(end, body * 0.35, x0, y0);
        point(end, body * 0.9, x1, y1);
        b.add(70 + f, {trimmed(mask(side, side, [&](cairo_t* cr) {
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
            cairo_set_line_width(cr, 3);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }), 1)});
    }
    b.range("LED", 14, 14 + steps - 1);
    b.named("Color", 69, {trimmed(mask(side, side, [&](cairo_t* cr) {
        cairo_arc(cr, cx, cy, body * 0.3, 0, 2 * kPi);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }), 2)});
    b.range("Indicator", 70, 70 + steps - 1);
}

void buildKnobLabels(SetBuilder& b)
{
    b.add(1, {cov(disc(3), 0, -px(1.5), -px(1.5))});
    b.add(2, {cov(box(1.5, 5, 0.75), 0, -px(0.75), 0)});
    b.range("", 1, 2);
    // The labels' backdrop: a soft ring under the circle of values that
    // leaves the knob inside it clear. It is placed where the knob places
    // its 88 x 88 canvas, so it reaches 11 units beyond that on every side
    // and circles the knob's centre (44, 35.2).
    b.named("LabelBG", 3, {cov(blur(mask(110, 110, [](cairo_t* cr) {
        cairo_arc(cr, 55, 46.2, 38.5, 0, 2 * kPi);
        cairo_set_line_width(cr, 12);
        cairo_stroke(cr);
    }), 3), 0, -px(11), -px(11))});
}

void buildRuler(SetBuilder& b)
{
    b.add(1, {cov(box(1, 8, 0), 0)});
    b.add(2, {cov(box(1, 4, 0), 0)});
    b.add(3, {cov(arrow(8, 5, 1), 1, -px(4), 0)});
    b.range("", 1, 3);
}

void buildScroller(SetBuilder& b)
{
    // The container's base, tiled along its axis.
    b.named("HBase", 1, {cov(box(8, 22, 0), 0)});
    b.named("VBase", 2, {cov(box(22, 8, 0), 0)});
    // The bar: body (tiled), end cap, start cap, end handle, start handle.
    for (int32_t v = 0; v < 2; ++v) {
        const bool vertical = v == 1;
        const int32_t base = vertical ? 20 : 10;
        const double t = 12; // thickness
        auto sized = [&](double along, double across) {
            return vertical ? std::pair {across, along} : std::pair {along, across};
        };
        auto [bw, bh] = sized(4, t);
        b.add(base + 0, {cov(box(bw, bh, 0), 0)});
        auto [cw, ch] = sized(6, t);
        Pixels capFull = box(vertical ? cw : 12, vertical ? 12 : ch, 6);
        Pixels startCap = crop(capFull, 0, 0, px(cw), px(ch));
        Pixels endCap = crop(capFull, capFull.w - px(cw), capFull.h - px(ch), px(cw), px(ch));
        b.add(base + 1, {LayerSpec {endCap, 0, 0, 0, vertical ? kAnchorBottom : kAnchorRight}});
        b.add(base + 2, {cov(startCap, 0)});
        // Plain copies: clang before 16 cannot capture structured bindings.
        const auto [gw, gh] = sized(8, t);
        const auto hw = gw, hh = gh;
        Pixels grip = mask(hw, hh, [&](cairo_t* cr) {
            for (int32_t i = 0; i < 3; ++i) {
                if (vertical)
                    cairo_rectangle(cr, 3, 1.5 + i * 2.5, hw - 6, 1);
                else
                    cairo_rectangle(cr, 1.5 + i * 2.5, 3, 1, hh - 6);
            }
            cairo_fill(cr);
        });
        b.add(base + 3, {LayerSpec {grip, 1, 0, 0, vertical ? kAnchorBottom : kAnchorRight}});
        b.add(base + 4, {cov(grip, 1)});
        b.range(vertical ? "VBar" : "HBar", base, base + 4);
    }
    b.named("ArrowLeft", 30, {cov(arrow(5, 8, 2))});
    b.named("ArrowRight", 31, {cov(arrow(5, 8, 0))});
    b.named("ArrowUp", 32, {cov(arrow(8, 5, 3))});
    b.named("ArrowDown", 33, {cov(arrow(8, 5, 1))});
}

// A tileable texture: a shade per pixel from a fixed pseudo-random sequence,
// smoothed, fully covered.
Pixels texture(double side)
{
    const int32_t n = px(side);
    Pixels noise = blank(n, n, 1);
    uint32_t state = 0x2545F491u;
    for (uint8_t& v : noise.bytes) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        v = uint8_t(state >> 24);
    }
    Pixels smooth = blank(n, n, 2);
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            int32_t sum = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx)
                    sum += *noise.at((x + dx + n) % n, (y + dy + n) % n);
            }
            uint8_t* o = smooth.at(x, y);
            o[0] = uint8_t(96 + (sum / 9) / 4);
            o[1] = 255;
        }
    }
    return smooth;
}

// The texture's noise spread over the whole ramp, nearly transparent: laid
// over a panel it only grains it, whatever the panel's colour.
Pixels grain(const Pixels& texture)
{
    Pixels out = texture;
    for (int32_t y = 0; y < out.h; ++y) {
        for (int32_t x = 0; x < out.w; ++x) {
            uint8_t* o = out.at(x, y);
            o[0] = uint8_t(std::clamp((o[0] - 96) * 4, 0, 255));
            o[1] = 40;
        }
    }
    return out;
}

void buildLogo(SetBuilder& b)
{
    // The emblem: a ring with a wave through it; then the name in DejaVu
    // Sans Bold, in its own colours.
    const double h = 28;
    const char* name = "Daxmoor";
    std::vector<Glyph> glyphs;
    double width = 0;
    for (const char* c = name; *c; ++c) {
        glyphs.push_back(renderGlyph("DejaVuSans-Bold.ttf", uint32_t(*c), 20));
        gPictogramsOk = gPictogramsOk && glyphs.back().ok;
        width += glyphs.back().advance / kScale;
    }
    const double textX = h + 6, w = textX + width + 2;
    Canvas c(w, h, true);
    cairo_t* cr = c.cr;
    cairo_pattern_t* teal = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(teal, 0, 0.25, 0.78, 0.80);
    cairo_pattern_add_color_stop_rgb(teal, 1, 0.10, 0.42, 0.62);
    cairo_set_source(cr, teal);
    cairo_arc(cr, h / 2, h / 2, h / 2 - 2, 0, 2 * kPi);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_move_to(cr, 5, h / 2 + 2);
    cairo_curve_to(cr, 9, h / 2 - 6, 13, h / 2 + 8, h - 5, h / 2 - 2);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    // The name: the glyphs' coverage as a mask over the same gradient.
    cairo_surface_t* text = cairo_image_surface_create(CAIRO_FORMAT_A8, c.width, c.height);
    cairo_surface_flush(text);
    uint8_t* data = cairo_image_surface_get_data(text);
    const int32_t stride = cairo_image_surface_get_stride(text);
    double pen = textX * kScale;
    const int32_t baseline = px(h / 2 + 7);
    for (const Glyph& g : glyphs) {
        for (int32_t y = 0; y < g.coverage.h; ++y) {
            for (int32_t x = 0; x < g.coverage.w; ++x) {
                const int32_t tx = int32_t(pen) + g.left + x, ty = baseline - g.top + y;
                if (tx >= 0 && tx < c.width && ty >= 0 && ty < c.height)
                    data[int64_t(ty) * stride + tx] = std::max(data[int64_t(ty) * stride + tx], *g.coverage.at(x, y));
            }
        }
        pen += g.advance;
    }
    cairo_surface_mark_dirty(text);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, text, 0, 0);
    cairo_restore(cr);
    cairo_surface_destroy(text);
    cairo_pattern_destroy(teal);
    b.add(1, {cov(c.take(), 0)});
    b.range("", 1, 1);
}

bool save(SetBuilder& b, const std::string& folder, const char* name)
{
    const std::string path = folder + "/" + name + ".is";
    if (ErrorChain* e = b.set.saveToFile(path.c_str())) {
        printErrorChain(e);
        freeErrorChain(e);
        std::fprintf(stderr, "dax-imagesetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Frame sets: the style of each.
struct FrameSet {
    const char* name;
    FrameStyle style;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dax-imagesetgen <folder of the DejaVu faces> <output folder>\n");
        return 2;
    }
    gFaceFolder = argv[1];
    const std::string out = argv[2];
    if (FT_Init_FreeType(&gLibrary)) {
        std::fprintf(stderr, "dax-imagesetgen: cannot start FreeType\n");
        return 1;
    }

    bool ok = true;
    auto one = [&](const char* name, const std::function<void(SetBuilder&)>& build) {
        SetBuilder b;
        build(b);
        ok = ok && save(b, out, name);
    };
    one("button", buildButton);
    one("buttonab", buildButtonAB);
    one("checkbox", buildCheckbox);
    one("colorpicker", buildColorPicker);
    one("csurface", buildControlSurface);
    one("knob3", buildKnob);
    one("knoblabels", buildKnobLabels);
    one("ruler", buildRuler);
    one("scroller", buildScroller);
    one("daxmoor", buildLogo);

    // Frames: {corner, middle, radius, border, inset, fill, blur}.
    const FrameSet frames[] = {
        {"csurfacebg2", {8, 4, 6, 1, 0, true, 0}},
        {"csurfacebg2b", {8, 4, 6, 1.5, 0, false, 0}},
        {"editbox", {4, 4, 2, 1, 0, true, 0}},
        {"framedecor", {10, 4, 8, 2, 1, false, 0}},
        {"framex1", {6, 4, 4, 1, 0, true, 0}},
        {"framex2", {8, 4, 6, 2, 0, true, 0}},
        {"groupcaption", {6, 4, 5, 0, 0, true, 0}},
        {"instancename", {5, 4, 3, 1, 0, true, 0}},
        {"multichange", {4, 4, 3, 1, 0, true, 0}},
        {"popup", {8, 4, 5, 1, 0, true, 0}},
        {"popup2", {8, 4, 2, 1, 0, true, 0}},
        {"shadow", {12, 4, 8, 0, 6, true, 8}},
        {"shadowhard", {6, 4, 4, 0, 2, true, 3}},
        {"statusbar", {4, 4, 0, 1, 0, true, 0}},
    };
    for (const FrameSet& f : frames)
        one(f.name, [&](SetBuilder& b) { addFrame(b, f.style); });
    // The texture: a frame whose centre is a tileable texture; "Tile" is the
    // same noise as a faint grain, for pictures repeated over whole panels.
    one("texture", [&](SetBuilder& b) {
        const Pixels t = texture(64);
        FrameStyle f;
        f.corner = 4, f.middle = 64, f.radius = 0, f.border = 1;
        addFrame(b, f, 1, &t);
        b.add(10, {LayerSpec {grain(t), 0, 0, 0, 0}});
        b.range("Tile", 10, 10);
    });

    FT_Done_FreeType(gLibrary);
    if (!gPictogramsOk) {
        std::fprintf(stderr, "dax-imagesetgen: a DejaVu glyph is missing or too large\n");
        return 1;
    }
    return ok ? 0 : 1;
}
