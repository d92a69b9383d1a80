#include "qntrace_format.h"

#include <cwchar>
#include <cwctype>

std::wstring ToPortableWideFormat(const wchar_t* format) {
  std::wstring out;
  for (const wchar_t* p = format; *p != L'\0';) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    out += *p++;
    if (*p == L'%') {
      out += *p++;
      continue;
    }
    // Flags, width, precision.
    while (*p != L'\0' && std::wcschr(L"-+ #0123456789.*", *p) != nullptr) out += *p++;
    bool hasLength = false;
    while (*p != L'\0' && std::wcschr(L"hlLqjztwI", *p) != nullptr) {
      hasLength = true;
      out += *p++;
    }
    if (*p == L'\0') break;
    const wchar_t conversion = *p++;
    if (!hasLength && (conversion == L's' || conversion == L'c')) {
      out += L'l';
      out += conversion;
    } else if (!hasLength && (conversion == L'S' || conversion == L'C')) {
      out += L'h';
      out += static_cast<wchar_t>(std::towlower(conversion));
    } else {
      out += conversion;
    }
  }
  return out;
}

std::wstring FormatWide(const wchar_t* format, va_list arguments) {
  const std::wstring portable = ToPortableWideFormat(format);
  // Both printf families report a result that does not fit as negative,
  // so the buffer doubles until it fits; a limit keeps a broken format from
  // growing it without end.
  for (size_t capacity = 256; capacity <= (size_t{1} << 22); capacity *= 2) {
    std::wstring buffer(capacity, L'\0');
    va_list copy;
    va_copy(copy, arguments);
    const int written = std::vswprintf(&buffer[0], capacity, portable.c_str(), copy);
    va_end(copy);
    if (written >= 0 && static_cast<size_t>(written) < capacity) {
      buffer.resize(static_cast<size_t>(written));
      return buffer;
    }
  }
  return format;
}
