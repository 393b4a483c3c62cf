#pragma once
// A plain model of the raster routines, one pixel and one byte at a time,
// written from the rules rather than from the library's code: the kernel
// sets and the bitmap routines must give its bytes exactly. Images are
// byte vectors of width x 4 bytes a row.
#include "Other/IntRect.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace daxmodel {

using Bytes = std::vector<uint8_t>;

inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

inline uint8_t clampByte(int64_t v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline int64_t roundHalfAway(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    if (r > 2147483647.0)
        return 2147483647;
    if (r < -2147483648.0)
        return -2147483648ll;
    return int64_t(r);
}

// The three blend rules.
inline void rounded(uint8_t* d, const uint8_t* c, int64_t f)
{
    for (int i = 0; i < 4; ++i)
        d[i] = clampByte(d[i] + floorDiv((c[i] - d[i]) * f + 16384, 32768));
}
inline void truncating(uint8_t* d, const uint8_t* c, int64_t f)
{
    for (int i = 0; i < 3; ++i)
        d[i] = clampByte(d[i] + floorDiv((c[i] - d[i]) * f, 32768));
}
inline void alphaBlend(uint8_t* d, const uint8_t* c, int64_t a)
{
    for (int i = 0; i < 3; ++i)
        d[i] = clampByte(d[i] + floorDiv((c[i] - d[i]) * a, 256));
}
inline void coverage(uint8_t* d, const uint8_t* c, int64_t op, int64_t a)
{
    for (int i = 0; i < 3; ++i)
        d[i] = clampByte(d[i] + floorDiv((c[i] - d[i]) * op * a, 8388608));
}

struct Image {
    int32_t w = 0, h = 0;
    Bytes px;
    uint8_t* at(int64_t x, int64_t y) { return px.data() + (y * w + x) * 4; }
    bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Colour bytes of entry index, fourth byte 255; white outside 0..255 or
// without entries.
inline void entryColour(const uint8_t* entries, int64_t index, uint8_t* out)
{
    if (!entries || index < 0 || index > 255) {
        std::memset(out, 255, 4);
        return;
    }
    std::memcpy(out, entries + 4 * index, 3);
    out[3] = 255;
}

// One span routine on one pixel: bytes per pixel, translucent, code, the
// pixel's own data (code 1 and 2) or the run's value (code 3).
inline void spanPixel(
    int bpp, bool translucent, int code, const uint8_t* data, uint8_t* d, int64_t op, const uint8_t* entries)
{
    const uint8_t* e255 = entries + 4 * 255;
    if (bpp == 1) {
        if (code == 1) {
            if (translucent)
                coverage(d, e255, op, data[0]);
            else
                alphaBlend(d, e255, data[0]);
        } else {
            if (translucent)
                truncating(d, e255, op);
            else
                std::memcpy(d, e255, 4);
        }
    } else if (bpp == 2) {
        const uint8_t* e = entries + 4 * data[0];
        if (code == 1) {
            if (translucent)
                rounded(d, e, (op >> 8) * data[1]);
            else
                alphaBlend(d, e, data[1]);
        } else if (code == 2) {
            if (translucent)
                rounded(d, e, op);
            else
                std::memcpy(d, e, 4);
        } else {
            if (translucent)
                truncating(d, e, op);
            else
                std::memcpy(d, e, 4);
        }
    } else {
        if (code == 1) {
            rounded(d, data, translucent ? (op >> 8) * data[3] : data[3] * 128);
        } else if (code == 2) {
            if (translucent)
                rounded(d, data, op);
            else
                std::memcpy(d, data, 4);
        } else {
            if (translucent) {
                rounded(d, data, op);
            } else {
                std::memcpy(d, data, 3);
                d[3] = 255;
            }
        }
    }
}

// The pixels of one coded row: code and data pointer of each column.
struct DecodedPixel {
    int code;
    const uint8_t* data;
};
inline std::vector<DecodedPixel> decodeRow(const uint8_t* coded, int32_t row, int32_t width, int32_t bpp)
{
    std::vector<DecodedPixel> out(size_t(width), DecodedPixel {0, nullptr});
    const uint8_t* t = coded + 2 + 4 * row;
    const uint32_t offset = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
    if (!offset)
        return out;
    const uint8_t* p = coded + offset;
    const int32_t opaqueBytes = bpp == 4 ? 4 : bpp - 1;
    int32_t x = 0;
    while (x < width) {
        int32_t length, code;
        if (p[0] & 4) {
            const int32_t h = p[0] | p[1] << 8;
            length = h >> 3, code = h & 3, p += 2;
        } else {
            length = p[0] >> 3, code = p[0] & 3, p += 1;
        }
        for (int32_t i = 0; i < length && x < width; ++i, ++x) {
            out[size_t(x)].code = code;
            out[size_t(x)].data = code == 1 ? p + i * bpp : code == 2 ? p + i * opaqueBytes : p;
        }
        p += code == 1 ? length * bpp : code == 2 ? length * opaqueBytes : code == 3 ? opaqueBytes : 0;
    }
    return out;
}

// A coded layer drawn at (x + offX, y + offY), cut to clip and the image.
inline void drawLayer(Image& img, const uint8_t* coded, int32_t lw, int32_t lh, int32_t offX, int32_t offY, int32_t bpp,
    const uint8_t* entries, int64_t op, int64_t x, int64_t y, const dax::IntRect& clip)
{
    if (op < 1)
        return;
    const bool translucent = op < 32640;
    for (int32_t r = 0; r < lh; ++r) {
        const int64_t ty = y + offY + r;
        if (ty < clip.y || ty >= clip.bottom() || !img.inside(0, ty))
            continue;
        const std::vector<DecodedPixel> row = decodeRow(coded, r, lw, bpp);
        for (int32_t c = 0; c < lw; ++c) {
            const int64_t tx = x + offX + c;
            if (tx < clip.x || tx >= clip.right() || !img.inside(tx, ty) || row[size_t(c)].code == 0)
                continue;
            spanPixel(bpp, translucent, row[size_t(c)].code, row[size_t(c)].data, img.at(tx, ty), op, entries);
        }
    }
}

} // namespace daxmodel
