// quarmel-sign as its users run it: the real program, its exit status, its
// messages and the files it leaves behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "builtin_keys.h"
#include "cli.h"
#include "group_constants.h"
#include "hex.h"
#include "index_names.h"
#include "key_file.h"
#include "key_pair.h"
#include "key_record.h"
#include "protected_key.h"
#include "sign.h"
#include "signed_file.h"
#include "signer.h"
#include "strong_key.h"
#include "test_files.h"
#include "test_signer.h"

namespace {

// What sign and index say when they sign without a strong key.
#define QUARMEL_NO_STRONG_KEY_WARNING                                                          \
  "quarmel-sign: warning: signing without a strong key (--strong-key): DLLs configured with one " \
  "refuse these files, and the legacy line alone is weak (see SECURITY.md)\n"
constexpr char kNoStrongKeyWarning[] = QUARMEL_NO_STRONG_KEY_WARNING;
constexpr char kLoosePassphraseAndNoStrongKeyWarnings[] =
    "quarmel-sign: warning: the passphrase file loose.txt may be read by group or others (mode "
    "0640); chmod 600 it\n" QUARMEL_NO_STRONG_KEY_WARNING;

const std::string kKeysDir = std::string(QUARMEL_SOURCE_DIR) + "/tests/keys/";

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool through the shell; prefix may set up the shell first.
RunResult RunTool(const ScratchFolder& dir, const std::string& args, const std::string& prefix = "") {
  // In a session of its own, the tool has no terminal to ask for a passphrase.
  std::string command = "cd '" + dir.path + "' && " + prefix + " setsid -w '" QUARMEL_SIGN_TOOL "' " + args +
                        " </dev/null >'" + (dir / ".out") + "' 2>'" + (dir / ".err") + "'";
  int raw = std::system(("sh -c \"" + command + "\"").c_str());
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = ReadWholeFile(dir / ".out");
  result.err = ReadWholeFile(dir / ".err");
  unlink((dir / ".out").c_str());
  unlink((dir / ".err").c_str());
  return result;
}

// Every file under the folder with its bytes, and every symbolic link with
// its target, to show that nothing changed.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    if (e.is_symlink())
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      files[name] = ReadWholeFile(e.path().string());
  }
  return files;
}

// A folder with a fresh unprotected key pair "k" and a copy of the development
// key, both 0600.
struct KeyedFolder : ScratchFolder {
  KeyedFolder() {
    WriteWholeFile(*this / "dev.key", ReadWholeFile(kKeysDir + "development.key"), 0600);
    WriteWholeFile(*this / "dev.pub", ReadWholeFile(kKeysDir + "development.pub"));
    RunResult r = RunTool(*this, "keygen --out k --id testKeyOfTheToolTests012 --no-password");
    EXPECT_EQ(r.status, 0) << r.err;
  }
};

std::string LastLineText(const std::string& data) { return data.substr(data.size() - 60, 58); }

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
}

TEST(ToolBadInput, ClearMessageExitTwoNothingChanged) {
  KeyedFolder dir;
  WriteWholeFile(dir / "base.dat", "unsigned base");
  std::string record = ReadWholeFile(dir / "k.pub");
  record[20] = static_cast<char>(record[20] ^ 1);
  WriteWholeFile(dir / "bad.pub", record);
  WriteWholeFile(dir / "loose.key", ReadWholeFile(dir / "k.key"), 0644);
  mkdir((dir / "folder.key").c_str(), 0700);
  mkdir((dir / "bases").c_str(), 0755);
  WriteWholeFile(dir / "bases/Capital.dat", "x");
  mkdir((dir / "names").c_str(), 0755);
  WriteWholeFile(dir / "names/a,b.dat", "x");
  mkdir((dir / "keyed").c_str(), 0755);
  WriteWholeFile(dir / "keyed/k.key", ReadWholeFile(dir / "k.key"), 0600);
  mkdir((dir / "leftover").c_str(), 0755);
  WriteWholeFile(dir / "leftover/a.dat.quarmel-tmp-abc123", "x");
  mkdir((dir / "unsigned").c_str(), 0755);
  WriteWholeFile(dir / "unsigned/plain.dat", "x");
  mkdir((dir / "empty").c_str(), 0755);
  const std::string longFolder = "long/" + std::string(200, 'a');
  std::filesystem::create_directories(dir / longFolder);
  WriteWholeFile(dir / (longFolder + "/" + std::string(60, 'b')), "x");
  // No input may block: a FIFO without a writer is refused before any read.
  mkfifo((dir / "fifo").c_str(), 0600);
  WriteWholeFile(dir / "empty.txt", "", 0600);
  WriteWholeFile(dir / "blank.txt", "\nsecond line\n", 0600);
  {
    // A new key that borrows the development key's identifier is an ordinary key.
    SecretKey borrowed;
    std::string record, problem;
    ASSERT_TRUE(MakeKeyPair(DevelopmentKey().identifier, &borrowed, &record, &problem)) << problem;
    ASSERT_TRUE(WriteKeyFileText(dir / "borrowed.key", FormatSecretKey(borrowed), false, &problem)) << problem;
    chmod((dir / "borrowed.key").c_str(), 0644);
  }
  const std::string keyText = ReadWholeFile(dir / "k.key");
  const std::string secretHex = keyText.substr(keyText.find("secret ") + 7, 36);
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"sign --key k.key missing.dat", "cannot sign missing.dat: No such file or directory"},
      {"sign -k k.key base.dat/x", "cannot sign base.dat/x: Not a directory"},
      {"sign -k k.key bases", "cannot sign bases: is a folder, not a file"},
      {"sign --key missing.key base.dat", "invalid private key missing.key: cannot open: No such file"},
      {"sign --key folder.key base.dat", "invalid private key folder.key: is a folder, not a file"},
      {"sign --key loose.key base.dat", "invalid private key loose.key: accessible by group or others (mode 0644)"},
      {"sign --key k.pub base.dat", "invalid private key k.pub: not a quarmel secret key"},
      {"sign --key k.key", "no file to sign"},
      {"sign --key k.key --frobnicate base.dat", "unknown option --frobnicate"},
      {"verify --key bad.pub base.dat", "invalid key record in bad.pub: checksum mismatch"},
      {"verify --key k.key base.dat", "invalid key record in k.key: a private key, not a public key record"},
      {"verify --key k.pub missing.dat", "missing.dat: cannot open: No such file or directory"},
      {"verify --key k.pub bases", "bases: is a folder, not a file (give -r to verify the files in it)"},
      {"verify --key " + kKeysDir + "development-strong.pub base.dat",
       "development-strong.pub: a strong key record (give it with --strong-key)"},
      {"verify --strong-key k.pub base.dat", "invalid strong key record in k.pub: a legacy key record (give it with -k)"},
      {"sign --key " + kKeysDir + "development-strong.key base.dat",
       "development-strong.key: a strong private key (give it with --strong-key)"},
      {"sign --key k.key --strong-key k.key base.dat",
       "invalid strong private key k.key: a legacy private key (give it with -k)"},
      {"verify --key k.pub k.key", "k.key: a private key, not a signed file"},
      {"verify --key folder.key base.dat", "invalid key record in folder.key: is a folder, not a file"},
      {"index --key k.key --sign-bases bases", "cannot index bases/Capital.dat: the index cannot carry a capital letter"},
      {"index --key k.key --sign-bases names", "cannot index names/a,b.dat: the index cannot carry a comma"},
      {"index --key k.key --sign-bases leftover", "cannot index leftover: no base in it"},
      {"index --key k.key --sign-bases empty", "cannot index empty: no base in it; an index of 0 bases"},
      {"index --key k.key --sign-bases long", "characters: no host could open it, even from a drive's root (256 at most"},
      {"index --key folder.key --sign-bases unsigned", "invalid private key folder.key: is a folder, not a file"},
      {"sign --key fifo base.dat", "invalid private key fifo: a FIFO, not a regular file"},
      {"sign --key k.key fifo", "cannot sign fifo: a FIFO, not a regular file"},
      {"verify --key fifo base.dat", "invalid key record in fifo: a FIFO, not a regular file"},
      {"verify --key k.pub fifo", "fifo: a FIFO, not a regular file"},
      {"info fifo", "fifo: a FIFO, not a regular file"},
      {"keygen -o new --passphrase-file fifo", "cannot read the passphrase file fifo: a FIFO, not a regular file"},
      {"keygen -o new --passphrase-file empty.txt", "the passphrase file empty.txt is empty"},
      {"keygen -o new --passphrase-file blank.txt", "the passphrase file blank.txt has an empty first line"},
      {"sign --key borrowed.key base.dat", "invalid private key borrowed.key: accessible by group or others"},
      {"index --key keyed/k.key --sign-bases keyed",
       "cannot index keyed: the private key keyed/k.key lies inside it and would be published"},
      {"index --key k.key unsigned", "cannot index unsigned/plain.dat: the base has no signature line"},
      {"index --key k.key missing", "cannot index missing: No such file or directory"},
      {"index --key k.key base.dat", "cannot index base.dat: not a folder"},
      {"info missing.dat", "missing.dat: cannot open: No such file or directory"},
      {"info bases", "bases: is a folder, not a file"},
      {"keygen -o new --passphrase-file missing.txt",
       "cannot protect new.key: cannot read the passphrase file missing.txt: cannot open: No such file"},
      {"keygen -o new", "no terminal to ask for the passphrase: give --passphrase-file FILE or set QUARMEL_PASSPHRASE"},
      {"sign -x base.dat", "unknown option -x"},
      {"sign --quiet=1 base.dat", "--quiet takes no value"},
      {"sign base.dat -k", "--key needs a value"},
      {"verify -q -q base.dat", "--quiet given twice"},
  };
  for (const auto& c : cases) {
    auto before = Snapshot(dir.path);
    RunResult r = RunTool(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << c.args << "\n" << r.err << r.out;
    EXPECT_EQ(Snapshot(dir.path), before) << c.args;
    EXPECT_EQ((r.err + r.out).find(secretHex), std::string::npos) << c.args;
  }
}

