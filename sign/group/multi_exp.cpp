// The six chunk cursors of s and the columns of e's three chunks walk down
// together, so every partial power shares one chain of at most 23
// squarings.
#include "multi_exp.h"

#include "multi_exp_internal.h"

void NextWindow(const uint8_t chunk[3], int16_t* cursor, uint16_t* digit, int width) {
  int position = *cursor - 1;
  if (position < 0) {
    *cursor = -1;  // stays negative however often a used-up chunk is moved on
    return;
  }
  *cursor = static_cast<int16_t>(position);
  if (position > 23) position = 23;

  const uint32_t value = chunk[0] | (uint32_t{chunk[1]} << 8) | (uint32_t{chunk[2]} << 16);
  const uint32_t below = value & ((uint32_t{2} << position) - 1);
  if (below == 0) {
    *cursor = -1;
    return;
  }
  int high = 23;
  while (((below >> high) & 1) == 0) --high;
  int low = high - width + 1;
  if (low < 0) low = 0;
  uint32_t window = (below >> low) & ((uint32_t{1} << (high - low + 1)) - 1);
  while ((window & 1) == 0) {
    window >>= 1;
    ++low;
  }
  *cursor = static_cast<int16_t>(low);
  *digit = static_cast<uint16_t>((window - 1) / 2);
}

namespace {

constexpr int kChunks = 6;  // of s; e has three

// Column b of e: bit b of chunk i as bit i of the digit (0..7).
int KeyDigit(const uint8_t e[9], int b) {
  int digit = 0;
  for (int i = 0; i < 3; ++i) {
    const int bit = 24 * i + b;
    digit |= ((e[bit / 8] >> (bit % 8)) & 1) << i;
  }
  return digit;
}

}  // namespace

void MultiExpWide(Mont512* result, const uint8_t s[18], const Mont512 keys[3], const uint8_t e[9],
                  const Mont512Modulus& modulus) {
  int16_t cursor[kChunks];
  uint16_t digit[kChunks];
  int top = -1;
  for (int i = 0; i < kChunks; ++i) {
    cursor[i] = 24;
    digit[i] = 0;
    NextWindow(s + 3 * i, &cursor[i], &digit[i], kFixedWindowBits);
    if (cursor[i] > top) top = cursor[i];
  }
  int keyTop = 23;
  while (keyTop >= 0 && KeyDigit(e, keyTop) == 0) --keyTop;
  if (keyTop > top) top = keyTop;
  if (top < 0) {
    // 2^512 - N is 2^512 mod N below 2^512: the Montgomery form of 1.
    uint32_t borrow = 0;
    for (int j = 0; j < 16; ++j) {
      const uint64_t t = (uint64_t{1} << 32) - modulus.n.word[j] - borrow;
      result->word[j] = static_cast<uint32_t>(t);
      borrow = 1 - static_cast<uint32_t>(t >> 32);
    }
    return;
  }

  // The products of every non-empty set of the three key numbers: entry
  // d - 1 for the digit d whose bit i stands for keys[i].
  Mont512 keyProducts[7];
  keyProducts[0] = keys[0];
  keyProducts[1] = keys[1];
  keyProducts[3] = keys[2];
  if (keyTop >= 0) {
    Mont512Mul(&keyProducts[2], keys[0], keys[1], modulus);
    Mont512Mul(&keyProducts[4], keys[0], keys[2], modulus);
    Mont512Mul(&keyProducts[5], keys[1], keys[2], modulus);
    Mont512Mul(&keyProducts[6], keyProducts[2], keys[2], modulus);
  }

  // Every factor of a column multiplies into power; the first one found is
  // power.
  Mont512& power = *result;
  bool started = false;
  const auto multiply = [&](const Mont512& factor) {
    if (started) {
      Mont512Mul(&power, power, factor, modulus);
    } else {
      power = factor;
      started = true;
    }
  };
  for (int b = top;; --b) {
    for (int i = 0; i < kChunks; ++i) {
      if (cursor[i] != b) continue;
      multiply(kFixedBaseWindows[i][digit[i]]);
      NextWindow(s + 3 * i, &cursor[i], &digit[i], kFixedWindowBits);
    }
    if (b <= keyTop) {
      const int d = KeyDigit(e, b);
      if (d != 0) multiply(keyProducts[d - 1]);
    }
    if (b == 0) break;
    Mont512Mul(&power, power, power, modulus);
  }
}
