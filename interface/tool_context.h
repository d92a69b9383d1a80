// The record behind the host's ToolContext pointer, and the start and end of
// a context.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builtin_keys.h"
#include "check_failure.h"
#include "locked_file.h"
#include "quarmel.h"
#include "release_check.h"
#include "release_section.h"
#include "sign.h"

// Entry number of a [Bases] entry and the base file kept locked for it, in
// list order, which is ascending entry number (the keys run 0, 1, 2, ...):
// unlocking and the lookup rely on it.
using LockedFileList = std::vector<std::pair<int32_t, std::unique_ptr<LockedFile>>>;

// Its memory comes from allocate; the list and the string come from the
// ordinary heap and are owned by the record.
struct ToolContext {
  AllocateCallback allocate;
  DeallocateCallback deallocate;
  int32_t status;
  std::unique_ptr<LockedFileList> lockedFiles;
  std::unique_ptr<std::wstring> basesFolder;
  // What decided the last failed check (check_failure.h).
  CheckFailure failure;
  // Threads that verify the bases of a check: 0 chooses by the processors,
  // 1 keeps the check on the calling thread.
  uint32_t workers;
  // The lowest index serial the host accepts, kept from check to check.
  uint64_t minimumSerial;
  // The index's release of the last check, valid only when it passed.
  IndexRelease release;
  bool releasePassed;
  // The host's progress callback (null: none) and the value it gets back.
  ProgressCallback progress = nullptr;
  void* progressUser = nullptr;
  // Raised by Quarmel_Cancel on any thread, or by the progress callback;
  // lowered as each check starts. Workers read it between read chunks.
  std::atomic<int32_t> cancel{0};
  // Set by Quarmel_SetKeepGoing: after the first failing base the check
  // judges the remaining ones too, keeping none, and records their failures
  // in laterFailures (emptied as each check starts).
  bool keepGoing = false;
  std::vector<CheckFailure> laterFailures{};
  // What its checks verify with, read the release's clock from and take the
  // drivers' blocks from: the built-in keys, the system clock and malloc,
  // unless a test gives the record others.
  SignKeySet keys = kSignBuiltinKeys;
  ReleaseClock clock = SystemReleaseClock();
  SignAllocator allocator{nullptr, nullptr};
};

// The drivers' options of a context's checks: its keys and its allocator.
inline SignOptions DriverOptions(const ToolContext& context) {
  return SignOptions{&context.keys, nullptr, 0, 0, &context.allocator};
}

void* __cdecl DefaultAllocate(uint32_t size);
void __cdecl DefaultDeallocate(void* block);

// Quarmel_Init and Quarmel_Done behind the exports.
int InitToolContext(ToolContext** slot, AllocateCallback allocate, DeallocateCallback deallocate);
void DoneToolContext(ToolContext** slot);
// Quarmel_SetWorkers behind the export: 0, or -1 for a null context.
int SetToolContextWorkers(ToolContext* context, uint32_t workers);

// Quarmel_SetProgress and Quarmel_Cancel behind the exports: 0, or -1 for a
// null context.
int SetToolContextProgress(ToolContext* context, ProgressCallback callback, void* user);
int CancelToolContext(ToolContext* context);
// True once the running check has been asked to stop.
bool CheckCancelled(const ToolContext& context);

// Unlocks every held base in ascending entry number and empties the list.
void UnlockAllBases(ToolContext& context);
