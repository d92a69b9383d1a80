#include "file_verify.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "builtin_keys.h"
#include "file_descriptor.h"
#include "sign.h"
#include "small_file.h"

namespace {

constexpr int kChunkBytes = 65536;
constexpr int kFollowingChunkBytes = 1 << 20;

struct FileReader {
  int fd;
  int64_t offset;
  int error;
  const std::function<bool(int64_t end)>* readable;  // null: the file is complete
};

// Fills the whole buffer unless the file ends, as the driver expects.
int ReadChunk(void* userData, void* buffer, int size) {
  auto* reader = static_cast<FileReader*>(userData);
  if (reader->readable != nullptr && !(*reader->readable)(reader->offset + size)) return -1;
  const int64_t got = ReadFileAt(reader->fd, buffer, static_cast<size_t>(size), reader->offset);
  if (got < 0) {
    reader->error = errno;
    return -1;
  }
  reader->offset += got;
  return static_cast<int>(got);
}

}  // namespace

int VerifyOpenFile(int fd, int useBuiltinKey, const uint8_t* const* keys, int keyCount,
                   int everyKey, int* contentLength, int* readError) {
  std::vector<uint8_t> buffer(kChunkBytes);
  FileReader reader{fd, 0, 0, nullptr};
  int status = SignCheckStream(
      ReadChunk, &reader, buffer.data(), kChunkBytes,
      SignOptions{useBuiltinKey ? &kSignBuiltinKeys : nullptr, keys, keyCount, everyKey},
      contentLength);
  if (readError != nullptr) *readError = reader.error;
  return status;
}

int VerifyFileAsWritten(int fd, const uint8_t* const* keys, int keyCount, int* contentLength,
                        const std::function<bool(int64_t end)>& readable) {
  std::vector<uint8_t> buffer(kFollowingChunkBytes);
  FileReader reader{fd, 0, 0, &readable};
  return SignCheckStream(ReadChunk, &reader, buffer.data(), kFollowingChunkBytes,
                         SignOptions{nullptr, keys, keyCount, 1}, contentLength);
}

int VerifyPathWith(const std::string& path, const std::function<int(int fd)>& check) {
  const ScopedDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsValid()) return SignOpenStatus(errno);
  return check(file.Get());
}

const char* VerifyStatusText(int status) {
  switch (status) {
    case SignOk: return "verified";
    case SignOpenFailed: return "cannot open the file";
    case SignBadSignature: return "signature does not verify";
    case SignBadKey: return "a key record is malformed";
    case SignNoMemory: return "out of memory";
    case SignKeyVersion: return "a key record's version is above 1";
    case SignBadArgument: return "bad argument";
    case SignCannotRead: return "cannot read the file";
    case SignNotFound: return "no such file";
    case SignTailFailed: return "cannot read the last signature line";
    case SignNoSignature: return "not signed: no signature line names the key";
    case SignStreamError: return "read error";
    case SignBufferTooSmall: return "buffer too small";
    default: return "unknown status";
  }
}
