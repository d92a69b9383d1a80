// A cancel from another thread while a base of 512 MiB is being hashed,
// with the library linked in so that the verification library's allocator
// hook times it: the hook runs as the base's verification starts (it takes
// its work area just before the first read chunk) and waits until the other
// thread has cancelled. The check must give up inside the base: finishing it
// would fail the base (-6), since its line signs a small base's content.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "bases_fixture.h"
#include "quarmel.h"
#include "sign.h"
#include "tool_context.h"
#include "win_handles.h"

namespace {

struct CancelTiming {
  ToolContext* context = nullptr;
  ScopedHandle armed;      // set by the progress callback once the first base is done
  ScopedHandle started;    // set by the hook as the large base's verification starts
  ScopedHandle cancelled;  // set by the other thread after Quarmel_Cancel
  LONG triggered = 0;
};
CancelTiming* gTiming = nullptr;

void* CancelOnFirstArmedAllocation(size_t size) {
  if (gTiming != nullptr && WaitForSingleObject(gTiming->armed.Get(), 0) == WAIT_OBJECT_0 &&
      InterlockedExchange(&gTiming->triggered, 1) == 0) {
    SetEvent(gTiming->started.Get());
    WaitForSingleObject(gTiming->cancelled.Get(), INFINITE);
  }
  return std::malloc(size);
}

int __stdcall ArmAfterTheFirstBase(void* user, uint32_t done, uint32_t) {
  if (done == 1) SetEvent(static_cast<CancelTiming*>(user)->armed.Get());
  return 0;
}

DWORD WINAPI CancelWhenStarted(void* argument) {
  CancelTiming& timing = *static_cast<CancelTiming*>(argument);
  WaitForSingleObject(timing.started.Get(), INFINITE);
  Quarmel_Cancel(timing.context);
  SetEvent(timing.cancelled.Get());
  return 0;
}

TEST(CancelTest, FromAnotherThreadStopsInsideALargeBase) {
  BasesFolder folder;
  folder.WriteSignedBase("small.dat", "small base\n");
  folder.WriteSignedBase("after.dat", "after the large one\n");
  // A hole, then a signed base's bytes: its line names the built-in key, so
  // the whole 512 MiB are hashed before the signature is found wrong.
  const std::string tail = ReadWholeFile(folder.PathOf("small.dat"));
  constexpr LONG kHole = 512 << 20;
  {
    ScopedHandle file(CreateFileW(folder.PathOf("large.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.IsValid());
    ASSERT_NE(SetFilePointer(file.Get(), kHole, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr));
  }
  const std::string large = "large.dat," + folder.SignTextOf("small.dat") + "," +
                            std::to_string(static_cast<uint64_t>(kHole) + tail.size()) + ",";
  folder.WriteSignedIndex(BasesFolder::IndexText(
      {{"0", folder.EntryFor("small.dat")}, {"1", large}, {"2", folder.EntryFor("after.dat")}}));

  // On the calling thread: the hook then runs where the large base's hash
  // starts, and nowhere a worker could overtake it.
  ScopedContext scoped(1);
  CancelTiming timing;
  timing.context = scoped.context;
  timing.armed = ScopedHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  timing.started = ScopedHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  timing.cancelled = ScopedHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ASSERT_EQ(Quarmel_SetProgress(scoped.context, ArmAfterTheFirstBase, &timing), kQuarmelOk);
  DWORD id = 0;
  ScopedHandle canceller(CreateThread(nullptr, 0, CancelWhenStarted, &timing, 0, &id));
  ASSERT_TRUE(canceller.IsValid());
  gTiming = &timing;
  scoped.context->allocator = SignAllocator{CancelOnFirstArmedAllocation, nullptr};
  const int result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
  gTiming = nullptr;
  SetEvent(timing.started.Get());  // frees the other thread if the hook never ran
  WaitForSingleObject(canceller.Get(), INFINITE);
  canceller = ScopedHandle();

  EXPECT_EQ(timing.triggered, 1);
  EXPECT_EQ(result, kQuarmelCancelled);
  std::wstring failure;
  EXPECT_EQ(Quarmel_GetCheckFailure(scoped.context, failure), kQuarmelOk);
  EXPECT_EQ(failure, L"cancelled\t");
  for (const char* name : {"small.dat", "large.dat", "after.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsWritable(folder.PathOf(name)));
    std::wstring path;
    EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, Widen(name), path), kQuarmelNotFound);
  }
}

}  // namespace
