// Which Windows family the process runs on, asked of the platform.
#pragma once

#include <windows.h>

// True on the NT family: GetVersion sets the top bit on the older one
// (95, 98, Me), whose kernel lacks the wide file functions.
inline bool QueryNtFamily() { return (GetVersion() & 0x80000000u) == 0; }

// The answer, asked once during static initialisation, before any caller can
// run; one flag for the whole program.
inline const bool IsNtFamily = QueryNtFamily();
