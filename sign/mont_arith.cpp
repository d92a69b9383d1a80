// Coarsely integrated operand scanning Montgomery product and reduction.
#include "mont_arith.h"

namespace {

inline uint32_t Low(uint32_t t) { return t & 0xffff; }
inline uint32_t Carry(uint32_t t) { return t >> 16; }

}  // namespace

void MontMul(const uint16_t* X, const uint16_t* Y, uint16_t* dst, const uint16_t* N,
             uint16_t mPrime, int n) {
  if (n < 1 || n > kMontMaxWords) return;
  // Words held in 32-bit cells so the inner loops need no conversions.
  uint32_t T[kMontMaxWords + 2] = {};
  uint32_t x[kMontMaxWords];
  uint32_t modulus[kMontMaxWords];
  for (int j = 0; j < n; ++j) {
    x[j] = X[j];
    modulus[j] = N[j];
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t y = Y[i];
    uint32_t u = 0;
    for (int j = 0; j < n; ++j) {
      const uint32_t t = T[j] + u + x[j] * y;
      T[j] = Low(t);
      u = Carry(t);
    }
    uint32_t t = T[n] + u;
    T[n] = Low(t);
    T[n + 1] = Carry(t);

    const uint32_t m = Low(T[0] * mPrime);
    u = Carry(T[0] + m * modulus[0]);
    for (int j = 1; j < n; ++j) {
      t = T[j] + u + m * modulus[j];
      T[j - 1] = Low(t);
      u = Carry(t);
    }
    t = T[n] + u;
    T[n - 1] = Low(t);
    u = Carry(t);
    t = T[n + 1] + u;
    T[n] = Low(t);
    T[n + 1] = Carry(t);
  }
  // Only a result of 2^(16n) or more is brought down; it may stay above N.
  while (T[n] != 0) {
    uint32_t borrow = 0;
    for (int j = 0; j < n; ++j) {
      const uint32_t t = T[j] - modulus[j] - borrow + 0x10000;
      T[j] = Low(t);
      borrow = 1 - Carry(t);
    }
    T[n] -= borrow;
  }
  for (int j = 0; j < n; ++j) dst[j] = static_cast<uint16_t>(T[j]);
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
