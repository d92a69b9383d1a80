// Whether the operating system lets this process run SSE code. cpuid tells
// only what the processor can do: a system that does not save the XMM
// registers on a task switch (Windows 95, the first Windows 98, NT 4.0)
// leaves SSE switched off, and there the first SSE instruction raises an
// illegal-instruction fault on any processor. Every body that uses SSE or a
// later extension is chosen only after SystemAllowsSse() said yes;
// ReadCpuFeatures() applies it already.
#pragma once

// Runs one SSE instruction and tells whether it completed: false when the
// system refused it. The platform layer supplies it (the verification
// library itself makes no platform call).
using SseProbe = bool (*)();

// Installs the probe that SystemAllowsSse runs at its first call. Installing
// after that first call changes nothing: the answer is kept for the process.
void SetSseProbe(SseProbe probe);

// True when SSE code may run. Decided once, at the first call: by the
// installed probe; without one by what the target guarantees, which is yes
// for x86-64 and for systems other than 32-bit Windows, and no for 32-bit
// Windows. Allocates nothing; threads racing on the first call may each run
// the probe and store the same answer.
bool SystemAllowsSse();
