// Faults and hostile input through the exports: allocations refused by the
// host's callbacks and by the verification library's hooks, a read callback
// failing inside the index, broken, huge and oddly named bases and indexes,
// files changed by another process while a check runs, and many cycles of
// Init, check and Done. The library's code and the exports' own source are
// linked into this program, so that a context made here takes the drivers'
// blocks from the counting allocator.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bases_check.h"
#include "bases_fixture.h"
#include "builtin_keys.h"
#include "context_values.h"
#include "locked_file.h"
#include "quarmel.h"
#include "sign.h"
#include "test_signer.h"

namespace {

// The verification library's hooks, counting live blocks; they can refuse
// one call and run an action at a given call, while the check is under way.
struct HookLog {
  int calls = 0;
  int live = 0;
  int refuseCall = 0;  // 1-based; 0 refuses none
  int actionCall = 0;  // 1-based; 0 runs none
  std::function<void()> action;
};
HookLog gHooks;

void* HookAllocate(size_t size) {
  ++gHooks.calls;
  if (gHooks.calls == gHooks.actionCall && gHooks.action) {
    // Nothing may escape into the library: a failure is the test's own.
    try {
      gHooks.action();
    } catch (const std::exception& failure) {
      ADD_FAILURE() << "action failed: " << failure.what();
    }
  }
  if (gHooks.calls == gHooks.refuseCall) return nullptr;
  ++gHooks.live;
  return std::malloc(size == 0 ? 1 : size);
}

void HookRelease(void* block) {
  if (block == nullptr) return;
  --gHooks.live;
  std::free(block);
}

const SignAllocator kHookAllocator{HookAllocate, HookRelease};

// The hooks' log for one scope; the contexts made in it allocate through
// kHookAllocator.
struct ScopedHooks {
  explicit ScopedHooks(HookLog log = HookLog()) { gHooks = std::move(log); }
  ~ScopedHooks() { gHooks = HookLog(); }
};

const ContextValues kHooked{nullptr, nullptr, &kHookAllocator};

// The hook call of a check that takes the work record of base i (from 0),
// after the index's line store and work record and one call a base before
// it: the bases are read through the check's one read block.
int WorkRecordCallOfBase(int i) { return 3 + i; }

// Bytes in use in every heap of the process: the runtime's malloc, the
// process heap and the ordinary heap of the library all draw from these.
size_t HeapBytesInUse() {
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  size_t total = 0;
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    }
    HeapUnlock(heap);
  }
  return total;
}

// A sparse file of the given size: the platform leaves the unwritten range
// unallocated, so the disk is not filled. tail, when given, ends the file.
void WriteSparse(const std::wstring& path, uint64_t size, const std::string& tail = std::string()) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size - tail.size());
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  if (!tail.empty()) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &written, nullptr));
  }
  ASSERT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
}

// The bytes the file takes on disk, which for a sparse file are far fewer
// than its size.
uint64_t AllocatedBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return UINT64_MAX;
  FILE_STANDARD_INFO info = {};
  const BOOL ok = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
  CloseHandle(file);
  return ok ? static_cast<uint64_t>(info.AllocationSize.QuadPart) : UINT64_MAX;
}

// The hooks count the calls of one thread, and a change between bases
// needs the bases taken one after the other: these checks run on the
// calling thread (the exports' tables run with workers too).
class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { gCheckWorkers = 1; }
  void TearDown() override { gCheckWorkers = 0; }

  // Writes signed bases and an index that lists them in order.
  void WriteBasesAndIndex(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& name : names) {
      folder.WriteSignedBase(name, "content of " + name + "\n");
      entries.push_back({std::to_string(entries.size()), folder.EntryFor(name)});
    }
    folder.WriteSignedIndex(BasesFolder::IndexText(entries));
  }

  bool Held(ToolContext* context, const std::string& name) {
    std::wstring fullPath;
    return Quarmel_GetFullFileName(context, Widen(name), fullPath) == kQuarmelOk;
  }

  std::string Trace(const std::string& format, const std::string& name) {
    return folder.TraceFor(format, name);
  }

  BasesFolder folder;
};

