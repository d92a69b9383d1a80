// The 512-bit Montgomery product on AVX-512 IFMA, in radix 2^52: ten limbs,
// limbs 0..7 in one ZMM register and 8..9 in an XMM one, so that the body
// fits the eight vector registers of 32-bit mode. vpmadd52luq and
// vpmadd52huq add the low and high 52 bits of eight 52 x 52-bit products at
// once.
//
// Ten limbs hold 520 bits, and ten reduction steps divide by 2^520. X enters
// shifted up by 8 bits, so the body computes (2^8 X * Y + M' * N) / 2^520
// with M' the one number below 2^520 that clears the low 520 bits: M' is
// 2^8 M for the M of radix 2^16, and the result is the other bodies' number
// before the last subtraction, word for word.
#include "mont_arith_internal.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

// GCC's AVX-512 intrinsics start many results from a deliberately undefined
// register, which its own uninitialised-use warning reports where they are
// inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define MONT_TARGET __attribute__((target("avx512f,avx512vl,avx512ifma")))

namespace {

constexpr uint64_t kLimbMask = (uint64_t{1} << 52) - 1;

// Where limbs first..first + 7 of a number shifted up by `shift` bits come
// from in its sixteen 32-bit words: limb j is bits [52j - shift, 52j - shift
// + 52), that is the qword of words (d, d + 1) shifted right by s, with word
// d + 2 shifted left by 64 - s for the bits the qword lacks (a left shift of
// 52 or more leaves nothing below the mask). Words outside 0..15 are zero.
struct UnpackPlan {
  uint32_t pair[16];   // word d and d + 1 for each qword lane
  uint32_t third[16];  // word d + 2 in the low half of each lane
  uint64_t right[8];   // s
  uint64_t left[8];    // 64 - s
  uint16_t pairValid, thirdValid;
};

constexpr UnpackPlan PlanOf(int first, int shift) {
  UnpackPlan plan{};
  for (int lane = 0; lane < 8; ++lane) {
    const int limb = first + lane;
    const int bit = 52 * limb - shift;
    const int word = bit >= 0 ? bit / 32 : -1;
    const int s = bit - 32 * word;
    plan.right[lane] = static_cast<uint64_t>(s);
    plan.left[lane] = static_cast<uint64_t>(64 - s);
    const int words[3] = {word, word + 1, word + 2};
    const bool used = limb < 10;
    for (int k = 0; k < 2; ++k) {
      if (used && words[k] >= 0 && words[k] < 16) {
        plan.pair[2 * lane + k] = static_cast<uint32_t>(words[k]);
        plan.pairValid = static_cast<uint16_t>(plan.pairValid | (1u << (2 * lane + k)));
      }
    }
    if (used && words[2] < 16) {
      plan.third[2 * lane] = static_cast<uint32_t>(words[2]);
      plan.thirdValid = static_cast<uint16_t>(plan.thirdValid | (1u << (2 * lane)));
    }
  }
  return plan;
}

// [part][shifted]: limbs 0..7 or 8..9, of the number or of 2^8 times it.
constexpr UnpackPlan kPlans[2][2] = {{PlanOf(0, 0), PlanOf(0, 8)}, {PlanOf(8, 0), PlanOf(8, 8)}};

// Output qword i (bits 64i..64i + 63) is limb j >> t, limb j + 1 << (52 - t)
// and limb j + 2 << (104 - t), j = 64i / 52, t = 64i mod 52; limb 10 and
// shifts of 64 or more give nothing.
struct PackPlan {
  uint64_t limb[3][8];
  uint64_t shift[3][8];  // right for the first, left for the others
  uint8_t valid[3];
};

constexpr PackPlan PackPlanOf() {
  PackPlan plan{};
  for (int i = 0; i < 8; ++i) {
    const int j = 64 * i / 52, t = 64 * i % 52;
    const int shifts[3] = {t, 52 - t, 104 - t};
    for (int k = 0; k < 3; ++k) {
      plan.limb[k][i] = static_cast<uint64_t>(j + k < 10 ? j + k : 0);
      plan.shift[k][i] = static_cast<uint64_t>(shifts[k] < 64 ? shifts[k] : 64);
      if (j + k < 10) plan.valid[k] = static_cast<uint8_t>(plan.valid[k] | (1u << i));
    }
  }
  return plan;
}

constexpr PackPlan kPack = PackPlanOf();

MONT_TARGET inline __m512i Load(const uint64_t* p) { return _mm512_loadu_si512(p); }
MONT_TARGET inline __m512i Load(const uint32_t* p) { return _mm512_loadu_si512(p); }

// Eight limbs of the 512-bit number whose words are `words`, by plan.
MONT_TARGET inline __m512i Unpack(__m512i words, const UnpackPlan& plan) {
  const __m512i pair = _mm512_maskz_permutexvar_epi32(plan.pairValid, Load(plan.pair), words);
  const __m512i third = _mm512_maskz_permutexvar_epi32(plan.thirdValid, Load(plan.third), words);
  const __m512i joined = _mm512_or_si512(_mm512_srlv_epi64(pair, Load(plan.right)),
                                         _mm512_sllv_epi64(third, Load(plan.left)));
  return _mm512_and_si512(joined, _mm512_set1_epi64(static_cast<long long>(kLimbMask)));
}

struct Limbs {
  __m512i low;   // limbs 0..7
  __m128i high;  // limbs 8..9
};

MONT_TARGET inline Limbs UnpackNumber(const Mont512& number, bool shifted) {
  const __m512i words = Load(number.word);
  return {Unpack(words, kPlans[0][shifted]), _mm512_castsi512_si128(Unpack(words, kPlans[1][shifted]))};
}

// Carries every limb's bits above 52 into the next limb until none is left;
// the value stays below 2^520, so nothing leaves limb 9.
MONT_TARGET inline void Normalise(Limbs* t) {
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kLimbMask));
  for (;;) {
    const __m512i carryLow = _mm512_srli_epi64(t->low, 52);
    const __m128i carryHigh = _mm_srli_epi64(t->high, 52);
    if (_mm512_test_epi64_mask(carryLow, carryLow) == 0 && _mm_test_epi64_mask(carryHigh, carryHigh) == 0) {
      return;
    }
    // Lane j + 1 takes lane j's carry; lane 8 takes lane 7's.
    const __m128i carry67 = _mm512_extracti32x4_epi32(carryLow, 3);
    t->low = _mm512_add_epi64(_mm512_and_si512(t->low, mask),
                              _mm512_alignr_epi64(carryLow, _mm512_setzero_si512(), 7));
    t->high = _mm_add_epi64(_mm_and_si128(t->high, _mm512_castsi512_si128(mask)),
                            _mm_alignr_epi8(carryHigh, carry67, 8));
  }
}

