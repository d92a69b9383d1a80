// The check with several workers against the check on the calling thread:
// the same result, traces, held bases and host callbacks, whichever base
// fails; and nothing of the workers outlives the check.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bases_fixture.h"
#include "quarmel.h"

namespace {

constexpr int kBases = 24;  // more than several workers lock ahead at once

std::string NameOf(int i) { return "base" + std::to_string(i) + ".dat"; }

// What a host and another process see of one check.
struct Observed {
  int result;
  std::vector<std::string> traces;
  std::vector<bool> held;          // found by the lookup
  std::vector<bool> writable;      // by this process, right after the check
  std::vector<uint32_t> progress;  // the callback's done counts, in call order
  std::wstring failure;
  bool otherThread = false;        // some callback ran off the calling thread
  uint32_t cancelAt = 0;           // the done count the callback answers 1 to
};

bool operator==(const Observed& a, const Observed& b) {
  return a.result == b.result && a.traces == b.traces && a.held == b.held &&
         a.writable == b.writable && a.progress == b.progress && a.failure == b.failure &&
         a.otherThread == b.otherThread;
}

int __stdcall RecordProgress(void* user, uint32_t done, uint32_t) {
  Observed& seen = *static_cast<Observed*>(user);
  static const DWORD kTestThread = GetCurrentThreadId();
  if (GetCurrentThreadId() != kTestThread) seen.otherThread = true;
  seen.progress.push_back(done);
  return done == seen.cancelAt ? 1 : 0;
}

class WorkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sizes from one read chunk to several, so that the workers overtake
    // each other.
    for (int i = 0; i < kBases; ++i) {
      folder.WriteSignedBase(NameOf(i), std::string(1000 + (i % 5) * 90000, static_cast<char>('a' + i)));
    }
    const std::string tampered = folder.WriteSignedBase("tampered.dat", std::string(150000, 't'));
    std::string bytes = ReadWholeFile(folder.PathOf("tampered.dat"));
    bytes[10] ^= 1;
    folder.WriteRaw("tampered.dat", bytes);
  }

  // The index of the bases in order, with entry position replaced by value.
  void WriteIndexWith(int position, const std::string& value) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < kBases; ++i) {
      entries.push_back({std::to_string(i), i == position ? value : folder.EntryFor(NameOf(i))});
    }
    folder.WriteSignedIndex(BasesFolder::IndexText(entries));
  }

  Observed Check(uint32_t workers, uint32_t cancelAt = 0) {
    Observed seen;
    seen.cancelAt = cancelAt;
    {
      ScopedContext scoped(workers);
      EXPECT_EQ(Quarmel_SetProgress(scoped.context, RecordProgress, &seen), kQuarmelOk);
      folder.ClearTrace();
      seen.result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
      seen.traces = folder.TraceLines();
      EXPECT_EQ(Quarmel_GetCheckFailure(scoped.context, seen.failure), kQuarmelOk);
      for (int i = 0; i < kBases; ++i) {
        std::wstring fullPath;
        seen.held.push_back(Quarmel_GetFullFileName(scoped.context, Widen(NameOf(i)), fullPath) ==
                            kQuarmelOk);
        seen.writable.push_back(IsWritable(folder.PathOf(NameOf(i))));
      }
    }
    for (int i = 0; i < kBases; ++i) EXPECT_TRUE(IsWritable(folder.PathOf(NameOf(i)))) << i;
    return seen;
  }

  BasesFolder folder;
};

TEST_F(WorkersTest, FailingBaseAtTheFirstAMiddleAndTheLastPosition) {
  const std::string text = folder.SignTextOf(NameOf(1));
  const std::string size = std::to_string(folder.SizeOf(NameOf(1)));
  const std::string tampered = "tampered.dat," + folder.SignTextOf("tampered.dat") + "," +
                               std::to_string(folder.SizeOf("tampered.dat")) + ",";
  struct Kind {
    const char* what;
    std::string value;  // in place of the entry
    int result;
    std::string trace;
    std::string file;
  };
  const Kind kinds[] = {
      {"wrong size", NameOf(1) + "," + text + ",7,", kQuarmelBadSize, "invalid file size %s\\n",
       NameOf(1)},
      {"another base's text", NameOf(1) + "," + folder.SignTextOf(NameOf(2)) + "," + size + ",",
       kQuarmelBadSignature, "invalid file sign %s\\n", NameOf(1)},
      {"content changed after signing", tampered, kQuarmelBadSignature, "invalid file sign %s\\n",
       "tampered.dat"},
      {"missing file", "missing.dat," + text + ",5,", kQuarmelLockFailed,
       "lock file failed %s\\n", "missing.dat"},
  };
  for (const int position : {0, kBases / 2, kBases - 1}) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.what) + " at " + std::to_string(position));
      WriteIndexWith(position, kind.value);
      const Observed one = Check(1);
      EXPECT_EQ(one.result, kind.result);
      EXPECT_EQ(one.traces, std::vector<std::string>{folder.TraceFor(kind.trace, kind.file)});
      for (int i = 0; i < kBases; ++i) {
        EXPECT_EQ(one.held[i], i < position) << i;
        EXPECT_EQ(one.writable[i], i >= position) << i;
      }
      EXPECT_TRUE(Check(kSeveralWorkers) == one);
      EXPECT_TRUE(Check(0) == one);
    }
  }
  // And the whole list passing.
  WriteIndexWith(-1, "");
  const Observed one = Check(1);
  EXPECT_EQ(one.result, kQuarmelOk);
  EXPECT_TRUE(Check(kSeveralWorkers) == one);
  EXPECT_TRUE(Check(0) == one);
}

