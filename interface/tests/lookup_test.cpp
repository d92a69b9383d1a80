// Quarmel_GetFullFileName through the DLL.
#include <gtest/gtest.h>
#include <windows.h>

#include "bases_fixture.h"
#include "quarmel.h"

namespace {

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.WriteSignedBase("Main.DAT", "main\n");
    folder.WriteSignedBase("b\\same.dat", "same in b\n");
    folder.WriteSignedBase("a\\same.dat", "same in a\n");
    // Code page 1252's capital and small e acute, which the check does not
    // lower; and a second name that equals the first but for letter case.
    folder.WriteSignedBase("\xC9t\xE9.dat", "accented\n");
    folder.WriteSignedBase("c\\SAME.DAT", "same in c, in capitals\n");
    const std::string mainEntry = folder.EntryFor("Main.DAT");
    const std::string inB = folder.EntryFor("b\\same.dat");
    const std::string inA = folder.EntryFor("a\\same.dat");
    folder.WriteSignedIndex(BasesFolder::IndexText({{"0", mainEntry},
                                                    {"1", inB},
                                                    {"2", inA},
                                                    {"3", folder.EntryFor("\xC9t\xE9.dat")},
                                                    {"4", folder.EntryFor("c\\SAME.DAT")}}));
  }
  BasesFolder folder;
};

TEST_F(LookupTest, FindsTheFinalComponentWithoutRegardToCase) {
  ASSERT_EQ(GetACP(), 1252u) << "the accented letters are those of code page 1252";
  ScopedContext scoped;
  ASSERT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
  struct Case {
    std::wstring name;
    int result;
    std::wstring path;
  };
  const Case cases[] = {
      {L"main.dat", kQuarmelOk, folder.path() + L"\\main.dat"},
      {L"Main.DAT", kQuarmelOk, folder.path() + L"\\main.dat"},
      {L"MAIN.DAT", kQuarmelOk, folder.path() + L"\\main.dat"},
      {L"\u00e9t\u00e9.dat", kQuarmelOk, folder.path() + L"\\\u00c9t\u00e9.dat"},
      {L"\u00c9T\u00c9.DAT", kQuarmelOk, folder.path() + L"\\\u00c9t\u00e9.dat"},
      {L"et\u00e9.dat", kQuarmelNotFound, L""},
      {L"\u0117t\u00e9.dat", kQuarmelNotFound, L""},  // e with a dot: not in the code page
      {L"main.dat ", kQuarmelNotFound, L""},
      {L"main", kQuarmelNotFound, L""},
      {L"\\main.dat", kQuarmelNotFound, L""},
      {L"b\\same.dat", kQuarmelNotFound, L""},
      {L"b/same.dat", kQuarmelNotFound, L""},
      {L"", kQuarmelNotFound, L""},
      // Three subfolders hold same.dat, one in capitals on disk (listed
      // lowered): the lower entry number wins, whatever the case asked.
      {L"same.dat", kQuarmelOk, folder.path() + L"\\b\\same.dat"},
      {L"SAME.dat", kQuarmelOk, folder.path() + L"\\b\\same.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    folder.ClearTrace();
    std::wstring fullPath = L"held before";
    EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, c.name, fullPath), c.result);
    EXPECT_EQ(fullPath, c.path);
    if (c.result == kQuarmelOk) {
      EXPECT_TRUE(folder.TraceLines().empty());
    } else {
      EXPECT_EQ(folder.TraceLines(),
                (std::vector<std::string>{TraceLine("GetFullPathName failed\\n")}));
    }
  }
}

TEST_F(LookupTest, BeforeAnyCheckNothingIsFound) {
  ScopedContext scoped;
  folder.ClearTrace();
  std::wstring fullPath = L"held before";
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"main.dat", fullPath), kQuarmelNotFound);
  EXPECT_EQ(fullPath, L"");
  EXPECT_EQ(folder.TraceLines(),
            (std::vector<std::string>{TraceLine("GetFullPathName failed\\n")}));
}

TEST_F(LookupTest, NullContextLeavesTheOutputAndTracesNothing) {
  std::wstring fullPath = L"held before";
  EXPECT_EQ(Quarmel_GetFullFileName(nullptr, L"main.dat", fullPath), kQuarmelBadArgument);
  EXPECT_EQ(fullPath, L"held before");
  EXPECT_TRUE(folder.TraceLines().empty());
}

}  // namespace
