#include "cli.h"

#include <unistd.h>

#include <cstdio>

bool ParseArgs(const std::string& command, const std::vector<std::string>& args,
               const std::vector<OptionSpec>& specs, ParsedArgs* parsed) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed->operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      parsed->help = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool inlineValue = false;
    size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    const OptionSpec* spec = nullptr;
    for (const auto& s : specs)
      if (name == s.name) spec = &s;
    if (spec == nullptr) {
      UsageError(command, "unknown option " + name);
      return false;
    }
    if (spec->takesValue && !inlineValue) {
      if (i + 1 >= args.size()) {
        UsageError(command, name + " needs a value");
        return false;
      }
      value = args[++i];
    } else if (!spec->takesValue && inlineValue) {
      UsageError(command, name + " takes no value");
      return false;
    }
    if (!spec->repeatable && parsed->Has(name)) {
      UsageError(command, name + " given twice");
      return false;
    }
    parsed->options[name].push_back(value);
  }
  return true;
}

int InputError(const std::string& message) {
  std::fprintf(stderr, "quarmel-sign: %s\n", message.c_str());
  return kExitBadInput;
}

int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "quarmel-sign %s: %s (see quarmel-sign %s --help)\n", command.c_str(),
               message.c_str(), command.c_str());
  return kExitBadInput;
}

void Warn(const std::string& message) {
  std::fprintf(stderr, "quarmel-sign: warning: %s\n", message.c_str());
}

std::string HexBytes(const void* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::string out;
  out.reserve(2 * length);
  for (size_t i = 0; i < length; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    }
  }
  return out + "\"";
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
