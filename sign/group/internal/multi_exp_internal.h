// The shared-squaring exponentiation on the Montgomery product's own words:
// what the signature check runs, MultiExp (multi_exp.h) converting at its
// edges.
#pragma once

#include <cstdint>

#include "mont_arith_internal.h"

// MultiExp's result from its exponents and key table as Mont512, with the
// group's modulus as Mont512ModulusOf gives it.
void MultiExpWide(Mont512* result, const uint8_t s[18], const Mont512 keyTable[6],
                  const uint8_t e[18], const Mont512Modulus& modulus);
