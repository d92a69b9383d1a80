#include "file_lookup.h"

#include <windows.h>

#include <climits>

#include "ansi_text.h"
#include "exact_ansi.h"
#include "listed_path.h"
#include "qntrace.h"
#include "trace_words.h"

std::string CaseFoldedAnsi(std::string_view ansi) {
  std::string upper(ansi);
  if (!upper.empty() && upper.size() <= static_cast<size_t>(INT_MAX)) {
    // The code page's own map knows its letters and steps over double-byte
    // characters whole; the same length comes back, since the map is one to
    // one in every ANSI code page.
    const int size = static_cast<int>(upper.size());
    std::string mapped(upper.size(), '\0');
    if (LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, upper.data(), size, &mapped[0],
                     size) == size) {
      return mapped;
    }
  }
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string CaseFoldedName(const std::wstring& name) {
  if (name.empty() || name.size() > static_cast<size_t>(INT_MAX)) return std::string();
  const int length = static_cast<int>(name.size());
  const int size = WideToExactAnsi(name.data(), length, nullptr, 0);
  if (size <= 0) return std::string();
  std::string ansi(static_cast<size_t>(size), '\0');
  if (WideToExactAnsi(name.data(), length, &ansi[0], size) != size) return std::string();
  return CaseFoldedAnsi(ansi);
}

int GetFullFileName(ToolContext* context, const std::wstring& fileName, std::wstring& fullPath) {
  if (context == nullptr) return kQuarmelBadArgument;
  const std::string wanted = CaseFoldedName(fileName);
  // Entry numbers ascend through the list: of names that compare equal, the
  // one listed first is found.
  if (!wanted.empty()) {
    for (const auto& entry : *context->lockedFiles) {
      const char* const name = entry.second->name;
      if (CaseFoldedAnsi(FinalComponentOf(name, SystemCodePage())) == wanted) {
        fullPath = AnsiToWide(name);
        return kQuarmelOk;
      }
    }
  }
  fullPath.clear();
  QNSTD::Trace(0, QUARMEL_WIDE(QUARMEL_TRACE_MODULE),
               QUARMEL_WIDE(QUARMEL_TRACE_FULL_PATH_FAILED) L"\n");
  return kQuarmelNotFound;
}
