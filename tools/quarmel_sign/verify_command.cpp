#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli.h"
#include "key_pair.h"
#include "file_descriptor.h"
#include "builtin_keys.h"
#include "file_verify.h"
#include "index_file.h"
#include "index_format.h"
#include "json_output.h"
#include "key_record.h"
#include "protected_key.h"
#include "public_key_file.h"
#include "secret_key.h"
#include "sign.h"
#include "signed_file.h"
#include "signer.h"
#include "small_file.h"
#include "strong_key_file.h"
#include "strong_signer.h"

namespace {

constexpr char kUsage[] =
    "Verifies each file with the library's drivers and prints the key that\n"
    "verified it (\"main.dat: verified with key ID\", the 22 characters a\n"
    "signature line names its key by) or why it does not verify. One verifying\n"
    "key suffices unless --every. Without -k the built-in key is used. A file\n"
    "verified with the development TEST KEY is warned about, the built-in key too.\n"
    "A file that none of the keys verifies is shown with the keys its lines name.\n"
    "A file named zeq.dnx larger than the library reads (32 MiB) fails as such.\n"
    "Exit status: 0 all verify, 1 a file does not verify, 2 bad usage or input.\n";

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"verify", kUsage,
                          {kKeysOption, WithHelp(kBuiltinOption, "try the built-in key as well as the -k keys"),
                           {"--every", 0, false, false, nullptr, "every key must verify, not just one"},
                           WithHelp(kStrongKeysOption,
                                    "a strong key record whose triple must verify too\n"
                                    "(repeatable); it is named among the keys that verified.\n"
                                    "A file named zeq.dnx needs the index's triple, any\nother a base's"),
                           WithHelp(kQuietOption, "print nothing for the files that verify"),
                           {"--recursive", 'r', false, false, nullptr, "verify every file under a FOLDER given, in order"},
                           WithHelp(kJsonOption,
                                    "one JSON object per file: path, status (the library's\n"
                                    "status code, 0 verified), result (its meaning), keys\n"
                                    "(the identifiers that verified it), test_key; a path\n"
                                    "that is not UTF-8 is written as info --help says")},
                          false, Operands::Some, "no file to verify", "FILE...",
                          "verify files and name the key that verified each"};

struct Candidate {
  std::string record;
  std::string identifier;
  bool builtin;
};

struct Outcome {
  int status = SignOk;
  std::string result;  // in words
  bool inputError = false;
  std::vector<const Candidate*> keys;  // those that verified the file
};

int VerifyWith(int fd, const std::vector<const Candidate*>& keys, int every, int* readError) {
  std::vector<const uint8_t*> records;
  for (const Candidate* key : keys) records.push_back(reinterpret_cast<const uint8_t*>(key->record.data()));
  return VerifyOpenFile(fd, 0, records.data(), static_cast<int>(records.size()), every, nullptr, readError);
}

bool StartsAsPrivateKey(int fd) {
  std::string start(4096, '\0');
  const int64_t n = ReadFileAt(fd, &start[0], start.size(), 0);
  start.resize(n > 0 ? static_cast<size_t>(n) : 0);
  SecretText wiped{std::move(start)};
  return LooksLikePrivateKey(wiped.text);
}

// Each strong key must find its verifying triple as well; the outcome then
// names it among the keys that verified the file. The file is read and hashed
// once for all of them.
void VerifyStrong(int fd, SignRole role, const std::vector<Candidate>& strongKeys,
                  Outcome* outcome) {
  if (strongKeys.empty()) return;
  StrongFileDigest file;
  const int read = ReadStrongDigest(fd, &file);
  for (const Candidate& key : strongKeys) {
    const int status = read != SignOk ? read : VerifyStrongDigest(file, key.record, role);
    if (status != SignOk) {
      outcome->status = status;
      outcome->result = std::string(VerifyStatusText(status)) + " (strong key " + key.identifier + ")";
      outcome->inputError = status == SignCannotRead;
      outcome->keys.clear();
      return;
    }
    outcome->keys.push_back(&key);
  }
}

