// The host's progress callback and cancel through the DLL, on the calling
// thread alone and with several workers: the calls in list order on the
// calling thread, a cancel from the callback, and what a cancelled check
// leaves: nothing locked, no thread; a cancel from another thread
// (cancel_test.cpp times one to land inside a large base's hash).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bases_fixture.h"
#include "quarmel.h"
#include "win_handles.h"

namespace {

constexpr int kBases = 12;  // more than several workers lock ahead at once

std::string NameOf(int i) { return "base" + std::to_string(i) + ".dat"; }

// What the callback saw, and when it answers nonzero.
struct ProgressLog {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  bool onOtherThread = false;
  DWORD thread = GetCurrentThreadId();
  uint32_t cancelAt = 0;   // basesDone at which to answer nonzero; 0 never
  HANDLE signalAt = nullptr;         // set when basesDone reaches 1
  HANDLE waitAfterSignal = nullptr;  // then waited for, when given
};

int __stdcall RecordProgress(void* user, uint32_t done, uint32_t total) {
  ProgressLog& log = *static_cast<ProgressLog*>(user);
  log.calls.emplace_back(done, total);
  if (GetCurrentThreadId() != log.thread) log.onOtherThread = true;
  if (log.signalAt != nullptr && done == 1) {
    SetEvent(log.signalAt);
    if (log.waitAfterSignal != nullptr) WaitForSingleObject(log.waitAfterSignal, INFINITE);
  }
  return log.cancelAt != 0 && done == log.cancelAt ? 1 : 0;
}

std::vector<std::pair<uint32_t, uint32_t>> CallsUpTo(uint32_t last, uint32_t total) {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  for (uint32_t done = 1; done <= last; ++done) calls.emplace_back(done, total);
  return calls;
}

class ProgressTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    for (int i = 0; i < kBases; ++i) {
      folder.WriteSignedBase(NameOf(i), std::string(1000 + (i % 3) * 120000, static_cast<char>('a' + i)));
    }
  }

  void WriteIndexOf(const std::vector<std::string>& entries) {
    std::vector<std::pair<std::string, std::string>> keyed;
    for (size_t i = 0; i < entries.size(); ++i) keyed.push_back({std::to_string(i), entries[i]});
    folder.WriteSignedIndex(BasesFolder::IndexText(keyed));
  }

  std::vector<std::string> AllEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < kBases; ++i) entries.push_back(folder.EntryFor(NameOf(i)));
    return entries;
  }

  // Every base of the folder may be written by this process again, and the
  // lookup finds none.
  void ExpectNothingHeld(ToolContext* context, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(IsWritable(folder.PathOf(name)));
      std::wstring path;
      EXPECT_EQ(Quarmel_GetFullFileName(context, Widen(name), path), kQuarmelNotFound);
    }
  }

  static std::wstring Failure(ToolContext* context) {
    std::wstring failure;
    EXPECT_EQ(Quarmel_GetCheckFailure(context, failure), kQuarmelOk);
    return failure;
  }

  BasesFolder folder;
};

TEST_P(ProgressTest, CalledOnTheCallingThreadInListOrder) {
  struct Case {
    const char* name;
    int failAt;  // the entry made to fail; -1 none
    int result;
  } const cases[] = {
      {"every base passes", -1, kQuarmelOk},
      {"the seventh fails", 6, kQuarmelBadSize},
      {"the first fails", 0, kQuarmelBadSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> entries = AllEntries();
    if (c.failAt >= 0) entries[c.failAt] = NameOf(c.failAt) + "," + folder.SignTextOf(NameOf(c.failAt)) + ",1,";
    WriteIndexOf(entries);
    ScopedContext scoped(GetParam());
    ProgressLog log;
    ASSERT_EQ(Quarmel_SetProgress(scoped.context, RecordProgress, &log), kQuarmelOk);
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), c.result);
    const uint32_t decided = c.failAt < 0 ? kBases : static_cast<uint32_t>(c.failAt);
    EXPECT_EQ(log.calls, CallsUpTo(decided, kBases));
    EXPECT_FALSE(log.onOtherThread);
  }

  // An empty list is reported once, as done; a null callback is silent.
  WriteIndexOf({});
  ScopedContext scoped(GetParam());
  ProgressLog log;
  ASSERT_EQ(Quarmel_SetProgress(scoped.context, RecordProgress, &log), kQuarmelOk);
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
  EXPECT_EQ(log.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
  ASSERT_EQ(Quarmel_SetProgress(scoped.context, nullptr, &log), kQuarmelOk);
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
  EXPECT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(Quarmel_SetProgress(nullptr, RecordProgress, &log), kQuarmelBadArgument);
  EXPECT_EQ(Quarmel_Cancel(nullptr), kQuarmelBadArgument);
}

