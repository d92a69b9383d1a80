// The context and the bases check when the ordinary heap refuses one
// allocation: every refusal is turned into a result code, no base stays
// locked unless the context holds it, and success means every listed base is
// held (a refusal while an entry is read never skips it). Drives the
// library's code linked in, with this program's operator new refusing the
// n-th allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "bases_check.h"
#include "bases_fixture.h"
#include "file_lookup.h"
#include "tool_context.h"

namespace {

// Allocations left before the refused one; negative: refuse none.
int gAllocationsBeforeRefusal = -1;
bool gRefused = false;

void* Allocate(size_t size) {
  if (gAllocationsBeforeRefusal == 0) {
    gAllocationsBeforeRefusal = -1;
    gRefused = true;
    throw std::bad_alloc();
  }
  if (gAllocationsBeforeRefusal > 0) --gAllocationsBeforeRefusal;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void RefuseAllocation(int afterThisMany) {
  gRefused = false;
  gAllocationsBeforeRefusal = afterThisMany;
}

void RefuseNone() { gAllocationsBeforeRefusal = -1; }

}  // namespace

void* TestAllocate(size_t size) { return Allocate(size); }
void TestRelease(void* block) { std::free(block); }
#include "replaced_new.h"

namespace {

TEST(FaultInjectionTest, InitWithoutMapOrStringGivesMinusTwoAndReleasesTheRecord) {
  BasesFolder folder;
  for (int refused : {0, 1}) {
    SCOPED_TRACE(refused);
    folder.ClearTrace();
    gAllocationLog = AllocationLog();
    gAllocationLog.sizes.reserve(8);  // the counting callback must not allocate
    ToolContext* context = reinterpret_cast<ToolContext*>(0x1234);
    RefuseAllocation(refused);
    const int result = InitToolContext(&context, CountingAllocate, CountingDeallocate);
    RefuseNone();
    ASSERT_TRUE(gRefused);
    EXPECT_EQ(result, kQuarmelNoMemory);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(gAllocationLog.allocations, 1);
    EXPECT_EQ(gAllocationLog.releases, 1);
    EXPECT_EQ(folder.TraceLines(), TraceRun({}));
  }
}

TEST(FaultInjectionTest, EveryRefusalDuringACheckLeavesOnlyHeldBasesLocked) {
  BasesFolder folder;
  const std::string names[] = {"a.dat", "b.dat", "c.dat"};
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& name : names) {
    folder.WriteSignedBase(name, name + " content\n");
    entries.push_back({std::to_string(entries.size()), folder.EntryFor(name)});
  }
  folder.WriteSignedIndex(BasesFolder::IndexText(entries));
  const std::string queueTrace = TraceLine("internal error - place to queue\\n");

  // On the calling thread and with several workers, whose set-up refused
  // leaves the check on the calling thread.
  for (const uint32_t workers : WorkerCounts()) {
    bool sawQueueFailure = false;
    for (int refused = 0;; ++refused) {
      SCOPED_TRACE(std::to_string(refused) + " refused, workers " + std::to_string(workers));
      ToolContext* context = nullptr;
      ASSERT_EQ(InitToolContext(&context, nullptr, nullptr), kQuarmelOk);
      ASSERT_EQ(SetToolContextWorkers(context, workers), kQuarmelOk);
      folder.ClearTrace();
      RefuseAllocation(refused);
      const int result = LockAndCheckContext(context, folder.path());
      RefuseNone();
      const bool refusedOne = gRefused;
      const std::vector<std::string> traces = folder.TraceLines();

      // Success means every listed base was checked and is held.
      if (result == kQuarmelOk) {
        for (const std::string& name : names) {
          std::wstring fullPath;
          EXPECT_EQ(GetFullFileName(context, Widen(name), fullPath), kQuarmelOk) << name;
        }
      }
      if (!refusedOne) {
        EXPECT_EQ(result, kQuarmelOk);
      } else {
        EXPECT_TRUE(result == kQuarmelOk || result == kQuarmelNoMemory ||
                    result == kQuarmelLockFailed)
            << result;
      }
      for (const std::string& trace : traces) {
        if (trace == queueTrace) {
          sawQueueFailure = true;
          EXPECT_EQ(result, kQuarmelLockFailed);
        }
      }
      EXPECT_TRUE(IsWritable(folder.PathOf("zeq.dnx")));
      for (const std::string& name : names) {
        std::wstring fullPath;
        const bool held = GetFullFileName(context, Widen(name), fullPath) == kQuarmelOk;
        EXPECT_NE(held, IsWritable(folder.PathOf(name))) << name;
      }
      DoneToolContext(&context);
      for (const std::string& name : names) EXPECT_TRUE(IsWritable(folder.PathOf(name))) << name;
      if (!refusedOne) break;
    }
    EXPECT_TRUE(sawQueueFailure);
  }
}

}  // namespace
