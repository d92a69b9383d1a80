// The committed group constants, and the exponentiation's table generated
// from them, agree with each other and with the signing side's hex
// parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "bignum_reference.h"
#include "group_constants.h"
#include "group_params.h"
#include "mont_arith_internal.h"
#include "multi_exp_internal.h"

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

// Both fixed-base tables: the signing side's entries 8i + d, and the
// exponentiation's wider windows [i][d] in 32-bit words.
TEST(GroupConstants, FixedBaseTablesHoldTheNamedPowers) {
  Group group;
  Bn R = NewBn();
  BN_set_bit(R.get(), 512);
  struct Table {
    const char* name;
    int perChunk;
    std::function<Bn(int i, int d)> entry;
    bool belowP;
  };
  const Table tables[] = {
      {"kFixedBaseTable", 8, [](int i, int d) { return BnFromWords(kFixedBaseTable[8 * i + d], 32); },
       false},
      {"kFixedBaseWindows", 1 << (kFixedWindowBits - 1),
       [](int i, int d) {
         uint8_t bytes[64];
         Mont512ToBytes(kFixedBaseWindows[i][d], bytes);
         return BnFromBytes(bytes, 64);
       },
       true},
  };
  for (const Table& table : tables) {
    for (int i = 0; i < 6; ++i) {
      // base = g^(2^(24i))
      Bn exponent = NewBn();
      BN_set_bit(exponent.get(), 24 * i);
      Bn base = NewBn();
      BN_mod_exp(base.get(), group.g.get(), exponent.get(), group.p.get(), group.ctx.get());
      for (int d = 0; d < table.perChunk; ++d) {
        SCOPED_TRACE(std::string(table.name) + " " + std::to_string(i) + "," + std::to_string(d));
        Bn odd = NewBn();
        BN_set_word(odd.get(), 2 * d + 1);
        Bn expected = NewBn();
        BN_mod_exp(expected.get(), base.get(), odd.get(), group.p.get(), group.ctx.get());
        BN_mod_mul(expected.get(), expected.get(), R.get(), group.p.get(), group.ctx.get());
        // The signing side's entries are representatives below 2^512, not
        // necessarily below p.
        Bn entry = table.entry(i, d);
        if (table.belowP) {
          EXPECT_LT(BN_cmp(entry.get(), group.p.get()), 0);
        }
        Bn residue = NewBn();
        BN_mod(residue.get(), entry.get(), group.p.get(), group.ctx.get());
        EXPECT_EQ(BnHex(expected.get()), BnHex(residue.get()));
      }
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
