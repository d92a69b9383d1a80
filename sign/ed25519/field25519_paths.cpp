// Which field bodies this processor and system run, and the fastest of them.
#include "cpu_features.h"
#include "field25519_internal.h"

FieldBodies FieldBodiesForPath(FieldPath path) {
  switch (path) {
    case FieldPath::kPortable:
      return {FieldMulPortable, FieldSquarePortable};
    case FieldPath::kSse41:
#if defined(__i386__) || defined(__x86_64__)
      if (ReadCpuFeatures().sse41) return {FieldMulSse41, FieldSquareSse41};
#endif
      return {nullptr, nullptr};
  }
  return {nullptr, nullptr};
}

FieldBodies FieldFastestBodies() {
  const FieldBodies sse41 = FieldBodiesForPath(FieldPath::kSse41);
  return sse41.mul != nullptr ? sse41 : FieldBodiesForPath(FieldPath::kPortable);
}
