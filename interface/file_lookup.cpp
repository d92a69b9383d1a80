#include "file_lookup.h"

#include <windows.h>

#include <vector>

#include "ansi_text.h"
#include "exact_ansi.h"
#include "qntrace.h"
#include "trace_words.h"

std::wstring FinalComponent(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::string CaseFoldedName(const std::wstring& name) {
  if (name.empty()) return std::string();
  const int size = WideToExactAnsi(name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (size <= 0) return std::string();
  std::string ansi(static_cast<size_t>(size), '\0');
  if (WideToExactAnsi(name.data(), static_cast<int>(name.size()), &ansi[0], size) != size) {
    return std::string();
  }
  // The code page's own map knows its letters and steps over double-byte
  // characters whole; the same length comes back, since the map is one to
  // one in every ANSI code page.
  std::string upper(ansi.size(), '\0');
  if (LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, ansi.data(), size, &upper[0], size) ==
      size) {
    return upper;
  }
  for (char& c : ansi) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ansi;
}

int GetFullFileName(ToolContext* context, const std::wstring& fileName, std::wstring& fullPath) {
  if (context == nullptr) return kQuarmelBadArgument;
  const std::string wanted = CaseFoldedName(fileName);
  // Entry numbers ascend through the map: of names that compare equal, the
  // one listed first is found.
  if (!wanted.empty()) {
    for (const auto& entry : *context->lockedFiles) {
      const std::wstring path = AnsiToWide(entry.second->name.get());
      if (CaseFoldedName(FinalComponent(path)) == wanted) {
        fullPath = path;
        return kQuarmelOk;
      }
    }
  }
  fullPath.clear();
  QNSTD::Trace(0, QUARMEL_WIDE(QUARMEL_TRACE_MODULE),
               QUARMEL_WIDE(QUARMEL_TRACE_FULL_PATH_FAILED) L"\n");
  return kQuarmelNotFound;
}
