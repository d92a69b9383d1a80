#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "atomic_file.h"
#include "cli.h"
#include "file_verify.h"
#include "flushed_jobs.h"
#include "group_constants.h"
#include "index_file.h"
#include "index_format.h"
#include "index_names.h"
#include "old_release.h"
#include "ordered_jobs.h"
#include "public_key_file.h"
#include "release_fields.h"
#include "signed_file.h"
#include "signer.h"
#include "sign.h"
#include "signing_key.h"
#include "token_key.h"
#include "small_file.h"
#include "strong_key_file.h"
#include "strong_signer.h"

namespace {

constexpr char kUsage[] =
    "Writes FOLDER/zeq.dnx, the signed bases index: every regular file of the\n"
    "folder and its subfolders, sorted by path, with the text of its last\n"
    "signature line and its size. Refused: names the index cannot carry, two\n"
    "files with the same name in different folders (the library finds a base by\n"
    "its file name alone), symbolic links unless --follow-links, names too long\n"
    "for any host path (a warning for a folder of typical length) and an index of\n"
    "no base. Left out, one line each: names starting with a dot, ending in ~,\n"
    ".swp or .tmp, and temporaries of an interrupted run. Every file is written\n"
    "before any is replaced: on a failure every base and the old index stay as\n"
    "they were. The index names a release (a serial, --serial) whenever a strong\n"
    "key signs or the index already in FOLDER names one, unless --no-release.\n";

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"index", kUsage,
                          {WithHelp(kKeyOption, "the private key that signs the index"),
                           WithHelp(kStrongKeyOption,
                                    "the index carries this strong key's triple too, and\n"
                                    "every base must carry a verifying one; STRONG.key\n"
                                    "may be a token's pkcs11:token=LABEL;object=LABEL"),
                           {"--sign-bases", 0, false, false, nullptr,
                            "first sign every base that has no line of this key\n"
                            "(with --strong-key: or no verifying triple; both\n"
                            "keys then sign it again)"},
                           {"--follow-links", 0, false, false, nullptr,
                            "index what symbolic links name instead of refusing them"},
                           {"--exclude", 0, true, true, "GLOB",
                            "leave out the files and folders GLOB matches: their\n"
                            "name, or with a '/' their path in FOLDER (repeatable)"},
                           {"--dry-run", 0, false, false, nullptr, "print what would be signed and listed, write nothing"},
                           {"--allow-empty", 0, false, false, nullptr, "write an index of 0 bases rather than refuse it"},
                           {"--serial", 0, true, false, "N|auto",
                            "the index names release N (a serial that only grows);\n"
                            "auto (the default): one more than the serial of the\n"
                            "index already in FOLDER, 1 when it names none. The old\n"
                            "index counts only when it verifies with a signing key\n"
                            "(with --strong-key: its triple) or an --old-key. A\n"
                            "serial below the old one, or more than 2^32 above it,\n"
                            "is refused unless --force"},
                           {"--expires", 0, true, false, "DURATION|DATE",
                            "the index expires after DURATION (30d, 12h, 2w, 1y,\n"
                            "or plain days: 90) or at DATE (UTC: YYYY-MM-DD or\n"
                            "YYYY-MM-DDThh:mm:ssZ); implies a release"},
                           {"--no-release", 0, false, false, nullptr, "write no release (refused with --strong-key)"},
                           {"--old-key", 0, true, true, "FILE.pub",
                            "a public key (legacy or strong) that the index already\n"
                            "in FOLDER may verify with, for auto (repeatable)"},
                           {"--force", 0, false, false, nullptr, "write a serial below the old one or far above it"},
                           kJobsOption, kQuietOption, kPassphraseFileSpec, kStrongPassphraseFileSpec, kPkcs11ModuleSpec},
                          true, Operands::One, "give exactly one FOLDER", "FOLDER", "write and sign FOLDER/zeq.dnx"};

constexpr size_t kOlderFamilyProfileLimit = 65535;
// How far above the old serial --serial may go without --force.
constexpr uint64_t kMaxSerialJump = uint64_t{1} << 32;

