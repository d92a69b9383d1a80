#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "cli.h"
#include "file_verify.h"
#include "group_constants.h"
#include "index_names.h"
#include "signed_file.h"
#include "signer.h"
#include "sign.h"
#include "signing_key.h"
#include "strong_signer.h"

namespace {

constexpr char kUsage[] =
    "usage: quarmel-sign index -k NAME.key [--strong-key STRONG.key] [--sign-bases]\n"
    "                          [--follow-links] [-q] [--passphrase-file FILE] FOLDER\n"
    "Writes FOLDER/zeq.dnx, the signed bases index: every regular file of the\n"
    "folder and its subfolders, sorted by path, with the text of its last\n"
    "signature line and its size. Refused: names the index cannot carry, two\n"
    "files with the same name in different folders (the library finds a base by\n"
    "its file name alone) and symbolic links unless --follow-links.\n"
    "  -k, --key NAME.key        the private key that signs the index\n"
    "  --strong-key STRONG.key   the index carries this strong key's triple too, and\n"
    "                            every base must carry a verifying one\n"
    "  --sign-bases              first sign every base that has no line of this key\n"
    "                            (with --strong-key: or no verifying triple; both\n"
    "                            keys then sign it again)\n"
    "  --follow-links            index what symbolic links name instead of refusing them\n"
    "  -q, --quiet               no progress line\n"
    "  --passphrase-file FILE    the key's passphrase: FILE's first line (else\n"
    "                            QUARMEL_PASSPHRASE, else asked on the terminal)\n"
    "  -h, --help                show this help\n";

constexpr char kIndexFileName[] = "zeq.dnx";
constexpr size_t kOlderFamilyProfileLimit = 65535;

struct Base {
  std::string relative;  // '/' separators
  std::string path;      // on disk
  SignedFileLayout layout;
  bool strongVerified = false;  // its triple of the strong key was seen to verify as it is
};

bool ReadLayout(const std::string& path, SignedFileLayout* layout, std::string* problem) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  bool ok = ReadSignedFileLayout(fd, layout, problem);
  close(fd);
  return ok;
}

int VerifyPath(const std::string& path, const std::string& record) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? SignNotFound : SignOpenFailed;
  const uint8_t* keys[1] = {reinterpret_cast<const uint8_t*>(record.data())};
  int status = VerifyOpenFile(fd, 0, keys, 1, 0, nullptr);
  close(fd);
  return status;
}

bool IsAlphabetText(const std::string& text) {
  for (char c : text)
    if (c == '\0' || std::strchr(kSignAlphabet, c) == nullptr) return false;
  return true;
}

}  // namespace

