// What a second Windows process can do with the bases and the index while a
// context holds them, probed with the file layer's lock probe.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bases_fixture.h"
#include "mapped_bytes.h"
#include "qntrace_observer.h"
#include "quarmel.h"

namespace {

struct Access {
  bool read;
  bool write;
  bool rename;
  bool remove;
};

bool operator==(const Access& a, const Access& b) {
  return a.read == b.read && a.write == b.write && a.rename == b.rename && a.remove == b.remove;
}

std::ostream& operator<<(std::ostream& out, const Access& a) {
  return out << "{read " << a.read << ", write " << a.write << ", rename " << a.rename
             << ", delete " << a.remove << "}";
}

// Probes that change nothing when they are refused; a granted delete or
// rename would, so they come last and only where refusal is expected.
Access ProbeHeld(const std::wstring& path) {
  return {ProbeSucceeds("read", path), ProbeSucceeds("write", path),
          ProbeSucceeds("rename", path), ProbeSucceeds("delete", path)};
}

constexpr Access kHeld = {true, false, false, false};

// Set while a check runs: the probes taken when the check traces a failing
// entry, at which point the index is still locked.
struct MidCheck {
  std::wstring index;
  std::wstring base;
  bool probed = false;
  Access indexAccess{};
  Access baseAccess{};
};
MidCheck* gMidCheck = nullptr;

void ProbeDuringCheck(const wchar_t* text) {
  if (gMidCheck == nullptr || gMidCheck->probed) return;
  if (std::wstring(text).find(L"lock file failed") != 0) return;
  gMidCheck->probed = true;
  gMidCheck->indexAccess = ProbeHeld(gMidCheck->index);
  gMidCheck->baseAccess = ProbeHeld(gMidCheck->base);
}

// Every case on the calling thread and with several workers.
class LockTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { gCheckWorkers = GetParam(); }
  void TearDown() override { gCheckWorkers = 0; }
};

TEST_P(LockTest, BasesAndIndexAdmitOnlyReadersWhileHeld) {
  BasesFolder folder;
  folder.WriteSignedBase("first.dat", "first base\n");
  folder.WriteSignedIndex(BasesFolder::IndexText(
      {{"0", folder.EntryFor("first.dat")}, {"1", "missing.dat,x,1,"}}));

  MidCheck midCheck{folder.PathOf("zeq.dnx"), folder.PathOf("first.dat")};
  gMidCheck = &midCheck;
  QNSTD::SetTraceObserver(ProbeDuringCheck);
  ToolContext* context = nullptr;
  ASSERT_EQ(InitContext(&context, nullptr, nullptr), kQuarmelOk);
  const int result = Quarmel_LockAndCheckContext(context, folder.path());
  QNSTD::SetTraceObserver(nullptr);
  gMidCheck = nullptr;

  EXPECT_EQ(result, kQuarmelLockFailed);
  ASSERT_TRUE(midCheck.probed);
  EXPECT_EQ(midCheck.indexAccess, kHeld);
  EXPECT_EQ(midCheck.baseAccess, kHeld);

  // After the check the index is free; the base that passed before the
  // failed entry stays held until Done.
  EXPECT_TRUE(ProbeSucceeds("write", folder.PathOf("zeq.dnx")));
  EXPECT_EQ(ProbeHeld(folder.PathOf("first.dat")), kHeld);

  Quarmel_Done(&context);
  EXPECT_TRUE(ProbeSucceeds("write", folder.PathOf("first.dat")));
  EXPECT_TRUE(ProbeSucceeds("delete", folder.PathOf("first.dat")));
}

// A base that has passed is held by its open file alone: no view of it stays
// mapped, and the lock and the lookup answer as they do for any held base.
TEST_P(LockTest, HeldBasesKeepNoViewMapped) {
  BasesFolder folder;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "base" + std::to_string(i) + ".dat";
    folder.WriteSignedBase(name, std::string(70000 + i, static_cast<char>('a' + i)));
    entries.push_back({std::to_string(i), folder.EntryFor(name)});
  }
  folder.WriteSignedIndex(BasesFolder::IndexText(entries));

  ToolContext* context = nullptr;
  ASSERT_EQ(InitContext(&context, nullptr, nullptr), kQuarmelOk);
  const size_t mappedBefore = MappedBytes();
  ASSERT_EQ(Quarmel_LockAndCheckContext(context, folder.path()), kQuarmelOk);
  EXPECT_EQ(MappedBytes(), mappedBefore);
  std::wstring fullPath;
  EXPECT_EQ(Quarmel_GetFullFileName(context, L"base3.dat", fullPath), kQuarmelOk);
  EXPECT_EQ(fullPath, folder.PathOf("base3.dat"));
  EXPECT_EQ(ProbeHeld(folder.PathOf("base3.dat")), kHeld);
  Quarmel_Done(&context);
  EXPECT_TRUE(ProbeSucceeds("write", folder.PathOf("base3.dat")));
}

TEST_P(LockTest, ManyCyclesLeaveNoHandleOpen) {
  BasesFolder folder;
  folder.WriteSignedBase("a.dat", "a\n");
  folder.WriteSignedBase("b.dat", std::string(70000, 'b'));
  folder.WriteSignedIndex(
      BasesFolder::IndexText({{"0", folder.EntryFor("a.dat")}, {"1", folder.EntryFor("b.dat")}}));

  auto cycle = [&](const std::wstring& folderPath) {
    ToolContext* context = nullptr;
    ASSERT_EQ(InitContext(&context, nullptr, nullptr), kQuarmelOk);
    Quarmel_LockAndCheckContext(context, folderPath);
    std::wstring fullPath;
    Quarmel_GetFullFileName(context, L"b.dat", fullPath);
    Quarmel_Done(&context);
  };
  cycle(folder.path());  // the first run loads what the process keeps
  const uintptr_t before = HighestOfFreshHandles();
  for (int i = 0; i < 40; ++i) {
    cycle(folder.path());
    cycle(folder.PathOf("no-such-folder"));
  }
  EXPECT_EQ(HighestOfFreshHandles(), before);
  EXPECT_TRUE(DeleteFileW(folder.PathOf("a.dat").c_str()));
  EXPECT_TRUE(DeleteFileW(folder.PathOf("b.dat").c_str()));
  EXPECT_TRUE(DeleteFileW(folder.PathOf("zeq.dnx").c_str()));
}

INSTANTIATE_TEST_SUITE_P(Workers, LockTest, ::testing::ValuesIn(WorkerCounts()),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return WorkersName(info.param);
                         });

}  // namespace