// Splits an entry value the way the library does: three fields, each ending
// at the first comma.
std::vector<std::string> EntryFields(const std::string& value) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) return {};
    fields.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return fields;
}

TEST(ToolIndex, ListsEveryBaseAndVerifiesThroughTheLibrary) {
  KeyedFolder dir;
  mkdir((dir / "bases").c_str(), 0755);
  mkdir((dir / "bases/sub").c_str(), 0755);
  WriteWholeFile(dir / "bases/main.dat", "main base\n");
  WriteWholeFile(dir / "bases/sub/extra.dat", "a base in a subfolder\n");
  WriteWholeFile(dir / "bases/a-first.bin", std::string(70000, '\x5a'));
  // Already signed by another key: --sign-bases adds the built-in key's line.
  const TestKey other = MakeTestKey(7);
  WriteWholeFile(dir / "bases/foreign.dat", SignContent("foreign", {&other}));
  RunResult r = RunTool(dir, "index --key dev.key --sign-bases bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bases/zeq.dnx: 4 bases, signed with key bUeXP_vsFMbSFvswA3h0pa\n");

  const std::string index = ReadWholeFile(dir / "bases/zeq.dnx");
  ASSERT_EQ(SignCheckFile((dir / "bases/zeq.dnx").c_str(), {&kSignBuiltinKeys}), 0);
  const std::string ini = index.substr(0, index.size() - 64);
  const char* names[] = {"a-first.bin", "foreign.dat", "main.dat", "sub\\extra.dat"};
  const char* paths[] = {"a-first.bin", "foreign.dat", "main.dat", "sub/extra.dat"};
  std::string expected = "[Bases]";
  for (int i = 0; i < 4; ++i) {
    std::string path = dir / ("bases/" + std::string(paths[i]));
    std::string base = ReadWholeFile(path);
    char text[59] = {};
    ASSERT_EQ(SignReadFileSignature(path.c_str(), text, {&kSignBuiltinKeys}), 0) << path;
    EXPECT_EQ(std::string(text), LastLineText(base));
    expected += "\r\n" + std::to_string(i) + "=" + names[i] + "," + text + "," +
                std::to_string(base.size()) + ",";
    std::string entry = "\r\n" + std::to_string(i) + "=";
    size_t at = ini.find(entry);
    ASSERT_NE(at, std::string::npos);
    size_t end = ini.find("\r\n", at + 2);
    std::vector<std::string> fields = EntryFields(ini.substr(at + entry.size(), end - at - entry.size()));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], names[i]);
    EXPECT_EQ(fields[1], text);
    EXPECT_EQ(fields[2], std::to_string(base.size()));
  }
  EXPECT_EQ(ini, expected) << "no line break after the last entry: the signature line's opening ends it";
  EXPECT_EQ(ReadWholeFile(dir / "bases/foreign.dat").size(), 7u + 128u);

  // A second run signs nothing again and lists the same bases.
  auto before = Snapshot(dir / "bases");
  r = RunTool(dir, "index --key dev.key --sign-bases bases");
  ASSERT_EQ(r.status, 0) << r.err;
  auto after = Snapshot(dir / "bases");
  for (const char* path : paths) EXPECT_EQ(after[path], before[path]) << path;
  EXPECT_EQ(after["zeq.dnx"].substr(0, ini.size()), ini);
}

TEST(ToolIndex, BaseThatTheIndexKeyDoesNotVerifyIsRefused) {
  KeyedFolder dir;
  mkdir((dir / "bases").c_str(), 0755);
  WriteWholeFile(dir / "bases/other.dat", SignContent("only another key", {&DevelopmentKey()}));
  RunResult r = RunTool(dir, "index --key k.key bases");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot index bases/other.dat: it does not verify with key testKeyOfTheToolTests0"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(FileExists(dir / "bases/zeq.dnx"));
}