int RunIndex(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  if (!ParseArgs("index", args,
                 {{"--key", 'k', true, false},
                  {"--strong-key", 0, true, false},
                  {"--sign-bases", 0, false, false},
                  {"--follow-links", 0, false, false},
                  {"--quiet", 'q', false, false},
                  {kPassphraseFileOption, 0, true, false}},
                 &parsed))
    return kExitBadInput;
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!parsed.Has("--key")) return UsageError("index", "-k NAME.key is required");
  if (parsed.operands.size() != 1) return UsageError("index", "give exactly one FOLDER");
  std::string folder = parsed.operands[0];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st;
  if (stat(folder.c_str(), &st) != 0)
    return InputError("cannot index " + folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return InputError("cannot index " + folder + ": not a folder");

  // The folder is listed before the key is unlocked, so that a refused
  // folder asks for no passphrase.
  std::vector<std::string> relatives;
  std::string problem;
  if (!ListBaseFiles(folder, parsed.Has("--follow-links"), &relatives, &problem))
    return InputError(problem);
  const auto sameNames = SameFileNames(relatives);
  for (const auto& [first, second] : sameNames)
    InputError("cannot index " + folder + ": " + first + " and " + second +
               " have the same file name; the library finds a base by its file name alone, so "
               "one of them could never be found");
  if (!sameNames.empty()) return kExitBadInput;
  for (const char* option : {"--key", "--strong-key"}) {
    struct stat keyStat;
    if (parsed.Has(option) && stat(parsed.Value(option).c_str(), &keyStat) == 0)
      for (const std::string& relative : relatives) {
        struct stat baseStat;
        if (stat((folder + "/" + relative).c_str(), &baseStat) == 0 &&
            baseStat.st_dev == keyStat.st_dev && baseStat.st_ino == keyStat.st_ino)
          return InputError("cannot index " + folder + ": the private key " + parsed.Value(option) +
                            " lies inside it and would be published");
      }
  }

  SecretKey key;
  std::string record;
  if (int status = LoadSigningKey(parsed.Value("--key"), parsed.Value(kPassphraseFileOption), &key, &record))
    return status;
  std::string prefix = key.identifier.substr(0, kSignIdentifierSize);
  std::unique_ptr<StrongSecretKey> strong;
  if (int status = LoadStrongSigningKey(parsed, key, &strong)) return status;

  // Everything is checked before the first file changes.
  std::vector<Base> bases;
  int exitCode = kExitOk;
  long long totalBytes = 0;
  for (const std::string& relative : relatives) {
    Base base{relative, folder + "/" + relative, {}, false};
    if (relative.find(kTempFileMarker) != std::string::npos) {
      exitCode = InputError("cannot index " + base.path +
                            ": a temporary file left by an interrupted run (remove it)");
      continue;
    }
    std::string nameProblem = IndexNameProblem(relative);
    if (!nameProblem.empty()) {
      exitCode = InputError("cannot index " + base.path + ": the index cannot carry " + nameProblem);
      continue;
    }
    if (!ReadLayout(base.path, &base.layout, &problem)) {
      exitCode = InputError("cannot index " + base.path + ": " + problem);
      continue;
    }
    if (parsed.Has("--sign-bases") && strong)
      base.strongVerified = VerifyStrongPath(base.path, strong->record, SignRoleBase) == SignOk;
    bool toSign = parsed.Has("--sign-bases") &&
                  (!HasLineOfKey(base.layout, key.identifier) || (strong && !base.strongVerified));
    if (base.layout.lines.empty() && !toSign)
      exitCode = InputError("cannot index " + base.path + ": the base has no signature line");
    else if (base.layout.size + (toSign ? kSignLineSize : 0) > kMaxSignedFileSize)
      exitCode = InputError("cannot index " + base.path + ": too large for the index (2 GiB at most)");
    else if (toSign && (base.layout.contentLength == 0 || base.layout.runFromStart))
      exitCode = InputError("cannot sign " + base.path + ": it has no content before its signature lines");
    else if (toSign && (base.layout.runTooLong ||
                        base.layout.lines.size() + (strong ? 4 : 1) > kMaxRunLines))
      exitCode = InputError("cannot sign " + base.path + ": it would have more than 20 signature lines");
    totalBytes += base.layout.size;
    bases.push_back(std::move(base));
  }
  if (exitCode != kExitOk) return exitCode;
  WarnIfNoStrongKey(strong);

  if (parsed.Has("--sign-bases")) {
    Progress progress = StartProgress("signing bases", bases.size(), totalBytes, parsed.Has("--quiet"));
    for (size_t i = 0; i < bases.size(); ++i) {
      Base& base = bases[i];
      const bool strongMissing = strong && !base.strongVerified;
      if (!HasLineOfKey(base.layout, key.identifier) || strongMissing) {
        // A base signed again for its triple gets a fresh legacy line beside it.
        if (SignFileInPlace(base.path, key, record, strongMissing, &problem, strong.get(),
                            SignRoleBase) != SignOutcome::Signed) {
          EndProgress(progress);
          return InputError("cannot sign " + base.path + ": " + problem);
        }
        if (!ReadLayout(base.path, &base.layout, &problem))
          return InputError("cannot index " + base.path + ": " + problem);
        base.strongVerified = false;  // signed again: checked below
      }
      ShowProgress(progress, i + 1);
    }
    EndProgress(progress);
  }

  // The library checks every base with the key that checks the index.
  std::string content = "[Bases]";
  Progress progress = StartProgress("checking bases", bases.size(), totalBytes, parsed.Has("--quiet"));
  for (size_t i = 0; i < bases.size(); ++i) {
    const Base& base = bases[i];
    int status = VerifyPath(base.path, record);
    if (status != SignOk) {
      EndProgress(progress);
      return InputError("cannot index " + base.path + ": it does not verify with key " + prefix +
                        " (" + VerifyStatusText(status) + ")");
    }
    if (strong && !base.strongVerified) {
      status = VerifyStrongPath(base.path, strong->record, SignRoleBase);
      if (status != SignOk) {
        EndProgress(progress);
        return InputError("cannot index " + base.path + ": it carries no verifying triple of key " +
                          strong->identifier + " (" + VerifyStatusText(status) + ")");
      }
    }
    std::string text = LineText(base.layout.lines.back());
    if (!IsAlphabetText(text)) {
      EndProgress(progress);
      return InputError("cannot index " + base.path +
                        ": its last signature line holds characters the index cannot carry");
    }
    // No line break after the last entry: the signature line's own opening ends it.
    content += "\r\n" + std::to_string(i) + "=" + IndexName(base.relative) + "," + text + "," +
               std::to_string(base.layout.size) + ",";
    ShowProgress(progress, i + 1);
  }
  EndProgress(progress);

  if (content.size() > kOlderFamilyProfileLimit)
    Warn("the index text exceeds 64 KiB, more than the older Windows family's profile reader reads");
  std::string indexPath = folder + "/" + kIndexFileName;
  if (!WriteSignedFile(indexPath, content, key, record, 0644, &problem, strong.get(),
                       SignRoleIndex))
    return InputError("cannot write " + indexPath + ": " + problem);
  std::printf("%s: %zu bases, signed with key %s\n", indexPath.c_str(), bases.size(), prefix.c_str());
  return kExitOk;
}
