// The seam between the field functions and their bodies: the product and
// the square have a portable body and one on SSE4.1's signed 32 x 32 -> 64
// multiply, chosen at run time, and both end in the same carry chain.
#pragma once

#include <cstdint>

#include "body_choice.h"
#include "field25519.h"

using FieldMulFunction = void (*)(FieldElement* out, const FieldElement& f, const FieldElement& g);
// out := factor * f^2, factor 1 or 2.
using FieldSquareFunction = void (*)(FieldElement* out, const FieldElement& f, int factor);

void FieldMulPortable(FieldElement* out, const FieldElement& f, const FieldElement& g);
void FieldSquarePortable(FieldElement* out, const FieldElement& f, int factor);
// x86 only; call them only where g_fieldMul and g_fieldSquare offer them.
void FieldMulSse41(FieldElement* out, const FieldElement& f, const FieldElement& g);
void FieldSquareSse41(FieldElement* out, const FieldElement& f, int factor);

// The bodies FieldMul chooses from, and FieldSquare and FieldSquareDouble:
// portable, then on SSE4.1. Both tables list the same bodies in the same
// order, so both choices agree.
extern BodyChoice<FieldMulFunction, 2> g_fieldMul;
extern BodyChoice<FieldSquareFunction, 2> g_fieldSquare;

// Moves the excess of limb hi above its width into limb hj, rounding so
// that hi ends within half its range either side of 0. Multiplying, not
// shifting, keeps negative values defined.
#define FIELD_CARRY(hi, hj, bits, factor)                                  \
  do {                                                                     \
    const int64_t carry = (hi + (int64_t{1} << ((bits) - 1))) >> (bits);  \
    hi -= carry * (int64_t{1} << (bits));                                  \
    hj += (factor) * carry;                                                \
  } while (0)

// Carries the ten column sums of a product into a carried element. Two
// chains run side by side, from limb 0 and from limb 5; each ends by
// handing its carry to the other's start (limb 9's wraps around times 19,
// as 2^255 = 19 modulo p), which is carried once more. The SSE4.1 body runs
// the same chains in its two lanes, so both give the same limbs.
#define FIELD_CARRY_PRODUCT(out)                                    \
  do {                                                              \
    FIELD_CARRY(h0, h1, 26, 1);                                     \
    FIELD_CARRY(h5, h6, 25, 1);                                     \
    FIELD_CARRY(h1, h2, 25, 1);                                     \
    FIELD_CARRY(h6, h7, 26, 1);                                     \
    FIELD_CARRY(h2, h3, 26, 1);                                     \
    FIELD_CARRY(h7, h8, 25, 1);                                     \
    FIELD_CARRY(h3, h4, 25, 1);                                     \
    FIELD_CARRY(h8, h9, 26, 1);                                     \
    FIELD_CARRY(h4, h5, 26, 1);                                     \
    FIELD_CARRY(h9, h0, 25, 19);                                    \
    FIELD_CARRY(h0, h1, 26, 1);                                     \
    FIELD_CARRY(h5, h6, 25, 1);                                     \
    (out)->limb[0] = static_cast<int32_t>(h0);                      \
    (out)->limb[1] = static_cast<int32_t>(h1);                      \
    (out)->limb[2] = static_cast<int32_t>(h2);                      \
    (out)->limb[3] = static_cast<int32_t>(h3);                      \
    (out)->limb[4] = static_cast<int32_t>(h4);                      \
    (out)->limb[5] = static_cast<int32_t>(h5);                      \
    (out)->limb[6] = static_cast<int32_t>(h6);                      \
    (out)->limb[7] = static_cast<int32_t>(h7);                      \
    (out)->limb[8] = static_cast<int32_t>(h8);                      \
    (out)->limb[9] = static_cast<int32_t>(h9);                      \
  } while (0)
