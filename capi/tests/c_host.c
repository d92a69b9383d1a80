/* c_host ROOT PROBE: a host written in C that drives quarmelc.dll through
   every result code, on the folders that make_bases wrote under ROOT. PROBE
   is the lock probe, a second Windows process that tries to open, write and
   delete a base while this host holds it.

   Prints one line per failed expectation; exit status 0 when all held,
   1 otherwise, 2 for a bad command line. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "quarmelc.h"

enum { kPathCapacity = 1024 };

static int failures = 0;
static int expectations = 0;

static void Expect(int line, const char* what, int held) {
  ++expectations;
  if (!held) {
    ++failures;
    printf("c_host.c:%d: expected %s\n", line, what);
  }
}
#define EXPECT(condition) Expect(__LINE__, #condition, (condition) != 0)

/* Allocation callbacks that count their calls and the blocks still out,
   and can refuse one call. */
static int allocations = 0;
static int outstanding = 0;
static int refuseAllocation = 0; /* 1-based call to refuse; 0 none */

static void* __cdecl CountingAllocate(unsigned long size) {
  void* block;
  if (++allocations == refuseAllocation) return NULL;
  block = malloc(size);
  if (block != NULL) ++outstanding;
  return block;
}

static void __cdecl CountingRelease(void* block) {
  if (block != NULL) --outstanding;
  free(block);
}

static void ResetAllocations(int refuse) {
  allocations = 0;
  outstanding = 0;
  refuseAllocation = refuse;
}

static const wchar_t* probeProgram;

/* Runs the probe with the operation's arguments on path; its exit code (0 when
   the operation succeeded, 32 for a sharing violation), or -1. */
