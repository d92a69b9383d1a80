// The state of the vector registers that SSE bodies find on entry. On some
// processors the bodies' legacy (non-VEX) SSE instructions run about a third
// slower after the system has restored the process's registers (a wait, a
// read), until the upper halves of the vector registers are cleared; 64-bit
// C libraries clear them in every AVX routine, 32-bit code never does. So
// every SSE body and every verification that runs one clears them first.
#pragma once

// Runs vzeroupper where the processor has AVX and the system saves its
// state (and allows SSE at all: SystemAllowsSse); nothing elsewhere. Keeps
// the low halves, so values held in XMM registers stay. Decided once, at the
// first call; allocates nothing.
void ClearUpperVectorHalves();