TEST(IndexNames, OnlyNamesThatReachTheLibraryUnchangedAreAccepted) {
  // A name of length bytes in components of at most 200.
  const auto longName = [](size_t length) {
    std::string name;
    while (name.size() < length) name += name.size() % 201 == 200 ? '/' : 'a';
    return name;
  };
  const struct {
    std::string name;
    const char* problem;  // a fragment of the reason; nullptr: accepted
  } cases[] = {
      {"main.dat", nullptr},
      {"sub/deeper/a b=c[1]_-~!.dat", nullptr},
      {".hidden", nullptr},
      {"Main.dat", "capital letter"},
      {"sub/X/a.dat", "capital letter"},
      {"a,b.dat", "comma"},
      {"a;b.dat", "semicolon"},
      {"a\\b.dat", "backslash"},
      {"tab\there", "control character"},
      {"caf\xc3\xa9.dat", "byte above 0x7f"},
      {" lead.dat", "starting with a space"},
      {"trail.", "ending in a dot or space"},
      {"sub /a.dat", "ending in a dot or space"},
      {"what?.dat", "Windows file names cannot hold"},
      {"sub/con.txt", "reserved Windows device name"},
      {"lpt1", "reserved Windows device name"},
      {"console.txt", nullptr},
      {"conin$", "reserved Windows device name"},
      {"sub/conout$.dat", "reserved Windows device name"},
      {"com0.dat", "reserved Windows device name"},
      {std::string(255, 'a'), nullptr},
      {std::string(256, 'a'), "longer than 255"},
      {longName(4023), nullptr},  // the entry value just fits 4094 bytes
      {longName(4024), "too long"},
  };
  for (const auto& c : cases) {
    std::string problem = IndexNameProblem(c.name);
    if (c.problem == nullptr)
      EXPECT_EQ(problem, "") << c.name;
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
  EXPECT_EQ(IndexName("sub/deeper/a.dat"), "sub\\deeper\\a.dat");
}

// The output as JSON objects, one a line.
std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    objects.push_back(nlohmann::json::parse(out.substr(start, end - start)));
  EXPECT_EQ(start, out.size()) << "every object ends its line";
  return objects;
}

std::vector<std::string> Keys(const nlohmann::json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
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

TEST(ToolInfoParams, JsonHoldsTheNamedFields) {
  KeyedFolder dir;
  const std::string content = "content for info";
  // A foreign line whose text holds quotes, a backslash and bytes that are not UTF-8.
  std::string odd = "\r\n; \"odd\\line\xff\x80" + std::string(47, 'z') + "\xad\xad";
  ASSERT_EQ(odd.size(), 64u);
  WriteWholeFile(dir / "base.dat", content + odd);
  ASSERT_EQ(RunTool(dir, "sign --key k.key base.dat").status, 0);
  // The odd line ended the run's content; it is content now, signed over.
  const std::string signed_ = ReadWholeFile(dir / "base.dat");
  RunResult r = RunTool(dir, "info --json base.dat base.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  ShaContext hash = HashContent(content.data(), content.size());
  auto objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 2u);
  const nlohmann::json& d = objects[0];
  EXPECT_EQ(Keys(d), (std::vector<std::string>{"content_length", "content_sha0", "lines", "path", "size"}));
  EXPECT_EQ(d["path"], "base.dat");
  EXPECT_EQ(d["size"], signed_.size());
  EXPECT_EQ(d["content_length"], content.size());
  EXPECT_EQ(d["content_sha0"], LowerHex(hash.digest, 20));
  ASSERT_EQ(d["lines"].size(), 2u);
  EXPECT_EQ(Keys(d["lines"][0]), (std::vector<std::string>{"key_id", "key_id_hex", "text", "text_hex"}));
  EXPECT_EQ(d["lines"][0]["key_id"], "\"odd\\line\xef\xbf\xbd\xef\xbf\xbd" + std::string(11, 'z'));
  EXPECT_EQ(d["lines"][0]["key_id_hex"], LowerHex(odd.data() + 4, 22));
  EXPECT_EQ(Keys(d["lines"][1]), (std::vector<std::string>{"key_id", "text"}));
  EXPECT_EQ(d["lines"][1]["key_id"], "testKeyOfTheToolTests0");
  EXPECT_EQ(d["lines"][1]["text"], LastLineText(signed_));
  EXPECT_EQ(objects[1], d);

  r = RunTool(dir, "params --json");
  ASSERT_EQ(r.status, 0) << r.err;
  objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 1u);
  const nlohmann::json& params = objects[0];
  std::string builtin = ReadWholeFile(kKeysDir + "development.pub");
  EXPECT_EQ(Keys(params), (std::vector<std::string>{"alphabet", "builtin_key", "builtin_key_id",
                                                    "builtin_key_ids", "builtin_key_is_test_key",
                                                    "builtin_strong_key_ids", "g", "p", "q",
                                                    "signer_label"}));
  // The default build carries the development key alone and no strong key.
  EXPECT_EQ(params["builtin_key_ids"],
            nlohmann::json::array({DevelopmentKey().identifier.substr(0, 22)}));
  EXPECT_EQ(params["builtin_strong_key_ids"], nlohmann::json::array());
  EXPECT_EQ(params["alphabet"], kSignAlphabet);
  EXPECT_EQ(params["builtin_key"], LowerHex(builtin.data(), builtin.size()));
  EXPECT_EQ(params["builtin_key_id"], DevelopmentKey().identifier.substr(0, 22));
  EXPECT_EQ(params["builtin_key_is_test_key"], true);
  EXPECT_EQ(params["signer_label"], LowerHex(kSignerLabel, 20));
  EXPECT_EQ(params["p"].get<std::string>().size(), 128u);
  EXPECT_EQ(params["q"].get<std::string>().size(), 36u);
}

