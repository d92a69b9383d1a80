/* dynamic_host ROOT: a host that loads quarmelc.dll with LoadLibrary and
   finds its functions with GetProcAddress by their plain names, as Delphi,
   Visual Basic and Python's ctypes.windll do. It checks ROOT\good and looks
   up first.dat, then reads that check's failure (none), the built-in key's
   identifier and the version; then checks ROOT\release with the host's
   minimum serial at its serial, 2^32 + 5, and reads its release back.

   Exit status 0 when every step held, 1 otherwise, with a line on standard
   output. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include "quarmelc.h"

typedef int(__stdcall* InitFunction)(ToolContext**, QuarmelC_AllocateCallback,
                                     QuarmelC_DeallocateCallback);
typedef void(__stdcall* DoneFunction)(ToolContext**);
typedef int(__stdcall* CheckFunction)(ToolContext*, const wchar_t*);
typedef int(__stdcall* LookupFunction)(ToolContext*, const wchar_t*, wchar_t*, unsigned long,
                                       unsigned long*);
/* QuarmelC_GetFailure and QuarmelC_GetBuiltinKeyId. */
typedef int(__stdcall* TextFunction)(ToolContext*, wchar_t*, unsigned long, unsigned long*);
typedef unsigned long(__stdcall* VersionFunction)(void);
typedef int(__stdcall* MinimumFunction)(ToolContext*, unsigned long, unsigned long);
typedef int(__stdcall* ReleaseFunction)(ToolContext*, unsigned long*, unsigned long*,
                                        unsigned long*, unsigned long*);

enum { kPathCapacity = 1024 };

/* GetProcAddress's answer as the function type that matches any other. */
typedef void (*AnyFunction)(void);
#define FIND(name) ((AnyFunction)GetProcAddress(module, name))

static int Fail(const char* what) {
  printf("dynamic_host: %s\n", what);
  return 1;
}

int wmain(int argc, wchar_t** argv) {
  wchar_t folder[kPathCapacity];
  wchar_t releaseFolder[kPathCapacity];
  wchar_t expected[kPathCapacity];
  wchar_t buffer[kPathCapacity];
  ToolContext* context = NULL;
  HMODULE module;
  InitFunction init;
  DoneFunction done;
  CheckFunction check;
  LookupFunction lookup;
  TextFunction failure;
  TextFunction keyId;
  VersionFunction version;
  MinimumFunction setMinimum;
  ReleaseFunction getRelease;
  int releaseResult;
  unsigned long serialHigh = 0, serialLow = 0, expiresHigh = 0, expiresLow = 0;
  int checkResult;
  int lookupResult;
  int failureResult;
  int keyResult;
  unsigned long failureLength = 0;
  unsigned long keyLength = 0;
  unsigned long versionNumber;

  if (argc != 2 || _snwprintf(folder, kPathCapacity, L"%ls\\good", argv[1]) < 0 ||
      _snwprintf(expected, kPathCapacity, L"%ls\\first.dat", folder) < 0 ||
      _snwprintf(releaseFolder, kPathCapacity, L"%ls\\release", argv[1]) < 0) {
    return Fail("usage: dynamic_host ROOT");
  }
  module = LoadLibraryW(L"quarmelc.dll");
  if (module == NULL) return Fail("cannot load quarmelc.dll");
  init = (InitFunction)FIND("QuarmelC_Init");
  done = (DoneFunction)FIND("QuarmelC_Done");
  check = (CheckFunction)FIND("QuarmelC_LockAndCheck");
  lookup = (LookupFunction)FIND("QuarmelC_GetFullFileName");
  failure = (TextFunction)FIND("QuarmelC_GetFailure");
  keyId = (TextFunction)FIND("QuarmelC_GetBuiltinKeyId");
  version = (VersionFunction)FIND("QuarmelC_GetVersion");
  setMinimum = (MinimumFunction)FIND("QuarmelC_SetMinimumSerial");
  getRelease = (ReleaseFunction)FIND("QuarmelC_GetRelease");
  if (init == NULL || done == NULL || check == NULL || lookup == NULL || failure == NULL ||
      keyId == NULL || version == NULL || setMinimum == NULL || getRelease == NULL) {
    return Fail("a function is not exported under its plain name");
  }
  if (FIND("QuarmelC_Init@12") != NULL || FIND("_QuarmelC_Init@12") != NULL) {
    return Fail("a decorated name is exported");
  }

  if (init(&context, NULL, NULL) != QUARMELC_OK) return Fail("QuarmelC_Init failed");
  checkResult = check(context, folder);
  lookupResult = lookup(context, L"first.dat", buffer, kPathCapacity, NULL);
  failureResult = failure(context, NULL, 0, &failureLength);
  keyResult = keyId(context, NULL, 0, &keyLength);
  versionNumber = version();
  releaseResult = setMinimum(context, 1, 5) == QUARMELC_OK && check(context, releaseFolder) == QUARMELC_OK
                      ? getRelease(context, &serialHigh, &serialLow, &expiresHigh, &expiresLow)
                      : QUARMELC_BAD_SIGNATURE;
  done(&context);
  FreeLibrary(module);
  if (checkResult != QUARMELC_OK) return Fail("the check of ROOT\\good failed");
  if (lookupResult != QUARMELC_OK || wcscmp(buffer, expected) != 0) {
    return Fail("the lookup did not give ROOT\\good\\first.dat");
  }
  if (failureResult != QUARMELC_BUFFER_TOO_SMALL || failureLength != 1) {
    return Fail("the passing check left a failure");
  }
  if (keyResult != QUARMELC_BUFFER_TOO_SMALL || keyLength != 23) {
    return Fail("the built-in key's identifier is not 22 characters");
  }
  if (versionNumber != QUARMEL_VERSION) return Fail("QuarmelC_GetVersion gave another version");
  if (releaseResult != QUARMELC_OK || serialHigh != 1 || serialLow != 5 ||
      expiresHigh != 36590225UL || expiresLow != 4271718400UL) {
    return Fail("the release of ROOT\\release is not serial 2^32 + 5 expiring in 2099");
  }
  printf("dynamic_host: check, lookup, failure, key, version and release passed\n");
  return 0;
}
