// quarmel-sign sign: the signature lines it adds, replaces and removes, and the
// files it leaves when a write fails.
#include <gtest/gtest.h>

#include "sign.h"
#include "test_signer.h"
#include "tool_runner.h"

namespace {

TEST(ToolSignVerify, SignedFileVerifiesAndAnyChangedByteFails) {
  KeyedFolder dir;
  const std::string content = "a base of the tool tests\n";
  WriteWholeFile(dir / "base.dat", content);
  RunResult r = RunTool(dir, "sign --key k.key base.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string signed_ = ReadWholeFile(dir / "base.dat");
  ASSERT_EQ(signed_.size(), content.size() + 64);
  const std::string record = ReadWholeFile(dir / "k.pub");
  const uint8_t* keys[1] = {reinterpret_cast<const uint8_t*>(record.data())};
  int length = 0;
  EXPECT_EQ(SignCheckBuffer(signed_.data(), static_cast<int>(signed_.size()),
                            SignOptions{nullptr, keys, 1, 0}, &length),
            0);
  EXPECT_EQ(length, static_cast<int>(content.size()));

  for (const char* key : {"k.pub", "k.pub.txt"}) {
    r = RunTool(dir, std::string("verify --key ") + key + " base.dat");
    EXPECT_EQ(r.status, 0) << key << r.err;
    EXPECT_EQ(r.out, "base.dat: verified with key testKeyOfTheToolTests0\n");
    EXPECT_EQ(r.err, "");
  }
  r = RunTool(dir, "verify base.dat");  // the built-in key did not sign it
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "base.dat: not signed: no signature line names the key given; its lines name key "
                   "testKeyOfTheToolTests0\n");

  // A byte in the content, the opening, the identifier, the signature text, the closing.
  const size_t c = content.size();
  for (size_t at : {size_t{0}, c - 1, c, c + 3, c + 4, c + 25, c + 26, c + 40, c + 61, c + 63}) {
    std::string changed = signed_;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    WriteWholeFile(dir / "changed.dat", changed);
    r = RunTool(dir, "verify --key k.pub changed.dat");
    EXPECT_EQ(r.status, 1) << "byte " << at << ": " << r.out;
  }
}

TEST(ToolSignVerify, ResigningLeavesTheFileAndReplaceKeepsOtherKeysValid) {
  KeyedFolder dir;
  WriteWholeFile(dir / "base.dat", "content signed by two keys");
  ASSERT_EQ(RunTool(dir, "sign --key dev.key base.dat").status, 0);
  ASSERT_EQ(RunTool(dir, "sign --key k.key base.dat").status, 0);
  const std::string once = ReadWholeFile(dir / "base.dat");

  RunResult r = RunTool(dir, "sign --key k.key base.dat");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kNoStrongKeyWarning + std::string(
                       "quarmel-sign: base.dat already carries the lines of key testKeyOfTheToolTests0: "
                       "left as it is\n"));
  EXPECT_EQ(ReadWholeFile(dir / "base.dat"), once);

