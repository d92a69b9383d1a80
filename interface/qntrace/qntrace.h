// The host product's trace library as this repository builds it for tests and
// for the check program: the five QNSTD functions that quarmel.dll imports
// from qntrace.dll. A host that ships its own qntrace.dll replaces this one;
// the names and argument types below are what quarmel.dll links against.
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
// and the other four calls do nothing.
//
// In the wide format of Trace, %s and %c take a wide string and a wide
// character (as in the Windows runtime's wide printf functions); %hs and %hc
// take narrow ones, %ls and %lc wide ones.
//
// Tests may also watch the Trace texts as they are made: qntrace_observer.h.
#pragma once

#ifdef QNTRACE_BUILDING
#define QNTRACE_API __declspec(dllexport)
#else
#define QNTRACE_API __declspec(dllimport)
#endif

namespace QNSTD {

QNTRACE_API void InitTrace();
QNTRACE_API void StartTrace(int first, const char* second, int third);
QNTRACE_API void StopTrace();
QNTRACE_API void DeinitTrace();
QNTRACE_API void Trace(int level, const wchar_t* module, const wchar_t* format, ...);

}  // namespace QNSTD
