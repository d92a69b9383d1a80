// Field arithmetic modulo 2^255 - 19 in radix 2^25.5.
#include "field25519.h"

#include "field25519_internal.h"
#include "field25519_power_chain.h"

namespace {

constexpr int kBits[10] = {26, 25, 26, 25, 26, 25, 26, 25, 26, 25};

inline int64_t M(int32_t a, int32_t b) { return static_cast<int64_t>(a) * b; }

// The limb values of f, and its limbs times 2, 19 and 38, as named locals
// for the written-out column sums below.
#define FIELD_LIMBS(f, name)                                                         \
  const int32_t name##0 = (f).limb[0], name##1 = (f).limb[1], name##2 = (f).limb[2], \
                name##3 = (f).limb[3], name##4 = (f).limb[4], name##5 = (f).limb[5], \
                name##6 = (f).limb[6], name##7 = (f).limb[7], name##8 = (f).limb[8], \
                name##9 = (f).limb[9]

}  // namespace

void FieldSquarePortable(FieldElement* out, const FieldElement& f, int factor) {
  FIELD_LIMBS(f, f);
  const int32_t f0x2 = 2 * f0, f1x2 = 2 * f1, f2x2 = 2 * f2, f3x2 = 2 * f3, f4x2 = 2 * f4,
                f5x2 = 2 * f5, f6x2 = 2 * f6, f7x2 = 2 * f7, f8x2 = 2 * f8;
  const int32_t f6x19 = 19 * f6, f7x19 = 19 * f7, f8x19 = 19 * f8, f9x19 = 19 * f9;
  const int32_t f5x38 = 38 * f5, f7x38 = 38 * f7, f9x38 = 38 * f9;
  int64_t h0 =
      M(f0, f0) + M(f1x2, f9x38) + M(f2x2, f8x19) + M(f3x2, f7x38) + M(f4x2, f6x19) + M(f5, f5x38);
  int64_t h1 = M(f0x2, f1) + M(f2x2, f9x19) + M(f3x2, f8x19) + M(f4x2, f7x19) + M(f5x2, f6x19);
  int64_t h2 =
      M(f0x2, f2) + M(f1x2, f1) + M(f3x2, f9x38) + M(f4x2, f8x19) + M(f5x2, f7x38) + M(f6, f6x19);
  int64_t h3 = M(f0x2, f3) + M(f1x2, f2) + M(f4x2, f9x19) + M(f5x2, f8x19) + M(f6x2, f7x19);
  int64_t h4 =
      M(f0x2, f4) + M(f1x2, f3x2) + M(f2, f2) + M(f5x2, f9x38) + M(f6x2, f8x19) + M(f7, f7x38);
  int64_t h5 = M(f0x2, f5) + M(f1x2, f4) + M(f2x2, f3) + M(f6x2, f9x19) + M(f7x2, f8x19);
  int64_t h6 =
      M(f0x2, f6) + M(f1x2, f5x2) + M(f2x2, f4) + M(f3x2, f3) + M(f7x2, f9x38) + M(f8, f8x19);
  int64_t h7 = M(f0x2, f7) + M(f1x2, f6) + M(f2x2, f5) + M(f3x2, f4) + M(f8x2, f9x19);
  int64_t h8 = M(f0x2, f8) + M(f1x2, f7x2) + M(f2x2, f6) + M(f3x2, f5x2) + M(f4, f4) + M(f9, f9x38);
  int64_t h9 = M(f0x2, f9) + M(f1x2, f8) + M(f2x2, f7) + M(f3x2, f6) + M(f4x2, f5);
  if (factor == 2) {
    h0 *= 2;
    h1 *= 2;
    h2 *= 2;
    h3 *= 2;
    h4 *= 2;
    h5 *= 2;
    h6 *= 2;
    h7 *= 2;
    h8 *= 2;
    h9 *= 2;
  }
  FIELD_CARRY_PRODUCT(out);
}

