#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "group_constants.h"
#include "mont_arith.h"
#include "mont_arith_internal.h"
#include "mont_reference.h"

namespace {

// Every body MontMul may choose gives the words of the definition, for the
// group's modulus and for smaller odd moduli of every word count, with the
// operands' extremes and random values, in place and not.
TEST(MontMulPaths, EveryBodyGivesTheWordsOfTheDefinition) {
  std::mt19937 random(20261222);
  for (MontMulPath path : {MontMulPath::kPortable, MontMulPath::kSse41}) {
    const MontMulFunction body = MontMulForPath(path);
    if (body == nullptr) {
      std::printf("path %d not offered by this processor: skipped\n", static_cast<int>(path));
      continue;
    }
    for (int n = 1; n <= kMontMaxWords; ++n) {
      std::vector<uint16_t> modulus(kGroupModulus, kGroupModulus + n);
      if (n < kMontMaxWords) {
        for (auto& w : modulus) w = static_cast<uint16_t>(random());
        modulus[0] |= 1;
      }
      // m' = -N^-1 mod 2^16 by Newton's iteration.
      uint32_t inverse = 1;
      for (int i = 0; i < 5; ++i) inverse = (inverse * (2 - modulus[0] * inverse)) & 0xffff;
      const uint16_t mPrime = static_cast<uint16_t>(0x10000 - inverse);
      for (int trial = 0; trial < 40; ++trial) {
        std::vector<uint16_t> x(n), y(n);
        for (int j = 0; j < n; ++j) {
          x[j] = trial == 0 ? 0xffff : static_cast<uint16_t>(random());
          y[j] = trial == 1 ? 0xffff : static_cast<uint16_t>(random());
        }
        std::vector<uint16_t> expected(n), got(n);
        MontMulByRows(x.data(), y.data(), expected.data(), modulus.data(), mPrime, n);
        body(x.data(), y.data(), got.data(), modulus.data(), mPrime, n);
        ASSERT_EQ(expected, got) << "path " << static_cast<int>(path) << ", n " << n;
        std::vector<uint16_t> square = x, squareExpected(n);
        MontMulByRows(x.data(), x.data(), squareExpected.data(), modulus.data(), mPrime, n);
        body(square.data(), square.data(), square.data(), modulus.data(), mPrime, n);
        ASSERT_EQ(squareExpected, square) << "in place, path " << static_cast<int>(path);
      }
    }
  }
}

}  // namespace
