// What the processor offers for the hash, read once from cpuid.
#pragma once

struct CpuFeatures {
  bool sse2;
  bool ssse3;
  bool sse41;
  bool sha;  // the SHA extensions: sha1rnds4, sha1nexte, sha1msg1, sha1msg2
};

// Reads the processor's feature bits; all false where cpuid is absent or the
// target is not x86. Allocates nothing and keeps no state.
CpuFeatures ReadCpuFeatures();