static long Probe(const wchar_t* arguments, const wchar_t* path) {
  wchar_t commandLine[3 * kPathCapacity];
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  DWORD exitCode = 0;
  if (_snwprintf(commandLine, 3 * kPathCapacity, L"\"%ls\" %ls \"%ls\"", probeProgram, arguments,
                 path) < 0) {
    return -1;
  }
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  if (!CreateProcessW(probeProgram, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                      &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (long)exitCode;
}

/* True when the probe process may read the base but not write or delete it. */
static int HeldForReadersOnly(const wchar_t* path) {
  return Probe(L"open r rwd", path) == 0 && Probe(L"open w rwd", path) == ERROR_SHARING_VIOLATION &&
         Probe(L"delete", path) != 0;
}

static int Writable(const wchar_t* path) { return Probe(L"open w rwd", path) == 0; }

/* folder "\" name, or an empty string when it would not fit. */
static void Join(wchar_t* out, const wchar_t* folder, const wchar_t* name) {
  if (_snwprintf(out, kPathCapacity, L"%ls\\%ls", folder, name) < 0) out[0] = L'\0';
  out[kPathCapacity - 1] = L'\0';
}

static void InitArguments(void) {
  ToolContext* untouched = (ToolContext*)&untouched;
  ToolContext* context = untouched;
  EXPECT(QuarmelC_Init(NULL, NULL, NULL) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_Init(&context, CountingAllocate, NULL) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_Init(&context, NULL, CountingRelease) == QUARMELC_BAD_ARGUMENT);
  EXPECT(context == untouched);

  ResetAllocations(1);
  EXPECT(QuarmelC_Init(&context, CountingAllocate, CountingRelease) == QUARMELC_NO_MEMORY);
  EXPECT(context == NULL);
  EXPECT(allocations == 1 && outstanding == 0);

  QuarmelC_Done(NULL);
  QuarmelC_Done(&context); /* holds null: nothing to do */
  EXPECT(context == NULL);
}

/* "word<TAB>" followed by root\folder\file, or "word<TAB>" alone when file is
   null: what QuarmelC_GetFailure answers. */
static void FailureText(wchar_t* out, const wchar_t* word, const wchar_t* root,
                        const wchar_t* folder, const wchar_t* file) {
  if (file == NULL) {
    _snwprintf(out, kPathCapacity, L"%ls\t", word);
  } else {
    _snwprintf(out, kPathCapacity, L"%ls\t%ls\\%ls\\%ls", word, root, folder, file);
  }
  out[kPathCapacity - 1] = L'\0';
}

/* The text functions beside the lookup: the failure's buffer contract, the
   built-in key's identifier and the version. */
static void FailureAndKeyAndVersion(const wchar_t* root) {
  wchar_t folder[kPathCapacity];
  wchar_t expected[kPathCapacity];
  wchar_t buffer[kPathCapacity];
  unsigned long needed = 0;
  unsigned long length;
  ToolContext* context = NULL;

  Join(folder, root, L"bad_size");
  FailureText(expected, L"base-size", root, L"bad_size", L"second.dat");
  length = (unsigned long)wcslen(expected) + 1;
  EXPECT(QuarmelC_Init(&context, NULL, NULL) == QUARMELC_OK);

  /* Before any check: an empty answer. */
  buffer[0] = L'x';
  EXPECT(QuarmelC_GetFailure(context, buffer, kPathCapacity, &needed) == QUARMELC_OK);
  EXPECT(buffer[0] == L'\0' && needed == 1);

  EXPECT(QuarmelC_LockAndCheck(context, folder) == QUARMELC_BAD_SIZE);
  buffer[0] = L'x';
  needed = 77;
  EXPECT(QuarmelC_GetFailure(NULL, buffer, kPathCapacity, &needed) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_GetFailure(context, NULL, 5, &needed) == QUARMELC_BAD_ARGUMENT);
  EXPECT(buffer[0] == L'x' && needed == 77);
  EXPECT(QuarmelC_GetFailure(context, NULL, 0, &needed) == QUARMELC_BUFFER_TOO_SMALL);
  EXPECT(needed == length);
  EXPECT(QuarmelC_GetFailure(context, buffer, length - 1, &needed) == QUARMELC_BUFFER_TOO_SMALL);
  EXPECT(buffer[0] == L'\0' && needed == length);
  buffer[length] = L'x';
  EXPECT(QuarmelC_GetFailure(context, buffer, length, &needed) == QUARMELC_OK);
  EXPECT(wcscmp(buffer, expected) == 0 && buffer[length] == L'x');

  /* A null folder is refused and recorded like an empty one. */
  EXPECT(QuarmelC_LockAndCheck(context, NULL) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_GetFailure(context, buffer, kPathCapacity, NULL) == QUARMELC_OK);
  EXPECT(wcscmp(buffer, L"bad-argument\t") == 0);

  /* The development key's identifier as its lines carry it: 22 characters. */
  EXPECT(QuarmelC_GetBuiltinKeyId(NULL, buffer, kPathCapacity, &needed) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_GetBuiltinKeyId(context, NULL, 0, &needed) == QUARMELC_BUFFER_TOO_SMALL);
  EXPECT(needed == 23);
  buffer[0] = L'x';
  EXPECT(QuarmelC_GetBuiltinKeyId(context, buffer, 22, NULL) == QUARMELC_BUFFER_TOO_SMALL);
  EXPECT(buffer[0] == L'\0');
  EXPECT(QuarmelC_GetBuiltinKeyId(context, buffer, kPathCapacity, NULL) == QUARMELC_OK);
  EXPECT(wcscmp(buffer, QUARMELC_TEST_KEY_ID) == 0);

  EXPECT(QuarmelC_GetVersion() == QUARMEL_VERSION);
  QuarmelC_Done(&context);
}

/* The good folder: every argument check, the lookup with buffers of every
   size that matters, the locks while held and after Done. */
static void GoodFolder(const wchar_t* root) {
  wchar_t folder[kPathCapacity];
  wchar_t expected[kPathCapacity];
  wchar_t buffer[kPathCapacity];
  unsigned long needed = 0;
  unsigned long length;
  ToolContext* context = NULL;

  Join(folder, root, L"good");
  Join(expected, folder, L"first.dat");
  length = (unsigned long)wcslen(expected) + 1;

  ResetAllocations(0);
  EXPECT(QuarmelC_Init(&context, CountingAllocate, CountingRelease) == QUARMELC_OK);
  EXPECT(QuarmelC_LockAndCheck(NULL, folder) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_LockAndCheck(context, NULL) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_LockAndCheck(context, L"") == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_LockAndCheck(context, folder) == QUARMELC_OK);
  EXPECT(QuarmelC_GetFailure(context, buffer, kPathCapacity, &needed) == QUARMELC_OK);
  EXPECT(buffer[0] == L'\0' && needed == 1);

  /* Bad arguments write nothing. */
  buffer[0] = L'x';
  needed = 77;
  EXPECT(QuarmelC_GetFullFileName(NULL, L"first.dat", buffer, kPathCapacity, &needed) ==
         QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_GetFullFileName(context, NULL, buffer, kPathCapacity, &needed) ==
         QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", NULL, 5, &needed) ==
         QUARMELC_BAD_ARGUMENT);
  EXPECT(buffer[0] == L'x' && needed == 77);

  /* Not found: the buffer is emptied, *needed untouched. */
  EXPECT(QuarmelC_GetFullFileName(context, L"missing.dat", buffer, kPathCapacity, &needed) ==
         QUARMELC_NOT_FOUND);
  EXPECT(buffer[0] == L'\0' && needed == 77);

  /* Size query, then buffers one short and of one character: -10 with the
     length and an empty buffer each time. */
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", NULL, 0, &needed) ==
         QUARMELC_BUFFER_TOO_SMALL);
  EXPECT(needed == length);
  needed = 0;
  buffer[0] = L'x';
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", buffer, length - 1, &needed) ==
         QUARMELC_BUFFER_TOO_SMALL);
  EXPECT(needed == length && buffer[0] == L'\0');
  buffer[0] = L'x';
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", buffer, 1, NULL) ==
         QUARMELC_BUFFER_TOO_SMALL);
  EXPECT(buffer[0] == L'\0');

  /* Exactly large enough, and larger: the path and its zero; nothing beyond. */
  needed = 0;
  buffer[length] = L'x';
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", buffer, length, &needed) == QUARMELC_OK);
  EXPECT(needed == length && wcscmp(buffer, expected) == 0 && buffer[length] == L'x');
  buffer[0] = L'\0';
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", buffer, kPathCapacity, NULL) ==
         QUARMELC_OK);
  EXPECT(wcscmp(buffer, expected) == 0);

  /* Held for readers only until Done; then free, and the record went back
     through the host's callbacks. */
  EXPECT(HeldForReadersOnly(expected));
  QuarmelC_Done(&context);
  EXPECT(context == NULL);
  EXPECT(Writable(expected));
  EXPECT(allocations == 2 && outstanding == 0);
}

