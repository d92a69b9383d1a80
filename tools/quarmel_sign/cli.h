// Shared pieces of the quarmel-sign commands: option parsing, messages and
// exit codes.
#pragma once

#include <map>
#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitVerifyFailed = 1;
constexpr int kExitBadInput = 2;

// One option of a command: how it parses and how the helps show it (the
// command's own and the overview of quarmel-sign --help).
struct OptionSpec {
  const char* name;  // "--key"
  char shortName;    // 'k', or 0 for none
  bool takesValue;
  bool repeatable;
  const char* value = nullptr;  // the value's name in the helps ("NAME.key")
  const char* help = nullptr;   // what it does; '\n' starts a further line
};

// Options that several commands take, each spelled once.
constexpr OptionSpec kKeyOption{"--key", 'k', true, false, "NAME.key", "the private key"};
constexpr OptionSpec kKeysOption{"--key", 'k', true, true, "FILE.pub",  // the keys to check with
                                 "a public key record, byte or text form (repeatable)"};
constexpr OptionSpec kStrongKeyOption{"--strong-key", 0, true, false, "STRONG.key",
                                      "also sign with this strong key: its triple"};
constexpr OptionSpec kStrongKeysOption{"--strong-key", 0, true, true, "STRONG.pub",
                                       "a strong key record whose triple must verify too\n(repeatable)"};
constexpr OptionSpec kBuiltinOption{"--builtin", 0, false, false, nullptr,
                                    "use the built-in keys as well as the -k keys"};
constexpr OptionSpec kQuietOption{"--quiet", 'q', false, false, nullptr, "no progress line"};
constexpr OptionSpec kJobsOption{"--jobs", 'j', true, false, "N",
                                 "work on N files at once (default: every core);\n"
                                 "messages and results are the same for any N"};
constexpr OptionSpec kJsonOption{"--json", 0, false, false, nullptr, "print JSON"};
constexpr OptionSpec kNoPasswordOption{"--no-password", 0, false, false, nullptr,
                                       "write the private key unprotected"};

// The option with its help replaced, for a command that says more of it.
constexpr OptionSpec WithHelp(OptionSpec option, const char* help) {
  option.help = help;
  return option;
}

struct ParsedArgs {
  std::map<std::string, std::vector<std::string>> options;  // name -> values ("" for flags)
  std::vector<std::string> operands;
  bool help = false;

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Value(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() || it->second.empty() ? std::string() : it->second.back();
  }
};

// Parses args (after the command name) with getopt_long: long options, their
// unambiguous abbreviations, short options, "--name=value", options after
// operands and "--". --help and -h are always known. On a usage error prints
// it for command and returns false.
bool ParseArgs(const std::string& command, const std::vector<std::string>& args,
               const std::vector<OptionSpec>& specs, ParsedArgs* parsed);

// What every command's opening checks: its options, its help, the key it
// requires and how many operands it takes.
enum class Operands { None, One, Some };  // Some: one or more
struct CommandSpec {
  const char* name;   // "index"
  const char* usage;  // what --help prints
  std::vector<OptionSpec> options;
  bool requiresKey;   // -k NAME.key must be given
  Operands operands;
  // The usage error for operands that do not fit; for None, followed by the first.
  const char* operandsProblem;
  const char* operandsText = nullptr;  // the operands in the synopsis ("FILE...")
  const char* summary = nullptr;       // its line in quarmel-sign --help
};
// usage is the description that the help puts between the synopsis and the
// options, both made from options; a usage that starts with "usage:" is the
// whole help instead.

// The synopsis of spec's options and operands ("-k NAME.key [-q] FILE..."),
// the options in the order of the table.
std::string CommandSynopsis(const CommandSpec& spec);
// What spec's --help prints.
std::string CommandHelp(const CommandSpec& spec);
// Words wrapped at 79 columns, the first line after prefix, the others
// indented by indent; kKeepTogether joins words that stay on one line (and
// prints as a blank).
constexpr char kKeepTogether = '\x01';
std::string Wrap(const std::string& prefix, const std::string& words, size_t indent);

// The shared opening of the commands: parses args for spec, prints the help
// when asked and refuses a missing key or operands that do not fit. True
// when the command goes on with parsed; else false with the exit status in
// *status (0 after the help, 2 after a usage error).
bool OpenCommand(const CommandSpec& spec, const std::vector<std::string>& args, ParsedArgs* parsed,
                 int* status);

// The --jobs count of parsed for command (every core when not given), or
// false after a usage error, with its status in *status.
bool JobsCount(const std::string& command, const ParsedArgs& parsed, unsigned* jobs, int* status);

// Prints "quarmel-sign: <message>" to standard error and returns 2.
int InputError(const std::string& message);
// Prints "quarmel-sign <command>: <message>" and a pointer to --help; returns 2.
int UsageError(const std::string& command, const std::string& message);
// Prints "quarmel-sign: warning: <message>".
void Warn(const std::string& message);

// Warns when the file to be signed, of status st, has more than one name:
// signing replaces this name only, the others keep the old bytes.
struct stat;
void WarnOfHardLinks(const std::string& path, const struct stat& st);

// A progress line on standard error, drawn only when it is a terminal, the
// work is large and --quiet was not given.
struct Progress {
  bool enabled = false;
  std::string label;
  size_t total = 0;
};
Progress StartProgress(const char* label, size_t files, long long bytes, bool quiet);
void ShowProgress(const Progress& progress, size_t done);
void EndProgress(const Progress& progress);    // leaves the last state on its line
void ClearProgress(const Progress& progress);  // erases the line

// The commands' specs, for quarmel-sign --help.
const CommandSpec& KeygenCommand();
const CommandSpec& PubkeyCommand();
const CommandSpec& PasswdCommand();
const CommandSpec& SignCommand();
const CommandSpec& IndexCommand();
const CommandSpec& VerifyCommand();
const CommandSpec& CheckCommand();
const CommandSpec& InfoCommand();
const CommandSpec& ParamsCommand();

// The commands; each returns the process exit status.
int RunKeygen(const std::vector<std::string>& args);
int RunSign(const std::vector<std::string>& args);
int RunIndex(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunParams(const std::vector<std::string>& args);
int RunPasswd(const std::vector<std::string>& args);
int RunPubkey(const std::vector<std::string>& args);
