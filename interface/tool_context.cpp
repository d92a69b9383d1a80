#include "tool_context.h"

#include <windows.h>

#include <new>

#include "qntrace.h"
#include "sse_probe.h"
#include "system_sse.h"

void* __cdecl DefaultAllocate(uint32_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void __cdecl DefaultDeallocate(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

namespace {

void StopTracing() {
  QNSTD::StopTrace();
  QNSTD::DeinitTrace();
}

}  // namespace

void UnlockAllBases(ToolContext& context) {
  if (context.lockedFiles == nullptr) return;
  for (auto& entry : *context.lockedFiles) UnlockBaseFile(entry.second);
  // The list's room goes back with its files.
  LockedFileList().swap(*context.lockedFiles);
}

int InitToolContext(ToolContext** slot, AllocateCallback allocate, DeallocateCallback deallocate) {
  if ((allocate == nullptr) != (deallocate == nullptr)) return kQuarmelBadArgument;
  if (slot == nullptr) return kQuarmelBadArgument;

  // The verification library picks its SSE bodies at the first check, and
  // only once this probe has seen that the system allows them.
  SetSseProbe(ProbeSseUnderGuard);

  // The host trace library's contract (qntrace.h): it is started with
  // exactly these arguments, whose meaning is its own.
  QNSTD::InitTrace();
  QNSTD::StartTrace(3, nullptr, 6);

  if (allocate == nullptr) {
    allocate = DefaultAllocate;
    deallocate = DefaultDeallocate;
  }
  void* block = allocate(sizeof(ToolContext));
  *slot = static_cast<ToolContext*>(block);
  if (block == nullptr) {
    StopTracing();
    return kQuarmelNoMemory;
  }

  // The list and the string come from the ordinary heap; when it has no room
  // the context is given up as if the record itself had been refused.
  std::unique_ptr<LockedFileList> lockedFiles(new (std::nothrow) LockedFileList());
  std::unique_ptr<std::wstring> basesFolder(new (std::nothrow) std::wstring());
  if (lockedFiles == nullptr || basesFolder == nullptr) {
    deallocate(block);
    *slot = nullptr;
    StopTracing();
    return kQuarmelNoMemory;
  }
  *slot = new (block)
      ToolContext{allocate, deallocate, 0, std::move(lockedFiles), std::move(basesFolder),
                  CheckFailure(), 0, 0, IndexRelease(), false};
  return kQuarmelOk;
}

int SetToolContextWorkers(ToolContext* context, uint32_t workers) {
  if (context == nullptr) return kQuarmelBadArgument;
  context->workers = workers;
  return kQuarmelOk;
}

int SetToolContextProgress(ToolContext* context, ProgressCallback callback, void* user) {
  if (context == nullptr) return kQuarmelBadArgument;
  context->progress = callback;
  context->progressUser = user;
  return kQuarmelOk;
}

int CancelToolContext(ToolContext* context) {
  if (context == nullptr) return kQuarmelBadArgument;
  context->cancel.store(1, std::memory_order_release);
  return kQuarmelOk;
}

bool CheckCancelled(const ToolContext& context) {
  return context.cancel.load(std::memory_order_acquire) != 0;
}

void DoneToolContext(ToolContext** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  ToolContext* context = *slot;
  UnlockAllBases(*context);
  const DeallocateCallback deallocate = context->deallocate;
  // Releases the string and the list, whose files are unlocked already.
  context->~ToolContext();
  deallocate(context);
  *slot = nullptr;
  StopTracing();
}
