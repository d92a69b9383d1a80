// The shared-squaring exponentiation on the Montgomery product's own words,
// which the signature check runs.
#pragma once

#include <cstdint>

#include "mont_arith_internal.h"

// The widest window over a chunk of s.
constexpr int kFixedWindowBits = 7;

// Entry [i][d] is (g^(2^(24i)))^(2d + 1) * 2^512 mod p, below p, for the
// windows over s's six 24-bit chunks (fixed_base_windows.cpp, generated).
extern const Mont512 kFixedBaseWindows[6][1 << (kFixedWindowBits - 1)];

// result := (g^s * y^e) * 2^512 mod p, a representative below 2^512, from the
// 18-byte exponent s, the 9-byte e (least significant byte first) and the
// key's numbers: entry i is y^(2^(24i)) in Montgomery form, i = 0..2, with
// the group's modulus as Mont512ModulusOf gives it. With both exponents zero
// the result is the empty product, 2^512 mod p.
void MultiExpWide(Mont512* result, const uint8_t s[18], const Mont512 keys[3], const uint8_t e[9],
                  const Mont512Modulus& modulus);
