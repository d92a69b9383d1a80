// What the processor offers for the hash and the arithmetic and the system
// lets us use.
#pragma once

struct CpuFeatures {
  bool sse2;
  bool ssse3;
  bool sse41;
  bool sha;  // the SHA extensions: sha1rnds4, sha1nexte, sha1msg1, sha1msg2
  // The extensions on the wider registers, each only where the system has
  // switched on XSAVE and saves those registers' state across a switch.
  bool avx;         // and the system saves the YMM state (XCR0 bits 1 and 2)
  bool avx2;  // with avx
};

// Reads the processor's feature bits, all of them false where cpuid is
// absent, the target is not x86 or the system does not allow SSE
// (SystemAllowsSse, whose answer is decided at the first call). Allocates
// nothing.
CpuFeatures ReadCpuFeatures();
