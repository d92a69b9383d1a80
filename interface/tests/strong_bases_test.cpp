// A folder signed with the development key and the development strong key,
// and copies of it changed the ways an attacker would, through the exports
// and the file driver. Each test runs with the development strong key in
// the context's and the driver's key set, which refuses every changed copy
// like a bad signature, and with the built-in keys alone, which read the
// same files exactly as a library with no strong key.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bases_fixture.h"
#include "builtin_keys.h"
#include "context_values.h"
#include "key_identifiers.h"
#include "quarmel.h"
#include "sign.h"
#include "sign_format.h"
#include "strong_lines.h"
#include "test_key_set.h"
#include "test_signer.h"

namespace {

constexpr size_t kLine = kSignLineSize;
constexpr size_t kTriple = kStrongTripleLines * kLine;

std::string ReadFixture(const std::string& name) {
  return ReadFixtureFile(QUARMEL_STRONG_FIXTURES, name);
}

// A signed base of the fixtures: content, the legacy line, the strong triple.
struct Parts {
  std::string content, legacy, triple;
  explicit Parts(const std::string& bytes)
      : content(bytes.substr(0, bytes.size() - kLine - kTriple)),
        legacy(bytes.substr(bytes.size() - kLine - kTriple, kLine)),
        triple(bytes.substr(bytes.size() - kTriple)) {}
  std::string TripleLine(int i) const { return triple.substr(static_cast<size_t>(i) * kLine, kLine); }
};

// Each change keeps the file's size and the text of its last line, so that
// only the strong check can tell.
struct Change {
  const char* name;
  const char* file;
  std::function<std::string(const Parts&)> make;
};

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"content changed, legacy line made again, old triple kept", "main.dat",
       [](const Parts& p) {
         std::string changed = p.content;
         changed[3] ^= 0x20;
         return changed + SignatureLine(DevelopmentKey(), changed) + p.triple;
       }},
      {"first triple line missing, the legacy line twice", "large.dat",
       [](const Parts& p) {
         return p.content + p.legacy + p.legacy + p.TripleLine(1) + p.TripleLine(2);
       }},
      {"first two triple lines swapped", "large.dat",
       [](const Parts& p) {
         return p.content + p.legacy + p.TripleLine(1) + p.TripleLine(0) + p.TripleLine(2);
       }},
      {"a character of the middle triple line changed", "main.dat",
       [](const Parts& p) {
         std::string triple = p.triple;
         char& c = triple[kLine + 40];
         c = c == 'j' ? 'W' : 'j';
         return p.content + p.legacy + triple;
       }},
      {"index without its triple", "zeq.dnx",
       [](const Parts& p) { return p.content + p.legacy; }},
      {"index replaced by a base of index text, signed with the base's role", "zeq.dnx",
       [](const Parts&) { return ReadFixture("role_swap/zeq.dnx"); }},
  };
  return changes;
}

// The parameters: whether the development strong key is in force, and the
// workers of the check (every case on the calling thread and with several).
class StrongBasesTest : public ::testing::TestWithParam<std::tuple<bool, uint32_t>> {
 protected:
  StrongBasesTest() {
    if (StrongInForce())
      strong = std::make_unique<TestKeySet>(BuiltinLegacyRecords(),
                                            std::vector<std::string>{DevelopmentStrongRecord()});
  }
  static bool StrongInForce() { return std::get<0>(GetParam()); }
  // The key set of the checks and the drivers: the strong one or the built-in one.
  const SignKeySet& Keys() const { return strong ? strong->keys() : kSignBuiltinKeys; }
  void TearDown() override { gCheckWorkers = 0; }
  void SetUp() override {
    gCheckWorkers = std::get<1>(GetParam());
    for (const char* name : {"zeq.dnx", "main.dat", "large.dat"}) {
      folder.WriteRaw(name, ReadFixture(std::string("bases/") + name));
    }
  }
  // The result of one check and the Trace lines it wrote.
  std::pair<int, std::vector<std::string>> Check() {
    ValuedContext scoped(ContextValues{&Keys()});
    EXPECT_EQ(scoped.initResult, kQuarmelOk);
    folder.ClearTrace();
    const int result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
    return {result, folder.TraceLines()};
  }
  std::unique_ptr<TestKeySet> strong;
  BasesFolder folder;
};

