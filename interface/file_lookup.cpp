#include "file_lookup.h"

#include "ansi_text.h"
#include "listed_path.h"
#include "qntrace.h"
#include "trace_words.h"

int GetFullFileName(ToolContext* context, const std::wstring& fileName, std::wstring& fullPath) {
  if (context == nullptr) return kQuarmelBadArgument;
  for (const auto& entry : *context->lockedFiles) {
    const std::wstring path = AnsiToWide(entry.second->name.get());
    const std::string_view component = FinalComponentOf(entry.second->name.get(), SystemCodePage());
    if (AnsiToWide(component.data(), component.size()) == fileName) {
      fullPath = path;
      return kQuarmelOk;
    }
  }
  fullPath.clear();
  QNSTD::Trace(0, QUARMEL_WIDE(QUARMEL_TRACE_MODULE),
               QUARMEL_WIDE(QUARMEL_TRACE_FULL_PATH_FAILED) L"\n");
  return kQuarmelNotFound;
}
