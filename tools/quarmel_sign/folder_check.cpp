#include "folder_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "ascii_case.h"
#include "builtin_keys.h"
#include "check_outcomes.h"
#include "file_descriptor.h"
#include "file_verify.h"
#include "iconv_code_page.h"
#include "index_file.h"
#include "index_format.h"
#include "index_text.h"
#include "listed_path.h"
#include "release_fields.h"
#include "sign.h"
#include "small_file.h"
#include "strong_signer.h"

namespace {

// The outcome by its row of the library's table: its word, and its trace
// line with the path as the row says.
void Fail(FolderCheckResult* result, CheckOutcome outcome, const std::string& path,
          const std::string& sentence) {
  const CheckOutcomeRow& row = CheckOutcomeOf(outcome);
  result->verdict = FolderVerdict::Failed;
  result->reason = row.word;
  result->failurePath = path;
  result->traceWords = row.trace;
  result->trace = row.trace;
  if (row.tracePath != TracePath::None) result->trace += " " + path;
  if (row.tracePath == TracePath::PathFound) result->trace += " (object exist)";
  result->sentence = sentence;
}

// The name in folder that the platform's open, which ignores ASCII case,
// would take for component: the exact one first.
std::string OnDiskName(const std::string& folder, const std::string& component) {
  struct stat st;
  if (lstat((folder + "/" + component).c_str(), &st) == 0) return component;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return component;
  std::string found = component;
  while (dirent* entry = readdir(dir)) {
    if (SameIgnoringAsciiCase(entry->d_name, component)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Where the platform's open of a File host name lands here: the opened
// components (listed_path.h) in UTF-8, each matched without regard to case.
std::string LocalPath(const std::string& folder, const std::string& hostName, const CodePage& codePage) {
  std::string at = folder;
  for (const std::string& part : OpenedComponents(hostName, codePage)) {
    const std::string local = Utf8OfCodePageText(codePage, part);
    at += "/" + (part == ".." ? part : OnDiskName(at, local));
  }
  return at;
}

const char* FaultText(EntryFault fault) {
  switch (fault) {
    case EntryFault::TooFewFields: return "it has fewer than three commas";
    case EntryFault::EmptyName: return "its name is empty";
    case EntryFault::SizeNotNumber: return "its size is not a number";
    case EntryFault::Cut: return "it is longer than a value the profile reader reads";
    case EntryFault::NameNotInCodePage: return "its name does not decode exactly in the code page";
    case EntryFault::None: break;
  }
  return "it does not read";
}

std::vector<const uint8_t*> Records(const std::vector<std::string>& records) {
  std::vector<const uint8_t*> out;
  for (const std::string& record : records) out.push_back(reinterpret_cast<const uint8_t*>(record.data()));
  return out;
}

// 0 when one of the strong keys verifies the file's triple in role (or no
// strong key is asked for), else the status of the last one tried.
int CheckStrong(int fd, SignRole role, const std::vector<std::string>& strong) {
  if (strong.empty()) return SignOk;
  StrongFileDigest digest;
  int status = ReadStrongDigest(fd, &digest);
  if (status != SignOk) return status;
  for (const std::string& record : strong) {
    status = VerifyStrongDigest(digest, record, role);
    if (status == SignOk) return SignOk;
  }
  return status;
}

// The base's verification with the keys and the text of its last line.
int VerifyBase(const std::string& path, int fd, const FolderCheckKeys& keys, std::string* text) {
  char tail[kSignLineTextSize] = {};
  int status = SignNoSignature;
  if (keys.builtin) status = SignReadFileSignature(path.c_str(), tail, {&kSignBuiltinKeys});
  if (status != SignOk && !keys.records.empty()) {
    const std::vector<const uint8_t*> records = Records(keys.records);
    status = VerifyOpenFile(fd, 0, records.data(), static_cast<int>(records.size()), 0, nullptr);
    if (status == SignOk) status = SignReadTail(dup(fd), tail);
  }
  if (status == SignOk) status = CheckStrong(fd, SignRoleBase, keys.strong);
  text->assign(tail, strnlen(tail, sizeof tail));
  return status;
}

// The index's release as the library takes it, before any base: its values
// well-formed, its expiry not passed by this system's clock, and present
// once strong keys are in force.
bool CheckRelease(const FolderCheckKeys& keys, const std::string& indexPath, FolderCheckResult* result) {
  const IndexRelease& release = result->release.release;
  // The publisher's check knows no host's stored serial: no minimum, so
  // nothing is stale.
  switch (JudgeRelease(result->release.read, release, FileTimeOf(std::time(nullptr)),
                       /*minimumSerial=*/0, /*releaseRequired=*/!keys.strong.empty())) {
    case ReleaseVerdict::Accepted:
    case ReleaseVerdict::Stale:
      return true;
    case ReleaseVerdict::Malformed:
      Fail(result, CheckOutcome::IndexRelease, indexPath, "The index's release section does not read as a release.");
      return false;
    case ReleaseVerdict::Missing:
      Fail(result, CheckOutcome::IndexReleaseMissing, indexPath,
           "The index names no release (serial), which a library with strong keys requires.");
      return false;
    case ReleaseVerdict::Expired:
      Fail(result, CheckOutcome::IndexExpired, indexPath,
           "The index expired at " + FormatReleaseTime(release.expires) + ".");
      return false;
  }
  return true;
}

// One entry, as the library's lock and check of a base; false when it fails.
bool CheckEntry(const std::string& folder, const FolderCheckKeys& keys, const CodePage& codePage,
                ListedBase* base, FolderCheckResult* result) {
  const std::string hostName = HostNameOf(base->name, codePage);
  base->hostName = Utf8OfCodePageText(codePage, hostName);
  base->finalName = Utf8OfCodePageText(codePage, FinalComponentOf(hostName, codePage));
  const std::string shown = folder + "/" + base->hostName;
  // The trace names the path the library joined, with this system's separators.
  std::string traced = shown;
  for (char& c : traced) c = c == '\\' ? '/' : c;
  switch (ListedPathKindOf(hostName, codePage)) {
    case ListedPathKind::Device:
      // A device is there in every folder: the library refuses it as found.
      base->path = shown;
      Fail(result, CheckOutcome::BaseLock, traced,
           "The listed name " + base->name + " names a device, which the library refuses to lock.");
      return false;
    case ListedPathKind::NoFile:
      base->path = shown;
      Fail(result, CheckOutcome::BaseMissing, traced,
           "The listed name " + base->name + " is one the library's open refuses.");
      return false;
    case ListedPathKind::File:
      break;
  }
  const std::string path = LocalPath(folder, hostName, codePage);
  base->path = path;
  struct stat st;
  const bool exists = lstat(path.c_str(), &st) == 0;
  const ScopedDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = file.Get();
  // No empty file is a signed base, offsets are 32-bit, and only a file locks.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
      (static_cast<uint64_t>(st.st_size) >> 32) != 0) {
    if (exists || fd >= 0) {
      Fail(result, CheckOutcome::BaseLock, traced,
           "The base " + base->path + " exists but cannot be locked (" +
               (fd < 0 ? std::string(std::strerror(errno))
                       : !S_ISREG(st.st_mode) ? "not a file"
                       : st.st_size == 0      ? "empty"
                                              : "4 GiB or more") + ").");
    } else {
      Fail(result, CheckOutcome::BaseMissing, traced,
           "The base " + base->path + " does not exist.");
    }
    return false;
  }
  if (base->size != static_cast<int64_t>(st.st_size)) {
    Fail(result, CheckOutcome::BaseSize, traced,
         "The base " + base->path + " is of " + std::to_string(st.st_size) +
             " bytes, the index lists " + std::to_string(base->size) + ".");
    return false;
  }
  std::string text;
  const int status = VerifyBase(path, fd, keys, &text);
  if (status != SignOk) {
    Fail(result, CheckOutcome::BaseSignature, traced,
         "The base " + base->path + " does not verify: " + VerifyStatusText(status) + ".");
    return false;
  }
  if (text != base->signText) {
    Fail(result, CheckOutcome::BaseText, traced,
         "The base " + base->path + " verifies, but its last signature line is not the one the index lists.");
    return false;
  }
  return true;
}

// The strong check of the index over the bytes the legacy check verified,
// handed to it as a file in memory: nothing is read from the folder again.
int CheckStrongBytes(const std::string& bytes, SignRole role, const std::vector<std::string>& strong) {
  if (strong.empty()) return SignOk;
  const ScopedDescriptor memory = MemoryFileOf(bytes);
  if (!memory.IsValid()) return SignCannotRead;
  return CheckStrong(memory.Get(), role, strong);
}

}  // namespace

FolderCheckResult CheckFolder(const std::string& folder, const FolderCheckKeys& keys,
                              const CodePage& codePage) {
  FolderCheckResult result;
  struct stat st;
  const bool found = stat(folder.c_str(), &st) == 0;
  if (!found || !S_ISDIR(st.st_mode)) {
    result.verdict = FolderVerdict::BadInput;
    result.problem = "cannot check " + folder + ": " + (found ? "not a folder" : std::strerror(errno));
    return result;
  }
  const std::string indexPath = folder + "/" + OnDiskName(folder, kIndexFileName);
  const ScopedDescriptor index(open(indexPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = index.Get();
  if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
    result.verdict = FolderVerdict::BadInput;
    result.problem = "cannot read " + indexPath + ": " + std::strerror(errno);
    return result;
  }
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    Fail(&result, fd < 0 ? CheckOutcome::IndexMissing : CheckOutcome::IndexLock, indexPath,
         fd < 0 ? "The folder has no index: " + indexPath + " does not exist."
                : "The index " + indexPath + " cannot be locked (" +
                      (S_ISREG(st.st_mode) ? "empty" : "not a file") + ").");
    return result;
  }
  // Refused before a byte of it is read, as the library does.
  if (!IndexSizeReadable(st.st_size)) {
    Fail(&result, CheckOutcome::IndexTooLarge, indexPath,
         "The index " + indexPath + " is " + IndexSizeWords(st.st_size) + ".");
    return result;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  if (!ReadExactlyAt(fd, &bytes[0], bytes.size(), 0)) {
    result.verdict = FolderVerdict::BadInput;
    result.problem = "cannot read " + indexPath + ": " + std::strerror(errno);
    return result;
  }
  int contentLength = 0;
  int status = SignNoSignature;
  if (keys.builtin)
    status = SignCheckBuffer(bytes.data(), static_cast<int>(bytes.size()), {&kSignBuiltinKeys},
                             &contentLength);
  if (status != SignOk && !keys.records.empty()) {
    const std::vector<const uint8_t*> records = Records(keys.records);
    status = SignCheckBuffer(
        bytes.data(), static_cast<int>(bytes.size()),
        SignOptions{nullptr, records.data(), static_cast<int>(records.size()), 0}, &contentLength);
  }
  if (status == SignOk) status = CheckStrongBytes(bytes, SignRoleIndex, keys.strong);
  if (status != SignOk) {
    Fail(&result, CheckOutcome::IndexSignature, indexPath,
         "The index " + indexPath + " does not verify: " + VerifyStatusText(status) + ".");
    return result;
  }
  IndexText text;
  if (DecodeIndexText(std::string_view(bytes.data(), static_cast<size_t>(contentLength)), codePage,
                      text) != IndexTextResult::Ok) {
    result.verdict = FolderVerdict::BadInput;
    result.problem = "the code page's conversion fails on plain ASCII";
    return result;
  }
  result.release.read = ReadIndexRelease(IndexTextView(text), result.release.release);
  if (!CheckRelease(keys, indexPath, &result)) return result;

  std::vector<BasesEntry> entries;
  int32_t badNumber = 0;
  EntryFault fault = EntryFault::None;
  const EntryListResult read = ReadListedEntries(text, codePage, entries, &badNumber, &fault);
  for (const BasesEntry& entry : entries)
    result.listed.push_back({entry.number, std::string(entry.name), std::string(entry.signText), entry.size, {}, {}, {}});
  if (read != EntryListResult::Ok) {
    Fail(&result, CheckOutcome::IndexEntry, indexPath,
         "Entry " + std::to_string(badNumber) + " of the index is no entry: " + FaultText(fault) + ".");
    return result;
  }
  for (ListedBase& base : result.listed) {
    if (!CheckEntry(folder, keys, codePage, &base, &result)) {
      // The library's record names the path it joined, not where it led.
      result.failurePath = folder + "/" + base.hostName;
      return result;
    }
    ++result.passed;
  }
  return result;
}

std::string LookupPath(const std::string& folder, const FolderCheckResult& result,
                       const std::string& name) {
  // The library hands out the first passed base, by number, whose path ends
  // in name without regard to letter case (here A to Z; the library also
  // folds the other letters of its ANSI code page).
  if (name.empty()) return std::string();
  for (size_t i = 0; i < result.passed; ++i) {
    const ListedBase& base = result.listed[i];
    if (SameIgnoringAsciiCase(base.finalName, name)) return folder + "/" + base.hostName;
  }
  return std::string();
}
