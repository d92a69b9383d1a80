// The exports: a thin layer that lets no exception reach the host.
#include <windows.h>

#include <new>

#include "bases_check.h"
#include "builtin_key_ids.h"
#include "check_failure.h"
#include "file_lookup.h"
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

int __cdecl Quarmel_GetCheckFailure(ToolContext* context, std::wstring& failure) {
  if (context == nullptr) return kQuarmelBadArgument;
  try {
    failure = CheckFailureText(*context);
    return kQuarmelOk;
  } catch (...) {
    failure.clear();
    return kQuarmelNoMemory;
  }
}

int __cdecl Quarmel_GetBuiltinKeyIds(std::wstring& ids) {
  try {
    // The legacy family's identifiers, then a tab and the strong family's
    // when the build has any; within a family a comma would part them.
    std::wstring text;
    for (SignKeyFamily family : {SignLegacyKeys, SignStrongKeys}) {
      std::wstring part;
      char id[kSignIdentifierSize + 1];
      for (int index = 0; SignBuiltinKeyId(family, index, id); ++index) {
        if (!part.empty()) part += L',';
        part.append(id, id + kSignIdentifierSize);  // the identifier alphabet is ASCII
      }
      if (part.empty()) continue;
      if (!text.empty()) text += L'\t';
      text += part;
    }
    ids.swap(text);
    return kQuarmelOk;
  } catch (...) {
    ids.clear();
    return kQuarmelNoMemory;
  }
}

}  // extern "C"
