// The double-scalar multiplication on AVX2, four field products at once.
// A point's X, Y, Z and T sit side by side in the four 64-bit lanes of ten
// registers, limb i of each in register i; every step of the doubling and
// the addition is one four-lane product of such registers, with the sums
// and differences between them made by moving values across lanes. The
// products are the portable body's column sums and carry chains, term for
// term, so each lane gives the limbs FieldMul gives.
#include "edwards25519_internal.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "scalar25519.h"

// Everything from here to the entry points below is AVX2 code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// Included here, so that its chain in this file is AVX2 code too.
#include "field25519_power_chain.h"

namespace {

// Four field elements, one a lane: limb i of lane k is the low 32 bits of
// the 64-bit lane k of limb[i]. Only the low halves are read; the limb
// bounds of field25519.h hold for each lane.
struct FieldX4 {
  __m256i limb[10];
};

// The selector of _mm256_permute4x64_epi64: lane k of the result is lane
// (its argument k) of the source.
constexpr int Lanes(int a, int b, int c, int d) { return a | (b << 2) | (c << 4) | (d << 6); }

// A sign for each lane, as _mm256_sign_epi32 reads it: -1, 0 or 1.
inline __m256i Signs(int a, int b, int c, int d) {
  return _mm256_setr_epi32(a, a, b, b, c, c, d, d);
}

FieldX4 FromElements(const FieldElement& a, const FieldElement& b, const FieldElement& c,
                     const FieldElement& d) {
  FieldX4 out;
  for (int i = 0; i < 10; ++i) {
    out.limb[i] = _mm256_setr_epi32(a.limb[i], 0, b.limb[i], 0, c.limb[i], 0, d.limb[i], 0);
  }
  return out;
}

// Splits each lane of *h, below 2^62 in size, into a remainder in
// [-2^(bits-1), 2^(bits-1)) left in *h and the rounded carry, returned.
// AVX2 has no 64-bit arithmetic shift, so the lanes are first made positive
// by 2^62, a multiple of 2^bits that comes off the carry again.
template <int kBits>
inline __m256i CarryOut(__m256i* h) {
  const __m256i biased =
      _mm256_add_epi64(*h, _mm256_set1_epi64x((int64_t{1} << 62) + (int64_t{1} << (kBits - 1))));
  *h = _mm256_sub_epi64(_mm256_and_si256(biased, _mm256_set1_epi64x((int64_t{1} << kBits) - 1)),
                        _mm256_set1_epi64x(int64_t{1} << (kBits - 1)));
  return _mm256_sub_epi64(_mm256_srli_epi64(biased, kBits),
                          _mm256_set1_epi64x(int64_t{1} << (62 - kBits)));
}

template <int kBits>
inline void Carry(__m256i* from, __m256i* to) {
  *to = _mm256_add_epi64(*to, CarryOut<kBits>(from));
}

// The carry of limb 9 enters limb 0 times 19, as 2^255 = 19 modulo p.
inline void CarryWrapping(__m256i* from, __m256i* to) {
  const __m256i carry = CarryOut<25>(from);
  const __m256i times19 = _mm256_add_epi64(
      _mm256_add_epi64(_mm256_slli_epi64(carry, 4), _mm256_slli_epi64(carry, 1)), carry);
  *to = _mm256_add_epi64(*to, times19);
}

// Four lanes of FIELD_CARRY_PRODUCT, in its order.
__attribute__((always_inline)) inline void CarryProduct(FieldX4* out, __m256i h[10]) {
  Carry<26>(&h[0], &h[1]);
  Carry<25>(&h[5], &h[6]);
  Carry<25>(&h[1], &h[2]);
  Carry<26>(&h[6], &h[7]);
  Carry<26>(&h[2], &h[3]);
  Carry<25>(&h[7], &h[8]);
  Carry<25>(&h[3], &h[4]);
  Carry<26>(&h[8], &h[9]);
  Carry<26>(&h[4], &h[5]);
  CarryWrapping(&h[9], &h[0]);
  Carry<26>(&h[0], &h[1]);
  Carry<25>(&h[5], &h[6]);
  for (int i = 0; i < 10; ++i) out->limb[i] = h[i];
}

inline __m256i Times19(__m256i v) {
  return _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(v, 4), _mm256_add_epi32(v, v)), v);
}