// Every count up to 8 hands bases to the workers through the same ring;
// whichever count, the host sees what the calling thread alone gives, a
// failure in the middle and a cancel from the callback included.
TEST_F(WorkersTest, EveryCountFromOneToEightSeesTheSame) {
  const std::string tampered = "tampered.dat," + folder.SignTextOf("tampered.dat") + "," +
                               std::to_string(folder.SizeOf("tampered.dat")) + ",";
  const struct {
    const char* what;
    int position;  // of the replaced entry; -1 none
    std::string value;
    uint32_t cancelAt;
    int result;
  } cases[] = {
      {"all pass", -1, "", 0, kQuarmelOk},
      {"changed content in the middle", kBases / 2, tampered, 0, kQuarmelBadSignature},
      {"missing file in the middle", kBases / 2, "missing.dat," + folder.SignTextOf(NameOf(1)) + ",5,", 0,
       kQuarmelLockFailed},
      {"cancelled by the callback", -1, "", 5, kQuarmelCancelled},
      {"cancelled at the last base", -1, "", kBases, kQuarmelCancelled},
      {"cancelled before a failure", kBases / 2, tampered, 3, kQuarmelCancelled},
  };
  for (const auto& c : cases) {
    WriteIndexWith(c.position, c.value);
    const Observed one = Check(1, c.cancelAt);
    EXPECT_EQ(one.result, c.result) << c.what;
    EXPECT_FALSE(one.otherThread) << c.what;
    if (c.result == kQuarmelCancelled) {
      EXPECT_EQ(one.progress.back(), c.cancelAt) << c.what;
      for (int i = 0; i < kBases; ++i) EXPECT_FALSE(one.held[i]) << c.what << " " << i;
    }
    for (uint32_t workers = 2; workers <= 8; ++workers) {
      EXPECT_TRUE(Check(workers, c.cancelAt) == one) << c.what << ", workers " << workers;
    }
  }
}

// The host's callbacks, each recorded with the thread that called it.
struct CallbackLog {
  std::vector<uint32_t> sizes;
  int releases = 0;
  int refuseCall = 0;
  bool otherThread = false;
};
CallbackLog gCallbacks;
DWORD gHostThread = 0;

void* __cdecl LoggingAllocate(uint32_t size) {
  if (GetCurrentThreadId() != gHostThread) gCallbacks.otherThread = true;
  gCallbacks.sizes.push_back(size);
  if (static_cast<int>(gCallbacks.sizes.size()) == gCallbacks.refuseCall) return nullptr;
  return HeapAlloc(GetProcessHeap(), 0, size);
}

void __cdecl LoggingDeallocate(void* block) {
  if (GetCurrentThreadId() != gHostThread) gCallbacks.otherThread = true;
  ++gCallbacks.releases;
  HeapFree(GetProcessHeap(), 0, block);
}

TEST_F(WorkersTest, HostCallbacksAreTheSameAndRefusedAlike) {
  WriteIndexWith(-1, "");
  EXPECT_EQ(Quarmel_SetWorkers(nullptr, 2), kQuarmelBadArgument);
  gHostThread = GetCurrentThreadId();
  // Refuse none, the record, the check's buffer.
  for (int refuse : {0, 1, 2}) {
    std::vector<CallbackLog> logs;
    std::vector<int> results;
    for (uint32_t workers : {1u, kSeveralWorkers, 0u}) {
      SCOPED_TRACE(std::to_string(refuse) + " refused, workers " + std::to_string(workers));
      gCallbacks = CallbackLog();
      gCallbacks.sizes.reserve(8);
      gCallbacks.refuseCall = refuse;
      ToolContext* context = nullptr;
      const int init = Quarmel_Init(&context, LoggingAllocate, LoggingDeallocate);
      int result = init;
      if (init == kQuarmelOk) {
        EXPECT_EQ(Quarmel_SetWorkers(context, workers), kQuarmelOk);
        result = Quarmel_LockAndCheckContext(context, folder.path());
        for (int i = 0; i < kBases; ++i) {
          EXPECT_EQ(IsWritable(folder.PathOf(NameOf(i))), refuse != 0) << i;
        }
      }
      Quarmel_Done(&context);
      EXPECT_EQ(result, refuse == 0 ? kQuarmelOk : kQuarmelNoMemory);
      EXPECT_FALSE(gCallbacks.otherThread);
      EXPECT_EQ(gCallbacks.releases,
                static_cast<int>(gCallbacks.sizes.size()) - (refuse != 0 ? 1 : 0));
      logs.push_back(gCallbacks);
      results.push_back(result);
    }
    for (size_t i = 1; i < logs.size(); ++i) {
      EXPECT_EQ(logs[i].sizes, logs[0].sizes);
      EXPECT_EQ(logs[i].releases, logs[0].releases);
    }
  }
}

// The threads end, and their handles and every lock are let go, before the
// check returns; Done leaves nothing of the context.
TEST_F(WorkersTest, NoThreadHandleOrLockOutlivesTheCheck) {
  WriteIndexWith(kBases - 3, NameOf(1) + "," + folder.SignTextOf(NameOf(1)) + ",7,");
  auto cycle = [&] {
    ScopedContext scoped(kSeveralWorkers);
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelBadSize);
    return ThreadsOfThisProcess();
  };
  cycle();  // the first run loads what the process keeps
  const int threadsBefore = ThreadsOfThisProcess();
  ASSERT_GT(threadsBefore, 0);
  const uintptr_t handlesBefore = HighestOfFreshHandles();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(cycle(), threadsBefore);
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  EXPECT_EQ(HighestOfFreshHandles(), handlesBefore);
  for (int i = 0; i < kBases; ++i) EXPECT_TRUE(IsWritable(folder.PathOf(NameOf(i)))) << i;
}

}  // namespace
