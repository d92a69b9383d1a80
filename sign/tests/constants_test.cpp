// The committed group constants agree with each other and with the signing
// side's hex parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "bignum_reference.h"
#include "group_constants.h"
#include "group_params.h"

namespace {

struct Group {
  Bn p = BnFromHex(kGroupPHex);
  Bn q = BnFromHex(kGroupQHex);
  Bn g = BnFromHex(kGroupGHex);
  BnContext ctx{BN_CTX_new()};
};

TEST(GroupConstants, PrimesAndSubgroup) {
  Group group;
  EXPECT_EQ(512, BN_num_bits(group.p.get()));
  EXPECT_EQ(144, BN_num_bits(group.q.get()));
  EXPECT_EQ(1, BN_check_prime(group.p.get(), group.ctx.get(), nullptr));
  EXPECT_EQ(1, BN_check_prime(group.q.get(), group.ctx.get(), nullptr));

  Bn pMinusOne(BN_dup(group.p.get()));
  BN_sub_word(pMinusOne.get(), 1);
  Bn remainder = NewBn();
  BN_mod(remainder.get(), pMinusOne.get(), group.q.get(), group.ctx.get());
  EXPECT_TRUE(BN_is_zero(remainder.get()));

  EXPECT_FALSE(BN_is_one(group.g.get()));
  EXPECT_LT(BN_cmp(group.g.get(), group.p.get()), 0);
  Bn power = NewBn();
  BN_mod_exp(power.get(), group.g.get(), group.q.get(), group.p.get(), group.ctx.get());
  EXPECT_TRUE(BN_is_one(power.get()));
}

TEST(GroupConstants, ModulusWordsAndMontgomeryConstant) {
  Group group;
  EXPECT_EQ(BnHex(group.p.get()), BnHex(BnFromWords(kGroupModulus, 32).get()));
  EXPECT_EQ(0xffffu, (uint32_t{kGroupModulus[0]} * kGroupMontConstant) & 0xffff);
}

TEST(GroupConstants, FixedBaseTableHoldsTheNamedPowers) {
  Group group;
  Bn R = NewBn();
  BN_set_bit(R.get(), 512);
  for (int i = 0; i < 6; ++i) {
    // base = g^(2^(24i))
    Bn exponent = NewBn();
    BN_set_bit(exponent.get(), 24 * i);
    Bn base = NewBn();
    BN_mod_exp(base.get(), group.g.get(), exponent.get(), group.p.get(), group.ctx.get());
    for (int d = 0; d < 8; ++d) {
      SCOPED_TRACE(8 * i + d);
      Bn odd = NewBn();
      BN_set_word(odd.get(), 2 * d + 1);
      Bn expected = NewBn();
      BN_mod_exp(expected.get(), base.get(), odd.get(), group.p.get(), group.ctx.get());
      BN_mod_mul(expected.get(), expected.get(), R.get(), group.p.get(), group.ctx.get());
      // Entries are representatives below 2^512, not necessarily below p.
      Bn entry = BnFromWords(kFixedBaseTable[8 * i + d], 32);
      Bn residue = NewBn();
      BN_mod(residue.get(), entry.get(), group.p.get(), group.ctx.get());
      EXPECT_EQ(BnHex(expected.get()), BnHex(residue.get()));
    }
  }
}

TEST(GroupConstants, AlphabetIsSixtyFourSafeCharacters) {
  ASSERT_EQ(64u, std::strlen(kSignAlphabet));
  const std::set<char> distinct(kSignAlphabet, kSignAlphabet + 64);
  EXPECT_EQ(64u, distinct.size());
  for (char forbidden : {' ', ';', ',', '"', '\r', '\n'}) EXPECT_EQ(0u, distinct.count(forbidden));
}

}  // namespace