// One file on its way from the listing to its index entry. InspectBases fills it, SignBases may
// attach a signed form, IndexText reads it and WriteIndex commits it. layout must describe the
// file that Current() names, so whoever sets signed_ must set layout with it. The unique_ptr makes
// the type movable but not copyable.
struct Base {
  std::string relative;  // '/' separators
  std::string path;      // on disk
  SignedFileLayout layout;
  // False also means not looked at yet: InspectBases checks the triple only with --sign-bases, and
  // IndexText checks whatever is still false when a strong key is given.
  bool strongVerified = false;  // its triple of the strong key was seen to verify as it is
  bool toSign = false;
  // IndexText compares it with the file on disk again before it uses the layout of a base that was
  // not signed in this run.
  FileSnapshot seen;  // the base as its layout was read
  // Null for a base that is listed as it stands. WriteIndex hands the group a plain pointer to
  // this object, so the Base must keep it until the commit is over.
  std::unique_ptr<PreparedSignedFile> signed_;  // the signed file waiting to replace it
  // The file the index describes: the signed one once prepared.
  const std::string& Current() const { return signed_ ? signed_->temp.path : path; }
};

// What the command line asks for.
struct IndexRequest {
  std::string folder;
  bool signBases = false;
  bool followLinks = false;
  bool dryRun = false;
  bool allowEmpty = false;
  bool quiet = false;
  unsigned jobs = 1;  // files read and signed at once
  std::vector<std::string> excludes;
  bool hasRelease = false;  // the index names a release
  bool autoSerial = true;   // its serial follows the index already in the folder
  IndexRelease release;
};

// The keys that sign the index (and the bases).
struct IndexKeys {
  SecretKey key;
  // The record that VerifyPath checks the bases against, so that they are tested with the same key
  // that signs the index.
  std::string record;
  std::string prefix;  // the identifier as lines carry it
  // Null when there is no strong key. Each use tests for that, and the count of added signature
  // lines depends on it: one without it, four with it.
  std::unique_ptr<StrongSecretKey> strong;
};

// The stat result comes from the opening itself rather than from a second lookup of the path, so
// the snapshot made from it belongs to the file whose layout was read. On false, problem holds the
// reason and the layout is not to be used.
bool ReadLayout(const std::string& path, SignedFileLayout* layout, struct stat* st,
                std::string* problem) {
  const ScopedDescriptor file(OpenRegularFile(path, st, problem));
  return file.IsValid() && ReadSignedFileLayout(file.Get(), layout, problem);
}

// Hands over a single key, so the status speaks for this key alone: a base signed only by others
// does not give SignOk. The array points into record without copying it, which is enough for the
// length of the call.
int VerifyPath(const std::string& path, const std::string& record) {
  const uint8_t* keys[1] = {reinterpret_cast<const uint8_t*>(record.data())};
  return VerifyPathWith(path, [&](int fd) { return VerifyOpenFile(fd, 0, keys, 1, 0, nullptr); });
}

// The zero byte is tested apart because strchr also finds the terminator of kSignAlphabet and
// would let it through. Empty text passes.
bool IsAlphabetText(const std::string& text) {
  for (char c : text)
    if (c == '\0' || std::strchr(kSignAlphabet, c) == nullptr) return false;
  return true;
}

