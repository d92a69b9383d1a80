// The bodies of the 512-bit Montgomery product that MontMul and the
// exponentiation choose between at run time, and the numbers they work on,
// for tests and benchmarks that compare them.
#pragma once

#include <cstdint>

#include "body_choice.h"

// A 512-bit number in 32-bit words, least significant first: the words of
// two 16-bit words each, or of four bytes.
struct Mont512 {
  uint32_t word[16];
};

// An odd 512-bit modulus N with m' such that N * m' = -1 (mod 2^64); its low
// 32 bits are the same for 2^32.
struct Mont512Modulus {
  Mont512 n;
  uint64_t mPrime;
};

// dst := X * Y * 2^(-512) mod N, below 2^512 and possibly N or more, for any
// X, Y below 2^512: exactly MontMul's words for n = 32, whatever the radix
// (the multiple of N that clears the low 512 bits is one number below
// 2^512). dst may be X, Y or both; X and Y the same record square.
using Mont512MulFunction = void (*)(Mont512* dst, const Mont512& X, const Mont512& Y,
                                    const Mont512Modulus& modulus);

// The bodies: radix 2^32 on 64-bit products (one mul on i686), then radix
// 2^64 on 128-bit products where the compiler has them. No vector body: the
// check hashes between its products, and on processors that power their
// 512-bit units up on demand an AVX-512 product slows the hashing after it
// by more than it saves.
extern BodyChoice<Mont512MulFunction, 2> g_montMul;

// The product through the chosen body.
void Mont512Mul(Mont512* dst, const Mont512& X, const Mont512& Y, const Mont512Modulus& modulus);

// The 32 16-bit words of MontMul's interface, least significant first.
void Mont512FromWords(const uint16_t words[32], Mont512* out);
void Mont512ToWords(const Mont512& in, uint16_t words[32]);

// The 64 bytes of key records and commitments, least significant first.
void Mont512FromBytes(const uint8_t bytes[64], Mont512* out);
void Mont512ToBytes(const Mont512& in, uint8_t bytes[64]);

// N (32 16-bit words) with m' for 2^64, from m' for 2^16 by two Newton
// steps.
Mont512Modulus Mont512ModulusOf(const uint16_t n[32], uint16_t mPrime);
