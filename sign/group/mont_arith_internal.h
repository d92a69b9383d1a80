// The bodies of the Montgomery product that MontMul chooses between at run
// time, for tests and benchmarks that compare them.
#pragma once

#include <atomic>
#include <cstdint>

using MontMulFunction = void (*)(const uint16_t* X, const uint16_t* Y, uint16_t* dst,
                                 const uint16_t* N, uint16_t mPrime, int n);

enum class MontMulPath { kPortable, kSse41 };

// The body of path, or nullptr where this processor lacks what it needs.
// Bodies expect n in 1..kMontMaxWords; MontMul checks it before calling.
MontMulFunction MontMulForPath(MontMulPath path);

// The fastest body this processor runs.
MontMulFunction MontMulFastest();

// Makes the first-use choice now unless it is made.
void MontMulChooseNow();
