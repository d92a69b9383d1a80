// The names the platform opens as a device in any folder: the one table of
// them, for the file layer's opens and for the names an index may list.
// Portable, header-only.
#pragma once

#include <string_view>

#include "ascii_case.h"

// True when component (one name, any extension) names a device: its stem up
// to the first dot, trailing blanks dropped, equals without regard to ASCII
// case CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, CONIN$, CONOUT$ or
// CLOCK$.
inline bool IsReservedDeviceName(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
  char lowered[8];
  if (stem.size() >= sizeof lowered) return false;
  for (size_t i = 0; i < stem.size(); ++i) lowered[i] = LowerAscii(stem[i]);
  const std::string_view name(lowered, stem.size());
  for (const char* device : kDevices) {
    if (name == device) return true;
  }
  return name.size() == 4 && (name.substr(0, 3) == "com" || name.substr(0, 3) == "lpt") &&
         name[3] >= '0' && name[3] <= '9';
}
