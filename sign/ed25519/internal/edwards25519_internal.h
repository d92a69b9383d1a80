// The point arithmetic's constants and tables, shared by its bodies and its
// tests, and the choice of the double-scalar multiplication's body.
#pragma once

#include <cstdint>

#include "body_choice.h"
#include "edwards25519.h"
#include "field25519.h"

// d = -121665/121666 and 2d, a square root of -1, and the field's 0 and 1.
constexpr FieldElement kEdwardsD = {{-10913610, 13857413, -15372611, 6949391, 114729, -8787816,
                                     -6275908, -3247719, -18696448, -12055116}};
constexpr FieldElement kEdwardsTwoD = {{-21827239, -5839606, -30745221, 13898782, 229458, 15978800,
                                        -12551817, -6495438, 29715968, 9444199}};
constexpr FieldElement kFieldSqrtMinusOne = {{-32595792, -7943725, 9377950, 3500415, 12389472,
                                              -272473, -25146209, -2005654, 326686, 11406482}};
constexpr FieldElement kFieldOne = {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
constexpr FieldElement kFieldZero = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// A point with Z = 1 as an addition takes it: y + x, y - x and 2d xy (2d T).
struct EdwardsAffineCached {
  FieldElement yPlusX, yMinusX, t2d;
};

// The width of the base point's digits in EdwardsMulAddBase, and its table
// of odd multiples: kEdwardsBaseMultiples[i] = (2i + 1) B.
constexpr int kEdwardsBaseWidth = 7;
constexpr int kEdwardsBaseMultipleCount = 1 << (kEdwardsBaseWidth - 2);
extern const EdwardsAffineCached kEdwardsBaseMultiples[kEdwardsBaseMultipleCount];

// The width of the decoded point's digits: a table of eight odd multiples,
// built per verification.
constexpr int kEdwardsPointWidth = 5;
constexpr int kEdwardsPointMultipleCount = 1 << (kEdwardsPointWidth - 2);

// The bodies of EdwardsMulAddBase: one point operation after the other on
// the chosen field bodies, or the four coordinates' products at once on
// AVX2 (x86 only; call it only where g_edwardsMulAdd offers it). Both give
// the same point in carried limbs, though not always the same limbs.
using EdwardsMulAddFunction = void (*)(EdwardsPoint* out, const uint8_t a[32],
                                       const EdwardsPoint& A, const uint8_t b[32]);
void EdwardsMulAddBaseScalar(EdwardsPoint* out, const uint8_t a[32], const EdwardsPoint& A,
                             const uint8_t b[32]);
void EdwardsMulAddBaseAvx2(EdwardsPoint* out, const uint8_t a[32], const EdwardsPoint& A,
                           const uint8_t b[32]);
extern BodyChoice<EdwardsMulAddFunction, 2> g_edwardsMulAdd;

// The bodies of EdwardsEquationHolds: decoding, multiplication and encoding
// one after the other (EdwardsDecode, EdwardsMulAddBase, EdwardsEncode), or
// on AVX2 with the key's and R's square roots in two lanes of one
// exponentiation and [s]B - [k]A compared with R's point without an
// inversion (x86 only; call it only where g_edwardsEquation offers it).
using EdwardsEquationFunction = bool (*)(const uint8_t r[32], const uint8_t s[32],
                                         const uint8_t k[32], const uint8_t key[32]);
bool EdwardsEquationHoldsScalar(const uint8_t r[32], const uint8_t s[32], const uint8_t k[32],
                                const uint8_t key[32]);
bool EdwardsEquationHoldsAvx2(const uint8_t r[32], const uint8_t s[32], const uint8_t k[32],
                              const uint8_t key[32]);
extern BodyChoice<EdwardsEquationFunction, 2> g_edwardsEquation;

// The AVX2 bodies' four field products or squares at once (squares times
// factor, 1 or 2, lane by lane): FieldMulPortable's and
// FieldSquarePortable's limbs in every lane. x86 only, where
// g_edwardsMulAdd offers its Avx2 body.
void FieldMulInLanesAvx2(FieldElement out[4], const FieldElement f[4], const FieldElement g[4]);
void FieldSquareInLanesAvx2(FieldElement out[4], const FieldElement f[4], const int factor[4]);
