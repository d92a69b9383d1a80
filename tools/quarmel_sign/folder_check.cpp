#include "folder_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "file_descriptor.h"
#include "file_verify.h"
#include "index_format.h"
#include "release_fields.h"
#include "sign.h"
#include "small_file.h"
#include "base_names.h"
#include "strong_signer.h"
#include "failure_words.h"
#include "trace_words.h"

namespace {

constexpr char kLockFileFailed[] = QUARMEL_TRACE_LOCK_FILE_FAILED;
constexpr char kInvalidFileSize[] = QUARMEL_TRACE_INVALID_FILE_SIZE;
constexpr char kInvalidFileSign[] = QUARMEL_TRACE_INVALID_FILE_SIGN;
constexpr char kInvalidIndexSign[] = QUARMEL_TRACE_INVALID_INDEX_SIGN;
constexpr char kLockIndexFailed[] = QUARMEL_TRACE_LOCK_INDEX_FAILED;
constexpr char kIndexTooLarge[] = QUARMEL_TRACE_INDEX_TOO_LARGE;
constexpr char kIndexRelease[] = QUARMEL_TRACE_INDEX_RELEASE;
constexpr char kIndexReleaseMissing[] = QUARMEL_TRACE_INDEX_RELEASE_MISSING;
constexpr char kIndexExpired[] = QUARMEL_TRACE_INDEX_EXPIRED;

constexpr char kObjectExists[] = " (object exist)";

// The library's failure word for a trace's words, where they name one; the
// callers of Fail set the others (base-text, index-entry, index-lock).
const char* FailureWordOf(const char* words, const std::string& path) {
  const std::string text = words;
  const bool exists = path.size() >= sizeof kObjectExists - 1 &&
                      path.compare(path.size() - (sizeof kObjectExists - 1), std::string::npos,
                                   kObjectExists) == 0;
  if (text == kLockFileFailed) return exists ? QUARMEL_FAILURE_BASE_LOCK : QUARMEL_FAILURE_BASE_MISSING;
  if (text == kInvalidFileSize) return QUARMEL_FAILURE_BASE_SIZE;
  if (text == kInvalidFileSign) return QUARMEL_FAILURE_BASE_SIGNATURE;
  if (text == kInvalidIndexSign) return QUARMEL_FAILURE_INDEX_SIGNATURE;
  if (text == kLockIndexFailed) return QUARMEL_FAILURE_INDEX_MISSING;
  if (text == kIndexTooLarge) return QUARMEL_FAILURE_INDEX_TOO_LARGE;
  if (text == kIndexExpired) return QUARMEL_FAILURE_INDEX_EXPIRED;
  if (text == kIndexRelease || text == kIndexReleaseMissing) return QUARMEL_FAILURE_INDEX_RELEASE;
  return QUARMEL_FAILURE_INTERNAL;
}

void Fail(FolderCheckResult* result, const char* words, const std::string& path,
          const std::string& sentence) {
  result->verdict = FolderVerdict::Failed;
  result->traceWords = words;
  result->trace = path.empty() ? std::string(words) : std::string(words) + " " + path;
  result->sentence = sentence;
  result->reason = FailureWordOf(words, path);
  result->failurePath = path;
  if (result->reason == QUARMEL_FAILURE_BASE_LOCK)
    result->failurePath.resize(path.size() - (sizeof kObjectExists - 1));
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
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
    if (SameIgnoringAsciiCase(entry->d_name, component.c_str())) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The name as the library appends it to its folder: A to Z lowered, the
// first slash turned into a backslash, runs of backslashes (the one after
// the folder included) shrunk to one, blanks at the end dropped.
std::string HostName(const std::string& listed) {
  std::string name;
  for (char c : listed) name += LowerAscii(c);
  const size_t slash = name.find('/');
  if (slash != std::string::npos) name[slash] = '\\';
  std::string collapsed;
  for (char c : name) {
    if (c == '\\' && (collapsed.empty() || collapsed.back() == '\\')) continue;
    collapsed += c;
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

std::string FinalComponent(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Where the platform's open of folder + hostName lands here: components
// split at either separator, the blanks and dots Windows drops from their
// ends dropped, "." and ".." taken by their names, each matched without
// regard to case. False for a name the platform's open refuses.
bool LocalPath(const std::string& folder, const std::string& hostName, std::string* path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= hostName.size()) {
    size_t end = hostName.find_first_of("\\/", start);
    if (end == std::string::npos) end = hostName.size();
    std::string part = hostName.substr(start, end - start);
    start = end + 1;
    if (part != "." && part != "..")
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    for (unsigned char c : part)
      if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr) return false;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string at = folder;
  for (const std::string& part : parts) at += "/" + (part == ".." ? part : OnDiskName(at, part));
  *path = at;
  return true;
}

// The index text as the library reads it: text with a byte order mark
// comes to the profile rules in the ANSI code page. Beyond ASCII the code
// page decides, which this side does not know: such characters come as '?'.
std::string ProfileText(const std::string& content) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(content[i]); };
  if (content.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
    return content.substr(3);
  if (content.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    std::string text;
    for (size_t i = 2; i + 1 < content.size(); i += 2) {
      const unsigned unit = little ? (byte(i + 1) << 8 | byte(i)) : (byte(i) << 8 | byte(i + 1));
      if (unit == 0) break;
      text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
  }
  return content;
}

const char* FaultText(EntryFault fault) {
  switch (fault) {
    case EntryFault::TooFewFields: return "it has fewer than three commas";
    case EntryFault::EmptyName: return "its name is empty";
    case EntryFault::SizeNotNumber: return "its size is not a number";
    case EntryFault::Cut: return "it is longer than a value the profile reader reads";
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
  if (keys.builtin) status = SignReadFileSignature(path.c_str(), tail);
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
bool CheckRelease(const FolderCheckKeys& keys, FolderCheckResult* result) {
  const IndexRelease& release = result->release.release;
  // The publisher's check knows no host's stored serial: no minimum, so
  // nothing is stale.
  switch (JudgeRelease(result->release.read, release, FileTimeOf(std::time(nullptr)),
                       /*minimumSerial=*/0, /*releaseRequired=*/!keys.strong.empty())) {
    case ReleaseVerdict::Accepted:
    case ReleaseVerdict::Stale:
      return true;
    case ReleaseVerdict::Malformed:
      Fail(result, kIndexRelease, "", "The index's release section does not read as a release.");
      return false;
    case ReleaseVerdict::Missing:
      Fail(result, kIndexReleaseMissing, "",
           "The index names no release (serial), which a library with strong keys requires.");
      return false;
    case ReleaseVerdict::Expired:
      Fail(result, kIndexExpired, "",
           "The index expired at " + FormatReleaseTime(release.expires) + ".");
      return false;
  }
  return true;
}

// One entry, as the library's lock and check of a base; false when it fails.
bool CheckEntry(const std::string& folder, const FolderCheckKeys& keys, ListedBase* base,
                FolderCheckResult* result) {
  base->hostName = HostName(base->name);
  const std::string shown = folder + "/" + base->hostName;
  std::string path;
  // A device is there in every folder: the library finds it and refuses it.
  if (IsReservedDeviceName(FinalComponent(base->hostName))) {
    base->path = shown;
    Fail(result, kLockFileFailed, shown + " (object exist)",
         "The listed name " + base->name + " names a device, which the library refuses to lock.");
    return false;
  }
  const bool openable = LocalPath(folder, base->hostName, &path);
  base->path = openable ? path : shown;
  struct stat st;
  const bool exists = openable && lstat(path.c_str(), &st) == 0;
  const ScopedDescriptor file(openable ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
  const int fd = file.Get();
  // No empty file is a signed base, offsets are 32-bit, and only a file locks.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
      (static_cast<uint64_t>(st.st_size) >> 32) != 0) {
    if (exists || (openable && fd >= 0)) {
      Fail(result, kLockFileFailed, base->path + " (object exist)",
           "The base " + base->path + " exists but cannot be locked (" +
               (fd < 0 ? std::string(std::strerror(errno))
                       : !S_ISREG(st.st_mode) ? "not a file"
                       : st.st_size == 0      ? "empty"
                                              : "4 GiB or more") + ").");
    } else {
      Fail(result, kLockFileFailed, base->path,
           openable ? "The base " + base->path + " does not exist."
                    : "The listed name " + base->name + " is one the library's open refuses.");
    }
    return false;
  }
  if (base->size != static_cast<int64_t>(st.st_size)) {
    Fail(result, kInvalidFileSize, base->path,
         "The base " + base->path + " is of " + std::to_string(st.st_size) +
             " bytes, the index lists " + std::to_string(base->size) + ".");
    return false;
  }
  std::string text;
  const int status = VerifyBase(path, fd, keys, &text);
  if (status != SignOk) {
    Fail(result, kInvalidFileSign, base->path,
         "The base " + base->path + " does not verify: " + VerifyStatusText(status) + ".");
    return false;
  }
  if (text != base->signText) {
    Fail(result, kInvalidFileSign, base->path,
         "The base " + base->path + " verifies, but its last signature line is not the one the index lists.");
    result->reason = QUARMEL_FAILURE_BASE_TEXT;
    return false;
  }
  return true;
}

}  // namespace

FolderCheckResult CheckFolder(const std::string& folder, const FolderCheckKeys& keys) {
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
    Fail(&result, kLockIndexFailed, "",
         fd < 0 ? "The folder has no index: " + indexPath + " does not exist."
                : "The index " + indexPath + " cannot be locked (" +
                      (S_ISREG(st.st_mode) ? "empty" : "not a file") + ").");
    if (fd >= 0) result.reason = QUARMEL_FAILURE_INDEX_LOCK;
    return result;
  }
  // Refused before a byte of it is read, as the library does.
  if (static_cast<uint64_t>(st.st_size) > kMaxIndexBytes) {
    Fail(&result, kIndexTooLarge, "",
         "The index " + indexPath + " is of " + std::to_string(st.st_size) +
             " bytes, more than the " + std::to_string(kMaxIndexBytes) + " the library reads.");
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
    status = SignCheckBuffer(bytes.data(), static_cast<int>(bytes.size()), &contentLength, 1, nullptr, 0, 0);
  if (status != SignOk && !keys.records.empty()) {
    const std::vector<const uint8_t*> records = Records(keys.records);
    status = SignCheckBuffer(bytes.data(), static_cast<int>(bytes.size()), &contentLength, 0,
                             records.data(), static_cast<int>(records.size()), 0);
  }
  if (status == SignOk) status = CheckStrong(fd, SignRoleIndex, keys.strong);
  if (status != SignOk) {
    Fail(&result, kInvalidIndexSign, "",
         "The index " + indexPath + " does not verify: " + VerifyStatusText(status) + ".");
    return result;
  }
  const std::string text = ProfileText(bytes.substr(0, static_cast<size_t>(contentLength)));
  result.release.read = ReadIndexRelease(text, result.release.release);
  if (!CheckRelease(keys, &result)) return result;

  std::vector<BasesEntry> entries;
  int32_t badNumber = 0;
  EntryFault fault = EntryFault::None;
  const EntryListResult read = ReadBasesEntries(text, entries, &badNumber, &fault);
  for (const BasesEntry& entry : entries)
    result.listed.push_back({entry.number, std::string(entry.name), std::string(entry.signText), entry.size, {}, {}});
  if (read != EntryListResult::Ok) {
    Fail(&result, kInvalidIndexSign, "",
         "Entry " + std::to_string(badNumber) + " of the index is no entry: " + FaultText(fault) + ".");
    result.reason = QUARMEL_FAILURE_INDEX_ENTRY;
    return result;
  }
  for (ListedBase& base : result.listed) {
    if (!CheckEntry(folder, keys, &base, &result)) return result;
    ++result.passed;
  }
  return result;
}

std::string LookupPath(const std::string& folder, const FolderCheckResult& result,
                       const std::string& name) {
  // The library hands out the first passed base, by number, whose path ends
  // in name without regard to letter case (here A to Z; the library also
  // folds the letters of the host's ANSI code page, which names of the
  // publisher's index do not hold).
  if (name.empty()) return std::string();
  for (size_t i = 0; i < result.passed; ++i) {
    const ListedBase& base = result.listed[i];
    if (SameIgnoringAsciiCase(FinalComponent(base.hostName), name.c_str())) {
      return folder + "/" + base.hostName;
    }
  }
  return std::string();
}