// out := f g lane by lane, FieldMulPortable's sums: f doubled where both
// limbs are odd, g times 19 where the column wraps around.
void Mul(FieldX4* out, const FieldX4& f, const FieldX4& g) {
  __m256i g19[10];
#pragma GCC unroll 10
  for (int i = 0; i < 10; ++i) g19[i] = Times19(g.limb[i]);
  // Five columns at a time, so that each limb of f is loaded once for
  // five products.
  __m256i h[10];
#pragma GCC unroll 2
  for (int first = 0; first < 10; first += 5) {
    __m256i sum[5];
    for (int c = 0; c < 5; ++c) sum[c] = _mm256_setzero_si256();
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) {
      const __m256i plain = f.limb[i];
      const __m256i twice = _mm256_add_epi32(plain, plain);
#pragma GCC unroll 5
      for (int c = 0; c < 5; ++c) {
        const int k = first + c;
        const int j = i <= k ? k - i : k - i + 10;
        const __m256i fi = (i & 1) != 0 && (j & 1) != 0 ? twice : plain;
        const __m256i gj = i <= k ? g.limb[j] : g19[j];
        sum[c] = _mm256_add_epi64(sum[c], _mm256_mul_epi32(fi, gj));
      }
    }
    for (int c = 0; c < 5; ++c) h[first + c] = sum[c];
  }
  CarryProduct(out, h);
}

// out := f^2 lane by lane, times 2 in the lanes where doubled holds 1 (a
// shift count per 64-bit lane): FieldSquarePortable's sums.
void Square(FieldX4* out, const FieldX4& f, __m256i doubled) {
  __m256i fTwice[10], f19[10], f38[10];
#pragma GCC unroll 10
  for (int i = 0; i < 10; ++i) {
    fTwice[i] = _mm256_add_epi32(f.limb[i], f.limb[i]);
    f19[i] = Times19(f.limb[i]);
    f38[i] = _mm256_add_epi32(f19[i], f19[i]);
  }
  __m256i h[10];
#pragma GCC unroll 10
  for (int k = 0; k < 10; ++k) {
    // Each pair i < j once, doubled; i = j once. A pair of two odd limbs is
    // doubled again; one past limb 9 is times 19.
    __m256i sum = _mm256_setzero_si256();
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) {
      const int j = i <= k ? k - i : k - i + 10;
      if (j < i) continue;
      const bool wraps = i > k;
      const bool bothOdd = (i & 1) != 0 && (j & 1) != 0;
      const int factor = (i == j ? 1 : 2) * (bothOdd ? 2 : 1);
      // factor is 1, 2 or 4: 2 doubles f_i, 4 both limbs (the other one
      // times 38 rather than 19 past limb 9).
      const __m256i fi = factor == 1 ? f.limb[i] : fTwice[i];
      __m256i gj;
      if (factor == 4) {
        gj = wraps ? f38[j] : fTwice[j];
      } else {
        gj = wraps ? f19[j] : f.limb[j];
      }
      sum = _mm256_add_epi64(sum, _mm256_mul_epi32(fi, gj));
    }
    h[k] = _mm256_sllv_epi64(sum, doubled);
  }
  CarryProduct(out, h);
}

// For each lane j of a value, its sign (-1, 0 or 1) in each lane of a sum.
struct LaneSigns {
  __m256i of[4];
};

inline __m256i Combine(const __m256i lanes[4], const LaneSigns& signs) {
  return _mm256_add_epi32(_mm256_add_epi32(_mm256_sign_epi32(lanes[0], signs.of[0]),
                                           _mm256_sign_epi32(lanes[1], signs.of[1])),
                          _mm256_add_epi32(_mm256_sign_epi32(lanes[2], signs.of[2]),
                                           _mm256_sign_epi32(lanes[3], signs.of[3])));
}

// The last product of a doubling or an addition, out of the four lanes q of
// the first: (E, G, F, E) times (F, H, G, H) gives X, Y, Z and T, each of E,
// F, G, H a sum of lanes of q with the signs first and second give.
inline void Finish(FieldX4* out, const FieldX4& q, const LaneSigns& first,
                   const LaneSigns& second) {
  FieldX4 firstFactor, secondFactor;
#pragma GCC unroll 10
  for (int i = 0; i < 10; ++i) {
    const __m256i v = q.limb[i];
    const __m256i lanes[4] = {_mm256_permute4x64_epi64(v, Lanes(0, 0, 0, 0)),
                              _mm256_permute4x64_epi64(v, Lanes(1, 1, 1, 1)),
                              _mm256_permute4x64_epi64(v, Lanes(2, 2, 2, 2)),
                              _mm256_permute4x64_epi64(v, Lanes(3, 3, 3, 3))};
    firstFactor.limb[i] = Combine(lanes, first);
    secondFactor.limb[i] = Combine(lanes, second);
  }
  Mul(out, firstFactor, secondFactor);
}