// Host callbacks serve the record and one buffer; refusing either gives -2
// with nothing locked, and every block handed out comes back.
TEST_F(FaultsTest, HostAllocationRefusedOnEachCall) {
  const std::vector<std::string> names = {"a.dat", "b.dat"};
  WriteBasesAndIndex(names);
  for (int refuse = 1;; ++refuse) {
    SCOPED_TRACE(refuse);
    gAllocationLog = AllocationLog();
    gAllocationLog.refuseCall = refuse;
    ToolContext* context = nullptr;
    const int init = InitContext(&context, CountingAllocate, CountingDeallocate);
    const int check = init == kQuarmelOk ? Quarmel_LockAndCheckContext(context, folder.path()) : init;
    const bool held = context != nullptr && Held(context, "b.dat");
    const bool refused = gAllocationLog.allocations >= refuse;
    for (const std::string& name : names) EXPECT_EQ(IsWritable(folder.PathOf(name)), refused) << name;
    Quarmel_Done(&context);
    EXPECT_EQ(context, nullptr);

    EXPECT_EQ(check, refused ? kQuarmelNoMemory : kQuarmelOk);
    if (check == kQuarmelOk) {
      EXPECT_TRUE(held);
    }
    EXPECT_EQ(init, refuse == 1 ? kQuarmelNoMemory : kQuarmelOk);
    EXPECT_EQ(held, !refused);
    EXPECT_EQ(gAllocationLog.releases, gAllocationLog.allocations - (refused ? 1 : 0));
    EXPECT_TRUE(IsWritable(folder.PathOf("zeq.dnx")));
    for (const std::string& name : names) EXPECT_TRUE(IsWritable(folder.PathOf(name))) << name;
    if (!refused) break;
  }
}

// The hooks serve the index's line store and work record, then each base's
// work record, one call each: a refusal fails the index or
// that base with -6, keeps the bases before it and releases every block. The
// check passes only when every listed base is held.
TEST_F(FaultsTest, VerificationHookRefusedOnEachCall) {
  const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat"};
  WriteBasesAndIndex(names);
  for (int refuse = 1;; ++refuse) {
    SCOPED_TRACE(refuse);
    HookLog log;
    log.refuseCall = refuse;
    ScopedHooks hooks(log);
    ToolContext* context = nullptr;
    ASSERT_EQ(InitContext(&context, nullptr, nullptr), kQuarmelOk);
    GiveContextValues(context, kHooked);
    folder.ClearTrace();
    const int result = Quarmel_LockAndCheckContext(context, folder.path());
    const std::vector<std::string> traces = folder.TraceLines();
    EXPECT_EQ(gHooks.live, 0);
    const bool refused = gHooks.calls >= refuse;
    const bool indexRefused = refused && refuse <= 2;
    const size_t failed =
        !refused ? names.size() : indexRefused ? 0 : static_cast<size_t>(refuse - WorkRecordCallOfBase(0));
    EXPECT_EQ(result, refused ? kQuarmelBadSignature : kQuarmelOk);
    if (indexRefused) {
      EXPECT_EQ(traces, std::vector<std::string>{TraceLine("invalid xmlname sign\\n")});
    } else if (refused) {
      EXPECT_EQ(traces, std::vector<std::string>{Trace("invalid file sign %s\\n", names[failed])});
    }
    if (result == kQuarmelOk) {
      for (const std::string& name : names) EXPECT_TRUE(Held(context, name)) << name;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(Held(context, names[i]), i < failed) << names[i];
      EXPECT_EQ(IsWritable(folder.PathOf(names[i])), i >= failed) << names[i];
    }
    EXPECT_TRUE(IsWritable(folder.PathOf("zeq.dnx")));
    Quarmel_Done(&context);
    for (const std::string& name : names) EXPECT_TRUE(IsWritable(folder.PathOf(name))) << name;
    if (!refused) break;
  }
}

