// Which block compression this processor can run, and the fastest of them.
#include "cpu_features.h"
#include "sha0_internal.h"

ShaCompressFunction ShaCompressForPath(ShaPath path) {
  switch (path) {
    case ShaPath::kPortable:
      return ShaCompressBlocksPortable;
    case ShaPath::kShaExtensions: {
#if defined(__i386__) || defined(__x86_64__)
      if (CpuRunsShaExtensionBodies()) return ShaCompressBlocksShaExt;
#endif
      return nullptr;
    }
  }
  return nullptr;
}

ShaCompressFunction ShaFastestCompress() {
  const ShaCompressFunction extensions = ShaCompressForPath(ShaPath::kShaExtensions);
  return extensions != nullptr ? extensions : ShaCompressBlocksPortable;
}
