// The base point's table, shared by the point arithmetic and its tests.
#pragma once

#include "field25519.h"

// A point with Z = 1 as an addition takes it: y + x, y - x and 2d xy (2d T).
struct EdwardsAffineCached {
  FieldElement yPlusX, yMinusX, t2d;
};

// The width of the base point's digits in EdwardsMulAddBase, and its table
// of odd multiples: kEdwardsBaseMultiples[i] = (2i + 1) B.
constexpr int kEdwardsBaseWidth = 7;
constexpr int kEdwardsBaseMultipleCount = 1 << (kEdwardsBaseWidth - 2);
extern const EdwardsAffineCached kEdwardsBaseMultiples[kEdwardsBaseMultipleCount];