// The index streamed through its lock with a callback that fails after some
// chunks: -1015 at every point, and the work areas go back each time.
TEST_F(FaultsTest, ReadCallbackFailingInsideTheIndex) {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::string value = "base.dat," + std::string(58, 't') + ",100,";
  for (int i = 0; i < 300; ++i) entries.push_back({std::to_string(i), value});
  folder.WriteSignedIndex(BasesFolder::IndexText(entries));

  struct FailingRead {
    LockedFile* file;
    int callsLeft;  // reads passed on before the failure
  };
  auto read = [](void* user, void* buffer, int size) {
    FailingRead* reader = static_cast<FailingRead*>(user);
    if (reader->callsLeft-- == 0) return -1;
    return ReadLockedFile(reader->file, buffer, size);
  };
  std::vector<uint8_t> buffer(4096);
  auto verify = [&](int callsBeforeFailure) {
    std::unique_ptr<LockedFile> index;
    EXPECT_EQ(LockBaseFile(folder.PathOf("zeq.dnx"), index), 0);
    FailingRead reader{index.get(), callsBeforeFailure};
    const int result = SignCheckStream(read, &reader, buffer.data(), 4096, {&kSignBuiltinKeys});
    UnlockBaseFile(index);
    return result;
  };
  ASSERT_EQ(verify(-1), SignOk);

  const size_t before = HeapBytesInUse();
  for (int round = 0; round < 20; ++round) {
    for (int callsBeforeFailure : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE(callsBeforeFailure);
      EXPECT_EQ(verify(callsBeforeFailure), SignStreamError);
    }
  }
  EXPECT_LT(HeapBytesInUse(), before + 16 * 1024);
}

// Indexes that are empty, cut short, changed or signed by another key are
// refused before any entry is read; nothing is left locked.
TEST_F(FaultsTest, BrokenIndexesAreRefused) {
  folder.WriteSignedBase("main.dat", "main base\n");
  const std::string text = BasesFolder::IndexText({{"0", folder.EntryFor("main.dat")}});
  const std::string signedIndex = SignContent(text, {&DevelopmentKey()});
  const TestKey otherKey = MakeTestKey(77);
  std::string changed = signedIndex;
  changed[3] ^= 0x20;
  const std::string otherLine = SignContent("[Bases]\r\n", {&DevelopmentKey()});
  const struct Case {
    const char* name;
    std::string bytes;
    int result;
  } cases[] = {
      {"empty", "", kQuarmelLockFailed},
      {"content without a signature", text, kQuarmelBadSignature},
      {"last byte cut", signedIndex.substr(0, signedIndex.size() - 1), kQuarmelBadSignature},
      {"cut inside the line", signedIndex.substr(0, signedIndex.size() - 30), kQuarmelBadSignature},
      {"a byte after the line", signedIndex + "\n", kQuarmelBadSignature},
      {"content changed", changed, kQuarmelBadSignature},
      {"line of another content", text + otherLine.substr(otherLine.size() - 64), kQuarmelBadSignature},
      {"another key", SignContent(text, {&otherKey}), kQuarmelBadSignature},
      {"zero bytes", std::string(5000, '\0'), kQuarmelBadSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.WriteRaw("zeq.dnx", c.bytes);
    ScopedContext scoped;
    folder.ClearTrace();
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), c.result);
    EXPECT_EQ(folder.TraceLines(),
              std::vector<std::string>{TraceLine(c.result == kQuarmelLockFailed
                                                     ? "lock xmlname failed\\n"
                                                     : "invalid xmlname sign\\n")});
    EXPECT_FALSE(Held(scoped.context, "main.dat"));
    EXPECT_TRUE(IsWritable(folder.PathOf("main.dat")));
    EXPECT_TRUE(IsWritable(folder.PathOf("zeq.dnx")));
  }

  // An index that is a folder.
  DeleteFileW(folder.PathOf("zeq.dnx").c_str());
  ASSERT_TRUE(CreateDirectoryW(folder.PathOf("zeq.dnx").c_str(), nullptr));
  ScopedContext scoped;
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelLockFailed);
}

