#include "atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string ErrorText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

TempFile::~TempFile() {
  if (!path.empty()) unlink(path.c_str());
}

namespace {

// Six characters of the alphabet that temporary names take, fresh each call.
std::string RandomNameSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    const unsigned seed = counter.fetch_add(1) * 2654435761u ^ static_cast<unsigned>(getpid());
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(seed >> (i * 5));
  }
  std::string suffix;
  for (uint8_t byte : bytes) suffix += kChars[byte % (sizeof kChars - 1)];
  return suffix;
}

// An unnamed file in the folder of target: made without taking the
// folder's lock for a new name, which many jobs writing into one folder
// would otherwise queue on. Invalid where the system has none (or no
// /proc to name it through later).
ScopedDescriptor OpenUnnamedBeside(const std::string& target) {
  static const bool canName = access("/proc/self/fd", X_OK) == 0;
  if (!canName) return ScopedDescriptor();
  return ScopedDescriptor(open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

// Gives the unnamed temporary its name beside its target.
bool NameTemp(TempFile* temp, std::string* problem) {
  const std::string self = "/proc/self/fd/" + std::to_string(temp->fd.Get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temp->unnamedBeside + kTempFileMarker + RandomNameSuffix();
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp->path = std::move(name);
      temp->unnamedBeside.clear();
      return true;
    }
    if (errno != EEXIST) break;
  }
  *problem = ErrorText("cannot create a temporary file");
  return false;
}

}  // namespace

bool CreateTempBeside(const std::string& target, unsigned mode, TempFile* temp,
                      std::string* problem) {
  temp->fd = OpenUnnamedBeside(target);
  if (temp->fd.IsValid()) {
    temp->unnamedBeside = target;
  } else {
    std::string pattern = target + kTempFileMarker + "XXXXXX";
    temp->fd = ScopedDescriptor(mkstemp(pattern.data()));
    if (!temp->fd.IsValid()) {
      *problem = ErrorText("cannot create a temporary file");
      return false;
    }
    temp->path = pattern;
  }
  if (fchmod(temp->fd.Get(), mode) != 0) {
    *problem = ErrorText("cannot set the mode of a temporary file");
    return false;
  }
  return true;
}

