// The four kernel sets as traits types: order ranges, table constants and
// stage plans. Included inside each kernel set's own namespace (no includes
// here), so that nothing of one set is shared with another at link time.

struct Sse2Set {
    static constexpr int32_t setId = 1;
    static constexpr const char* name = "Sse2";
    static constexpr bool avx = false;
    static constexpr int32_t directMaxOrder = 5;
    static constexpr int32_t smallMaxOrder = 6;
    static constexpr int32_t midMaxOrder = 15;
    static constexpr int32_t leafLimit = 14;
    static constexpr int32_t blockedSplitOrder = 18;
    static constexpr int32_t blockedBitRevM = 19;
    static constexpr int32_t blockEdgeBits = 6;
    static constexpr int32_t workFloor = 131072;
    static constexpr int32_t groupWidth = 2;
    static constexpr int32_t copyKind = 0;  // the Sse2 copy kernel
    // Out-of-place bit reversal of the large transform: up to this order the
    // blocked way reads its tiles straight from the source (0: never); above
    // it the source is first copied in pieces of 2^copyPieceBits bytes. The
    // direct way copies first from copyFirstDirectM on.
    static constexpr int32_t blockedCopyMaxM = 0;
    static constexpr int32_t copyPieceBits = 23;
    static constexpr int32_t copyFirstDirectM = 17;
    static constexpr int32_t levelRadixBits(int32_t m) {
        return m >= 15 && m <= 18 ? 4 : m >= 19 && m <= 20 ? 6 : m >= 21 && m <= 30 ? 8 : 0;
    }
    static constexpr int32_t levelWorkBits(int32_t m) {
        return m == 15 ? 8 : m >= 16 && m <= 18 ? 10 : m >= 19 && m <= 20 ? 13 : m >= 21 && m <= 30 ? 14 : 0;
    }
    // Radix bits of the first stage of the mid twiddle plan.
    static constexpr int32_t firstStageBits(int32_t m) { return m == 4 || m == 6 ? 2 : 3; }
    // Radix bits of a later stage with `done` bits done and `left` bits left.
    static constexpr int32_t laterStageBits(int32_t, int32_t, int32_t left) {
        return left == 2 || left == 4 ? 2 : 3;
    }
};

struct Ssse3Set {
    static constexpr int32_t setId = 2;
    static constexpr const char* name = "Ssse3";
    static constexpr bool avx = false;
    static constexpr int32_t directMaxOrder = 5;
    static constexpr int32_t smallMaxOrder = 6;
    static constexpr int32_t midMaxOrder = 17;
    static constexpr int32_t leafLimit = 16;
    static constexpr int32_t blockedSplitOrder = 17;
    static constexpr int32_t blockedBitRevM = 18;
    static constexpr int32_t blockEdgeBits = 5;
    static constexpr int32_t workFloor = 32768;
    static constexpr int32_t groupWidth = 2;
    static constexpr int32_t copyKind = 1;
    static constexpr int32_t blockedCopyMaxM = 21;
    static constexpr int32_t copyPieceBits = 26;
    static constexpr int32_t copyFirstDirectM = 99;
    static constexpr int32_t levelRadixBits(int32_t m) {
        return m >= 17 && m <= 19 ? 6 : m == 20 ? 7 : m >= 21 && m <= 30 ? 8 : 0;
    }
    static constexpr int32_t levelWorkBits(int32_t m) {
        return m >= 17 && m <= 19 ? 10 : m == 20 ? 11 : m >= 21 && m <= 30 ? 13 : 0;
    }
    static constexpr int32_t firstStageBits(int32_t m) {
        return m == 4 || m == 5 || m == 7 || m == 8 || m == 10 ? 2 : 3;
    }
    static constexpr int32_t laterStageBits(int32_t, int32_t, int32_t left) {
        return left == 2 || left == 4 || left == 5 || left == 7 ? 2 : 3;
    }
};

struct Sse41Set : Ssse3Set {
    static constexpr int32_t setId = 3;
    static constexpr const char* name = "Sse41";
    static constexpr int32_t blockedSplitOrder = 19;
    static constexpr int32_t blockedCopyMaxM = 22;
    static constexpr int32_t copyPieceBits = 27;
    static constexpr int32_t levelRadixBits(int32_t m) {
        return m >= 17 && m <= 18 ? 6 : m >= 19 && m <= 30 ? 8 : 0;
    }
    static constexpr int32_t levelWorkBits(int32_t m) {
        return m >= 17 && m <= 18 ? 10 : m >= 19 && m <= 30 ? 13 : 0;
    }
};

struct AvxSet {
    static constexpr int32_t setId = 4;
    static constexpr const char* name = "Avx";
    static constexpr bool avx = true;
    static constexpr int32_t directMaxOrder = 4;
    static constexpr int32_t smallMaxOrder = 7;
    static constexpr int32_t midMaxOrder = 18;
    static constexpr int32_t leafLimit = 17;
    static constexpr int32_t blockedSplitOrder = 17;
    static constexpr int32_t blockedBitRevM = 18;
    static constexpr int32_t blockEdgeBits = 5;
    static constexpr int32_t workFloor = 32768;
    static constexpr int32_t groupWidth = 4;
    static constexpr int32_t copyKind = 2;
    static constexpr int32_t blockedCopyMaxM = 22;
    static constexpr int32_t copyPieceBits = 27;
    static constexpr int32_t copyFirstDirectM = 99;
    static constexpr int32_t levelRadixBits(int32_t m) {
        return m >= 18 && m <= 21 ? 4 : m >= 22 && m <= 30 ? 8 : 0;
    }
    static constexpr int32_t levelWorkBits(int32_t m) {
        return m >= 18 && m <= 21 ? 9 : m >= 22 && m <= 30 ? 13 : 0;
    }
    static constexpr int32_t firstStageBits(int32_t m) { return m == 4 || m >= 11 ? 2 : 3; }
    static constexpr int32_t laterStageBits(int32_t m, int32_t done, int32_t left) {
        if (left == 2 || left == 4) return 2;
        if (m < 11) return 3;
        if (m % 2 == 0) return 2;
        if ((m == 11 && done >= 5) || (m >= 15 && done == 8)) return 2;
        return 3;
    }
};