// Names as a publisher's shell hands them over: UTF-8 reads back as itself,
// other bytes are marked and kept in hex.
TEST(ToolInfoParams, JsonRoundTripsNamesAndMarksBytesThatAreNotUtf8) {
  KeyedFolder dir;
  const struct {
    std::string name;
    const char* hex;  // nullptr: the name is valid UTF-8
  } cases[] = {
      {"\xc3\xa9.dat", nullptr},
      {"\xe6\x97\xa5\xe6\x9c\xac.dat", nullptr},
      {"caf\xe9.dat", "636166e92e646174"},
  };
  for (const auto& c : cases) {
    WriteWholeFile(dir / c.name, "content");
    ASSERT_EQ(RunTool(dir, "sign -k k.key '" + c.name + "'").status, 0) << c.name;
    RunResult r = RunTool(dir, "info --json '" + c.name + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    auto info = JsonLines(r.out);
    ASSERT_EQ(info.size(), 1u);
    r = RunTool(dir, "verify --json -k k.pub '" + c.name + "'");
    auto verify = JsonLines(r.out);
    ASSERT_EQ(verify.size(), 1u);
    EXPECT_EQ(verify[0]["status"], 0);
    EXPECT_EQ(verify[0]["keys"], nlohmann::json::array({"testKeyOfTheToolTests0"}));
    for (const nlohmann::json& d : {info[0], verify[0]}) {
      if (c.hex == nullptr) {
        EXPECT_EQ(d["path"], c.name);
        EXPECT_FALSE(d.contains("path_hex"));
      } else {
        EXPECT_EQ(d["path"], "caf\xef\xbf\xbd.dat");
        EXPECT_EQ(d["path_hex"], c.hex);
      }
    }
  }
}

TEST(ToolHelp, EveryCommandHasHelp) {
  ScratchFolder dir;
  for (const char* command : {"keygen", "passwd", "sign", "index", "verify", "info", "params"}) {
    for (const char* help : {"--help", "-h"}) {
      RunResult r = RunTool(dir, std::string(command) + " " + help);
      EXPECT_EQ(r.status, 0) << command;
      EXPECT_EQ(r.out.find(std::string("usage: quarmel-sign ") + command), 0u) << command;
      EXPECT_NE(r.out.find("  -h, --help"), std::string::npos) << command;
    }
  }
  EXPECT_EQ(RunTool(dir, "frobnicate").status, 2);
}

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

// Environment, file and refusals of a protected key; nothing of the secret
// in the file, and nothing written when the passphrase is wrong.
TEST(ToolProtectedKey, SignsWithTheRightPassphraseOnly) {
  ScratchFolder dir;
  RunResult r = RunTool(dir, "keygen -o p --id protectedKeyOfTheTests01", "QUARMEL_PASSPHRASE='right one'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("p.key (protected by a passphrase)"), std::string::npos) << r.out;
  EXPECT_EQ(FileMode(dir / "p.key"), 0600u);
  const std::string protectedText = ReadWholeFile(dir / "p.key");
  EXPECT_NE(protectedText.find("\nquarmel-protected-key 1\n"), std::string::npos);
  WriteWholeFile(dir / "right.txt", "right one\nsecond line is ignored\n", 0600);
  WriteWholeFile(dir / "wrong.txt", "right on\n", 0600);
  WriteWholeFile(dir / "loose.txt", "right one\n", 0640);
  WriteWholeFile(dir / "base.dat", "a base");

  const struct {
    std::string prefix;
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"QUARMEL_PASSPHRASE='wrong one'", "sign -k p.key base.dat", 2,
       "quarmel-sign: cannot unlock p.key: wrong passphrase\n"},
      {"", "sign -k p.key --passphrase-file wrong.txt base.dat", 2,
       "quarmel-sign: cannot unlock p.key: wrong passphrase\n"},
      {"", "sign -k p.key base.dat", 2,
       "quarmel-sign: cannot unlock p.key: no terminal to ask for the passphrase: give "
       "--passphrase-file FILE or set QUARMEL_PASSPHRASE\n"},
      {"QUARMEL_PASSPHRASE='right one'", "sign -k p.key base.dat", 0, kNoStrongKeyWarning},
      {"QUARMEL_PASSPHRASE=wrong", "sign --replace -k p.key --passphrase-file right.txt base.dat", 0,
       kNoStrongKeyWarning},
      {"", "sign --replace -k p.key --passphrase-file loose.txt base.dat", 0,
       kLoosePassphraseAndNoStrongKeyWarnings},
  };
  for (const auto& c : cases) {
    auto before = Snapshot(dir.path);
    r = RunTool(dir, c.args, c.prefix);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    if (c.status != 0) {
      EXPECT_EQ(Snapshot(dir.path), before) << c.args;
    }
  }
  EXPECT_EQ(RunTool(dir, "verify -k p.pub base.dat").status, 0);

  // Removing the passphrase shows the secret the protected file hid.
  r = RunTool(dir, "passwd -k p.key --no-password", "QUARMEL_PASSPHRASE='right one'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "p.key: passphrase removed, the key is unprotected\n");
  const std::string plain = ReadWholeFile(dir / "p.key");
  const std::string secretHex = plain.substr(plain.find("\nsecret ") + 8, 36);
  ASSERT_EQ(secretHex.find_first_not_of("0123456789abcdef"), std::string::npos) << plain;
  EXPECT_EQ(protectedText.find(secretHex), std::string::npos);
  EXPECT_EQ(protectedText.find("secret"), std::string::npos);
  EXPECT_EQ(FileMode(dir / "p.key"), 0600u);
}

TEST(ToolProtectedKey, PasswdChangesAddsAndRefusesAtomically) {
  KeyedFolder dir;  // k.key is unprotected
  WriteWholeFile(dir / "base.dat", "a base");
  const struct {
    std::string prefix;
    std::string args;
    int status;
    const char* message;  // standard output on success, a fragment of standard error otherwise
  } cases[] = {
      {"QUARMEL_NEW_PASSPHRASE=first", "passwd -k k.key", 0, "k.key: now protected by a passphrase\n"},
      {"QUARMEL_PASSPHRASE=wrong QUARMEL_NEW_PASSPHRASE=second", "passwd -k k.key", 2,
       "cannot unlock k.key: wrong passphrase"},
      {"QUARMEL_PASSPHRASE=first QUARMEL_NEW_PASSPHRASE=", "passwd -k k.key", 2,
       "an empty passphrase protects nothing"},
      {"QUARMEL_PASSPHRASE=first", "passwd -k k.key", 2,
       "give --new-passphrase-file FILE or set QUARMEL_NEW_PASSPHRASE"},
      {"QUARMEL_PASSPHRASE=first QUARMEL_NEW_PASSPHRASE=second", "passwd -k k.key", 0,
       "k.key: passphrase changed\n"},
      {"QUARMEL_PASSPHRASE=first", "sign -k k.key base.dat", 2, "cannot unlock k.key: wrong passphrase"},
      {"QUARMEL_PASSPHRASE=second", "sign -k k.key base.dat", 0, ""},
      {"", "passwd -k dev.key", 2, "the development TEST KEY is public by design and stays unprotected"},
  };
  for (const auto& c : cases) {
    auto before = Snapshot(dir.path);
    RunResult r = RunTool(dir, c.args, c.prefix);
    EXPECT_EQ(r.status, c.status) << c.args;
    if (c.status == 0) {
      EXPECT_EQ(r.out, c.message) << c.args;
      EXPECT_EQ(FileMode(dir / "k.key"), 0600u);
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
      EXPECT_EQ(Snapshot(dir.path), before) << c.args;
    }
    for (const auto& [name, bytes] : Snapshot(dir.path))
      EXPECT_EQ(name.find("quarmel-tmp"), std::string::npos) << "temporary left behind: " << name;
  }
  EXPECT_EQ(RunTool(dir, "verify -k k.pub base.dat").status, 0);
}

TEST(ToolIndex, RefusesSameFileNamesAndSymbolicLinksUnlessFollowed) {
  KeyedFolder dir;
  mkdir((dir / "same").c_str(), 0755);
  mkdir((dir / "same/sub").c_str(), 0755);
  mkdir((dir / "same/sub/deeper").c_str(), 0755);
  for (const char* name : {"same/a.txt", "same/sub/a.txt", "same/sub/deeper/a.txt", "same/b.txt"})
    WriteWholeFile(dir / name, "x");
  RunResult r = RunTool(dir, "index -k dev.key --sign-bases same");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quarmel-sign: cannot index same: a.txt and sub/a.txt have the same file name; the library "
            "finds a base by its file name alone, so one of them could never be found\n"
            "quarmel-sign: cannot index same: a.txt and sub/deeper/a.txt have the same file name; the "
            "library finds a base by its file name alone, so one of them could never be found\n");
  EXPECT_FALSE(FileExists(dir / "same/zeq.dnx"));
  EXPECT_EQ(ReadWholeFile(dir / "same/b.txt"), "x") << "nothing signed";

  mkdir((dir / "links").c_str(), 0755);
  mkdir((dir / "elsewhere").c_str(), 0755);
  mkdir((dir / "outside").c_str(), 0755);
  WriteWholeFile(dir / "links/main.dat", "main");
  WriteWholeFile(dir / "outside/target.dat", "linked");
  WriteWholeFile(dir / "elsewhere/inner.dat", "inner");
  ASSERT_EQ(symlink("../outside/target.dat", (dir / "links/alias.dat").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere", (dir / "links/folder").c_str()), 0);
  auto before = Snapshot(dir.path);
  r = RunTool(dir, "index -k dev.key --sign-bases links");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": a symbolic link (give --follow-links to index what it names)"), std::string::npos)
      << r.err;
  EXPECT_EQ(Snapshot(dir.path), before);
  r = RunTool(dir, "index -k dev.key --sign-bases --follow-links -q links");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string index = ReadWholeFile(dir / "links/zeq.dnx");
  for (const char* entry : {"0=alias.dat,", "1=folder\\inner.dat,", "2=main.dat,"})
    EXPECT_NE(index.find(entry), std::string::npos) << entry;
  EXPECT_EQ(RunTool(dir, "verify outside/target.dat").status, 0) << "signed through the link";

  ASSERT_EQ(symlink("..", (dir / "elsewhere/up").c_str()), 0);
  r = RunTool(dir, "index -k dev.key --follow-links links");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("a symbolic link back into a folder it lies in"), std::string::npos) << r.err;
}

