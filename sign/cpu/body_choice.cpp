#include "body_choice.h"

#include "cpu_features.h"

bool ProcessorRuns(BodyNeed need) {
  switch (need) {
    case BodyNeed::kNothing:
      return true;
    case BodyNeed::kSse41:
      return ReadCpuFeatures().sse41;
    case BodyNeed::kShaExtensions:
      return CpuRunsShaExtensionBodies();
  }
  return false;
}
