// Wide printf-style formatting with the Windows meaning of %s in a wide
// format (a wide string), whichever printf family the compiler selected.
#pragma once

#include <cstdarg>
#include <string>

// Rewrites a wide format so that bare %s/%c mean wide and %S/%C narrow
// arguments under both the Windows runtime and the C99 printf rules.
std::wstring ToPortableWideFormat(const wchar_t* format);

// Formats into a string that grows as needed; an unformattable call gives
// the format text itself.
std::wstring FormatWide(const wchar_t* format, va_list arguments);
