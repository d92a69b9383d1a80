#include "vector_state.h"

#include <atomic>

#include "cpu_features.h"

namespace {

enum UpperHalves : int { kUndecided, kClear, kAbsent };

// Constant-initialised: nothing runs at load.
std::atomic<int> g_upperHalves{kUndecided};

}  // namespace

void ClearUpperVectorHalves() {
  int state = g_upperHalves.load(std::memory_order_relaxed);
  if (state == kUndecided) {
    // vzeroupper runs where the processor has AVX and the system saves its state.
    state = ReadCpuFeatures().avx ? kClear : kAbsent;
    g_upperHalves.store(state, std::memory_order_relaxed);
  }
#if defined(__i386__) || defined(__x86_64__)
  if (state == kClear) __asm__ volatile("vzeroupper");
#endif
}
