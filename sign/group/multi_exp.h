// The shared-squaring exponentiation behind every signature check:
// g^s * y^e with s cut into six 24-bit chunks and e into three, windows
// over a fixed-base table for s (their width in multi_exp_internal.h), and
// for e one bit of each chunk at a time over the products of the key's
// three numbers.
#pragma once

#include <cstdint>

// Moves one 24-bit exponent chunk (3 bytes, least significant first) to its
// next window of at most width bits (1 to 16). cursor is the bit position of
// the previous window's lowest bit (24 before the first call); it becomes the
// lowest set bit of the new window, or negative when the chunk is used up.
// digit becomes (window value - 1) / 2, the index of that odd power.
void NextWindow(const uint8_t chunk[3], int16_t* cursor, uint16_t* digit, int width);

// result := (g^s * y^e) * 2^512 mod p, a representative below 2^512, from the
// 18-byte exponent s, the 9-byte e (least significant byte first) and the
// key's numbers: entry i is y^(2^(24i)) in Montgomery form, i = 0..2. With
// both exponents zero the result is the empty product, 2^512 mod p.
void MultiExp(uint16_t result[32], const uint8_t s[18], const uint16_t keys[3][32],
              const uint8_t e[9]);
