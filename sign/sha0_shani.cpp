// The SHA-0 compression on the processor's SHA extensions. The rounds are
// SHA-1's, so sha1rnds4 and sha1nexte serve as they are; the schedule is
// not, because sha1msg2 rotates each new word, so its last step is done with
// plain XORs and byte shifts instead.
#include "sha0_internal.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define SHA0_TARGET __attribute__((target("sha,sse4.1")))

namespace {

// The next four schedule words W[t..t+3] from the sixteen before them, each
// register holding its first word in the top lane as the round instruction
// wants it: W[t] = W[t-16] ^ W[t-14] ^ W[t-8] ^ W[t-3], not rotated.
SHA0_TARGET inline __m128i NextWords(__m128i from16, __m128i from12, __m128i from8,
                                     __m128i from4) {
  // W[t-16] ^ W[t-14] for the four words, then W[t-8].
  const __m128i partial = _mm_xor_si128(_mm_sha1msg1_epu32(from16, from12), from8);
  // W[t-3] of the first three words is from4 moved one lane up; that of the
  // last word is the first new word, so it is folded in afterwards.
  const __m128i three = _mm_xor_si128(partial, _mm_slli_si128(from4, 4));
  return _mm_xor_si128(three, _mm_srli_si128(three, 12));
}

}  // namespace

// Four rounds; sha1nexte derives E from the register set four rounds back.
#define SHA0_ROUNDS4(words, function)                                \
  do {                                                               \
    const __m128i ePlusWords = _mm_sha1nexte_epu32(earlier, words);  \
    earlier = abcd;                                                  \
    abcd = _mm_sha1rnds4_epu32(abcd, ePlusWords, function);          \
  } while (0)

// Schedules the four words of the register w and runs their four rounds.
#define SHA0_NEXT4(w, a, b, c, function) \
  w = NextWords(w, a, b, c);             \
  SHA0_ROUNDS4(w, function)

// A 32-bit Windows caller may leave the stack only 4-byte aligned; realigning
// it on entry keeps the compiler's 16-byte vector spills valid.
SHA0_TARGET __attribute__((force_align_arg_pointer)) void ShaCompressBlocksShaExt(
    uint32_t h[5], const uint8_t* blocks, size_t count) {
  // Big-endian words, the first word in the top lane.
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1b);
  __m128i e = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);

  for (; count != 0; --count, blocks += 64) {
    const __m128i abcdBefore = abcd;
    const __m128i eBefore = e;
    const __m128i* in = reinterpret_cast<const __m128i*>(blocks);
    __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(in), byteOrder);
    __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteOrder);
    __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteOrder);
    __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteOrder);

    // The first four rounds take E straight from the chaining value.
    __m128i earlier = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, w0), 0);
    SHA0_ROUNDS4(w1, 0);
    SHA0_ROUNDS4(w2, 0);
    SHA0_ROUNDS4(w3, 0);
    SHA0_NEXT4(w0, w1, w2, w3, 0);  // rounds 16..19
    SHA0_NEXT4(w1, w2, w3, w0, 1);
    SHA0_NEXT4(w2, w3, w0, w1, 1);
    SHA0_NEXT4(w3, w0, w1, w2, 1);
    SHA0_NEXT4(w0, w1, w2, w3, 1);
    SHA0_NEXT4(w1, w2, w3, w0, 1);  // rounds 36..39
    SHA0_NEXT4(w2, w3, w0, w1, 2);
    SHA0_NEXT4(w3, w0, w1, w2, 2);
    SHA0_NEXT4(w0, w1, w2, w3, 2);
    SHA0_NEXT4(w1, w2, w3, w0, 2);
    SHA0_NEXT4(w2, w3, w0, w1, 2);  // rounds 56..59
    SHA0_NEXT4(w3, w0, w1, w2, 3);
    SHA0_NEXT4(w0, w1, w2, w3, 3);
    SHA0_NEXT4(w1, w2, w3, w0, 3);
    SHA0_NEXT4(w2, w3, w0, w1, 3);
    SHA0_NEXT4(w3, w0, w1, w2, 3);  // rounds 76..79

    e = _mm_sha1nexte_epu32(earlier, eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1b));
  h[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

#undef SHA0_NEXT4
#undef SHA0_ROUNDS4
#undef SHA0_TARGET

#endif
