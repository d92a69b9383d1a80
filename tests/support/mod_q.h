// Arithmetic modulo the subgroup order q on 18-byte numbers (least
// significant byte first), for the test signer. Schoolbook and bit by bit:
// plain enough to trust, fast enough for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ModQNumber {
  uint8_t bytes[18];  // least significant first, below q
};

// q itself, from the signing group's hex constant.
const ModQNumber& GroupOrder();

// Parses big-endian hex (up to 36 digits); false on a bad digit or length.
bool ParseHexNumber(const std::string& hex, ModQNumber* out);

// length bytes (least significant first, any length) reduced modulo q.
ModQNumber ReduceModQ(const uint8_t* bytes, size_t length);

ModQNumber AddModQ(const ModQNumber& a, const ModQNumber& b);
ModQNumber MultiplyModQ(const ModQNumber& a, const ModQNumber& b);

// q - a for a in [1, q-1]; 0 for a = 0.
ModQNumber NegateModQ(const ModQNumber& a);

// a * 2^bits mod q.
ModQNumber ShiftModQ(const ModQNumber& a, int bits);

bool IsZero(const ModQNumber& a);
