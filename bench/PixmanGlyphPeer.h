// The pixman peer of the text benchmarks: the glyphs that text views
// prepared for a frame, as pixman composites them. Every scaled glyph layer
// becomes an a8 mask (its coverage, drawn once) in a pixman glyph cache, and
// every run of the views' draw records a glyph at its place; the destination
// is an x8r8g8b8 image of the window's size in the back colour, the source a
// solid ink colour. Owns its pixman objects and masks; main thread only.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <vector>

#include "Other/Color.h"
#include "Other/LinearBitmap.h"
#include "UI/Text/TextView.h"

namespace benchsupport {

struct PixmanGlyphPeer {
    PixmanGlyphPeer(int32_t w, int32_t h) : width(w), height(h)
    {
        bits.assign(size_t(w) * h, 0xff181c24);
        dest = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, bits.data(), w * 4);
        const pixman_color_t ink {230 * 257, 230 * 257, 210 * 257, 0xffff};
        source = pixman_image_create_solid_fill(&ink);
        cache = pixman_glyph_cache_create();
        white.setLinear(255, 255, 255);
    }
    ~PixmanGlyphPeer()
    {
        pixman_glyph_cache_destroy(cache);
        pixman_image_unref(source);
        pixman_image_unref(dest);
    }
    PixmanGlyphPeer(const PixmanGlyphPeer&) = delete;
    PixmanGlyphPeer& operator=(const PixmanGlyphPeer&) = delete;

    // The glyphs of the view's draw records of its last frame.
    void addGlyphs(const dax::CTextView& view)
    {
        pixman_glyph_cache_freeze(cache);
        for (int32_t i = 0; i < view.drawItemCount; ++i)
            for (const dax::TextRunDrawRecord& run : view.drawItems[i]->runs) {
                const dax::PreparedLayer* prepared = run.layers[0];
                if (!prepared || !prepared->op.layer)
                    continue;
                const dax::LayerDrawOp& op = prepared->op;
                auto* layer = const_cast<dax::CImageLayer*>(op.layer);
                const void* glyph = pixman_glyph_cache_lookup(cache, this, layer);
                if (!glyph)
                    glyph = insertMask(*op.layer, op);
                glyphs.push_back(pixman_glyph_t {run.px, run.py, glyph});
            }
        pixman_glyph_cache_thaw(cache);
    }

    void composite()
    {
        pixman_composite_glyphs(PIXMAN_OP_OVER, source, dest, PIXMAN_a8, 0, 0, 0, 0, 0, 0, width, height, cache,
            int(glyphs.size()), glyphs.data());
    }
    void compositeNoMask()
    {
        pixman_composite_glyphs_no_mask(
            PIXMAN_OP_OVER, source, dest, 0, 0, 0, 0, cache, int(glyphs.size()), glyphs.data());
    }

    int32_t width, height;
    std::vector<uint32_t> bits;
    std::vector<std::vector<uint32_t>> masks;
    pixman_image_t* dest = nullptr;
    pixman_image_t* source = nullptr;
    pixman_glyph_cache_t* cache = nullptr;
    std::vector<pixman_glyph_t> glyphs;
    dax::CColor white;

private:
    const void* insertMask(const dax::CImageLayer& layer, const dax::LayerDrawOp& op)
    {
        dax::CLinearBitmap bitmap;
        dax::freeErrorChain(bitmap.setSize(std::max(op.width, 1), std::max(op.height, 1), true));
        dax::LayerDrawOp opaque;
        dax::setupLayerDrawOp(opaque, layer, white, true, 1.0);
        bitmap.drawLayer(opaque, -op.offsetX, -op.offsetY, dax::IntRect {0, 0, bitmap.width, bitmap.height});
        const int32_t stride = (bitmap.width + 3) / 4 * 4;
        std::vector<uint32_t>& mask = masks.emplace_back(size_t(stride / 4) * bitmap.height, 0u);
        auto* bytes = reinterpret_cast<uint8_t*>(mask.data());
        for (int32_t y = 0; y < bitmap.height; ++y)
            for (int32_t x = 0; x < bitmap.width; ++x)
                bytes[y * stride + x] = bitmap.pixelAt(x, y)[0];
        pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8, bitmap.width, bitmap.height, mask.data(), stride);
        const void* glyph = pixman_glyph_cache_insert(
            cache, this, const_cast<dax::CImageLayer*>(&layer), -op.offsetX, -op.offsetY, image);
        pixman_image_unref(image);
        return glyph;
    }
};

} // namespace benchsupport
