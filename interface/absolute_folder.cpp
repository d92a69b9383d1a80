#include "absolute_folder.h"

#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "ansi_text.h"
#include "exact_ansi.h"
#include "windows_family.h"

namespace {

std::wstring WideAbsolute(const std::wstring& folder) {
  const DWORD needed = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return folder;
  std::wstring out(needed, L'\0');
  const DWORD written = GetFullPathNameW(folder.c_str(), needed, &out[0], nullptr);
  if (written == 0 || written >= needed) return folder;
  out.resize(written);
  return out;
}

std::wstring AnsiAbsolute(const std::wstring& folder) {
  if (folder.size() >= static_cast<size_t>(INT_MAX)) return folder;
  const int size = WideToExactAnsi(folder.c_str(), -1, nullptr, 0);
  if (size <= 0) return folder;
  std::vector<char> narrow(static_cast<size_t>(size));
  if (WideToExactAnsi(folder.c_str(), -1, narrow.data(), size) <= 0) return folder;
  const DWORD needed = GetFullPathNameA(narrow.data(), 0, nullptr, nullptr);
  if (needed == 0) return folder;
  std::vector<char> out(needed);
  const DWORD written = GetFullPathNameA(narrow.data(), needed, out.data(), nullptr);
  if (written == 0 || written >= needed) return folder;
  return AnsiToWide(out.data(), written);
}

// A drive's root path ("C:\\", "C:/") or a UNC or device path ("\\\\"): the
// current folder plays no part in what it names.
bool IsAbsolute(const std::wstring& path) {
  if (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
      (path[1] == L'\\' || path[1] == L'/')) {
    return true;
  }
  return path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

}  // namespace

std::wstring AbsoluteFolder(const std::wstring& folder) {
  // The lock drops leading blanks from the path it opens; so does the
  // decision of what the folder is relative to.
  const size_t start = folder.find_first_not_of(L' ');
  if (start == std::wstring::npos) return folder;
  const std::wstring trimmed = folder.substr(start);
  if (IsAbsolute(trimmed)) return folder;
  return QueryNtFamily() ? WideAbsolute(trimmed) : AnsiAbsolute(trimmed);
}
