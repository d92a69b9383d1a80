// quarmel-sign with protected keys: passphrases from the environment, files and
// the terminal, and passwd.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>

#include "key_file.h"
#include "key_pair.h"
#include "protected_key.h"
#include "test_signer.h"
#include "tool_runner.h"

namespace {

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
    if (c.status != 0) { EXPECT_NE(r.err.find("cannot unlock own.key: wrong passphrase"), std::string::npos) << r.err; }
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

}  // namespace
