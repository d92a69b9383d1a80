#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli.h"
#include "file_descriptor.h"
#include "file_verify.h"
#include "flushed_jobs.h"
#include "index_names.h"
#include "ordered_jobs.h"
#include "public_key_file.h"
#include "sign.h"
#include "signed_file.h"
#include "signer.h"
#include "signing_key.h"
#include "token_key.h"
#include "strong_key_file.h"
#include "strong_signer.h"
#include "small_file.h"

namespace {

constexpr char kUsage[] =
    "Appends the lines of the keys that a file lacks: the key's signature line,\n"
    "signing the bytes before its signature lines, and with --strong-key the\n"
    "strong key's triple. The lines of other keys stay; a file that already\n"
    "carries verifying lines of the keys is left as it is, unless --replace.\n"
    "With --remove-key (and no key) it drops the lines of one key instead.\n"
    "A file ends with at most 20 signature lines: a legacy key takes one, a\n"
    "strong key three, so five pairs of keys fit in one file. Each file is\n"
    "replaced atomically: it is either as it was or fully signed. After lines\n"
    "change, write the index again: it lists each base's last line.\n";

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"sign", kUsage,
                          {kKeyOption,
                           WithHelp(kStrongKeyOption,
                                    "also append this strong key's triple after the\n"
                                    "line, in place of any earlier lines of that key;\n"
                                    "the triple says the file is a base; STRONG.key may\n"
                                    "be a token's pkcs11:token=LABEL;object=LABEL"),
                           {"--index-role", 0, false, false, nullptr, "the triple says the file is an index (zeq.dnx)"},
                           {"--replace", 0, false, false, nullptr, "sign again a file that carries lines of the keys"},
                           {"--recursive", 'r', false, false, nullptr,
                            "sign the files under each FOLDER given, as index\nlists them (the index and strays left out)"},
                           {"--remove-key", 0, true, false, "ID|FILE.pub",
                            "drop the lines of one key instead of signing: its\n"
                            "ID (22 characters, as quarmel-sign info shows them)\n"
                            "or its public key file; a strong key's drops its triple"},
                           kJobsOption, kQuietOption, kPassphraseFileSpec, kStrongPassphraseFileSpec, kPkcs11ModuleSpec},
                          false, Operands::Some, "no file to sign", "FILE|FOLDER...",
                          "append the lines of the keys a file lacks, or drop one key's"};

// The files the operands name: each file, and with -r the bases under each
// folder. Every one is checked before the first one changes, so that a typo
// in the list changes nothing.
int ListFiles(const ParsedArgs& parsed, std::vector<std::string>* files, long long* totalBytes) {
  for (const std::string& operand : parsed.operands) {
    struct stat st;
    if (stat(operand.c_str(), &st) != 0)
      return InputError("cannot sign " + operand + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode) && parsed.Has("--recursive")) {
      std::string folder = operand;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      std::vector<std::string> relatives;
      std::vector<LeftOut> leftOut;
      std::string problem;
      if (!ListBaseFiles(folder, false, {}, &relatives, &leftOut, &problem)) return InputError(problem);
      for (const LeftOut& item : leftOut)
        std::fprintf(stderr, "quarmel-sign: left out %s/%s: %s\n", folder.c_str(), item.relative.c_str(),
                     item.reason.c_str());
      for (const std::string& relative : relatives) files->push_back(folder + "/" + relative);
      continue;
    }
    if (S_ISDIR(st.st_mode))
      return InputError("cannot sign " + operand + ": is a folder, not a file (give -r to sign the files under it)");
    files->push_back(operand);
  }
  for (const std::string& path : *files) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return InputError("cannot sign " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return InputError("cannot sign " + path + ": " + FileKindProblem(st.st_mode));
    WarnOfHardLinks(path, st);
    *totalBytes += st.st_size;
  }
  return kExitOk;
}

