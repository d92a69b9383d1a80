// The OpenFlags word: one 32-bit word that says how a file of the layer is
// opened, and its decoding into the platform open's parameters. The lock
// and the mapped file both open through it.
#pragma once

#include <windows.h>

#include <cstdint>

// Its low bits. The access bits (0 to 3) become the top four bits of the
// desired access.
constexpr uint32_t kOpenGenericAll = 1u << 0;
constexpr uint32_t kOpenGenericExecute = 1u << 1;
constexpr uint32_t kOpenWrite = 1u << 2;  // this bit alone makes a write-mode object
constexpr uint32_t kOpenGenericRead = 1u << 3;
constexpr uint32_t kOpenRandomAccess = 1u << 8;
constexpr uint32_t kOpenTemporary = 1u << 15;

// Its high bytes: the share mode given (bits 24 to 31, the mode shifted left
// by one, 0 for the mode's default) and the creation disposition given
// (bits 16 to 23, 0 for the mode's default).
constexpr uint32_t OpenShare(DWORD shareMode) { return static_cast<uint32_t>(shareMode) << 25; }
constexpr uint32_t OpenDisposition(DWORD disposition) {
  return static_cast<uint32_t>(disposition) << 16;
}

struct DecodedOpenFlags {
  DWORD desiredAccess;
  DWORD shareMode;
  DWORD creationDisposition;
  DWORD flagsAndAttributes;
};

// Turns an OpenFlags word into the four CreateFileA parameters.
DecodedOpenFlags DecodeOpenFlags(uint32_t flags);
