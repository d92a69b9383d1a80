// Every body of every accelerated primitive that this processor and system
// run gives the portable body's results and the known answers, straight from
// the body and through the entry points; and each entry point settles on
// the fastest body by itself, or the extensions would sit unused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "body_test_util.h"
#include "edwards25519.h"
#include "edwards25519_internal.h"
#include "field25519.h"
#include "field25519_internal.h"
#include "group_constants.h"
#include "hash_pair.h"
#include "hash_pair_internal.h"
#include "hash_test_util.h"
#include "mont_arith.h"
#include "mont_arith_internal.h"
#include "mont_reference.h"
#include "sha0.h"
#include "sha0_internal.h"
#include "sha256.h"
#include "sha256_internal.h"

namespace {

// A block compression on random chaining words and blocks, 1 to 100 of
// them, gives the portable one's chaining words.
template <int kWords>
void CompressionMatchesPortable(void (*portable)(uint32_t*, const uint8_t*, size_t),
                                void (*body)(uint32_t*, const uint8_t*, size_t),
                                std::mt19937& random) {
  for (size_t count : {1, 2, 3, 5, 16, 100}) {
    for (int trial = 0; trial < 20; ++trial) {
      // One byte of slack so that the blocks start at an odd address too.
      const auto buffer = RandomBytes(random, 64 * count + 1);
      const uint8_t* blocks = buffer.data() + (trial & 1);
      uint32_t expected[kWords], actual[kWords];
      for (int i = 0; i < kWords; ++i) expected[i] = actual[i] = static_cast<uint32_t>(random());
      portable(expected, blocks, count);
      body(actual, blocks, count);
      ASSERT_EQ(0, std::memcmp(expected, actual, sizeof expected))
          << count << " blocks, trial " << trial;
    }
  }
}

// SHA-0 -----------------------------------------------------------------

// Hashes with pieces of the given sizes in turn (the last one repeating)
// and returns the finished context.
ShaContext Sha0InPieces(const std::vector<uint8_t>& data, const std::vector<int>& pieces) {
  ShaContext c;
  std::memset(&c, 0x3a, sizeof c);
  ShaInit(&c);
  size_t done = 0;
  for (size_t i = 0; done < data.size(); ++i) {
    const size_t want = static_cast<size_t>(pieces[i < pieces.size() ? i : pieces.size() - 1]);
    const size_t take = want < data.size() - done ? want : data.size() - done;
    ShaUpdate(&c, data.data() + done, static_cast<int16_t>(take));
    done += take;
  }
  ShaFinal(&c);
  return c;
}

// The contexts that the portable body and the body under test leave.
void Sha0BothWays(ShaCompressFunction body, const std::vector<uint8_t>& data,
                  const std::vector<int>& pieces, ShaContext* portable, ShaContext* tested) {
  {
    const StoredBody stored(g_shaCompress, ShaCompressBlocksPortable);
    *portable = Sha0InPieces(data, pieces);
  }
  const StoredBody stored(g_shaCompress, body);
  *tested = Sha0InPieces(data, pieces);
}

void CheckSha0(size_t index) {
  const ShaCompressFunction body = OfferedBody(g_shaCompress, index);
  {
    const StoredBody stored(g_shaCompress, body);
    const ShaContext abc = Sha0InPieces({'a', 'b', 'c'}, {3});
    // SHA-0("abc"), each word in the byte order ShaFinal leaves it.
    EXPECT_EQ("a9b864015e2acd14fff7c474974d2c0880f8edf1", HexOf(abc.digest, 20));
  }
  std::mt19937 random(7);
  CompressionMatchesPortable<5>(ShaCompressBlocksPortable, body, random);
  // Every length up to 300, whole and in pieces across the block borders.
  random.seed(11);
  const std::vector<std::vector<int>> splits = {{32767}, {1}, {63, 64}, {5, 130}, {64, 1, 200}};
  for (size_t n = 0; n <= 300; ++n) {
    const auto data = RandomBytes(random, n);
    for (const auto& pieces : splits) {
      ShaContext portable, tested;
      Sha0BothWays(body, data, pieces, &portable, &tested);
      ASSERT_EQ(0, std::memcmp(&portable, &tested, sizeof portable))
          << "length " << n << ", first piece " << pieces[0];
    }
  }
  // Long messages in the driver's pieces and in the largest ones.
  random.seed(13);
  const auto data = RandomBytes(random, 200000 + 37);
  for (const auto& pieces :
       std::vector<std::vector<int>>{{28672}, {32767}, {3, 28672}, {4096, 64 * 7 + 1}}) {
    ShaContext portable, tested;
    Sha0BothWays(body, data, pieces, &portable, &tested);
    EXPECT_EQ(0, std::memcmp(&portable, &tested, sizeof portable)) << "first piece " << pieces[0];
  }
}

void UseSha0() {
  ShaContext c;
  ShaInit(&c);
  const std::vector<uint8_t> data(128, 0x5a);
  ShaUpdate(&c, data.data(), 128);
}

// SHA-256 ---------------------------------------------------------------

// The digest of data fed in pieces of the given sizes (the last repeating).
std::string Sha256With(Sha256CompressFunction body, const std::vector<uint8_t>& data,
                       const std::vector<size_t>& pieces) {
  const StoredBody stored(g_sha256Compress, body);
  Sha256Context c;
  Sha256Init(&c);
  size_t done = 0;
  for (size_t i = 0; done < data.size(); ++i) {
    const size_t want = pieces[i < pieces.size() ? i : pieces.size() - 1];
    const size_t take = want < data.size() - done ? want : data.size() - done;
    Sha256Update(&c, data.data() + done, take);
    done += take;
  }
  uint8_t digest[32];
  Sha256Final(&c, digest);
  return HexOf(digest, 32);
}

void CheckSha256(size_t index) {
  const Sha256CompressFunction body = OfferedBody(g_sha256Compress, index);
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            Sha256With(body, {'a', 'b', 'c'}, {3}));
  std::mt19937 random(7);
  CompressionMatchesPortable<8>(Sha256CompressBlocksPortable, body, random);
  random.seed(11);
  const std::vector<std::vector<size_t>> splits = {{1 << 20}, {1}, {63, 64}, {5, 130}};
  for (size_t n = 0; n <= 300; ++n) {
    const auto data = RandomBytes(random, n);
    for (const auto& pieces : splits) {
      ASSERT_EQ(Sha256With(Sha256CompressBlocksPortable, data, pieces),
                Sha256With(body, data, pieces))
          << "length " << n << ", first piece " << pieces[0];
    }
  }
  const auto large = RandomBytes(random, 200000 + 37);
  EXPECT_EQ(Sha256With(Sha256CompressBlocksPortable, large, {65536}),
            Sha256With(body, large, {3, 65536}));
}

