// SignChooseBodiesNow makes every first-use choice at once, and leaves a
// body that a test stored where it is.
#include <gtest/gtest.h>

#include "field25519_internal.h"
#include "hash_pair_internal.h"
#include "mont_arith_internal.h"
#include "sha0_internal.h"
#include "sha256_internal.h"
#include "sign.h"

namespace {

TEST(BodyChoice, EveryChoiceIsMadeAtOnceAndAStoredBodyStays) {
  const ShaCompressFunction portable = OfferedBody(g_shaCompress, 0);
  g_shaCompress.chosen.store(portable);
  SignChooseBodiesNow();
  EXPECT_EQ(g_shaCompress.chosen.load(), portable);
  EXPECT_EQ(g_sha256Compress.chosen.load(), FastestBody(g_sha256Compress));
  EXPECT_EQ(g_hashPairCompress.chosen.load(), FastestBody(g_hashPairCompress));
  EXPECT_EQ(g_fieldMul.chosen.load(), FastestBody(g_fieldMul));
  EXPECT_EQ(g_fieldSquare.chosen.load(), FastestBody(g_fieldSquare));
  EXPECT_EQ(g_montMul.chosen.load(), FastestBody(g_montMul));
  g_shaCompress.chosen.store(FastestBody(g_shaCompress));
}

}  // namespace
