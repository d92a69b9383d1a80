// Point decoding, encoding and the double-scalar multiplication that
// Ed25519 verification needs.
#include "edwards25519.h"

#include <cstring>

#include "edwards25519_internal.h"
#include "scalar25519.h"

namespace {

// A point as an addition takes it: Y + X, Y - X, 2Z and 2d T.
struct EdwardsCached {
  FieldElement yPlusX, yMinusX, z2, t2d;
};

void ToCached(EdwardsCached* out, const EdwardsPoint& p) {
  FieldAdd(&out->yPlusX, p.y, p.x);
  FieldSub(&out->yMinusX, p.y, p.x);
  FieldAdd(&out->z2, p.z, p.z);
  FieldMul(&out->t2d, p.t, kEdwardsTwoD);
}

// out := 2p; T is left unset unless wantT, since a doubling never reads it.
void Double(EdwardsPoint* out, const EdwardsPoint& p, bool wantT) {
  FieldElement a, b, c, sum, e, f, g, h;
  FieldSquare(&a, p.x);
  FieldSquare(&b, p.y);
  FieldSquareDouble(&c, p.z);
  FieldAdd(&sum, a, b);
  FieldSub(&g, b, a);  // -x^2 + y^2: the curve's a = -1
  FieldAdd(&e, p.x, p.y);
  FieldSquare(&e, e);
  FieldSub(&e, e, sum);  // 2xy
  FieldSub(&f, g, c);
  FieldNeg(&h, sum);
  FieldMul(&out->x, e, f);
  FieldMul(&out->y, g, h);
  FieldMul(&out->z, f, g);
  if (wantT) FieldMul(&out->t, e, h);
}

// The product Z1 * Z2 * 2 of an addition: q holds 2Z, or Z = 1.
void TwiceZProduct(FieldElement* out, const EdwardsPoint& p, const EdwardsCached& q) {
  FieldMul(out, p.z, q.z2);
}
void TwiceZProduct(FieldElement* out, const EdwardsPoint& p, const EdwardsAffineCached&) {
  FieldAdd(out, p.z, p.z);
}

// out := p + q, or p - q where subtract: -q swaps y + x with y - x and
// negates t. T is left unset unless wantT.
template <typename Cached>
void Add(EdwardsPoint* out, const EdwardsPoint& p, const Cached& q, bool subtract, bool wantT) {
  FieldElement pSum, pDifference, a, b, c, d, e, f, g, h;
  FieldAdd(&pSum, p.y, p.x);
  FieldSub(&pDifference, p.y, p.x);
  FieldMul(&a, pDifference, subtract ? q.yPlusX : q.yMinusX);
  FieldMul(&b, pSum, subtract ? q.yMinusX : q.yPlusX);
  FieldMul(&c, p.t, q.t2d);
  TwiceZProduct(&d, p, q);
  FieldSub(&e, b, a);
  FieldAdd(&h, b, a);
  if (subtract) {
    FieldAdd(&f, d, c);
    FieldSub(&g, d, c);
  } else {
    FieldSub(&f, d, c);
    FieldAdd(&g, d, c);
  }
  FieldMul(&out->x, e, f);
  FieldMul(&out->y, g, h);
  FieldMul(&out->z, f, g);
  if (wantT) FieldMul(&out->t, e, h);
}

}  // namespace