void UseSha256() {
  Sha256Context c;
  Sha256Init(&c);
  const std::vector<uint8_t> data(128, 0x5a);
  Sha256Update(&c, data.data(), data.size());
}

// Both hashes at once ---------------------------------------------------

// Straight from the compression, against the two portable ones: random
// chaining words, 0 to 5 blocks at an odd address. hash_pair_test holds
// each body against the separate updates.
void CheckHashPair(size_t index) {
  const HashPairCompressFunction body = OfferedBody(g_hashPairCompress, index);
  // The in-turn body runs the bodies chosen for each hash.
  const StoredBody legacyBody(g_shaCompress, ShaCompressBlocksPortable);
  const StoredBody strongBody(g_sha256Compress, Sha256CompressBlocksPortable);
  std::mt19937 random(62);
  for (size_t count = 0; count <= 5; ++count) {
    const auto blocks = RandomBytes(random, 64 * count + 1);
    uint32_t legacy[5], strong[8];
    for (auto& word : legacy) word = static_cast<uint32_t>(random());
    for (auto& word : strong) word = static_cast<uint32_t>(random());
    uint32_t legacyExpected[5], strongExpected[8];
    std::memcpy(legacyExpected, legacy, sizeof legacy);
    std::memcpy(strongExpected, strong, sizeof strong);
    ShaCompressBlocksPortable(legacyExpected, blocks.data() + 1, count);
    Sha256CompressBlocksPortable(strongExpected, blocks.data() + 1, count);
    body(legacy, strong, blocks.data() + 1, count);
    EXPECT_EQ(0, std::memcmp(legacyExpected, legacy, sizeof legacy)) << count << " blocks";
    EXPECT_EQ(0, std::memcmp(strongExpected, strong, sizeof strong)) << count << " blocks";
  }
  // Three blocks through the pair update on this body give the digests of
  // the two hashes alone on their portable bodies.
  const StoredBody stored(g_hashPairCompress, body);
  std::vector<uint8_t> data(64 * 3, 'a');
  ShaContext sha0;
  Sha256Context sha256;
  ShaInit(&sha0);
  Sha256Init(&sha256);
  HashPairUpdate(&sha0, &sha256, data.data(), data.size());
  ShaFinal(&sha0);
  uint8_t digest[32];
  Sha256Final(&sha256, digest);
  EXPECT_EQ(HexOf(sha0.digest, 20), HexOf(Sha0InPieces(data, {192}).digest, 20));
  EXPECT_EQ(HexOf(digest, 32), Sha256With(Sha256CompressBlocksPortable, data, {192}));
}

