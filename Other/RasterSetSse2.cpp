// The SSE2 raster kernel set: the vector body on 128-bit registers, four
// pixels a step. Built with -msse2 only (see Other/CMakeLists.txt); its code
// has internal linkage, so callers reach it only through its table.
#include <emmintrin.h>

#include "Other/RasterKernels.h"

namespace dax {
namespace rasterSetSse2 {
namespace {

struct L {
    using V = __m128i;
    static constexpr int32_t kPixels = 4;

    static V load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static void store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
    static V loadu32(const uint32_t* p) { return load(p); }
    static V set32(uint32_t v) { return _mm_set1_epi32(int(v)); }
    static V set16(int16_t v) { return _mm_set1_epi16(v); }
    static V set64(uint64_t v) { return _mm_set1_epi64x(int64_t(v)); }
    static V lo8(V a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
    static V hi8(V a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
    static V pack(V lo, V hi) { return _mm_packus_epi16(lo, hi); }
    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V mulhi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
    // (a b + 2^14) >> 15 per lane, for |a| < 8192: the baseline set has no
    // rounding multiply, so ((4a b) >> 16) + 1, halved, which is the same.
    static V mulRound16(V a, V b)
    {
        return _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(a, 2), b), _mm_set1_epi16(1)), 1);
    }
    static V mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V mulhiu16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V subsu16(V a, V b) { return _mm_subs_epu16(a, b); }
    static V sll16(V a, int n) { return _mm_slli_epi16(a, n); }
    static V sra16(V a, int n) { return _mm_srai_epi16(a, n); }
    static V sll32(V a, int n) { return _mm_slli_epi32(a, n); }
    static V srl32(V a, int n) { return _mm_srli_epi32(a, n); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V cmpgt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
    static V cmpgt32(V a, V b) { return _mm_cmpgt_epi32(a, b); }
    static V cmpeq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V unpacklo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static V unpackhi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static bool isZero(V a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }
    // Each dword's low 16 bits (the high 16 bits 0) over the four 16-bit
    // lanes of its pixel, for the low and high unpacked halves.
    static void spreadLow16(V f, V& lo, V& hi)
    {
        const V f16 = _mm_or_si128(f, _mm_slli_epi32(f, 16));
        lo = _mm_unpacklo_epi32(f16, f16);
        hi = _mm_unpackhi_epi32(f16, f16);
    }
    // Four bytes, one to the low byte of each dword.
    static V bytesToDwords(const uint8_t* p)
    {
        int32_t w;
        __builtin_memcpy(&w, p, 4);
        const V z = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(w), z), z);
    }
    // Four byte pairs, one to the low half of each dword.
    static V pairsToDwords(const uint8_t* p)
    {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const V*>(p)), _mm_setzero_si128());
    }
};

#include "Other/RasterBody.inl"

} // namespace
} // namespace rasterSetSse2

constinit const RasterKernelSet rasterKernelSetSse2 = rasterSetSse2::makeKernelSet("Sse2", kRasterSetSse2);

} // namespace dax