// Lists the bases of the folder, saying what is left out and refusing names
// that the library could never find or open.
int CollectBases(const IndexRequest& request, std::vector<std::string>* relatives) {
  const std::string& folder = request.folder;
  std::vector<LeftOut> leftOut;
  std::string problem;
  // On success relatives holds only what remains after the exclusions and the names left out, and
  // the later steps work from that list alone.
  if (!ListBaseFiles(folder, request.followLinks, request.excludes, relatives, &leftOut, &problem))
    return InputError(problem);
  for (const LeftOut& item : leftOut)
    std::fprintf(stderr, "quarmel-sign: left out %s/%s: %s\n", folder.c_str(), item.relative.c_str(),
                 item.reason.c_str());
  // Every clash is printed before the run stops. For example, a/x.dat and b/x.dat are refused,
  // since their folders do not tell them apart in a lookup by file name. The loop drops what
  // InputError returns, so the exit code is given explicitly after it.
  const auto sameNames = SameFileNames(*relatives);
  for (const auto& [first, second] : sameNames)
    InputError("cannot index " + folder + ": " + first + " and " + second +
               " have the same file name; the library finds a base by its file name alone, so "
               "one of them could never be found");
  if (!sameNames.empty()) return kExitBadInput;
  // A refused name does not end the loop, so one run reports all of them; the code of a failure
  // stays set even when later names pass.
  int exitCode = kExitOk;
  for (const std::string& relative : *relatives) {
    std::string nameProblem = IndexNameProblem(relative);
    if (!nameProblem.empty()) {
      exitCode = InputError("cannot index " + folder + "/" + relative + ": the index cannot carry " +
                            nameProblem);
      // One message is enough for a name the index cannot carry, so its host path is not judged as
      // well.
      continue;
    }
    nameProblem = HostPathProblem(relative);
    // A path too long for any host is an error, while one that is too long only under a folder of
    // typical length is a warning and leaves the exit code alone.
    if (!nameProblem.empty())
      exitCode = InputError("cannot index " + folder + "/" + relative + ": " + nameProblem);
    else if (HostPathIsLong(relative))
      Warn(folder + "/" + relative + ": with a bases folder of " +
           std::to_string(kTypicalHostFolder) + " characters, a typical length, its host path would pass " +
           std::to_string(kHostMaxPath) + " characters and fail to open; keep names shorter than " +
           std::to_string(kHostMaxPath - kTypicalHostFolder + 1));
  }
  // The list is already filtered, so a folder whose files were all excluded or left out counts as
  // empty too.
  if (exitCode == kExitOk && relatives->empty() && !request.allowEmpty)
    return InputError("cannot index " + folder +
                      ": no base in it; an index of 0 bases checks nothing (give --allow-empty to "
                      "write it all the same)");
  return exitCode;
}

// Compares device and inode rather than names, so a key is found under another name, through a
// hard link or behind a symbolic link, as stat follows links. It looks at listed files only. A key
// path that cannot be read by stat is passed over here and left to LoadIndexKeys, which runs next.
int RefuseKeysInside(const ParsedArgs& parsed, const IndexRequest& request,
                     const std::vector<std::string>& relatives) {
  for (const char* option : {"--key", "--strong-key"}) {
    struct stat keyStat;
    if (parsed.Has(option) && stat(parsed.Value(option).c_str(), &keyStat) == 0)
      for (const std::string& relative : relatives) {
        struct stat baseStat;
        if (stat((request.folder + "/" + relative).c_str(), &baseStat) == 0 &&
            baseStat.st_dev == keyStat.st_dev && baseStat.st_ino == keyStat.st_ino)
          return InputError("cannot index " + request.folder + ": the private key " +
                            parsed.Value(option) + " lies inside it and would be published");
      }
  }
  return kExitOk;
}

// Reads every base and decides which to sign; everything is checked before
// the first file is written. The bases are read on every job, and reported
// in their order.
int InspectBases(const IndexRequest& request, const IndexKeys& keys,
                 const std::vector<std::string>& relatives, std::vector<Base>* bases,
                 long long* totalBytes) {
  int exitCode = kExitOk;
  const StrongSecretKey* strong = keys.strong.get();
  struct Inspection {
    bool read = false;
    struct stat st;
    std::string problem;
  };
  bases->resize(relatives.size());
  std::vector<Inspection> inspections(relatives.size());
  RunInOrder(
      relatives.size(), request.jobs,
      [&](size_t i) {
        Base& base = (*bases)[i];
        Inspection& inspection = inspections[i];
        base.relative = relatives[i];
        base.path = request.folder + "/" + relatives[i];
        inspection.read = ReadLayout(base.path, &base.layout, &inspection.st, &inspection.problem);
        if (!inspection.read) return;
        base.seen = SnapshotOf(inspection.st);
        if (request.signBases && strong)
          base.strongVerified = VerifyStrongPath(base.path, strong->record, SignRoleBase) == SignOk;
        base.toSign = request.signBases &&
                      (!HasLineOfKey(base.layout, keys.key.identifier) || (strong && !base.strongVerified));
      },
      [&](size_t i) {
        const Base& base = (*bases)[i];
        const Inspection& inspection = inspections[i];
        if (!inspection.read) {
          exitCode = InputError("cannot index " + base.path + ": " + inspection.problem);
          return true;
        }
        if (base.layout.lines.empty() && !base.toSign)
          exitCode = InputError("cannot index " + base.path + ": the base has no signature line");
        else if (base.layout.size + (base.toSign ? kSignLineSize : 0) > kMaxSignedFileSize)
          exitCode = InputError("cannot index " + base.path + ": too large for the index (2 GiB at most)");
        else if (base.toSign && (base.layout.contentLength == 0 || base.layout.runFromStart))
          exitCode = InputError("cannot sign " + base.path + ": it has no content before its signature lines");
        else if (base.toSign && (base.layout.runTooLong ||
                                 base.layout.lines.size() + (strong ? 4 : 1) > kSignStoreLines))
          exitCode = InputError("cannot sign " + base.path + ": it would have more than 20 signature lines");
        if (base.toSign) WarnOfHardLinks(base.path, inspection.st);
        *totalBytes += base.layout.size;
        return true;
      });
  // A base that could not be read is not listed.
  std::vector<Base> readable;
  readable.reserve(bases->size());
  for (size_t i = 0; i < bases->size(); ++i)
    if (inspections[i].read) readable.push_back(std::move((*bases)[i]));
  *bases = std::move(readable);
  return exitCode;
}