void UseHashPair() {
  ShaContext sha0;
  Sha256Context sha256;
  ShaInit(&sha0);
  Sha256Init(&sha256);
  const std::vector<uint8_t> data(128, 0x5a);
  HashPairUpdate(&sha0, &sha256, data.data(), data.size());
}

// The field modulo 2^255 - 19 -------------------------------------------

constexpr int kBits[10] = {26, 25, 26, 25, 26, 25, 26, 25, 26, 25};

// A sum of up to three carried elements, extremes often.
FieldElement RandomElement(std::mt19937& random) {
  const int terms = 1 + static_cast<int>(random() % 3);
  FieldElement f;
  for (int i = 0; i < 10; ++i) {
    const int32_t bound = static_cast<int32_t>(1.01 * (1 << (kBits[i] - 1))) * terms;
    const uint32_t pick = random() % 4;
    f.limb[i] = pick == 0   ? bound
                : pick == 1 ? -bound
                            : static_cast<int32_t>(random() % (2u * bound + 1)) - bound;
  }
  return f;
}

// Exactly the portable body's limbs, on limbs at the edges of what the
// functions accept; outputs may be inputs.
void CheckFieldMul(size_t index) {
  const FieldMulFunction body = OfferedBody(g_fieldMul, index);
  std::mt19937 random(51);
  for (int trial = 0; trial < 20000; ++trial) {
    const FieldElement f = RandomElement(random), g = RandomElement(random);
    FieldElement expected, actual;
    FieldMulPortable(&expected, f, g);
    body(&actual, f, g);
    ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof expected)) << "product, trial " << trial;
    actual = f;
    body(&actual, actual, g);
    ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof expected)) << "in place, trial " << trial;
  }
}

void CheckFieldSquare(size_t index) {
  const FieldSquareFunction body = OfferedBody(g_fieldSquare, index);
  std::mt19937 random(52);
  for (int trial = 0; trial < 20000; ++trial) {
    const FieldElement f = RandomElement(random);
    FieldElement expected, actual;
    for (int factor = 1; factor <= 2; ++factor) {
      FieldSquarePortable(&expected, f, factor);
      body(&actual, f, factor);
      ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof expected))
          << "square times " << factor << ", trial " << trial;
    }
  }
}

void UseFieldMul() {
  FieldElement f = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  FieldMul(&f, f, f);
}

void UseFieldSquare() {
  FieldElement f = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  FieldSquare(&f, f);
}

// The point arithmetic ----------------------------------------------------

// Small-order points and other encodings of them: the identity (also with
// the sign bit set and as y = p + 1), the point of order 2, those of order
// 4 (as y = 0 and y = p, both signs), one of order 8.
const char* const kSmallOrderEncodings[] = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "0100000000000000000000000000000000000000000000000000000000000080",
    "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
};

// 32 bytes that mostly decode: a small-order encoding one time in eight,
// else random bytes (about half of them decode).
std::vector<uint8_t> RandomKeyBytes(std::mt19937& random) {
  if (random() % 8 == 0) {
    return FromHex(kSmallOrderEncodings[random() % std::size(kSmallOrderEncodings)]);
  }
  return RandomBytes(random, 32);
}

