// quarmel-check [options] FOLDER [NAME...]
// quarmel-check --help | --version
//
// A host of quarmel.dll: checks the bases folder FOLDER, prints the result,
// after a passing check the release its index names, after a failed check
// the trace lines that say which base failed and why and one plain sentence
// of what failed (from the library's failure record), and, for every NAME,
// the full path of the locked base of that name. Options:
//   --json           all of it as one JSON object on one line, the object of
//                    tools/check_result.schema.json, as quarmel-sign check
//                    --json writes it
//   --hold           the bases stay locked until Enter is pressed
//   --min-serial N   the lowest release serial accepted (Quarmel_SetMinimumSerial)
//   --workers N      threads that verify (Quarmel_SetWorkers; 0 automatic)
//   --keep-going     every failing base, not only the first; the library's
//                    result, the bases it keeps and the lookups stay those
//                    of the first failure (Quarmel_SetKeepGoing)
//   -q               print only what failed
//
// The trace lines come from the trace stand-in's file: QNTRACE_FILE when it
// is set, else a temporary file of the program's own.
//
// Exit status (check_contract.h): 0 the check passed and every NAME was
// found; 1 the check failed; 2 usage error or no context; 3 the check passed
// but a NAME was not found.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check_contract.h"
#include "json_text.h"
#include "quarmel.h"
#include "release_section.h"
#include "trace_capture.h"

