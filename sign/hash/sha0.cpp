// SHA-0 message handling and the portable block compression.
#include "sha0.h"

#include <cstring>

#include "sha0_internal.h"

namespace {

constexpr uint32_t kRound0 = 0x5a827999;
constexpr uint32_t kRound1 = 0x6ed9eba1;
constexpr uint32_t kRound2 = 0x8f1bbcdc;
constexpr uint32_t kRound3 = 0xca62c1d6;

inline uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline uint32_t LoadBigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
// The two terms share no bit, so adding them is OR-ing them; the add folds
// into the step's other additions.
inline uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) { return (b & c) + (d & (b ^ c)); }

}  // namespace

// One step with the variables renamed instead of moved: e absorbs the new
// value and b is rotated in place, which is what the rotation of five
// registers amounts to.
#define SHA0_STEP(f, k, a, b, c, d, e, x)            \
  do {                                               \
    e += Rotl(a, 5) + f(b, c, d) + (x) + (k);        \
    b = Rotl(b, 30);                                 \
  } while (0)

void ShaCompressBlocksPortable(uint32_t h[5], const uint8_t* blocks, size_t count) {
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (; count != 0; --count, blocks += 64) {
    uint32_t w0 = LoadBigEndian(blocks + 0), w1 = LoadBigEndian(blocks + 4),
             w2 = LoadBigEndian(blocks + 8), w3 = LoadBigEndian(blocks + 12),
             w4 = LoadBigEndian(blocks + 16), w5 = LoadBigEndian(blocks + 20),
             w6 = LoadBigEndian(blocks + 24), w7 = LoadBigEndian(blocks + 28),
             w8 = LoadBigEndian(blocks + 32), w9 = LoadBigEndian(blocks + 36),
             w10 = LoadBigEndian(blocks + 40), w11 = LoadBigEndian(blocks + 44),
             w12 = LoadBigEndian(blocks + 48), w13 = LoadBigEndian(blocks + 52),
             w14 = LoadBigEndian(blocks + 56), w15 = LoadBigEndian(blocks + 60);
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;

// Five steps bring the register names back to where they started.
#define SHA0_FIVE(f, k, x0, x1, x2, x3, x4) \
  SHA0_STEP(f, k, a, b, c, d, e, x0);       \
  SHA0_STEP(f, k, e, a, b, c, d, x1);       \
  SHA0_STEP(f, k, d, e, a, b, c, x2);       \
  SHA0_STEP(f, k, c, d, e, a, b, x3);       \
  SHA0_STEP(f, k, b, c, d, e, a, x4)
// Schedule word t mod 16 := itself XOR words t-3, t-8 and t-14, in place.
#define S(i, j, k, l) (w##i ^= w##j ^ w##k ^ w##l)
    SHA0_FIVE(Choose, kRound0, w0, w1, w2, w3, w4);
    SHA0_FIVE(Choose, kRound0, w5, w6, w7, w8, w9);
    SHA0_FIVE(Choose, kRound0, w10, w11, w12, w13, w14);
    SHA0_FIVE(Choose, kRound0, w15, S(0, 13, 8, 2), S(1, 14, 9, 3), S(2, 15, 10, 4), S(3, 0, 11, 5));
    SHA0_FIVE(Parity, kRound1, S(4, 1, 12, 6), S(5, 2, 13, 7), S(6, 3, 14, 8), S(7, 4, 15, 9), S(8, 5, 0, 10));
    SHA0_FIVE(Parity, kRound1, S(9, 6, 1, 11), S(10, 7, 2, 12), S(11, 8, 3, 13), S(12, 9, 4, 14), S(13, 10, 5, 15));
    SHA0_FIVE(Parity, kRound1, S(14, 11, 6, 0), S(15, 12, 7, 1), S(0, 13, 8, 2), S(1, 14, 9, 3), S(2, 15, 10, 4));
    SHA0_FIVE(Parity, kRound1, S(3, 0, 11, 5), S(4, 1, 12, 6), S(5, 2, 13, 7), S(6, 3, 14, 8), S(7, 4, 15, 9));
    SHA0_FIVE(Majority, kRound2, S(8, 5, 0, 10), S(9, 6, 1, 11), S(10, 7, 2, 12), S(11, 8, 3, 13), S(12, 9, 4, 14));
    SHA0_FIVE(Majority, kRound2, S(13, 10, 5, 15), S(14, 11, 6, 0), S(15, 12, 7, 1), S(0, 13, 8, 2), S(1, 14, 9, 3));
    SHA0_FIVE(Majority, kRound2, S(2, 15, 10, 4), S(3, 0, 11, 5), S(4, 1, 12, 6), S(5, 2, 13, 7), S(6, 3, 14, 8));
    SHA0_FIVE(Majority, kRound2, S(7, 4, 15, 9), S(8, 5, 0, 10), S(9, 6, 1, 11), S(10, 7, 2, 12), S(11, 8, 3, 13));
    SHA0_FIVE(Parity, kRound3, S(12, 9, 4, 14), S(13, 10, 5, 15), S(14, 11, 6, 0), S(15, 12, 7, 1), S(0, 13, 8, 2));
    SHA0_FIVE(Parity, kRound3, S(1, 14, 9, 3), S(2, 15, 10, 4), S(3, 0, 11, 5), S(4, 1, 12, 6), S(5, 2, 13, 7));
    SHA0_FIVE(Parity, kRound3, S(6, 3, 14, 8), S(7, 4, 15, 9), S(8, 5, 0, 10), S(9, 6, 1, 11), S(10, 7, 2, 12));
    SHA0_FIVE(Parity, kRound3, S(11, 8, 3, 13), S(12, 9, 4, 14), S(13, 10, 5, 15), S(14, 11, 6, 0), S(15, 12, 7, 1));
#undef S
#undef SHA0_FIVE

    a += a0;
    b += b0;
    c += c0;
    d += d0;
    e += e0;
  }
  h[0] = a;
  h[1] = b;
  h[2] = c;
  h[3] = d;
  h[4] = e;
}

