// Scalars of Ed25519's prime-order group, L = 2^252 + 27742317777372353535851937790883648493,
// as 32 bytes little-endian.
#pragma once

#include <cstdint>

// Whether s (any 256-bit value) is below L.
bool ScalarIsReduced(const uint8_t s[32]);

// out := wide mod L, wide being 64 bytes little-endian (a SHA-512 digest).
void ScalarReduceWide(uint8_t out[32], const uint8_t wide[64]);

// The width-w non-adjacent form of s below 2^253 (any reduced scalar):
// digits[i] is 0 or odd with |digits[i]| < 2^(w-1), any w consecutive digits
// hold at most one nonzero, and s = sum digits[i] 2^i. width is 2..8.
void ScalarSlidingDigits(int8_t digits[256], const uint8_t s[32], int width);
