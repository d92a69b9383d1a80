// The verification arithmetic against OpenSSL's big numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bignum_reference.h"
#include "body_test_util.h"
#include "group_constants.h"
#include "group_params.h"
#include "mont_arith.h"
#include "mont_arith_internal.h"
#include "mont_reference.h"
#include "multi_exp.h"
#include "verify_state.h"

namespace {

struct Reference {
  Bn p = BnFromHex(kGroupPHex);
  Bn q = BnFromHex(kGroupQHex);
  Bn g = BnFromHex(kGroupGHex);
  Bn R = NewBn();
  Bn rInverse = NewBn();
  BnContext ctx{BN_CTX_new()};
  Reference() {
    BN_set_bit(R.get(), 512);
    BN_mod_inverse(rInverse.get(), R.get(), p.get(), ctx.get());
  }
  Bn Mod(const BIGNUM* a) {
    Bn out = NewBn();
    BN_nnmod(out.get(), a, p.get(), ctx.get());
    return out;
  }
  Bn MulMod(const BIGNUM* a, const BIGNUM* b) {
    Bn out = NewBn();
    BN_mod_mul(out.get(), a, b, p.get(), ctx.get());
    return out;
  }
  Bn PowMod(const BIGNUM* a, const BIGNUM* e) {
    Bn out = NewBn();
    BN_mod_exp(out.get(), a, e, p.get(), ctx.get());
    return out;
  }
};

// Runs check once with each body of the 512-bit product that this machine
// offers in force, so that every body meets OpenSSL's answers.
template <typename Check>
void ForEveryBody(Check check) {
  for (size_t body = 0; body < sizeof g_montMul.bodies / sizeof g_montMul.bodies[0]; ++body) {
    const Mont512MulFunction function = OfferedBody(g_montMul, body);
    if (function == nullptr) continue;
    SCOPED_TRACE(g_montMul.bodies[body].name);
    const StoredBody stored(g_montMul, function);
    check();
  }
}

void RandomWords(std::mt19937& random, uint16_t* words, int count) {
  for (int i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(random());
}

// Operands that reach every corner: random, at or above p, the largest
// 512-bit value, zero and one.
std::vector<std::vector<uint16_t>> Operands() {
  std::mt19937 random(7);
  std::vector<std::vector<uint16_t>> out;
  for (int i = 0; i < 40; ++i) {
    std::vector<uint16_t> v(32);
    RandomWords(random, v.data(), 32);
    if (i % 4 == 0) v[31] = static_cast<uint16_t>(0xd600 | (v[31] & 0xff));  // above p's top word
    out.push_back(v);
  }
  out.emplace_back(kGroupModulus, kGroupModulus + 32);
  out.emplace_back(32, 0xffff);
  out.emplace_back(32, 0);
  std::vector<uint16_t> one(32, 0);
  one[0] = 1;
  out.push_back(one);
  return out;
}

TEST(MontMul, GivesExactlyTheWordsOfTheRowByRowDefinition) {
  ForEveryBody([&] {
    const auto operands = Operands();
    for (size_t a = 0; a < operands.size(); ++a) {
      for (size_t b = 0; b < operands.size(); ++b) {
        uint16_t expected[32], got[32];
        MontMulByRows(operands[a].data(), operands[b].data(), expected, kGroupModulus,
                      kGroupMontConstant, 32);
        MontMul(operands[a].data(), operands[b].data(), got, kGroupModulus, kGroupMontConstant, 32);
        ASSERT_EQ(0, std::memcmp(expected, got, sizeof got)) << a << "," << b;
      }
    }
  });
}

TEST(MontMul, MatchesReferenceBelowTwoToThe512InAllAliasings) {
  ForEveryBody([&] {
    Reference ref;
    const auto operands = Operands();
    for (size_t a = 0; a < operands.size(); ++a) {
      for (size_t b = a; b < operands.size(); b += 3) {
        const uint16_t* X = operands[a].data();
        const uint16_t* Y = operands[b].data();
        Bn expected = ref.MulMod(ref.MulMod(BnFromWords(X, 32).get(), BnFromWords(Y, 32).get()).get(),
                                 ref.rInverse.get());
        uint16_t separate[32], intoX[32], intoY[32];
        MontMul(X, Y, separate, kGroupModulus, kGroupMontConstant, 32);
        std::memcpy(intoX, X, sizeof intoX);
        MontMul(intoX, Y, intoX, kGroupModulus, kGroupMontConstant, 32);
        std::memcpy(intoY, Y, sizeof intoY);
        MontMul(X, intoY, intoY, kGroupModulus, kGroupMontConstant, 32);
        // BnFromWords of 32 words is below 2^512 by construction; the residue is the check.
        ASSERT_EQ(BnHex(expected.get()), BnHex(ref.Mod(BnFromWords(separate, 32).get()).get()))
            << a << "," << b;
        EXPECT_EQ(0, std::memcmp(separate, intoX, sizeof separate));
        EXPECT_EQ(0, std::memcmp(separate, intoY, sizeof separate));
      }
      // Squaring in place: dst, X and Y all one array.
      uint16_t square[32], inPlace[32];
      MontMul(operands[a].data(), operands[a].data(), square, kGroupModulus, kGroupMontConstant, 32);
      std::memcpy(inPlace, operands[a].data(), sizeof inPlace);
      MontMul(inPlace, inPlace, inPlace, kGroupModulus, kGroupMontConstant, 32);
      EXPECT_EQ(0, std::memcmp(square, inPlace, sizeof square)) << a;
    }
  });
}

TEST(MontMul, EveryWordCountGivesTheWordsOfTheDefinition) {
  // The group's size runs in the chosen body's radix, every other size in
  // 16-bit words: both give the definition's words, in place too.
  std::mt19937 random(20261222);
  for (int n = 1; n <= kMontMaxWords; ++n) {
    std::vector<uint16_t> modulus(kGroupModulus, kGroupModulus + n);
    if (n < kMontMaxWords) {
      RandomWords(random, modulus.data(), n);
      modulus[0] |= 1;
    }
    uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i) inverse = (inverse * (2 - modulus[0] * inverse)) & 0xffff;
    const uint16_t mPrime = static_cast<uint16_t>(0x10000 - inverse);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint16_t> x(n), y(n), expected(n), got(n);
      RandomWords(random, x.data(), n);
      RandomWords(random, y.data(), n);
      if (trial == 0) x.assign(n, 0xffff);
      if (trial == 1) y.assign(n, 0xffff);
      MontMulByRows(x.data(), y.data(), expected.data(), modulus.data(), mPrime, n);
      MontMul(x.data(), y.data(), got.data(), modulus.data(), mPrime, n);
      ASSERT_EQ(expected, got) << "n " << n;
      MontMulByRows(x.data(), x.data(), expected.data(), modulus.data(), mPrime, n);
      MontMul(x.data(), x.data(), x.data(), modulus.data(), mPrime, n);
      ASSERT_EQ(expected, x) << "in place, n " << n;
    }
  }
}