// A scalar below 2^253: 0, 1, L - 1, 2^253 - 1 or random.
std::vector<uint8_t> RandomScalar(std::mt19937& random) {
  switch (random() % 8) {
    case 0:
      return std::vector<uint8_t>(32, 0);
    case 1:
      return FromHex("0100000000000000000000000000000000000000000000000000000000000000");
    case 2:
      return FromHex("ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    case 3:
      return FromHex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff1f");
    default: {
      auto bytes = RandomBytes(random, 32);
      bytes[31] &= 0x1f;
      return bytes;
    }
  }
}

std::string EncodingOf(const EdwardsPoint& point) {
  uint8_t bytes[32];
  EdwardsEncode(bytes, point);
  return HexOf(bytes, 32);
}

bool Carried(const FieldElement& f) {
  for (int i = 0; i < 10; ++i) {
    if (std::abs(f.limb[i]) > 1.01 * (1 << (kBits[i] - 1))) return false;
  }
  return true;
}

// The scalar body's point, in carried limbs, for decoded keys and their
// negatives and for random and extreme scalars.
void CheckEdwardsMulAdd(size_t index) {
  const EdwardsMulAddFunction body = OfferedBody(g_edwardsMulAdd, index);
  std::mt19937 random(53);
  for (int trial = 0; trial < 300; ++trial) {
    EdwardsPoint A;
    if (!EdwardsDecode(&A, RandomKeyBytes(random).data())) continue;
    if (trial % 2 == 1) {
      FieldNeg(&A.x, A.x);
      FieldNeg(&A.t, A.t);
    }
    const auto a = RandomScalar(random), b = RandomScalar(random);
    EdwardsPoint expected, actual;
    EdwardsMulAddBaseScalar(&expected, a.data(), A, b.data());
    body(&actual, a.data(), A, b.data());
    ASSERT_EQ(EncodingOf(expected), EncodingOf(actual)) << "trial " << trial;
    for (const FieldElement* f : {&actual.x, &actual.y, &actual.z}) {
      ASSERT_TRUE(Carried(*f)) << "trial " << trial;
    }
  }
}

void UseEdwardsMulAdd() {
  EdwardsPoint A, out;
  EdwardsDecode(&A, FromHex(kSmallOrderEncodings[0]).data());
  const uint8_t scalar[32] = {5};
  EdwardsMulAddBase(&out, scalar, A, scalar);
}

// The scalar body's verdicts on equations that hold (R the encoding of
// [s]B - [k]A) and on R changed in one bit, in its sign bit, to a
// small-order or other encoding, or to random bytes; on keys that do not
// decode; and with the sum the identity, whose other encodings must fail.
void CheckEdwardsEquation(size_t index) {
  const EdwardsEquationFunction body = OfferedBody(g_edwardsEquation, index);
  std::mt19937 random(54);
  int held = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const auto key = RandomKeyBytes(random);
    auto s = RandomScalar(random), k = RandomScalar(random);
    if (trial % 10 == 0) s.assign(32, 0), k.assign(32, 0);
    std::vector<std::vector<uint8_t>> rs = {RandomBytes(random, 32)};
    for (const char* encoding : kSmallOrderEncodings) rs.push_back(FromHex(encoding));
    EdwardsPoint minusA;
    if (EdwardsDecode(&minusA, key.data())) {
      FieldNeg(&minusA.x, minusA.x);
      FieldNeg(&minusA.t, minusA.t);
      EdwardsPoint sum;
      EdwardsMulAddBaseScalar(&sum, k.data(), minusA, s.data());
      uint8_t r[32];
      EdwardsEncode(r, sum);
      rs.emplace_back(r, r + 32);
      rs.back()[random() % 32] ^= static_cast<uint8_t>(1u << (random() % 8));
      rs.emplace_back(r, r + 32);
      rs.back()[31] ^= 0x80;
      rs.emplace_back(r, r + 32);
    }
    for (const auto& r : rs) {
      const bool expected = EdwardsEquationHoldsScalar(r.data(), s.data(), k.data(), key.data());
      ASSERT_EQ(expected, body(r.data(), s.data(), k.data(), key.data()))
          << "trial " << trial << ", R " << HexOf(r.data(), 32) << ", key "
          << HexOf(key.data(), 32);
      held += expected;
    }
  }
  EXPECT_GT(held, 150);
}

void UseEdwardsEquation() {
  const auto identity = FromHex(kSmallOrderEncodings[0]);
  const uint8_t zero[32] = {};
  EdwardsEquationHolds(identity.data(), zero, zero, identity.data());
}

// The Montgomery product ------------------------------------------------

