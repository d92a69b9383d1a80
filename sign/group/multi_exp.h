// The shared-squaring exponentiation behind every signature check:
// g^s * y^e with s and e each cut into six 24-bit chunks, windows of 4 bits
// over the fixed-base table for s and of 2 bits over the key table for e.
#pragma once

#include <cstdint>

// Moves one 24-bit exponent chunk (3 bytes, least significant first) to its
// next window of at most width bits (4 or 2). cursor is the bit position of
// the previous window's lowest bit (24 before the first call); it becomes the
// lowest set bit of the new window, or negative when the chunk is used up.
// digit becomes (window value - 1) / 2, the index of that odd power.
void NextWindow(const uint8_t chunk[3], int16_t* cursor, uint16_t* digit, int width);

// result := (g^s * y^e) * 2^512 mod p, a representative below 2^512, from the
// 18-byte exponents s and e (least significant byte first) and the key table:
// entry 2i is y^(2^(24i)) and entry 2i + 1 its cube, i = 0..2, Montgomery
// form. Chunks 3 to 5 of e must be zero, having no key table entries. With
// both exponents zero the result is the empty product, 2^512 mod p.
void MultiExp(uint16_t result[32], const uint8_t s[18], const uint16_t keyTable[6][32],
              const uint8_t e[18]);
