#include "cli.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "ordered_jobs.h"

bool ParseArgs(const std::string& command, const std::vector<std::string>& args,
               const std::vector<OptionSpec>& specs, ParsedArgs* parsed) {
  // getopt_long works on a writable argv and reports an option by its value:
  // its short letter, or 256 + its place in specs when it has none.
  constexpr int kLongOnly = 256;
  constexpr int kHelp = kLongOnly + 1000;
  std::vector<std::string> words;
  words.push_back("quarmel-sign " + command);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  std::string shortOptions = ":h";
  std::vector<option> longOptions;
  for (size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& spec = specs[i];
    int value = spec.shortName != 0 ? spec.shortName : kLongOnly + static_cast<int>(i);
    longOptions.push_back({spec.name + 2, spec.takesValue ? required_argument : no_argument, nullptr, value});
    if (spec.shortName != 0) shortOptions += std::string(1, spec.shortName) + (spec.takesValue ? ":" : "");
  }
  longOptions.push_back({"help", no_argument, nullptr, kHelp});
  longOptions.push_back({nullptr, 0, nullptr, 0});
  auto specOf = [&](int value) -> const OptionSpec* {
    for (size_t i = 0; i < specs.size(); ++i)
      if (value == (specs[i].shortName != 0 ? specs[i].shortName : kLongOnly + static_cast<int>(i)))
        return &specs[i];
    return nullptr;
  };
  // The word getopt_long just looked at, without any "=value".
  auto lastWord = [&]() {
    std::string word = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
    return word.substr(0, word.find('='));
  };
  opterr = 0;
  optind = 0;  // glibc: start afresh
  const int argc = static_cast<int>(words.size());
  for (;;) {
    int longIndex = -1;
    int c = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &longIndex);
    if (c == -1) break;
    if (c == 'h' || c == kHelp) {
      parsed->help = true;
      continue;
    }
    if (c == ':') {
      const OptionSpec* spec = specOf(optopt);
      UsageError(command, (spec != nullptr ? std::string(spec->name) : lastWord()) + " needs a value");
      return false;
    }
    if (c == '?') {
      const OptionSpec* spec = optopt != 0 ? specOf(optopt) : nullptr;
      if (spec != nullptr && lastWord() == spec->name)
        UsageError(command, std::string(spec->name) + " takes no value");
      else if (optopt != 0 && optopt < kLongOnly && lastWord().compare(0, 2, "--") != 0)
        UsageError(command, std::string("unknown option -") + static_cast<char>(optopt));
      else
        UsageError(command, "unknown option " + lastWord());
      return false;
    }
    const OptionSpec* spec = specOf(c);
    if (!spec->repeatable && parsed->Has(spec->name)) {
      UsageError(command, std::string(spec->name) + " given twice");
      return false;
    }
    parsed->options[spec->name].push_back(spec->takesValue ? optarg : "");
  }
  for (int i = optind; i < argc; ++i) parsed->operands.push_back(argv[i]);
  return true;
}

int InputError(const std::string& message) {
  std::fprintf(stderr, "quarmel-sign: %s\n", message.c_str());
  return kExitBadInput;
}

bool OpenCommand(const CommandSpec& spec, const std::vector<std::string>& args, ParsedArgs* parsed,
                 int* status) {
  *status = kExitBadInput;
  if (!ParseArgs(spec.name, args, spec.options, parsed)) return false;
  if (parsed->help) {
    std::fputs(CommandHelp(spec).c_str(), stdout);
    *status = kExitOk;
    return false;
  }
  if (spec.requiresKey && !parsed->Has("--key")) {
    UsageError(spec.name, "-k NAME.key is required");
    return false;
  }
  const size_t count = parsed->operands.size();
  if (spec.operands == Operands::None && count != 0) {
    UsageError(spec.name, std::string(spec.operandsProblem) + " " + parsed->operands[0]);
    return false;
  }
  if ((spec.operands == Operands::One && count != 1) || (spec.operands == Operands::Some && count == 0)) {
    UsageError(spec.name, spec.operandsProblem);
    return false;
  }
  return true;
}

int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "quarmel-sign %s: %s (see quarmel-sign %s --help)\n", command.c_str(),
               message.c_str(), command.c_str());
  return kExitBadInput;
}

void Warn(const std::string& message) {
  std::fprintf(stderr, "quarmel-sign: warning: %s\n", message.c_str());
}

void WarnOfHardLinks(const std::string& path, const struct stat& st) {
  if (st.st_nlink > 1)
    Warn(path + " has " + std::to_string(st.st_nlink) +
         " hard links: only this name gets the signed file, the other names keep the old bytes");
}