// A point's lanes: X, Y, Z, T.
using PointX4 = FieldX4;
// A point as an addition takes it, lanes Y - X, Y + X, 2d T, 2Z (or 2 for
// an affine point).
using CachedX4 = FieldX4;

// out := 2p, T included.
void Double(PointX4* out, const PointX4& p) {
  // X^2, Y^2, 2Z^2, (X + Y)^2 = A, B, C, D.
  FieldX4 in;
#pragma GCC unroll 10
  for (int i = 0; i < 10; ++i) {
    const __m256i v = p.limb[i];
    const __m256i y = _mm256_permute4x64_epi64(v, Lanes(1, 1, 1, 1));
    in.limb[i] = _mm256_add_epi32(_mm256_permute4x64_epi64(v, Lanes(0, 1, 2, 0)),
                                  _mm256_blend_epi32(_mm256_setzero_si256(), y, 0xc0));
  }
  FieldX4 q;
  Square(&q, in, _mm256_setr_epi64x(0, 0, 1, 0));
  // E = D - A - B (2XY), G = B - A (the curve's a = -1), F = G - C,
  // H = -A - B.
  Finish(out, q,
         {{Signs(-1, -1, -1, -1), Signs(-1, 1, 1, -1), Signs(0, 0, -1, 0), Signs(1, 0, 0, 1)}},
         {{Signs(-1, -1, -1, -1), Signs(1, -1, 1, -1), Signs(-1, 0, 0, 0), Signs(0, 0, 0, 0)}});
}

// The lanes Y - X, Y + X, T, Z of p.
void DifferenceSumTZ(FieldX4* out, const PointX4& p) {
#pragma GCC unroll 10
  for (int i = 0; i < 10; ++i) {
    const __m256i v = p.limb[i];
    const __m256i x = _mm256_permute4x64_epi64(v, Lanes(0, 0, 0, 0));
    out->limb[i] = _mm256_add_epi32(_mm256_permute4x64_epi64(v, Lanes(1, 1, 3, 2)),
                                    _mm256_sign_epi32(x, Signs(-1, 1, 0, 0)));
  }
}

// out := p + q.
void Add(PointX4* out, const PointX4& p, const CachedX4& q) {
  // A = (Y1 - X1)(Y2 - X2), B = (Y1 + X1)(Y2 + X2), C = 2d T1 T2, D = 2 Z1 Z2.
  FieldX4 in, products;
  DifferenceSumTZ(&in, p);
  Mul(&products, in, q);
  // E = B - A, F = D - C, G = D + C, H = B + A.
  Finish(out, products,
         {{Signs(-1, 0, 0, -1), Signs(1, 0, 0, 1), Signs(0, 1, -1, 0), Signs(0, 1, 1, 0)}},
         {{Signs(0, 1, 0, 1), Signs(0, 1, 0, 1), Signs(-1, 0, 1, 0), Signs(1, 0, 1, 0)}});
}

// -q: Y - X and Y + X change places and T changes sign.
void Negate(CachedX4* out, const CachedX4& q) {
#pragma GCC unroll 10
  for (int i = 0; i < 10; ++i) {
    out->limb[i] = _mm256_sign_epi32(_mm256_permute4x64_epi64(q.limb[i], Lanes(1, 0, 2, 3)),
                                     Signs(1, 1, -1, 1));
  }
}

// Ready for additions: p's lanes Y - X, Y + X, T, Z times 1, 1, 2d, 2.
void ToCached(CachedX4* out, const PointX4& p, const FieldX4& factors) {
  FieldX4 in;
  DifferenceSumTZ(&in, p);
  Mul(out, in, factors);
}

