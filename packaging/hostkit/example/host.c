/* host FOLDER NAME: checks the bases folder FOLDER through quarmelc.dll and
   prints what a host learns: the result code, what decided a failure, the
   release of a passed check and the locked path of the base NAME.
   Exit status: 0 the check passed and NAME is locked, 1 the check failed,
   2 usage or no context, 3 the check passed but NAME is not among the bases. */
#include <stdio.h>
#include <stdlib.h>

#include <quarmelc.h>

/* What decided a failed check: a word, a tab and the deciding file's path;
   empty after a passed check. Asks for the size, then fetches. */
static void PrintFailure(ToolContext* context) {
  unsigned long needed = 0;
  wchar_t* failure = NULL;
  if (QuarmelC_GetFailure(context, NULL, 0, &needed) == QUARMELC_BUFFER_TOO_SMALL &&
      (failure = malloc(needed * sizeof *failure)) != NULL &&
      QuarmelC_GetFailure(context, failure, needed, NULL) == QUARMELC_OK) {
    printf("failure: %ls\n", failure[0] != 0 ? failure : L"none");
  } else {
    printf("failure: (unreadable)\n");
  }
  free(failure);
}

static void PrintRelease(ToolContext* context) {
  unsigned long serialHigh, serialLow, expiresHigh, expiresLow;
  if (QuarmelC_GetRelease(context, &serialHigh, &serialLow, &expiresHigh, &expiresLow) != QUARMELC_OK) {
    printf("release: none (the check did not pass)\n");
    return;
  }
  /* Two 32-bit halves each: printed as the halves, as a C89 host has no
     64-bit integer to add them up in. */
  printf("release: serial %lu:%lu, expires %lu:%lu (FILETIME halves; 0:0 none)\n", serialHigh, serialLow,
         expiresHigh, expiresLow);
}

int main(int argc, char** argv) {
  ToolContext* context = NULL;
  wchar_t folder[1024];
  wchar_t name[256];
  int result;
  int status;
  if (argc != 3 || mbstowcs(folder, argv[1], 1024) >= 1024 || mbstowcs(name, argv[2], 256) >= 256) {
    fprintf(stderr, "usage: host FOLDER NAME\n");
    return 2;
  }
  if (QuarmelC_Init(&context, NULL, NULL) != QUARMELC_OK) return 2;
  result = QuarmelC_LockAndCheck(context, folder);
  printf("check: %d\n", result);
  PrintFailure(context);
  PrintRelease(context);
  status = result == QUARMELC_OK ? 0 : 1;
  if (result == QUARMELC_OK) {
    /* The path stays locked until QuarmelC_Done: read the base through it. */
    unsigned long needed = 0;
    wchar_t* path = NULL;
    int found = QuarmelC_GetFullFileName(context, name, NULL, 0, &needed);
    if (found == QUARMELC_BUFFER_TOO_SMALL && (path = malloc(needed * sizeof *path)) != NULL) {
      found = QuarmelC_GetFullFileName(context, name, path, needed, NULL);
    }
    if (found == QUARMELC_OK) {
      printf("%ls: %ls\n", name, path);
    } else {
      printf("%ls: not found (%d)\n", name, found);
      status = 3;
    }
    free(path);
  }
  QuarmelC_Done(&context);
  return status;
}
