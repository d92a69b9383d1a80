// The seam between the field functions and their bodies: the product and
// the square have a portable body and one on SSE4.1's signed 32 x 32 -> 64
// multiply, chosen at run time, and both end in the same carry chain.
#pragma once

#include <atomic>
#include <cstdint>

#include "field25519.h"

using FieldMulFunction = void (*)(FieldElement* out, const FieldElement& f, const FieldElement& g);
// out := factor * f^2, factor 1 or 2.
using FieldSquareFunction = void (*)(FieldElement* out, const FieldElement& f, int factor);

struct FieldBodies {
  FieldMulFunction mul;
  FieldSquareFunction square;
};

void FieldMulPortable(FieldElement* out, const FieldElement& f, const FieldElement& g);
void FieldSquarePortable(FieldElement* out, const FieldElement& f, int factor);
// x86 only; call them only where FieldBodiesForPath offers them.
void FieldMulSse41(FieldElement* out, const FieldElement& f, const FieldElement& g);
void FieldSquareSse41(FieldElement* out, const FieldElement& f, int factor);

enum class FieldPath { kPortable, kSse41 };

// The bodies of path, or {nullptr, nullptr} where this processor or system
// lacks what they need.
FieldBodies FieldBodiesForPath(FieldPath path);

// The fastest bodies this processor and system run.
FieldBodies FieldFastestBodies();

// The bodies FieldMul, FieldSquare and FieldSquareDouble call. Each starts
// as a stand-in that stores the fastest body on first use, so the choice is
// made once, without a lock, and racing threads store the same value. Tests
// may store any path here while nothing else computes.
extern std::atomic<FieldMulFunction> g_fieldMul;
extern std::atomic<FieldSquareFunction> g_fieldSquare;

// Makes both first-use choices now unless they are made (or a test stored a path).
void FieldChooseBodiesNow();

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
