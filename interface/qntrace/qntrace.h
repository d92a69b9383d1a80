// qntrace.dll: the host product's trace library, as quarmel.dll imports it.
// A host ships its own qntrace.dll beside quarmel.dll; this header is the
// whole of what quarmel.dll links against, and the contract of each call.
//
// The interface is C++: quarmel.dll imports the five functions by their
// mangled names of GNU g++ for i686 mingw-w64 (for instance
// _ZN5QNSTD5TraceEiPKwS1_z), all __cdecl. A compatible qntrace.dll is built
// by a compiler that mangles the same way for that target: mingw-w64 g++
// (any threading flavour or C runtime) or clang with
// --target=i686-w64-mingw32. MSVC and clang-cl mangle otherwise, so a DLL of
// theirs must export these names through a .def file of its own. Only ints
// and character pointers cross, so no C++ object or allocator is shared.
//
// What quarmel.dll calls, from the host's thread, one call at a time:
//   - InitTrace and then at once StartTrace(3, nullptr, 6) in each
//     Quarmel_Init that gets past its argument checks;
//   - StopTrace and then at once DeinitTrace in the matching Quarmel_Done,
//     or in that Quarmel_Init when it fails for want of memory;
//   - Trace, only between a start pair and its stop pair, for the failures
//     of a bases check and of a lookup, and once before a check of a long
//     list locks its first base: level 0, module L"Quarmel", a fixed wide
//     format ending in a line feed whose %s takes a wide string (a file's
//     full path, or the long list's count in decimal digits), e.g.
//     L"invalid file size %s\n".
// quarmel.dll reads no result and does not depend on whether tracing works:
// none of the five may throw, fail the process or call back into quarmel.dll.
// The meaning of 3 and 6, and where the lines go, are the trace library's.
//
// The stand-in that this build makes (qntrace.cpp) is also a template for a
// host's own qntrace.dll.
#pragma once

#ifdef QNTRACE_BUILDING
#define QNTRACE_API __declspec(dllexport)
#else
#define QNTRACE_API __declspec(dllimport)
#endif

namespace QNSTD {

// Prepares the library; always followed at once by StartTrace.
QNTRACE_API void InitTrace();
// Starts tracing; quarmel.dll passes 3, a null narrow string and 6.
QNTRACE_API void StartTrace(int first, const char* second, int third);
// Stops tracing; always followed at once by DeinitTrace.
QNTRACE_API void StopTrace();
// Releases what InitTrace prepared.
QNTRACE_API void DeinitTrace();
// One diagnostic: level, module name and a wide printf-like format with its
// arguments (in a wide format %s and %c take a wide string and character, as
// in the Windows runtime's wide printf functions).
QNTRACE_API void Trace(int level, const wchar_t* module, const wchar_t* format, ...);

}  // namespace QNSTD
