// The SHA-0 compression on the processor's SHA extensions. The rounds are
// SHA-1's, so sha1rnds4 and sha1nexte serve as they are; the schedule is
// not (see Sha0NextWords).
#include "sha0_internal.h"

#if defined(__i386__) || defined(__x86_64__)

#include "sha_shani_rounds.h"
#include "vector_state.h"

// Schedules the four words of the register w and runs their four rounds.
#define SHA0_NEXT4(w, a, b, c, function) \
  w = Sha0NextWords(w, a, b, c);         \
  SHA0_ROUNDS4(abcd, earlier, w, function)

// A 32-bit Windows caller may leave the stack only 4-byte aligned; realigning
// it on entry keeps the compiler's 16-byte vector spills valid.
SHA_SHANI_TARGET __attribute__((force_align_arg_pointer)) void ShaCompressBlocksShaExt(
    uint32_t h[5], const uint8_t* blocks, size_t count) {
  ClearUpperVectorHalves();
  const __m128i byteOrder = Sha0ByteOrder();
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
    SHA0_ROUNDS4(abcd, earlier, w1, 0);
    SHA0_ROUNDS4(abcd, earlier, w2, 0);
    SHA0_ROUNDS4(abcd, earlier, w3, 0);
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

#endif
