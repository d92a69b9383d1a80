// The 512-bit Montgomery product in the machine's own word: radix 2^32 on
// 32 x 32 -> 64-bit products, and radix 2^64 on 64 x 64 -> 128-bit ones.
#include "mont_arith_internal.h"

#include <cstring>

namespace {

// The words of (X*Y + M*N) / 2^512 column by column (product scanning),
// where M is the one number below 2^512 that makes the low half zero: m[k]
// is known once column k is summed. Each column is a three-word sum, the
// product's words added with carry. A square sums each product of two
// different words once and doubles it. The loops have constant bounds once
// unrolled, so every index is a constant.
//
// The m[k] form one chain through the columns; so each column first sums,
// from zero, every term that does not wait on the previous column (the
// processor runs those while the chain goes on), and only then adds the
// previous column's carry and m[k - 1] * N[1], the terms that do.
template <typename Limb, typename Wide, bool kSquare>
__attribute__((always_inline)) inline void MulColumns(Limb* T, const Limb* x, const Limb* y,
                                                      const Limb* N, Limb mPrime) {
  constexpr int kLimbs = 512 / (8 * sizeof(Limb));
  constexpr int kBits = 8 * sizeof(Limb);
  Limb m[kLimbs];
  Wide carry = 0;  // the previous column's sum without its low word
#pragma GCC unroll 32
  for (int k = 0; k < 2 * kLimbs - 1; ++k) {
    Wide acc = 0;
    Limb top = 0;  // the column's third word
// Adds the product a * b to the column's three words.
#define MONT512_ADD(a, b)               \
  do {                                  \
    const Wide product = Wide{a} * (b); \
    acc += product;                     \
    top += acc < product;               \
  } while (0)
    const int first = k < kLimbs ? 0 : k - kLimbs + 1;
    const int last = k < kLimbs ? k : kLimbs - 1;
    if (kSquare) {
      Wide cross = 0;
      Limb crossTop = 0;
#pragma GCC unroll 16
      for (int i = first; i < k - i; ++i) {
        const Wide product = Wide{x[i]} * x[k - i];
        cross += product;
        crossTop += cross < product;
      }
      crossTop = static_cast<Limb>((crossTop << 1) | static_cast<Limb>(cross >> (2 * kBits - 1)));
      cross <<= 1;
      acc += cross;
      top += crossTop + (acc < cross);
      if (k % 2 == 0) MONT512_ADD(x[k / 2], x[k / 2]);
    } else {
#pragma GCC unroll 16
      for (int i = first; i <= last; ++i) MONT512_ADD(x[i], y[k - i]);
    }
    // m[k - 1] is the one the chain has just reached; m[k] is not known yet.
    const bool late = k >= 1 && k < kLimbs;
    const int lastEarly = k < kLimbs ? k - 2 : kLimbs - 1;
#pragma GCC unroll 16
    for (int i = first; i <= lastEarly; ++i) MONT512_ADD(m[i], N[k - i]);
    if (late) MONT512_ADD(m[k - 1], N[1]);
    acc += carry;
    top += acc < carry;
    if (k < kLimbs) {
      m[k] = static_cast<Limb>(static_cast<Limb>(acc) * mPrime);
      MONT512_ADD(m[k], N[0]);  // the low word becomes zero
    } else {
      T[k - kLimbs] = static_cast<Limb>(acc);
    }
#undef MONT512_ADD
    carry = (acc >> kBits) | (Wide{top} << kBits);
  }
  const Wide acc = carry;
  T[kLimbs - 1] = static_cast<Limb>(acc);
  T[kLimbs] = static_cast<Limb>(acc >> kBits);

  // Only a result of 2^512 or more is brought down; it may stay above N.
  while (T[kLimbs] != 0) {
    Limb borrow = 0;
    for (int j = 0; j < kLimbs; ++j) {
      const Wide difference = Wide{T[j]} - N[j] - borrow;
      T[j] = static_cast<Limb>(difference);
      borrow = static_cast<Limb>(difference >> kBits) & 1;
    }
    T[kLimbs] -= borrow;
  }
}

template <typename Limb, typename Wide>
__attribute__((always_inline)) inline void MulOrSquare(Limb* T, const Limb* x, const Limb* y,
                                                       const Limb* N, Limb mPrime, bool square) {
  if (square) {
    MulColumns<Limb, Wide, true>(T, x, x, N, mPrime);
  } else {
    MulColumns<Limb, Wide, false>(T, x, y, N, mPrime);
  }
}

void Mont512MulRadix32(Mont512* dst, const Mont512& X, const Mont512& Y,
                       const Mont512Modulus& modulus) {
  // Copies on this function's own stack: their words are then addressed
  // from the stack pointer, and i686's few registers need hold no pointer.
  uint32_t x[16], y[16], n[16], T[17];
  std::memcpy(x, X.word, sizeof x);
  std::memcpy(y, Y.word, sizeof y);
  std::memcpy(n, modulus.n.word, sizeof n);
  MulOrSquare<uint32_t, uint64_t>(T, x, y, n, static_cast<uint32_t>(modulus.mPrime), &X == &Y);
  std::memcpy(dst->word, T, sizeof dst->word);
}

#if defined(__SIZEOF_INT128__)
// The record's words in pairs, the lower one least significant.
inline void ToLimbs64(const Mont512& in, uint64_t out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = in.word[2 * i] | (uint64_t{in.word[2 * i + 1]} << 32);
}

void Mont512MulRadix64(Mont512* dst, const Mont512& X, const Mont512& Y,
                       const Mont512Modulus& modulus) {
  uint64_t x[8], y[8], n[8], T[9];
  ToLimbs64(X, x);
  ToLimbs64(Y, y);
  ToLimbs64(modulus.n, n);
  MulOrSquare<uint64_t, unsigned __int128>(T, x, y, n, modulus.mPrime, &X == &Y);
  for (int i = 0; i < 8; ++i) {
    dst->word[2 * i] = static_cast<uint32_t>(T[i]);
    dst->word[2 * i + 1] = static_cast<uint32_t>(T[i] >> 32);
  }
}
#define QUARMEL_INT128_BODY(body) body
#else
#define QUARMEL_INT128_BODY(body) nullptr
#endif

}  // namespace