// The role a file plays in a bases folder, by its name: the index is the
// file the library opens as the folder's list.
SignRole RoleOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == kIndexFileName ? SignRoleIndex : SignRoleBase;
}

// A file signed, but by none of the keys given: which keys its lines name,
// so that the publisher sees which key to give.
void NameTheLinesKeys(int fd, Outcome* outcome) {
  SignedFileLayout layout;
  std::string problem;
  if (!ReadSignedFileLayout(fd, &layout, &problem) || layout.lines.empty()) return;
  std::vector<std::string> names;
  for (const auto& line : layout.lines) {
    const std::string name = LineKeyIdentifier(line);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  outcome->result += std::string(" given; its lines name key") + (names.size() > 1 ? "s " : " ") + list;
}

// The files under folder, sorted, for -r; symbolic links are not followed
// into folders, and what is neither a file nor a folder is left to
// VerifyPath to refuse.
bool FilesUnder(const std::string& folder, std::vector<std::string>* paths, std::string* problem) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (!it->is_directory()) found.push_back(it->path().string());
  if (error) {
    *problem = "cannot read folder " + folder + ": " + error.message();
    return false;
  }
  std::sort(found.begin(), found.end());
  paths->insert(paths->end(), found.begin(), found.end());
  return true;
}

Outcome VerifyPath(const std::string& path, const std::vector<Candidate>& candidates, bool every,
                   const std::vector<Candidate>& strongKeys) {
  Outcome outcome;
  struct stat st;
  std::string problem;
  const ScopedDescriptor file(OpenRegularFile(path, &st, &problem));
  if (!file.IsValid()) {
    // Open failures are the caller's input errors, not failed verifications.
    outcome.status = StartsWith(problem, "cannot open") ? SignOpenStatus(errno)
                     : StartsWith(problem, "cannot read") ? SignCannotRead
                                                          : SignOpenFailed;
    outcome.result = problem;
    if (problem == FileKindProblem(S_IFDIR)) outcome.result += " (give -r to verify the files in it)";
  }
  if (!outcome.result.empty()) {
    outcome.inputError = true;
    return outcome;
  }
  // The library refuses an index this large unread, whatever it holds.
  if (RoleOfPath(path) == SignRoleIndex && !IndexSizeReadable(st.st_size)) {
    outcome.status = SignOpenFailed;
    outcome.result = "an index " + IndexSizeWords(st.st_size);
    return outcome;
  }
  std::vector<const Candidate*> all;
  for (const Candidate& c : candidates) all.push_back(&c);
  int readError = 0;
  outcome.status = VerifyWith(file.Get(), all, every ? 1 : 0, &readError);
  outcome.result = VerifyStatusText(outcome.status);
  if (outcome.status == SignStreamError || outcome.status == SignCannotRead) {
    outcome.inputError = true;
    if (readError != 0) outcome.result = std::string("cannot read: ") + std::strerror(readError);
    return outcome;
  }
  if (outcome.status == SignNoSignature && StartsAsPrivateKey(file.Get())) {
    outcome.inputError = true;
    outcome.result = "a private key, not a signed file";
    return outcome;
  }
  if (outcome.status == SignNoSignature) NameTheLinesKeys(file.Get(), &outcome);
  if (outcome.status != SignOk) return outcome;
  if (every || all.size() == 1) {
    outcome.keys = all;
  } else {
    // The drivers stop at the first key that verifies, in this order.
    for (const Candidate* key : all)
      if (VerifyWith(file.Get(), {key}, 0, &readError) == SignOk) {
        outcome.keys.push_back(key);
        break;
      }
  }
  VerifyStrong(file.Get(), RoleOfPath(path), strongKeys, &outcome);
  return outcome;
}

std::string KeyName(const Candidate& key) { return key.identifier.substr(0, kSignIdentifierSize); }

}  // namespace

