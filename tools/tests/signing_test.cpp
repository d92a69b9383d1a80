#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "file_copy.h"
#include "hex.h"
#include "key_file.h"
#include "key_pair.h"
#include "key_record.h"
#include "protected_key.h"
#include "public_key_file.h"
#include "secret_key.h"
#include "sign.h"
#include "signed_file.h"
#include "signer.h"
#include "small_file.h"
#include "test_files.h"
#include "test_signer.h"

namespace {

const std::string kKeysDir = std::string(QUARMEL_SOURCE_DIR) + "/tests/keys/";

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct FreshKey {
  SecretKey secret;
  std::string record;
};

void MakeFreshKey(FreshKey* key, const std::string& identifier = "freshKeyForTests0123456789") {
  std::string problem;
  ASSERT_TRUE(MakeKeyPair(identifier, &key->secret, &key->record, &problem)) << problem;
}

std::string Signed(const std::string& content, const FreshKey& key) {
  SignatureLineBytes line;
  std::string problem;
  EXPECT_TRUE(MakeSignatureLine(key.secret, key.record, HashContent(content.data(), content.size()),
                                line.data(), &problem))
      << problem;
  return content + std::string(line.begin(), line.end());
}

int CheckBuffer(const std::string& data, const std::vector<const std::string*>& records, int every) {
  std::vector<const uint8_t*> keys;
  for (const auto* r : records) keys.push_back(Bytes(*r));
  return SignCheckBuffer(data.data(), static_cast<int>(data.size()),
                         SignOptions{nullptr, keys.data(), static_cast<int>(keys.size()), every});
}

// The committed development key was made with this format: reading it must
// give the portable signer's key, and deriving its public half must give the
// committed records byte for byte.
TEST(DevelopmentKey, FileReadsAndDerivesTheCommittedRecords) {
  SecretKey key;
  std::string problem;
  ASSERT_EQ(ReadKeyFile(kKeysDir + "development.key", nullptr, &key, nullptr, &problem), KeyFileResult::Ok) << problem;
  const TestKey& dev = DevelopmentKey();
  EXPECT_EQ(key.identifier, dev.identifier);
  for (int i = 0; i < kSecretBytes; ++i) EXPECT_EQ(key.secret[i], dev.x[kSecretBytes - 1 - i]) << i;

  std::string record;
  ASSERT_TRUE(DerivePublicRecord(key, &record, &problem)) << problem;
  EXPECT_EQ(record, ReadWholeFile(kKeysDir + "development.pub"));
  EXPECT_EQ(PublicRecordText(record) + "\n", ReadWholeFile(kKeysDir + "development.pub.txt"));
  EXPECT_EQ(PublicRecordText(record), KeyRecordText(record));
}

TEST(SecretKeyFile, FormatParsesBackAndWritesMode0600) {
  FreshKey fresh;
  MakeFreshKey(&fresh);
  ScratchFolder dir;
  std::string problem;
  ASSERT_TRUE(WriteKeyFileText(dir / "k.key", FormatSecretKey(fresh.secret), false, &problem)) << problem;
  EXPECT_EQ(FileMode(dir / "k.key"), 0600u);
  SecretKey back;
  ASSERT_EQ(ReadKeyFile(dir / "k.key", nullptr, &back, nullptr, &problem), KeyFileResult::Ok) << problem;
  EXPECT_EQ(back.identifier, fresh.secret.identifier);
  EXPECT_EQ(0, std::memcmp(back.secret, fresh.secret.secret, kSecretBytes));

  // An existing file is kept unless overwriting is asked for, which keeps 0600.
  std::string before = ReadWholeFile(dir / "k.key");
  FreshKey other;
  MakeFreshKey(&other);
  EXPECT_FALSE(WriteKeyFileText(dir / "k.key", FormatSecretKey(other.secret), false, &problem));
  EXPECT_EQ(ReadWholeFile(dir / "k.key"), before);
  chmod((dir / "k.key").c_str(), 0644);
  ASSERT_TRUE(WriteKeyFileText(dir / "k.key", FormatSecretKey(other.secret), true, &problem)) << problem;
  EXPECT_EQ(FileMode(dir / "k.key"), 0600u);
  EXPECT_NE(ReadWholeFile(dir / "k.key"), before);
}

TEST(SecretKeyFile, LooseModeRefusedExceptForTheTestKey) {
  FreshKey fresh;
  MakeFreshKey(&fresh);
  ScratchFolder dir;
  std::string problem;
  ASSERT_TRUE(WriteKeyFileText(dir / "k.key", FormatSecretKey(fresh.secret), false, &problem));
  chmod((dir / "k.key").c_str(), 0640);
  SecretKey key;
  EXPECT_NE(ReadKeyFile(dir / "k.key", nullptr, &key, nullptr, &problem), KeyFileResult::Ok);
  EXPECT_EQ(problem, "accessible by group or others (mode 0640), chmod 600 it");

  WriteWholeFile(dir / "dev.key", ReadWholeFile(kKeysDir + "development.key"), 0644);
  EXPECT_EQ(ReadKeyFile(dir / "dev.key", nullptr, &key, nullptr, &problem), KeyFileResult::Ok) << problem;
}

// The TEST KEY is its whole record: a new key under its identifier is not it.
TEST(DevelopmentKey, KnownByItsWholeRecordInEitherForm) {
  const std::string record = ReadWholeFile(kKeysDir + "development.pub");
  std::string text;
  std::string problem;
  ASSERT_TRUE(ParsePublicKeyRecord(ReadWholeFile(kKeysDir + "development.pub.txt"), &text, &problem))
      << problem;
  EXPECT_TRUE(IsDevelopmentKeyRecord(record));
  EXPECT_TRUE(IsDevelopmentKeyRecord(text));
  SecretKey development;
  ASSERT_EQ(ReadKeyFile(kKeysDir + "development.key", nullptr, &development, nullptr, &problem), KeyFileResult::Ok) << problem;
  EXPECT_TRUE(IsDevelopmentKey(development));

  FreshKey borrowed;
  MakeFreshKey(&borrowed, kDevelopmentKeyIdentifier);
  EXPECT_FALSE(IsDevelopmentKeyRecord(borrowed.record));
  EXPECT_FALSE(IsDevelopmentKey(borrowed.secret));
  std::string changed = record;
  changed[record.size() - 1] = static_cast<char>(changed.back() ^ 1);
  EXPECT_FALSE(IsDevelopmentKeyRecord(changed));  // a malformed record is no key at all

  // Its file under a loose mode is refused like any other key's.
  ScratchFolder dir;
  ASSERT_TRUE(WriteKeyFileText(dir / "borrowed.key", FormatSecretKey(borrowed.secret), false, &problem));
  chmod((dir / "borrowed.key").c_str(), 0644);
  SecretKey key;
  EXPECT_NE(ReadKeyFile(dir / "borrowed.key", nullptr, &key, nullptr, &problem), KeyFileResult::Ok);
  EXPECT_EQ(problem, "accessible by group or others (mode 0644), chmod 600 it");
}

TEST(SecretKeyFile, MalformedTextsAreRefusedWithTheirReason) {
  const std::string good = ReadWholeFile(kKeysDir + "development.key");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {
      {"", "not a quarmel secret key"},
      {"# only a comment\n", "not a quarmel secret key"},
      {replaced("quarmel-secret-key 1", "quarmel-secret-key 2"), "unsupported secret key version"},
      {good.substr(0, good.find("checksum")), "truncated secret key"},
      {good + "extra\n", "unexpected text after the checksum"},
      {replaced("secret d5", "secret D5"), "malformed secret line"},
      {replaced("secret d5", "secret d"), "malformed secret line"},
      {replaced("identifier bUeXP", "identifier bU;XP"), "malformed identifier line"},
      {replaced("identifier bUeXP_vsFMbSFvswA3h0paGb", "identifier bUeXP_vsFMbSFvswA3h0pa"),
       "malformed identifier line"},
      {replaced("checksum 249f51bb", "checksum 249f51"), "malformed checksum line"},
      {replaced("checksum 249f51bb", "checksum 249f51bc"), "checksum mismatch"},
      {replaced("secret d52a", "secret d52b"), "checksum mismatch"},
      {replaced("\nsecret", "\r\nsecret"), "malformed identifier line"},
  };
  for (const auto& c : cases) {
    SecretKey key;
    std::string problem;
    EXPECT_FALSE(ParseSecretKey(c.text, &key, &problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
    EXPECT_EQ(problem.find("d52a593e"), std::string::npos);
  }
  SecretKey key;
  std::string problem;
  EXPECT_TRUE(ParseSecretKey(good.substr(0, good.size() - 1), &key, &problem))
      << "a missing last line break is tolerated";
}

// The least cost the format allows keeps these tests quick; the cost is
// read from the file, so opening is the same at any cost.
constexpr ScryptCost kCheapCost{10, 8, 1};

TEST(ProtectedKey, OpensWithItsPassphraseOnlyAndDetectsEveryChange) {
  FreshKey fresh;
  MakeFreshKey(&fresh);
  SecretText text;
  std::string problem;
  ASSERT_TRUE(ProtectSecretKey(fresh.secret, "pass phrase", kCheapCost, &text, &problem)) << problem;
  const std::string good = text.text;
  EXPECT_TRUE(IsProtectedKeyText(good));
  EXPECT_EQ(good.find(LowerHex(fresh.secret.secret, kSecretBytes)), std::string::npos);
  SecretText again;
  ASSERT_TRUE(ProtectSecretKey(fresh.secret, "pass phrase", kCheapCost, &again, &problem));
  EXPECT_NE(again.text, good) << "a fresh salt and nonce every time";

  SecretKey opened;
  ASSERT_EQ(UnprotectSecretKey(good, "pass phrase", &opened, &problem), UnprotectResult::Ok) << problem;
  EXPECT_EQ(opened.identifier, fresh.secret.identifier);
  EXPECT_EQ(0, std::memcmp(opened.secret, fresh.secret.secret, kSecretBytes));
  for (const char* wrong : {"", "pass phrasE", "pass phrase ", "pass"}) {
    EXPECT_EQ(UnprotectSecretKey(good, wrong, &opened, &problem), UnprotectResult::WrongPassphrase) << wrong;
    EXPECT_EQ(problem, "wrong passphrase");
  }

  // Any changed byte after the comment is refused by the parser or the
  // checksum; with the checksum made to match, the identifier, salt, nonce
  // and sealed bytes are refused by the tag.
  const size_t body = good.find("quarmel-protected-key");
  for (size_t i = body; i < good.size(); ++i) {
    std::string changed = good;
    changed[i] = changed[i] == 'a' ? 'b' : 'a';
    EXPECT_NE(UnprotectSecretKey(changed, "pass phrase", &opened, &problem), UnprotectResult::Ok) << i;
  }
  for (size_t line : {1u, 3u, 5u, 6u}) {
    KeyLines copy;
    SplitKeyLines(good, &copy);
    std::string& changed = copy.lines[line];
    changed.back() = changed.back() == '0' ? '1' : '0';
    std::string checked;
    for (size_t i = 0; i + 1 < copy.lines.size(); ++i) checked += copy.lines[i] + "\n";
    EXPECT_EQ(UnprotectSecretKey(checked + ChecksumLine(checked), "pass phrase", &opened, &problem),
              UnprotectResult::WrongPassphrase)
        << line << ": " << problem;
  }
}

TEST(ProtectedKey, MalformedTextsAreRefusedWithTheirReason) {
  FreshKey fresh;
  MakeFreshKey(&fresh);
  SecretText text;
  std::string problem;
  ASSERT_TRUE(ProtectSecretKey(fresh.secret, "p", kCheapCost, &text, &problem));
  const std::string good = text.text;
  // Replaces the line starting with tag, and fixes the checksum.
  auto withLine = [&](const std::string& tag, const std::string& line) {
    KeyLines lines;
    SplitKeyLines(good, &lines);
    std::string checked;
    for (size_t i = 0; i + 1 < lines.lines.size(); ++i)
      checked += (StartsWith(lines.lines[i], tag.c_str()) ? line : lines.lines[i]) + "\n";
    return checked + ChecksumLine(checked);
  };
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {
      {"quarmel-protected-key 2\n", "unsupported protected key version"},
      {good.substr(0, good.find("sealed")), "truncated protected key"},
      {good + "more\n", "unexpected text after the checksum"},
      {withLine("kdf", "kdf scrypt n=1048576 r=32 p=1"), "malformed or unsupported kdf line"},
      {withLine("kdf", "kdf scrypt n=1000 r=8 p=1"), "malformed or unsupported kdf line"},
      {withLine("kdf", "kdf scrypt n=1024 r=08 p=1"), "malformed or unsupported kdf line"},
      {withLine("kdf", "kdf argon2"), "malformed or unsupported kdf line"},
      {withLine("cipher", "cipher aes-256-gcm"), "unsupported cipher"},
      {withLine("salt", "salt 00"), "malformed salt line"},
      {withLine("nonce", "nonce 00112233445566778899AABB"), "malformed nonce line"},
      {withLine("sealed", "sealed 00"), "malformed sealed line"},
      {withLine("identifier", "identifier short"), "malformed identifier line"},
      {good.substr(0, good.size() - 2) + (good[good.size() - 2] == '0' ? "1\n" : "0\n"), "checksum mismatch"},
  };
  for (const auto& c : cases) {
    SecretKey key;
    EXPECT_EQ(UnprotectSecretKey(c.text, "p", &key, &problem), UnprotectResult::Malformed) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
  std::string identifier;
  ASSERT_TRUE(ProtectedKeyIdentifier(good, &identifier, &problem));
  EXPECT_EQ(identifier, fresh.secret.identifier);
}

TEST(KeyFile, BothFormsReadThroughOneEntry) {
  FreshKey fresh;
  MakeFreshKey(&fresh);
  ScratchFolder dir;
  SecretText text;
  std::string problem;
  ASSERT_TRUE(ProtectSecretKey(fresh.secret, "p", kCheapCost, &text, &problem));
  ASSERT_TRUE(WriteKeyFileText(dir / "p.key", text.text, false, &problem)) << problem;
  EXPECT_EQ(FileMode(dir / "p.key"), 0600u);
  ASSERT_TRUE(WriteKeyFileText(dir / "u.key", FormatSecretKey(fresh.secret), false, &problem)) << problem;
  int asked = 0;
  PassphrasePrompt prompt = [&](SecretText* passphrase, std::string*) {
    ++asked;
    passphrase->text = "p";
    return true;
  };
  SecretKey key;
  bool isProtected = false;
  EXPECT_EQ(ReadKeyFile(dir / "u.key", prompt, &key, &isProtected, &problem), KeyFileResult::Ok);
  EXPECT_FALSE(isProtected);
  EXPECT_EQ(asked, 0) << "no passphrase for an unprotected key";
  EXPECT_EQ(ReadKeyFile(dir / "p.key", prompt, &key, &isProtected, &problem), KeyFileResult::Ok) << problem;
  EXPECT_TRUE(isProtected);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(0, std::memcmp(key.secret, fresh.secret.secret, kSecretBytes));
  EXPECT_NE(ReadKeyFile(dir / "p.key", nullptr, &key, nullptr, &problem), KeyFileResult::Ok);
  EXPECT_EQ(problem, "protected by a passphrase");
  chmod((dir / "p.key").c_str(), 0640);
  EXPECT_EQ(ReadKeyFile(dir / "p.key", prompt, &key, &isProtected, &problem), KeyFileResult::Invalid);
  EXPECT_EQ(asked, 1) << "a loose mode is refused before the passphrase is asked";
}

TEST(KeyPair, SecretOutsideOneToQMinusOneIsRefused) {
  SecretKey key;
  key.identifier = DevelopmentKey().identifier;
  std::string record, problem;
  EXPECT_FALSE(DerivePublicRecord(key, &record, &problem));  // x = 0
  EXPECT_EQ(problem, "secret out of range");
  const uint8_t q[kSecretBytes] = {0xE8, 0x46, 0x6D, 0xC5, 0xB8, 0xCC, 0xE4, 0xE3, 0xF0,
                                   0x44, 0xA2, 0x0D, 0x27, 0xDD, 0xA7, 0x22, 0x51, 0x75};
  std::memcpy(key.secret, q, kSecretBytes);
  EXPECT_FALSE(DerivePublicRecord(key, &record, &problem));
  key.secret[kSecretBytes - 1] -= 1;  // q - 1 is the largest secret
  EXPECT_TRUE(DerivePublicRecord(key, &record, &problem)) << problem;
}

TEST(Signer, SignaturesVerifyWithTheDriversAndAgreeWithThePortableSigner) {
  FreshKey ours;
  MakeFreshKey(&ours);
  const TestKey& dev = DevelopmentKey();
  const std::string content = "[Bases]\r\n0=a.dat,x,1,";

  // Lines of both signers over the same content, in both orders.
  std::string line = Signed(content, ours).substr(content.size());
  std::string portableFirst = SignContent(content, {&dev}) + line;
  std::string oursFirst = content + line + SignatureLine(dev, content);
  for (const std::string* data : {&portableFirst, &oursFirst}) {
    EXPECT_EQ(CheckBuffer(*data, {&ours.record, &dev.record}, 1), 0);
    EXPECT_EQ(CheckBuffer(*data, {&ours.record}, 0), 0);
    std::string copy = *data;
    const uint8_t* keys[1] = {Bytes(ours.record)};
    int length = -1;
    EXPECT_EQ(SignCheckStream(nullptr, nullptr, copy.data(), static_cast<int>(copy.size()),
                              SignOptions{nullptr, keys, 1, 1}, &length),
              0);
    EXPECT_EQ(length, static_cast<int>(content.size()));
  }
  // The text form of our record is taken by the drivers too.
  std::string text = PublicRecordText(ours.record);
  text.push_back('\0');
  EXPECT_EQ(CheckBuffer(portableFirst, {&text}, 0), 0);
}

TEST(Signer, EveryChangedByteFailsAndKIsFresh) {
  FreshKey key;
  MakeFreshKey(&key);
  const std::string content = "content of a base\n";
  const std::string data = Signed(content, key);
  ASSERT_EQ(CheckBuffer(data, {&key.record}, 0), 0);
  for (size_t i = 0; i < data.size(); ++i) {
    std::string changed = data;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_NE(CheckBuffer(changed, {&key.record}, 0), 0) << "byte " << i;
  }
  EXPECT_NE(Signed(content, key), data) << "a fresh one-time exponent for every signature";
}

TEST(Signer, LineThatWouldNotVerifyIsNeverMade) {
  FreshKey key, other;
  MakeFreshKey(&key);
  MakeFreshKey(&other, "anotherKeyForTests012345");
  SignatureLineBytes line{};
  std::string problem;
  EXPECT_FALSE(MakeSignatureLine(key.secret, other.record, HashContent("x", 1), line.data(), &problem));
  EXPECT_EQ(problem, "the new signature does not verify with this key's public record");
  EXPECT_EQ(line, SignatureLineBytes{});
}

TEST(SignFileInPlace, RefusesFilesTheDriversWouldReadDifferently) {
  FreshKey key;
  MakeFreshKey(&key);
  ScratchFolder dir;
  std::string twentyLines = "content";
  for (int i = 0; i < 20; ++i) twentyLines += SignatureLine(MakeTestKey(i + 1), "content");
  const struct {
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"", "nothing to sign: the file has no content before its signature lines"},
      {SignatureLine(DevelopmentKey(), ""), "nothing to sign: the file has no content before its signature lines"},
      {twentyLines, "already 20 signature lines, the most the verifier reads"},
      {twentyLines + SignatureLine(MakeTestKey(99), "content"),
       "more signature lines than the verifier reads (20)"},
  };
  for (const auto& c : cases) {
    WriteWholeFile(dir / "f", c.bytes);
    std::string problem;
    EXPECT_EQ(SignFileInPlace(dir / "f", key.secret, key.record, false, &problem), SignOutcome::Failed);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(ReadWholeFile(dir / "f"), c.bytes);
  }
}

// The run as the buffer driver takes it: at most 20 lines, never one at
// offset 0, and which of the two stopped it.
TEST(SignedFileLayout, TakesTheRunTheDriversTake) {
  ScratchFolder dir;
  const auto lines = [](int count) {
    std::string run;
    for (int i = 0; i < count; ++i) run += SignatureLine(MakeTestKey(i + 1), "content");
    return run;
  };
  const struct {
    const char* rule;
    std::string bytes;
    size_t taken;
    int64_t contentLength;
    bool tooLong;
    bool fromStart;
  } cases[] = {
      {"empty", "", 0, 0, false, false},
      {"content only", "content", 0, 7, false, false},
      {"one line", "content" + lines(1), 1, 7, false, false},
      {"a line alone", lines(1), 0, 64, false, true},
      {"a line shorter than its place", "c" + lines(1).substr(1), 0, 64, false, false},
      {"twenty lines", "content" + lines(20), 20, 7, false, false},
      {"twenty-one lines", "content" + lines(21), 20, 7 + 64, true, false},
      {"twenty lines after one at the start", lines(21), 20, 64, false, true},
      {"content too short for the line before", "abc" + lines(2), 2, 3, false, false},
  };
  for (const auto& c : cases) {
    WriteWholeFile(dir / "f", c.bytes);
    struct stat st;
    std::string problem;
    const ScopedDescriptor file(OpenRegularFile(dir / "f", &st, &problem));
    ASSERT_TRUE(file.IsValid()) << problem;
    SignedFileLayout layout;
    ASSERT_TRUE(ReadSignedFileLayout(file.Get(), &layout, &problem)) << problem;
    EXPECT_EQ(layout.size, static_cast<int64_t>(c.bytes.size())) << c.rule;
    EXPECT_EQ(layout.lines.size(), c.taken) << c.rule;
    EXPECT_EQ(layout.contentLength, c.contentLength) << c.rule;
    EXPECT_EQ(layout.runTooLong, c.tooLong) << c.rule;
    EXPECT_EQ(layout.runFromStart, c.fromStart) << c.rule;
    for (size_t i = 0; i < layout.lines.size(); ++i)
      EXPECT_EQ(std::string(layout.lines[i].begin(), layout.lines[i].end()),
                c.bytes.substr(static_cast<size_t>(c.contentLength) + i * 64, 64))
          << c.rule;
  }
}

TEST(SignFileInPlace, ReplaceDropsOnlyThisKeysLine) {
  FreshKey key;
  MakeFreshKey(&key);
  ScratchFolder dir;
  const TestKey& dev = DevelopmentKey();
  const std::string content = "base content";
  WriteWholeFile(dir / "f", SignContent(content, {&dev}), 0640);
  std::string problem;
  ASSERT_EQ(SignFileInPlace(dir / "f", key.secret, key.record, false, &problem), SignOutcome::Signed) << problem;
  EXPECT_EQ(FileMode(dir / "f"), 0640u) << "the mode of the original is kept";
  std::string once = ReadWholeFile(dir / "f");
  EXPECT_EQ(SignFileInPlace(dir / "f", key.secret, key.record, false, &problem), SignOutcome::AlreadySigned);
  EXPECT_EQ(ReadWholeFile(dir / "f"), once);
  ASSERT_EQ(SignFileInPlace(dir / "f", key.secret, key.record, true, &problem), SignOutcome::Signed) << problem;
  std::string twice = ReadWholeFile(dir / "f");
  EXPECT_EQ(twice.size(), content.size() + 128);
  EXPECT_EQ(twice.substr(0, content.size() + 64), once.substr(0, content.size() + 64));
  EXPECT_NE(twice, once);
  EXPECT_EQ(CheckBuffer(twice, {&key.record, &dev.record}, 1), 0);
}

// Each way of copying a file's start into its replacement, forced in turn,
// writes the same bytes and leaves the offset after them, telling its
// progress in growing steps up to the whole; a file shorter than asked is
// told apart from a failed write.
TEST(CopyFilePrefix, EveryMethodCopiesTheSameBytes) {
  ScratchFolder dir;
  std::string bytes(3 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  WriteWholeFile(dir / "in", bytes);
  const struct {
    size_t fileSize, length;
  } cases[] = {{0, 0}, {1, 1}, {4096, 4096}, {100000, 100000}, {100000, 99937}, {3 << 20, 3 << 20}};
  for (CopyMethod method : {CopyMethod::SharedBlocks, CopyMethod::KernelCopy, CopyMethod::ReadWrite}) {
    SetBestCopyMethod(method);
    for (const auto& c : cases) {
      WriteWholeFile(dir / "in", bytes.substr(0, c.fileSize));
      const ScopedDescriptor in(open((dir / "in").c_str(), O_RDONLY));
      const ScopedDescriptor out(open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
      std::string problem;
      std::vector<int64_t> steps;
      ASSERT_EQ(CopyFilePrefix(in.Get(), out.Get(), static_cast<int64_t>(c.length), &problem,
                               [&](int64_t copied) { steps.push_back(copied); }),
                PiecesRead::Done)
          << static_cast<int>(method) << " " << c.length << problem;
      EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
      if (c.length > 0) {
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), static_cast<int64_t>(c.length));
      }
      ASSERT_EQ(write(out.Get(), "TAIL", 4), 4);
      EXPECT_EQ(ReadWholeFile(dir / "out"), bytes.substr(0, c.length) + "TAIL")
          << static_cast<int>(method) << " " << c.length;
      const ScopedDescriptor again(open((dir / "again").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
      EXPECT_EQ(CopyFilePrefix(in.Get(), again.Get(), static_cast<int64_t>(c.fileSize) + 1, &problem),
                PiecesRead::ReadFailed)
          << static_cast<int>(method) << " " << c.length;
    }
  }
  SetBestCopyMethod(CopyMethod::SharedBlocks);
}

// A large file is checked as it is copied, by each way of copying: the
// result holds the content and the line, and verifies.
TEST(SignFileInPlace, LargeFileVerifiesByEveryCopyMethod) {
  FreshKey key;
  MakeFreshKey(&key);
  ScratchFolder dir;
  std::string content((9 << 20) + 123, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 2246822519u >> 11);
  for (CopyMethod method : {CopyMethod::SharedBlocks, CopyMethod::KernelCopy, CopyMethod::ReadWrite}) {
    SetBestCopyMethod(method);
    WriteWholeFile(dir / "large", content);
    std::string problem;
    ASSERT_EQ(SignFileInPlace(dir / "large", key.secret, key.record, false, &problem), SignOutcome::Signed)
        << static_cast<int>(method) << problem;
    const std::string signedFile = ReadWholeFile(dir / "large");
    EXPECT_EQ(signedFile.size(), content.size() + kSignLineSize);
    EXPECT_EQ(signedFile.compare(0, content.size(), content), 0);
    EXPECT_EQ(CheckBuffer(signedFile, {&key.record}, 0), 0) << static_cast<int>(method);
  }
  SetBestCopyMethod(CopyMethod::SharedBlocks);
}

TEST(SignFileInPlace, SignsTheTargetOfASymbolicLink) {
  FreshKey key;
  MakeFreshKey(&key);
  ScratchFolder dir;
  WriteWholeFile(dir / "target", "linked base");
  ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
  std::string problem;
  ASSERT_EQ(SignFileInPlace(dir / "link", key.secret, key.record, false, &problem), SignOutcome::Signed)
      << problem;
  struct stat st;
  ASSERT_EQ(lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(CheckBuffer(ReadWholeFile(dir / "target"), {&key.record}, 0), 0);
}

TEST(PublicKeyFile, BothFormsLoadAndMalformedRecordsNameTheirFault) {
  ScratchFolder dir;
  const std::string bytes = ReadWholeFile(kKeysDir + "development.pub");
  const std::string text = ReadWholeFile(kKeysDir + "development.pub.txt");
  std::string badChecksum = bytes;
  badChecksum[0] ^= 1;
  std::string version2 = bytes;
  version2[6] = 2;
  uint32_t sum = 0;
  for (size_t i = 4; i < version2.size(); ++i) sum += static_cast<uint8_t>(version2[i]);
  for (int i = 0; i < 4; ++i) version2[i] = static_cast<char>(sum >> (8 * i));
  std::string badChar = text;
  badChar[10] = '!';
  const struct {
    std::string file;
    const char* problem;  // nullptr: loads
  } cases[] = {
      {bytes, nullptr},
      {text, nullptr},
      {text.substr(0, text.size() - 1), nullptr},
      {text.substr(0, text.size() - 1) + "\r\n", nullptr},
      {text.substr(0, text.size() - 1) + std::string(1, '\0'), nullptr},
      {bytes.substr(0, 100), "shorter than its length field"},
      {bytes + "x", "longer than its length field"},
      {bytes.substr(0, 8), "truncated"},
      {badChecksum, "checksum mismatch"},
      {version2, "unsupported version"},
      {badChar, "text form holds a character outside the alphabet"},
      {"0001" + std::string(529, 'j'), "text form too long"},
      {PublicRecordText(badChecksum), "checksum mismatch"},
  };
  for (const auto& c : cases) {
    WriteWholeFile(dir / "k.pub", c.file);
    std::string record, problem;
    bool loaded = ReadPublicKeyFile(dir / "k.pub", &record, &problem);
    if (c.problem == nullptr) {
      EXPECT_TRUE(loaded) << problem;
      EXPECT_EQ(SignLoadKey(nullptr, Bytes(record), nullptr), 0);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(problem, c.problem);
    }
  }
}

}  // namespace