bool WriteAll(int fd, const void* bytes, size_t length, std::string* problem) {
  const char* p = static_cast<const char*>(bytes);
  while (length > 0) {
    ssize_t n = write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *problem = ErrorText("write failed");
      return false;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void StartWriteback(const TempFile& temp) {
  if (temp.fd.IsValid()) sync_file_range(temp.fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool SyncTemp(TempFile* temp, std::string* problem) {
  if (temp->fd.IsValid() && fsync(temp->fd.Get()) != 0) {
    *problem = ErrorText("flush failed");
    return false;
  }
  return true;
}

bool NameAndCloseTemp(TempFile* temp, std::string* problem) {
  if (!temp->fd.IsValid()) return true;
  if (!temp->unnamedBeside.empty() && !NameTemp(temp, problem)) return false;
  if (!temp->fd.Release()) {
    *problem = ErrorText("write failed");
    return false;
  }
  return true;
}

bool FlushTemp(TempFile* temp, std::string* problem) {
  return SyncTemp(temp, problem) && NameAndCloseTemp(temp, problem);
}

namespace {

void FlushFolderOf(const std::string& target) {
  const ScopedDescriptor dir(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.IsValid()) fsync(dir.Get());  // best effort: some file systems refuse to flush a folder
}

}  // namespace

void FlushFoldersOf(const std::vector<std::string>& targets) {
  std::set<std::string> folders;
  for (const std::string& target : targets)
    if (folders.insert(FolderOf(target)).second) FlushFolderOf(target);
}

bool CommitTemp(TempFile* temp, const std::string& target, std::string* problem) {
  if (!FlushTemp(temp, problem)) return false;
  if (rename(temp->path.c_str(), target.c_str()) != 0) {
    *problem = ErrorText("cannot replace the file");
    return false;
  }
  temp->path.clear();
  FlushFolderOf(target);
  return true;
}

bool WriteNewFile(const std::string& path, const std::string& bytes, unsigned mode,
                  std::string* problem) {
  ScopedDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  const int fd = file.Get();
  if (!file.IsValid()) {
    *problem = errno == EEXIST ? std::string("file exists (use --force to replace it)")
                               : ErrorText("cannot create the file");
    return false;
  }
  bool ok = true;
  if (fchmod(fd, mode) != 0) {
    *problem = ErrorText("cannot set the file mode");
    ok = false;
  }
  ok = ok && WriteAll(fd, bytes.data(), bytes.size(), problem);
  if (ok && fsync(fd) != 0) {
    *problem = ErrorText("flush failed");
    ok = false;
  }
  if (!file.Release() && ok) {
    *problem = ErrorText("write failed");
    ok = false;
  }
  if (!ok) unlink(path.c_str());
  return ok;
}

bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode,
                 std::string* problem) {
  TempFile temp;
  return CreateTempBeside(path, mode, &temp, problem) &&
         WriteAll(temp.fd.Get(), bytes.data(), bytes.size(), problem) &&
         CommitTemp(&temp, path, problem);
}

std::string OldFileName(const std::string& target) { return target + ".old"; }

bool AddToGroup(FileGroup* group, const std::string& target, const std::string& bytes,
                unsigned mode, bool keepOld, std::string* problem) {
  auto member = std::make_unique<FileGroupMember>();
  member->target = target;
  member->keepOld = keepOld;
  if (!CreateTempBeside(target, mode, &member->temp, problem) ||
      !WriteAll(member->temp.fd.Get(), bytes.data(), bytes.size(), problem) ||
      !FlushTemp(&member->temp, problem))
    return false;
  group->members.push_back(std::move(member));
  return true;
}

namespace {

// A second name for the old file at target, under which it survives the
// rename and can be put back.
bool LinkBackup(FileGroupMember* member, std::string* problem) {
  if (member->keepOld) {
    const std::string old = OldFileName(member->target);
    if (link(member->target.c_str(), old.c_str()) != 0) {
      *problem = errno == EEXIST ? old + " exists (move it away first)"
                                 : ErrorText(("cannot keep the old file as " + old).c_str());
      return false;
    }
    member->backup = old;
    return true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = member->target + kTempFileMarker + "old-" + RandomNameSuffix();
    if (link(member->target.c_str(), name.c_str()) == 0) {
      member->backup = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  *problem = ErrorText(("cannot keep the old " + member->target + " while replacing it").c_str());
  return false;
}

// Removals in one folder queue on its lock: a few jobs overlap what each
// removal does outside it, more only spin on it.
constexpr unsigned kRemovalJobs = 3;

void DropBackups(FileGroup* group, bool keptOnesToo) {
  RunInOrder(
      group->members.size(), std::min(group->jobs, kRemovalJobs),
      [&](size_t i) {
        FileGroupMember& member = *group->members[i];
        if (!member.backup.empty() && (keptOnesToo || !member.keepOld)) {
          unlink(member.backup.c_str());
          member.backup.clear();
        }
      },
      [](size_t) { return true; });
}

// Puts back the old files of the members already replaced, newest first.
// An old file that cannot be put back keeps its second name, which is
// returned for the message, never removed.
std::string RollBack(FileGroup* group) {
  std::string stranded;
  for (auto it = group->members.rbegin(); it != group->members.rend(); ++it) {
    FileGroupMember& member = **it;
    if (!member.replaced) continue;
    if (!member.backup.empty()) {
      if (rename(member.backup.c_str(), member.target.c_str()) == 0) {
        member.backup.clear();
      } else {
        stranded += "; the old " + member.target + " is kept as " + member.backup;
        member.keepOld = true;  // so that it is not dropped below
      }
    } else {
      unlink(member.target.c_str());
    }
    member.replaced = false;
  }
  for (auto& member : group->members)
    if (!member->backup.empty() && stranded.find(member->backup) == std::string::npos) {
      unlink(member->backup.c_str());
      member->backup.clear();
    }
  return stranded;
}

}  // namespace

bool CommitGroup(FileGroup* group, std::string* problem) {
  // One file needs no second name to stay whole: its rename alone is atomic.
  const bool alone = group->members.size() == 1;
  std::vector<std::string> problems(group->members.size());
  bool ready = true;
  RunInOrder(
      group->members.size(), group->jobs,
      [&](size_t i) {
        FileGroupMember* member = group->members[i].get();
        if (member->checkSource && !StillUnchanged(-1, member->target, member->source, &problems[i])) {
          problems[i] = member->target + ": " + problems[i];
          return;
        }
        struct stat st;
        if ((!alone || member->keepOld) && lstat(member->target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          if (member->keepOld)
            LinkBackup(member, &problems[i]);
          else
            member->exchange = true;
        }
      },
      [&](size_t i) {
        if (problems[i].empty()) return true;
        *problem = problems[i];
        ready = false;
        return false;
      });
  if (!ready) {
    DropBackups(group, true);
    return false;
  }
  // Puts back what was replaced and says so after the problem.
  auto rollBack = [&] {
    const std::string stranded = RollBack(group);
    *problem += stranded.empty() ? "; every file of this run was left as it was" : stranded;
    return false;
  };
  for (auto& member : group->members) {
    // Exchanging the two names keeps the old file under the temporary's in
    // the same step; where the system cannot, it gets a second name first.
    if (member->exchange) {
      if (renameat2(AT_FDCWD, member->temp.path.c_str(), AT_FDCWD, member->target.c_str(), RENAME_EXCHANGE) == 0) {
        member->backup = std::move(member->temp.path);
        member->temp.path.clear();
        member->replaced = true;
        continue;
      }
      const bool unavailable = errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
      if (unavailable && !LinkBackup(member.get(), problem)) return rollBack();
    }
    if (rename(member->temp.path.c_str(), member->target.c_str()) != 0) {
      *problem = ErrorText(("cannot replace " + member->target).c_str());
      return rollBack();
    }
    member->temp.path.clear();
    member->replaced = true;
  }
  DropBackups(group, false);
  if (group->flushFolders) {
    std::vector<std::string> targets;
    for (auto& member : group->members) targets.push_back(member->target);
    FlushFoldersOf(targets);
  }
  return true;
}