/* A failed check keeps what passed before the failure: locked and found,
   on the calling thread and with several workers alike. */
static void BadSizeFolder(const wchar_t* root, unsigned long workers) {
  wchar_t folder[kPathCapacity];
  wchar_t first[kPathCapacity];
  wchar_t second[kPathCapacity];
  wchar_t buffer[kPathCapacity];
  ToolContext* context = NULL;

  Join(folder, root, L"bad_size");
  Join(first, folder, L"first.dat");
  Join(second, folder, L"second.dat");
  EXPECT(QuarmelC_SetWorkers(NULL, workers) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_Init(&context, NULL, NULL) == QUARMELC_OK);
  EXPECT(QuarmelC_SetWorkers(context, workers) == QUARMELC_OK);
  EXPECT(QuarmelC_LockAndCheck(context, folder) == QUARMELC_BAD_SIZE);
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", buffer, kPathCapacity, NULL) ==
         QUARMELC_OK);
  EXPECT(wcscmp(buffer, first) == 0);
  EXPECT(QuarmelC_GetFullFileName(context, L"second.dat", buffer, kPathCapacity, NULL) ==
         QUARMELC_NOT_FOUND);
  EXPECT(HeldForReadersOnly(first));
  EXPECT(Writable(second));
  QuarmelC_Done(&context);
  EXPECT(Writable(first));
}