  r = RunTool(dir, "sign --replace --key k.key base.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string twice = ReadWholeFile(dir / "base.dat");
  EXPECT_EQ(twice.size(), once.size());
  EXPECT_NE(twice, once);
  r = RunTool(dir, "verify --every --key dev.pub --key k.pub base.dat");
  EXPECT_EQ(r.status, 0) << r.out;
  r = RunTool(dir, "verify --every --builtin --key k.pub base.dat");
  EXPECT_EQ(r.status, 0) << r.out;
}

// A write that fails half way (the file size limit, which binds root too)
// leaves the file as it was; the files signed before it are complete.
TEST(ToolSignVerify, FailedWriteLeavesTheOriginalIntact) {
  KeyedFolder dir;
  WriteWholeFile(dir / "small.dat", "a small base");
  std::string big(200000, 'b');
  WriteWholeFile(dir / "big.dat", big);
  // 100 blocks of 512 bytes: room for the small file, not the big one.
  RunResult r = RunTool(dir, "sign --key k.key small.dat big.dat", "trap '' XFSZ; ulimit -f 100;");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot sign big.dat: write failed"), std::string::npos) << r.err;
  EXPECT_EQ(ReadWholeFile(dir / "big.dat"), big);
  EXPECT_EQ(RunTool(dir, "verify --key k.pub small.dat").status, 0);
  for (const auto& [name, bytes] : Snapshot(dir.path))
    EXPECT_EQ(name.find("quarmel-tmp"), std::string::npos) << "temporary left behind: " << name;

  // Killed by the limit in the middle of the write: the original still stands.
  r = RunTool(dir, "sign --key k.key big.dat", "ulimit -f 100;");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(ReadWholeFile(dir / "big.dat"), big);

  // A file large enough to be checked as it is copied: the failed copy ends
  // the check too, and the original stays.
  std::string large(9 << 20, 'l');
  WriteWholeFile(dir / "large.dat", large);
  r = RunTool(dir, "sign --key k.key large.dat", "trap '' XFSZ; ulimit -f 100;");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot sign large.dat: write failed"), std::string::npos) << r.err;
  EXPECT_EQ(ReadWholeFile(dir / "large.dat"), large);
  for (const auto& [name, bytes] : Snapshot(dir.path))
    EXPECT_EQ(name.find("quarmel-tmp"), std::string::npos) << "temporary left behind: " << name;
}

// A line shape after the signed run whose text holds a line break or a zero
// byte is no signature line: verify and info see a file that ends in none,
// as the library does.
TEST(ToolSignVerify, LineWithLineBreakOrZeroAfterTheRunUnsignsTheFile) {
  KeyedFolder dir;
  WriteWholeFile(dir / "base.dat", "a base of the tool tests\n");
  ASSERT_EQ(RunTool(dir, "sign --key k.key base.dat").status, 0);
  const std::string signed_ = ReadWholeFile(dir / "base.dat");
  for (const std::string& text : {std::string("\r\n1=old.dat,,140,"), std::string(1, '\0')}) {
    const std::string shape = "\r\n; " + text + std::string(58 - text.size(), '_') + "\xad\xad";
    WriteWholeFile(dir / "base.dat", signed_ + shape);
    RunResult r = RunTool(dir, "verify --key k.pub base.dat");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "base.dat: not signed: no signature line names the key\n");
    r = RunTool(dir, "info --json base.dat");
    ASSERT_EQ(r.status, 0) << r.err;
    auto objects = JsonLines(r.out);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["size"], signed_.size() + 64);
    EXPECT_EQ(objects[0]["content_length"], signed_.size() + 64);
    EXPECT_EQ(objects[0]["lines"], nlohmann::json::array());
  }
}

TEST(ToolSignVerify, FileWithSeveralNamesIsWarnedAbout) {
  KeyedFolder dir;
  WriteWholeFile(dir / "base.dat", "a base\n");
  ASSERT_EQ(link((dir / "base.dat").c_str(), (dir / "other-name.dat").c_str()), 0);
  RunResult r = RunTool(dir, "sign -k k.key base.dat");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "quarmel-sign: warning: base.dat has 2 hard links: only this name gets the signed file, "
            "the other names keep the old bytes\n" +
                std::string(kNoStrongKeyWarning));
  EXPECT_EQ(ReadWholeFile(dir / "other-name.dat"), "a base\n");
}

