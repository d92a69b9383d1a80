// The bodies of the Montgomery product that MontMul chooses between at run
// time, for tests and benchmarks that compare them.
#pragma once

#include <cstdint>

#include "body_choice.h"

using MontMulFunction = void (*)(const uint16_t* X, const uint16_t* Y, uint16_t* dst,
                                 const uint16_t* N, uint16_t mPrime, int n);

// The bodies MontMul chooses from: portable, then compiled for SSE4.1.
// Bodies expect n in 1..kMontMaxWords; MontMul checks it before calling.
extern BodyChoice<MontMulFunction, 2> g_montMul;
