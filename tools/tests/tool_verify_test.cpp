// quarmel-sign verify: what it names and warns of, and the folders it walks.
#include <gtest/gtest.h>

#include "sign.h"
#include "test_signer.h"
#include "tool_runner.h"

namespace {

TEST(ToolVerify, NamesTheKeyAndWarnsOfTheTestKey) {
  KeyedFolder dir;
  WriteWholeFile(dir / "main.dat", "main base");
  WriteWholeFile(dir / "both.dat", "a base of two keys");
  ASSERT_EQ(RunTool(dir, "sign -k dev.key main.dat both.dat").status, 0);
  ASSERT_EQ(RunTool(dir, "sign -k k.key both.dat").status, 0);
  const std::string testKeyWarning =
      "verified with the development TEST KEY; no release may carry its signatures";
  const struct {
    std::string args;
    std::string out;
    const char* warning;  // a fragment of standard error; nullptr: none
  } cases[] = {
      {"verify main.dat", "main.dat: verified with key bUeXP_vsFMbSFvswA3h0pa\n",
       "main.dat: verified with the built-in key, which is the development TEST KEY"},
      {"verify -k dev.pub main.dat", "main.dat: verified with key bUeXP_vsFMbSFvswA3h0pa\n",
       testKeyWarning.c_str()},
      {"verify -k k.pub both.dat", "both.dat: verified with key testKeyOfTheToolTests0\n", nullptr},
      // Two keys of which one suffices: the one the drivers took first.
      {"verify -k k.pub -k dev.pub both.dat", "both.dat: verified with key testKeyOfTheToolTests0\n",
       nullptr},
      {"verify -k k.pub -k dev.pub main.dat", "main.dat: verified with key bUeXP_vsFMbSFvswA3h0pa\n",
       testKeyWarning.c_str()},
      {"verify --every -k k.pub -k dev.pub both.dat",
       "both.dat: verified with keys testKeyOfTheToolTests0, bUeXP_vsFMbSFvswA3h0pa\n",
       testKeyWarning.c_str()},
      {"verify -q -k k.pub both.dat", "", nullptr},
      {"verify -q -k k.pub main.dat",
       "main.dat: not signed: no signature line names the key given; its lines name key "
       "bUeXP_vsFMbSFvswA3h0pa\n",
       nullptr},
  };
  for (const auto& c : cases) {
    RunResult r = RunTool(dir, c.args);
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.status, c.out.find("not signed") == std::string::npos ? 0 : 1) << c.args;
    if (c.warning == nullptr)
      EXPECT_EQ(r.err, "") << c.args;
    else
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args << ": " << r.err;
  }

  std::string changed = ReadWholeFile(dir / "both.dat");
  changed[0] ^= 1;
  WriteWholeFile(dir / "t.dat", changed);
  RunResult r = RunTool(dir, "verify -k k.pub t.dat");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "t.dat: signature does not verify\n");
  r = RunTool(dir, "verify --json -k k.pub t.dat");
  auto objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["status"], SignBadSignature);
  EXPECT_EQ(objects[0]["result"], "signature does not verify");
  EXPECT_EQ(objects[0]["keys"], nlohmann::json::array());

  r = RunTool(dir, "params");
  EXPECT_NE(r.out.find("builtin_key_id: " + DevelopmentKey().identifier.substr(0, 22) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the built-in key is the development TEST KEY"), std::string::npos) << r.out;
}

TEST(ToolVerify, RecursiveWalksFoldersInOrder) {
  KeyedFolder dir;
  std::filesystem::create_directories(dir / "tree/sub");
  for (const char* name : {"tree/b.dat", "tree/a.dat", "tree/sub/c.dat"})
    WriteWholeFile(dir / name, "content of a base\n");
  ASSERT_EQ(RunTool(dir, "sign -k k.key tree/b.dat tree/sub/c.dat").status, 0);
  RunResult r = RunTool(dir, "verify -r -k k.pub tree");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "tree/a.dat: not signed: no signature line names the key\n"
            "tree/b.dat: verified with key testKeyOfTheToolTests0\n"
            "tree/sub/c.dat: verified with key testKeyOfTheToolTests0\n");
}

}  // namespace