// The tool on a terminal of its own: what it wrote there, its exit status
// and whether echo was back on when it ended. Each answer is typed once the
// terminal shows the prompt before it.
struct TerminalRun {
  std::string screen;
  int status = -1;
  bool echoRestored = false;
};

TerminalRun RunOnTerminal(const ScratchFolder& dir, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& answers) {
  TerminalRun run;
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    unsetenv("QUARMEL_PASSPHRASE");
    std::vector<char*> argv{const_cast<char*>(QUARMEL_SIGN_TOOL)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUARMEL_SIGN_TOOL, argv.data());
    _exit(127);
  }
  if (child < 0) {
    ADD_FAILURE() << "forkpty failed";
    return run;
  }
  size_t next = 0;
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    // No limit of its own: deriving a key takes long on a busy machine, and
    // the test's timeout bounds a tool that hangs.
    if (poll(&p, 1, -1) <= 0) {
      ADD_FAILURE() << "the terminal failed; screen so far: " << run.screen;
      kill(child, SIGKILL);
      break;
    }
    char buffer[512];
    ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the tool has ended and closed the terminal
    run.screen.append(buffer, static_cast<size_t>(n));
    if (next < answers.size() && run.screen.find(answers[next].first) != std::string::npos) {
      struct termios settings;
      // Echo is off while the tool waits for a passphrase.
      if (tcgetattr(terminal, &settings) == 0) {
        EXPECT_EQ(settings.c_lflag & ECHO, 0u) << answers[next].first;
      }
      std::string line = answers[next].second + "\n";
      EXPECT_EQ(write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      ++next;
    }
  }
  struct termios settings;
  run.echoRestored = tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  int raw = 0;
  waitpid(child, &raw, 0);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  close(terminal);
  return run;
}

TEST(ToolProtectedKey, KeygenAsksTwiceOnTheTerminalWithoutEcho) {
  ScratchFolder dir;
  const std::string phrase = "typed at the terminal";
  TerminalRun run = RunOnTerminal(dir, {"keygen", "-o", "t"},
                                  {{"passphrase for t.key: ", phrase}, {"again: ", phrase}});
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(run.screen.find(phrase), std::string::npos) << run.screen;
  EXPECT_TRUE(run.echoRestored);
  EXPECT_TRUE(IsProtectedKeyText(ReadWholeFile(dir / "t.key")));
  WriteWholeFile(dir / "base.dat", "a base");
  RunResult r = RunTool(dir, "sign -k t.key base.dat", "QUARMEL_PASSPHRASE='" + phrase + "'");
  EXPECT_EQ(r.status, 0) << r.err;

  run = RunOnTerminal(dir, {"keygen", "-o", "u"}, {{"passphrase for u.key: ", "one"}, {"again: ", "two"}});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.screen.find("cannot protect u.key: the two passphrases differ"), std::string::npos) << run.screen;
  EXPECT_FALSE(FileExists(dir / "u.key"));
  run = RunOnTerminal(dir, {"keygen", "-o", "u"}, {{"passphrase for u.key: ", ""}});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.screen.find("an empty passphrase protects nothing"), std::string::npos) << run.screen;

  // Unlocking asks once.
  run = RunOnTerminal(dir, {"sign", "--replace", "-k", "t.key", "base.dat"}, {{"passphrase of t.key: ", phrase}});
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(run.echoRestored);
}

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

// What the hook below does to the file being signed, once its content was read.
enum class MidReadChange { Append, Truncate, SameSizeRewrite, Replace };
MidReadChange gChange;
int gHookCalls = 0;

void ChangeFileMidRead(const std::string& path) {
  if (gHookCalls++ != 0) return;
  const std::string old = ReadWholeFile(path);
  switch (gChange) {
    case MidReadChange::Append: {
      std::ofstream(path, std::ios::binary | std::ios::app) << "appended meanwhile";
      break;
    }
    case MidReadChange::Truncate: {
      EXPECT_EQ(truncate(path.c_str(), 5), 0);
      break;
    }
    case MidReadChange::SameSizeRewrite: {
      // Same size and content: only the times tell, and the change time always moves.
      std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << old.substr(0, 1);
      break;
    }
    case MidReadChange::Replace: {
      WriteWholeFile(path + ".new", old);
      std::rename((path + ".new").c_str(), path.c_str());
      break;
    }
  }
}

// A file changed by another program while it is read is refused, with every
// file left as that program left it; the hook makes the change mid-read.
TEST(ToolChangedWhileRead, SignAndIndexRefuseTheFileAndReplaceNothing) {
  const struct {
    MidReadChange change;
    bool index;
  } cases[] = {
      {MidReadChange::Append, false},  {MidReadChange::Truncate, false},
      {MidReadChange::SameSizeRewrite, false}, {MidReadChange::Replace, false},
      {MidReadChange::Append, true},   {MidReadChange::Truncate, true},
      {MidReadChange::SameSizeRewrite, true},  {MidReadChange::Replace, true},
  };
  for (const auto& c : cases) {
    KeyedFolder dir;
    mkdir((dir / "bases").c_str(), 0755);
    WriteWholeFile(dir / "bases/a.dat", "first base\n");
    WriteWholeFile(dir / "bases/b.dat", "second base\n");
    gChange = c.change;
    gHookCalls = 0;
    SetContentReadHook(ChangeFileMidRead);
    // One job reads the files in their order, so the hook's first call is a.dat's.
    const int status = c.index ? RunIndex({"-q", "--jobs", "1", "-k", dir / "k.key", "--sign-bases", dir / "bases"})
                               : RunSign({"-q", "--jobs", "1", "-k", dir / "k.key", dir / "bases/a.dat"});
    SetContentReadHook(nullptr);
    const auto after = Snapshot(dir / "bases");
    RunResult again = RunTool(dir, "verify -q -k k.pub bases/a.dat bases/b.dat");
    EXPECT_EQ(status, 2) << static_cast<int>(c.change) << c.index;
    EXPECT_EQ(gHookCalls, 1);  // the first change stops the run
    // Nothing signed, no index, no temporary left: only the other program's change.
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at("b.dat"), "second base\n");
    EXPECT_EQ(after.at("a.dat").compare(0, 5, "first"), 0);
    EXPECT_EQ(after.at("a.dat").find(std::string("\r\n; ")), std::string::npos);  // no line added
    EXPECT_EQ(again.status, 1) << again.out;
  }
}

// The file the hook below appends to whenever it has been read, on any job.
std::string gChangedName;
std::atomic<int> gChangedCalls{0};

