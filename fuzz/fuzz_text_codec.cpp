// The text codec: arbitrary text decodes within its capacity and encodes
// back to the same bytes; arbitrary bytes encode and decode back; the
// overlapping encoder agrees with the plain one.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "group_constants.h"
#include "text_codec.h"

namespace {

constexpr uint8_t kCanary = 0xA5;

int DecodedCapacity(int count) { return count / 4 * 3 + count % 4; }

bool InAlphabet(char c) { return std::memchr(kSignAlphabet, c, 64) != nullptr; }

void CheckDecodeOfText(const char* text, int count) {
  const int capacity = DecodedCapacity(count);
  std::vector<uint8_t> out(static_cast<size_t>(capacity) + 1, kCanary);
  const int decoded = SignDecodeText(text, count, out.data(), capacity);
  FUZZ_CHECK(decoded >= 0 && decoded <= count * 6 / 8);
  FUZZ_CHECK(out[static_cast<size_t>(capacity)] == kCanary);
  // The decoder stops at the first character outside the alphabet.
  int valid = 0;
  while (valid < count && InAlphabet(text[valid])) ++valid;
  FUZZ_CHECK(decoded == valid * 6 / 8);

  // One byte less room than the rule asks: nothing is written.
  if (capacity > 0) {
    std::vector<uint8_t> small(static_cast<size_t>(capacity), kCanary);
    FUZZ_CHECK(SignDecodeText(text, count, small.data(), capacity - 1) == 0);
    for (uint8_t b : small) FUZZ_CHECK(b == kCanary);
  }

  // Encoding the decoded bytes gives the valid text back, but for spare bits
  // of its last character; decoding that gives the same bytes.
  std::vector<char> again(SignEncodedSize(static_cast<uint32_t>(decoded)) + 1);
  const int encoded = SignEncodeText(out.data(), decoded, again.data(), static_cast<int>(again.size()));
  FUZZ_CHECK(encoded == static_cast<int>(SignEncodedSize(static_cast<uint32_t>(decoded))));
  FUZZ_CHECK(encoded <= valid);
  if (encoded > 1) FUZZ_CHECK(std::memcmp(again.data(), text, static_cast<size_t>(encoded - 1)) == 0);
  std::vector<uint8_t> back(static_cast<size_t>(decoded) + 1, kCanary);
  FUZZ_CHECK(SignDecodeText(again.data(), encoded, back.data(), decoded + 1) == decoded);
  FUZZ_CHECK(std::memcmp(back.data(), out.data(), static_cast<size_t>(decoded)) == 0);
}

void CheckEncodeOfBytes(const uint8_t* data, int count) {
  const int needed = static_cast<int>(SignEncodedSize(static_cast<uint32_t>(count)));
  FUZZ_CHECK(needed == count / 3 * 4 + (count % 3 == 0 ? 0 : count % 3 + 1));
  std::vector<char> text(static_cast<size_t>(needed) + 1, static_cast<char>(kCanary));
  FUZZ_CHECK(SignEncodeText(data, count, text.data(), needed) == needed);
  FUZZ_CHECK(static_cast<uint8_t>(text[static_cast<size_t>(needed)]) == kCanary);
  for (int i = 0; i < needed; ++i) {
    FUZZ_CHECK(InAlphabet(text[static_cast<size_t>(i)]));
  }
  if (needed > 0) {
    std::vector<char> small(static_cast<size_t>(needed), static_cast<char>(kCanary));
    FUZZ_CHECK(SignEncodeText(data, count, small.data(), needed - 1) == 0);
    for (char c : small) FUZZ_CHECK(static_cast<uint8_t>(c) == kCanary);
  }

  std::vector<uint8_t> back(static_cast<size_t>(count) + 1, kCanary);
  FUZZ_CHECK(SignDecodeText(text.data(), needed, back.data(), count + 1) == count);
  FUZZ_CHECK(std::memcmp(back.data(), data, static_cast<size_t>(count)) == 0);

  // In place: the bytes at the start of a buffer with room for their text,
  // and shifted by every small offset.
  for (int shift = 0; shift <= 3; ++shift) {
    std::vector<uint8_t> area(static_cast<size_t>(needed + shift) + 1, 0);
    std::memcpy(area.data(), data, static_cast<size_t>(count));
    char* output = reinterpret_cast<char*>(area.data() + shift);
    FUZZ_CHECK(SignEncodeTextInPlace(area.data(), count, output, needed) == needed);
    FUZZ_CHECK(std::memcmp(output, text.data(), static_cast<size_t>(needed)) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > 1u << 16) return 0;
  const int count = static_cast<int>(size);
  CheckDecodeOfText(reinterpret_cast<const char*>(input), count);
  CheckEncodeOfBytes(input, count);
  return 0;
}
