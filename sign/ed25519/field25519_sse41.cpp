// The field product and square on SSE4.1's signed multiply pmuldq. Register
// i (0..4) holds columns i and i + 5 in its two 64-bit lanes, the odd one of
// the two doubled: then every lane carries at 26 bits, and the carry chains
// of FIELD_CARRY_PRODUCT (from limb 0 and from limb 5) run side by side in
// the two lanes. The sums and carries are the portable body's, term for
// term, so the limbs come out the same.
#include "field25519_internal.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define FIELD_TARGET __attribute__((target("sse4.1")))

namespace {

// (a, b) in the dwords pmuldq reads: the low halves of the two lanes.
FIELD_TARGET inline __m128i Pair(int32_t a, int32_t b) { return _mm_set_epi32(b, b, a, a); }

// Lane by lane: times 1 or 2 as scaleLow and scaleHigh say.
FIELD_TARGET inline __m128i Scaled(__m128i v, int scaleLow, int scaleHigh) {
  const __m128i twice = _mm_add_epi64(v, v);
  if (scaleLow == 2 && scaleHigh == 2) return twice;
  if (scaleLow == 2) return _mm_blend_epi16(twice, v, 0xf0);
  if (scaleHigh == 2) return _mm_blend_epi16(v, twice, 0xf0);
  return v;
}

// Splits both lanes of *v, each below 2^62 in size, into a remainder in
// [-2^25, 2^25) left in *v and the rounded carry above 26 bits, returned.
// SSE has no 64-bit arithmetic shift, so the lanes are first made positive
// by 2^62, a multiple of 2^26 that comes off the carry again as 2^36.
FIELD_TARGET inline __m128i CarryOut(__m128i* v) {
  const __m128i biased = _mm_add_epi64(*v, _mm_set1_epi64x((int64_t{1} << 62) + (1 << 25)));
  *v = _mm_sub_epi64(_mm_and_si128(biased, _mm_set1_epi64x((1 << 26) - 1)),
                     _mm_set1_epi64x(1 << 25));
  return _mm_sub_epi64(_mm_srli_epi64(biased, 26), _mm_set1_epi64x(int64_t{1} << 36));
}

// Lane scales of register i: the odd column of i and i + 5 is doubled.
constexpr int kLowScale[5] = {1, 2, 1, 2, 1};
constexpr int kHighScale[5] = {2, 1, 2, 1, 2};

// The pairs (values[j], values[j + 5]) for j = 0..3, from the vectors of
// values[0..3] and values[5..8].
FIELD_TARGET inline void PairsFiveApart(__m128i pairs[4], __m128i first, __m128i second) {
  const __m128i low = _mm_unpacklo_epi32(first, second);
  const __m128i high = _mm_unpackhi_epi32(first, second);
  pairs[0] = _mm_shuffle_epi32(low, 0x50);
  pairs[1] = _mm_shuffle_epi32(low, 0xfa);
  pairs[2] = _mm_shuffle_epi32(high, 0x50);
  pairs[3] = _mm_shuffle_epi32(high, 0xfa);
}

FIELD_TARGET __attribute__((force_align_arg_pointer)) void MulColumnsAndCarry(FieldElement* out,
                                                                              const FieldElement& f,
                                                                              const FieldElement& g,
                                                                              bool twice) {
  // Column pair (i, i + 5), term a reads g at j = i - a and j + 5 (mod 10):
  // both plain while a <= i, 19 g_j beside a plain g_(j - 5) while
  // a <= i + 5, both times 19 beyond.
  const __m128i g0to3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.limb));
  const __m128i g5to8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.limb + 5));
  const __m128i nineteen = _mm_set1_epi32(19);
  const __m128i g19of0to3 = _mm_mullo_epi32(g0to3, nineteen);
  const __m128i g19of5to8 = _mm_mullo_epi32(g5to8, nineteen);
  const int32_t g4 = g.limb[4], g9 = g.limb[9];
  __m128i plain[5], straddle[10], wrapped[5];
  PairsFiveApart(plain, g0to3, g5to8);
  PairsFiveApart(wrapped, g19of0to3, g19of5to8);
  PairsFiveApart(straddle + 5, g19of5to8, g0to3);
  plain[4] = Pair(g4, g9);
  wrapped[4] = Pair(19 * g4, 19 * g9);
  straddle[9] = Pair(19 * g9, g4);

  __m128i column[5] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                       _mm_setzero_si128(), _mm_setzero_si128()};
