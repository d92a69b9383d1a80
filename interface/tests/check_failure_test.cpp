// Quarmel_GetCheckFailure through the DLL: the reason word and the deciding
// file of every way a check fails, and an empty answer after one that passes.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bases_fixture.h"
#include "quarmel.h"

namespace {

std::wstring FailureOf(ToolContext* context) {
  std::wstring failure = L"stale";
  EXPECT_EQ(Quarmel_GetCheckFailure(context, failure), kQuarmelOk);
  return failure;
}

// Holds a file open without sharing, as another process's writer would.
struct Holder {
  HANDLE handle;
  explicit Holder(const std::wstring& path)
      : handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

TEST(CheckFailureTest, EveryFailureNamesItsReasonAndFile) {
  BasesFolder folder;
  folder.WriteSignedBase("good.dat", "good\n");
  const std::string goodText = folder.SignTextOf("good.dat");
  const std::string goodSize = std::to_string(folder.SizeOf("good.dat"));
  const std::string otherText = folder.WriteSignedBase("other.dat", "other\n");
  const std::string tampered = folder.WriteSignedBase("tampered.dat", "tampered\n");
  folder.WriteRaw("tampered.dat", "tampEred\n\r\n; " + tampered + "\xad\xad");
  const std::string tamperedEntry =
      "tampered.dat," + tampered + "," + std::to_string(folder.SizeOf("tampered.dat")) + ",";
  const auto index = [&](const std::string& value) {
    folder.WriteSignedIndex(BasesFolder::IndexText({{"0", value}}));
  };

  struct Case {
    const char* what;
    std::function<void()> prepare;
    int result;
    std::wstring failure;
    const char* held;  // a file another open holds during the check, or null
  };
  const std::wstring indexPath = folder.PathOf("zeq.dnx");
  const std::wstring goodPath = folder.PathOf("good.dat");
  const Case cases[] = {
      {"no index", [] {}, kQuarmelLockFailed, L"index-missing\t" + indexPath, nullptr},
      {"index held by a writer", [&] { index(folder.EntryFor("good.dat")); }, kQuarmelLockFailed,
       L"index-lock\t" + indexPath, "zeq.dnx"},
      {"index changed after signing",
       [&] { folder.WriteRaw("zeq.dnx", BasesFolder::IndexText({{"0", "x,y,1,"}}) + "\r\n"); },
       kQuarmelBadSignature, L"index-signature\t" + indexPath, nullptr},
      {"missing base", [&] { index("missing.dat," + goodText + ",5,"); }, kQuarmelLockFailed,
       L"base-missing\t" + folder.PathOf("missing.dat"), nullptr},
      {"base held by a writer", [&] { index(folder.EntryFor("good.dat")); }, kQuarmelLockFailed,
       L"base-lock\t" + goodPath, "good.dat"},
      {"wrong size", [&] { index("good.dat," + goodText + ",1,"); }, kQuarmelBadSize,
       L"base-size\t" + goodPath, nullptr},
      {"content changed after signing", [&] { index(tamperedEntry); }, kQuarmelBadSignature,
       L"base-signature\t" + folder.PathOf("tampered.dat"), nullptr},
      {"another base's text listed", [&] { index("good.dat," + otherText + "," + goodSize + ","); },
       kQuarmelBadSignature, L"base-text\t" + goodPath, nullptr},
      {"passing check", [&] { index(folder.EntryFor("good.dat")); }, kQuarmelOk, L"", nullptr},
  };
  // One context for all: each check starts from an empty record.
  ScopedContext scoped;
  ASSERT_EQ(scoped.initResult, kQuarmelOk);
  EXPECT_EQ(FailureOf(scoped.context), L"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    int result;
    {
      Holder holder(c.held != nullptr ? folder.PathOf(c.held) : std::wstring());
      result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Utf8(FailureOf(scoped.context)), Utf8(c.failure));
  }
}

TEST(CheckFailureTest, ArgumentAndMemoryFailuresNameNoFile) {
  BasesFolder folder;
  folder.WriteSignedBase("good.dat", "good\n");
  folder.WriteSignedIndex(BasesFolder::IndexText({{"0", folder.EntryFor("good.dat")}}));

  ToolContext* context = nullptr;
  gAllocationLog = AllocationLog();
  gAllocationLog.refuseCall = 2;  // the check's verification buffer
  ASSERT_EQ(Quarmel_Init(&context, CountingAllocate, CountingDeallocate), kQuarmelOk);
  EXPECT_EQ(Quarmel_LockAndCheckContext(context, folder.path()), kQuarmelNoMemory);
  EXPECT_EQ(FailureOf(context), L"no-memory\t");
  EXPECT_EQ(Quarmel_LockAndCheckContext(context, L""), kQuarmelBadArgument);
  EXPECT_EQ(FailureOf(context), L"bad-argument\t");
  EXPECT_EQ(Quarmel_LockAndCheckContext(context, folder.path()), kQuarmelOk);
  EXPECT_EQ(FailureOf(context), L"");
  Quarmel_Done(&context);

  std::wstring untouched = L"untouched";
  EXPECT_EQ(Quarmel_GetCheckFailure(nullptr, untouched), kQuarmelBadArgument);
  EXPECT_EQ(untouched, L"untouched");
}

}  // namespace