// The normalised limbs as sixteen words, and the bits above 2^512.
MONT_TARGET inline uint32_t Pack(const Limbs& t, Mont512* out) {
  const __m512i high = _mm512_castsi128_si512(t.high);
  __m512i words = _mm512_setzero_si512();
  for (int k = 0; k < 3; ++k) {
    const __m512i limb = _mm512_maskz_permutex2var_epi64(kPack.valid[k], t.low, Load(kPack.limb[k]), high);
    words = _mm512_or_si512(words, k == 0 ? _mm512_srlv_epi64(limb, Load(kPack.shift[k]))
                                          : _mm512_sllv_epi64(limb, Load(kPack.shift[k])));
  }
  _mm512_storeu_si512(out->word, words);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(_mm_unpackhi_epi64(t.high, t.high), 44)));
}

}  // namespace

MONT_TARGET __attribute__((force_align_arg_pointer)) void Mont512MulIfma52(
    Mont512* dst, const Mont512& X, const Mont512& Y, const Mont512Modulus& modulus) {
  const Limbs x = UnpackNumber(X, true);
  const Limbs n = UnpackNumber(modulus.n, false);
  uint64_t y[16];
  {
    const Limbs yLimbs = UnpackNumber(Y, false);
    _mm512_storeu_si512(y, yLimbs.low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 8), yLimbs.high);
  }
  const __m512i mPrime = _mm512_set1_epi64(static_cast<long long>(modulus.mPrime & kLimbMask));
  const __m512i zero = _mm512_setzero_si512();

  // Step i adds 2^8 X * y_i and m_i * N, m_i chosen to clear limb 0, then
  // moves every limb down one. `t` holds the low 52-bit halves of the
  // products at their limb; each step's high halves, which belong one limb
  // up, and the next step's low halves of 2^8 X * y_(i+1) go into `next`,
  // which is added as the limbs move down: so the chain from one step's m to
  // the next waits on no X * y product.
  __m512i yi = _mm512_set1_epi64(static_cast<long long>(y[0]));
  Limbs t = {_mm512_madd52lo_epu64(zero, x.low, yi),
             _mm_madd52lo_epu64(_mm512_castsi512_si128(zero), x.high, _mm512_castsi512_si128(yi))};
  for (int i = 0; i < 10; ++i) {
    Limbs next = {_mm512_madd52hi_epu64(zero, x.low, yi),
                  _mm_madd52hi_epu64(_mm512_castsi512_si128(zero), x.high, _mm512_castsi512_si128(yi))};
    if (i + 1 < 10) {
      yi = _mm512_set1_epi64(static_cast<long long>(y[i + 1]));
      next.low = _mm512_madd52lo_epu64(next.low, x.low, yi);
      next.high = _mm_madd52lo_epu64(next.high, x.high, _mm512_castsi512_si128(yi));
    }
    const __m512i m =
        _mm512_madd52lo_epu64(zero, _mm512_broadcastq_epi64(_mm512_castsi512_si128(t.low)), mPrime);
    t.low = _mm512_madd52lo_epu64(t.low, n.low, m);
    t.high = _mm_madd52lo_epu64(t.high, n.high, _mm512_castsi512_si128(m));
    next.low = _mm512_madd52hi_epu64(next.low, n.low, m);
    next.high = _mm_madd52hi_epu64(next.high, n.high, _mm512_castsi512_si128(m));
    // Limb 0 is now a multiple of 2^52: its carry goes to the new limb 0.
    const __m512i carry = _mm512_maskz_srli_epi64(1, t.low, 52);
    const __m512i moved = _mm512_alignr_epi64(_mm512_castsi128_si512(t.high), t.low, 1);
    t.low = _mm512_add_epi64(_mm512_add_epi64(moved, carry), next.low);
    t.high = _mm_add_epi64(_mm_srli_si128(t.high, 8), next.high);
  }
  Normalise(&t);
  Mont512 result;
  uint32_t top = Pack(t, &result);
  _mm256_zeroupper();

  // Only a result of 2^512 or more is brought down; it may stay above N.
  while (top != 0) {
    uint32_t borrow = 0;
    for (int j = 0; j < 16; ++j) {
      const uint64_t difference = uint64_t{result.word[j]} - modulus.n.word[j] - borrow;
      result.word[j] = static_cast<uint32_t>(difference);
      borrow = static_cast<uint32_t>(difference >> 32) & 1;
    }
    top -= borrow;
  }
  *dst = result;
}

#undef MONT_TARGET

#endif