TEST(ToolSignVerify, RotationAddsAndRemovesOneKeysLinesAcrossAFolder) {
  KeyedFolder dir;
  ASSERT_EQ(RunTool(dir, "keygen --strong -o s --no-password").status, 0);
  mkdir((dir / "bases").c_str(), 0755);
  mkdir((dir / "bases/sub").c_str(), 0755);
  WriteWholeFile(dir / "bases/main.dat", "main base\n");
  WriteWholeFile(dir / "bases/sub/other.dat", "other base\n");
  WriteWholeFile(dir / "bases/.hidden", "a stray\n");
  RunResult r = RunTool(dir, "index -q --sign-bases -k dev.key --strong-key s.key bases");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string devOnly = ReadWholeFile(dir / "bases/main.dat");

  // The new key's line joins the old ones; the index and strays are left out.
  r = RunTool(dir, "sign -q -r -k k.key --strong-key s.key bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("left out bases/.hidden"), std::string::npos) << r.err;
  EXPECT_EQ(ReadWholeFile(dir / "bases/.hidden"), "a stray\n");
  for (const char* base : {"bases/main.dat", "bases/sub/other.dat"}) {
    r = RunTool(dir, std::string("verify --every -k dev.pub -k k.pub --strong-key s.pub ") + base);
    EXPECT_EQ(r.status, 0) << r.out;
  }
  EXPECT_EQ(ReadWholeFile(dir / "bases/main.dat").size(), devOnly.size() + 64);
  // Run again, it changes nothing.
  const auto signedTwice = Snapshot(dir / "bases");
  r = RunTool(dir, "sign -q -r -k k.key --strong-key s.key bases");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Snapshot(dir / "bases"), signedTwice);
  // The index lists the new last lines once it is written again.
  EXPECT_EQ(RunTool(dir, "check -k dev.pub --strong-key s.pub bases").status, 1);
  ASSERT_EQ(RunTool(dir, "index -q -k k.key --strong-key s.key --old-key s.pub bases").status, 0);
  EXPECT_EQ(RunTool(dir, "check -k k.pub --strong-key s.pub bases").status, 0);

  // Dropping the old key leaves the new key's lines and the triple.
  const std::string dev = DevelopmentKey().identifier.substr(0, 22);
  r = RunTool(dir, "sign -r --remove-key " + dev + " bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bases/main.dat: lines of key " + dev + " removed\nbases/sub/other.dat: lines of key " + dev +
                       " removed\n");
  EXPECT_EQ(ReadWholeFile(dir / "bases/main.dat").size(), devOnly.size());
  EXPECT_EQ(RunTool(dir, "verify -k dev.pub bases/main.dat").status, 1);
  ASSERT_EQ(RunTool(dir, "index -q -k k.key --strong-key s.key bases").status, 0);
  EXPECT_EQ(RunTool(dir, "check -k k.pub --strong-key s.pub bases").status, 0);

  // Refused, nothing changed: a file left with no line, a wrong identifier.
  const auto before = Snapshot(dir / "bases");
  const std::string k = "testKeyOfTheToolTests0";
  const std::string strong = ReadWholeFile(dir / "s.pub").substr(12, 22);
  ASSERT_EQ(RunTool(dir, "sign --remove-key " + strong + " bases/main.dat").status, 0);
  r = RunTool(dir, "sign --remove-key " + k + " bases/main.dat");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("it would be unsigned"), std::string::npos) << r.err;
  for (const std::string& args : {std::string("sign --remove-key short bases/main.dat"),
                                  "sign --remove-key " + k + " -k k.key bases/main.dat"}) {
    r = RunTool(dir, args);
    EXPECT_EQ(r.status, 2) << args;
  }
  EXPECT_NE(ReadWholeFile(dir / "bases/main.dat"), before.at("main.dat"));
  EXPECT_EQ(RunTool(dir, "verify -k k.pub bases/main.dat").status, 0);

  // A file with the key's line that lacks only the triple keeps the line
  // and gets the triple; a line that no longer verifies is made again.
  const std::string legacyOnly = ReadWholeFile(dir / "bases/main.dat");
  ASSERT_EQ(RunTool(dir, "sign -q -k k.key --strong-key s.key bases/main.dat").status, 0);
  const std::string withTriple = ReadWholeFile(dir / "bases/main.dat");
  EXPECT_EQ(withTriple.substr(0, legacyOnly.size()), legacyOnly);
  EXPECT_EQ(withTriple.size(), legacyOnly.size() + 3 * 64);
  EXPECT_EQ(RunTool(dir, "verify --every -k k.pub --strong-key s.pub bases/main.dat").status, 0);
  std::string stale = withTriple;
  stale[0] = 'M';
  WriteWholeFile(dir / "bases/main.dat", stale);
  ASSERT_EQ(RunTool(dir, "sign -q -k k.key --strong-key s.key bases/main.dat").status, 0);
  EXPECT_EQ(ReadWholeFile(dir / "bases/main.dat").size(), withTriple.size());
  EXPECT_EQ(RunTool(dir, "verify --every -k k.pub --strong-key s.pub bases/main.dat").status, 0);
}

}  // namespace
