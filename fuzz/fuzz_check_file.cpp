// The file drivers, which read a file's tail and then stream its signed
// content, against the in-memory driver over the same bytes: the same
// verdict, and for a verified file the text of its last line. The data is
// written to a file of this process's own in a memory-backed folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtin_keys.h"
#include "fuzz_common.h"
#include "sign.h"
#include "sign_format.h"

namespace {

const std::string& FilePath() {
  static const std::string path = [] {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/quarmel-fuzz-" + std::to_string(getpid()) + ".dat";
  }();
  static const bool removedAtExit = std::atexit([] { std::remove(FilePath().c_str()); }) == 0;
  (void)removedAtExit;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const int everyKey = input[0] & 1;
  const uint8_t* data = input + 1;
  const int length = static_cast<int>(size - 1);
  FILE* file = std::fopen(FilePath().c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(data, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length));
  std::fclose(file);

  const int fromFile =
      SignCheckFile(FilePath().c_str(), SignOptions{&kSignBuiltinKeys, nullptr, 0, everyKey});
  const int inMemory =
      length > 0
          ? SignCheckBuffer(data, length, SignOptions{&kSignBuiltinKeys, nullptr, 0, everyKey})
          : SignBadArgument;
  FUZZ_CHECK(fromFile == inMemory);

  char text[kSignLineTextSize + 1] = {};
  const int read = SignReadFileSignature(FilePath().c_str(), text, {&kSignBuiltinKeys});
  // With the built-in key alone both policies give the same verdict.
  FUZZ_CHECK((read == SignOk) == (fromFile == SignOk));
  if (read == SignOk) {
    FUZZ_CHECK(std::memcmp(text, data + length - kSignTailFromEnd, kSignLineTextSize) == 0);
  }
  return 0;
}
