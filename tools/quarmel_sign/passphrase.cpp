#include "passphrase.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "cli.h"
#include "file_descriptor.h"
#include "small_file.h"

namespace {

constexpr size_t kMaxPassphraseFileBytes = 65536;
constexpr char kEmptyPassphrase[] =
    "an empty passphrase protects nothing (use --no-password for an unprotected key)";

std::string TooLong() {
  return "passphrase longer than " + std::to_string(kMaxPassphraseBytes) + " bytes";
}

// The terminal's settings while echo is off, for the signal handler to put
// back before the signal ends the program.
int gTerminal = -1;
struct termios gSavedSettings;
// Not SIGTSTP: the program would go on reading after it resumed, with echo on.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreAndRaise(int signal) {
  if (gTerminal >= 0) tcsetattr(gTerminal, TCSAFLUSH, &gSavedSettings);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

struct TerminalEchoOff {
  int fd;
  struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
  bool active = false;

  explicit TerminalEchoOff(int terminal) : fd(terminal) {
    if (tcgetattr(fd, &gSavedSettings) != 0) return;
    gTerminal = fd;
    struct sigaction restore = {};
    restore.sa_handler = RestoreAndRaise;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
      sigaction(kSignals[i], &restore, &previous[i]);
    struct termios quiet = gSavedSettings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    quiet.c_lflag |= ECHONL | ICANON;
    active = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  }
  ~TerminalEchoOff() {
    if (gTerminal < 0) return;
    tcsetattr(fd, TCSAFLUSH, &gSavedSettings);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
      sigaction(kSignals[i], &previous[i], nullptr);
    gTerminal = -1;
  }
};

bool AskTerminal(int fd, const std::string& prompt, SecretText* line, std::string* problem) {
  TerminalEchoOff echoOff(fd);
  if (!echoOff.active) {
    *problem = std::string("cannot turn off the terminal's echo: ") + std::strerror(errno);
    return false;
  }
  if (write(fd, prompt.data(), prompt.size()) < 0) {
    *problem = std::string("cannot write to the terminal: ") + std::strerror(errno);
    return false;
  }
  line->text.reserve(kMaxPassphraseBytes + 1);
  bool tooLong = false;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *problem = std::string("cannot read the terminal: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) {
      *problem = "the passphrase was not entered";
      return false;
    }
    if (c == '\n') break;
    if (line->text.size() < kMaxPassphraseBytes)
      line->text.push_back(c);
    else
      tooLong = true;
  }
  if (tooLong) {
    *problem = TooLong();
    return false;
  }
  return true;
}

bool FromTerminal(const PassphraseSource& source, const std::string& prompt, bool isNew,
                  SecretText* passphrase, std::string* problem) {
  const ScopedDescriptor terminal(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal.IsValid()) {
    *problem = std::string("no terminal to ask for the passphrase: give ") + source.fileOption +
               " FILE or set " + source.variable;
    return false;
  }
  if (!AskTerminal(terminal.Get(), prompt, passphrase, problem)) return false;
  if (!isNew) return true;
  if (passphrase->text.empty()) {
    *problem = kEmptyPassphrase;
    return false;
  }
  SecretText again;
  if (!AskTerminal(terminal.Get(), "the same passphrase again: ", &again, problem)) return false;
  if (again.text != passphrase->text) {
    *problem = "the two passphrases differ";
    return false;
  }
  return true;
}

// The value of a passphrase variable, taken out of the environment the first
// time it is asked for and kept for the other keys of the command, or null
// when it is not set.
const SecretText* VariableValue(const char* variable) {
  struct Taken {
    std::string name;
    SecretText value;
  };
  static std::deque<Taken> taken;  // stays where it is as it grows
  for (const Taken& t : taken)
    if (t.name == variable) return &t.value;
  char* value = std::getenv(variable);
  if (value == nullptr) return nullptr;
  const size_t length = std::strlen(value);
  taken.emplace_back();
  taken.back().name = variable;
  taken.back().value.text.reserve(length);
  taken.back().value.text.append(value, length);
  OPENSSL_cleanse(value, length);
  unsetenv(variable);
  return &taken.back().value;
}

}  // namespace

bool GetPassphrase(const PassphraseSource& source, const std::string& prompt, bool isNew,
                   SecretText* passphrase, std::string* problem) {
  if (!source.file.empty()) {
    unsigned mode = 0;
    if (!ReadSmallFile(source.file, kMaxPassphraseFileBytes, &passphrase->text, &mode, problem)) {
      *problem = "cannot read the passphrase file " + source.file + ": " + *problem;
      return false;
    }
    std::string& text = passphrase->text;
    const bool emptyFile = text.empty();
    size_t end = std::min(text.find('\n'), text.size());
    if (end > 0 && text[end - 1] == '\r') --end;
    OPENSSL_cleanse(&text[0] + end, text.size() - end);
    text.resize(end);
    // Said as such: taken as a passphrase, it would only read as a wrong one.
    if (text.empty()) {
      *problem = "the passphrase file " + source.file +
                 (emptyFile ? " is empty" : " has an empty first line");
      return false;
    }
    if ((mode & 077) != 0) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%04o", mode & 07777);
      Warn("the passphrase file " + source.file + " may be read by group or others (mode " +
           octal + "); chmod 600 it");
    }
  } else if (const SecretText* value = VariableValue(source.variable)) {
    passphrase->text.reserve(value->text.size());
    passphrase->text.append(value->text);
  } else {
    return FromTerminal(source, prompt, isNew, passphrase, problem);
  }
  if (passphrase->text.size() > kMaxPassphraseBytes) {
    *problem = TooLong();
    return false;
  }
  if (isNew && passphrase->text.empty()) {
    *problem = kEmptyPassphrase;
    return false;
  }
  return true;
}