TEST(MontMul, SmallModulusWordCounts) {
  // n = 1 and n = 2 with small odd moduli exercise the generic loop bounds.
  Reference ref;
  BnContext& ctx = ref.ctx;
  for (const uint16_t n : {1, 2}) {
    const uint16_t modulus[2] = {0xfff1, 0x8001};
    uint16_t mPrime = 1;  // Newton's iteration for -1/N mod 2^16
    for (int i = 0; i < 5; ++i) mPrime = static_cast<uint16_t>(mPrime * (2 - modulus[0] * mPrime));
    mPrime = static_cast<uint16_t>(-mPrime);
    const uint16_t X[2] = {0xffff, 0xffff}, Y[2] = {0x1234, 0xfedc};
    uint16_t dst[2] = {};
    MontMul(X, Y, dst, modulus, mPrime, n);
    Bn N = BnFromWords(modulus, n), r = NewBn(), rInv = NewBn(), want = NewBn();
    BN_set_bit(r.get(), 16 * n);
    BN_mod_inverse(rInv.get(), r.get(), N.get(), ctx.get());
    BN_mod_mul(want.get(), BnFromWords(X, n).get(), BnFromWords(Y, n).get(), N.get(), ctx.get());
    BN_mod_mul(want.get(), want.get(), rInv.get(), N.get(), ctx.get());
    Bn got = NewBn();
    BN_nnmod(got.get(), BnFromWords(dst, n).get(), N.get(), ctx.get());
    EXPECT_EQ(BnHex(want.get()), BnHex(got.get())) << n;
  }
}

TEST(MontReduce, GivesCanonicalResidueAndKeepsMultiplesOfP) {
  Reference ref;
  for (const auto& operand : Operands()) {
    uint16_t T[32];
    std::memcpy(T, operand.data(), sizeof T);
    MontReduce(T, kGroupModulus, kGroupMontConstant, 32, 32, 32);
    Bn input = BnFromWords(operand.data(), 32);
    Bn residue = ref.Mod(input.get());
    if (BN_is_zero(residue.get())) {
      // 0 stays 0 and p stays p: there is no final subtraction.
      EXPECT_EQ(0, std::memcmp(T, operand.data(), sizeof T));
      continue;
    }
    Bn expected = ref.MulMod(input.get(), ref.rInverse.get());
    EXPECT_EQ(BnHex(expected.get()), BnHex(BnFromWords(T, 32).get()));
  }
}