namespace {

// Wide text to the console as it is, or to a pipe or file as UTF-8. The
// older family's WriteConsoleW is a stub that fails, so there the console
// gets the text in its own code page instead.
void PrintLine(const std::wstring& text) {
  const std::wstring line = text + L"\n";
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  DWORD written = 0;
  const bool console = GetConsoleMode(out, &mode) != 0;
  if (console &&
      WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    return;
  }
  const UINT codePage = console ? GetConsoleOutputCP() : CP_UTF8;
  const int length = WideCharToMultiByte(codePage, 0, line.data(), static_cast<int>(line.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return;
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, line.data(), static_cast<int>(line.size()), &bytes[0], length,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring Meaning(int code) { return Widen(CheckResultMeaning(code)); }

// The exit statuses' paragraph without its last line feed, which PrintLine adds.
std::wstring ExitHelp() {
  std::wstring text = Widen(QUARMEL_CHECK_EXIT_HELP);
  text.pop_back();
  return text;
}

constexpr wchar_t kUsage[] =
    L"usage: quarmel-check [--json] [--hold] [--min-serial N] [--workers N] [--keep-going] [-q]\n"
    L"                     FOLDER [NAME...]\n"
    L"       quarmel-check --help | --version";

int Usage() {
  PrintLine(kUsage);
  return kCheckExitUsage;
}

int Help() {
  PrintLine(std::wstring(kUsage) +
            L"\n"
            L"Checks the bases folder FOLDER with quarmel.dll and prints the result; after a\n"
            L"passing check the release its index names; after a failed check the library's\n"
            L"trace lines and one sentence of what failed; for each NAME the full path of the\n"
            L"locked base of that name.\n"
            L"  --json            everything as one JSON object on one line\n"
            L"  --hold            keep the bases locked until Enter is pressed\n"
            L"  --min-serial N    refuse an index whose release serial is below N\n"
            L"  --workers N       threads that verify the bases (0 automatic, 1 this one)\n"
            L"  --keep-going      report every failing base, not only the first (the\n"
            L"                    result and the lookups stay those of the first)\n"
            L"  -q                print only what failed\n"
            L"  --version         print the version and the DLL's built-in keys\n" +
            ExitHelp());
  return kCheckExitPassed;
}

// The library's failure record, split into its word and its file.
struct Failure {
  std::wstring reason;
  std::wstring path;
};

Failure SplitFailure(const std::wstring& text) {
  const size_t tab = text.find(L'\t');
  if (tab == std::wstring::npos) return {text, std::wstring()};
  return {text.substr(0, tab), text.substr(tab + 1)};
}

// Every failure the library recorded: the first, then with keep-going the
// later failing bases in list order.
std::vector<Failure> ReadFailures(ToolContext* context) {
  std::vector<Failure> failures;
  std::wstring text;
  if (Quarmel_GetCheckFailures(context, text) != kQuarmelOk) return failures;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    if (end > at) failures.push_back(SplitFailure(text.substr(at, end - at)));
    at = end + 1;
  }
  return failures;
}

// The trace words of a failure: the text of the trace line that names its
// file, without the file; for a failure the index decided (whose lines name
// no file), the first trace line that names no recorded file; empty when
// none was captured.
std::wstring TraceWords(const std::vector<std::wstring>& traces, const Failure& failure,
                        const std::vector<Failure>& all) {
  if (!failure.path.empty()) {
    for (const std::wstring& trace : traces) {
      const size_t at = trace.find(L" " + failure.path);
      if (at != std::wstring::npos) return trace.substr(0, at);
    }
  }
  for (const std::wstring& trace : traces) {
    bool namesAFile = false;
    for (const Failure& other : all) {
      namesAFile = namesAFile || (!other.path.empty() && trace.find(other.path) != std::wstring::npos);
    }
    if (!namesAFile) return trace;
  }
  return std::wstring();
}

// The built-in keys' identifiers: the legacy one, and the strong one of a
// build that has one (empty otherwise).
void ReadKeyIds(std::wstring& legacy, std::wstring& strong) {
  std::wstring ids;
  if (Quarmel_GetBuiltinKeyIds(ids) != kQuarmelOk) return;
  const size_t tab = ids.find(L'\t');
  legacy = ids.substr(0, tab);
  if (tab != std::wstring::npos) strong = ids.substr(tab + 1);
}

// One plain sentence of what failed, by the failure's word.
std::wstring Sentence(const Failure& failure) {
  std::wstring legacy;
  std::wstring strong;
  ReadKeyIds(legacy, strong);
  const std::wstring& path = failure.path;
  const std::wstring key = L"the built-in key " + legacy;
  const std::wstring strongToo =
      strong.empty() ? L"" : L" This DLL also requires a strong triple of its strong key " + strong +
                                 L", which a file signed with the legacy key alone lacks.";
  const std::wstring& reason = failure.reason;
  if (reason == L"index-missing") return L"The folder has no index: " + path + L" does not exist.";
  if (reason == L"index-lock") {
    return L"The index " + path + L" exists but cannot be opened and locked (another program may "
           L"hold it open for writing).";
  }
  if (reason == L"index-signature") {
    return L"The index " + path + L" does not verify with " + key +
           L": it is unsigned, signed by another key, or changed since signing." + strongToo;
  }
  if (reason == L"index-entry") {
    return L"The index " + path + L" verifies, but one of its [Bases] entries does not read as "
           L"name, text and size, or names a file in characters the ANSI code page cannot read "
           L"exactly.";
  }
  if (reason == L"index-too-large") {
    return L"The index " + path + L" is larger than any index may be, so it was not read.";
  }
  if (reason == L"index-expired") {
    return L"The index " + path + L" verifies, but its release expired by this computer's clock: "
           L"the publisher has not signed a newer one, or the clock is wrong.";
  }
  if (reason == L"index-stale") {
    return L"The index " + path + L" verifies, but its release is older than the newest one this "
           L"host has seen (its serial is below the host's minimum, or it names none): an earlier "
           L"release was put back.";
  }
  if (reason == L"index-release") {
    return L"The index " + path + L" verifies, but its [Release] section is malformed, or missing "
           L"while this DLL's strong key requires one.";
  }
  if (reason == L"index-read") return L"The index " + path + L" could not be read again after it verified.";
  if (reason == L"base-missing") return L"The base " + path + L", which the index lists, does not exist.";
  if (reason == L"base-lock") {
    return L"The base " + path + L" exists but cannot be opened and locked (another program may "
           L"hold it open for writing).";
  }
  if (reason == L"base-descriptors") {
    return L"The base " + path + L" exists but could not be opened: the process holds as many open "
           L"files as it may (under Wine, raise `ulimit -n` for longer lists).";
  }
  if (reason == L"base-size") return L"The base " + path + L" is not of the size the index lists.";
  if (reason == L"base-signature") {
    return L"The base " + path + L" does not verify with " + key +
           L": it is unsigned, signed by another key, or changed since signing." + strongToo;
  }
  if (reason == L"base-text") {
    return L"The base " + path + L" is signed, but its last signature line is not the one the "
           L"index lists (another release of the file, or one signed again).";
  }
  if (reason == L"base-store") return L"No memory was left to keep the accepted base " + path + L".";
  if (reason == L"no-memory") return L"The check ran out of memory.";
  if (reason == L"bad-argument") return L"The folder argument is empty or holds a zero character.";
  if (reason == L"cancelled") return L"The check was cancelled before it ended; no base is held.";
  if (reason == L"internal") return L"The check broke off on a failure inside the library.";
  return L"The check broke off on a failure inside the library (" + reason + L").";
}

struct Lookup {
  std::wstring name;
  int result;
  std::wstring path;
};

// The index's release after a passing check, as quarmel-sign check words it.
struct Release {
  bool named = false;
  uint64_t serial = 0;
  uint64_t expires = 0;
};

std::string JsonFailure(const Failure& failure, const std::vector<std::wstring>& traces,
                        const std::vector<Failure>& all) {
  return "{\"reason\": " + JsonString(failure.reason) + ", \"path\": " +
         (failure.path.empty() ? "null" : JsonString(failure.path)) +
         ", \"words\": " + JsonString(TraceWords(traces, failure, all)) +
         ", \"sentence\": " + JsonString(Sentence(failure)) + "}";
}

void PrintJson(const std::wstring& folder, int result, const Release& release,
               const std::vector<std::wstring>& traces, const std::vector<Failure>& failures,
               const std::vector<Lookup>& lookups) {
  std::string json = "{\"folder\": " + JsonString(folder) + ", \"result\": " +
                     std::to_string(result) + ", \"meaning\": " + JsonString(Meaning(result)) +
                     ", \"release\": ";
  if (!release.named) {
    json += "null";
  } else {
    const std::string expires = FormatReleaseTime(release.expires);
    json += "{\"serial\": " + std::to_string(release.serial) + ", \"expires\": " +
            (release.expires == 0 || expires.empty() ? "null" : "\"" + expires + "\"") + "}";
  }
  json += ", \"trace\": [";
  for (size_t i = 0; i < traces.size(); ++i) {
    json += (i == 0 ? "" : ", ") + JsonString(traces[i]);
  }
  json += "], \"failure\": ";
  json += failures.empty() ? "null" : JsonFailure(failures.front(), traces, failures);
  json += ", \"failures\": [";
  for (size_t i = 0; i < failures.size(); ++i) {
    json += (i == 0 ? "" : ", ") + JsonFailure(failures[i], traces, failures);
  }
  json += "], \"lookups\": [";
  for (size_t i = 0; i < lookups.size(); ++i) {
    const Lookup& lookup = lookups[i];
    json += std::string(i == 0 ? "" : ", ") + "{\"name\": " + JsonString(lookup.name) +
            ", \"result\": " + std::to_string(lookup.result) + ", \"path\": " +
            (lookup.result == kQuarmelOk ? JsonString(lookup.path) : "null") + "}";
  }
  json += "]}";
  PrintLine(Widen(json));  // plain ASCII
}

std::wstring ReleaseLine(const Release& release) {
  if (!release.named) return L"release: none";
  return L"release: serial " + Widen(CheckReleaseWords(release.serial, release.expires));
}

// A decimal count of digits alone, within max.
bool ParseCount(const std::wstring& text, uint64_t max, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t result = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - L'0');
    if (result > (max - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

int Version() {
  std::wstring ids;
  Quarmel_GetBuiltinKeyIds(ids);
  const size_t tab = ids.find(L'\t');
  std::wstring keys = ids.substr(0, tab);
  if (tab != std::wstring::npos) keys += L" strong: " + ids.substr(tab + 1);
  PrintLine(L"quarmel-check " + std::to_wstring(QUARMEL_VERSION_MAJOR) + L"." +
            std::to_wstring(QUARMEL_VERSION_MINOR) + L"." + std::to_wstring(QUARMEL_VERSION_PATCH) +
            L"\nkeys: " + keys);
  return kCheckExitPassed;
}

struct Options {
  std::wstring folder;
  std::vector<std::wstring> names;
  bool hold = false;
  bool json = false;
  bool keepGoing = false;
  bool quiet = false;
  bool minimumGiven = false;
  uint64_t minimumSerial = 0;
  bool workersGiven = false;
  uint32_t workers = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--help") return Help();
    if (argument == L"--version") return Version();
    uint64_t value = 0;
    if (argument == L"--hold") {
      options.hold = true;
    } else if (argument == L"--json") {
      options.json = true;
    } else if (argument == L"--keep-going") {
      options.keepGoing = true;
    } else if (argument == L"-q") {
      options.quiet = true;
    } else if (argument == L"--min-serial" || argument == L"--workers") {
      const bool serial = argument == L"--min-serial";
      if (i + 1 == argc || !ParseCount(argv[i + 1], serial ? UINT64_MAX : UINT32_MAX, &value)) {
        return Usage();
      }
      ++i;
      if (serial) {
        options.minimumGiven = true;
        options.minimumSerial = value;
      } else {
        options.workersGiven = true;
        options.workers = static_cast<uint32_t>(value);
      }
    } else if (argument.size() > 1 && argument[0] == L'-') {
      return Usage();
    } else if (options.folder.empty()) {
      options.folder = argument;
    } else {
      options.names.push_back(argument);
    }
  }
  if (options.folder.empty()) return Usage();

  TraceCapture capture;
  StartTraceCapture(capture);  // without a trace file the check still runs

  ToolContext* context = nullptr;
  const int initResult = Quarmel_Init(&context, nullptr, nullptr);
  if (initResult != kQuarmelOk) {
    if (options.json) {
      PrintJson(options.folder, initResult, Release(), {}, {}, {});
    } else {
      PrintLine(L"quarmel-check: no context: " + std::to_wstring(initResult) + L" (" +
                Meaning(initResult) + L")");
    }
    return kCheckExitUsage;
  }
  if (options.minimumGiven) Quarmel_SetMinimumSerial(context, options.minimumSerial);
  if (options.workersGiven) Quarmel_SetWorkers(context, options.workers);
  if (options.keepGoing) Quarmel_SetKeepGoing(context, 1);

  const int checkResult = Quarmel_LockAndCheckContext(context, options.folder);
  // Read before the lookups, whose misses trace lines of their own.
  const std::vector<std::wstring> traces = CapturedQuarmelTraces(capture);
  const std::vector<Failure> failures = ReadFailures(context);
  Release release;
  if (Quarmel_GetRelease(context, &release.serial, &release.expires) == kQuarmelOk) {
    release.named = release.serial != 0 || release.expires != 0;
  }

  std::vector<Lookup> lookups;
  bool everyNameFound = true;
  for (const std::wstring& name : options.names) {
    Lookup lookup{name, 0, std::wstring()};
    lookup.result = Quarmel_GetFullFileName(context, name, lookup.path);
    if (lookup.result != kQuarmelOk) everyNameFound = false;
    lookups.push_back(lookup);
  }

  if (options.json) {
    PrintJson(options.folder, checkResult, release, traces, failures, lookups);
  } else {
    if (!options.quiet || checkResult != kQuarmelOk) {
      PrintLine(L"check " + options.folder + L": " + std::to_wstring(checkResult) + L" (" +
                Meaning(checkResult) + L")");
    }
    if (checkResult != kQuarmelOk) {
      for (const std::wstring& text : traces) PrintLine(L"trace: " + text);
      for (const Failure& failure : failures) PrintLine(L"failed: " + Sentence(failure));
    } else if (!options.quiet) {
      PrintLine(ReleaseLine(release));
    }
    for (const Lookup& lookup : lookups) {
      if (options.quiet && lookup.result == kQuarmelOk) continue;
      PrintLine(lookup.name + L": " + (lookup.result == kQuarmelOk ? lookup.path : L"not found"));
    }
  }

  if (options.hold) {
    // On the error stream, so that --json output stays one object.
    std::fputs("bases held locked; press Enter to release them\n", stderr);
    std::getchar();
  }
  Quarmel_Done(&context);
  return CheckExitStatus(checkResult, everyNameFound);
}
