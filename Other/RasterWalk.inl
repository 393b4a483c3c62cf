// The walks shared by every kernel set, a coded layer's rows (see
// Other/ImageLayer.h for the coded form) and a stroke mask's rows: included
// inside each set's own anonymous namespace after its routines. The
// routines a walk calls are the set's own, called directly (for layers,
// the three routines of a draw are template arguments), so the compiler may
// inline them: glyph rows are mostly runs of one to four pixels, and mask
// rows runs of one or two blocks, where a call per run would cost more than
// the pixels. Bytes are read here by hand, not through shared inline
// helpers, so that no code built for one instruction set is shared with
// callers of another.

// The runs of one row from its first (header at src: length n, code)
// on, skip pixels in and width pixels long, into dst. Kept out of line: a
// lamp's or an icon's rows are one run each, drawn by walkLayerRows without
// coming here, and its loop would take the registers that walk needs.
template <int bpp, RasterSpanRoutine code1, RasterSpanRoutine code2, RasterSpanRoutine code3>
__attribute__((flatten, noinline)) void walkRowRuns(
    const uint8_t* src, int32_t n, int32_t code, uint8_t* dst, int32_t skip, int32_t width, int32_t op,
    const uint8_t* entries)
{
    constexpr int32_t s = bpp == 4 ? 4 : bpp - 1;
    // Data bytes per pixel and per run of each code.
    constexpr int32_t perPixel[4] = {0, bpp, s, 0};
    constexpr int32_t perRun[4] = {0, 0, 0, s};
    int32_t remaining = width;
    for (;;) {
        if (skip > 0 && skip >= n) {
            src += n * perPixel[code] + perRun[code];
            skip -= n;
        } else {
            if (skip > 0) {
                src += skip * perPixel[code];
                n -= skip;
                skip = 0;
            }
            const int32_t count = remaining < n ? remaining : n;
            switch (code) {
            case 1:
                code1(src, dst, count, op, entries);
                break;
            case 2:
                code2(src, dst, count, op, entries);
                break;
            case 3:
                code3(src, dst, count, op, entries);
                break;
            default:
                break;
            }
            if (remaining <= n)
                return;
            dst += 4 * n;
            src += n * perPixel[code] + perRun[code];
            remaining -= n;
        }
        if (src[0] & 4) {
            const int32_t h = src[0] | src[1] << 8;
            n = h >> 3, code = h & 3, src += 2;
        } else {
            n = src[0] >> 3, code = src[0] & 3, src += 1;
        }
    }
}

template <int bpp, RasterSpanRoutine code1, RasterSpanRoutine code2, RasterSpanRoutine code3>
__attribute__((flatten)) void walkLayerRows(const RasterLayerRows& w)
{
    // Data bytes per pixel of a code 2 run.
    constexpr int32_t s = bpp == 4 ? 4 : bpp - 1;
    // The span routines are inlined (flatten) and the walk's fields held in
    // locals: a layer's rows are often one run of a few dozen pixels (a
    // lamp's), where loading the fields again after every run's stores and
    // setting up a call and its constants per row cost as much as the
    // blend itself. A row whose first run reaches across the visible width
    // is that run's routine once, with no run split; other rows go through
    // walkRowRuns.
    const uint8_t* const coded = w.coded;
    const int64_t stride = w.stride;
    const int32_t rows = w.rows, skip = w.skip, width = w.width, op = w.op;
    const int32_t reach = skip + width;
    const uint8_t* const entries = w.entries;
    const uint8_t* t = coded + 2 + 4 * int64_t(w.firstRow);
    uint8_t* dst = w.dst;
    for (int32_t r = 0; r < rows; ++r, dst += stride, t += 4) {
        const uint32_t offset = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
        if (!offset)
            continue;
        const uint8_t* src = coded + offset;
        int32_t n, code;
        if (src[0] & 4) {
            const int32_t h = src[0] | src[1] << 8;
            n = h >> 3, code = h & 3, src += 2;
        } else {
            n = src[0] >> 3, code = src[0] & 3, src += 1;
        }
        if (n < reach) {
            walkRowRuns<bpp, code1, code2, code3>(src, n, code, dst, skip, width, op, entries);
            continue;
        }
        switch (code) {
        case 1:
            code1(src + skip * bpp, dst, width, op, entries);
            break;
        case 2:
            code2(src + skip * s, dst, width, op, entries);
            break;
        case 3:
            code3(src, dst, width, op, entries);
            break;
        default:
            break;
        }
    }
}

// A stroke mask's marked runs, row by row, into the pixels (see
// RasterMaskRows). The set's blendRowMask is inlined (flatten), so a run of
// one or two blocks costs no call and no setup of its constants, and the
// walk's fields are held in locals (byte stores could alias them, so they
// would be loaded again for every run). The runs are blended whole (their
// bytes no stamp reached are 0 and keep their pixels), so rows run in whole
// vector steps; the bytes between runs are not looked at.
__attribute__((flatten)) void compositeMaskRows(const RasterMaskRows& w)
{
    uint8_t* const mask = w.mask;
    uint64_t* const blocks = w.blocks;
    uint8_t* const pixels = w.pixels;
    const int64_t maskStride = w.maskStride, stride = w.stride;
    const int32_t shift = w.blockShift, maskLength = w.maskLength, margin = w.margin;
    const int32_t clipX = w.clipX, clipRight = w.clipRight, endRow = w.endRow;
    const uint32_t colour = w.colour;
    const int32_t scale = w.scale;
    const bool empty = w.empty;
    // Mask rows whose pixels are drawn.
    const bool draws = scale > 0 && clipX < clipRight && w.clipY < w.clipBottom;
    const int32_t drawnFrom = draws ? w.clipY + margin : 0, drawnTo = draws ? w.clipBottom + margin : 0;
    for (int32_t r = w.firstRow; r < endRow; ++r) {
        uint64_t bits = blocks[r];
        if (!bits)
            continue;
        const bool rowDrawn = r >= drawnFrom && r < drawnTo;
        uint8_t* bytes = mask + int64_t(r) * maskStride;
        uint8_t* row = rowDrawn ? pixels + int64_t(r - margin) * stride : nullptr;
        while (bits) {
            const int32_t lo = __builtin_ctzll(bits);
            const uint64_t ones = ~(bits >> lo);
            const int32_t hi = ones ? lo + __builtin_ctzll(ones) : 64;
            bits = hi >= 64 ? 0 : bits & (~uint64_t(0) << hi);
            const int32_t runFirst = lo << shift, runEnd = hi << shift;
            if (rowDrawn) {
                const int32_t a = runFirst - margin > clipX ? runFirst - margin : clipX;
                const int32_t b = runEnd - margin < clipRight ? runEnd - margin : clipRight;
                if (b > a)
                    blendRowMask(row + 4 * int64_t(a), bytes + a + margin, b - a, colour, scale);
            }
            if (empty) {
                // Whole 16-byte stores; the empty asm keeps the compiler from
                // making the loop a library call per run.
                const int32_t end = runEnd < maskLength ? runEnd : maskLength;
                for (int32_t c = runFirst; c < end; c += 16) {
                    __asm__("" : "+r"(c));
                    const uint64_t zero[2] = {0, 0};
                    __builtin_memcpy(bytes + c, zero, 16);
                }
            }
        }
        if (empty)
            blocks[r] = 0;
    }
}