TEST(MontReduce, LongerNumberAndShortCountDivideByTheRadix) {
  // L = 34, count = 1: T / 2^16 mod p for a 34-word T (top two words zero).
  Reference ref;
  std::mt19937 random(3);
  uint16_t T[34] = {};
  RandomWords(random, T, 32);
  Bn input = BnFromWords(T, 34);
  MontReduce(T, kGroupModulus, kGroupMontConstant, 34, 32, 1);
  Bn radix = NewBn(), inverse = NewBn();
  BN_set_word(radix.get(), 0x10000);
  BN_mod_inverse(inverse.get(), radix.get(), ref.p.get(), ref.ctx.get());
  EXPECT_EQ(BnHex(ref.MulMod(input.get(), inverse.get()).get()),
            BnHex(ref.Mod(BnFromWords(T, 34).get()).get()));
  // L below n would reach past T; it leaves T alone.
  uint16_t shortNumber[4] = {1, 2, 3, 4};
  MontReduce(shortNumber, kGroupModulus, kGroupMontConstant, 4, 32, 32);
  EXPECT_EQ(3, shortNumber[2]);
}

TEST(WordConversion, OddAndEvenCounts) {
  const uint8_t bytes[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
  uint16_t words[3] = {0xaaaa, 0xaaaa, 0xaaaa};
  BytesToWords(bytes, words, 5);
  EXPECT_EQ(0x0201, words[0]);
  EXPECT_EQ(0x0403, words[1]);
  EXPECT_EQ(0x0005, words[2]);
  uint8_t back[6] = {0, 0, 0, 0, 0, 0xee};
  WordsToBytes(words, back, 5);
  EXPECT_EQ(0, std::memcmp(bytes, back, 5));
  EXPECT_EQ(0xee, back[5]);
}

struct WindowCase {
  uint32_t chunk;
  int16_t cursorIn;
  int width;
  int16_t cursorOut;
  uint16_t digit;
};

TEST(NextWindow, TableOfCases) {
  const WindowCase cases[] = {
      {0x000000, 24, 4, -1, 0},      // empty chunk
      {0x800000, 24, 4, 23, 0},      // top bit alone: window 1
      {0xf00000, 24, 4, 20, 7},      // 1111 -> 15
      {0xd00000, 24, 4, 20, 6},      // 1101 -> 13
      {0xa00000, 24, 4, 21, 2},      // 1010 -> drop the low zero: 101 = 5
      {0x000003, 24, 4, 0, 1},       // window cut short by bit 0: 11 = 3
      {0x000002, 24, 4, 1, 0},       // 10 -> 1 at bit 1
      {0xf00000, 20, 4, -1, 0},      // nothing below the cursor
      {0x00000f, 1, 4, 0, 0},        // only bit 0 left below cursor 1
      {0x00000f, 0, 4, -1, 0},       // cursor 0: used up
      {0x000003, 24, 2, 0, 1},       // width 2: 11 -> 3
      {0x00000e, 24, 2, 2, 1},       // 1110, width 2: 11 at bits 3..2 = 3
      {0x000005, 24, 2, 2, 0},       // 101, width 2: 10 -> 1 at bit 2
      {0x000005, -1, 4, -1, 0},      // a used-up chunk stays used up
      {0xfc0000, 24, 6, 18, 31},     // width 6: 111111 -> 63
      {0xa80000, 24, 6, 19, 10},     // 101010 -> drop the low zero: 10101 = 21
      {0x000021, 24, 6, 0, 16},      // 100001 at the chunk's foot -> 33
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.chunk);
    const uint8_t chunk[3] = {static_cast<uint8_t>(c.chunk), static_cast<uint8_t>(c.chunk >> 8),
                              static_cast<uint8_t>(c.chunk >> 16)};
    int16_t cursor = c.cursorIn;
    uint16_t digit = 0;
    NextWindow(chunk, &cursor, &digit, c.width);
    EXPECT_EQ(c.cursorOut, cursor);
    if (cursor >= 0) {
      EXPECT_EQ(c.digit, digit);
    }
  }
}

// A key as the library holds it: y = g^(-x), numbers y^(2^(24j)) * R mod p.
struct ReferenceKey {
  Bn y;
  uint8_t numbers[3][64];
};

ReferenceKey MakeKey(Reference& ref, uint32_t seed) {
  std::mt19937 random(seed);
  uint8_t xBytes[18];
  for (uint8_t& b : xBytes) b = static_cast<uint8_t>(random());
  Bn x = ref.Mod(BnFromBytes(xBytes, 18).get());
  BN_mod(x.get(), x.get(), ref.q.get(), ref.ctx.get());
  if (BN_is_zero(x.get())) BN_one(x.get());
  Bn minusX = NewBn();
  BN_sub(minusX.get(), ref.q.get(), x.get());
  ReferenceKey key{ref.PowMod(ref.g.get(), minusX.get()), {}};
  for (int j = 0; j < 3; ++j) {
    Bn exponent = NewBn();
    BN_set_bit(exponent.get(), 24 * j);
    Bn power = ref.PowMod(key.y.get(), exponent.get());
    BnToBytes(ref.MulMod(power.get(), ref.R.get()).get(), key.numbers[j], 64);
  }
  return key;
}

