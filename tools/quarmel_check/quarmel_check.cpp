// quarmel-check FOLDER [--hold] [--json] [NAME...]
// quarmel-check --help
//
// A host of quarmel.dll: checks the bases folder FOLDER, prints the result,
// after a failed check the trace lines that say which base failed and why
// and one plain sentence of what failed (from the library's failure record),
// and, for every NAME, the full path of the locked base of that name. With
// --json all of it is one JSON object on one line:
//   {"folder": ..., "result": N, "meaning": ..., "trace": [text, ...],
//    "failure": null or {"reason": word, "path": text or null, "sentence": text},
//    "lookups": [{"name": ..., "result": N, "path": text or null}, ...]}
// With --hold the bases stay locked until Enter is pressed.
//
// The trace lines come from the trace stand-in's file: QNTRACE_FILE when it
// is set, else a temporary file of the program's own.
//
// Exit status: 0 the check passed and every NAME was found; 1 the check
// failed; 2 usage error or no context; 3 the check passed but a NAME was not
// found.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "json_text.h"
#include "quarmel.h"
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

const wchar_t* Meaning(int code) {
  switch (code) {
    case kQuarmelOk: return L"every listed base passed";
    case kQuarmelBadArgument: return L"bad argument";
    case kQuarmelNoMemory: return L"out of memory";
    case kQuarmelLockFailed: return L"the index or a base cannot be locked";
    case kQuarmelBadSignature: return L"a signature does not verify or its text differs";
    case kQuarmelBadSize: return L"a base's size differs from the index";
    case kQuarmelNotFound: return L"not found";
    default: return L"unknown result";
  }
}

int Usage() {
  PrintLine(L"usage: quarmel-check FOLDER [--hold] [--json] [NAME...]");
  return 2;
}

int Help() {
  PrintLine(L"usage: quarmel-check FOLDER [--hold] [--json] [NAME...]\n"
            L"Checks the bases folder FOLDER with quarmel.dll and prints the result; after a\n"
            L"failed check the library's trace lines and one sentence of what failed; for\n"
            L"each NAME the full path of the locked base of that name.\n"
            L"  --json   everything as one JSON object on one line\n"
            L"  --hold   keep the bases locked until Enter is pressed\n"
            L"Exit status: 0 the check passed and every NAME was found; 1 the check failed;\n"
            L"2 usage error or no context; 3 the check passed but a NAME was not found.");
  return 0;
}

// The library's failure record, split into its word and its file.
struct Failure {
  std::wstring reason;
  std::wstring path;
};

Failure ReadFailure(ToolContext* context) {
  std::wstring text;
  if (Quarmel_GetCheckFailure(context, text) != kQuarmelOk || text.empty()) return {};
  const size_t tab = text.find(L'\t');
  if (tab == std::wstring::npos) return {text, std::wstring()};
  return {text.substr(0, tab), text.substr(tab + 1)};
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
  if (reason == L"internal") return L"The check broke off on a failure inside the library.";
  return L"The check broke off on a failure inside the library (" + reason + L").";
}

struct Lookup {
  std::wstring name;
  int result;
  std::wstring path;
};

void PrintJson(const std::wstring& folder, int result, const std::vector<std::wstring>& traces,
               const Failure& failure, const std::vector<Lookup>& lookups) {
  std::string json = "{\"folder\": " + JsonString(folder) + ", \"result\": " +
                     std::to_string(result) + ", \"meaning\": " + JsonString(Meaning(result)) +
                     ", \"trace\": [";
  for (size_t i = 0; i < traces.size(); ++i) {
    json += (i == 0 ? "" : ", ") + JsonString(traces[i]);
  }
  json += "], \"failure\": ";
  if (failure.reason.empty()) {
    json += "null";
  } else {
    json += "{\"reason\": " + JsonString(failure.reason) + ", \"path\": " +
            (failure.path.empty() ? "null" : JsonString(failure.path)) +
            ", \"sentence\": " + JsonString(Sentence(failure)) + "}";
  }
  json += ", \"lookups\": [";
  for (size_t i = 0; i < lookups.size(); ++i) {
    const Lookup& lookup = lookups[i];
    json += std::string(i == 0 ? "" : ", ") + "{\"name\": " + JsonString(lookup.name) +
            ", \"result\": " + std::to_string(lookup.result) + ", \"path\": " +
            (lookup.result == kQuarmelOk ? JsonString(lookup.path) : "null") + "}";
  }
  json += "]}";
  PrintLine(std::wstring(json.begin(), json.end()));  // plain ASCII
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring folder;
  bool hold = false;
  bool json = false;
  std::vector<std::wstring> names;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--help") {
      return Help();
    } else if (argument == L"--hold") {
      hold = true;
    } else if (argument == L"--json") {
      json = true;
    } else if (argument.size() > 1 && argument.compare(0, 2, L"--") == 0) {
      return Usage();
    } else if (folder.empty()) {
      folder = argument;
    } else {
      names.push_back(argument);
    }
  }
  if (folder.empty()) return Usage();

  TraceCapture capture;
  StartTraceCapture(capture);  // without a trace file the check still runs

  ToolContext* context = nullptr;
  const int initResult = Quarmel_Init(&context, nullptr, nullptr);
  if (initResult != kQuarmelOk) {
    if (json) {
      PrintJson(folder, initResult, {}, Failure(), {});
    } else {
      PrintLine(L"quarmel-check: no context: " + std::to_wstring(initResult) + L" (" +
                Meaning(initResult) + L")");
    }
    return 2;
  }

  const int checkResult = Quarmel_LockAndCheckContext(context, folder);
  // Read before the lookups, whose misses trace lines of their own.
  const std::vector<std::wstring> traces = CapturedQuarmelTraces(capture);
  const Failure failure = ReadFailure(context);

  std::vector<Lookup> lookups;
  bool everyNameFound = true;
  for (const std::wstring& name : names) {
    Lookup lookup{name, 0, std::wstring()};
    lookup.result = Quarmel_GetFullFileName(context, name, lookup.path);
    if (lookup.result != kQuarmelOk) everyNameFound = false;
    lookups.push_back(lookup);
  }

  if (json) {
    PrintJson(folder, checkResult, traces, failure, lookups);
  } else {
    PrintLine(L"check " + folder + L": " + std::to_wstring(checkResult) + L" (" +
              Meaning(checkResult) + L")");
    if (checkResult != kQuarmelOk) {
      for (const std::wstring& text : traces) PrintLine(L"trace: " + text);
      if (!failure.reason.empty()) PrintLine(L"failed: " + Sentence(failure));
    }
    for (const Lookup& lookup : lookups) {
      PrintLine(lookup.name + L": " + (lookup.result == kQuarmelOk ? lookup.path : L"not found"));
    }
  }

  if (hold) {
    // On the error stream, so that --json output stays one object.
    std::fputs("bases held locked; press Enter to release them\n", stderr);
    std::getchar();
  }
  Quarmel_Done(&context);
  if (checkResult != kQuarmelOk) return 1;
  return everyNameFound ? 0 : 3;
}