bool EdwardsDecode(EdwardsPoint* out, const uint8_t bytes[32]) {
  // x^2 = u / v with u = y^2 - 1 and v = d y^2 + 1 (never 0: -1/d is not a
  // square). The candidate root u v^3 (u v^7)^((p - 5) / 8) is right up to
  // a factor sqrt(-1); where neither it nor that product squares to u / v,
  // no point has this y.
  FieldElement u, v, v3, root, check;
  FieldFromBytes(&out->y, bytes);
  FieldSquare(&u, out->y);
  FieldMul(&v, u, kEdwardsD);
  FieldSub(&u, u, kFieldOne);
  FieldAdd(&v, v, kFieldOne);
  FieldSquare(&v3, v);
  FieldMul(&v3, v3, v);
  FieldSquare(&root, v3);
  FieldMul(&root, root, v);
  FieldMul(&root, root, u);
  FieldPowP58(&root, root);
  FieldMul(&root, root, v3);
  FieldMul(&root, root, u);

  FieldSquare(&check, root);
  FieldMul(&check, check, v);
  FieldElement difference;
  FieldSub(&difference, check, u);
  if (!FieldIsZero(difference)) {
    FieldAdd(&difference, check, u);
    if (!FieldIsZero(difference)) return false;
    FieldMul(&root, root, kFieldSqrtMinusOne);
  }
  if (FieldIsOdd(root) != ((bytes[31] >> 7) != 0)) FieldNeg(&root, root);
  out->x = root;
  out->z = kFieldOne;
  FieldMul(&out->t, out->x, out->y);
  return true;
}

void EdwardsEncode(uint8_t bytes[32], const EdwardsPoint& point) {
  FieldElement inverse, x, y;
  FieldInvert(&inverse, point.z);
  FieldMul(&x, point.x, inverse);
  FieldMul(&y, point.y, inverse);
  FieldToBytes(bytes, y);
  if (FieldIsOdd(x)) bytes[31] |= 0x80;
}

void EdwardsMulAddBase(EdwardsPoint* out, const uint8_t a[32], const EdwardsPoint& A,
                       const uint8_t b[32]) {
  ChosenBody(g_edwardsMulAdd)(out, a, A, b);
}

void EdwardsMulAddBaseScalar(EdwardsPoint* out, const uint8_t a[32], const EdwardsPoint& A,
                             const uint8_t b[32]) {
  int8_t digitsA[256], digitsB[256];
  ScalarSlidingDigits(digitsA, a, kEdwardsPointWidth);
  ScalarSlidingDigits(digitsB, b, kEdwardsBaseWidth);

  // multiples[i] = (2i + 1) A.
  EdwardsCached multiples[kEdwardsPointMultipleCount];
  EdwardsPoint twice, next = A;
  Double(&twice, A, true);
  EdwardsCached twiceCached;
  ToCached(&twiceCached, twice);
  ToCached(&multiples[0], A);
  for (int i = 1; i < kEdwardsPointMultipleCount; ++i) {
    Add(&next, next, twiceCached, false, true);
    ToCached(&multiples[i], next);
  }

  int top = 255;
  while (top >= 0 && digitsA[top] == 0 && digitsB[top] == 0) --top;
  EdwardsPoint r = {kFieldZero, kFieldOne, kFieldOne, kFieldZero};
  for (int i = top; i >= 0; --i) {
    const int da = digitsA[i], db = digitsB[i];
    if (i != top) Double(&r, r, da != 0 || db != 0);
    if (da != 0) Add(&r, r, multiples[(da < 0 ? -da : da) / 2], da < 0, db != 0);
    if (db != 0) Add(&r, r, kEdwardsBaseMultiples[(db < 0 ? -db : db) / 2], db < 0, false);
  }
  *out = r;
}

bool EdwardsEquationHolds(const uint8_t r[32], const uint8_t s[32], const uint8_t k[32],
                          const uint8_t key[32]) {
  return ChosenBody(g_edwardsEquation)(r, s, k, key);
}

bool EdwardsEquationHoldsScalar(const uint8_t r[32], const uint8_t s[32], const uint8_t k[32],
                                const uint8_t key[32]) {
  EdwardsPoint minusA;
  if (!EdwardsDecode(&minusA, key)) return false;
  FieldNeg(&minusA.x, minusA.x);
  FieldNeg(&minusA.t, minusA.t);
  EdwardsPoint check;
  EdwardsMulAddBase(&check, k, minusA, s);
  uint8_t encoded[32];
  EdwardsEncode(encoded, check);
  return std::memcmp(encoded, r, 32) == 0;
}
