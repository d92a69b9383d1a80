// Both hashes at once leave exactly the contexts that the two updates leave,
// in step and out of step, on every body this processor runs.
#include "hash_pair.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "body_test_util.h"
#include "hash_pair_internal.h"
#include "hash_test_util.h"
#include "sha0_internal.h"
#include "sha256_internal.h"

namespace {

struct Contexts {
  ShaContext legacy;
  Sha256Context strong;
};

// Fresh contexts after a head of legacyHead and strongHead bytes of head.
Contexts Started(const std::vector<uint8_t>& head, size_t legacyHead, size_t strongHead) {
  Contexts c;
  std::memset(&c, 0x5c, sizeof c);
  ShaInit(&c.legacy);
  Sha256Init(&c.strong);
  if (legacyHead != 0) ShaUpdate(&c.legacy, head.data(), static_cast<int16_t>(legacyHead));
  Sha256Update(&c.strong, head.data(), strongHead);
  return c;
}

void ExpectSame(const Contexts& expected, const Contexts& actual, const char* what) {
  EXPECT_EQ(0, std::memcmp(&expected.legacy, &actual.legacy, sizeof expected.legacy)) << what;
  EXPECT_EQ(0, std::memcmp(expected.strong.h, actual.strong.h, sizeof expected.strong.h)) << what;
  EXPECT_EQ(expected.strong.byteCount, actual.strong.byteCount) << what;
  ASSERT_EQ(expected.strong.bufferUsed, actual.strong.bufferUsed) << what;
  EXPECT_EQ(0, std::memcmp(expected.strong.buffer, actual.strong.buffer, actual.strong.bufferUsed))
      << what;
  Contexts e = expected, a = actual;
  ShaFinal(&e.legacy);
  ShaFinal(&a.legacy);
  uint8_t digestE[32], digestA[32];
  Sha256Final(&e.strong, digestE);
  Sha256Final(&a.strong, digestA);
  EXPECT_EQ(HexOf(e.legacy.digest, 20), HexOf(a.legacy.digest, 20)) << what;
  EXPECT_EQ(HexOf(digestE, 32), HexOf(digestA, 32)) << what;
}

void CheckAgainstSeparateUpdates(std::mt19937& random) {
  const auto head = RandomBytes(random, 64);
  const auto data = RandomBytes(random, 200000);
  // In step from the start, in step mid-block, and out of step.
  const size_t heads[][2] = {{0, 0}, {37, 37}, {3, 0}, {0, 50}};
  for (const auto& start : heads) {
    for (int trial = 0; trial < 12; ++trial) {
      Contexts separate = Started(head, start[0], start[1]);
      Contexts paired = separate;
      size_t done = 0;
      while (done < data.size()) {
        const size_t sizes[] = {0, 1, 63, 64, 65, 4096, 28672, 65536, 100000};
        size_t piece = trial == 0 ? data.size() : sizes[random() % 9] + random() % 3;
        if (piece > data.size() - done) piece = data.size() - done;
        for (size_t at = 0; at < piece;) {  // the legacy update takes 32767 bytes at most
          const size_t take = piece - at < 32767 ? piece - at : 32767;
          ShaUpdate(&separate.legacy, data.data() + done + at, static_cast<int16_t>(take));
          at += take;
        }
        Sha256Update(&separate.strong, data.data() + done, piece);
        HashPairUpdate(&paired.legacy, &paired.strong, data.data() + done, piece);
        done += piece;
      }
      ExpectSame(separate, paired, trial == 0 ? "one piece" : "random pieces");
    }
  }
}

TEST(HashPair, LeavesTheContextsOfTheTwoUpdates) {
  std::mt19937 random(61);
  CheckAgainstSeparateUpdates(random);
}

// The updates beside it run on the portable bodies, so each pair body is
// held against them, in turn and interleaved alike. body_paths_test holds
// each one against them straight from the compression.
TEST(HashPair, EveryPairBodyAgainstThePortableOnes) {
  for (size_t index = 0; index < std::size(g_hashPairCompress.bodies); ++index) {
    const char* name = g_hashPairCompress.bodies[index].name;
    const HashPairCompressFunction pair = OfferedBody(g_hashPairCompress, index);
    if (pair == nullptr) {
      std::printf("the %s pair body is not available here\n", name);
      continue;
    }
    SCOPED_TRACE(name);
    const StoredBody pairBody(g_hashPairCompress, pair);
    const StoredBody legacyBody(g_shaCompress, ShaCompressBlocksPortable);
    const StoredBody strongBody(g_sha256Compress, Sha256CompressBlocksPortable);
    std::mt19937 random(62);
    CheckAgainstSeparateUpdates(random);
  }
}

}  // namespace