// Writes the signed form of every base to sign beside it, flushed, on
// every job; none replaces its base yet.
int SignBases(const IndexRequest& request, const IndexKeys& keys, std::vector<Base>* bases,
              long long totalBytes) {
  Progress progress = StartProgress("signing bases", bases->size(), totalBytes, request.quiet);
  std::vector<std::string> problems(bases->size());
  std::vector<SignOutcome> outcomes(bases->size(), SignOutcome::Signed);
  int exitCode = kExitOk;
  RunFlushedInOrder(
      bases->size(), request.jobs,
      [&](size_t i) {
        Base& base = (*bases)[i];
        if (!base.toSign) return WrittenFile();
        // A base signed again for its triple gets a fresh legacy line beside it.
        const bool strongMissing = keys.strong && !base.strongVerified;
        auto prepared = std::make_unique<PreparedSignedFile>();
        outcomes[i] = PrepareSignedFile(base.path, keys.key, keys.record, strongMissing, &problems[i],
                                        keys.strong.get(), SignRoleBase, prepared.get());
        if (outcomes[i] != SignOutcome::Signed) return WrittenFile{nullptr, true};
        base.layout = prepared->layout;
        base.signed_ = std::move(prepared);
        base.strongVerified = false;  // signed again: checked below
        return WrittenFile{&base.signed_->temp, false};
      },
      [&](size_t i, const std::string& flushProblem) {
        if (outcomes[i] == SignOutcome::Signed && !flushProblem.empty()) {
          outcomes[i] = SignOutcome::Failed;
          problems[i] = flushProblem;
        }
        if (outcomes[i] != SignOutcome::Signed) {
          EndProgress(progress);
          exitCode = InputError("cannot sign " + (*bases)[i].path + ": " + problems[i]);
          return false;
        }
        ShowProgress(progress, i + 1);
        return true;
      });
  if (exitCode == kExitOk) EndProgress(progress);
  return exitCode;
}

