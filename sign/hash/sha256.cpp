// SHA-256 message handling and the portable block compression.
#include "sha256.h"

#include <cstring>

#include "sha256_internal.h"

alignas(16) const uint32_t kSha256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

inline uint32_t Rotr(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

inline uint32_t LoadBigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint32_t Choose(uint32_t e, uint32_t f, uint32_t g) { return g ^ (e & (f ^ g)); }
// The two terms share no bit, so adding them is OR-ing them.
inline uint32_t Majority(uint32_t a, uint32_t b, uint32_t c) { return (a & b) + (c & (a ^ b)); }
inline uint32_t BigSigma0(uint32_t a) { return Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22); }
inline uint32_t BigSigma1(uint32_t e) { return Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25); }
inline uint32_t SmallSigma0(uint32_t w) { return Rotr(w, 7) ^ Rotr(w, 18) ^ (w >> 3); }
inline uint32_t SmallSigma1(uint32_t w) { return Rotr(w, 17) ^ Rotr(w, 19) ^ (w >> 10); }

}  // namespace

// One round with the variables renamed instead of moved: d and h absorb the
// new values, which is what the rotation of eight registers amounts to. x is
// the round's schedule word.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, t, x)                        \
  do {                                                                    \
    h += BigSigma1(e) + Choose(e, f, g) + kSha256RoundConstants[t] + (x); \
    d += h;                                                               \
    h += BigSigma0(a) + Majority(a, b, c);                                \
  } while (0)

// Schedule word t (16 and on) in place of word t - 16.
#define SHA256_W(t) \
  (w[(t)&15] += SmallSigma1(w[((t)-2) & 15]) + w[((t)-7) & 15] + SmallSigma0(w[((t)-15) & 15]))

// Eight rounds bring the register names back to where they started; W
// gives the schedule word of round t.
#define SHA256_EIGHT(t, W)                                   \
  SHA256_ROUND(a, b, c, d, e, f, g, h, (t), W(t));           \
  SHA256_ROUND(h, a, b, c, d, e, f, g, (t) + 1, W((t) + 1)); \
  SHA256_ROUND(g, h, a, b, c, d, e, f, (t) + 2, W((t) + 2)); \
  SHA256_ROUND(f, g, h, a, b, c, d, e, (t) + 3, W((t) + 3)); \
  SHA256_ROUND(e, f, g, h, a, b, c, d, (t) + 4, W((t) + 4)); \
  SHA256_ROUND(d, e, f, g, h, a, b, c, (t) + 5, W((t) + 5)); \
  SHA256_ROUND(c, d, e, f, g, h, a, b, (t) + 6, W((t) + 6)); \
  SHA256_ROUND(b, c, d, e, f, g, h, a, (t) + 7, W((t) + 7))

// The first sixteen rounds take the message words as loaded.
#define SHA256_LOADED(t) w[t]

void Sha256CompressBlocksPortable(uint32_t state[8], const uint8_t* blocks, size_t count) {
  for (; count != 0; --count, blocks += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(blocks + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    SHA256_EIGHT(0, SHA256_LOADED);
    SHA256_EIGHT(8, SHA256_LOADED);
    SHA256_EIGHT(16, SHA256_W);
    SHA256_EIGHT(24, SHA256_W);
    SHA256_EIGHT(32, SHA256_W);
    SHA256_EIGHT(40, SHA256_W);
    SHA256_EIGHT(48, SHA256_W);
    SHA256_EIGHT(56, SHA256_W);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#undef SHA256_LOADED
#undef SHA256_W
#undef SHA256_EIGHT
#undef SHA256_ROUND

namespace {

void Compress(uint32_t h[8], const uint8_t* blocks, size_t count) {
  ChosenBody(g_sha256Compress)(h, blocks, count);
}

}  // namespace

void Sha256Init(Sha256Context* context) {
  static constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(context->h, kInitial, sizeof kInitial);
  context->byteCount = 0;
  context->bufferUsed = 0;
}

void Sha256Update(Sha256Context* context, const void* bytes, size_t length) {
  if (length == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  context->byteCount += length;
  if (context->bufferUsed != 0) {
    const size_t room = 64 - context->bufferUsed;
    const size_t take = length < room ? length : room;
    std::memcpy(context->buffer + context->bufferUsed, p, take);
    context->bufferUsed += static_cast<uint32_t>(take);
    p += take;
    length -= take;
    if (context->bufferUsed < 64) return;
    Compress(context->h, context->buffer, 1);
    context->bufferUsed = 0;
  }
  if (length >= 64) {
    const size_t blocks = length / 64;
    Compress(context->h, p, blocks);
    p += 64 * blocks;
    length -= 64 * blocks;
  }
  if (length != 0) std::memcpy(context->buffer, p, length);
  context->bufferUsed = static_cast<uint32_t>(length);
}

void Sha256Final(Sha256Context* context, uint8_t digest[32]) {
  uint8_t* buffer = context->buffer;
  uint32_t used = context->bufferUsed;
  buffer[used++] = 0x80;
  if (used > 56) {
    std::memset(buffer + used, 0, 64 - used);
    Compress(context->h, buffer, 1);
    used = 0;
  }
  std::memset(buffer + used, 0, 56 - used);
  const uint64_t bits = context->byteCount * 8;
  for (int i = 0; i < 8; ++i) buffer[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Compress(context->h, buffer, 1);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j)
      digest[4 * i + j] = static_cast<uint8_t>(context->h[i] >> (24 - 8 * j));
  }
}
