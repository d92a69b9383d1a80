// The trace library's stand-in, which the tests and the check program use,
// and the template of a host's own qntrace.dll (the host kit ships it).
//
// When the environment variable QNTRACE_FILE names a file (a Windows path),
// every call appends one UTF-8 line to it, ended by a line feed (LF):
//
//   InitTrace
//   StartTrace<TAB><first><TAB><second or "(null)"><TAB><third>
//   StopTrace
//   DeinitTrace
//   Trace<TAB><level><TAB><module><TAB><formatted text>
//
// The module name and the formatted text are escaped so that one call stays
// one line: backslash becomes "\\", line feed "\n", carriage return "\r",
// tab "\t"; nothing else is changed. The variable is read on every call and
// the file is opened and closed on every call, so no handle stays open.
// Without QNTRACE_FILE, Trace sends its formatted text to OutputDebugStringW
// and the other four calls do nothing. In the format, %hs and %hc take
// narrow arguments, %ls and %lc wide ones.
//
// Tests may also watch the Trace texts as they are made: qntrace_observer.h.
#include "qntrace.h"

#include <windows.h>

#include <cstdarg>
#include <string>

#include "qntrace_format.h"
#include "qntrace_observer.h"

namespace {

QNSTD::TraceObserver gObserver = nullptr;

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length,
                      nullptr, nullptr);
  return out;
}

std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// The trace file named by QNTRACE_FILE, or empty when tracing goes elsewhere.
std::wstring TraceFilePath() {
  wchar_t small[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"QNTRACE_FILE", small, MAX_PATH);
  if (length == 0) return std::wstring();
  if (length < MAX_PATH) return std::wstring(small, length);
  std::wstring path(length, L'\0');
  length = GetEnvironmentVariableW(L"QNTRACE_FILE", &path[0], length);
  path.resize(length < path.size() ? length : path.size());
  return path;
}

// Appends one line; a file that cannot be opened loses the line, since the
// caller must not depend on whether tracing works.
bool AppendLine(const std::wstring& line) {
  const std::wstring path = TraceFilePath();
  if (path.empty()) return false;
  // Other processes (a test reading the file, a second host) may share it.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  const std::string bytes = ToUtf8(line + L"\n");
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return true;
}

// No failure of the trace library may reach its caller.
template <typename Body>
void Guarded(Body body) {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace

namespace QNSTD {

void InitTrace() {
  Guarded([] { AppendLine(L"InitTrace"); });
}

void StartTrace(int first, const char* second, int third) {
  Guarded([&] {
    std::wstring text = L"(null)";
    if (second != nullptr) {
      const int length = MultiByteToWideChar(CP_ACP, 0, second, -1, nullptr, 0);
      text.assign(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
      if (length > 0) MultiByteToWideChar(CP_ACP, 0, second, -1, &text[0], length);
      text.resize(text.size() - 1);
      text = Escape(text);
    }
    AppendLine(L"StartTrace\t" + std::to_wstring(first) + L"\t" + text + L"\t" +
               std::to_wstring(third));
  });
}

void StopTrace() {
  Guarded([] { AppendLine(L"StopTrace"); });
}

void DeinitTrace() {
  Guarded([] { AppendLine(L"DeinitTrace"); });
}

void SetTraceObserver(TraceObserver observer) { gObserver = observer; }

void Trace(int level, const wchar_t* module, const wchar_t* format, ...) {
  if (format == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::wstring text;
  try {
    text = FormatWide(format, arguments);
  } catch (...) {
    va_end(arguments);
    return;
  }
  va_end(arguments);
  if (gObserver != nullptr) gObserver(text.c_str());
  try {
    const std::wstring moduleName = module != nullptr ? module : L"";
    if (!AppendLine(L"Trace\t" + std::to_wstring(level) + L"\t" + Escape(moduleName) + L"\t" +
                    Escape(text))) {
      OutputDebugStringW(text.c_str());
    }
  } catch (...) {
  }
}

}  // namespace QNSTD
