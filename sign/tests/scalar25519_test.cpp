// Scalars modulo the group order against OpenSSL's big numbers: the
// reduction of a SHA-512 digest on random digests and on those around the
// multiples of L where a quotient estimate goes wrong, and the reduced test.
#include "scalar25519.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <vector>

#include "hash_test_util.h"

namespace {

using Number = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

Number NewNumber() { return Number(BN_new(), BN_free); }

Number Order() {
  Number l = NewNumber();
  BIGNUM* raw = l.get();
  BN_hex2bn(&raw, "1000000000000000000000000000000014def9dea2f79cd65812631a5cf5d3ed");
  return l;
}

TEST(Scalar25519, WideReductionMatchesBigNumbers) {
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
  const Number order = Order();
  std::mt19937 random(25519);
  std::vector<std::vector<uint8_t>> digests = {std::vector<uint8_t>(64, 0),
                                               std::vector<uint8_t>(64, 0xff)};
  // k L + delta for k from 1 up to the largest that fits 512 bits.
  for (int multiple = 0; multiple < 40; ++multiple) {
    Number n = NewNumber(), k = NewNumber();
    BN_rand(k.get(), multiple < 20 ? 8 * multiple + 1 : 259, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_mul(n.get(), k.get(), order.get(), context.get());
    for (int delta : {-1, 0, 1}) {
      Number m = NewNumber();
      BN_copy(m.get(), n.get());
      if (delta < 0) BN_sub_word(m.get(), 1);
      if (delta > 0) BN_add_word(m.get(), 1);
      if (BN_is_negative(m.get()) || BN_num_bits(m.get()) > 512) continue;
      std::vector<uint8_t> bytes(64);
      BN_bn2lebinpad(m.get(), bytes.data(), 64);
      digests.push_back(bytes);
    }
  }
  for (int trial = 0; trial < 2000; ++trial) digests.push_back(RandomBytes(random, 64));
  for (const auto& digest : digests) {
    Number n = NewNumber(), expected = NewNumber();
    BN_lebin2bn(digest.data(), 64, n.get());
    BN_nnmod(expected.get(), n.get(), order.get(), context.get());
    uint8_t want[32], got[32];
    BN_bn2lebinpad(expected.get(), want, 32);
    ScalarReduceWide(got, digest.data());
    ASSERT_EQ(HexOf(want, 32), HexOf(got, 32)) << HexOf(digest.data(), 64);
    EXPECT_TRUE(ScalarIsReduced(got));
  }
}

}  // namespace
