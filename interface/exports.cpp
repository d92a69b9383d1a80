// The four exports: a thin layer that lets no exception reach the host.
#include <windows.h>

#include <new>

#include "bases_check.h"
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

int __cdecl Quarmel_SetWorkers(ToolContext* context, uint32_t workers) {
  return SetToolContextWorkers(context, workers);
}

}  // extern "C"