// The words of the row-by-row definition, for the group's modulus and for
// random odd 512-bit moduli, with the operands' extremes and random values:
// into a separate record, in place, squaring one record, and one value in
// two records (the product, not the square).
void CheckMontMul(size_t index) {
  const Mont512MulFunction body = OfferedBody(g_montMul, index);
  std::mt19937 random(20261222);
  for (int modulusCase = 0; modulusCase < 8; ++modulusCase) {
    std::vector<uint16_t> modulus(kGroupModulus, kGroupModulus + kMontMaxWords);
    if (modulusCase > 0) {
      for (auto& w : modulus) w = static_cast<uint16_t>(random());
      modulus[0] |= 1;
      if (modulusCase == 1) modulus.assign(kMontMaxWords, 0xffff);  // the largest
    }
    // m' = -N^-1 mod 2^16 by Newton's iteration.
    uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i) inverse = (inverse * (2 - modulus[0] * inverse)) & 0xffff;
    const uint16_t mPrime = static_cast<uint16_t>(0x10000 - inverse);
    const Mont512Modulus wide = Mont512ModulusOf(modulus.data(), mPrime);
    for (int trial = 0; trial < 40; ++trial) {
      uint16_t x[kMontMaxWords], y[kMontMaxWords], expected[kMontMaxWords], got[kMontMaxWords];
      for (int j = 0; j < kMontMaxWords; ++j) {
        x[j] = trial == 0 || trial == 2 ? 0xffff : static_cast<uint16_t>(random());
        y[j] = trial == 1 || trial == 2 ? 0xffff : trial == 3 ? 0 : static_cast<uint16_t>(random());
      }
      // 1 against a random operand, N - 1 squared, N against the largest.
      if (trial == 4) {
        std::fill(x, x + kMontMaxWords, 0);
        x[0] = 1;
      }
      if (trial == 5 || trial == 6) {
        std::copy(modulus.begin(), modulus.end(), x);
        std::copy(modulus.begin(), modulus.end(), y);
        if (trial == 5) x[0] = y[0] = static_cast<uint16_t>(modulus[0] - 1);  // N is odd: no borrow
        if (trial == 6) std::fill(y, y + kMontMaxWords, 0xffff);
      }
      Mont512 X, Y, product;
      Mont512FromWords(x, &X);
      Mont512FromWords(y, &Y);
      MontMulByRows(x, y, expected, modulus.data(), mPrime, kMontMaxWords);
      body(&product, X, Y, wide);
      Mont512ToWords(product, got);
      ASSERT_EQ(0, std::memcmp(expected, got, sizeof got)) << "modulus " << modulusCase << ", trial " << trial;
      body(&X, X, Y, wide);
      Mont512ToWords(X, got);
      ASSERT_EQ(0, std::memcmp(expected, got, sizeof got)) << "into X, trial " << trial;

      Mont512FromWords(x, &X);
      const Mont512 sameValue = X;
      MontMulByRows(x, x, expected, modulus.data(), mPrime, kMontMaxWords);
      body(&product, X, sameValue, wide);
      Mont512ToWords(product, got);
      ASSERT_EQ(0, std::memcmp(expected, got, sizeof got)) << "x * x, trial " << trial;
      body(&X, X, X, wide);
      Mont512ToWords(X, got);
      ASSERT_EQ(0, std::memcmp(expected, got, sizeof got)) << "square in place, trial " << trial;
    }
  }
}

void UseMontMul() {
  uint16_t product[kMontMaxWords];
  MontMul(kGroupModulus, kGroupModulus, product, kGroupModulus, kGroupMontConstant, kMontMaxWords);
}

#if defined(__i386__) || defined(__x86_64__)
// The AVX2 body's four-lane products and squares give the portable body's
// limbs in every lane, on limbs at the edges of what they accept.
TEST(FieldInLanes, ProductsAndSquaresGiveThePortableLimbs) {
  if (OfferedBody(g_edwardsMulAdd, 1) == nullptr) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 random(55);
  for (int trial = 0; trial < 5000; ++trial) {
    FieldElement f[4], g[4], out[4], expected;
    int factor[4];
    for (int lane = 0; lane < 4; ++lane) {
      f[lane] = RandomElement(random);
      g[lane] = RandomElement(random);
      factor[lane] = 1 + static_cast<int>(random() % 2);
    }
    FieldMulInLanesAvx2(out, f, g);
    for (int lane = 0; lane < 4; ++lane) {
      FieldMulPortable(&expected, f[lane], g[lane]);
      ASSERT_EQ(0, std::memcmp(&expected, &out[lane], sizeof expected))
          << "product, trial " << trial;
    }
    FieldSquareInLanesAvx2(out, f, factor);
    for (int lane = 0; lane < 4; ++lane) {
      FieldSquarePortable(&expected, f[lane], factor[lane]);
      ASSERT_EQ(0, std::memcmp(&expected, &out[lane], sizeof expected))
          << "square times " << factor[lane] << ", trial " << trial;
    }
  }
}
#endif