TEST_P(ProgressTest, ANonzeroAnswerCancelsAndUnlocksEverything) {
  WriteIndexOf(AllEntries());
  std::vector<std::string> names;
  for (int i = 0; i < kBases; ++i) names.push_back(NameOf(i));
  const int threadsBefore = ThreadsOfThisProcess();
  // In the middle, and at the last report, after every base passed.
  for (const uint32_t cancelAt : {3u, static_cast<uint32_t>(kBases)}) {
    SCOPED_TRACE(cancelAt);
    ScopedContext scoped(GetParam());
    ProgressLog log;
    log.cancelAt = cancelAt;
    ASSERT_EQ(Quarmel_SetProgress(scoped.context, RecordProgress, &log), kQuarmelOk);
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelCancelled);
    EXPECT_EQ(log.calls, CallsUpTo(cancelAt, kBases));
    EXPECT_EQ(Failure(scoped.context), L"cancelled\t");
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
    ExpectNothingHeld(scoped.context, names);
    uint64_t serial = 1;
    EXPECT_EQ(Quarmel_GetRelease(scoped.context, &serial, nullptr), kQuarmelNotFound);

    // A cancel between checks is forgotten as the next check starts.
    log.cancelAt = 0;
    ASSERT_EQ(Quarmel_Cancel(scoped.context), kQuarmelOk);
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
    EXPECT_EQ(Failure(scoped.context), L"");
  }
}

struct CancelArguments {
  ToolContext* context;
  HANDLE start;
  HANDLE cancelled;
};

DWORD WINAPI CancelWhenSignalled(void* argument) {
  const CancelArguments& arguments = *static_cast<CancelArguments*>(argument);
  WaitForSingleObject(arguments.start, INFINITE);
  Quarmel_Cancel(arguments.context);
  SetEvent(arguments.cancelled);
  return 0;
}

// Another thread cancels once the first base is reported (the callback
// waits until it has, so the cancel lands while the workers verify ahead):
// the check ends cancelled with every base unlocked and every worker ended.
TEST_P(ProgressTest, CancelFromAnotherThreadUnlocksEverything) {
  WriteIndexOf(AllEntries());
  std::vector<std::string> names;
  for (int i = 0; i < kBases; ++i) names.push_back(NameOf(i));
  const int threadsBefore = ThreadsOfThisProcess();

  ScopedContext scoped(GetParam());
  ScopedHandle start(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ScopedHandle cancelled(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ProgressLog log;
  log.signalAt = start.Get();
  log.waitAfterSignal = cancelled.Get();
  ASSERT_EQ(Quarmel_SetProgress(scoped.context, RecordProgress, &log), kQuarmelOk);
  CancelArguments arguments{scoped.context, start.Get(), cancelled.Get()};
  DWORD id = 0;
  ScopedHandle canceller(CreateThread(nullptr, 0, CancelWhenSignalled, &arguments, 0, &id));
  ASSERT_TRUE(canceller.IsValid());
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelCancelled);
  WaitForSingleObject(canceller.Get(), INFINITE);
  canceller = ScopedHandle();
  EXPECT_EQ(log.calls, CallsUpTo(1, kBases));
  EXPECT_EQ(Failure(scoped.context), L"cancelled\t");
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  ExpectNothingHeld(scoped.context, names);
}

INSTANTIATE_TEST_SUITE_P(Workers, ProgressTest, ::testing::ValuesIn(WorkerCounts()),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return WorkersName(info.param);
                         });

}  // namespace
