#include "file_verify.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "sign.h"

namespace {

constexpr int kChunkBytes = 65536;

struct FileReader {
  int fd;
  off_t offset;
};

// Fills the whole buffer unless the file ends, as the driver expects.
int ReadChunk(void* userData, void* buffer, int size) {
  auto* reader = static_cast<FileReader*>(userData);
  int got = 0;
  while (got < size) {
    ssize_t n = pread(reader->fd, static_cast<char*>(buffer) + got, static_cast<size_t>(size - got),
                      reader->offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<int>(n);
    reader->offset += n;
  }
  return got;
}

}  // namespace

int VerifyOpenFile(int fd, int useBuiltinKey, const uint8_t* const* keys, int keyCount,
                   int everyKey, int* contentLength) {
  std::vector<uint8_t> buffer(kChunkBytes);
  FileReader reader{fd, 0};
  return SignCheckStream(ReadChunk, &reader, buffer.data(), kChunkBytes, contentLength,
                         useBuiltinKey, keys, keyCount, everyKey);
}
