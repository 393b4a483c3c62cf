// The AVX2 raster kernel set: the vector body on 256-bit registers, eight
// pixels a step. Built with -mavx2 (see Other/CMakeLists.txt); its code has
// internal linkage, so callers reach it only through its table, which the
// dispatch hands out only on processors that run AVX2.
#include <immintrin.h>

#include "Other/RasterKernels.h"

namespace dax {
namespace rasterSetAvx2 {
namespace {

// The byte unpacks and the pack work inside each 128-bit half, in the same
// way, so pixels keep their order through a blend.
struct L {
    using V = __m256i;
    static constexpr int32_t kPixels = 8;

    static V load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    static void store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
    static V loadu32(const uint32_t* p) { return load(p); }
    static V set32(uint32_t v) { return _mm256_set1_epi32(int(v)); }
    static V set16(int16_t v) { return _mm256_set1_epi16(v); }
    static V set64(uint64_t v) { return _mm256_set1_epi64x(int64_t(v)); }
    static V lo8(V a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
    static V hi8(V a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
    static V pack(V lo, V hi) { return _mm256_packus_epi16(lo, hi); }
    static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V mulhi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    // (a b + 2^14) >> 15 per lane, for |a| < 8192: one instruction here.
    static V mulRound16(V a, V b) { return _mm256_mulhrs_epi16(a, b); }
    static V mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V mulhiu16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V subsu16(V a, V b) { return _mm256_subs_epu16(a, b); }
    static V sll16(V a, int n) { return _mm256_slli_epi16(a, n); }
    static V sra16(V a, int n) { return _mm256_srai_epi16(a, n); }
    static V sll32(V a, int n) { return _mm256_slli_epi32(a, n); }
    static V srl32(V a, int n) { return _mm256_srli_epi32(a, n); }
    static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    static V cmpgt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V cmpgt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    static V cmpeq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V unpacklo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static V unpackhi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static bool isZero(V a) { return _mm256_testz_si256(a, a); }
    // Each dword's low 16 bits over the four 16-bit lanes of its pixel, for
    // the low and high unpacked halves: one byte shuffle each.
    static void spreadLow16(V f, V& lo, V& hi)
    {
        const V toLo = _mm256_setr_epi8(
            0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
        const V toHi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9, 8,
            9, 12, 13, 12, 13, 12, 13, 12, 13);
        lo = _mm256_shuffle_epi8(f, toLo);
        hi = _mm256_shuffle_epi8(f, toHi);
    }
    // Eight bytes, one to the low byte of each dword.
    static V bytesToDwords(const uint8_t* p)
    {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    // Eight byte pairs, one to the low half of each dword.
    static V pairsToDwords(const uint8_t* p)
    {
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
};

#include "Other/RasterBody.inl"

} // namespace
} // namespace rasterSetAvx2

constinit const RasterKernelSet rasterKernelSetAvx2 = rasterSetAvx2::makeKernelSet("Avx2", kRasterSetAvx2);

} // namespace dax
