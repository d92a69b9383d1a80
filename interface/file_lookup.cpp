#include "file_lookup.h"

#include "ansi_text.h"
#include "qntrace.h"
#include "trace_words.h"

std::wstring FinalComponent(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

int GetFullFileName(ToolContext* context, const std::wstring& fileName, std::wstring& fullPath) {
  if (context == nullptr) return kQuarmelBadArgument;
  for (const auto& entry : *context->lockedFiles) {
    const std::wstring path = AnsiToWide(entry.second->name.get());
    if (FinalComponent(path) == fileName) {
      fullPath = path;
      return kQuarmelOk;
    }
  }
  fullPath.clear();
  QNSTD::Trace(0, QUARMEL_WIDE(QUARMEL_TRACE_MODULE),
               QUARMEL_WIDE(QUARMEL_TRACE_FULL_PATH_FAILED) L"\n");
  return kQuarmelNotFound;
}