// The table of every primitive and body -----------------------------------

// One primitive's choice seen through plain functions, whatever its body's
// signature.
struct Primitive {
  const char* name;
  std::vector<const char*> bodies;
  std::function<bool(size_t)> offered;
  std::function<void(size_t)> check;  // known answers and agreement with portable
  std::function<void()> use;          // once through the entry point
  std::function<void()> forget;       // back to unchosen
  std::function<bool()> settledOnFastest;
};

template <typename Function, size_t kCount>
Primitive Describe(const char* name, BodyChoice<Function, kCount>& choice,
                   void (*check)(size_t), void (*use)()) {
  Primitive p{name, {}, nullptr, check, use, nullptr, nullptr};
  for (const auto& body : choice.bodies) p.bodies.push_back(body.name);
  p.offered = [&choice](size_t index) { return OfferedBody(choice, index) != nullptr; };
  p.forget = [&choice] { choice.chosen.store(nullptr); };
  p.settledOnFastest = [&choice] {
    // The fastest is the last body offered here.
    Function last = nullptr;
    for (size_t index = 0; index < kCount; ++index) {
      if (OfferedBody(choice, index) != nullptr) last = OfferedBody(choice, index);
    }
    return FastestBody(choice) == last && choice.chosen.load() == last;
  };
  return p;
}

const std::vector<Primitive>& Primitives() {
  static const std::vector<Primitive> primitives = {
      Describe("Sha0", g_shaCompress, CheckSha0, UseSha0),
      Describe("Sha256", g_sha256Compress, CheckSha256, UseSha256),
      Describe("HashPair", g_hashPairCompress, CheckHashPair, UseHashPair),
      Describe("FieldMul", g_fieldMul, CheckFieldMul, UseFieldMul),
      Describe("FieldSquare", g_fieldSquare, CheckFieldSquare, UseFieldSquare),
      Describe("EdwardsMulAdd", g_edwardsMulAdd, CheckEdwardsMulAdd, UseEdwardsMulAdd),
      Describe("EdwardsEquation", g_edwardsEquation, CheckEdwardsEquation, UseEdwardsEquation),
      Describe("MontMul", g_montMul, CheckMontMul, UseMontMul),
  };
  return primitives;
}

struct BodyCase {
  size_t primitive;
  size_t body;
};

std::string NameOf(const BodyCase& c) {
  const Primitive& p = Primitives()[c.primitive];
  return std::string(p.name) + "_" + p.bodies[c.body];
}

void PrintTo(const BodyCase& c, std::ostream* out) { *out << NameOf(c); }

std::vector<BodyCase> EveryBody() {
  std::vector<BodyCase> cases;
  for (size_t p = 0; p < Primitives().size(); ++p) {
    for (size_t b = 0; b < Primitives()[p].bodies.size(); ++b) cases.push_back({p, b});
  }
  return cases;
}

class BodyPathTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyPathTest, GivesThePortableResultsAndTheKnownAnswers) {
  const Primitive& p = Primitives()[GetParam().primitive];
  if (!p.offered(GetParam().body)) {
    GTEST_SKIP() << "this processor or system lacks what the " << NameOf(GetParam())
                 << " body needs";
  }
  p.check(GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodyPathTest, ::testing::ValuesIn(EveryBody()),
                         [](const ::testing::TestParamInfo<BodyCase>& info) {
                           return NameOf(info.param);
                         });

class BodyDispatchTest : public ::testing::TestWithParam<size_t> {};

TEST_P(BodyDispatchTest, FirstUseSettlesOnTheFastestBody) {
  const Primitive& p = Primitives()[GetParam()];
  p.forget();
  p.use();
  EXPECT_TRUE(p.settledOnFastest());
}

INSTANTIATE_TEST_SUITE_P(Primitives, BodyDispatchTest,
                         ::testing::Range(size_t{0}, Primitives().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(Primitives()[info.param].name);
                         });

}  // namespace