// The identifier --remove-key names: as lines carry it, or by a public key
// record file (legacy or strong). Empty when it is neither.
std::string IdentifierToRemove(const std::string& value) {
  struct stat st;
  if (stat(value.c_str(), &st) != 0) return value.size() == kSignIdentifierSize ? value : std::string();
  std::string record, problem;
  if (ReadPublicKeyFile(value, &record, &problem)) return KeyRecordIdentifier(record).substr(0, kSignIdentifierSize);
  if (ReadStrongPublicKeyFile(value, &record, &problem)) return StrongRecordIdentifier(record);
  return std::string();
}

// Drops the lines of one key from every file, all files replaced together.
int RemoveKey(const std::string& value, const std::vector<std::string>& files, unsigned jobs) {
  const std::string identifier = IdentifierToRemove(value);
  if (identifier.empty())
    return UsageError("sign", "--remove-key takes a key's identifier as its lines carry it (" +
                                  std::to_string(kSignIdentifierSize) + " characters) or its FILE.pub, not " + value);
  FileGroup group;
  group.jobs = jobs;
  struct Removal {
    SignOutcome outcome = SignOutcome::Failed;
    std::string problem;
    PreparedSignedFile prepared;
  };
  std::vector<Removal> removals(files.size());
  std::vector<std::string> changed;
  int exitCode = kExitOk;
  RunFlushedInOrder(
      files.size(), jobs,
      [&](size_t i) {
        Removal& removal = removals[i];
        removal.outcome = PrepareLinesRemoved(files[i], identifier, &removal.problem, &removal.prepared);
        if (removal.outcome == SignOutcome::Failed) return WrittenFile{nullptr, true};
        if (removal.outcome == SignOutcome::AlreadySigned) return WrittenFile();
        return WrittenFile{&removal.prepared.temp, false};
      },
      [&](size_t i, const std::string& flushProblem) {
        Removal& removal = removals[i];
        if (!flushProblem.empty()) {
          removal.outcome = SignOutcome::Failed;
          removal.problem = flushProblem;
        }
        if (removal.outcome == SignOutcome::Failed) {
          exitCode = InputError("cannot remove key " + identifier + " from " + files[i] + ": " + removal.problem);
          return false;
        }
        if (removal.outcome == SignOutcome::Signed) {
          AddPreparedToGroup(&group, &removal.prepared);
          changed.push_back(files[i]);
        }
        return true;
      });
  if (exitCode != kExitOk) return exitCode;
  std::string problem;
  if (!CommitGroup(&group, &problem)) return InputError("cannot remove key " + identifier + ": " + problem);
  for (const std::string& path : changed)
    std::printf("%s: lines of key %s removed\n", path.c_str(), identifier.c_str());
  if (changed.empty()) Warn("no file carries a line of key " + identifier);
  return kExitOk;
}

}  // namespace