constexpr FieldElement kTwo = {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// r := [a]A + [b]B in lanes.
void MulAddBase(PointX4* out, const uint8_t a[32], const EdwardsPoint& A, const uint8_t b[32]) {
  int8_t digitsA[256], digitsB[256];
  ScalarSlidingDigits(digitsA, a, kEdwardsPointWidth);
  ScalarSlidingDigits(digitsB, b, kEdwardsBaseWidth);

  // multiples[i] = (2i + 1) A, and their negatives.
  const FieldX4 cachedFactors = FromElements(kFieldOne, kFieldOne, kEdwardsTwoD, kTwo);
  CachedX4 multiples[kEdwardsPointMultipleCount], negatives[kEdwardsPointMultipleCount];
  PointX4 next = FromElements(A.x, A.y, A.z, A.t), twice;
  Double(&twice, next);
  CachedX4 twiceCached;
  ToCached(&twiceCached, twice, cachedFactors);
  ToCached(&multiples[0], next, cachedFactors);
  for (int i = 1; i < kEdwardsPointMultipleCount; ++i) {
    Add(&next, next, twiceCached);
    ToCached(&multiples[i], next, cachedFactors);
  }
  for (int i = 0; i < kEdwardsPointMultipleCount; ++i) Negate(&negatives[i], multiples[i]);

  int top = 255;
  while (top >= 0 && digitsA[top] == 0 && digitsB[top] == 0) --top;
  PointX4 r = FromElements(kFieldZero, kFieldOne, kFieldOne, kFieldZero);
  for (int i = top; i >= 0; --i) {
    const int da = digitsA[i], db = digitsB[i];
    if (i != top) Double(&r, r);
    if (da > 0) Add(&r, r, multiples[da / 2]);
    if (da < 0) Add(&r, r, negatives[-da / 2]);
    if (db != 0) {
      const EdwardsAffineCached& entry = kEdwardsBaseMultiples[(db < 0 ? -db : db) / 2];
      CachedX4 q = FromElements(entry.yMinusX, entry.yPlusX, entry.t2d, kTwo);
      if (db < 0) Negate(&q, q);
      Add(&r, r, q);
    }
  }
  *out = r;
}

// The four lanes of f as field elements.
void ToElements(FieldElement lanes[4], const FieldX4& f) {
  alignas(32) int32_t words[8];
  for (int i = 0; i < 10; ++i) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(words), f.limb[i]);
    for (int k = 0; k < 4; ++k) lanes[k].limb[i] = words[2 * k];
  }
}

__attribute__((force_align_arg_pointer)) void MulAddBaseInLanes(EdwardsPoint* out,
                                                                const uint8_t a[32],
                                                                const EdwardsPoint& A,
                                                                const uint8_t b[32]) {
  PointX4 r;
  MulAddBase(&r, a, A, b);
  FieldElement coordinates[4];
  ToElements(coordinates, r);
  *out = {coordinates[0], coordinates[1], coordinates[2], coordinates[3]};
}

inline void SubtractOne(FieldX4* f) {
  f->limb[0] = _mm256_sub_epi32(f->limb[0], _mm256_set1_epi32(1));
}
inline void AddOne(FieldX4* f) { f->limb[0] = _mm256_add_epi32(f->limb[0], _mm256_set1_epi32(1)); }

void SquareTimes(FieldX4* out, const FieldX4& f, int n) {
  const __m256i plain = _mm256_setzero_si256();
  Square(out, f, plain);
  for (int i = 1; i < n; ++i) Square(out, *out, plain);
}

// out := f^((p - 5) / 8) lane by lane.
void PowP58(FieldX4* out, const FieldX4& f) { PowP58Chain(out, f, SquareTimes, Mul); }

// Whether the low 255 bits of bytes are p or more.
bool AtLeastPrime(const uint8_t bytes[32]) {
  if ((bytes[31] & 0x7f) != 0x7f || bytes[0] < 0xed) return false;
  for (int i = 1; i < 31; ++i) {
    if (bytes[i] != 0xff) return false;
  }
  return true;
}

// x from the candidate roots of x^2 = u / v that EdwardsDecode tries, with
// the sign the top bit of bytes asks for; false where neither is a root.
bool ChooseRoot(FieldElement* x, const FieldElement& root, const FieldElement& rootTimesI,
                const FieldElement& check, const FieldElement& u, const uint8_t bytes[32]) {
  FieldElement difference;
  FieldSub(&difference, check, u);
  if (FieldIsZero(difference)) {
    *x = root;
  } else {
    FieldAdd(&difference, check, u);
    if (!FieldIsZero(difference)) return false;
    *x = rootTimesI;
  }
  if (FieldIsOdd(*x) != ((bytes[31] >> 7) != 0)) FieldNeg(x, *x);
  return true;
}

