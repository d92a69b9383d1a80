// libFuzzer target for the publisher's tool's own parsers of files it may be
// handed: private key text of both forms, public key record files (either
// form), index names, --exclude patterns and the release arguments. Every parser reads the same input. Protected keys
// are parsed, not opened: the key derivation would cost what the file asks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "index_names.h"
#include "key_pair.h"
#include "public_key_file.h"
#include "secret_key.h"
#include "key_record.h"
#include "protected_key.h"
#include "release_fields.h"

namespace {

// An accepted key file has a valid identifier and reads back as written.
void CheckSecretKey(const std::string& input) {
  SecretKey key;
  std::string problem;
  if (!ParseSecretKey(input, &key, &problem)) {
    FUZZ_CHECK(!problem.empty());
    return;
  }
  FUZZ_CHECK(IsValidIdentifier(key.identifier));
  FUZZ_CHECK(LooksLikePrivateKey(input));
  SecretKey again;
  FUZZ_CHECK(ParseSecretKey(FormatSecretKey(key), &again, &problem));
  FUZZ_CHECK(again.identifier == key.identifier);
  FUZZ_CHECK(std::memcmp(again.secret, key.secret, kSecretBytes) == 0);
}

// A protected key file names a valid identifier, and either form of key
// file is taken for a private key.
void CheckProtectedKey(const std::string& input) {
  std::string identifier;
  std::string problem;
  const bool looksPrivate = LooksLikePrivateKey(input);
  if (!ProtectedKeyIdentifier(input, &identifier, &problem)) return;
  FUZZ_CHECK(IsSealableIdentifier(identifier));
  FUZZ_CHECK(looksPrivate);
}

// An accepted record is one the library loads, and a byte-form record is
// exactly as long as its length field says.
void CheckPublicKey(const std::string& input) {
  std::string problem;
  const bool bytesAccepted = CheckKeyRecordBytes(input, &problem);
  FUZZ_CHECK(bytesAccepted || !problem.empty());
  if (bytesAccepted) {
    int length = 0;
    FUZZ_CHECK(SignLoadKey(nullptr, reinterpret_cast<const uint8_t*>(input.data()), &length) == 0);
    FUZZ_CHECK(static_cast<size_t>(length) == input.size());
  }
  std::string record;
  problem.clear();
  if (!ParsePublicKeyRecord(input, &record, &problem)) {
    FUZZ_CHECK(!problem.empty());
    return;
  }
  FUZZ_CHECK(SignLoadKey(nullptr, reinterpret_cast<const uint8_t*>(record.data()), nullptr) == 0);
  IsDevelopmentKeyRecord(record);  // compares what the verifier loads: must not read past it
}

// An accepted name survives what the library does to a listed value: A to
// Z lowered, commas taken as field ends.
void CheckIndexName(const std::string& input) {
  if (!IndexNameProblem(input).empty()) return;
  // A name that any host could open fits a path from a drive's root.
  if (HostPathProblem(input).empty()) FUZZ_CHECK(input.size() + kShortestHostFolder <= kHostMaxPath);
  const std::string listed = IndexName(input);
  FUZZ_CHECK(listed.size() == input.size());
  for (char c : listed) {
    FUZZ_CHECK(c != '/' && c != ',' && c != '\0');
    FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
  }
}

// An accepted serial is the decimal form of its value; an accepted expiry is
// an instant of the section's form that reads back as itself.
void CheckReleaseArguments(const std::string& input) {
  uint64_t serial = 0;
  if (ParseReleaseSerial(input, &serial)) FUZZ_CHECK(std::to_string(serial) == input);
  const time_t now = 1798000000;  // a fixed moment: the verdict must not depend on the clock
  uint64_t expires = 0;
  std::string problem;
  if (!ExpiryFromArgument(input, now, &expires, &problem)) {
    FUZZ_CHECK(!problem.empty());
    return;
  }
  const std::string instant = FormatReleaseTime(expires);
  FUZZ_CHECK(instant.size() == 20 && instant[10] == 'T' && instant[19] == 'Z');
  uint64_t again = 0;
  FUZZ_CHECK(ExpiryFromArgument(instant, now, &again, &problem) && again == expires);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckSecretKey(input);
  CheckProtectedKey(input);
  CheckPublicKey(input);
  CheckIndexName(input);
  CheckReleaseArguments(input);
  // The input as an --exclude pattern and as the name it is matched against.
  MatchesExclude({input}, "sub/" + input, input);
  StrayNameReason(input);
  return 0;
}
