// A long list at the process's limit on open files: the check fails with -3
// and its own word, at the same base whatever the worker count, although
// the workers' locks ahead and their threads reach the limit sooner. The
// limit is the library's stand-in for it (under Wine each held base is a
// descriptor, and the tests share one Wine server whose limit no test may
// exhaust).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bases_check.h"
#include "bases_fixture.h"
#include "quarmel.h"

namespace {

constexpr int kBases = 40;

std::string NameOf(size_t i) { return "base" + std::to_string(i) + ".dat"; }

struct ScopedLimit {
  explicit ScopedLimit(size_t most) { LimitCheckFilesForTest(most); }
  ~ScopedLimit() { LimitCheckFilesForTest(0); }
};

TEST(DescriptorsTest, TheLimitFailsTheSameBaseWithItsOwnWord) {
  BasesFolder folder;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < kBases; ++i) {
    folder.WriteSignedBase(NameOf(i), std::string(100 + i * 7000, static_cast<char>('a' + i % 26)));
    entries.push_back({std::to_string(i), folder.EntryFor(NameOf(i))});
  }
  folder.WriteSignedIndex(BasesFolder::IndexText(entries));
  // Files the check may hold: none, fewer than some counts lock ahead, and
  // more than the list needs.
  for (const int most : {1, 3, 17, kBases + 1}) {
    const ScopedLimit limit(static_cast<size_t>(most));
    const bool fails = most <= kBases;
    for (const uint32_t workers : {1u, 2u, 3u, 5u, 8u, 0u}) {
      SCOPED_TRACE("at most " + std::to_string(most) + ", workers " + std::to_string(workers));
      ScopedContext scoped(workers);
      folder.ClearTrace();
      EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()),
                fails ? kQuarmelLockFailed : kQuarmelOk);
      std::wstring failure;
      ASSERT_EQ(Quarmel_GetCheckFailure(scoped.context, failure), kQuarmelOk);
      if (fails) {
        EXPECT_EQ(Utf8(failure), "base-descriptors\t" + Utf8(folder.PathOf(NameOf(most))));
        EXPECT_EQ(folder.TraceLines(),
                  std::vector<std::string>{folder.TraceFor("lock file failed %s (object exist)\\n",
                                                           NameOf(most))});
      } else {
        EXPECT_EQ(failure, L"");
      }
      for (int i = 0; i < kBases; ++i) {
        std::wstring fullPath;
        EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, Widen(NameOf(i)), fullPath) == kQuarmelOk,
                  !fails || i < most)
            << i;
      }
    }
  }
}

// A long list says how many handles it will hold before the first base is
// locked: a list of missing files shows the notice above the threshold and
// not at it, whatever the worker count, and the check goes on as without it.
TEST(DescriptorsTest, ALongListSaysSoBeforeTheFirstLock) {
  BasesFolder folder;
  folder.WriteSignedBase("model.dat", "content");
  const std::string entry = folder.EntryFor("model.dat");
  const std::string rest = entry.substr(entry.find(','));
  for (const size_t count : {kManyBasesNotice, kManyBasesNotice + 1}) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t i = 0; i < count; ++i) entries.push_back({std::to_string(i), NameOf(i) + rest});
    folder.WriteSignedIndex(BasesFolder::IndexText(entries));
    std::vector<std::string> expected;
    if (count > kManyBasesNotice) {
      expected.push_back(TraceLine("lock many files " + std::to_string(count) + "\\n"));
    }
    expected.push_back(folder.TraceFor("lock file failed %s\\n", NameOf(0)));
    for (const uint32_t workers : {1u, 4u, 0u}) {
      SCOPED_TRACE(std::to_string(count) + " bases, workers " + std::to_string(workers));
      ScopedContext scoped(workers);
      folder.ClearTrace();
      EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelLockFailed);
      EXPECT_EQ(folder.TraceLines(), expected);
    }
  }
}

}  // namespace
