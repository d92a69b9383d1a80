// The ways one verification can run on this processor, for the tests and
// the fuzzer that hold every one of them to the same verdicts: the scalar
// group equation over each offered field body and each offered
// multiplication body, and each faster group equation body.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "edwards25519_internal.h"
#include "field25519_internal.h"

// Body indexes in g_fieldMul (and g_fieldSquare), g_edwardsMulAdd and
// g_edwardsEquation. A faster equation body uses the fastest field body for
// what it leaves to the field functions.
struct Ed25519Path {
  size_t field, mulAdd, equation;
};

inline std::vector<Ed25519Path> OfferedEd25519Paths() {
  std::vector<Ed25519Path> paths;
  size_t fastestField = 0;
  for (size_t field = 0; field < std::size(g_fieldMul.bodies); ++field) {
    if (OfferedBody(g_fieldMul, field) == nullptr) continue;
    fastestField = field;
    for (size_t mulAdd = 0; mulAdd < std::size(g_edwardsMulAdd.bodies); ++mulAdd) {
      if (OfferedBody(g_edwardsMulAdd, mulAdd) != nullptr) paths.push_back({field, mulAdd, 0});
    }
  }
  for (size_t equation = 1; equation < std::size(g_edwardsEquation.bodies); ++equation) {
    if (OfferedBody(g_edwardsEquation, equation) != nullptr) {
      paths.push_back({fastestField, 0, equation});
    }
  }
  return paths;
}

// The path of a processor without AVX2: the fastest field body offered
// here under the scalar multiplication and equation.
inline Ed25519Path Ed25519PathWithoutAvx2() {
  Ed25519Path path = {0, 0, 0};
  for (const Ed25519Path& p : OfferedEd25519Paths()) {
    if (p.mulAdd == 0 && p.equation == 0) path = p;
  }
  return path;
}

inline std::string NameOf(const Ed25519Path& path) {
  if (path.equation != 0)
    return std::string("equation ") + g_edwardsEquation.bodies[path.equation].name;
  return std::string("field ") + g_fieldMul.bodies[path.field].name + ", multiplication " +
         g_edwardsMulAdd.bodies[path.mulAdd].name;
}

// Makes path's bodies the chosen ones.
inline void ChooseEd25519Path(const Ed25519Path& path) {
  g_fieldMul.chosen.store(OfferedBody(g_fieldMul, path.field));
  g_fieldSquare.chosen.store(OfferedBody(g_fieldSquare, path.field));
  g_edwardsMulAdd.chosen.store(OfferedBody(g_edwardsMulAdd, path.mulAdd));
  g_edwardsEquation.chosen.store(OfferedBody(g_edwardsEquation, path.equation));
}

// Chooses path's bodies for the length of a scope and puts the earlier
// choices back after it.
struct ChosenEd25519Path {
  explicit ChosenEd25519Path(const Ed25519Path& path)
      : mul(g_fieldMul.chosen.load()),
        square(g_fieldSquare.chosen.load()),
        mulAdd(g_edwardsMulAdd.chosen.load()),
        equation(g_edwardsEquation.chosen.load()) {
    ChooseEd25519Path(path);
  }
  ~ChosenEd25519Path() {
    g_fieldMul.chosen.store(mul);
    g_fieldSquare.chosen.store(square);
    g_edwardsMulAdd.chosen.store(mulAdd);
    g_edwardsEquation.chosen.store(equation);
  }
  ChosenEd25519Path(const ChosenEd25519Path&) = delete;
  ChosenEd25519Path& operator=(const ChosenEd25519Path&) = delete;

  FieldMulFunction mul;
  FieldSquareFunction square;
  EdwardsMulAddFunction mulAdd;
  EdwardsEquationFunction equation;
};
