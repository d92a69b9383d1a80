// The bases folder made absolute once, as a check starts, so that the paths
// it locks and the lookup hands out name the same files whatever the
// host's current folder is afterwards.
#pragma once

#include <string>

// A relative folder (after the leading blanks that the lock drops) as the
// platform makes it absolute against the current folder and drive
// (GetFullPathNameW on the NT family; on the older one GetFullPathNameA over
// the exact ANSI form, which alone names the same folder). A folder that is
// absolute already (a drive's root path, UNC or device path) is returned as
// given, as is one the platform refuses or the code page cannot carry
// exactly: the lock then decides on it. May throw std::bad_alloc.
std::wstring AbsoluteFolder(const std::wstring& folder);
