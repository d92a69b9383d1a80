// The SHA-256 compression on the processor's SHA extensions: sha256rnds2
// runs two rounds, sha256msg1 and sha256msg2 extend the schedule four words
// at a time.
#include "sha256_internal.h"

#if defined(__i386__) || defined(__x86_64__)

#include "sha_shani_rounds.h"
#include "vector_state.h"

#define SHA256_NEXT4(w, w4, w8, w12, group) \
  do {                                      \
    SHA256_NEXT_WORDS(w, w4, w8, w12);      \
    SHA256_ROUNDS4(abef, cdgh, w, group);   \
  } while (0)

// A 32-bit Windows caller may leave the stack only 4-byte aligned; realigning
// it on entry keeps the compiler's 16-byte vector spills valid.
SHA_SHANI_TARGET __attribute__((force_align_arg_pointer)) void Sha256CompressBlocksShaExt(
    uint32_t h[8], const uint8_t* blocks, size_t count) {
  ClearUpperVectorHalves();
  const __m128i byteOrder = Sha256ByteOrder();
  __m128i abef, cdgh;
  Sha256LoadState(h, &abef, &cdgh);

  for (; count != 0; --count, blocks += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    const __m128i* in = reinterpret_cast<const __m128i*>(blocks);
    __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(in), byteOrder);
    __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteOrder);
    __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteOrder);
    __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteOrder);

    SHA256_ROUNDS4(abef, cdgh, w0, 0);
    SHA256_ROUNDS4(abef, cdgh, w1, 1);
    SHA256_ROUNDS4(abef, cdgh, w2, 2);
    SHA256_ROUNDS4(abef, cdgh, w3, 3);
    SHA256_NEXT4(w0, w1, w2, w3, 4);
    SHA256_NEXT4(w1, w2, w3, w0, 5);
    SHA256_NEXT4(w2, w3, w0, w1, 6);
    SHA256_NEXT4(w3, w0, w1, w2, 7);
    SHA256_NEXT4(w0, w1, w2, w3, 8);
    SHA256_NEXT4(w1, w2, w3, w0, 9);
    SHA256_NEXT4(w2, w3, w0, w1, 10);
    SHA256_NEXT4(w3, w0, w1, w2, 11);
    SHA256_NEXT4(w0, w1, w2, w3, 12);
    SHA256_NEXT4(w1, w2, w3, w0, 13);
    SHA256_NEXT4(w2, w3, w0, w1, 14);
    SHA256_NEXT4(w3, w0, w1, w2, 15);

    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  Sha256StoreState(abef, cdgh, h);
}

#undef SHA256_NEXT4

#endif
