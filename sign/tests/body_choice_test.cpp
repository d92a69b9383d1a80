// SignChooseBodiesNow makes every first-use choice at once, and leaves a
// body that a test stored where it is.
#include <gtest/gtest.h>

#include "field25519_internal.h"
#include "hash_pair_internal.h"
#include "sha0_internal.h"
#include "sha256_internal.h"
#include "sign.h"

namespace {

TEST(BodyChoice, EveryChoiceIsMadeAtOnceAndAStoredBodyStays) {
  const ShaCompressFunction portable = ShaCompressForPath(ShaPath::kPortable);
  g_shaCompressBlocks.store(portable);
  SignChooseBodiesNow();
  EXPECT_EQ(g_shaCompressBlocks.load(), portable);
  EXPECT_EQ(g_sha256CompressBlocks.load(), Sha256FastestCompress());
  EXPECT_EQ(g_hashPairCompressBlocks.load(), HashPairFastestCompress());
  EXPECT_EQ(g_fieldMul.load(), FieldFastestBodies().mul);
  EXPECT_EQ(g_fieldSquare.load(), FieldFastestBodies().square);
  g_shaCompressBlocks.store(ShaFastestCompress());
}

}  // namespace