// Bases broken after signing but listed at their size and with their last
// line's text as they now are: only the signature can refuse them.
TEST_F(FaultsTest, BrokenBasesListedAsTheyAreAreRefused) {
  const std::string good = SignContent("base content\n", {&DevelopmentKey()});
  const TestKey otherKey = MakeTestKey(78);
  const struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut inside its line", good.substr(0, good.size() - 1)},
      {"a byte appended", good + "x"},
      {"its line lost", good.substr(0, good.size() - 64)},
      {"signed by another key only", SignContent("base content\n", {&otherKey})},
      {"a signature line alone", SignContent("", {&DevelopmentKey()})},
      {"line moved to the front", good.substr(good.size() - 64) + good.substr(0, good.size() - 64)},
  };
  folder.WriteSignedBase("first.dat", "first\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.WriteRaw("broken.dat", c.bytes);
    const std::string text = c.bytes.size() >= 60 ? c.bytes.substr(c.bytes.size() - 60, 58) : "x";
    folder.WriteSignedIndex(BasesFolder::IndexText(
        {{"0", folder.EntryFor("first.dat")},
         {"1", "broken.dat," + text + "," + std::to_string(c.bytes.size()) + ","}}));
    ScopedContext scoped;
    folder.ClearTrace();
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelBadSignature);
    EXPECT_EQ(folder.TraceLines(),
              std::vector<std::string>{Trace("invalid file sign %s\\n", "broken.dat")});
    EXPECT_TRUE(Held(scoped.context, "first.dat"));
    EXPECT_FALSE(Held(scoped.context, "broken.dat"));
    EXPECT_TRUE(IsWritable(folder.PathOf("broken.dat")));
  }
}

// Bases of 2 GiB and more are refused by their listed size or at the lock,
// without being read; an index of more than 2 GiB is refused by the
// streaming verifier, whose counts are 32-bit. All files are sparse.
TEST_F(FaultsTest, HugeSparseFilesAreRefused) {
  const std::string line = SignContent("", {&DevelopmentKey()});
  WriteSparse(folder.PathOf("big.dat"), (uint64_t{5} << 29), line);              // 2.5 GiB
  WriteSparse(folder.PathOf("wrapped.dat"), (uint64_t{1} << 32) + 64, line);     // 4 GiB + 64
  folder.WriteSignedBase("main.dat", "main base\n");
  const struct Case {
    const char* name;
    std::string entry;
    int result;
    std::string trace;
  } cases[] = {
      {"listed at its size", "big.dat,x,2684354560,", kQuarmelBadSize, "invalid file size %s\\n"},
      {"listed at its low 32 bits", "big.dat,x,-1610612736,", kQuarmelBadSize, "invalid file size %s\\n"},
      {"beyond 4 GiB", "wrapped.dat," + line.substr(4, 58) + ",64,", kQuarmelLockFailed,
       "lock file failed %s (object exist)\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.WriteSignedIndex(
        BasesFolder::IndexText({{"0", folder.EntryFor("main.dat")}, {"1", c.entry}}));
    ScopedContext scoped;
    folder.ClearTrace();
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), c.result);
    const std::string name = c.entry.substr(0, c.entry.find(','));
    EXPECT_EQ(folder.TraceLines(), std::vector<std::string>{Trace(c.trace, name)});
    EXPECT_TRUE(Held(scoped.context, "main.dat"));
    EXPECT_FALSE(Held(scoped.context, name));
  }

  // An index beyond the index's size limit is refused before it is read.
  WriteSparse(folder.PathOf("zeq.dnx"), (uint64_t{1} << 31) + 64, line);  // 2 GiB + 64
  ScopedContext scoped;
  folder.ClearTrace();
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelLockFailed);
  EXPECT_EQ(folder.TraceLines(), std::vector<std::string>{TraceLine("xmlname too large\\n")});
  EXPECT_GT(AllocatedBytes(folder.PathOf("main.dat")), 0u) << "the measure sees a written file";
  for (const char* name : {"big.dat", "wrapped.dat", "zeq.dnx"}) {
    // What the files take on disk, not the disk's free space, which every
    // other process on the machine moves too.
    EXPECT_LT(AllocatedBytes(folder.PathOf(name)), uint64_t{64} << 20) << name << " is not sparse";
    EXPECT_TRUE(DeleteFileW(folder.PathOf(name).c_str())) << name;
  }
}

