// How the shared-squaring exponentiation behind every signature check
// (MultiExpWide, multi_exp_internal.h) walks its exponents: g^s * y^e with s
// cut into six 24-bit chunks and e into three, windows over a fixed-base
// table for s, and for e one bit of each chunk at a time over the products
// of the key's three numbers.
#pragma once

#include <cstdint>

// Moves one 24-bit exponent chunk (3 bytes, least significant first) to its
// next window of at most width bits (1 to 16). cursor is the bit position of
// the previous window's lowest bit (24 before the first call); it becomes the
// lowest set bit of the new window, or negative when the chunk is used up.
// digit becomes (window value - 1) / 2, the index of that odd power.
void NextWindow(const uint8_t chunk[3], int16_t* cursor, uint16_t* digit, int width);