#pragma GCC unroll 10
  for (int a = 0; a < 10; ++a) {
    // f_a: doubled where both limbs of a term are odd (a odd and column i
    // even in the low lane, column i + 5 even in the high one), and doubled
    // again in an odd column's lane.
    const __m128i v = _mm_set1_epi32(f.limb[a]);
    const __m128i v2 = _mm_add_epi32(v, v);
    const __m128i forEvenI = (a & 1) != 0 ? v2 : _mm_blend_epi16(v, v2, 0xf0);
    const __m128i forOddI = (a & 1) != 0 ? v2 : _mm_blend_epi16(v2, v, 0xf0);
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) {
      const __m128i gPair = a <= i       ? plain[i - a]
                            : a <= i + 5 ? straddle[i - a + 10]
                                         : wrapped[i - a + 10];
      column[i] = _mm_add_epi64(column[i], _mm_mul_epi32((i & 1) != 0 ? forOddI : forEvenI, gPair));
    }
  }
  if (twice) {
    for (__m128i& sum : column) sum = _mm_add_epi64(sum, sum);
  }

  // Limbs i -> i + 1 and i + 5 -> i + 6 at once.
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const __m128i carry = CarryOut(&column[i]);
    column[i + 1] =
        _mm_add_epi64(column[i + 1], Scaled(carry, kLowScale[i + 1], kHighScale[i + 1]));
  }
  // Limb 4 -> limb 5 (the high lane of register 0, doubled) and limb 9 ->
  // limb 0 (the low lane, times 19): the carries change lanes.
  const __m128i swapped = _mm_shuffle_epi32(CarryOut(&column[4]), 0x4e);
  const __m128i twiceSwapped = _mm_add_epi64(swapped, swapped);
  const __m128i times19 =
      _mm_add_epi64(_mm_add_epi64(_mm_slli_epi64(swapped, 4), twiceSwapped), swapped);
  column[0] = _mm_add_epi64(column[0], _mm_blend_epi16(times19, twiceSwapped, 0xf0));
  const __m128i carry = CarryOut(&column[0]);
  column[1] = _mm_add_epi64(column[1], Scaled(carry, kLowScale[1], kHighScale[1]));

  // Every lane now fits 32 bits; gather limbs 0..3 and 5..8 from the low
  // dwords of the lanes and halve the doubled ones.
  const __m128i low01 = _mm_unpacklo_epi32(column[0], column[1]);
  const __m128i low23 = _mm_unpacklo_epi32(column[2], column[3]);
  const __m128i high01 = _mm_unpackhi_epi32(column[0], column[1]);
  const __m128i high23 = _mm_unpackhi_epi32(column[2], column[3]);
  const __m128i limbs0to3 = _mm_unpacklo_epi64(low01, low23);    // h0, 2 h1, h2, 2 h3
  const __m128i limbs5to8 = _mm_unpacklo_epi64(high01, high23);  // 2 h5, h6, 2 h7, h8
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out->limb),
                   _mm_blend_epi16(limbs0to3, _mm_srai_epi32(limbs0to3, 1), 0xcc));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out->limb + 5),
                   _mm_blend_epi16(limbs5to8, _mm_srai_epi32(limbs5to8, 1), 0x33));
  out->limb[4] = _mm_cvtsi128_si32(column[4]);
  out->limb[9] = _mm_extract_epi32(column[4], 2) / 2;
}

}  // namespace

void FieldMulSse41(FieldElement* out, const FieldElement& f, const FieldElement& g) {
  MulColumnsAndCarry(out, f, g, false);
}

void FieldSquareSse41(FieldElement* out, const FieldElement& f, int factor) {
  MulColumnsAndCarry(out, f, f, factor == 2);
}

#undef FIELD_TARGET

#endif