// Checks every base as the library will, with the key that checks the index
// (on every job), and builds the index text.
int IndexText(const IndexRequest& request, const IndexKeys& keys, const std::vector<Base>& bases,
              long long totalBytes, std::string* content) {
  std::vector<BasesEntryFields> entries;
  const StrongSecretKey* strong = keys.strong.get();
  Progress progress = StartProgress("checking bases", bases.size(), totalBytes, request.quiet);
  struct Check {
    int status = SignOk;
    int strongStatus = SignOk;
    bool unchanged = true;
    std::string problem;
  };
  std::vector<Check> checks(bases.size());
  int exitCode = kExitOk;
  RunInOrder(
      bases.size(), request.jobs,
      [&](size_t i) {
        const Base& base = bases[i];
        Check& check = checks[i];
        // A base signed in this run was verified with this key as it was written.
        if (!base.signed_) check.status = VerifyPath(base.Current(), keys.record);
        if (check.status != SignOk) return;
        if (strong && !base.strongVerified)
          check.strongStatus = VerifyStrongPath(base.Current(), strong->record, SignRoleBase);
        // The entry is made of what was read first; the base must still be that.
        if (check.strongStatus == SignOk && !base.signed_)
          check.unchanged = StillUnchanged(-1, base.path, base.seen, &check.problem);
      },
      [&](size_t i) {
        const Base& base = bases[i];
        const Check& check = checks[i];
        if (check.status != SignOk) {
          EndProgress(progress);
          exitCode = InputError("cannot index " + base.path + ": it does not verify with key " + keys.prefix +
                                " (" + VerifyStatusText(check.status) + ")");
          return false;
        }
        if (check.strongStatus != SignOk) {
          EndProgress(progress);
          exitCode = InputError("cannot index " + base.path + ": it carries no verifying triple of key " +
                                strong->identifier + " (" + VerifyStatusText(check.strongStatus) + ")");
          return false;
        }
        if (!check.unchanged) {
          EndProgress(progress);
          exitCode = InputError("cannot index " + base.path + ": " + check.problem);
          return false;
        }
        std::string text = LineText(base.layout.lines.back());
        if (!IsAlphabetText(text)) {
          EndProgress(progress);
          exitCode = InputError("cannot index " + base.path +
                                ": its last signature line holds characters the index cannot carry");
          return false;
        }
        entries.push_back({IndexName(base.relative), text, static_cast<uint32_t>(base.layout.size)});
        ShowProgress(progress, i + 1);
        return true;
      });
  if (exitCode != kExitOk) return exitCode;
  EndProgress(progress);
  // No line break after the last entry: the signature line's own opening ends it.
  if (!WriteBasesSection(entries, *content))
    return InputError("cannot index " + request.folder + ": an entry would not read back as written");
  if (request.hasRelease && !AppendReleaseSection(request.release, *content))
    return InputError("cannot index " + request.folder + ": the release would not read back as written");
  const int64_t signedSize = static_cast<int64_t>(content->size() + kSignLineSize * (strong ? 4 : 1));
  if (!IndexSizeReadable(signedSize))
    return InputError("cannot index " + request.folder + ": the index would be " + IndexSizeWords(signedSize));
  if (content->size() > kOlderFamilyProfileLimit)
    Warn("the index text exceeds 64 KiB, more than the older Windows family's profile reader reads");
  return kExitOk;
}

// Replaces the signed bases and the index together.
int WriteIndex(const IndexRequest& request, const IndexKeys& keys, std::vector<Base>* bases,
               const std::string& content) {
  const std::string indexPath = request.folder + "/" + kIndexFileName;
  std::string problem;
  FileGroup group;
  group.jobs = request.jobs;
  for (Base& base : *bases)
    if (base.signed_) AddPreparedToGroup(&group, base.signed_.get());
  auto index = std::make_unique<FileGroupMember>();
  index->target = indexPath;
  if (!PrepareSignedContent(indexPath, content, keys.key, keys.record, 0644, &problem,
                            keys.strong.get(), SignRoleIndex, &index->temp))
    return InputError("cannot write " + indexPath + ": " + problem);
  group.members.push_back(std::move(index));
  if (!CommitGroup(&group, &problem)) return InputError("cannot write " + indexPath + ": " + problem);
  std::printf("%s: %zu bases, signed with key %s\n", indexPath.c_str(), bases->size(),
              keys.prefix.c_str());
  if (request.hasRelease)
    std::printf("%s: release %s\n", indexPath.c_str(), ReleaseWords(request.release).c_str());
  return kExitOk;
}

// Runs after InspectBases, so its refusals show up in a dry run too. The signature checks and size
// limits of IndexText have not run, so a real run can still be refused after a dry run that
// passed.
void PrintDryRun(const IndexRequest& request, const IndexKeys& keys, const std::vector<Base>& bases) {
  for (const Base& base : bases) {
    if (base.toSign) std::printf("would sign %s\n", base.path.c_str());
    std::printf("would list %s\n", IndexName(base.relative).c_str());
  }
  if (request.hasRelease) std::printf("would name release %s\n", ReleaseWords(request.release).c_str());
  std::printf("would write %s/%s: %zu bases, signed with key %s (dry run: nothing written)\n",
              request.folder.c_str(), kIndexFileName, bases.size(), keys.prefix.c_str());
}

