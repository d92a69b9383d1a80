// Both hashes over the same blocks on the processor's SHA extensions. Each
// hash alone waits mostly on the latency of its own round instruction; with
// the two hashes' rounds interleaved, sha1rnds4 and sha256rnds2 run while the
// other waits. The two states and two sets of four schedule words outnumber
// the eight vector registers of a 32-bit build, and the compiler's spills
// would eat most of the gain; so each block's two schedules are written out
// first, and the interleaved rounds keep only the states in registers and
// read their words from memory.
#include "hash_pair_internal.h"

#if defined(__i386__) || defined(__x86_64__)

#include "sha_shani_rounds.h"
#include "vector_state.h"

// A 32-bit Windows caller may leave the stack only 4-byte aligned; realigning
// it on entry keeps the compiler's 16-byte vector spills valid.
SHA_SHANI_TARGET __attribute__((force_align_arg_pointer)) void HashPairCompressShaExt(
    uint32_t legacy[5], uint32_t strong[8], const uint8_t* blocks, size_t count) {
  ClearUpperVectorHalves();
  __m128i abcd =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(legacy)), 0x1b);
  __m128i e = _mm_set_epi32(static_cast<int>(legacy[4]), 0, 0, 0);
  __m128i abef, cdgh;
  Sha256LoadState(strong, &abef, &cdgh);
  // The block's schedules, written in full before its rounds read them:
  // volatile, so that the compiler keeps them in memory rather than in
  // registers it would have to spill anyway.
  volatile __m128i legacyWords[20];
  volatile __m128i strongWords[16];  // with the round constants added

  for (; count != 0; --count, blocks += 64) {
    const __m128i* in = reinterpret_cast<const __m128i*>(blocks);
    {
      const __m128i order = Sha0ByteOrder();
      __m128i w[4];
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i) {
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(in + i), order);
        legacyWords[i] = w[i];
      }
#pragma GCC unroll 20
      for (int g = 4; g < 20; ++g) {
        w[g % 4] = Sha0NextWords(w[g % 4], w[(g + 1) % 4], w[(g + 2) % 4], w[(g + 3) % 4]);
        legacyWords[g] = w[g % 4];
      }
    }
    {
      const __m128i order = Sha256ByteOrder();
      __m128i v[4];
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i) {
        v[i] = _mm_shuffle_epi8(_mm_loadu_si128(in + i), order);
        strongWords[i] = _mm_add_epi32(v[i], Sha256GroupConstants(i));
      }
#pragma GCC unroll 20
      for (int g = 4; g < 16; ++g) {
        SHA256_NEXT_WORDS(v[g % 4], v[(g + 1) % 4], v[(g + 2) % 4], v[(g + 3) % 4]);
        strongWords[g] = _mm_add_epi32(v[g % 4], Sha256GroupConstants(g));
      }
    }

    const __m128i abcdBefore = abcd;
    const __m128i eBefore = e;
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    // The legacy hash's first four rounds take E straight from the chaining
    // value; then both hashes, four rounds of each in turn (the legacy hash
    // has 20 groups of four, SHA-256 16).
    __m128i earlier = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, legacyWords[0]), 0);
#pragma GCC unroll 20
    for (int g = 1, s = 0; g < 20; ++g) {
      // sha1rnds4 wants its round function as an immediate.
      switch (g / 5) {
        case 0: SHA0_ROUNDS4(abcd, earlier, legacyWords[g], 0); break;
        case 1: SHA0_ROUNDS4(abcd, earlier, legacyWords[g], 1); break;
        case 2: SHA0_ROUNDS4(abcd, earlier, legacyWords[g], 2); break;
        default: SHA0_ROUNDS4(abcd, earlier, legacyWords[g], 3); break;
      }
      // Four SHA-256 groups beside each five legacy ones.
      if (g % 5 != 0) SHA256_ROUNDS4_ADDED(abef, cdgh, strongWords[s++]);
    }

    e = _mm_sha1nexte_epu32(earlier, eBefore);
    abcd = _mm_add_epi32(abcd, abcdBefore);
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(legacy), _mm_shuffle_epi32(abcd, 0x1b));
  legacy[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
  Sha256StoreState(abef, cdgh, strong);
}

#endif
