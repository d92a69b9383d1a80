#include <cstdio>
#include <string>
#include <vector>

#include "builtin_keys.h"
#include "check_contract.h"
#include "cli.h"
#include "folder_check.h"
#include "index_format.h"
#include "iconv_code_page.h"
#include "json_output.h"
#include "public_key_file.h"
#include "strong_key_file.h"

namespace {

constexpr char kUsage[] =
    "usage: quarmel-sign check [-k KEY.pub]... [--builtin] [--strong-key STRONG.pub]...\n"
    "                          [--code-page CP] [--list] [--json] FOLDER [NAME...]\n"
    "Checks FOLDER as the library does when a host checks it: the index's\n"
    "signature, then every entry in order (its name, whether the base is there,\n"
    "its size, its signature and the text of its last line, and its strong triple\n"
    "when strong keys are in force), stopping at the first that fails. Prints the\n"
    "identifiers of the keys it verifies with (\"keys: ID... [strong: ID...]\"), the\n"
    "release (serial, expiry) the index names, the bases that passed, the failure\n"
    "in the library's trace words and in a sentence, and for each NAME the path the\n"
    "library's lookup would hand out. Without -k the built-in keys are used, with\n"
    "the built-in strong keys when the library carries any.\n"
    "  -k, --key KEY.pub          a public key record the library would carry (repeatable)\n"
    "  --builtin                  the built-in keys as well as the -k keys\n"
    "  --strong-key STRONG.pub    a strong key the library would carry (repeatable): a\n"
    "                             triple of one of them, in its role, must verify\n"
    "  --code-page CP             the host's ANSI code page (default 1252; 1250 to 1258,\n"
    "                             874, 932, 936, 949, 950 and any other iconv knows as\n"
    "                             CPnnn): names and text with a byte order mark are\n"
    "                             read as the library reads them under it\n"
    "  --list                     print every entry of an index that verifies: number,\n"
    "                             name, size, listed text\n"
    "  --json                     one JSON object, as quarmel-check.exe --json writes it:\n"
    "                             folder, result (the library's code), meaning, release,\n"
    "                             trace, failure, failures, lookups; and passed, entries\n"
    "                             (with --list)\n"
    "  -h, --help                 show this help\n" QUARMEL_CHECK_EXIT_HELP;

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"check", kUsage,
                          {kKeysOption, kBuiltinOption, kStrongKeysOption,
                           {"--code-page", 0, true, false, "CP",
                            "the host's ANSI code page (default 1252)"},
                           {"--list", 0, false, false, nullptr,
                            "print every entry of an index that verifies"},
                           kJsonOption},
                          false, Operands::Some, "no FOLDER to check", "FOLDER [NAME...]",
                          "check a bases folder as the library does"};

bool LoadKeys(const ParsedArgs& parsed, FolderCheckKeys* keys) {
  keys->builtin = parsed.Has("--builtin") || !parsed.Has("--key");
  if (parsed.Has("--key"))
    for (const std::string& path : parsed.options.at("--key")) {
      std::string record;
      std::string problem;
      if (!ReadPublicKeyFile(path, &record, &problem)) {
        InputError("invalid key record in " + path + ": " + problem);
        return false;
      }
      keys->records.push_back(record);
    }
  if (parsed.Has("--strong-key")) {
    for (const std::string& path : parsed.options.at("--strong-key")) {
      std::string record;
      std::string problem;
      if (!ReadStrongPublicKeyFile(path, &record, &problem)) {
        InputError("invalid strong key record in " + path + ": " + problem);
        return false;
      }
      keys->strong.push_back(record);
    }
  } else {
    // A library that carries strong keys wants their triples whatever legacy key it holds.
    for (int i = 0; i < kSignBuiltinKeys.strongCount; ++i)
      keys->strong.emplace_back(reinterpret_cast<const char*>(SignStrongKeyAt(kSignBuiltinKeys, i)),
                                kStrongKeyRecordSize);
  }
  return true;
}

// The identifiers of the keys the check verifies with, as lines name them:
// the legacy ones, then "strong:" and the strong ones when any are in force.
std::string KeyIdentifiers(const FolderCheckKeys& keys) {
  std::vector<std::string> legacy = keys.records;
  if (keys.builtin) {
    for (int i = 0; i < kSignBuiltinKeys.legacyCount; ++i)
      legacy.emplace_back(reinterpret_cast<const char*>(SignLegacyKeyAt(kSignBuiltinKeys, i)),
                          kBuiltinKeySize);
  }
  std::string text;
  for (const std::string& record : legacy)
    text += (text.empty() ? "" : " ") + KeyRecordIdentifier(record).substr(0, kSignIdentifierSize);
  if (!keys.strong.empty()) text += " strong:";
  for (const std::string& record : keys.strong)
    text += " " + record.substr(kKeyIdentifierOffset, kSignIdentifierSize);
  return text;
}

