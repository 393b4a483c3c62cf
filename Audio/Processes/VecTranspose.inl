// Transposing a square tile of vectors in registers: row j, lane e becomes
// row e, lane j. Included inside an anonymous namespace by each instruction
// set's unit after it has defined Vec (a GCC vector of doubles of the set's
// width) and included <utility>; only lanes move, no value changes.

constexpr int kTileLanes = int(sizeof(Vec) / sizeof(double));

// Transposing a tile: log2(kTileLanes) stages; stage H exchanges blocks of H
// lanes between the rows j and j + H.
template <int H, int K> constexpr int lowerLane()
{
    constexpr int e = (K / (2 * H)) * 2 * H + K % H;
    return (K / H) % 2 == 0 ? e : kTileLanes + e;
}

template <int H, int K> constexpr int upperLane()
{
    return lowerLane<H, K>() + H;
}

template <int H, int... K> inline void transposeStage(Vec* r, std::integer_sequence<int, K...>)
{
#pragma GCC unroll 8
    for (int j = 0; j < kTileLanes; ++j) {
        if (j & H)
            continue;
        const Vec a = r[j], b = r[j + H];
        r[j] = __builtin_shufflevector(a, b, lowerLane<H, K>()...);
        r[j + H] = __builtin_shufflevector(a, b, upperLane<H, K>()...);
    }
}

inline void transpose(Vec* r)
{
    constexpr auto lanes = std::make_integer_sequence<int, kTileLanes>();
    transposeStage<1>(r, lanes);
    if constexpr (kTileLanes > 2)
        transposeStage<2>(r, lanes);
    if constexpr (kTileLanes > 4)
        transposeStage<4>(r, lanes);
}

