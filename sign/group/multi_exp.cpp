// Twelve chunk cursors walk down together, so all twelve partial powers
// share one chain of at most 23 squarings.
#include "multi_exp.h"

#include "group_constants.h"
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

constexpr int kChunks = 6;
constexpr int kFixedWindow = 4;
constexpr int kKeyWindow = 2;

struct ChunkWalk {
  int16_t cursor[2 * kChunks];  // s chunk i at 2i, e chunk i at 2i + 1
  uint16_t digit[2 * kChunks];
};

const uint8_t* ChunkBytes(const uint8_t* s, const uint8_t* e, int k) {
  return (k % 2 == 0 ? s : e) + 3 * (k / 2);
}

// The entry chunk k's digit names: a fixed-base entry in 16-bit words, or
// a key entry already in the product's words.
const Mont512& TableEntry(const Mont512 keyTable[6], const ChunkWalk& walk, int k,
                          Mont512* fixed) {
  const int i = k / 2;
  if (k % 2 != 0) return keyTable[2 * i + walk.digit[k]];
  Mont512FromWords(kFixedBaseTable[8 * i + walk.digit[k]], fixed);
  return *fixed;
}

void Advance(ChunkWalk& walk, const uint8_t* s, const uint8_t* e, int k) {
  NextWindow(ChunkBytes(s, e, k), &walk.cursor[k], &walk.digit[k],
             k % 2 == 0 ? kFixedWindow : kKeyWindow);
}

}  // namespace

void MultiExp(uint16_t result[32], const uint8_t s[18], const uint16_t keyTable[6][32],
              const uint8_t e[18]) {
  Mont512 keys[6], power;
  for (int j = 0; j < 6; ++j) Mont512FromWords(keyTable[j], &keys[j]);
  MultiExpWide(&power, s, keys, e, Mont512ModulusOf(kGroupModulus, kGroupMontConstant));
  Mont512ToWords(power, result);
}

void MultiExpWide(Mont512* result, const uint8_t s[18], const Mont512 keyTable[6],
                  const uint8_t e[18], const Mont512Modulus& modulus) {
  ChunkWalk walk;
  int top = -1;
  for (int k = 0; k < 2 * kChunks; ++k) {
    walk.cursor[k] = 24;
    walk.digit[k] = 0;
    Advance(walk, s, e, k);
    if (walk.cursor[k] > top) top = walk.cursor[k];
  }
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

  Mont512& power = *result;
  Mont512 fixed;
  int start = 0;
  while (walk.cursor[start] != top) ++start;
  power = TableEntry(keyTable, walk, start, &fixed);
  Advance(walk, s, e, start);

  for (;;) {
    for (int k = 0; k < 2 * kChunks; ++k) {
      if (walk.cursor[k] != top) continue;
      Mont512Mul(&power, power, TableEntry(keyTable, walk, k, &fixed), modulus);
      Advance(walk, s, e, k);
    }
    if (--top < 0) break;
    Mont512Mul(&power, power, power, modulus);
  }
}