__attribute__((force_align_arg_pointer)) bool EquationHoldsInLanes(const uint8_t r[32],
                                                                   const uint8_t s[32],
                                                                   const uint8_t k[32],
                                                                   const uint8_t key[32]) {
  // The encoding of a point never holds a y of p or more.
  if (AtLeastPrime(r)) return false;
  // EdwardsDecode's square root for the key in lane 0 and for R in lane 1:
  // u = y^2 - 1, v = d y^2 + 1, root = u v^3 (u v^7)^((p - 5) / 8), check =
  // v root^2.
  FieldElement keyY, rY;
  FieldFromBytes(&keyY, key);
  FieldFromBytes(&rY, r);
  const FieldX4 y = FromElements(keyY, rY, keyY, rY);
  FieldX4 u, v, v3, root, check, rootTimesI;
  Square(&u, y, _mm256_setzero_si256());
  Mul(&v, u, FromElements(kEdwardsD, kEdwardsD, kEdwardsD, kEdwardsD));
  SubtractOne(&u);
  AddOne(&v);
  Square(&v3, v, _mm256_setzero_si256());
  Mul(&v3, v3, v);
  Square(&root, v3, _mm256_setzero_si256());
  Mul(&root, root, v);
  Mul(&root, root, u);
  PowP58(&root, root);
  Mul(&root, root, v3);
  Mul(&root, root, u);
  Square(&check, root, _mm256_setzero_si256());
  Mul(&check, check, v);
  const FieldElement& i = kFieldSqrtMinusOne;
  Mul(&rootTimesI, root, FromElements(i, i, i, i));
  FieldElement us[4], roots[4], checks[4], rootsTimesI[4];
  ToElements(us, u);
  ToElements(roots, root);
  ToElements(checks, check);
  ToElements(rootsTimesI, rootTimesI);
  FieldElement keyX, rX;
  if (!ChooseRoot(&keyX, roots[0], rootsTimesI[0], checks[0], us[0], key)) return false;
  if (!ChooseRoot(&rX, roots[1], rootsTimesI[1], checks[1], us[1], r)) return false;
  // Nor does it set the sign bit of a zero x.
  if ((r[31] >> 7) != 0 && FieldIsZero(rX)) return false;

  // -A, with T = x y in lane 0 of a product.
  FieldNeg(&keyX, keyX);
  FieldX4 product;
  Mul(&product, FromElements(keyX, kFieldZero, kFieldZero, kFieldZero),
      FromElements(keyY, kFieldZero, kFieldZero, kFieldZero));
  FieldElement keyT[4];
  ToElements(keyT, product);
  const EdwardsPoint minusA = {keyX, keyY, kFieldOne, keyT[0]};
  PointX4 sum;
  MulAddBase(&sum, k, minusA, s);

  // [s]B - [k]A = (X : Y : Z) equals R's point (x, y) where X = x Z and
  // Y = y Z: then its encoding is r, which is R's canonical encoding.
  FieldX4 z;
  for (int limb = 0; limb < 10; ++limb) {
    z.limb[limb] = _mm256_permute4x64_epi64(sum.limb[limb], Lanes(2, 2, 2, 2));
  }
  Mul(&product, z, FromElements(rX, rY, kFieldZero, kFieldZero));
  FieldElement sums[4], scaled[4], difference;
  ToElements(sums, sum);
  ToElements(scaled, product);
  FieldSub(&difference, sums[0], scaled[0]);
  if (!FieldIsZero(difference)) return false;
  FieldSub(&difference, sums[1], scaled[1]);
  return FieldIsZero(difference);
}

__attribute__((force_align_arg_pointer)) void MulInLanes(FieldElement out[4],
                                                         const FieldElement f[4],
                                                         const FieldElement g[4]) {
  FieldX4 product;
  Mul(&product, FromElements(f[0], f[1], f[2], f[3]), FromElements(g[0], g[1], g[2], g[3]));
  ToElements(out, product);
}

__attribute__((force_align_arg_pointer)) void SquareInLanes(FieldElement out[4],
                                                            const FieldElement f[4],
                                                            const int factor[4]) {
  FieldX4 square;
  Square(&square, FromElements(f[0], f[1], f[2], f[3]),
         _mm256_setr_epi64x(factor[0] - 1, factor[1] - 1, factor[2] - 1, factor[3] - 1));
  ToElements(out, square);
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

void FieldMulInLanesAvx2(FieldElement out[4], const FieldElement f[4], const FieldElement g[4]) {
  MulInLanes(out, f, g);
}

void FieldSquareInLanesAvx2(FieldElement out[4], const FieldElement f[4], const int factor[4]) {
  SquareInLanes(out, f, factor);
}

void EdwardsMulAddBaseAvx2(EdwardsPoint* out, const uint8_t a[32], const EdwardsPoint& A,
                           const uint8_t b[32]) {
  MulAddBaseInLanes(out, a, A, b);
}

bool EdwardsEquationHoldsAvx2(const uint8_t r[32], const uint8_t s[32], const uint8_t k[32],
                              const uint8_t key[32]) {
  return EquationHoldsInLanes(r, s, k, key);
}

#endif
