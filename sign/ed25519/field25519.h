// Arithmetic modulo p = 2^255 - 19 on ten signed limbs in radix 2^25.5:
// limb i weighs 2^ceil(25.5 i), so even limbs hold 26 bits and odd limbs 25.
// Every product is a 32 x 32 -> 64-bit multiply, the one a 32-bit x86 does
// in a single instruction, and a whole product sums in 64 bits without
// carries between its columns.
//
// Limb bounds. A "carried" element has |even limb| <= 1.01 * 2^25 and
// |odd limb| <= 1.01 * 2^24; FieldMul, FieldSquare, FieldSquareDouble,
// FieldFromBytes and the constants give carried elements. FieldAdd and
// FieldSub of carried elements may be summed once more: FieldMul and the
// squares accept any sum or difference of at most three carried elements
// (19 times such a limb still fits 32 bits, and a product's column stays
// below 2^62). Outputs may be the same element as any input.
#pragma once

#include <cstdint>

struct FieldElement {
  int32_t limb[10];
};

// out := the 255 low bits of bytes (little-endian); the top bit is ignored.
// Values from p to 2^255 - 1 are taken as they are, that is modulo p.
void FieldFromBytes(FieldElement* out, const uint8_t bytes[32]);

// bytes := the canonical encoding (0 .. p - 1, little-endian, top bit 0) of f.
void FieldToBytes(uint8_t bytes[32], const FieldElement& f);

void FieldAdd(FieldElement* out, const FieldElement& f, const FieldElement& g);
void FieldSub(FieldElement* out, const FieldElement& f, const FieldElement& g);
void FieldNeg(FieldElement* out, const FieldElement& f);
void FieldMul(FieldElement* out, const FieldElement& f, const FieldElement& g);
void FieldSquare(FieldElement* out, const FieldElement& f);
// out := 2 f^2.
void FieldSquareDouble(FieldElement* out, const FieldElement& f);

// out := f^(p - 2), the inverse of f (0 for 0).
void FieldInvert(FieldElement* out, const FieldElement& f);

// out := f^((p - 5) / 8), the power a square root modulo p is made from.
void FieldPowP58(FieldElement* out, const FieldElement& f);

// Whether f is 0 modulo p, and whether its canonical value is odd (the sign
// of x in a point's encoding).
bool FieldIsZero(const FieldElement& f);
bool FieldIsOdd(const FieldElement& f);
