// The index's release through the exports: an expired index, one older than
// the host's minimum, a malformed or (with a strong key) missing section, all
// refused as a bad index signature before any base is locked; the release of
// a passed check for the host to keep. Each context reads a fixed clock.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bases_fixture.h"
#include "context_values.h"
#include "quarmel.h"
#include "release_check.h"
#include "test_key_set.h"

namespace {

constexpr uint64_t kSecond = 10000000;
constexpr uint64_t k2027June30 = 134587872000000000;  // 2027-06-30T00:00:00Z
constexpr uint64_t k2099 = 157153824000000000;        // 2099-01-01T00:00:00Z, the fixtures'

// A clock that reads fileTime, for a context.
struct FixedClock {
  explicit FixedClock(uint64_t at) : fileTime(at), clock{Read, &fileTime} {}
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
  static uint64_t Read(const void* state) { return *static_cast<const uint64_t*>(state); }
  uint64_t fileTime;
  ReleaseClock clock;
};

std::string ReadFixture(const std::string& name) {
  return ReadFixtureFile(QUARMEL_STRONG_FIXTURES, name);
}

// What one check on a fresh context gave, and what the host reads after it.
struct Outcome {
  int result;
  std::vector<std::string> traces;
  std::string failureWord;
  std::string failurePath;
  bool baseLocked;
  int releaseResult;
  uint64_t serial, expires;
};

Outcome CheckWithMinimum(BasesFolder& folder, uint64_t minimum, const ContextValues& values) {
  ValuedContext scoped(values);
  EXPECT_EQ(scoped.initResult, kQuarmelOk);
  EXPECT_EQ(Quarmel_SetMinimumSerial(scoped.context, minimum), kQuarmelOk);
  folder.ClearTrace();
  Outcome outcome{};
  outcome.result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
  outcome.traces = folder.TraceLines();
  std::wstring failure;
  EXPECT_EQ(Quarmel_GetCheckFailure(scoped.context, failure), kQuarmelOk);
  const size_t tab = failure.find(L'\t');
  outcome.failureWord = Utf8(failure.substr(0, tab));
  if (tab != std::wstring::npos) outcome.failurePath = Utf8(failure.substr(tab + 1));
  std::wstring path;
  outcome.baseLocked = Quarmel_GetFullFileName(scoped.context, L"main.dat", path) == kQuarmelOk;
  outcome.serial = outcome.expires = 12345;
  outcome.releaseResult = Quarmel_GetRelease(scoped.context, &outcome.serial, &outcome.expires);
  return outcome;
}

struct Case {
  const char* rule;
  std::string section;  // appended to the [Bases] text
  uint64_t minimum;
  uint64_t clock;
  const char* trace;  // nullptr: the check passes
  const char* word;
  uint64_t serial, expires;  // of a passed check
};

uint64_t SystemNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// A host's context verifies with the built-in keys, reads the system clock
// and takes the drivers' blocks from malloc.
TEST(IndexRelease, AFreshContextCarriesTheBuiltinKeysAndTheSystemClock) {
  ScopedContext scoped;
  ASSERT_EQ(scoped.initResult, kQuarmelOk);
  const ToolContext& context = *scoped.context;
  EXPECT_EQ(context.keys.legacy, kSignBuiltinKeys.legacy);
  EXPECT_EQ(context.keys.legacyCount, kSignBuiltinKeys.legacyCount);
  EXPECT_EQ(context.keys.strong, kSignBuiltinKeys.strong);
  EXPECT_EQ(context.keys.strongCount, kSignBuiltinKeys.strongCount);
  const uint64_t before = SystemNow();
  const uint64_t read = context.clock.now(context.clock.state);
  EXPECT_GE(read, before);
  EXPECT_LE(read, SystemNow());
  EXPECT_EQ(context.allocator.allocate, nullptr);
  EXPECT_EQ(context.allocator.release, nullptr);
}

TEST(IndexRelease, RefusedAsBadIndexSignatureBeforeAnyBaseIsLocked) {
  const std::string expires = "\r\nExpires=2027-06-30T00:00:00Z";
  const Case cases[] = {
      {"no section", "", 0, k2027June30, nullptr, "", 0, 0},
      {"no section, a minimum set", "", 1, k2027June30, "xmlname stale\\n", "index-stale", 0, 0},
      {"serial equal to the minimum", "[Release]\r\nSerial=5", 5, k2027June30, nullptr, "", 5, 0},
      {"serial above the minimum", "[Release]\r\nSerial=6", 5, k2027June30, nullptr, "", 6, 0},
      {"serial below the minimum", "[Release]\r\nSerial=4", 5, k2027June30, "xmlname stale\\n",
       "index-stale", 0, 0},
      {"largest serial", "[Release]\r\nSerial=18446744073709551615", UINT64_MAX, k2027June30,
       nullptr, "", UINT64_MAX, 0},
      {"a second before expiry", "[Release]\r\nSerial=5" + expires, 0, k2027June30 - kSecond,
       nullptr, "", 5, k2027June30},
      {"at expiry", "[Release]\r\nSerial=5" + expires, 0, k2027June30, "xmlname expired\\n",
       "index-expired", 0, 0},
      {"years past expiry", "[Release]\r\nSerial=5" + expires, 0, k2099, "xmlname expired\\n",
       "index-expired", 0, 0},
      {"expired and stale: expiry decides", "[Release]\r\nSerial=4" + expires, 5, k2099,
       "xmlname expired\\n", "index-expired", 0, 0},
      {"malformed serial", "[Release]\r\nSerial=05", 0, k2027June30,
       "invalid xmlname release\\n", "index-release", 0, 0},
      {"malformed expiry", "[Release]\r\nSerial=5\r\nExpires=2027-06-30", 0, k2027June30,
       "invalid xmlname release\\n", "index-release", 0, 0},
      {"second section", "[Release]\r\nSerial=5\r\n[release]\r\nSerial=9", 0, k2027June30,
       "invalid xmlname release\\n", "index-release", 0, 0},
      // A section between would end [Bases]: the entry after it is not read.
      {"a later [Bases] is not read", "[Release]\r\nSerial=5\r\n[Bases]\r\n1=gone.dat,t,1,",
       0, k2027June30, nullptr, "", 5, 0},
  };
  BasesFolder folder;
  folder.WriteSignedBase("main.dat", "main base\r\n");
  for (const Case& c : cases) {
    const FixedClock clock(c.clock);
    folder.WriteSignedIndex(BasesFolder::IndexText({{"0", folder.EntryFor("main.dat")}}) +
                            c.section);
    const Outcome outcome = CheckWithMinimum(folder, c.minimum, {nullptr, &clock.clock});
    if (c.trace == nullptr) {
      EXPECT_EQ(outcome.result, kQuarmelOk) << c.rule;
      EXPECT_EQ(outcome.traces, std::vector<std::string>{}) << c.rule;
      EXPECT_TRUE(outcome.baseLocked) << c.rule;
      EXPECT_EQ(outcome.releaseResult, kQuarmelOk) << c.rule;
    } else {
      EXPECT_EQ(outcome.result, kQuarmelBadSignature) << c.rule;
      EXPECT_EQ(outcome.traces, std::vector<std::string>{TraceLine(c.trace)}) << c.rule;
      EXPECT_FALSE(outcome.baseLocked) << c.rule;
      EXPECT_EQ(outcome.failurePath, Utf8(folder.PathOf("zeq.dnx"))) << c.rule;
      EXPECT_EQ(outcome.releaseResult, kQuarmelNotFound) << c.rule;
    }
    EXPECT_EQ(outcome.failureWord, c.word) << c.rule;
    EXPECT_EQ(outcome.serial, c.serial) << c.rule;
    EXPECT_EQ(outcome.expires, c.expires) << c.rule;
  }
}

// The release belongs to the last check: a failed one, even one refused
// before the index is read, leaves nothing for the host to keep. The minimum
// stays from check to check.
TEST(IndexRelease, ReleaseOfTheLastCheckOnly) {
  const FixedClock clock(k2027June30);
  BasesFolder folder;
  folder.WriteSignedBase("main.dat", "main base\r\n");
  folder.WriteSignedIndex(BasesFolder::IndexText({{"0", folder.EntryFor("main.dat")}}) +
                          "[Release]\r\nSerial=9");
  ValuedContext scoped(ContextValues{nullptr, &clock.clock});
  uint64_t serial = 1, expires = 1;
  EXPECT_EQ(Quarmel_GetRelease(scoped.context, &serial, &expires), kQuarmelNotFound);
  EXPECT_EQ(serial, 0u);
  EXPECT_EQ(Quarmel_GetRelease(scoped.context, nullptr, nullptr), kQuarmelNotFound);
  ASSERT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
  EXPECT_EQ(Quarmel_GetRelease(scoped.context, &serial, nullptr), kQuarmelOk);
  EXPECT_EQ(serial, 9u);

  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, L""), kQuarmelBadArgument);
  EXPECT_EQ(Quarmel_GetRelease(scoped.context, &serial, &expires), kQuarmelNotFound);
  EXPECT_EQ(serial, 0u);

  ASSERT_EQ(Quarmel_SetMinimumSerial(scoped.context, 10), kQuarmelOk);
  ASSERT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelBadSignature);
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelBadSignature);
  ASSERT_EQ(Quarmel_SetMinimumSerial(scoped.context, 9), kQuarmelOk);
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);

  serial = 1;
  EXPECT_EQ(Quarmel_SetMinimumSerial(nullptr, 1), kQuarmelBadArgument);
  EXPECT_EQ(Quarmel_GetRelease(nullptr, &serial, &expires), kQuarmelBadArgument);
  EXPECT_EQ(serial, 1u);
}

