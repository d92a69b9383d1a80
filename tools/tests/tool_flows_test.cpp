// quarmel-sign across its commands: help, bad input, files changed while read
// and any jobs count.
#include <gtest/gtest.h>
#include <atomic>

#include "cli.h"
#include "key_file.h"
#include "key_pair.h"
#include "signed_file.h"
#include "signer.h"
#include "test_signer.h"
#include "tool_runner.h"

namespace {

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
      if (c.fault == Fault::ReadOnlyFolder) { ASSERT_EQ(std::system(("chattr +i '" + (dir / "bases") + "'").c_str()), 0); }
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
      if (c.fault == Fault::ReadOnlyFolder) { ASSERT_EQ(std::system(("chattr -i '" + (dir / "bases") + "'").c_str()), 0); }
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
      if (c.fault != Fault::ReadOnlyFolder) { EXPECT_EQ(one.files.at(name(12)), "old"); }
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

}  // namespace