// The release options, checked before any key is unlocked: --no-release
// excludes the others, --serial and --expires must read.
int ReadReleaseOptions(const ParsedArgs& parsed, IndexRequest* request) {
  if (parsed.Has("--no-release")) {
    for (const char* option : {"--strong-key", "--serial", "--expires"})
      if (parsed.Has(option))
        return UsageError("index", std::string("--no-release and ") + option +
                                       " exclude each other: DLLs with strong keys require the release");
    return kExitOk;
  }
  if (parsed.Has("--expires")) {
    std::string problem;
    if (!ExpiryFromArgument(parsed.Value("--expires"), std::time(nullptr), &request->release.expires,
                            &problem))
      return UsageError("index", problem);
  }
  const std::string wanted = parsed.Has("--serial") ? parsed.Value("--serial") : "auto";
  request->autoSerial = wanted == "auto";
  if (!request->autoSerial && !ParseReleaseSerial(wanted, &request->release.serial))
    return UsageError("index", "--serial takes auto or a number of 0 to 18446744073709551615 "
                               "without sign or leading zeros, not " + wanted);
  // A release is written whenever one is asked for or a strong key signs;
  // an index already in the folder that carries one adds itself below.
  request->hasRelease = parsed.Has("--serial") || parsed.Has("--expires") || parsed.Has("--strong-key");
  return kExitOk;
}

// The keys the index already in the folder may verify with, for its serial
// to count: the signing keys and every --old-key.
int OldKeys(const ParsedArgs& parsed, const IndexKeys& keys, OldIndexKeys* old) {
  old->legacy.push_back(keys.record);
  if (keys.strong) old->strong.push_back(keys.strong->record);
  if (parsed.Has("--old-key"))
    for (const std::string& path : parsed.options.at("--old-key")) {
      std::string record, problem, strongProblem;
      if (ReadPublicKeyFile(path, &record, &problem))
        old->legacy.push_back(record);
      else if (ReadStrongPublicKeyFile(path, &record, &strongProblem))
        old->strong.push_back(record);
      else
        return InputError("invalid public key " + path + ": " + problem);
    }
  // A strong release counts an old serial only under a strong signature.
  if (!keys.strong) old->strong.clear();
  return kExitOk;
}

// The identifiers of key records: a legacy record's as the verifier loads
// it, a strong record's from its fixed place.
std::string NamesOf(const std::vector<std::string>& records, bool strong) {
  std::string names;
  for (const std::string& record : records) {
    names += names.empty() ? "" : ", ";
    names += strong ? StrongRecordIdentifier(record)
                    : KeyRecordIdentifier(record).substr(0, kSignIdentifierSize);
  }
  return names;
}

// The serial the index names, against the index already in the folder:
// its serial counts only when it verifies with one of the keys.
int DecideSerial(const ParsedArgs& parsed, const IndexKeys& keys, IndexRequest* request) {
  if (parsed.Has("--no-release")) return kExitOk;
  const std::string indexPath = request->folder + "/" + kIndexFileName;
  OldIndexKeys oldKeys;
  if (int status = OldKeys(parsed, keys, &oldKeys)) return status;
  OldRelease old;
  std::string problem;
  const bool force = parsed.Has("--force");
  const bool automatic = request->autoSerial;
  // What cannot be read as a signed file carries no release to follow.
  const bool readable = ReadOldRelease(indexPath, oldKeys, &old, &problem);
  if (readable && old.exists && old.fields.read != ReleaseRead::Absent) request->hasRelease = true;
  if (!request->hasRelease) return kExitOk;
  if (!readable && (automatic || !force))
    return InputError("cannot read the serial of " + indexPath + ": " + problem +
                      (automatic ? "; give --serial N" : "; give --force to write the serial all the same"));
  if (old.exists && !old.verified) {
    const std::string names = oldKeys.strong.empty() ? "key " + NamesOf(oldKeys.legacy, false)
                                                     : "strong key " + NamesOf(oldKeys.strong, true);
    if (automatic)
      return InputError(indexPath + " does not verify with " + names +
                        ", so its serial cannot be counted on: give --serial N, above the serial hosts "
                        "have seen (or --old-key FILE.pub, the key that signed it)");
    Warn(indexPath + " does not verify with " + names + ": its serial is not compared with " +
         std::to_string(request->release.serial));
    return kExitOk;
  }
  if (old.fields.read == ReleaseRead::Malformed) {
    if (automatic || !force)
      return InputError(indexPath + " has a release section that does not read as a release; " +
                        (automatic ? "give --serial N" : "give --force to write the serial all the same"));
    old.fields.read = ReleaseRead::Absent;
  }
  const bool present = old.fields.read == ReleaseRead::Ok;
  const uint64_t oldSerial = present ? old.fields.release.serial : 0;
  const std::string wanted = std::to_string(request->release.serial);
  if (automatic) {
    if (present && oldSerial == UINT64_MAX)
      return InputError(indexPath + " names the largest serial; no later one exists");
    request->release.serial = present ? oldSerial + 1 : 1;
  } else if (present && request->release.serial < oldSerial && !force) {
    return InputError("--serial " + wanted + " is below the serial " + std::to_string(oldSerial) + " of " +
                      indexPath + ": a host that has seen that release refuses this one (give --force to "
                      "write it all the same)");
  } else if (present && request->release.serial > oldSerial &&
             request->release.serial - oldSerial > kMaxSerialJump && !force) {
    return InputError("--serial " + wanted + " lies more than 2^32 above the serial " +
                      std::to_string(oldSerial) + " of " + indexPath +
                      ": serials that leap leave few after them (give --force to write it all the same)");
  } else if (present && request->release.serial == oldSerial) {
    Warn("--serial " + wanted + " is the serial of " + indexPath +
         " already: a host cannot tell the two releases apart");
  }
  return kExitOk;
}