int RunSign(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  if (parsed.Has("--remove-key")) {
    for (const char* option : {"--key", "--strong-key", "--replace", "--index-role"})
      if (parsed.Has(option))
        return UsageError("sign", std::string("--remove-key signs nothing: it takes no ") + option);
  } else if (!parsed.Has("--key")) {
    return UsageError("sign", "-k NAME.key is required");
  }
  if (parsed.Has("--index-role") && !parsed.Has("--strong-key"))
    return UsageError("sign", "--index-role names the role of a strong triple: give --strong-key");
  const SignRole role = parsed.Has("--index-role") ? SignRoleIndex : SignRoleBase;

  unsigned jobs = 1;
  if (int status = kExitOk; !JobsCount("sign", parsed, &jobs, &status)) return status;
  std::vector<std::string> files;
  long long totalBytes = 0;
  if (int status = ListFiles(parsed, &files, &totalBytes)) return status;
  if (parsed.Has("--remove-key")) return RemoveKey(parsed.Value("--remove-key"), files, jobs);

  SecretKey key;
  std::string record;
  if (int status = LoadSigningKey(parsed.Value("--key"), parsed.Value(kPassphraseFileOption), &key, &record))
    return status;
  std::unique_ptr<StrongSecretKey> strong;
  if (int status = LoadStrongSigningKey(parsed, key, &strong)) return status;
  const std::string prefix = key.identifier.substr(0, kSignIdentifierSize);
  const uint8_t* keys[1] = {reinterpret_cast<const uint8_t*>(record.data())};

  // What each file lacks, decided before the first one changes.
  struct Plan {
    bool skip = false;
    bool replace = false;
    std::string problem;  // why the file cannot be signed
  };
  std::vector<Plan> plans(files.size());
  int exitCode = kExitOk;
  RunInOrder(
      files.size(), jobs,
      [&](size_t i) {
        const std::string& path = files[i];
        SignedFileLayout layout;
        struct stat st;
        const ScopedDescriptor file(OpenRegularFile(path, &st, &plans[i].problem));
        if (!file.IsValid() || !ReadSignedFileLayout(file.Get(), &layout, &plans[i].problem)) {
          if (plans[i].problem.empty()) plans[i].problem = "cannot read";
          return;
        }
        // The checks read the descriptor whose layout was just read, at offsets.
        const bool hasLine = HasLineOfKey(layout, key.identifier);
        const bool lineVerifies = hasLine && VerifyOpenFile(file.Get(), 0, keys, 1, 0, nullptr) == SignOk;
        const bool tripleVerifies = !strong || VerifyStrongFile(file.Get(), strong->record, role) == SignOk;
        // A line of the key that no longer verifies is replaced, never kept.
        plans[i].replace = parsed.Has("--replace") || (hasLine && !lineVerifies);
        plans[i].skip = !parsed.Has("--replace") && lineVerifies && tripleVerifies;
      },
      [&](size_t i) {
        if (plans[i].problem.empty()) return true;
        exitCode = InputError("cannot sign " + files[i] + ": " + plans[i].problem);
        return false;
      });
  if (exitCode != kExitOk) return exitCode;

  WarnIfNoStrongKey(strong);
  // Files are signed on every job, each beside its own, flushed in rounds,
  // and replace their files here in the order given; the first that fails
  // stops the run, so the files before it are signed and those after it
  // stay as they were, whatever the jobs count.
  struct Signing {
    SignOutcome outcome = SignOutcome::Failed;
    std::string problem;
    std::unique_ptr<PreparedSignedFile> prepared;
  };
  std::vector<Signing> signings(files.size());
  std::vector<std::string> replaced;
  Progress progress = StartProgress("signing", files.size(), totalBytes, parsed.Has("--quiet"));
  RunFlushedInOrder(
      files.size(), jobs,
      [&](size_t i) {
        if (plans[i].skip) return WrittenFile();
        Signing& signing = signings[i];
        signing.prepared = std::make_unique<PreparedSignedFile>();
        signing.outcome = PrepareSignedFile(files[i], key, record, plans[i].replace, &signing.problem,
                                            strong.get(), role, signing.prepared.get());
        if (signing.outcome != SignOutcome::Signed) return WrittenFile{nullptr, true};
        return WrittenFile{&signing.prepared->temp, false};
      },
      [&](size_t i, const std::string& flushProblem) {
        const std::string& path = files[i];
        Signing& signing = signings[i];
        if (!flushProblem.empty()) {
          signing.outcome = SignOutcome::Failed;
          signing.problem = flushProblem;
        }
        if (plans[i].skip) {
          std::fprintf(stderr, "quarmel-sign: %s already carries the lines of key %s: left as it is\n",
                       path.c_str(), (strong ? prefix + " and " + strong->identifier : prefix).c_str());
        } else {
          FileGroup group;
          group.flushFolders = false;
          bool ok = signing.outcome == SignOutcome::Signed;
          if (ok) {
            AddPreparedToGroup(&group, signing.prepared.get());
            ok = CommitGroup(&group, &signing.problem);
          }
          if (!ok) {
            EndProgress(progress);
            exitCode = InputError("cannot sign " + path + ": " + signing.problem);
            return false;
          }
          replaced.push_back(signing.prepared->path);
          signing.prepared.reset();
        }
        ShowProgress(progress, i + 1);
        return true;
      });
  FlushFoldersOf(replaced);
  if (exitCode == kExitOk) EndProgress(progress);
  return exitCode;
}

const CommandSpec& SignCommand() { return kCommand; }
