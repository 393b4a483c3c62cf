// The walk of a coded layer's rows (see Other/ImageLayer.h for the coded
// form), shared by every kernel set: included inside each set's own
// anonymous namespace after its span routines. The three routines of a draw
// are template arguments, so each set's walk calls its own routines directly
// and the compiler may inline them: glyph rows are mostly runs of one to four
// pixels, where a call per run would cost more than the pixels. Bytes are
// read here by hand, not through shared inline helpers, so that no code built
// for one instruction set is shared with callers of another.

template <int bpp, RasterSpanRoutine code1, RasterSpanRoutine code2, RasterSpanRoutine code3>
void walkLayerRows(const RasterLayerRows& w)
{
    constexpr int32_t s = bpp == 4 ? 4 : bpp - 1;
    // Data bytes per pixel and per run of each code.
    constexpr int32_t perPixel[4] = {0, bpp, s, 0};
    constexpr int32_t perRun[4] = {0, 0, 0, s};
    uint8_t* rowDst = w.dst;
    for (int32_t r = 0; r < w.rows; ++r, rowDst += w.stride) {
        const uint8_t* t = w.coded + 2 + 4 * (w.firstRow + r);
        const uint32_t offset = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
        if (!offset)
            continue;
        const uint8_t* src = w.coded + offset;
        int32_t skip = w.skip;
        int32_t remaining = w.width;
        uint8_t* dst = rowDst;
        for (;;) {
            int32_t n, code;
            if (src[0] & 4) {
                const int32_t h = src[0] | src[1] << 8;
                n = h >> 3, code = h & 3, src += 2;
            } else {
                n = src[0] >> 3, code = src[0] & 3, src += 1;
            }
            if (skip > 0) {
                if (skip >= n) {
                    src += n * perPixel[code] + perRun[code];
                    skip -= n;
                    continue;
                }
                src += skip * perPixel[code];
                n -= skip;
                skip = 0;
            }
            const int32_t count = remaining < n ? remaining : n;
            switch (code) {
            case 1:
                code1(src, dst, count, w.op, w.entries);
                break;
            case 2:
                code2(src, dst, count, w.op, w.entries);
                break;
            case 3:
                code3(src, dst, count, w.op, w.entries);
                break;
            default:
                break;
            }
            if (remaining <= n)
                break;
            dst += 4 * n;
            src += n * perPixel[code] + perRun[code];
            remaining -= n;
        }
    }
}