void FieldMulPortable(FieldElement* out, const FieldElement& f, const FieldElement& g) {
  FIELD_LIMBS(f, f);
  FIELD_LIMBS(g, g);
  // Two odd limbs weigh twice their product's limb, hence the doubled f;
  // columns past limb 9 wrap around with the factor 19.
  const int32_t f1x2 = 2 * f1, f3x2 = 2 * f3, f5x2 = 2 * f5, f7x2 = 2 * f7, f9x2 = 2 * f9;
  const int32_t g1x19 = 19 * g1, g2x19 = 19 * g2, g3x19 = 19 * g3, g4x19 = 19 * g4, g5x19 = 19 * g5,
                g6x19 = 19 * g6, g7x19 = 19 * g7, g8x19 = 19 * g8, g9x19 = 19 * g9;
  int64_t h0 = M(f0, g0) + M(f1x2, g9x19) + M(f2, g8x19) + M(f3x2, g7x19) + M(f4, g6x19) +
               M(f5x2, g5x19) + M(f6, g4x19) + M(f7x2, g3x19) + M(f8, g2x19) + M(f9x2, g1x19);
  int64_t h1 = M(f0, g1) + M(f1, g0) + M(f2, g9x19) + M(f3, g8x19) + M(f4, g7x19) + M(f5, g6x19) +
               M(f6, g5x19) + M(f7, g4x19) + M(f8, g3x19) + M(f9, g2x19);
  int64_t h2 = M(f0, g2) + M(f1x2, g1) + M(f2, g0) + M(f3x2, g9x19) + M(f4, g8x19) +
               M(f5x2, g7x19) + M(f6, g6x19) + M(f7x2, g5x19) + M(f8, g4x19) + M(f9x2, g3x19);
  int64_t h3 = M(f0, g3) + M(f1, g2) + M(f2, g1) + M(f3, g0) + M(f4, g9x19) + M(f5, g8x19) +
               M(f6, g7x19) + M(f7, g6x19) + M(f8, g5x19) + M(f9, g4x19);
  int64_t h4 = M(f0, g4) + M(f1x2, g3) + M(f2, g2) + M(f3x2, g1) + M(f4, g0) + M(f5x2, g9x19) +
               M(f6, g8x19) + M(f7x2, g7x19) + M(f8, g6x19) + M(f9x2, g5x19);
  int64_t h5 = M(f0, g5) + M(f1, g4) + M(f2, g3) + M(f3, g2) + M(f4, g1) + M(f5, g0) +
               M(f6, g9x19) + M(f7, g8x19) + M(f8, g7x19) + M(f9, g6x19);
  int64_t h6 = M(f0, g6) + M(f1x2, g5) + M(f2, g4) + M(f3x2, g3) + M(f4, g2) + M(f5x2, g1) +
               M(f6, g0) + M(f7x2, g9x19) + M(f8, g8x19) + M(f9x2, g7x19);
  int64_t h7 = M(f0, g7) + M(f1, g6) + M(f2, g5) + M(f3, g4) + M(f4, g3) + M(f5, g2) + M(f6, g1) +
               M(f7, g0) + M(f8, g9x19) + M(f9, g8x19);
  int64_t h8 = M(f0, g8) + M(f1x2, g7) + M(f2, g6) + M(f3x2, g5) + M(f4, g4) + M(f5x2, g3) +
               M(f6, g2) + M(f7x2, g1) + M(f8, g0) + M(f9x2, g9x19);
  int64_t h9 = M(f0, g9) + M(f1, g8) + M(f2, g7) + M(f3, g6) + M(f4, g5) + M(f5, g4) + M(f6, g3) +
               M(f7, g2) + M(f8, g1) + M(f9, g0);
  FIELD_CARRY_PRODUCT(out);
}

#undef FIELD_LIMBS

void FieldMul(FieldElement* out, const FieldElement& f, const FieldElement& g) {
  ChosenBody(g_fieldMul)(out, f, g);
}

void FieldSquare(FieldElement* out, const FieldElement& f) {
  ChosenBody(g_fieldSquare)(out, f, 1);
}

void FieldSquareDouble(FieldElement* out, const FieldElement& f) {
  ChosenBody(g_fieldSquare)(out, f, 2);
}

void FieldAdd(FieldElement* out, const FieldElement& f, const FieldElement& g) {
  for (int i = 0; i < 10; ++i) out->limb[i] = f.limb[i] + g.limb[i];
}

void FieldSub(FieldElement* out, const FieldElement& f, const FieldElement& g) {
  for (int i = 0; i < 10; ++i) out->limb[i] = f.limb[i] - g.limb[i];
}