// The folder and the choices the command line makes.
int ReadRequest(const ParsedArgs& parsed, IndexRequest* request) {
  request->folder = parsed.operands[0];
  while (request->folder.size() > 1 && request->folder.back() == '/') request->folder.pop_back();
  request->signBases = parsed.Has("--sign-bases");
  request->followLinks = parsed.Has("--follow-links");
  request->dryRun = parsed.Has("--dry-run");
  request->allowEmpty = parsed.Has("--allow-empty");
  request->quiet = parsed.Has("--quiet");
  if (int status = kExitOk; !JobsCount("index", parsed, &request->jobs, &status)) return status;
  if (parsed.Has("--exclude")) request->excludes = parsed.options.at("--exclude");
  struct stat st;
  if (stat(request->folder.c_str(), &st) != 0)
    return InputError("cannot index " + request->folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return InputError("cannot index " + request->folder + ": not a folder");
  return kExitOk;
}

// Unlocks the key that signs the index and the strong key when one is given.
int LoadIndexKeys(const ParsedArgs& parsed, IndexKeys* keys) {
  if (int status = LoadSigningKey(parsed.Value("--key"), parsed.Value(kPassphraseFileOption),
                                  &keys->key, &keys->record))
    return status;
  keys->prefix = keys->key.identifier.substr(0, kSignIdentifierSize);
  return LoadStrongSigningKey(parsed, keys->key, &keys->strong);
}

}  // namespace

int RunIndex(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  IndexRequest request;
  if (int status = ReadRequest(parsed, &request)) return status;

  // The folder is listed before the key is unlocked, so that a refused
  // folder asks for no passphrase.
  std::vector<std::string> relatives;
  if (int status = CollectBases(request, &relatives)) return status;
  if (int status = ReadReleaseOptions(parsed, &request)) return status;
  if (int status = RefuseKeysInside(parsed, request, relatives)) return status;

  IndexKeys keys;
  if (int status = LoadIndexKeys(parsed, &keys)) return status;
  if (int status = DecideSerial(parsed, keys, &request)) return status;

  std::vector<Base> bases;
  long long totalBytes = 0;
  if (int status = InspectBases(request, keys, relatives, &bases, &totalBytes)) return status;
  WarnIfNoStrongKey(keys.strong);
  if (request.dryRun) {
    PrintDryRun(request, keys, bases);
    return kExitOk;
  }
  if (int status = SignBases(request, keys, &bases, totalBytes)) return status;
  std::string content;
  if (int status = IndexText(request, keys, bases, totalBytes, &content)) return status;
  return WriteIndex(request, keys, &bases, content);
}

const CommandSpec& IndexCommand() { return kCommand; }