void ShaRollSchedule(uint32_t w[16]) {
  for (int t = 16; t < 80; ++t) {
    w[t & 15] ^= w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15];
  }
}

void ShaScheduleAfterBlock(uint32_t w[16], const uint8_t* block) {
  for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(block + 4 * i);
  ShaRollSchedule(w);
}

size_t ShaBytesToBorder(const ShaContext& context) {
  if (context.wordIndex == 0 && context.bytesLeft == 4) return 0;
  return 64 - (4u * context.wordIndex + (4u - context.bytesLeft));
}

void ShaInit(ShaContext* context) {
  context->byteCount = 0;
  context->wordIndex = 0;
  context->bytesLeft = 4;
  context->h[0] = 0x67452301;
  context->h[1] = 0xefcdab89;
  context->h[2] = 0x98badcfe;
  context->h[3] = 0x10325476;
  context->h[4] = 0xc3d2e1f0;
}

void ShaBlock(ShaContext* context) {
  uint8_t block[64];
  for (int i = 0; i < 16; ++i) {
    const uint32_t word = context->w[i];
    block[4 * i] = static_cast<uint8_t>(word >> 24);
    block[4 * i + 1] = static_cast<uint8_t>(word >> 16);
    block[4 * i + 2] = static_cast<uint8_t>(word >> 8);
    block[4 * i + 3] = static_cast<uint8_t>(word);
  }
  ChosenBody(g_shaCompress)(context->h, block, 1);
  // The buffer words are the rolling schedule, so they end as it leaves them.
  ShaRollSchedule(context->w);
}

namespace {

// Shifts bytes into the buffer words exactly as the byte-at-a-time rule
// does; whole words are taken at once, which leaves the same word.
const uint8_t* AbsorbBytes(ShaContext* context, const uint8_t* p, size_t n) {
  while (n != 0) {
    uint16_t index = context->wordIndex;
    if (context->bytesLeft == 4 && n >= 4) {
      context->w[index] = LoadBigEndian(p);
      p += 4;
      n -= 4;
    } else {
      context->w[index] = (context->w[index] << 8) | *p++;
      --n;
      if (--context->bytesLeft != 0) continue;
    }
    context->bytesLeft = 4;
    if (++index == 16) {
      ShaBlock(context);
      index = 0;
    }
    context->wordIndex = index;
  }
  return p;
}

}  // namespace

void ShaUpdate(ShaContext* context, const void* bytes, int16_t length) {
  if (length <= 0) return;
  context->byteCount += static_cast<uint32_t>(length);
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  size_t n = static_cast<size_t>(length);

  const size_t toBorder = ShaBytesToBorder(*context);
  if (toBorder != 0) {
    const size_t head = n < toBorder ? n : toBorder;
    p = AbsorbBytes(context, p, head);
    n -= head;
  }
  if (n >= 64) {
    const size_t blocks = n / 64;
    ChosenBody(g_shaCompress)(context->h, p, blocks);
    p += 64 * blocks;
    n -= 64 * blocks;
    // Leave the buffer words as the byte-at-a-time path would have left them.
    ShaScheduleAfterBlock(context->w, p - 64);
  }
  AbsorbBytes(context, p, n);
}

void ShaFinal(ShaContext* context) {
  uint32_t* w = context->w;
  const uint16_t index = context->wordIndex;
  w[index] = (w[index] << 8) | 0x80;
  if (context->bytesLeft > 1) w[index] <<= 8 * (context->bytesLeft - 1);
  for (int i = index + 1; i < 16; ++i) w[i] = 0;
  if (index >= 14) {
    ShaBlock(context);
    std::memset(w, 0, sizeof context->w);
  }
  w[14] = context->byteCount >> 29;
  w[15] = context->byteCount << 3;
  ShaBlock(context);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 3; ++j) {
      context->digest[4 * i + j] = static_cast<uint8_t>(context->h[i]);
      context->h[i] >>= 8;
    }
    context->digest[4 * i + 3] = static_cast<uint8_t>(context->h[i]);
  }
}