/* The codes of the other failing checks, each on a fresh context. */
static void FailingChecks(const wchar_t* root) {
  static const struct {
    const wchar_t* folder;
    int refuse; /* allocation call to refuse: 2 is the check's buffer */
    int result;
    const wchar_t* word; /* what QuarmelC_GetFailure names */
    const wchar_t* file; /* the file it names, or null */
  } cases[] = {
      {L"bad_index", 0, QUARMELC_BAD_SIGNATURE, L"index-signature", L"zeq.dnx"},
      {L"no_index", 0, QUARMELC_LOCK_FAILED, L"index-missing", L"zeq.dnx"},
      {L"good", 2, QUARMELC_NO_MEMORY, L"no-memory", NULL},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    wchar_t folder[kPathCapacity];
    wchar_t buffer[kPathCapacity];
    wchar_t expected[kPathCapacity];
    ToolContext* context = NULL;
    int result;
    Join(folder, root, cases[i].folder);
    ResetAllocations(cases[i].refuse);
    EXPECT(QuarmelC_Init(&context, CountingAllocate, CountingRelease) == QUARMELC_OK);
    result = QuarmelC_LockAndCheck(context, folder);
    if (result != cases[i].result) {
      printf("c_host: check of %ls gave %d, expected %d\n", cases[i].folder, result,
             cases[i].result);
    }
    EXPECT(result == cases[i].result);
    FailureText(expected, cases[i].word, root, cases[i].folder, cases[i].file);
    EXPECT(QuarmelC_GetFailure(context, buffer, kPathCapacity, NULL) == QUARMELC_OK);
    if (wcscmp(buffer, expected) != 0) {
      printf("c_host: failure of %ls is \"%ls\"\n", cases[i].folder, buffer);
    }
    EXPECT(wcscmp(buffer, expected) == 0);
    EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", buffer, kPathCapacity, NULL) ==
           QUARMELC_NOT_FOUND);
    QuarmelC_Done(&context);
    EXPECT(outstanding == 0);
  }
}

/* 2099-01-01T00:00:00Z as a FILETIME, the release folder's expiry. */
#define EXPIRES_HIGH 36590225UL
#define EXPIRES_LOW 4271718400UL

/* The host's stored serial against the release folder (serial 2^32 + 5) and
   the good one (no release), and the release a passed check hands back. */
static void Freshness(const wchar_t* root) {
  wchar_t release[kPathCapacity];
  wchar_t good[kPathCapacity];
  wchar_t buffer[kPathCapacity];
  unsigned long serialHigh = 9, serialLow = 9, expiresHigh = 9, expiresLow = 9;
  ToolContext* context = NULL;

  Join(release, root, L"release");
  Join(good, root, L"good");
  EXPECT(QuarmelC_Init(&context, NULL, NULL) == QUARMELC_OK);
  EXPECT(QuarmelC_GetRelease(context, &serialHigh, &serialLow, &expiresHigh, &expiresLow) ==
         QUARMELC_NOT_FOUND);
  EXPECT(serialHigh == 0 && serialLow == 0 && expiresHigh == 0 && expiresLow == 0);

  /* One above the folder's serial: an earlier release, refused. */
  EXPECT(QuarmelC_SetMinimumSerial(context, 1, 6) == QUARMELC_OK);
  EXPECT(QuarmelC_LockAndCheck(context, release) == QUARMELC_BAD_SIGNATURE);
  EXPECT(QuarmelC_GetFailure(context, buffer, kPathCapacity, NULL) == QUARMELC_OK);
  EXPECT(wcsncmp(buffer, L"index-stale\t", 12) == 0);
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", buffer, kPathCapacity, NULL) ==
         QUARMELC_NOT_FOUND);
  EXPECT(QuarmelC_GetRelease(context, &serialHigh, NULL, NULL, NULL) == QUARMELC_NOT_FOUND);

  /* Equal: accepted, and the release handed back in halves. */
  EXPECT(QuarmelC_SetMinimumSerial(context, 1, 5) == QUARMELC_OK);
  EXPECT(QuarmelC_LockAndCheck(context, release) == QUARMELC_OK);
  EXPECT(QuarmelC_GetRelease(context, &serialHigh, &serialLow, &expiresHigh, &expiresLow) ==
         QUARMELC_OK);
  EXPECT(serialHigh == 1 && serialLow == 5);
  EXPECT(expiresHigh == EXPIRES_HIGH && expiresLow == EXPIRES_LOW);

  /* An index without a release, once the host holds a serial. */
  EXPECT(QuarmelC_LockAndCheck(context, good) == QUARMELC_BAD_SIGNATURE);
  EXPECT(QuarmelC_GetFailure(context, buffer, kPathCapacity, NULL) == QUARMELC_OK);
  EXPECT(wcsncmp(buffer, L"index-stale\t", 12) == 0);
  EXPECT(QuarmelC_SetMinimumSerial(context, 0, 0) == QUARMELC_OK);
  EXPECT(QuarmelC_LockAndCheck(context, good) == QUARMELC_OK);
  serialLow = expiresLow = 9;
  EXPECT(QuarmelC_GetRelease(context, NULL, &serialLow, NULL, &expiresLow) == QUARMELC_OK);
  EXPECT(serialLow == 0 && expiresLow == 0);

  EXPECT(QuarmelC_SetMinimumSerial(NULL, 0, 1) == QUARMELC_BAD_ARGUMENT);
  serialLow = 9;
  EXPECT(QuarmelC_GetRelease(NULL, NULL, &serialLow, NULL, NULL) == QUARMELC_BAD_ARGUMENT);
  EXPECT(serialLow == 9);
  QuarmelC_Done(&context);
}

