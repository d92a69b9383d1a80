#include "body_choice.h"

#include "cpu_features.h"

bool ProcessorRuns(BodyNeed need) {
  if (need == BodyNeed::kNothing) return true;
  const CpuFeatures cpu = ReadCpuFeatures();
  switch (need) {
    case BodyNeed::kSse41:
      return cpu.sse41;
    case BodyNeed::kShaExtensions:
      // Besides the SHA instructions these bodies use SSE2, SSSE3 and SSE4.1 ones.
      return cpu.sha && cpu.sse2 && cpu.ssse3 && cpu.sse41;
    case BodyNeed::kAvx2:
      return cpu.avx2;
    case BodyNeed::kNothing:
      break;
  }
  return true;
}