Bn ExpectedCommitment(Reference& ref, const ReferenceKey& key, const uint8_t s[18],
                      const uint8_t e[9]) {
  Bn gs = ref.PowMod(ref.g.get(), BnFromBytes(s, 18).get());
  Bn ye = ref.PowMod(key.y.get(), BnFromBytes(e, 9).get());
  return ref.MulMod(gs.get(), ye.get());
}

Bn Commitment(const ReferenceKey& key, const uint8_t s[18], const uint8_t e[9]) {
  uint8_t out[64];
  SignCommitment(s, e, key.numbers[0], key.numbers[1], key.numbers[2], out);
  return BnFromBytes(out, 64);
}

TEST(SignCommitment, MatchesReferenceForRandomAndEdgeExponents) {
  ForEveryBody([&] {
    Reference ref;
    std::mt19937 random(11);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      const ReferenceKey key = MakeKey(ref, seed);
      struct Exponents {
        const char* name;
        uint8_t s[18];
        uint8_t e[9];
      };
      std::vector<Exponents> cases;
      for (int i = 0; i < 4; ++i) {
        Exponents c{"random", {}, {}};
        for (uint8_t& b : c.s) b = static_cast<uint8_t>(random());
        for (uint8_t& b : c.e) b = static_cast<uint8_t>(random());
        cases.push_back(c);
      }
      Exponents sZero{"s = 0", {}, {}};
      for (uint8_t& b : sZero.e) b = static_cast<uint8_t>(random());
      Exponents eZero{"e = 0", {}, {}};
      for (uint8_t& b : eZero.s) b = static_cast<uint8_t>(random());
      Exponents sOne{"s = 1, e = 0", {1}, {}};
      Exponents eOne{"s = 0, e = 1", {}, {1}};
      Exponents top{"all bits set", {}, {}};
      std::memset(top.s, 0xff, 18);
      std::memset(top.e, 0xff, 9);
      Exponents sparse{"top bit of each chunk", {}, {}};
      for (int i = 2; i < 18; i += 3) sparse.s[i] = 0x80;
      for (int i = 2; i < 9; i += 3) sparse.e[i] = 0x80;
      cases.insert(cases.end(), {sZero, eZero, sOne, eOne, top, sparse});
      for (const Exponents& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BnHex(ExpectedCommitment(ref, key, c.s, c.e).get()),
                  BnHex(Commitment(key, c.s, c.e).get()));
      }
      EXPECT_EQ(BnHex(ref.g.get()), BnHex(Commitment(key, sOne.s, sOne.e).get()));
    }
  });
}

TEST(SignCommitment, BothExponentsZeroGiveTheEmptyProduct) {
  ForEveryBody([&] {
    Reference ref;
    const ReferenceKey key = MakeKey(ref, 1);
    const uint8_t s[18] = {}, e[9] = {};
    EXPECT_TRUE(BN_is_one(Commitment(key, s, e).get()));
  });
}

TEST(SignCommitment, KeyNumbersAtOrAbovePGiveTheSameCommitment) {
  ForEveryBody([&] {
    Reference ref;
    std::mt19937 random(5);
    uint8_t s[18], e[9];
    for (uint8_t& b : s) b = static_cast<uint8_t>(random());
    for (uint8_t& b : e) b = static_cast<uint8_t>(random());
    Bn limit = NewBn();  // 2^512 - p: numbers below it have a second representative
    BN_sub(limit.get(), ref.R.get(), ref.p.get());
    int raised = 0;
    for (uint32_t seed = 1; raised < 3 && seed < 200; ++seed) {
      ReferenceKey key = MakeKey(ref, seed);
      const Bn expected = Commitment(key, s, e);
      bool any = false;
      for (int j = 0; j < 3; ++j) {
        Bn number = BnFromBytes(key.numbers[j], 64);
        if (BN_cmp(number.get(), limit.get()) >= 0) continue;
        BN_add(number.get(), number.get(), ref.p.get());
        BnToBytes(number.get(), key.numbers[j], 64);
        any = true;
      }
      if (!any) continue;
      ++raised;
      EXPECT_EQ(BnHex(expected.get()), BnHex(Commitment(key, s, e).get())) << seed;
    }
    EXPECT_EQ(3, raised);
  });
}

}  // namespace