/* Progress through a __stdcall callback of the host's, and cancel: the
   calls counted on the calling thread, then a nonzero answer that cancels
   and leaves nothing locked. */
struct ProgressSeen {
  unsigned long calls;
  unsigned long lastDone;
  unsigned long lastTotal;
  DWORD thread;
  int otherThread;
  unsigned long cancelAt; /* 0: never */
};

static int __stdcall CountProgress(void* user, unsigned long done, unsigned long total) {
  struct ProgressSeen* seen = (struct ProgressSeen*)user;
  ++seen->calls;
  seen->lastDone = done;
  seen->lastTotal = total;
  if (GetCurrentThreadId() != seen->thread) seen->otherThread = 1;
  return seen->cancelAt != 0 && done == seen->cancelAt;
}

static void ProgressAndCancel(const wchar_t* root, unsigned long workers) {
  wchar_t folder[kPathCapacity];
  wchar_t first[kPathCapacity];
  wchar_t buffer[kPathCapacity];
  struct ProgressSeen seen;
  ToolContext* context = NULL;

  Join(folder, root, L"good");
  Join(first, folder, L"first.dat");
  memset(&seen, 0, sizeof seen);
  seen.thread = GetCurrentThreadId();
  EXPECT(QuarmelC_SetProgress(NULL, CountProgress, &seen) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_Cancel(NULL) == QUARMELC_BAD_ARGUMENT);
  EXPECT(QuarmelC_Init(&context, NULL, NULL) == QUARMELC_OK);
  EXPECT(QuarmelC_SetWorkers(context, workers) == QUARMELC_OK);
  EXPECT(QuarmelC_SetProgress(context, CountProgress, &seen) == QUARMELC_OK);
  EXPECT(QuarmelC_LockAndCheck(context, folder) == QUARMELC_OK);
  EXPECT(seen.calls >= 1 && seen.lastDone == seen.lastTotal && seen.calls == seen.lastTotal);
  EXPECT(!seen.otherThread);
  /* The lookup compares names as Windows does. */
  EXPECT(QuarmelC_GetFullFileName(context, L"FIRST.DAT", buffer, kPathCapacity, NULL) ==
         QUARMELC_OK);
  EXPECT(wcscmp(buffer, first) == 0);

  seen.calls = 0;
  seen.cancelAt = 1;
  EXPECT(QuarmelC_LockAndCheck(context, folder) == QUARMELC_CANCELLED);
  EXPECT(seen.calls == 1);
  EXPECT(QuarmelC_GetFailure(context, buffer, kPathCapacity, NULL) == QUARMELC_OK);
  EXPECT(wcscmp(buffer, L"cancelled\t") == 0);
  EXPECT(QuarmelC_GetFullFileName(context, L"first.dat", buffer, kPathCapacity, NULL) ==
         QUARMELC_NOT_FOUND);
  EXPECT(Writable(first));
  QuarmelC_Done(&context);
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || wcslen(argv[1]) > kPathCapacity / 2) {
    printf("usage: c_host ROOT PROBE\n");
    return 2;
  }
  probeProgram = argv[2];
  InitArguments();
  GoodFolder(argv[1]);
  BadSizeFolder(argv[1], 1);
  BadSizeFolder(argv[1], 4);
  FailingChecks(argv[1]);
  FailureAndKeyAndVersion(argv[1]);
  Freshness(argv[1]);
  ProgressAndCancel(argv[1], 1);
  ProgressAndCancel(argv[1], 4);
  printf("c_host: %d of %d expectations held (quarmelc %d)\n", expectations - failures,
         expectations, QUARMEL_VERSION);
  return failures == 0 ? 0 : 1;
}
