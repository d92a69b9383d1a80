// Keep-going through the DLL, on the calling thread and with several
// workers: every failing base is listed and traced, while the result, the
// failure record, the bases kept and the lookups stay those of a check that
// stops at the first failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bases_fixture.h"
#include "quarmel.h"

namespace {

class KeepGoingTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(KeepGoingTest, ListsEveryFailingBaseAndKeepsOnlyWhatPassedFirst) {
  BasesFolder folder;
  const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"};
  for (size_t i = 0; i < names.size(); ++i) {
    folder.WriteSignedBase(names[i], std::string(2000 + 150000 * (i % 2), static_cast<char>('a' + i)));
  }
  std::string tampered = ReadWholeFile(folder.PathOf("d.dat"));
  tampered[3] ^= 1;
  folder.WriteRaw("d.dat", tampered);
  folder.WriteSignedIndex(BasesFolder::IndexText({{"0", folder.EntryFor("a.dat")},
                                                  {"1", "b.dat," + folder.SignTextOf("b.dat") + ",5,"},
                                                  {"2", folder.EntryFor("c.dat")},
                                                  {"3", folder.EntryFor("d.dat")},
                                                  {"4", "gone.dat,x,1,"},
                                                  {"5", folder.EntryFor("e.dat")}}));
  const std::wstring root = folder.path() + L"\\";
  const std::wstring first = L"base-size\t" + root + L"b.dat\n";

  for (const bool keepGoing : {false, true}) {
    SCOPED_TRACE(keepGoing);
    ScopedContext scoped(GetParam());
    ASSERT_EQ(Quarmel_SetKeepGoing(scoped.context, keepGoing ? 1 : 0), kQuarmelOk);
    folder.ClearTrace();
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelBadSize);
    std::wstring failure;
    EXPECT_EQ(Quarmel_GetCheckFailure(scoped.context, failure), kQuarmelOk);
    EXPECT_EQ(failure + L"\n", first);
    std::wstring failures;
    EXPECT_EQ(Quarmel_GetCheckFailures(scoped.context, failures), kQuarmelOk);
    EXPECT_EQ(failures, keepGoing ? first + L"base-signature\t" + root + L"d.dat\n" +
                                        L"base-missing\t" + root + L"gone.dat\n"
                                  : first);
    std::vector<std::string> traces = {
        folder.TraceFor("invalid file size %s\\n", "b.dat")};
    if (keepGoing) {
      traces.push_back(folder.TraceFor("invalid file sign %s\\n", "d.dat"));
      traces.push_back(folder.TraceFor("lock file failed %s\\n", "gone.dat"));
    }
    EXPECT_EQ(folder.TraceLines(), traces);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      std::wstring path;
      const bool kept = name == "a.dat";
      EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, Widen(name), path),
                kept ? kQuarmelOk : kQuarmelNotFound);
      EXPECT_EQ(IsWritable(folder.PathOf(name)), !kept);
    }
  }
  EXPECT_EQ(Quarmel_SetKeepGoing(nullptr, 1), kQuarmelBadArgument);
  std::wstring failures = L"held";
  EXPECT_EQ(Quarmel_GetCheckFailures(nullptr, failures), kQuarmelBadArgument);
  EXPECT_EQ(failures, L"held");
}

INSTANTIATE_TEST_SUITE_P(Workers, KeepGoingTest, ::testing::ValuesIn(WorkerCounts()),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return WorkersName(info.param);
                         });

}  // namespace
