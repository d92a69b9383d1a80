// The round and schedule steps of the SHA-0 and SHA-256 bodies on the
// processor's SHA extensions, shared by the single bodies and by the body
// that runs both hashes over the same blocks. Include only in files compiled
// for those extensions (the functions carry their target attribute).
#pragma once

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include "sha256_internal.h"

#define SHA_SHANI_TARGET __attribute__((target("sha,sse4.1")))

// SHA-0: the next four schedule words W[t..t+3] from the sixteen before
// them, each register holding its first word in the top lane as the round
// instruction wants it: W[t] = W[t-16] ^ W[t-14] ^ W[t-8] ^ W[t-3], not
// rotated. sha1msg2 would rotate each new word, so the last step is done
// with plain XORs and byte shifts instead.
SHA_SHANI_TARGET inline __m128i Sha0NextWords(__m128i from16, __m128i from12, __m128i from8,
                                              __m128i from4) {
  // W[t-16] ^ W[t-14] for the four words, then W[t-8].
  const __m128i partial = _mm_xor_si128(_mm_sha1msg1_epu32(from16, from12), from8);
  // W[t-3] of the first three words is from4 moved one lane up; that of the
  // last word is the first new word, so it is folded in afterwards.
  const __m128i three = _mm_xor_si128(partial, _mm_slli_si128(from4, 4));
  return _mm_xor_si128(three, _mm_srli_si128(three, 12));
}

// SHA-0, four rounds; sha1nexte derives E from the register set four rounds
// back (earlier).
#define SHA0_ROUNDS4(abcd, earlier, words, function)                 \
  do {                                                               \
    const __m128i ePlusWords = _mm_sha1nexte_epu32(earlier, words);  \
    earlier = abcd;                                                  \
    abcd = _mm_sha1rnds4_epu32(abcd, ePlusWords, function);          \
  } while (0)

// SHA-256, four rounds on words, the schedule words with their round
// constants added: sha256rnds2 takes its two words from the low half, so the
// high half is moved down for the second pair. The round instruction writes
// the new ABEF over CDGH, so the two state registers swap roles twice and end
// where they started.
#define SHA256_ROUNDS4_ADDED(abef, cdgh, wordsPlusConstants) \
  do {                                                       \
    __m128i words = (wordsPlusConstants);                    \
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);         \
    words = _mm_shuffle_epi32(words, 0x0e);                  \
    abef = _mm_sha256rnds2_epu32(abef, cdgh, words);         \
  } while (0)

// The same on the schedule words of w and the constants of group.
#define SHA256_ROUNDS4(abef, cdgh, w, group) \
  SHA256_ROUNDS4_ADDED(abef, cdgh, _mm_add_epi32(w, Sha256GroupConstants(group)))

// The round constants of group (four rounds a group).
SHA_SHANI_TARGET inline __m128i Sha256GroupConstants(int group) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants) + group);
}

// SHA-256: w (the oldest four words) := the next four. sha256msg1 adds the
// sigma0 terms to the words sixteen back, the words seven back are added as
// a plain vector, and sha256msg2 adds the sigma1 terms of the newest words.
#define SHA256_NEXT_WORDS(w, w4, w8, w12)                                        \
  do {                                                                           \
    w = _mm_add_epi32(_mm_sha256msg1_epu32(w, w4), _mm_alignr_epi8(w12, w8, 4)); \
    w = _mm_sha256msg2_epu32(w, w12);                                            \
  } while (0)

// SHA-0's byte order: big-endian words, the first word in the top lane.
SHA_SHANI_TARGET inline __m128i Sha0ByteOrder() {
  return _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
}

// SHA-256's: each 32-bit lane read big-endian.
SHA_SHANI_TARGET inline __m128i Sha256ByteOrder() {
  return _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
}

// The round instruction keeps SHA-256's state as A, B, E, F and C, D, G, H,
// the first named word in the top lane (names list lanes from the top down).
SHA_SHANI_TARGET inline void Sha256LoadState(const uint32_t h[8], __m128i* abef, __m128i* cdgh) {
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  *abef = _mm_alignr_epi8(cdab, efgh, 8);
  *cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
}

SHA_SHANI_TARGET inline void Sha256StoreState(__m128i abef, __m128i cdgh, uint32_t h[8]) {
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#endif