// Where the compiler has 128-bit products (x86-64), their body is faster
// and always runs; i686 lacks it and takes the 32-bit one.
BodyChoice<Mont512MulFunction, 2> g_montMul = {
    {{"Radix32", BodyNeed::kNothing, Mont512MulRadix32},
     {"Radix64", BodyNeed::kNothing, QUARMEL_INT128_BODY(Mont512MulRadix64)}},
    {nullptr}};

void Mont512Mul(Mont512* dst, const Mont512& X, const Mont512& Y, const Mont512Modulus& modulus) {
  ChosenBody(g_montMul)(dst, X, Y, modulus);
}

void Mont512FromWords(const uint16_t words[32], Mont512* out) {
  for (int i = 0; i < 16; ++i) out->word[i] = words[2 * i] | (uint32_t{words[2 * i + 1]} << 16);
}

void Mont512ToWords(const Mont512& in, uint16_t words[32]) {
  for (int i = 0; i < 16; ++i) {
    words[2 * i] = static_cast<uint16_t>(in.word[i]);
    words[2 * i + 1] = static_cast<uint16_t>(in.word[i] >> 16);
  }
}

void Mont512FromBytes(const uint8_t bytes[64], Mont512* out) {
  for (int i = 0; i < 16; ++i) {
    const uint8_t* b = bytes + 4 * i;
    out->word[i] = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  }
}

void Mont512ToBytes(const Mont512& in, uint8_t bytes[64]) {
  for (int i = 0; i < 16; ++i) {
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(in.word[i] >> (8 * b));
  }
}

Mont512Modulus Mont512ModulusOf(const uint16_t n[32], uint16_t mPrime) {
  Mont512Modulus modulus;
  Mont512FromWords(n, &modulus.n);
  // -m' is N's inverse modulo 2^16; each Newton step doubles the bits it is
  // right in.
  const uint64_t n0 = modulus.n.word[0] | (uint64_t{modulus.n.word[1]} << 32);
  uint64_t inverse = static_cast<uint16_t>(0 - mPrime);
  inverse *= 2 - n0 * inverse;
  inverse *= 2 - n0 * inverse;
  modulus.mPrime = 0 - inverse;
  return modulus;
}
