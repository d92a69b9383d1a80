// quarmel-sign with a strong key: keygen, sign, verify and index.
#include <gtest/gtest.h>

#include "strong_key.h"
#include "test_signer.h"
#include "tool_runner.h"

namespace {

// A folder with a fresh strong key pair "s" beside the keys of KeyedFolder.
struct StrongKeyedFolder : KeyedFolder {
  StrongKeyedFolder() {
    RunResult r = RunTool(*this, "keygen --strong --out s --no-password");
    EXPECT_EQ(r.status, 0) << r.err;
  }
};

TEST(ToolStrong, KeygenWritesAStrongPair) {
  StrongKeyedFolder dir;
  EXPECT_EQ(FileMode(dir / "s.key"), 0600u);
  const std::string record = ReadWholeFile(dir / "s.pub");
  ASSERT_EQ(record.size(), 66u);
  EXPECT_EQ(SignLoadStrongKey(reinterpret_cast<const uint8_t*>(record.data()), nullptr), 0);
  EXPECT_EQ(ReadWholeFile(dir / "s.pub.txt"), KeyRecordText(record) + "\n");
  // Its identifier comes from the key; the legacy loader refuses the record as newer.
  EXPECT_EQ(RunTool(dir, "keygen --strong --out t --no-password --id abcdefghijklmnopqrstuvw").status, 2);
  EXPECT_EQ(RunTool(dir, "verify --key s.pub s.pub").status, 2);
}

TEST(ToolStrong, ProtectedStrongKeySignsWithItsPassphrase) {
  KeyedFolder dir;
  RunResult r = RunTool(dir, "keygen --strong -o p", "QUARMEL_PASSPHRASE='strong one'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = ReadWholeFile(dir / "p.key");
  EXPECT_NE(text.find("quarmel-protected-key 1\nidentifier " +
                      ReadWholeFile(dir / "p.pub").substr(12, 22) + "\n"),
            std::string::npos);
  WriteWholeFile(dir / "base.dat", "protected\n");
  r = RunTool(dir, "sign -k k.key --strong-key p.key base.dat", "QUARMEL_PASSPHRASE='wrong one'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot unlock p.key: wrong passphrase"), std::string::npos) << r.err;
  EXPECT_EQ(ReadWholeFile(dir / "base.dat"), "protected\n");
  r = RunTool(dir, "sign -k k.key --strong-key p.key base.dat", "QUARMEL_PASSPHRASE='strong one'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RunTool(dir, "verify -k k.pub --strong-key p.pub base.dat").status, 0);
}

TEST(ToolStrong, SignAppendsTheTripleAndVerifyChecksIt) {
  StrongKeyedFolder dir;
  const std::string content = "a base of the strong tool tests\n";
  WriteWholeFile(dir / "base.dat", content);
  RunResult r = RunTool(dir, "sign --key k.key --strong-key s.key base.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string signed_ = ReadWholeFile(dir / "base.dat");
  ASSERT_EQ(signed_.size(), content.size() + 4 * 64);
  const std::string identifier = ReadWholeFile(dir / "s.pub").substr(12, 22);
  EXPECT_EQ(signed_.substr(content.size() + 4, 22), ReadWholeFile(dir / "k.pub").substr(12, 22));
  for (int line = 1; line <= 3; ++line)
    EXPECT_EQ(signed_.substr(content.size() + 64 * line + 4, 22), identifier) << line;

  // Signing again replaces both the line and the triple.
  r = RunTool(dir, "sign --key k.key --strong-key s.key --replace base.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadWholeFile(dir / "base.dat").size(), signed_.size());

  std::string changedTriple = ReadWholeFile(dir / "base.dat");
  changedTriple[changedTriple.size() - 100] ^= 0x01;
  WriteWholeFile(dir / "changed.dat", changedTriple);
  WriteWholeFile(dir / "legacy.dat", signed_.substr(0, content.size() + 64));
  const std::string legacyName = ReadWholeFile(dir / "k.pub").substr(12, 22);
  struct Case {
    std::string args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"--key k.pub --strong-key s.pub base.dat", 0,
       "base.dat: verified with keys " + legacyName + ", " + identifier + "\n"},
      {"--key k.pub --strong-key s.pub.txt base.dat", 0,
       "base.dat: verified with keys " + legacyName + ", " + identifier + "\n"},
      {"--key k.pub base.dat", 0, "base.dat: verified with key " + legacyName + "\n"},  // today's rules
      {"--key k.pub --strong-key s.pub legacy.dat", 1,
       "legacy.dat: not signed: no signature line names the key (strong key " + identifier + ")\n"},
      {"--key k.pub --strong-key s.pub changed.dat", 1,
       "changed.dat: signature does not verify (strong key " + identifier + ")\n"},
  };
  for (const Case& c : cases) {
    r = RunTool(dir, "verify " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

TEST(ToolStrong, IndexSignsBasesAndIndexWithBothKeys) {
  StrongKeyedFolder dir;
  mkdir((dir / "bases").c_str(), 0755);
  WriteWholeFile(dir / "bases/main.dat", "main\n");
  WriteWholeFile(dir / "bases/second.dat", SignContent("second\n", {&DevelopmentKey()}));
  RunResult r = RunTool(dir, "index --key dev.key --strong-key s.key --sign-bases bases");
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunTool(dir, "index --key dev.key --strong-key s.key --sign-bases bases");  // again: nothing to sign
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunTool(dir, "verify --strong-key s.pub bases/main.dat bases/second.dat bases/zeq.dnx");
  EXPECT_EQ(r.status, 0) << r.out;
  // The index lists each base's last line: the last line of its triple.
  const std::string index = ReadWholeFile(dir / "bases/zeq.dnx");
  const std::string main = ReadWholeFile(dir / "bases/main.dat");
  EXPECT_NE(index.find("main.dat," + LastLineText(main) + ","), std::string::npos);
  EXPECT_EQ(LastLineText(main).substr(0, 22), ReadWholeFile(dir / "s.pub").substr(12, 22));

  // Without --sign-bases every base must already carry a verifying triple.
  WriteWholeFile(dir / "bases/third.dat", SignContent("third\n", {&DevelopmentKey()}));
  r = RunTool(dir, "index --key dev.key --strong-key s.key bases");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("third.dat: it carries no verifying triple"), std::string::npos) << r.err;

  // The roles: a base's triple does not verify as the index's, nor the
  // reverse; sign --index-role makes the index's.
  mkdir((dir / "swap").c_str(), 0755);
  WriteWholeFile(dir / "swap/zeq.dnx", main);
  WriteWholeFile(dir / "swap/main.dat", index);
  r = RunTool(dir, "verify --strong-key s.pub swap/zeq.dnx swap/main.dat");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("swap/zeq.dnx: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("swap/zeq.dnx: verified"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("swap/main.dat: verified"), std::string::npos) << r.out;
  WriteWholeFile(dir / "swap/zeq.dnx", "[Bases]\r\n0=main.dat,x,1,");
  r = RunTool(dir, "sign --key dev.key --strong-key s.key --index-role swap/zeq.dnx");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("without a strong key"), std::string::npos) << r.err;
  EXPECT_EQ(RunTool(dir, "verify --strong-key s.pub swap/zeq.dnx").status, 0);
  EXPECT_EQ(RunTool(dir, "sign --key dev.key --index-role swap/main.dat").status, 2);
}

TEST(ToolStrong, IndexWithoutAStrongKeyWarns) {
  KeyedFolder dir;
  mkdir((dir / "bases").c_str(), 0755);
  WriteWholeFile(dir / "bases/main.dat", "main\n");
  const RunResult r = RunTool(dir, "index --key dev.key --sign-bases bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(kNoStrongKeyWarning), std::string::npos) << r.err;
}

TEST(ToolStrong, RefusesAStrongKeyNamedLikeTheLegacyKey) {
  StrongKeyedFolder dir;
  const std::string identifier = ReadWholeFile(dir / "s.pub").substr(12, 22);
  ASSERT_EQ(RunTool(dir, "keygen --out clash --no-password --id " + identifier + "xy").status, 0);
  WriteWholeFile(dir / "base.dat", "content\n");
  RunResult r = RunTool(dir, "sign --key clash.key --strong-key s.key base.dat");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("its identifier equals the first 22 characters"), std::string::npos) << r.err;
  EXPECT_EQ(ReadWholeFile(dir / "base.dat"), "content\n");
}

}  // namespace