// Entries that name what cannot be a base: each fails at the lock, with the
// trace that says whether something of that name exists. A name that leaves
// the folder is verified like any other.
TEST_F(FaultsTest, OddEntryNames) {
  folder.WriteSignedBase("main.dat", "main base\n");
  folder.WriteRaw("sub\\inner.dat", "x");
  const std::string outsideName = "..\\faults-outside-" + std::to_string(GetCurrentProcessId());
  folder.WriteSignedBase(outsideName + ".dat", "outside the folder\n");
  folder.WriteRaw(outsideName + ".bad", std::string("unsigned ") + std::string(70, 'x'));
  const struct Case {
    const char* name;
    std::string entry;
    int result;
    const char* trace;  // the start of the check's one trace
  } cases[] = {
      {"missing file", "missing.dat,x,1,", kQuarmelLockFailed, "lock file failed"},
      {"folder", "sub,x,0,", kQuarmelLockFailed, "lock file failed"},
      {"device name", "lpt1.dat,x,0,", kQuarmelLockFailed, "lock file failed"},
      {"bare device", "con,x,0,", kQuarmelLockFailed, "lock file failed"},
      {"nul in a subfolder", "sub\\nul,x,0,", kQuarmelLockFailed, "lock file failed"},
      {"dot dot, signed", folder.EntryFor(outsideName + ".dat"), kQuarmelOk, nullptr},
      {"dot dot, unsigned", outsideName + ".bad,x," + std::to_string(folder.SizeOf(outsideName + ".bad")) + ",",
       kQuarmelBadSignature, "invalid file sign"},
      {"name longer than a path", std::string(300, 'n') + ".dat,x,1,", kQuarmelLockFailed,
       "lock file failed"},
      {"name filling the value", std::string(3900, 'n') + ",x,1,", kQuarmelLockFailed,
       "lock file failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.WriteSignedIndex(BasesFolder::IndexText(
        {{"0", folder.EntryFor("main.dat")}, {"1", c.entry}, {"2", folder.EntryFor("main.dat")}}));
    ScopedContext scoped;
    folder.ClearTrace();
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), c.result);
    const std::vector<std::string> traces = folder.TraceLines();
    if (c.trace == nullptr) {
      EXPECT_TRUE(traces.empty());
    } else {
      ASSERT_EQ(traces.size(), 1u);
      EXPECT_EQ(traces[0].find(TraceLine(c.trace)), 0u) << traces[0];
    }
    EXPECT_TRUE(Held(scoped.context, "main.dat"));
  }
  for (const char* suffix : {".dat", ".bad"}) {
    EXPECT_TRUE(DeleteFileW(folder.PathOf(outsideName + suffix).c_str()));
  }
}

// An index of 10,000 entries is read whole before any base is checked.
// The first thousand entries name 100 bases ten times each, which gives
// 999 locks (Wine gives a process a few thousand open files, not one per
// entry), and entry 999 lists a wrong size; the entries after it are never
// checked, but a value among them that is no entry fails the check first.
TEST_F(FaultsTest, TenThousandEntries) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    names.push_back("base" + std::to_string(i) + ".dat");
    folder.WriteSignedBase(names.back(), "base number " + std::to_string(i) + "\n");
  }
  for (bool lastParses : {true, false}) {
    SCOPED_TRACE(lastParses ? "every value an entry" : "the last value no entry");
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 10000; ++i) {
      const std::string& name = names[i / 10 % 100];
      entries.push_back({std::to_string(i), folder.EntryFor(name)});
    }
    entries[999].second = "base0.dat," + folder.SignTextOf("base0.dat") + ",1,";
    if (!lastParses) entries[9999].second = "base0.dat," + folder.SignTextOf("base0.dat");
    folder.WriteSignedIndex(BasesFolder::IndexText(entries));

    ToolContext* context = nullptr;
    ASSERT_EQ(InitContext(&context, nullptr, nullptr), kQuarmelOk);
    folder.ClearTrace();
    EXPECT_EQ(Quarmel_LockAndCheckContext(context, folder.path()),
              lastParses ? kQuarmelBadSize : kQuarmelBadSignature);
    // A list that reads says how long it is before its first lock.
    const std::vector<std::string> expected =
        lastParses ? std::vector<std::string>{TraceLine("lock many files 10000\\n"),
                                              Trace("invalid file size %s\\n", "base0.dat")}
                   : std::vector<std::string>{TraceLine("invalid xmlname sign\\n")};
    EXPECT_EQ(folder.TraceLines(), expected);
    EXPECT_EQ(Held(context, "base99.dat"), lastParses);
    EXPECT_EQ(IsWritable(folder.PathOf("base0.dat")), !lastParses);
    Quarmel_Done(&context);
    for (const std::string& name : names) EXPECT_TRUE(IsWritable(folder.PathOf(name))) << name;
  }
}

