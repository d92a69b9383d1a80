// quarmel-sign check: the native folder check's verdict and what it hands out.
#include <gtest/gtest.h>

#include "test_signer.h"
#include "tool_runner.h"

namespace {

TEST(ToolCheck, StopsAtTheFirstFailureAndHandsOutWhatPassed) {
  KeyedFolder dir;
  MakeIndexedBases(dir);
  const std::string mainText = LastLineText(ReadWholeFile(dir / "bases/main.dat"));
  const std::string otherText = LastLineText(ReadWholeFile(dir / "bases/sub/other.dat"));
  // The keys it verifies with come first: the built-in one, as lines name it.
  const std::string keys = "keys: " + DevelopmentKey().identifier.substr(0, 22) + "\n";
  // Names are found without regard to case, as the library finds them; one
  // not found makes the status 3, as quarmel-check's.
  RunResult r = RunTool(dir, "check --list bases main.dat other.dat Main.dat missing.dat");
  ASSERT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, keys + "list: 0 main.dat 74 " + mainText + "\nlist: 1 sub\\other.dat 86 " + otherText +
                       "\npassed: 0 bases/main.dat\npassed: 1 bases/sub/other.dat\n"
                       "check bases: passed (2 bases)\nmain.dat: bases/main.dat\n"
                       "other.dat: bases/sub\\other.dat\nMain.dat: bases/main.dat\n"
                       "missing.dat: not found\n");
  EXPECT_EQ(RunTool(dir, "check bases MAIN.DAT").status, 0);

  // The first base still passes and is found; the second fails and is not.
  WriteWholeFile(dir / "bases/sub/other.dat", ReadWholeFile(dir / "bases/sub/other.dat") + "x");
  r = RunTool(dir, "check bases main.dat other.dat");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, keys + "passed: 0 bases/main.dat\ncheck bases: failed\n"
                   "trace: invalid file size bases/sub/other.dat\n"
                   "failed: The base bases/sub/other.dat is of 87 bytes, the index lists 86.\n"
                   "main.dat: bases/main.dat\nother.dat: not found\n");
  r = RunTool(dir, "check --json bases other.dat");
  EXPECT_EQ(r.status, 1);
  const nlohmann::json report = nlohmann::json::parse(r.out);
  EXPECT_EQ(report["result"], -7);
  EXPECT_EQ(report["meaning"], "a base's size differs from the index");
  EXPECT_EQ(report["failure"]["words"], "invalid file size");
  EXPECT_EQ(report["failure"]["reason"], "base-size");
  EXPECT_EQ(report["failure"]["path"], "bases/sub\\other.dat");
  EXPECT_EQ(report["failures"], nlohmann::json::array({report["failure"]}));
  EXPECT_EQ(report["lookups"][0]["result"], -9);
  EXPECT_EQ(report["trace"], nlohmann::json::array({"invalid file size bases/sub/other.dat"}));
  EXPECT_EQ(report["passed"].size(), 1u);
  EXPECT_TRUE(report["lookups"][0]["path"].is_null());

  // A key the index is not signed with; then what cannot be checked at all.
  r = RunTool(dir, "check -k k.pub bases");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("trace: invalid xmlname sign\n"), std::string::npos) << r.out;
  r = RunTool(dir, "check bases/main.dat");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quarmel-sign: cannot check bases/main.dat: not a folder\n");
  r = RunTool(dir, "check");
  EXPECT_EQ(r.status, 2);
}

TEST(ToolCheck, IndexAboveTheSizeLimitIsReportedUnread) {
  KeyedFolder dir;
  MakeIndexedBases(dir);
  ASSERT_EQ(truncate((dir / "bases/zeq.dnx").c_str(), (32 << 20) + 1), 0);
  RunResult r = RunTool(dir, "check bases");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("trace: xmlname too large\nfailed: The index bases/zeq.dnx is of 33554433 bytes, "
                       "more than the 33554432 the library reads.\n"),
            std::string::npos)
      << r.out;
  r = RunTool(dir, "verify bases/zeq.dnx");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "bases/zeq.dnx: an index of 33554433 bytes, more than the 33554432 the library reads\n");
  // info still shows the file's layout and digest, and why it shows no release.
  r = RunTool(dir, "info bases/zeq.dnx");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  size: 33554433\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  release: none (an index of 33554433 bytes, more than the 33554432 the library "
                       "reads)\n"),
            std::string::npos)
      << r.out;
}

TEST(ToolCheck, ReleaseIsTakenBeforeAnyBase) {
  KeyedFolder dir;
  MakeIndexedBases(dir);
  const std::string index = ReadWholeFile(dir / "bases/zeq.dnx");
  const std::string entries = index.substr(0, index.size() - 64);
  const struct {
    const char* release;
    const char* line;  // the first line after the release, or the trace
  } cases[] = {
      {"\r\n[Release]\r\nSerial=3\r\nExpires=2999-01-01T00:00:00Z", "passed: 0 bases/main.dat"},
      {"\r\n[Release]\r\nSerial=3\r\nExpires=2001-01-01T00:00:00Z", "trace: xmlname expired"},
      {"\r\n[Release]\r\nSerial=three", "trace: invalid xmlname release"},
      {"\r\n[Release]\r\nSerial=3\r\nExpires=tomorrow", "trace: invalid xmlname release"},
  };
  for (const auto& c : cases) {
    WriteWholeFile(dir / "bases/zeq.dnx", entries + c.release);
    ASSERT_EQ(RunTool(dir, "sign --key dev.key -q bases/zeq.dnx").status, 0);
    const RunResult r = RunTool(dir, "check bases");
    EXPECT_NE(r.out.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.release << ":\n" << r.out;
    EXPECT_EQ(r.out.find("passed: ") != std::string::npos, r.status == 0) << r.out;
  }
}

}  // namespace
