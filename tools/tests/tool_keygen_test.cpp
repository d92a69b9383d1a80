// quarmel-sign keygen: the key pair files, their modes and names, replacing a pair.
#include <gtest/gtest.h>

#include "group_constants.h"
#include "key_record.h"
#include "sign.h"
#include "test_signer.h"
#include "tool_runner.h"

namespace {

TEST(ToolKeygen, WritesThreeFilesAndRefusesToOverwrite) {
  ScratchFolder dir;
  RunResult r = RunTool(dir, "keygen -o k --no-password");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileMode(dir / "k.key"), 0600u);
  std::string record = ReadWholeFile(dir / "k.pub");
  ASSERT_EQ(record.size(), 228u);
  EXPECT_EQ(SignLoadKey(nullptr, reinterpret_cast<const uint8_t*>(record.data()), nullptr), 0);
  std::string identifier = record.substr(12, 24);
  EXPECT_EQ(identifier.find_first_not_of(kSignAlphabet), std::string::npos);
  // The form every output shows: the 22 characters a signature line carries.
  EXPECT_NE(r.out.find("key identifier: " + identifier.substr(0, 22) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadWholeFile(dir / "k.pub.txt"), KeyRecordText(record) + "\n");

  auto before = Snapshot(dir.path);
  r = RunTool(dir, "keygen --out k --no-password");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quarmel-sign: k.key exists (use --force to replace it)\n");
  EXPECT_EQ(Snapshot(dir.path), before);

  // -f keeps the old pair beside the new one, and never overwrites a kept one.
  r = RunTool(dir, "keygen -o k -f --no-password --id abcdefghijklmnopqrstuvwx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("old key pair kept as k.key.old, k.pub.old"), std::string::npos) << r.out;
  EXPECT_EQ(FileMode(dir / "k.key"), 0600u);
  EXPECT_EQ(ReadWholeFile(dir / "k.pub").substr(12, 24), "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(ReadWholeFile(dir / "k.key.old"), before["k.key"]);
  EXPECT_EQ(ReadWholeFile(dir / "k.pub.old"), before["k.pub"]);
  EXPECT_EQ(FileMode(dir / "k.key.old"), 0600u);
  before = Snapshot(dir.path);
  r = RunTool(dir, "keygen -o k -f --no-password");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("k.key.old exists"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(dir.path), before);

  const std::string development = DevelopmentKey().identifier;
  const struct {
    std::string id;
    const char* message;
  } kRefused[] = {
      {"abcdefghijklmnopqrstuvw", "it must have 24 characters (allowed range 24 to 24"},
      {"abcdefghijklmnopqrstuvwxy", "(this one has 25)"},
      {"abcdefghijklmnopqrstuv;x", "each one of -, 0-9, A-Z, _, a-z"},
      {development, "signature lines would name it as the development TEST KEY"},
      {development.substr(0, 22) + "zz", "signature lines would name it as the development TEST KEY"},
  };
  for (const auto& c : kRefused) {
    r = RunTool(dir, "keygen --out other --no-password --id '" + c.id + "'");
    EXPECT_EQ(r.status, 2) << c.id;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir / "other.key"));
  }
}

// The last of the three writes fails: the old pair stays whole, nothing kept
// or left over beside it.
TEST(ToolKeygen, FailedLastWriteLeavesTheOldPair) {
  ScratchFolder dir;
  ASSERT_EQ(RunTool(dir, "keygen -o k --no-password").status, 0);
  ASSERT_EQ(unlink((dir / "k.pub.txt").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "k.pub.txt").c_str(), 0755), 0);
  const auto before = Snapshot(dir.path);
  RunResult r = RunTool(dir, "keygen -o k -f --no-password");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot replace " + std::string("k.pub.txt")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("every file of this run was left as it was"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(dir.path), before);
  EXPECT_EQ(r.out, "");
}

TEST(ToolKeygen, PublicFilesFollowTheUmaskAndExpiresTakesYearsAndDays) {
  KeyedFolder dir;
  RunResult r = RunTool(dir, "keygen -o tight --no-password", "umask 077 &&");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileMode(dir / "tight.pub"), 0600u);
  EXPECT_EQ(FileMode(dir / "tight.pub.txt"), 0600u);
  r = RunTool(dir, "keygen -o open --no-password", "umask 002 &&");
  EXPECT_EQ(FileMode(dir / "open.pub"), 0664u);
  EXPECT_EQ(FileMode(dir / "open.key"), 0600u);

  MakeIndexedBases(dir);
  const time_t now = std::time(nullptr);
  const struct {
    const char* expires;
    time_t seconds;
  } cases[] = {{"1y", 365 * 86400}, {"90", 90 * 86400}, {"2w", 14 * 86400}};
  for (const auto& c : cases) {
    r = RunTool(dir, std::string("index -q -k dev.key --expires ") + c.expires + " bases");
    ASSERT_EQ(r.status, 0) << c.expires << ": " << r.err;
    r = RunTool(dir, "check bases");
    const size_t at = r.out.find(", expires ");
    ASSERT_NE(at, std::string::npos) << r.out;
    struct tm when = {};
    ASSERT_NE(strptime(r.out.substr(at + 10, 20).c_str(), "%Y-%m-%dT%H:%M:%SZ", &when), nullptr);
    const time_t expires = timegm(&when);
    EXPECT_GE(expires, now + c.seconds) << c.expires;
    EXPECT_LE(expires, now + c.seconds + 60) << c.expires;
  }
}

}  // namespace
