/* msvc_host ROOT: a host built the MSVC way (clang for i686-pc-windows-msvc,
   linked by lld-link against quarmelc.lib, without any C runtime). It checks
   ROOT\good with allocation callbacks of its own on the process heap, asks
   for the size of first.dat's path, fetches it and compares it with
   ROOT\good\first.dat. Then it reads the failure of that check (none), the
   built-in key's identifier and the version, and checks ROOT\bad_size, whose
   failure names base-size.

   Exit status 0 when every step held, else the number of the step that did
   not, with a line on standard output. */
#include "quarmelc.h"

/* The few kernel32 declarations it needs, since no SDK headers are at hand. */
typedef void* Handle;
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) wchar_t* __stdcall GetCommandLineW(void);
__declspec(dllimport) Handle __stdcall GetProcessHeap(void);
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) void* __stdcall HeapAlloc(Handle heap, unsigned long flags,
                                                unsigned long size);
__declspec(dllimport) int __stdcall HeapFree(Handle heap, unsigned long flags, void* block);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);

enum { kPathCapacity = 512 };
static const unsigned long kStandardOutput = (unsigned long)-11;

static void* __cdecl HeapAllocate(unsigned long size) {
  return HeapAlloc(GetProcessHeap(), 0, size);
}

static void __cdecl HeapRelease(void* block) { HeapFree(GetProcessHeap(), 0, block); }

static void Fail(unsigned int step, const char* what) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (what[length] != '\0') ++length;
  WriteFile(GetStdHandle(kStandardOutput), what, length, &written, 0);
  ExitProcess(step);
}

/* Copies the command line's next argument (quoted or not) to out; 0 when
   there is none or it does not fit. */
static int NextArgument(const wchar_t** cursor, wchar_t* out, unsigned long capacity) {
  const wchar_t* at = *cursor;
  unsigned long length = 0;
  int quoted = 0;
  while (*at == L' ' || *at == L'\t') ++at;
  if (*at == L'\0') return 0;
  for (; *at != L'\0' && (quoted || (*at != L' ' && *at != L'\t')); ++at) {
    if (*at == L'"') {
      quoted = !quoted;
    } else {
      if (length + 1 >= capacity) return 0;
      out[length++] = *at;
    }
  }
  out[length] = L'\0';
  *cursor = at;
  return 1;
}

static int Append(wchar_t* path, unsigned long capacity, const wchar_t* tail) {
  unsigned long length = 0;
  while (path[length] != L'\0') ++length;
  for (; *tail != L'\0'; ++tail) {
    if (length + 1 >= capacity) return 0;
    path[length++] = *tail;
  }
  path[length] = L'\0';
  return 1;
}

static int SameText(const wchar_t* a, const wchar_t* b) {
  for (; *a != L'\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

/* True when text begins with prefix. */
static int StartsWith(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix != L'\0'; ++text, ++prefix) {
    if (*text != *prefix) return 0;
  }
  return 1;
}

void __stdcall HostStart(void) {
  wchar_t expected[kPathCapacity];
  wchar_t folder[kPathCapacity];
  wchar_t buffer[kPathCapacity];
  const wchar_t* cursor = GetCommandLineW();
  ToolContext* context = 0;
  unsigned long needed = 0;
  unsigned long length = 0;
  unsigned long serialHigh = 0, serialLow = 0, expiresHigh = 0, expiresLow = 0;

  if (!NextArgument(&cursor, folder, kPathCapacity) ||
      !NextArgument(&cursor, folder, kPathCapacity) || !Append(folder, kPathCapacity, L"\\good")) {
    Fail(1, "usage: msvc_host ROOT\n");
  }
  expected[0] = L'\0';
  if (!Append(expected, kPathCapacity, folder) ||
      !Append(expected, kPathCapacity, L"\\first.dat")) {
    Fail(1, "msvc_host: ROOT is too long\n");
  }
  while (expected[length] != L'\0') ++length;

  if (QuarmelC_Init(&context, HeapAllocate, HeapRelease) != QUARMELC_OK || context == 0) {
    Fail(2, "msvc_host: QuarmelC_Init failed\n");
  }
  if (QuarmelC_LockAndCheck(context, folder) != QUARMELC_OK) {
    Fail(3, "msvc_host: the check of ROOT\\good failed\n");
  }
  if (QuarmelC_GetFullFileName(context, L"first.dat", 0, 0, &needed) !=
          QUARMELC_BUFFER_TOO_SMALL ||
      needed != length + 1) {
    Fail(4, "msvc_host: the size query did not give the path's length\n");
  }
  if (QuarmelC_GetFullFileName(context, L"first.dat", buffer, needed, &needed) != QUARMELC_OK ||
      !SameText(buffer, expected)) {
    Fail(5, "msvc_host: the lookup did not give ROOT\\good\\first.dat\n");
  }
  if (QuarmelC_GetFailure(context, buffer, kPathCapacity, &needed) != QUARMELC_OK ||
      buffer[0] != L'\0' || needed != 1) {
    Fail(7, "msvc_host: a passing check left a failure\n");
  }
  if (QuarmelC_GetBuiltinKeyId(context, 0, 0, &needed) != QUARMELC_BUFFER_TOO_SMALL ||
      needed != 23 || QuarmelC_GetBuiltinKeyId(context, buffer, needed, 0) != QUARMELC_OK) {
    Fail(8, "msvc_host: the built-in key's identifier is not 22 characters\n");
  }
  if (QuarmelC_GetVersion() != QUARMEL_VERSION) Fail(9, "msvc_host: another version\n");
  folder[length - 15] = L'\0'; /* ROOT, without "\good\first.dat" */
  if (!Append(folder, kPathCapacity, L"\\release") ||
      QuarmelC_SetMinimumSerial(context, 1, 6) != QUARMELC_OK ||
      QuarmelC_LockAndCheck(context, folder) != QUARMELC_BAD_SIGNATURE ||
      QuarmelC_SetMinimumSerial(context, 1, 5) != QUARMELC_OK ||
      QuarmelC_LockAndCheck(context, folder) != QUARMELC_OK ||
      QuarmelC_GetRelease(context, &serialHigh, &serialLow, &expiresHigh, &expiresLow) !=
          QUARMELC_OK ||
      serialHigh != 1 || serialLow != 5 || expiresHigh != 36590225UL ||
      expiresLow != 4271718400UL) {
    Fail(11, "msvc_host: the release of ROOT\\release is not serial 2^32 + 5 expiring in 2099\n");
  }
  QuarmelC_SetMinimumSerial(context, 0, 0);
  folder[length - 15] = L'\0';
  if (!Append(folder, kPathCapacity, L"\\bad_size") ||
      QuarmelC_LockAndCheck(context, folder) != QUARMELC_BAD_SIZE ||
      QuarmelC_GetFailure(context, buffer, kPathCapacity, 0) != QUARMELC_OK ||
      !StartsWith(buffer, L"base-size\t")) {
    Fail(10, "msvc_host: the failure of ROOT\\bad_size is not base-size\n");
  }
  QuarmelC_Done(&context);
  if (context != 0) Fail(6, "msvc_host: QuarmelC_Done left the context\n");
  Fail(0, "msvc_host: check, lookup, failure, key, version and release passed\n");
}
