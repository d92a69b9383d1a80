// Locks that leave the size to the verifying thread decide every base as
// locks that take it at once: the same code, failure record, traces and
// bases held, for each way the size step can fail.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_workers.h"
#include "bases_fixture.h"
#include "quarmel.h"

namespace {

struct ScopedUnsized {
  explicit ScopedUnsized(bool always) { LockUnsizedForTest(always); }
  ~ScopedUnsized() { LockUnsizedForTest(false); }
};

// What a host can see of one check.
struct Seen {
  int result;
  std::wstring failure;
  std::vector<std::string> traces;
  std::vector<bool> held;
};

Seen CheckOnce(BasesFolder& folder, const std::vector<std::string>& names, uint32_t workers) {
  ScopedContext scoped(workers);
  folder.ClearTrace();
  Seen seen{Quarmel_LockAndCheckContext(scoped.context, folder.path()), L"", {}, {}};
  Quarmel_GetCheckFailure(scoped.context, seen.failure);
  seen.traces = folder.TraceLines();
  for (const std::string& name : names) {
    std::wstring path;
    seen.held.push_back(Quarmel_GetFullFileName(scoped.context, Widen(name), path) == kQuarmelOk);
  }
  return seen;
}

TEST(UnsizedLocksTest, TheSizeStepDecidesTheSameOnEveryThread) {
  const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat", "d.dat"};
  struct Case {
    const char* what;
    std::string listedB;  // b.dat's entry
    bool emptyB;          // b.dat is an empty file
    int result;
  };
  BasesFolder folder;
  for (const std::string& name : names) folder.WriteSignedBase(name, name + " content\n");
  const Case cases[] = {
      {"all listed as they are", folder.EntryFor("b.dat"), false, kQuarmelOk},
      {"a listed size that differs", "b.dat," + folder.SignTextOf("b.dat") + ",5,", false,
       kQuarmelBadSize},
      {"an empty file", "b.dat," + folder.SignTextOf("b.dat") + ",0,", true, kQuarmelLockFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.emptyB) folder.WriteRaw("b.dat", "");
    folder.WriteSignedIndex(BasesFolder::IndexText({{"0", folder.EntryFor("a.dat")},
                                                    {"1", c.listedB},
                                                    {"2", folder.EntryFor("c.dat")},
                                                    {"3", folder.EntryFor("d.dat")}}));
    const Seen inTurn = CheckOnce(folder, names, 1);
    EXPECT_EQ(inTurn.result, c.result);
    for (const uint32_t workers : {2u, 4u}) {
      SCOPED_TRACE("workers " + std::to_string(workers));
      const ScopedUnsized unsized(true);
      const Seen later = CheckOnce(folder, names, workers);
      EXPECT_EQ(later.result, inTurn.result);
      EXPECT_EQ(later.failure, inTurn.failure);
      EXPECT_EQ(later.traces, inTurn.traces);
      EXPECT_EQ(later.held, inTurn.held);
    }
    if (c.emptyB) folder.WriteSignedBase("b.dat", "b.dat content\n");
  }
}

}  // namespace