void PrintText(const std::string& folder, const FolderCheckResult& result, bool list,
               const std::vector<std::string>& names, const std::string& keyIds) {
  std::printf("keys: %s\n", keyIds.c_str());
  if (result.release.read == ReleaseRead::Ok)
    std::printf("release: serial %s\n", ReleaseWords(result.release.release).c_str());
  if (list)
    for (const ListedBase& base : result.listed)
      std::printf("list: %d %s %lld %s\n", base.number, base.name.c_str(),
                  static_cast<long long>(base.size), base.signText.c_str());
  for (size_t i = 0; i < result.passed; ++i)
    std::printf("passed: %d %s\n", result.listed[i].number, result.listed[i].path.c_str());
  if (result.verdict == FolderVerdict::Passed) {
    std::printf("check %s: passed (%zu bases)\n", folder.c_str(), result.passed);
  } else {
    std::printf("check %s: failed\ntrace: %s\nfailed: %s\n", folder.c_str(), result.trace.c_str(),
                result.sentence.c_str());
  }
  for (const std::string& name : names) {
    const std::string path = LookupPath(folder, result, name);
    std::printf("%s: %s\n", name.c_str(), path.empty() ? "not found" : path.c_str());
  }
}

// The library's result code for the check.
int ResultCode(const FolderCheckResult& result) {
  return result.verdict == FolderVerdict::Passed ? 0 : FailureWordCode(result.reason);
}

// The object of the check contract (tools/check_result.schema.json), with
// this program's own "passed" and, with --list, "entries".
void PrintJson(const std::string& folder, const FolderCheckResult& result, bool list,
               const std::vector<std::string>& names) {
  nlohmann::json object;
  SetJsonText(&object, "folder", folder);
  const int code = ResultCode(result);
  object["result"] = code;
  object["meaning"] = CheckResultMeaning(code);
  object["release"] = nullptr;
  if (result.release.read == ReleaseRead::Ok) {
    const IndexRelease& release = result.release.release;
    object["release"] = {{"serial", release.serial}, {"expires", nullptr}};
    if (release.expires != 0) object["release"]["expires"] = FormatReleaseTime(release.expires);
  }
  if (list) {
    object["entries"] = nlohmann::json::array();
    for (const ListedBase& base : result.listed) {
      nlohmann::json entry;
      entry["number"] = base.number;
      SetJsonText(&entry, "name", base.name);
      entry["size"] = base.size;
      SetJsonText(&entry, "text", base.signText);
      object["entries"].push_back(entry);
    }
  }
  object["passed"] = nlohmann::json::array();
  for (size_t i = 0; i < result.passed; ++i) {
    nlohmann::json entry;
    entry["number"] = result.listed[i].number;
    SetJsonText(&entry, "path", result.listed[i].path);
    object["passed"].push_back(entry);
  }
  object["trace"] = nlohmann::json::array();
  object["failure"] = nullptr;
  object["failures"] = nlohmann::json::array();
  if (result.verdict != FolderVerdict::Passed) {
    object["trace"].push_back(result.trace);
    nlohmann::json failure;
    failure["reason"] = result.reason;
    // The index's failures name the index, as the library's do.
    const std::string path = result.failurePath.empty()
                                 ? folder + "/" + std::string(kIndexFileName)
                                 : result.failurePath;
    SetJsonText(&failure, "path", path);
    failure["words"] = result.traceWords;
    SetJsonText(&failure, "sentence", result.sentence);
    object["failure"] = failure;
    object["failures"].push_back(failure);
  }
  object["lookups"] = nlohmann::json::array();
  for (const std::string& name : names) {
    nlohmann::json lookup;
    SetJsonText(&lookup, "name", name);
    const std::string path = LookupPath(folder, result, name);
    lookup["result"] = path.empty() ? -9 : 0;
    lookup["path"] = nullptr;
    if (!path.empty()) SetJsonText(&lookup, "path", path);
    object["lookups"].push_back(lookup);
  }
  PrintJsonLine(object);
}

}  // namespace

int RunCheck(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  FolderCheckKeys keys;
  if (!LoadKeys(parsed, &keys)) return kExitBadInput;
  const std::string codePageText = parsed.Has("--code-page") ? parsed.Value("--code-page") : std::to_string(kDefaultCodePage);
  const bool digits = !codePageText.empty() && codePageText.size() <= 5 &&
                      codePageText.find_first_not_of("0123456789") == std::string::npos;
  const IconvCodePageHandle codePage = digits ? OpenIconvCodePage(std::stoul(codePageText)) : nullptr;
  if (!codePage) return UsageError("check", "no code page " + codePageText + " (iconv has no table CP" + codePageText + ")");
  std::string folder = parsed.operands[0];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::vector<std::string> names(parsed.operands.begin() + 1, parsed.operands.end());

  const FolderCheckResult result = CheckFolder(folder, keys, CodePageOf(*codePage));
  if (result.verdict == FolderVerdict::BadInput) return InputError(result.problem);
  if (parsed.Has("--json"))
    PrintJson(folder, result, parsed.Has("--list"), names);
  else
    PrintText(folder, result, parsed.Has("--list"), names, KeyIdentifiers(keys));
  bool everyNameFound = true;
  for (const std::string& name : names) everyNameFound = everyNameFound && !LookupPath(folder, result, name).empty();
  return CheckExitStatus(ResultCode(result), everyNameFound);
}

const CommandSpec& CheckCommand() { return kCommand; }
