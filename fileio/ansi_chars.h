// How the file layer steps through ANSI text: in the system ANSI code page a
// lead byte and its trail byte are one character, so a trail byte equal to a
// backslash, slash, dot or blank is never taken for one.
#pragma once

#include <windows.h>

#include "exact_ansi.h"

namespace ansi_chars {

inline bool IsLeadByte(char c) { return IsAnsiLeadByte(static_cast<BYTE>(c)); }

// The next character; a lead byte directly before the terminator is taken as
// a character of its own so the scan never passes the end.
inline const char* NextChar(const char* p) {
  if (IsLeadByte(p[0]) && p[1] != '\0') return p + 2;
  return p + 1;
}

inline char* NextChar(char* p) { return const_cast<char*>(NextChar(static_cast<const char*>(p))); }

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace ansi_chars
