#include "file_snapshot.h"

#include <cerrno>
#include <cstring>

FileSnapshot SnapshotOf(const struct stat& st) {
  FileSnapshot snapshot;
  snapshot.device = st.st_dev;
  snapshot.inode = st.st_ino;
  snapshot.size = st.st_size;
  snapshot.modified = st.st_mtim;
  snapshot.changed = st.st_ctim;
  return snapshot;
}

bool SameSnapshot(const FileSnapshot& a, const FileSnapshot& b) {
  auto same = [](const struct timespec& x, const struct timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  };
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         same(a.modified, b.modified) && same(a.changed, b.changed);
}

bool StillUnchanged(int fd, const std::string& path, const FileSnapshot& was, std::string* problem) {
  struct stat open;
  struct stat named;
  if ((fd >= 0 && fstat(fd, &open) != 0) || stat(path.c_str(), &named) != 0) {
    *problem = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  if ((fd >= 0 && !SameSnapshot(SnapshotOf(open), was)) || !SameSnapshot(SnapshotOf(named), was)) {
    *problem = "changed while it was read (another program wrote to it or replaced it); nothing was "
               "replaced, sign it again once it is finished";
    return false;
  }
  return true;
}
