// Which SHA-256 block compression this processor and system run, and the
// fastest of them.
#include "cpu_features.h"
#include "sha256_internal.h"

Sha256CompressFunction Sha256CompressForPath(Sha256Path path) {
  switch (path) {
    case Sha256Path::kPortable:
      return Sha256CompressBlocksPortable;
    case Sha256Path::kShaExtensions: {
#if defined(__i386__) || defined(__x86_64__)
      if (CpuRunsShaExtensionBodies()) return Sha256CompressBlocksShaExt;
#endif
      return nullptr;
    }
  }
  return nullptr;
}

Sha256CompressFunction Sha256FastestCompress() {
  const Sha256CompressFunction extensions = Sha256CompressForPath(Sha256Path::kShaExtensions);
  return extensions != nullptr ? extensions : Sha256CompressBlocksPortable;
}