void FieldNeg(FieldElement* out, const FieldElement& f) {
  for (int i = 0; i < 10; ++i) out->limb[i] = -f.limb[i];
}

void FieldFromBytes(FieldElement* out, const uint8_t bytes[32]) {
  int64_t h[10];
  int start = 0;
  for (int i = 0; i < 10; ++i) {
    // Limb i: kBits[i] bits from bit start, gathered from at most five bytes.
    uint64_t window = 0;
    for (int b = 4; b >= 0; --b) {
      const int index = start / 8 + b;
      window = (window << 8) | (index < 32 ? bytes[index] : 0);
    }
    h[i] = static_cast<int64_t>((window >> (start % 8)) & ((uint64_t{1} << kBits[i]) - 1));
    start += kBits[i];
  }
  int64_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4], h5 = h[5], h6 = h[6], h7 = h[7],
          h8 = h[8], h9 = h[9];
  FIELD_CARRY_PRODUCT(out);
}

void FieldToBytes(uint8_t bytes[32], const FieldElement& f) {
  // Adding 2p limb by limb makes every limb positive without changing the
  // value modulo p; two floor carries then leave 0 <= value < 2^255.
  int64_t h[10];
  for (int i = 0; i < 10; ++i) {
    const int64_t limbOfTwoP = (int64_t{1} << (kBits[i] + 1)) - (i == 0 ? 38 : 2);
    h[i] = f.limb[i] + limbOfTwoP;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 10; ++i) {
      const int64_t carry = h[i] >> kBits[i];
      h[i] -= carry * (int64_t{1} << kBits[i]);
      if (i == 9) {
        h[0] += 19 * carry;
      } else {
        h[i + 1] += carry;
      }
    }
  }
  // Now value < 2^255 < 2p: subtract p once where value + 19 reaches 2^255.
  int64_t reachesP = (h[0] + 19) >> kBits[0];
  for (int i = 1; i < 10; ++i) reachesP = (h[i] + reachesP) >> kBits[i];
  h[0] += 19 * reachesP;
  for (int i = 0; i < 9; ++i) {
    const int64_t carry = h[i] >> kBits[i];
    h[i] -= carry * (int64_t{1} << kBits[i]);
    h[i + 1] += carry;
  }
  h[9] &= (int64_t{1} << kBits[9]) - 1;  // drops the 2^255 of the subtracted p
  for (int i = 0; i < 32; ++i) bytes[i] = 0;
  int start = 0;
  for (int i = 0; i < 10; ++i) {
    const uint64_t value = static_cast<uint64_t>(h[i]);
    for (int bit = 0; bit < kBits[i]; bit += 8) {
      const int at = start + bit;
      const uint64_t piece = value >> bit;
      bytes[at / 8] |= static_cast<uint8_t>(piece << (at % 8));
      if (at / 8 + 1 < 32) bytes[at / 8 + 1] |= static_cast<uint8_t>(piece >> (8 - at % 8));
    }
    start += kBits[i];
  }
}

bool FieldIsZero(const FieldElement& f) {
  uint8_t bytes[32];
  FieldToBytes(bytes, f);
  uint8_t any = 0;
  for (uint8_t b : bytes) any |= b;
  return any == 0;
}

bool FieldIsOdd(const FieldElement& f) {
  uint8_t bytes[32];
  FieldToBytes(bytes, f);
  return (bytes[0] & 1) != 0;
}

namespace {

// out := f^(2^n) for n >= 1.
void SquareTimes(FieldElement* out, const FieldElement& f, int n) {
  FieldSquare(out, f);
  for (int i = 1; i < n; ++i) FieldSquare(out, *out);
}

void Mul(FieldElement* out, const FieldElement& f, const FieldElement& g) { FieldMul(out, f, g); }

}  // namespace

void FieldInvert(FieldElement* out, const FieldElement& f) {
  // p - 2 = (2^250 - 1) * 2^5 + 11.
  FieldElement stem, f11;
  PowTwo250MinusOneChain(&stem, &f11, f, SquareTimes, Mul);
  SquareTimes(&stem, stem, 5);
  FieldMul(out, stem, f11);
}

void FieldPowP58(FieldElement* out, const FieldElement& f) {
  PowP58Chain(out, f, SquareTimes, Mul);
}
