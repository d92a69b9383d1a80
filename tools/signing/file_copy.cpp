#include "file_copy.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "atomic_file.h"

namespace {

CopyMethod gBestMethod = CopyMethod::SharedBlocks;

// Errors that say the method does not apply to these files (another file
// system, one without shared blocks, an old kernel), not that a read failed.
bool MethodUnavailable(int error) {
  return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL ||
         error == ENOSYS || error == EBADF || error == ETXTBSY || error == EPERM;
}

// The whole prefix as shared blocks: the file systems take a range that is
// not block-aligned only when it runs to the end of in.
bool ShareBlocks(int in, int out, int64_t length) {
  struct stat st;
  if (fstat(in, &st) != 0 || st.st_size != length) return false;
  struct file_clone_range range = {};
  range.src_fd = in;
  range.src_length = static_cast<uint64_t>(length);
  return ioctl(out, FICLONERANGE, &range) == 0;
}

enum class KernelCopied { Done, Unavailable, Failed };

// How much one kernel copy takes on when a reader follows the copy: small
// enough that it starts soon, large enough that the calls cost nothing.
constexpr int64_t kFollowedPiece = 8 << 20;

// copy_file_range from where in's copy stands; *copied grows with every byte.
KernelCopied CopyInKernel(int in, int out, int64_t length, int64_t* copied, const CopyProgress& progress) {
  while (*copied < length) {
    loff_t from = *copied;
    loff_t to = *copied;
    const int64_t piece = progress ? std::min(length - *copied, kFollowedPiece) : length - *copied;
    const ssize_t n = copy_file_range(in, &from, out, &to, static_cast<size_t>(piece), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return *copied == 0 && MethodUnavailable(errno) ? KernelCopied::Unavailable : KernelCopied::Failed;
    if (n == 0) {
      errno = 0;  // in ended before length
      return KernelCopied::Failed;
    }
    *copied += n;
    if (progress) progress(*copied);
  }
  return KernelCopied::Done;
}

// errno 0: in ended before length.
PiecesRead Failure(const char* what, std::string* problem) {
  if (errno == 0) return PiecesRead::ReadFailed;
  *problem = std::string(what) + ": " + std::strerror(errno);
  return PiecesRead::Stopped;
}

}  // namespace

void SetBestCopyMethod(CopyMethod method) { gBestMethod = method; }

PiecesRead CopyFilePrefix(int in, int out, int64_t length, std::string* problem, const CopyProgress& progress) {
  bool copied = length == 0 || (gBestMethod == CopyMethod::SharedBlocks && ShareBlocks(in, out, length));
  if (copied && progress) progress(length);
  if (!copied && gBestMethod != CopyMethod::ReadWrite) {
    int64_t done = 0;
    const KernelCopied result = CopyInKernel(in, out, length, &done, progress);
    if (result == KernelCopied::Failed) return Failure("write failed", problem);
    copied = result == KernelCopied::Done;
  }
  if (!copied) {
    int64_t written = 0;
    const PiecesRead read = ReadPrefixInPieces(in, length, [&](const uint8_t* piece, size_t size) {
      if (!WriteAll(out, piece, size, problem)) return false;
      written += static_cast<int64_t>(size);
      if (progress) progress(written);
      return true;
    });
    if (read == PiecesRead::ReadFailed) return Failure("cannot read", problem);
    if (read != PiecesRead::Done) return read;
  }
  if (lseek(out, static_cast<off_t>(length), SEEK_SET) != static_cast<off_t>(length))
    return Failure("write failed", problem);
  return PiecesRead::Done;
}