// Another process deletes or renames the next base, or deletes it for a new
// file to take its place, after the index has been verified and while the
// base before it is being checked, so before that base is locked: the base
// is refused. Once a base is locked, the same
// changes are refused to the other process while the base is verified.
TEST_F(FaultsTest, BaseChangedByAnotherProcessDuringTheCheck) {
  const std::vector<std::string> names = {"a.dat", "b.dat"};
  const std::string target = "b.dat";
  const std::wstring path = folder.PathOf(target);
  const std::wstring spare = folder.PathOf("spare.dat");
  struct Case {
    const char* name;
    std::function<void()> change;
    int result;
    std::string trace;
  };
  const std::vector<Case> cases = {
      {"deleted", [&] { EXPECT_TRUE(ProbeSucceeds("delete", path)); }, kQuarmelLockFailed,
       "lock file failed %s\\n"},
      {"renamed", [&] { EXPECT_TRUE(ProbeSucceeds("rename", path)); }, kQuarmelLockFailed,
       "lock file failed %s\\n"},
      {"replaced by another signed file of the same size",
       [&] {
         EXPECT_TRUE(ProbeSucceeds("delete", path));
         folder.WriteSignedBase(target, "CONTENT OF B.DAT\n");
       },
       kQuarmelBadSignature, "invalid file sign %s\\n"},
      {"content changed under its own signature line",
       [&] {
         const std::string original = ReadWholeFile(path);
         EXPECT_TRUE(ProbeSucceeds("delete", path));
         folder.WriteRaw(target, "CONTENT" + original.substr(7));
       },
       kQuarmelBadSignature, "invalid file sign %s\\n"},
      {"grown", [&] {
         EXPECT_TRUE(ProbeSucceeds("delete", path));
         folder.WriteSignedBase(target, "content of b.dat, and more\n");
       },
       kQuarmelBadSize, "invalid file size %s\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW((path + L".renamed").c_str());
    WriteBasesAndIndex(names);
    HookLog log;
    log.actionCall = WorkRecordCallOfBase(0);  // the index is read, b.dat not yet locked
    log.action = c.change;
    ScopedHooks hooks(log);
    ValuedContext scoped(kHooked);
    folder.ClearTrace();
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), c.result);
    EXPECT_EQ(folder.TraceLines(), std::vector<std::string>{Trace(c.trace, target)});
    EXPECT_TRUE(Held(scoped.context, "a.dat"));
    EXPECT_FALSE(Held(scoped.context, target));
    EXPECT_EQ(gHooks.live, 0);
  }
  DeleteFileW((path + L".renamed").c_str());

  // Locked: b.dat's own work record, the verification of the locked file.
  WriteBasesAndIndex(names);
  bool probed = false;
  HookLog log;
  log.actionCall = WorkRecordCallOfBase(1);
  log.action = [&] {
    probed = true;
    EXPECT_FALSE(ProbeSucceeds("write", path));
    EXPECT_FALSE(ProbeSucceeds("delete", path));
    EXPECT_FALSE(ProbeSucceeds("rename", path));
  };
  ScopedHooks hooks(log);
  ValuedContext scoped(kHooked);
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
  EXPECT_TRUE(probed);
  EXPECT_TRUE(Held(scoped.context, target));
}

