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

// One part's rows of a layer whose every row is one opaque run across its
// whole width (w.opaqueRowHeader): a row is its run's routine once, taken
// from the row's offset and the code's low bit alone. A lamp strip's rows
// are all of this kind; the routine's own work is a few vector steps,
// which reading and testing each run's header and length would nearly
// double.
template <int bpp, RasterSpanRoutine code2, RasterSpanRoutine code3, bool wide>
inline void walkOpaqueRowRunsOf(const RasterLayerRows& w)
{
    constexpr int32_t s = bpp == 4 ? 4 : bpp - 1;
    const uint8_t* const coded = w.coded;
    const int64_t stride = w.stride;
    const int32_t width = w.width, op = w.op;
    const uint8_t* const entries = w.entries;
    // A run's first visible byte from its row's offset on: pixels (code 2)
    // from the first visible one, one value (code 3) once.
    const uint8_t* const value = coded + w.opaqueRowHeader;
    const uint8_t* const pixels = value + int64_t(w.skip) * s;
    const uint8_t* t = coded + 2 + 4 * int64_t(w.firstRow);
    const uint8_t* const end = t + 4 * int64_t(w.rows);
    uint8_t* dst = w.dst;
    for (; t != end; t += 4, dst += stride) {
        if (wide && width < kWalkStep)
            __builtin_unreachable();
        const uint32_t offset = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
        if (coded[offset] & 1)
            code3(value + offset, dst, width, op, entries);
        else
            code2(pixels + offset, dst, width, op, entries);
    }
}

// Rows of a set's whole step or more in a loop of their own, where the
// routines' path for shorter rows drops out.
template <int bpp, RasterSpanRoutine code2, RasterSpanRoutine code3>
inline void walkOpaqueRowRuns(const RasterLayerRows& w)
{
    if (w.width >= kWalkStep)
        walkOpaqueRowRunsOf<bpp, code2, code3, true>(w);
    else
        walkOpaqueRowRunsOf<bpp, code2, code3, false>(w);
}

