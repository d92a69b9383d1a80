#include "cpu_features.h"

#include "system_sse.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

CpuFeatures ReadCpuFeatures() {
  CpuFeatures features = {false, false, false, false, false, false};
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid also tells a processor without the cpuid instruction (an
  // early 486) by returning 0.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  // Every one of these extensions works on the XMM registers; a processor
  // without SSE itself needs no word from the system.
  if ((edx & (1u << 25)) == 0 || !SystemAllowsSse()) return features;
  features.sse2 = (edx & (1u << 26)) != 0;
  features.ssse3 = (ecx & (1u << 9)) != 0;
  features.sse41 = (ecx & (1u << 19)) != 0;
  // The oldest systems of both families leave XSAVE off, so XGETBV itself is
  // only run once the processor reports it switched on.
  const unsigned kOsXsave = 1u << 27, kAvx = 1u << 28;
  unsigned savedState = 0;
  if ((ecx & (kOsXsave | kAvx)) == (kOsXsave | kAvx)) {
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(savedState), "=d"(high) : "c"(0));
  }
  features.avx = (savedState & 0x06u) == 0x06u;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    features.sha = (ebx & (1u << 29)) != 0;
    features.avx2 = features.avx && (ebx & (1u << 5)) != 0;
  }
#endif
  return features;
}
