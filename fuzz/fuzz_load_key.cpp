// Key records in both forms. The first input byte picks the form; the rest is
// the record (byte form, held in exactly as many bytes as its length field
// claims, so that any read past the record is caught) or the text after the
// tag. A record and its other form must load alike: same code, same length,
// same key.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "key_record.h"
#include "text_codec.h"
#include "verify_state.h"

namespace {

struct Loaded {
  int code;
  int length;
  VerifyState state;
};

Loaded Load(const uint8_t* record) {
  Loaded out;
  out.length = -1;
  std::memset(&out.state, 0, sizeof out.state);
  out.code = SignLoadKey(&out.state, record, &out.length);
  FUZZ_CHECK(out.code == 0 || out.code == -1002 || out.code == -1004);
  if (out.code == 0) FUZZ_CHECK(out.length >= kKeyMinLength && out.length <= kKeyMaxLength);

  // Checking without a state gives the same verdict and touches nothing else.
  int length = -1;
  FUZZ_CHECK(SignLoadKey(nullptr, record, &length) == out.code);
  FUZZ_CHECK(length == out.length);
  return out;
}

void CheckSame(const Loaded& a, const Loaded& b) {
  FUZZ_CHECK(a.code == b.code);
  FUZZ_CHECK(a.length == b.length);
  if (a.code == 0) FUZZ_CHECK(std::memcmp(&a.state, &b.state, sizeof a.state) == 0);
}

std::vector<uint8_t> TextRecord(const char* tag, const uint8_t* bytes, int count) {
  std::vector<uint8_t> text(kKeyTagSize + SignEncodedSize(static_cast<uint32_t>(count)) + 1, 0);
  std::memcpy(text.data(), tag, kKeyTagSize);
  const int written = SignEncodeText(bytes, count, reinterpret_cast<char*>(text.data() + kKeyTagSize),
                                     static_cast<int>(text.size()) - kKeyTagSize);
  FUZZ_CHECK(written == static_cast<int>(text.size()) - kKeyTagSize - 1);
  return text;
}

void FuzzByteForm(const uint8_t* data, size_t size) {
  if (size < 6) return;
  // Tags belong to the text form.
  if (std::memcmp(data, "0001", 4) == 0 || std::memcmp(data, "0002", 4) == 0) return;
  const size_t claimed = static_cast<size_t>(data[4] | data[5] << 8);
  std::vector<uint8_t> record(claimed < 6 ? 6 : claimed, 0);
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  const Loaded bytes = Load(record.data());

  // Beyond 400 bytes both forms are refused for their length alike; encoding
  // all of a huge record would only slow the search down.
  const int encoded = record.size() > 400 ? 400 : static_cast<int>(record.size());
  const std::vector<uint8_t> text = TextRecord("0002", record.data(), encoded);
  CheckSame(bytes, Load(text.data()));
}

void FuzzTextForm(const uint8_t* data, size_t size) {
  std::vector<uint8_t> record(kKeyTagSize + size + 1, 0);
  std::memcpy(record.data(), "0001", kKeyTagSize);
  std::memcpy(record.data() + kKeyTagSize, data, size);
  const Loaded text = Load(record.data());

  // The bytes the text supplies, as a byte-form record of its length field.
  const char* chars = reinterpret_cast<const char*>(record.data() + kKeyTagSize);
  const int count = static_cast<int>(strnlen(chars, size));
  if (count > kKeyMaxTextChars) {
    FUZZ_CHECK(text.code == -1002);
    return;
  }
  uint8_t decoded[kKeyMaxLength] = {};
  const int supplied = SignDecodeText(chars, count, decoded, kKeyMaxLength);
  if (supplied < 6) {
    FUZZ_CHECK(text.code == -1002);
    return;
  }
  const int claimed = decoded[4] | decoded[5] << 8;
  if (claimed > supplied) {
    FUZZ_CHECK(text.code == -1002);
    return;
  }
  std::vector<uint8_t> bytes(decoded, decoded + (claimed < 6 ? 6 : claimed));
  if (std::memcmp(bytes.data(), "0001", 4) == 0 || std::memcmp(bytes.data(), "0002", 4) == 0) return;
  CheckSame(text, Load(bytes.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1 || size > 4096) return 0;
  if (input[0] & 1) {
    FuzzTextForm(input + 1, size - 1);
  } else {
    FuzzByteForm(input + 1, size - 1);
  }
  return 0;
}