void AppendToNamedFile(const std::string& path) {
  if (path.size() < gChangedName.size() ||
      path.compare(path.size() - gChangedName.size(), gChangedName.size(), gChangedName) != 0)
    return;
  ++gChangedCalls;
  std::ofstream(path, std::ios::binary | std::ios::app) << "appended meanwhile";
}

// Whatever the jobs count, sign -r and index --sign-bases say the same, end
// with the same status and leave the same files: the first failure in file
// order decides, the files before it are signed (sign) or nothing is (index),
// and no file is ever half written.
TEST(ToolJobs, AnyJobsCountGivesTheSameMessagesStatusAndFiles) {
  enum class Fault { None, EmptyFile, ChangedWhileRead, ReadOnlyFolder };
  const struct {
    Fault fault;
    bool index;
  } cases[] = {
      {Fault::None, false},           {Fault::None, true},
      {Fault::EmptyFile, false},      {Fault::EmptyFile, true},
      {Fault::ChangedWhileRead, false}, {Fault::ChangedWhileRead, true},
      {Fault::ReadOnlyFolder, false}, {Fault::ReadOnlyFolder, true},
  };
  constexpr int kFiles = 24;
  auto name = [](int i) { return "f" + std::to_string(10 + i) + ".dat"; };
  auto content = [](int i) { return "base number " + std::to_string(i) + "\n" + std::string(i * 700, 'x'); };
  for (const auto& c : cases) {
    struct Outcome {
      int status;
      std::string out, err;
      std::map<std::string, std::string> files;  // name -> "old", "signed" or its bytes
    };
    std::vector<Outcome> outcomes;
    for (const char* jobs : {"1", "5", "24"}) {
      KeyedFolder dir;
      mkdir((dir / "bases").c_str(), 0755);
      for (int i = 0; i < kFiles; ++i) WriteWholeFile(dir / ("bases/" + name(i)), content(i));
      if (c.fault == Fault::EmptyFile) WriteWholeFile(dir / ("bases/" + name(11)), "");
      gChangedName = "/" + name(11);
      gChangedCalls = 0;
      if (c.fault == Fault::ChangedWhileRead) SetContentReadHook(AppendToNamedFile);
      if (c.fault == Fault::ReadOnlyFolder) ASSERT_EQ(std::system(("chattr +i '" + (dir / "bases") + "'").c_str()), 0);
      std::vector<std::string> args = {"-q", "--jobs", jobs, "-k", dir / "k.key"};
      if (c.index) args.push_back("--sign-bases");
      if (!c.index) args.push_back("-r");
      args.push_back(dir / "bases");
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      Outcome outcome;
      outcome.status = c.index ? RunIndex(args) : RunSign(args);
      outcome.out = testing::internal::GetCapturedStdout();
      outcome.err = testing::internal::GetCapturedStderr();
      SetContentReadHook(nullptr);
      if (c.fault == Fault::ReadOnlyFolder) ASSERT_EQ(std::system(("chattr -i '" + (dir / "bases") + "'").c_str()), 0);
      for (std::string* text : {&outcome.out, &outcome.err})
        for (size_t at; (at = text->find(dir.path)) != std::string::npos;) text->replace(at, dir.path.size(), "DIR");
      // Every file left, temporaries too; each base then by what became of it.
      outcome.files = Snapshot(dir / "bases");
      for (int i = 0; i < kFiles; ++i) {
        const std::string path = dir / ("bases/" + name(i));
        const std::string bytes = ReadWholeFile(path);
        const std::string was = c.fault == Fault::EmptyFile && i == 11 ? "" : content(i);
        if (bytes == was) {
          outcome.files[name(i)] = "old";
        } else if (bytes.size() == was.size() + kSignLineSize && bytes.compare(0, was.size(), was) == 0) {
          EXPECT_EQ(RunTool(dir, "verify -q -k k.pub bases/" + name(i)).status, 0) << name(i);
          outcome.files[name(i)] = "signed";
        }
      }
      if (outcome.files.count("zeq.dnx")) outcome.files["zeq.dnx"] = "written";  // signed afresh each run
      outcomes.push_back(outcome);
    }
    const Outcome& one = outcomes[0];
    EXPECT_EQ(one.status == 0, c.fault == Fault::None) << one.err;
    EXPECT_EQ(one.files.size(), static_cast<size_t>(kFiles + (c.index && c.fault == Fault::None)));
    if (c.fault != Fault::None) {
      // sign stops at the first failure; index signs nothing unless all can be.
      const char* first = c.index || c.fault == Fault::ReadOnlyFolder ? "old" : "signed";
      EXPECT_EQ(one.files.at(name(10)), first);
      if (c.fault != Fault::ReadOnlyFolder) EXPECT_EQ(one.files.at(name(12)), "old");
      EXPECT_NE(one.err.find("cannot sign DIR/bases/" + name(c.fault == Fault::ReadOnlyFolder ? 0 : 11)),
                std::string::npos) << one.err;
    }
    for (size_t k = 1; k < outcomes.size(); ++k) {
      EXPECT_EQ(outcomes[k].status, one.status);
      EXPECT_EQ(outcomes[k].out, one.out);
      EXPECT_EQ(outcomes[k].err, one.err);
      EXPECT_EQ(outcomes[k].files, one.files) << static_cast<int>(c.fault) << c.index;
    }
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

// Editor and version-control strays, the tool's own temporaries and what
// --exclude names are left out, one line each; --dry-run writes nothing.
TEST(ToolIndex, LeavesOutStraysAndDryRunWritesNothing) {
  KeyedFolder dir;
  std::filesystem::create_directories(dir / "bases/.git/objects");
  std::filesystem::create_directories(dir / "bases/sub");
  std::filesystem::create_directories(dir / "bases/drafts");
  const std::string longName = "sub/" + std::string(180, 'n') + ".dat";
  for (const std::string& name :
       {std::string("main.dat"), std::string(".main.dat.swp"), std::string("main.dat~"),
        std::string("notes.tmp"), std::string("x.swp"), std::string(".git/config"),
        std::string(".git/objects/ab"), std::string("main.dat.quarmel-tmp-Ab12Cd"),
        std::string("sub/keep.dat"), std::string("sub/skip.log"), std::string("drafts/a.dat"), longName})
    WriteWholeFile(dir / ("bases/" + name), "content of " + name.substr(0, 20) + "\n");
  const std::string options = "-k k.key --sign-bases --exclude '*.log' --exclude 'drafts' bases";
  const std::string leftOut =
      "quarmel-sign: left out bases/.git: a hidden name (starts with a dot)\n"
      "quarmel-sign: left out bases/.main.dat.swp: a hidden name (starts with a dot)\n"
      "quarmel-sign: left out bases/drafts: matches --exclude\n"
      "quarmel-sign: left out bases/main.dat.quarmel-tmp-Ab12Cd: a temporary file of an interrupted "
      "quarmel-sign run\n"
      "quarmel-sign: left out bases/main.dat~: an editor's or a backup copy\n"
      "quarmel-sign: left out bases/notes.tmp: an editor's or a backup copy\n"
      "quarmel-sign: left out bases/sub/skip.log: matches --exclude\n"
      "quarmel-sign: left out bases/x.swp: an editor's or a backup copy\n"
      "quarmel-sign: warning: bases/" + longName +
      ": with a bases folder of 80 characters, a typical length, its host path would pass 259 "
      "characters and fail to open; keep names shorter than 180\n" +
      std::string(kNoStrongKeyWarning);
  const auto before = Snapshot(dir.path);
  RunResult r = RunTool(dir, "index --dry-run " + options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, leftOut);
  EXPECT_EQ(r.out, "would sign bases/main.dat\nwould list main.dat\n"
                   "would sign bases/sub/keep.dat\nwould list sub\\keep.dat\nwould sign bases/" +
                       longName + "\nwould list sub\\" + longName.substr(4) +
                       "\nwould write bases/zeq.dnx: 3 bases, signed with key testKeyOfTheToolTests0 "
                       "(dry run: nothing written)\n");
  EXPECT_EQ(Snapshot(dir.path), before);

  r = RunTool(dir, "index " + options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bases/zeq.dnx: 3 bases, signed with key testKeyOfTheToolTests0\n");
  const auto after = Snapshot(dir.path);
  // The strays and excluded files were neither signed nor touched.
  for (const auto& [name, bytes] : before) {
    const bool base = name == "bases/main.dat" || name == "bases/sub/keep.dat" || name == "bases/" + longName;
    if (!base) {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }
  EXPECT_EQ(after.count("bases/zeq.dnx"), 1u);
}

// The last write (the index) fails: every base it signed gets its old bytes back.
TEST(ToolIndex, FailedIndexWriteLeavesEveryBaseAsItWas) {
  KeyedFolder dir;
  mkdir((dir / "bases").c_str(), 0755);
  WriteWholeFile(dir / "bases/a.dat", "first base\n");
  WriteWholeFile(dir / "bases/b.dat", "second base\n");
  mkdir((dir / "bases/zeq.dnx").c_str(), 0755);
  const auto before = Snapshot(dir.path);
  RunResult r = RunTool(dir, "index -k k.key --sign-bases bases");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot replace bases/zeq.dnx: Is a directory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("every file of this run was left as it was"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(dir.path), before);

  // An empty folder gives an index only when asked for.
  mkdir((dir / "empty").c_str(), 0755);
  r = RunTool(dir, "index -k k.key --allow-empty empty");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "empty/zeq.dnx: 0 bases, signed with key testKeyOfTheToolTests0\n");
}

// Only the committed TEST KEY itself stays unprotected; a key under its
// identifier is protected like any other.
TEST(ToolProtectedKey, PasswdTellsTheTestKeyByItsRecord) {
  KeyedFolder dir;
  SecretKey borrowed;
  std::string record, problem;
  ASSERT_TRUE(MakeKeyPair(DevelopmentKey().identifier, &borrowed, &record, &problem)) << problem;
  ASSERT_TRUE(WriteKeyFileText(dir / "borrowed.key", FormatSecretKey(borrowed), false, &problem)) << problem;
  RunResult r = RunTool(dir, "passwd -k borrowed.key", "QUARMEL_NEW_PASSPHRASE=secret");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "borrowed.key: now protected by a passphrase\n");
  r = RunTool(dir, "passwd -k dev.key", "QUARMEL_NEW_PASSPHRASE=secret");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the development TEST KEY is public by design"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// A folder "bases" of two bases signed with the development key, the
// built-in one, and indexed with it.
void MakeIndexedBases(const KeyedFolder& dir, const std::string& options = "") {
  mkdir((dir / "bases").c_str(), 0755);
  mkdir((dir / "bases/sub").c_str(), 0755);
  WriteWholeFile(dir / "bases/main.dat", "main base\n");
  WriteWholeFile(dir / "bases/sub/other.dat", "a base in a subfolder\n");
  RunResult r = RunTool(dir, "index --key dev.key --sign-bases -q " + options + " bases");
  ASSERT_EQ(r.status, 0) << r.err;
}

}  // namespace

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
}

TEST(ToolIndex, SerialGrowsAndGoesBackOnlyWithForce) {
  KeyedFolder dir;
  MakeIndexedBases(dir, "--serial auto");
  const auto content = [&] {
    const std::string index = ReadWholeFile(dir / "bases/zeq.dnx");
    return index.substr(0, index.size() - 64);
  };
  EXPECT_NE(content().find(",\r\n[Release]\r\nSerial=1"), std::string::npos) << content();
  RunResult r = RunTool(dir, "index --key dev.key -q --serial auto --expires 2030-01-01 bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(content().substr(content().find("\r\n[Release]")),
            "\r\n[Release]\r\nSerial=2\r\nExpires=2030-01-01T00:00:00Z");
  r = RunTool(dir, "check bases");
  EXPECT_NE(r.out.find("\nrelease: serial 2, expires 2030-01-01T00:00:00Z\n"), std::string::npos)
      << r.out;
  r = RunTool(dir, "info bases/zeq.dnx");
  EXPECT_NE(r.out.find("  release: serial 2, expires 2030-01-01T00:00:00Z\n"), std::string::npos) << r.out;

  const auto before = Snapshot(dir / "bases");
  const struct {
    const char* options;
    const char* message;
  } refused[] = {
      {"--serial 1", "--serial 1 is below the serial 2 of bases/zeq.dnx"},
      {"--serial 01", "--serial takes auto or a number"},
      {"--serial 18446744073709551616", "--serial takes auto or a number"},
      {"--expires 2020-01-01", "not in the future"},
      {"--expires 2031-02-29", "no such date"},
      {"--expires 1q", "--expires 1q: not a duration"},
      {"--expires 123456", "--expires 123456: not a duration"},
  };
  for (const auto& c : refused) {
    r = RunTool(dir, std::string("index --key dev.key -q ") + c.options + " bases");
    EXPECT_EQ(r.status, 2) << c.options;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.options << ": " << r.err;
  }
  EXPECT_EQ(Snapshot(dir / "bases"), before);
  r = RunTool(dir, "index --key dev.key -q --serial 1 --force bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(content().substr(content().find("\r\n[Release]")), "\r\n[Release]\r\nSerial=1");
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

namespace {

// A folder of bases signed with the fresh key k and a fresh strong key s,
// beside a second pair (other, s2) that no index of theirs should count.
struct ReleaseFolder : KeyedFolder {
  ReleaseFolder() {
    for (const char* command : {"keygen --strong -o s --no-password", "keygen -o other --no-password",
                                "keygen --strong -o s2 --no-password"})
      EXPECT_EQ(RunTool(*this, command).status, 0) << command;
    mkdir((*this / "bases").c_str(), 0755);
    WriteWholeFile(*this / "bases/main.dat", "main base\n");
  }
  // The index's content, before its signature lines.
  std::string Entries() const {
    const std::string index = ReadWholeFile(*this / "bases/zeq.dnx");
    return index.substr(0, index.find("\r\n[Release]") != std::string::npos ? index.find("\r\n[Release]")
                                                                              : index.find("\r\n; "));
  }
  std::string Release() const {
    const std::string index = ReadWholeFile(*this / "bases/zeq.dnx");
    const size_t at = index.find("[Release]\r\n");
    return at == std::string::npos ? "none" : index.substr(at + 11, index.find("\r\n; ") - at - 11);
  }
  // Puts content in place of the index and signs it with the keys given.
  void PlantIndex(const std::string& content, const std::string& keys) const {
    WriteWholeFile(*this / "bases/zeq.dnx", content);
    const RunResult r = RunTool(*this, "sign -q " + keys + " bases/zeq.dnx");
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

std::string Utf16(const std::string& text) {
  std::string wide = "\xFF\xFE";
  for (char c : text) wide += std::string(1, c) + '\0';
  return wide;
}

}  // namespace

TEST(ToolIndex, AStrongIndexNamesAReleaseAndAutoCountsOnlyAVerifyingIndex) {
  ReleaseFolder dir;
  const std::string strong = "-k k.key --strong-key s.key";
  RunResult r = RunTool(dir, "index -q --sign-bases " + strong + " bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Release(), "Serial=1");
  r = RunTool(dir, "check -k k.pub --strong-key s.pub bases");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string entries = dir.Entries();
  const std::string ownKeys = strong + " --index-role";

  // The index already there, and what auto makes of it: read as the
  // library reads it (a byte order mark, UTF-16), counted only when a
  // signing key (or --old-key) verifies it.
  const struct {
    const char* what;
    std::string content;
    std::string keys;      // that sign the planted index
    std::string options;   // of the index run
    int status;
    std::string release;   // written, or the message
  } cases[] = {
      {"own", entries + "\r\n[Release]\r\nSerial=4", ownKeys, "", 0, "Serial=5"},
      {"UTF-8 mark", "\xEF\xBB\xBF[Release]\r\nSerial=5\r\n" + entries, ownKeys, "", 0, "Serial=6"},
      {"UTF-16", Utf16(entries + "\r\n[Release]\r\nSerial=6"), ownKeys, "", 0, "Serial=7"},
      {"legacy line only", entries + "\r\n[Release]\r\nSerial=6", "-k k.key", "", 2,
       "bases/zeq.dnx does not verify with strong key"},
      {"planted", entries + "\r\n[Release]\r\nSerial=18446744073709551614",
       "-k other.key --strong-key s2.key --index-role", "", 2, "give --serial N"},
      {"planted, serial given", entries + "\r\n[Release]\r\nSerial=18446744073709551614",
       "-k other.key --strong-key s2.key --index-role", "--serial 8", 0, "Serial=8"},
      {"old key named", entries + "\r\n[Release]\r\nSerial=9", "-k other.key --strong-key s2.key --index-role",
       "--old-key s2.pub", 0, "Serial=10"},
      {"leap", entries + "\r\n[Release]\r\nSerial=11", ownKeys, "--serial 4294967308", 2,
       "more than 2^32 above the serial 11"},
      {"leap forced", entries + "\r\n[Release]\r\nSerial=11", ownKeys, "--serial 4294967308 --force", 0,
       "Serial=4294967308"},
      {"no release", entries, ownKeys, "--no-release", 2, "--no-release and --strong-key exclude each other"},
  };
  for (const auto& c : cases) {
    dir.PlantIndex(c.content, c.keys);
    const auto before = Snapshot(dir / "bases");
    r = RunTool(dir, "index -q " + strong + " " + c.options + " bases");
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(dir.Release(), c.release) << c.what;
      EXPECT_EQ(RunTool(dir, "check -k k.pub --strong-key s.pub bases").status, 0) << c.what;
    } else {
      EXPECT_NE(r.err.find(c.release), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(Snapshot(dir / "bases"), before) << c.what;
    }
  }
}

TEST(ToolIndex, ALegacyIndexFollowsTheReleaseOfTheIndexInPlace) {
  ReleaseFolder dir;
  RunResult r = RunTool(dir, "index -q --sign-bases -k k.key bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Release(), "none");
  const std::string entries = dir.Entries();
  const struct {
    const char* what;
    std::string content;
    std::string keys;
    std::string options;
    int status;
    std::string release;
  } cases[] = {
      {"none", entries, "-k k.key", "", 0, "none"},
      {"own", entries + "\r\n[Release]\r\nSerial=3", "-k k.key", "", 0, "Serial=4"},
      {"planted", entries + "\r\n[Release]\r\nSerial=18446744073709551614", "-k other.key", "", 2,
       "does not verify with key testKeyOfTheToolTests0"},
      {"old key named", entries + "\r\n[Release]\r\nSerial=3", "-k other.key", "--old-key other.pub", 0,
       "Serial=4"},
      {"dropped", entries + "\r\n[Release]\r\nSerial=3", "-k k.key", "--no-release", 0, "none"},
  };
  for (const auto& c : cases) {
    dir.PlantIndex(c.content, c.keys);
    const auto before = Snapshot(dir / "bases");
    r = RunTool(dir, "index -q -k k.key " + c.options + " bases");
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(dir.Release(), c.release) << c.what;
    } else {
      EXPECT_NE(r.err.find(c.release), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(Snapshot(dir / "bases"), before) << c.what;
    }
  }
}

TEST(ToolProtectedKey, OnePassphraseServesBothKeysOrEachItsOwn) {
  ScratchFolder dir;
  for (const char* command : {"keygen -o legacy", "keygen --strong -o strong"})
    ASSERT_EQ(RunTool(dir, command, "QUARMEL_PASSPHRASE='shared one'").status, 0) << command;
  ASSERT_EQ(RunTool(dir, "keygen --strong -o own", "QUARMEL_PASSPHRASE='its own'").status, 0);
  WriteWholeFile(dir / "same.txt", "shared one\n", 0600);
  WriteWholeFile(dir / "own.txt", "its own\n", 0600);
  const struct {
    std::string prefix;
    std::string args;
    int status;
  } cases[] = {
      {"QUARMEL_PASSPHRASE='shared one'", "-k legacy.key --strong-key strong.key", 0},
      {"", "-k legacy.key --strong-key strong.key --passphrase-file same.txt", 0},
      {"", "-k legacy.key --strong-key own.key --passphrase-file same.txt --strong-passphrase-file own.txt", 0},
      {"QUARMEL_PASSPHRASE='shared one'", "-k legacy.key --strong-key own.key --strong-passphrase-file own.txt", 0},
      {"QUARMEL_PASSPHRASE='shared one'", "-k legacy.key --strong-key own.key", 2},
  };
  for (const auto& c : cases) {
    WriteWholeFile(dir / "base.dat", "a base\n");
    const RunResult r = RunTool(dir, "sign " + c.args + " base.dat", c.prefix);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(r.err.find("shared one"), std::string::npos);
    if (c.status != 0) EXPECT_NE(r.err.find("cannot unlock own.key: wrong passphrase"), std::string::npos) << r.err;
  }
  // index unlocks the same two keys from the one variable.
  mkdir((dir / "bases").c_str(), 0755);
  WriteWholeFile(dir / "bases/main.dat", "main base\n");
  const RunResult r = RunTool(dir, "index -q --sign-bases -k legacy.key --strong-key strong.key bases",
                              "QUARMEL_PASSPHRASE='shared one'");
  EXPECT_EQ(r.status, 0) << r.err;

  // A protected key readable by others is refused for its mode, whatever its kind.
  for (const char* key : {"legacy.key", "strong.key"}) {
    chmod((dir / key).c_str(), 0644);
    const std::string option = std::string(key) == "legacy.key" ? "-k " : "-k legacy.key --strong-key ";
    if (std::string(key) == "strong.key") chmod((dir / "legacy.key").c_str(), 0600);
    const RunResult refused = RunTool(dir, "sign " + option + key + " base.dat", "QUARMEL_PASSPHRASE='shared one'");
    EXPECT_EQ(refused.status, 2) << key;
    EXPECT_NE(refused.err.find(std::string(key) + ": accessible by group or others (mode 0644), chmod 600 it"),
              std::string::npos)
        << refused.err;
  }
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
