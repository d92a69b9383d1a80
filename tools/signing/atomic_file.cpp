#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  if (fd >= 0) close(fd);
  if (!path.empty()) unlink(path.c_str());
}

bool CreateTempBeside(const std::string& target, unsigned mode, TempFile* temp,
                      std::string* problem) {
  std::string pattern = target + kTempFileMarker + "XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    *problem = ErrorText("cannot create a temporary file");
    return false;
  }
  temp->fd = fd;
  temp->path = pattern;
  if (fchmod(fd, mode) != 0) {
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

bool CommitTemp(TempFile* temp, const std::string& target, std::string* problem) {
  if (fsync(temp->fd) != 0) {
    *problem = ErrorText("flush failed");
    return false;
  }
  int fd = temp->fd;
  temp->fd = -1;
  if (close(fd) != 0) {
    *problem = ErrorText("write failed");
    return false;
  }
  if (rename(temp->path.c_str(), target.c_str()) != 0) {
    *problem = ErrorText("cannot replace the file");
    return false;
  }
  temp->path.clear();
  int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);  // best effort: some file systems refuse to flush a folder
    close(dir);
  }
  return true;
}

bool WriteNewFile(const std::string& path, const std::string& bytes, unsigned mode,
                  std::string* problem) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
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
  if (close(fd) != 0 && ok) {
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
         WriteAll(temp.fd, bytes.data(), bytes.size(), problem) &&
         CommitTemp(&temp, path, problem);
}
