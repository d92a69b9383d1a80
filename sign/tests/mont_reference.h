// The Montgomery product row by row, word for word as its interface defines
// it: every body of MontMul must give exactly these words.
#pragma once

#include <cstdint>

inline void MontMulByRows(const uint16_t* X, const uint16_t* Y, uint16_t* dst, const uint16_t* N,
                          uint16_t mPrime, int n) {
  uint32_t T[34] = {};
  for (int i = 0; i < n; ++i) {
    uint32_t u = 0, t;
    for (int j = 0; j < n; ++j) {
      t = T[j] + u + uint32_t{X[j]} * Y[i];
      T[j] = t & 0xffff;
      u = t >> 16;
    }
    t = T[n] + u;
    T[n] = t & 0xffff;
    T[n + 1] = t >> 16;
    const uint32_t m = (T[0] * mPrime) & 0xffff;
    u = (T[0] + m * N[0]) >> 16;
    for (int j = 1; j < n; ++j) {
      t = T[j] + u + m * N[j];
      T[j - 1] = t & 0xffff;
      u = t >> 16;
    }
    t = T[n] + u;
    T[n - 1] = t & 0xffff;
    u = t >> 16;
    t = T[n + 1] + u;
    T[n] = t & 0xffff;
    T[n + 1] = t >> 16;
  }
  while (T[n] != 0) {
    uint32_t borrow = 0;
    for (int j = 0; j < n; ++j) {
      const uint32_t t = T[j] - N[j] - borrow + 0x10000;
      T[j] = t & 0xffff;
      borrow = 1 - (t >> 16);
    }
    T[n] -= borrow;
  }
  for (int j = 0; j < n; ++j) dst[j] = static_cast<uint16_t>(T[j]);
}