// One part's rows: see walkLayerRows.
template <int bpp, RasterSpanRoutine code1, RasterSpanRoutine code2, RasterSpanRoutine code3>
inline void walkLayerPartRows(const RasterLayerRows& w)
{
    if (w.opaqueRowHeader != 0) {
        walkOpaqueRowRuns<bpp, code2, code3>(w);
        return;
    }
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
    // A header h (n << 3 | flags | code) whose run reaches across the
    // visible width is at least reach << 3: the test needs no n.
    const int32_t reach = skip + width, reachHeader = reach << 3;
    const uint8_t* const entries = w.entries;
    const uint8_t* t = coded + 2 + 4 * int64_t(w.firstRow);
    uint8_t* dst = w.dst;
    for (int32_t r = 0; r < rows; ++r, dst += stride, t += 4) {
        const uint32_t offset = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
        if (!offset)
            continue;
        const uint8_t* src = coded + offset;
        int32_t h = src[0];
        if (h & 4)
            h |= src[1] << 8, ++src;
        ++src;
        const int32_t code = h & 3;
        if (h < reachHeader) {
            walkRowRuns<bpp, code1, code2, code3>(src, h >> 3, code, dst, skip, width, op, entries);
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

// The parts' rows in order (a part may overlap the one before). One call
// for a batch of parts keeps the walk's prologue, its saved registers and
// its vector constants out of each part: a lamp is eight rows.
template <int bpp, RasterSpanRoutine code1, RasterSpanRoutine code2, RasterSpanRoutine code3>
__attribute__((flatten)) void walkLayerRows(const RasterLayerRows* parts, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        walkLayerPartRows<bpp, code1, code2, code3>(parts[i]);
}

// Zeroes the mask bytes [from, to) of a row in whole 16-byte stores from
// `from` on (a multiple of 16; the row is at least the next multiple of 16
// long). The empty asm keeps the compiler from making the loop a library
// call per run.
inline void zeroMaskBytes(uint8_t* bytes, int32_t from, int32_t to)
{
    for (int32_t c = from; c < to; c += 16) {
        __asm__("" : "+r"(c));
        const uint64_t zero[2] = {0, 0};
        __builtin_memcpy(bytes + c, zero, 16);
    }
}

// A marked row's bytes from its first marked block to its last: the blocks
// between are blended and emptied with it, as their bytes are 0 (which
// blends nothing) and a row seldom has more than one run. `end` may pass
// the row's length by part of a block.
inline void markedSpan(uint64_t bits, int32_t shift, int32_t& first, int32_t& end)
{
    first = __builtin_ctzll(bits) << shift;
    end = ((63 ^ __builtin_clzll(bits)) + 1) << shift;
}

// Empties mask rows [from, to) (nothing of them drawn).
inline void emptyMaskRows(const RasterMaskRows& w, int32_t from, int32_t to)
{
    uint64_t* const blocks = w.blocks;
    const int64_t maskStride = w.maskStride;
    const int32_t shift = w.blockShift, maskLength = w.maskLength;
    uint8_t* bytes = w.mask + int64_t(from) * maskStride;
    for (int32_t r = from; r < to; ++r, bytes += maskStride) {
        const uint64_t bits = blocks[r];
        if (!bits)
            continue;
        blocks[r] = 0;
        int32_t first, end;
        markedSpan(bits, shift, first, end);
        zeroMaskBytes(bytes, first, end < maskLength ? end : maskLength);
    }
}

// A drawn row whose marked span reaches beside the drawn bytes [left,
// right): the span clipped is blended (and emptied), the rest only emptied.
// Most rows lie wholly inside a tile and do not come here.
template <bool empty>
inline void blendMaskSpanClipped(const MaskBlend& blend, uint8_t* row, uint8_t* bytes,
    int32_t first, int32_t end, int32_t left, int32_t right, int32_t maskLength, int32_t margin)
{
    end = end < maskLength ? end : maskLength;
    int32_t a = first > left ? first : left;
    int32_t b = end < right ? end : right;
    if (a < b)
        blendMaskBytes<empty>(blend, row + 4 * int64_t(a - margin), bytes + a, b - a);
    else
        a = b = first;
    if constexpr (empty) {
        zeroMaskBytes(bytes, first, a);
        zeroMaskBytes(bytes, b & ~15, end);
    }
}

// A stroke mask's marked rows into the pixels (see RasterMaskRows), emptying
// them too with `empty`. The rows above and below the clip are only
// emptied. A drawn row is blended from its first marked block to its last
// by the set's own mask blend, inlined (flatten) with its constants made
// once, which empties the bytes as it reads them; a span wholly inside the
// drawn bytes (most rows) is whole blocks, so whole vector steps, with no
// clipping and nothing beside it to empty. The walk's fields are held in
// locals (byte stores could alias them, so they would be loaded again for
// every row).
template <bool empty> __attribute__((flatten)) void walkMaskRows(const RasterMaskRows& w)
{
    uint8_t* const mask = w.mask;
    uint64_t* const blocks = w.blocks;
    const int64_t maskStride = w.maskStride, stride = w.stride;
    const int32_t shift = w.blockShift, maskLength = w.maskLength, margin = w.margin;
    const int32_t firstRow = w.firstRow, endRow = w.endRow;
    const int32_t scale = w.scale;
    // The drawn mask rows [from, to) and bytes [left, right).
    const bool draws = scale > 0 && w.clipX < w.clipRight && w.clipY < w.clipBottom && firstRow < endRow;
    int32_t from = draws ? w.clipY + margin : endRow, to = draws ? w.clipBottom + margin : endRow;
    from = from < firstRow ? firstRow : from > endRow ? endRow : from;
    to = to < from ? from : to > endRow ? endRow : to;
    const int32_t left = w.clipX + margin, right = w.clipRight + margin;
    // The blocks not wholly inside the drawn bytes: a row marking none of
    // them needs no clipping.
    const int32_t insideFrom = (left + (1 << shift) - 1) >> shift, insideTo = right >> shift;
    const auto below = [](int32_t b) { return b >= 64 ? ~uint64_t(0) : b <= 0 ? 0 : (uint64_t(1) << b) - 1; };
    const uint64_t beside = insideFrom < insideTo ? ~(below(insideTo) & ~below(insideFrom)) : ~uint64_t(0);
    if constexpr (empty) {
        emptyMaskRows(w, firstRow, from);
        emptyMaskRows(w, to, endRow);
    }
    if (from >= to)
        return;
    const MaskBlend blend = maskBlend(w.colour, scale);
    uint8_t* bytes = mask + int64_t(from) * maskStride;
    // The pixel of mask byte `margin` of the row.
    uint8_t* row = w.pixels + int64_t(from - margin) * stride;
    int32_t r = from;
    for (;;) {
        // The rows inside the clip in a loop of their own, which a row
        // reaching beside it leaves.
        uint64_t bits = 0;
        for (; r < to; ++r, bytes += maskStride, row += stride) {
            bits = blocks[r];
            if (!bits)
                continue;
            if (bits & beside)
                break;
            if constexpr (empty)
                blocks[r] = 0;
            int32_t first, end;
            markedSpan(bits, shift, first, end);
            blendMaskBlocks<empty>(blend, row + 4 * int64_t(first - margin), bytes + first, end - first);
        }
        if (r >= to)
            return;
        if constexpr (empty)
            blocks[r] = 0;
        int32_t first, end;
        markedSpan(bits, shift, first, end);
        blendMaskSpanClipped<empty>(blend, row, bytes, first, end, left, right, maskLength, margin);
        ++r, bytes += maskStride, row += stride;
    }
}

void compositeMaskRows(const RasterMaskRows& w)
{
    if (w.empty)
        walkMaskRows<true>(w);
    else
        walkMaskRows<false>(w);
}
