// libFuzzer target for the tool's own parsers of files a publisher may be
// handed: private key text, public key records (byte form) and index names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "index_names.h"
#include "public_key_file.h"
#include "secret_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  SecretKey key;
  std::string problem;
  if (ParseSecretKey(input, &key, &problem) && !IsValidIdentifier(key.identifier)) __builtin_trap();
  CheckKeyRecordBytes(input, &problem);
  IndexNameProblem(input);
  return 0;
}
