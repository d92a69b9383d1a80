// What the processor offers for the hash and the arithmetic and the system
// lets us use.
#pragma once

struct CpuFeatures {
  bool sse2;
  bool ssse3;
  bool sse41;
  bool sha;  // the SHA extensions: sha1rnds4, sha1nexte, sha1msg1, sha1msg2
};

// Reads the processor's feature bits, all of them false where cpuid is
// absent, the target is not x86 or the system does not allow SSE
// (SystemAllowsSse, whose answer is decided at the first call). Allocates
// nothing.
CpuFeatures ReadCpuFeatures();