Progress StartProgress(const char* label, size_t files, long long bytes, bool quiet) {
  Progress progress;
  progress.label = label;
  progress.total = files;
  progress.enabled = !quiet && isatty(STDERR_FILENO) && (files >= 16 || bytes >= (64LL << 20));
  return progress;
}

void ShowProgress(const Progress& progress, size_t done) {
  if (!progress.enabled) return;
  constexpr int kWidth = 30;
  int filled = progress.total == 0 ? kWidth : static_cast<int>(done * kWidth / progress.total);
  std::fprintf(stderr, "\r%s [%-*.*s] %zu/%zu", progress.label.c_str(), kWidth, filled,
               "##############################", done, progress.total);
  std::fflush(stderr);
}

void EndProgress(const Progress& progress) {
  if (progress.enabled) std::fprintf(stderr, "\n");
}

void ClearProgress(const Progress& progress) {
  if (progress.enabled) std::fprintf(stderr, "\r\033[K");
}

std::string Wrap(const std::string& prefix, const std::string& words, size_t indent) {
  constexpr size_t kWidth = 79;
  std::string out = prefix;
  size_t column = prefix.size();
  size_t start = 0;
  bool first = true;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    start = end + 1;
    if (!first && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  // An item's own blanks (kKeepTogether) break no line.
  for (char& c : out)
    if (c == kKeepTogether) c = ' ';
  return out + "\n";
}

namespace {

// "-k NAME.key", "--strong-key STRONG.key", "-q", "--dry-run".
std::string OptionWords(const OptionSpec& option) {
  std::string words = option.shortName != 0 ? std::string("-") + option.shortName : option.name;
  if (option.takesValue) words += std::string(" ") + (option.value != nullptr ? option.value : "VALUE");
  return words;
}

}  // namespace

std::string CommandSynopsis(const CommandSpec& spec) {
  std::string words;
  const auto add = [&](std::string word) {
    for (char& c : word)
      if (c == ' ') c = kKeepTogether;
    words += (words.empty() ? "" : " ") + word;
  };
  for (const OptionSpec& option : spec.options)
    if (spec.requiresKey && std::string(option.name) == "--key") add(OptionWords(option));
  for (const OptionSpec& option : spec.options) {
    if (spec.requiresKey && std::string(option.name) == "--key") continue;
    add("[" + OptionWords(option) + "]" + (option.repeatable ? "..." : ""));
  }
  if (spec.operandsText != nullptr) add(spec.operandsText);
  return words;
}

std::string CommandHelp(const CommandSpec& spec) {
  if (std::string(spec.usage).compare(0, 6, "usage:") == 0) return spec.usage;
  const std::string prefix = std::string("usage: quarmel-sign ") + spec.name + " ";
  std::string help = Wrap(prefix, CommandSynopsis(spec), prefix.size()) + spec.usage;
  constexpr size_t kColumn = 28;
  const auto line = [&](const std::string& left, const char* text) {
    std::string out = left;
    out += left.size() + 2 <= kColumn ? std::string(kColumn - left.size(), ' ') : "  ";
    for (const char* c = text; *c != '\0'; ++c) {
      out += *c;
      if (*c == '\n') out += std::string(kColumn, ' ');
    }
    return out + "\n";
  };
  for (const OptionSpec& option : spec.options) {
    std::string left = "  ";
    if (option.shortName != 0) left += std::string("-") + option.shortName + ", ";
    left += option.name;
    if (option.takesValue) left += std::string(" ") + (option.value != nullptr ? option.value : "VALUE");
    help += line(left, option.help != nullptr ? option.help : "");
  }
  return help + line("  -h, --help", "show this help");
}

bool JobsCount(const std::string& command, const ParsedArgs& parsed, unsigned* jobs, int* status) {
  *jobs = AllCores();
  if (!parsed.Has(kJobsOption.name)) return true;
  const std::string value = parsed.Value(kJobsOption.name);
  constexpr unsigned kMostJobs = 1024;
  unsigned count = 0;
  for (char c : value) {
    if (c < '0' || c > '9' || count > kMostJobs) {
      count = 0;
      break;
    }
    count = count * 10 + static_cast<unsigned>(c - '0');
  }
  if (count == 0 || count > kMostJobs) {
    *status = UsageError(command, "--jobs takes a count of files at once from 1 to " +
                                      std::to_string(kMostJobs) + ", not " + value);
    return false;
  }
  *jobs = count;
  return true;
}