// Once a base is locked and before it is verified, another process renames
// the bases folder and a new folder of the old name receives another b.dat
// (under Wine a folder holding open files can be renamed; on NTFS it cannot).
// The check verifies the file it locked, never the one its path now names:
// through the exports, with the swap at b.dat's work record, and through the
// check's own steps, with the swap right after the lock.
TEST_F(FaultsTest, FolderSwappedBetweenLockAndVerification) {
  const std::wstring moved = folder.path() + L".renamed";
  const std::string target = "b.dat";
  const struct Case {
    const char* name;
    bool lockedSigned;  // else the locked b.dat is unsigned and the new one signed
    int result;
  } cases[] = {
      {"locked file signed, new one unsigned", true, kQuarmelOk},
      {"locked file unsigned, new one signed", false, kQuarmelBadSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTree(moved);
    WriteBasesAndIndex({"a.dat", target});
    const std::string signedBytes = ReadWholeFile(folder.PathOf(target));
    const std::wstring signText = Widen(signedBytes.substr(signedBytes.size() - 60, 58));
    std::string unsignedBytes = signedBytes;
    unsignedBytes[0] ^= 0x20;  // same size and last line, content no longer signed
    if (!c.lockedSigned) folder.WriteRaw(target, unsignedBytes);
    const std::string& newBytes = c.lockedSigned ? unsignedBytes : signedBytes;
    const std::string lockedBytes = ReadWholeFile(folder.PathOf(target));
    auto swap = [&] {
      const bool renamed = ProbeSucceeds("rename", folder.path());
      if (renamed) {
        CreateDirectoryW(folder.path().c_str(), nullptr);
        folder.WriteRaw(target, newBytes);
      }
      return renamed;
    };
    auto restore = [&] {
      RemoveTree(folder.path());
      ASSERT_TRUE(MoveFileW(moved.c_str(), folder.path().c_str()));
    };

    bool swapped = false;
    HookLog log;
    log.actionCall = WorkRecordCallOfBase(1);
    log.action = [&] { swapped = swap(); };
    {
      ScopedHooks hooks(log);
      ValuedContext scoped(kHooked);
      folder.ClearTrace();
      const int result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
      ASSERT_TRUE(swapped);
      EXPECT_EQ(result, c.result);
      if (c.result != kQuarmelOk) {
        EXPECT_EQ(folder.TraceLines(),
                  std::vector<std::string>{Trace("invalid file sign %s\\n", target)});
      }
      EXPECT_EQ(Held(scoped.context, target), c.result == kQuarmelOk);
      // What is held is the file in the renamed folder.
      EXPECT_EQ(IsWritable(moved + L"\\" + Widen(target)), c.result != kQuarmelOk);
      EXPECT_TRUE(IsWritable(folder.PathOf(target)));
      EXPECT_EQ(gHooks.live, 0);
    }
    restore();

    folder.WriteRaw(target, lockedBytes);
    std::unique_ptr<LockedFile> file;
    ASSERT_EQ(LockBaseFile(folder.PathOf(target), file), 0);
    ASSERT_TRUE(swap());
    EXPECT_EQ(CheckBaseSignText(*file, signText, {&kSignBuiltinKeys}), c.result);
    UnlockBaseFile(file);
    restore();
  }
}

// A thousand Init, check, lookup and Done cycles, passing and failing: the
// handle slots in use and the heap bytes in use end where they began.
TEST_F(FaultsTest, ThousandCyclesKeepHandlesAndMemoryFlat) {
  WriteBasesAndIndex({"a.dat", "b.dat"});
  gAllocationLog = AllocationLog();
  const std::wstring missing = folder.PathOf("no-such-folder");
  auto cycle = [&](int i) {
    ToolContext* context = nullptr;
    ASSERT_EQ(Quarmel_Init(&context, i % 2 ? CountingAllocate : nullptr,
                           i % 2 ? CountingDeallocate : nullptr),
              kQuarmelOk);
    Quarmel_LockAndCheckContext(context, i % 10 == 9 ? missing : folder.path());
    std::wstring fullPath;
    Quarmel_GetFullFileName(context, L"b.dat", fullPath);
    Quarmel_Done(&context);
  };
  for (int i = 0; i < 20; ++i) cycle(i);  // what the process keeps once is loaded now
  gAllocationLog = AllocationLog();
  gAllocationLog.sizes.reserve(2000);
  const uintptr_t handlesBefore = HighestOfFreshHandles();
  const size_t heapBefore = HeapBytesInUse();
  {
    // The measure sees a leak of 64 bytes a cycle.
    std::vector<void*> blocks;
    blocks.reserve(1000);
    for (int i = 0; i < 1000; ++i) blocks.push_back(std::malloc(64));
    EXPECT_GE(HeapBytesInUse(), heapBefore + 64 * 1000);
    for (void* block : blocks) std::free(block);
  }
  for (int i = 0; i < 1000; ++i) cycle(i);
  EXPECT_EQ(HighestOfFreshHandles(), handlesBefore);
  EXPECT_LT(HeapBytesInUse(), heapBefore + 32 * 1024);
  EXPECT_EQ(gAllocationLog.allocations, gAllocationLog.releases);
  EXPECT_TRUE(IsWritable(folder.PathOf("a.dat")));
}

}  // namespace
