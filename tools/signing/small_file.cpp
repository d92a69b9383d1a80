#include "small_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string FileKindProblem(unsigned mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (!S_ISREG(mode)) return "not a regular file";
  return std::string();
}

ScopedDescriptor OpenRegularFile(const std::string& path, struct stat* st, std::string* problem) {
  ScopedDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.IsValid()) {
    *problem = std::string("cannot open: ") + std::strerror(errno);
    return file;
  }
  if (fstat(file.Get(), st) != 0) {
    *problem = std::string("cannot read: ") + std::strerror(errno);
    return ScopedDescriptor();
  }
  *problem = FileKindProblem(st->st_mode);
  if (!problem->empty()) return ScopedDescriptor();
  // Reads of a regular file never block; the flag is dropped all the same so
  // that it cannot surprise a later reader of the descriptor.
  const int flags = fcntl(file.Get(), F_GETFL);
  if (flags >= 0) fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string* bytes, unsigned* mode,
                   std::string* problem) {
  struct stat st;
  const ScopedDescriptor file(OpenRegularFile(path, &st, problem));
  if (!file.IsValid()) return false;
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    *problem = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  if (mode != nullptr) *mode = st.st_mode;
  bytes->assign(static_cast<size_t>(st.st_size), '\0');
  if (!bytes->empty() && !ReadExactlyAt(file.Get(), &(*bytes)[0], bytes->size(), 0)) {
    *problem = errno == 0 ? "cannot read: the file shrank while it was read"
                          : std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int64_t ReadFileAt(int fd, void* buffer, size_t length, int64_t offset) {
  size_t got = 0;
  while (got < length) {
    const ssize_t n = pread(fd, static_cast<char*>(buffer) + got, length - got,
                            static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

bool ReadExactlyAt(int fd, void* buffer, size_t length, int64_t offset) {
  const int64_t got = ReadFileAt(fd, buffer, length, offset);
  if (got >= 0 && static_cast<size_t>(got) != length) errno = 0;
  return got >= 0 && static_cast<size_t>(got) == length;
}

ScopedDescriptor MemoryFileOf(const std::string& bytes) {
  ScopedDescriptor memory(memfd_create("quarmel-bytes", MFD_CLOEXEC));
  if (!memory.IsValid()) return memory;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(memory.Get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return ScopedDescriptor();
    }
    written += static_cast<size_t>(n);
  }
  return memory;
}

