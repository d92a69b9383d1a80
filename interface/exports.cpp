// The exports: a thin layer that lets no exception reach the host.
#include <windows.h>

#include <new>

#include "bases_check.h"
#include "builtin_keys.h"
#include "check_failure.h"
#include "file_lookup.h"
#include "key_identifiers.h"
#include "quarmel.h"
#include "tool_context.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

extern "C" {

int __cdecl Quarmel_Init(ToolContext** slot, AllocateCallback allocate,
                         DeallocateCallback deallocate) {
  try {
    return InitToolContext(slot, allocate, deallocate);
  } catch (...) {
    return kQuarmelNoMemory;
  }
}

void __cdecl Quarmel_Done(ToolContext** slot) {
  try {
    DoneToolContext(slot);
  } catch (...) {
  }
}

int __cdecl Quarmel_LockAndCheckContext(ToolContext* context, const std::wstring& basesFolder) {
  try {
    return LockAndCheckContext(context, basesFolder);
  } catch (...) {
    return kQuarmelLockFailed;
  }
}

int __cdecl Quarmel_GetFullFileName(ToolContext* context, const std::wstring& fileName,
                                    std::wstring& fullPath) {
  try {
    return GetFullFileName(context, fileName, fullPath);
  } catch (...) {
    fullPath.clear();
    return kQuarmelNotFound;
  }
}

}  // extern "C"

namespace {

// The failure record as text into out: 0; -1 for a null context, out
// untouched; -2 when the text finds no room, out emptied.
int AnswerFailureText(ToolContext* context, std::wstring (*text)(const ToolContext&),
                      std::wstring& out) {
  if (context == nullptr) return kQuarmelBadArgument;
  try {
    out = text(*context);
    return kQuarmelOk;
  } catch (...) {
    out.clear();
    return kQuarmelNoMemory;
  }
}

}  // namespace

extern "C" {

int __cdecl Quarmel_GetCheckFailure(ToolContext* context, std::wstring& failure) {
  return AnswerFailureText(context, CheckFailureText, failure);
}

int __cdecl Quarmel_GetBuiltinKeyIds(std::wstring& ids) {
  return KeyIdentifiersText(kSignBuiltinKeys, ids);
}

int __cdecl Quarmel_SetWorkers(ToolContext* context, uint32_t workers) {
  return SetToolContextWorkers(context, workers);
}

int __cdecl Quarmel_SetMinimumSerial(ToolContext* context, uint64_t serial) {
  if (context == nullptr) return kQuarmelBadArgument;
  context->minimumSerial = serial;
  return kQuarmelOk;
}

int __cdecl Quarmel_GetRelease(ToolContext* context, uint64_t* serial, uint64_t* expires) {
  if (context == nullptr) return kQuarmelBadArgument;
  const bool passed = context->releasePassed;
  if (serial != nullptr) *serial = passed ? context->release.serial : 0;
  if (expires != nullptr) *expires = passed ? context->release.expires : 0;
  return passed ? kQuarmelOk : kQuarmelNotFound;
}

int __cdecl Quarmel_SetProgress(ToolContext* context, ProgressCallback callback, void* user) {
  return SetToolContextProgress(context, callback, user);
}

int __cdecl Quarmel_Cancel(ToolContext* context) { return CancelToolContext(context); }

int __cdecl Quarmel_SetKeepGoing(ToolContext* context, int keepGoing) {
  if (context == nullptr) return kQuarmelBadArgument;
  context->keepGoing = keepGoing != 0;
  return kQuarmelOk;
}

int __cdecl Quarmel_GetCheckFailures(ToolContext* context, std::wstring& failures) {
  return AnswerFailureText(context, CheckFailuresText, failures);
}

}  // extern "C"
