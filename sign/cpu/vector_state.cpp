#include "vector_state.h"

#include <atomic>

#include "system_sse.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

enum UpperHalves : int { kUndecided, kClear, kAbsent };

// Constant-initialised: nothing runs at load.
std::atomic<int> g_upperHalves{kUndecided};

// True where vzeroupper runs: the processor has AVX, and the system has
// switched on XSAVE and saves the XMM and YMM state (XCR0 bits 1 and 2).
// The oldest systems of both families leave XSAVE off, so XGETBV itself is
// only run once the processor reports it switched on.
bool UpperHalvesExist() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const unsigned kOsXsave = 1u << 27, kAvx = 1u << 28;
  if ((ecx & (kOsXsave | kAvx)) != (kOsXsave | kAvx) || !SystemAllowsSse()) return false;
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 6u) == 6u;
#else
  return false;
#endif
}

}  // namespace

void ClearUpperVectorHalves() {
  int state = g_upperHalves.load(std::memory_order_relaxed);
  if (state == kUndecided) {
    state = UpperHalvesExist() ? kClear : kAbsent;
    g_upperHalves.store(state, std::memory_order_relaxed);
  }
#if defined(__i386__) || defined(__x86_64__)
  if (state == kClear) __asm__ volatile("vzeroupper");
#endif
}
