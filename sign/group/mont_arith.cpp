// The Montgomery product and reduction on 16-bit words.
#include "mont_arith.h"

#include "mont_arith_internal.h"

namespace {

inline uint32_t Low(uint32_t t) { return t & 0xffff; }
inline uint32_t Carry(uint32_t t) { return t >> 16; }

// Any word count in radix 2^16, for the numbers of other sizes than the
// group's; the group's own size goes to the chosen 512-bit body.
void MontMulWords(const uint16_t* X, const uint16_t* Y, uint16_t* dst, const uint16_t* N,
                  uint16_t mPrime, int n) {
  // The words of (X*Y + M*N) / 2^(16n) column by column (product scanning),
  // where M is the one number below 2^(16n) that makes the low n words zero.
  // Row by row (operand scanning) gives the same M and so the same result,
  // but each row is one long carry chain; here the products of a column are
  // independent of each other and vectorise. Each product's low and high
  // halves are summed apart: 2n halves below 2^16 stay below 2^23.
  uint32_t x[kMontMaxWords], yReversed[kMontMaxWords], nReversed[kMontMaxWords];
  uint32_t m[kMontMaxWords];
  for (int j = 0; j < n; ++j) {
    x[j] = X[j];
    yReversed[n - 1 - j] = Y[j];
    nReversed[n - 1 - j] = N[j];
  }
  uint32_t T[kMontMaxWords + 1];
  uint32_t carry = 0;  // below 2^8
  uint32_t highs = 0;  // high halves of the previous column's products
  for (int k = 0; k < 2 * n - 1; ++k) {
    const int first = k < n ? 0 : k - n + 1;
    const int last = k < n ? k : n - 1;
    const int lastM = k < n ? k - 1 : n - 1;  // m[k] is not known yet in column k
    // Y[k - i] and N[k - i] are yReversed and nReversed at offset + i. The
    // offset goes negative in the upper columns, so it is added to the index
    // (never below 0 there) rather than to the array's address.
    const int offset = n - 1 - k;
    uint32_t lows = 0;
    uint32_t nextHighs = 0;
    for (int i = first; i <= last; ++i) {
      const uint32_t product = x[i] * yReversed[offset + i];
      lows += Low(product);
      nextHighs += Carry(product);
    }
    for (int i = first; i <= lastM; ++i) {
      const uint32_t product = m[i] * nReversed[offset + i];
      lows += Low(product);
      nextHighs += Carry(product);
    }
    uint32_t column = lows + highs + carry;
    if (k < n) {
      m[k] = Low(Low(column) * mPrime);
      const uint32_t product = m[k] * N[0];
      column += Low(product);  // the low word becomes zero
      nextHighs += Carry(product);
    } else {
      T[k - n] = Low(column);
    }
    carry = Carry(column);
    highs = nextHighs;
  }
  const uint32_t column = highs + carry;
  T[n - 1] = Low(column);
  T[n] = Carry(column);

  // Only a result of 2^(16n) or more is brought down; it may stay above N.
  while (T[n] != 0) {
    uint32_t borrow = 0;
    for (int j = 0; j < n; ++j) {
      const uint32_t t = T[j] - N[j] - borrow + 0x10000;
      T[j] = Low(t);
      borrow = 1 - Carry(t);
    }
    T[n] -= borrow;
  }
  for (int j = 0; j < n; ++j) dst[j] = static_cast<uint16_t>(T[j]);
}

}  // namespace

void MontMul(const uint16_t* X, const uint16_t* Y, uint16_t* dst, const uint16_t* N,
             uint16_t mPrime, int n) {
  if (n < 1 || n > kMontMaxWords) return;
  if (n != kMontMaxWords) {
    MontMulWords(X, Y, dst, N, mPrime, n);
    return;
  }
  const Mont512Modulus modulus = Mont512ModulusOf(N, mPrime);
  Mont512 x, y, product;
  Mont512FromWords(X, &x);
  if (Y == X) {
    Mont512Mul(&product, x, x, modulus);
  } else {
    Mont512FromWords(Y, &y);
    Mont512Mul(&product, x, y, modulus);
  }
  Mont512ToWords(product, dst);
}

void MontReduce(uint16_t* T, const uint16_t* N, uint16_t mPrime, int L, int n, int count) {
  if (n < 1 || L < n) return;
  for (int round = 0; round < count; ++round) {
    const uint32_t m = Low(uint32_t{T[0]} * mPrime);
    uint32_t u = Carry(T[0] + m * N[0]);
    for (int j = 1; j < n; ++j) {
      const uint32_t t = T[j] + u + m * N[j];
      T[j - 1] = static_cast<uint16_t>(t);
      u = Carry(t);
    }
    for (int j = n; j < L; ++j) {
      const uint32_t t = T[j] + u;
      T[j - 1] = static_cast<uint16_t>(t);
      u = Carry(t);
    }
    T[L - 1] = static_cast<uint16_t>(u);
  }
}

void BytesToWords(const uint8_t* bytes, uint16_t* words, int count) {
  for (int b = 0; b < count; b += 2) {
    uint16_t word = bytes[b];
    if (b + 1 < count) word = static_cast<uint16_t>(word | (bytes[b + 1] << 8));
    words[b / 2] = word;
  }
}

void WordsToBytes(const uint16_t* words, uint8_t* bytes, int count) {
  for (int b = 0; b < count; b += 2) {
    bytes[b] = static_cast<uint8_t>(words[b / 2]);
    if (b + 1 < count) bytes[b + 1] = static_cast<uint8_t>(words[b / 2] >> 8);
  }
}
