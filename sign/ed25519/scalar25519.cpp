// Scalar reduction and recoding for Ed25519 verification. Everything here is
// public data, so plain variable-time code serves.
#include "scalar25519.h"

namespace {

// L, least significant word first.
constexpr uint32_t kOrder[8] = {0x5cf5d3ed, 0x5812631a, 0xa2f79cd6, 0x14def9de,
                                0x00000000, 0x00000000, 0x00000000, 0x10000000};

uint32_t LoadLittleEndian(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Whether the eight-word r is L or more.
bool AtLeastOrder(const uint32_t r[8]) {
  for (int i = 7; i >= 0; --i) {
    if (r[i] != kOrder[i]) return r[i] > kOrder[i];
  }
  return true;
}

}  // namespace

bool ScalarIsReduced(const uint8_t s[32]) {
  uint32_t words[8];
  for (int i = 0; i < 8; ++i) words[i] = LoadLittleEndian(s + 4 * i);
  return !AtLeastOrder(words);
}

void ScalarReduceWide(uint8_t out[32], const uint8_t wide[64]) {
  // Long division one byte at a time. With r below L, 256 r + byte fits
  // nine words and its bits from 252 up give a quotient q at most 256 that
  // overshoots by at most one: L = 2^252 + c with q c below L, so r - q L
  // lies in (-L, 2^252), and one addition of L brings it back below L.
  uint32_t r[9] = {};
  for (int index = 63; index >= 0; --index) {
    for (int i = 8; i > 0; --i) r[i] = (r[i] << 8) | (r[i - 1] >> 24);
    r[0] = (r[0] << 8) | wide[index];
    const int64_t q = (int64_t{r[8]} << 4) | (r[7] >> 28);
    int64_t carry = 0;
    for (int i = 0; i < 9; ++i) {
      const int64_t word = carry + r[i] - q * (i < 8 ? kOrder[i] : 0);
      r[i] = static_cast<uint32_t>(word);
      carry = (word - r[i]) / (int64_t{1} << 32);  // exact: defined for negative words too
    }
    if (carry < 0) {
      uint64_t sum = 0;
      for (int i = 0; i < 9; ++i) {
        sum += uint64_t{r[i]} + (i < 8 ? kOrder[i] : 0);
        r[i] = static_cast<uint32_t>(sum);
        sum >>= 32;
      }
    }
  }
  for (int i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(r[i / 4] >> (8 * (i % 4)));
}

void ScalarSlidingDigits(int8_t digits[256], const uint8_t s[32], int width) {
  // The remaining value in nine words, so that the carry a negative digit
  // leaves above bit 255 has room.
  uint32_t k[9] = {};
  for (int i = 0; i < 8; ++i) k[i] = LoadLittleEndian(s + 4 * i);
  const uint32_t windowMask = (1u << width) - 1;
  for (int i = 0; i < 256; ++i) digits[i] = 0;
  int i = 0;
  while (i < 256) {
    if (((k[i / 32] >> (i % 32)) & 1) == 0) {
      ++i;
      continue;
    }
    // The window of width bits from bit i, read across a word border.
    uint64_t pair = k[i / 32];
    if (i / 32 + 1 < 9) pair |= uint64_t{k[i / 32 + 1]} << 32;
    const uint32_t window = static_cast<uint32_t>(pair >> (i % 32)) & windowMask;
    // Clearing the window subtracts it; a digit of window - 2^width then
    // leaves 2^(i + width) to add back.
    const bool negative = window > (windowMask >> 1);
    digits[i] = static_cast<int8_t>(negative ? static_cast<int>(window) - (1 << width)
                                             : static_cast<int>(window));
    for (int b = i; b < i + width && b < 288; ++b) k[b / 32] &= ~(1u << (b % 32));
    if (negative) {
      for (int b = i + width; b < 288; ++b) {
        const uint32_t bitMask = 1u << (b % 32);
        k[b / 32] ^= bitMask;
        if ((k[b / 32] & bitMask) != 0) break;  // the bit was 0: the carry stops here
      }
    }
    i += width;
  }
}