// With the development strong key in the context's keys the section is required; the
// fixtures are signed with both keys, their indexes naming serial 7 and an
// expiry in 2099.
TEST(IndexRelease, StrongKeysRequireTheSection) {
  const TestKeySet strong = StrongKeySet();
  const struct {
    const char* fixture;
    uint64_t minimum;
    uint64_t clock;
    const char* trace;
    const char* word;
  } cases[] = {
      {"bases", 7, k2027June30, nullptr, ""},
      {"bases", 8, k2027June30, "xmlname stale\\n", "index-stale"},
      {"bases", 0, k2099, "xmlname expired\\n", "index-expired"},
      {"no_release", 0, k2027June30, "xmlname release missing\\n", "index-release"},
  };
  for (const auto& c : cases) {
    const FixedClock at(c.clock);
    BasesFolder folder;
    for (const char* name : {"zeq.dnx", "main.dat", "large.dat"}) {
      if (std::string(c.fixture) == "no_release" && std::string(name) == "large.dat") continue;
      folder.WriteRaw(name, ReadFixture(std::string(c.fixture) + "/" + name));
    }
    const Outcome outcome = CheckWithMinimum(folder, c.minimum, {&strong.keys(), &at.clock});
    const std::string rule = std::string(c.fixture) + " at minimum " + std::to_string(c.minimum);
    if (c.trace == nullptr) {
      EXPECT_EQ(outcome.result, kQuarmelOk) << rule;
      EXPECT_TRUE(outcome.baseLocked) << rule;
      EXPECT_EQ(outcome.releaseResult, kQuarmelOk) << rule;
      EXPECT_EQ(outcome.serial, 7u) << rule;
      EXPECT_EQ(outcome.expires, k2099) << rule;
      continue;
    }
    EXPECT_EQ(outcome.result, kQuarmelBadSignature) << rule;
    EXPECT_EQ(outcome.traces, std::vector<std::string>{TraceLine(c.trace)}) << rule;
    EXPECT_EQ(outcome.failureWord, c.word) << rule;
    EXPECT_FALSE(outcome.baseLocked) << rule;
  }
}

}  // namespace