int RunVerify(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  std::vector<Candidate> candidates;
  if (parsed.Has("--builtin") || !parsed.Has("--key")) {
    // Every built-in key, as the library tries them.
    for (int i = 0; i < kSignBuiltinKeys.legacyCount; ++i) {
      const std::string builtin(reinterpret_cast<const char*>(SignLegacyKeyAt(kSignBuiltinKeys, i)),
                                kBuiltinKeySize);
      candidates.push_back({builtin, KeyRecordIdentifier(builtin), true});
    }
  }
  if (parsed.Has("--key"))
    for (const std::string& path : parsed.options["--key"]) {
      std::string record;
      std::string problem;
      if (!ReadPublicKeyFile(path, &record, &problem)) {
        std::string ignored;
        if (ReadStrongPublicKeyFile(path, &record, &ignored))
          problem = "a strong key record (give it with --strong-key)";
        return InputError("invalid key record in " + path + ": " + problem);
      }
      candidates.push_back({record, KeyRecordIdentifier(record), false});
    }
  std::vector<Candidate> strongKeys;
  if (parsed.Has("--strong-key"))
    for (const std::string& path : parsed.options["--strong-key"]) {
      std::string record;
      std::string problem;
      if (!ReadStrongPublicKeyFile(path, &record, &problem)) {
        std::string ignored;
        if (ReadPublicKeyFile(path, &record, &ignored))
          problem = "a legacy key record (give it with -k)";
        return InputError("invalid strong key record in " + path + ": " + problem);
      }
      strongKeys.push_back({record, StrongRecordIdentifier(record), false});
    }
  const bool quiet = parsed.Has("--quiet");
  const bool json = parsed.Has("--json");

  int exitCode = kExitOk;
  std::vector<std::string> paths;
  for (const std::string& operand : parsed.operands) {
    struct stat st;
    if (!parsed.Has("--recursive") || stat(operand.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      paths.push_back(operand);
      continue;
    }
    std::string problem;
    if (!FilesUnder(operand, &paths, &problem)) {
      InputError(problem);
      exitCode = kExitBadInput;
    }
  }
  Progress progress = StartProgress("verifying", paths.size(), 0, quiet);
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    Outcome outcome = VerifyPath(path, candidates, parsed.Has("--every"), strongKeys);
    if (outcome.inputError)
      exitCode = kExitBadInput;
    else if (outcome.status != SignOk && exitCode == kExitOk)
      exitCode = kExitVerifyFailed;
    bool testKey = false;
    std::string names;
    for (const Candidate* key : outcome.keys) {
      names += (names.empty() ? "" : ", ") + KeyName(*key);
      testKey = testKey || IsDevelopmentKeyRecord(key->record);
    }
    ClearProgress(progress);
    if (quiet && outcome.status == SignOk) {
      // nothing to say
    } else if (json) {
      nlohmann::json object;
      SetJsonText(&object, "path", path);
      object["status"] = outcome.status;
      object["result"] = outcome.result;
      object["keys"] = nlohmann::json::array();
      for (const Candidate* key : outcome.keys) object["keys"].push_back(KeyName(*key));
      object["test_key"] = testKey;
      PrintJsonLine(object);
    } else if (outcome.status == SignOk) {
      std::printf("%s: verified with key%s %s\n", path.c_str(), outcome.keys.size() > 1 ? "s" : "",
                  names.c_str());
    } else {
      std::printf("%s: %s\n", path.c_str(), outcome.result.c_str());
    }
    std::fflush(stdout);
    for (const Candidate* key : outcome.keys)
      if (IsDevelopmentKeyRecord(key->record))
        Warn(path + (key->builtin ? ": verified with the built-in key, which is the development TEST KEY: "
                                    "a library built with it is not for release"
                                  : ": verified with the development TEST KEY; no release may carry its "
                                    "signatures"));
    ShowProgress(progress, i + 1);
  }
  ClearProgress(progress);
  return exitCode;
}

const CommandSpec& VerifyCommand() { return kCommand; }