INSTANTIATE_TEST_SUITE_P(
    StrongKeyAndWorkers, StrongBasesTest,
    ::testing::Combine(::testing::Values(true, false), ::testing::ValuesIn(WorkerCounts())),
    [](const ::testing::TestParamInfo<std::tuple<bool, uint32_t>>& info) {
      return std::string(std::get<0>(info.param) ? "InForce" : "None") +
             WorkersName(std::get<1>(info.param));
    });

TEST_P(StrongBasesTest, FolderSignedWithBothKeysPasses) {
  EXPECT_EQ(Check(), std::make_pair(int{kQuarmelOk}, std::vector<std::string>{}));
}

TEST_P(StrongBasesTest, ChangedCopiesFailLikeBadSignatures) {
  for (const Change& change : Changes()) {
    SetUp();
    const std::string original = ReadFixture(std::string("bases/") + change.file);
    const std::string changed = change.make(Parts(original));
    // Only the index loses lines; every base keeps its size and listed text.
    if (std::string(change.file) != "zeq.dnx") {
      ASSERT_EQ(changed.size(), original.size()) << change.name;
      ASSERT_EQ(changed.substr(changed.size() - 60), original.substr(original.size() - 60));
    }
    folder.WriteRaw(change.file, changed);
    const auto outcome = Check();
    if (!StrongInForce()) {
      EXPECT_EQ(outcome, std::make_pair(int{kQuarmelOk}, std::vector<std::string>{}))
          << change.name;
      continue;
    }
    // The traces and code of a legacy line that does not verify.
    const std::string trace = std::string(change.file) == "zeq.dnx"
                                  ? TraceLine("invalid xmlname sign\\n")
                                  : folder.TraceFor("invalid file sign %s\\n", change.file);
    EXPECT_EQ(outcome, std::make_pair(int{kQuarmelBadSignature}, std::vector<std::string>{trace}))
        << change.name;
  }
}

// The file driver alone, for changes the bases check would also refuse by
// size or by the listed text.
TEST_P(StrongBasesTest, FileDriverRefusesForeignAndTrailedTriples) {
  const Parts main(ReadFixture("bases/main.dat"));
  const Parts other(ReadFixture("other_key/main.dat"));
  ASSERT_EQ(main.content, other.content);
  struct Case {
    const char* name;
    std::string bytes;
    int strongBuild, legacyBuild;
  };
  const Case cases[] = {
      {"as signed", main.content + main.legacy + main.triple, SignOk, SignOk},
      {"triple of another strong key", main.content + main.legacy + other.triple,
       SignBadSignature, SignOk},
      {"triple followed by more bytes", main.content + main.legacy + main.triple + "\r\n",
       SignNoSignature, SignNoSignature},
      {"triple of the first, never released, version", ReadFixture("version1/main.dat"),
       SignBadSignature, SignOk},
      {"the index's triple on a base", ReadFixture("bases/zeq.dnx"), SignBadSignature, SignOk},
  };
  for (const Case& c : cases) {
    folder.WriteRaw("probe.dat", c.bytes);
    char text[58];
    EXPECT_EQ(SignReadFileSignatureW(folder.PathOf("probe.dat").c_str(), text, {&Keys()}),
              StrongInForce() ? c.strongBuild : c.legacyBuild)
        << c.name;
  }
}

// A host logs which keys its library accepts: the legacy key's identifier as
// lines carry it, and the strong key's after a tab when the set holds one;
// the export answers for the built-in set.
TEST_P(StrongBasesTest, BuiltinKeyIdsNameTheKeysInForce) {
  const std::string legacy = std::string(QUARMEL_DEV_KEY_ID).substr(0, kSignIdentifierSize);
  const std::string expected =
      StrongInForce() ? legacy + "\t" + QUARMEL_DEV_STRONG_KEY_ID : legacy;
  std::wstring ids = L"stale";
  EXPECT_EQ(KeyIdentifiersText(Keys(), ids), kQuarmelOk);
  EXPECT_EQ(Utf8(ids), expected);
  ids = L"stale";
  EXPECT_EQ(Quarmel_GetBuiltinKeyIds(ids), kQuarmelOk);
  EXPECT_EQ(Utf8(ids), legacy);
}

}  // namespace
