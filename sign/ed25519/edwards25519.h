// Points of the twisted Edwards curve -x^2 + y^2 = 1 + d x^2 y^2 modulo
// 2^255 - 19, d = -121665/121666, in extended coordinates: x = X/Z, y = Y/Z,
// xy = T/Z. The addition and doubling formulas used are complete on this
// curve, so every point, small order or not, adds without exception. All of
// it runs in variable time: it only ever sees public data.
#pragma once

#include <cstdint>

#include "field25519.h"

struct EdwardsPoint {
  FieldElement x, y, z, t;
};

// Decodes a point's 32 bytes: y from the low 255 bits, taken modulo p as
// they are (so the 19 encodings from p to 2^255 - 1 decode too), and the
// sign of x from the top bit. A zero x with the top bit set decodes as that
// point. False, with out unspecified, where no point has that y.
bool EdwardsDecode(EdwardsPoint* out, const uint8_t bytes[32]);

// The canonical encoding: y below p, then the low bit of x in the top bit.
void EdwardsEncode(uint8_t bytes[32], const EdwardsPoint& point);

// out := [a]A + [b]B for the base point B and scalars a, b below 2^253
// (32 bytes little-endian each).
void EdwardsMulAddBase(EdwardsPoint* out, const uint8_t a[32], const EdwardsPoint& A,
                       const uint8_t b[32]);

// Whether key decodes to a point A (as EdwardsDecode reads it) and the
// canonical encoding of [s]B - [k]A is r byte for byte; s and k below 2^253.
bool EdwardsEquationHolds(const uint8_t r[32], const uint8_t s[32], const uint8_t k[32],
                          const uint8_t key[32]);
