#include "path_normalize.h"

namespace {

// Built when the module loads and released when it unloads.
const std::wstring kBackslash(L"\\");
const std::wstring kSlash(L"/");
const std::wstring kDoubleBackslash(L"\\\\");

}  // namespace

void ApplyReplacements(std::wstring& text, const ReplacementTable& table) {
  for (const auto& replacement : table) {
    const size_t at = text.find(replacement.first);
    if (at != std::wstring::npos) text.replace(at, replacement.first.size(), replacement.second);
  }
}

void NormalizePath(std::wstring& path) {
  const size_t slash = path.find(kSlash);
  if (slash != std::wstring::npos) path.replace(slash, 1, kBackslash);
  // A pair at index 0 opens a UNC path and stays; every later run of
  // backslashes shrinks to one. Each search resumes where the last pair was.
  size_t from = 1;
  for (;;) {
    const size_t at = path.find(kDoubleBackslash, from);
    if (at == std::wstring::npos) break;
    path.erase(at, 1);
    from = at;
  }
}
