// The signing group and the constants every signature depends on. Generated
// once (tools/gen_group) and shared with the signing side; changing any of
// them invalidates every key and signature made so far.
#pragma once

#include <cstdint>

// The group modulus p, 32 little-endian 16-bit words; p is a 512-bit prime.
extern const uint16_t kGroupModulus[32];

// m' with p * m' = -1 (mod 2^16).
extern const uint16_t kGroupMontConstant;

// Entry 8i + d is (g^(2^(24i)))^(2d+1) * 2^512 mod p, in 16-bit words.
extern const uint16_t kFixedBaseTable[48][32];

// The first 20 bytes of every signature transcript.
extern const uint8_t kSignerLabel[20];

// The 64 characters of the signature text codec; position i stands for the
// 6-bit value i. No space, semicolon, comma, quote, CR, LF or zero byte.
extern const char kSignAlphabet[65];
