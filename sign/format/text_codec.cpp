#include "text_codec.h"

#include <cstring>

#include "group_constants.h"

namespace {

struct DecodeTable {
  uint8_t value[256];
};

DecodeTable BuildDecodeTable() {
  DecodeTable table;
  std::memset(table.value, 0xFF, sizeof table.value);
  for (int i = 0; i < 64; ++i) {
    table.value[static_cast<uint8_t>(kSignAlphabet[i])] = static_cast<uint8_t>(i);
  }
  return table;
}

const DecodeTable& Table() {
  static const DecodeTable table = BuildDecodeTable();
  return table;
}

// Encoding 12 bytes gives exactly 16 characters, so groups of 12 encode on their own.
constexpr int kGroupBytes = 12;
constexpr int kGroupChars = 16;

void EncodeBits(const uint8_t* data, uint32_t count, char* output) {
  uint32_t accumulator = 0;
  int bits = 0;
  uint32_t next = 0;
  char* out = output;
  while (next < count || bits > 0) {
    if (bits < 6 && next < count) {
      accumulator |= static_cast<uint32_t>(data[next++]) << bits;
      bits += 8;
    }
    *out++ = kSignAlphabet[accumulator & 0x3F];
    accumulator >>= 6;
    bits -= 6;
  }
}

bool EncodeArgumentsFit(const uint8_t* data, int count, const char* output, int capacity) {
  if (data == nullptr || output == nullptr || count < 0 || capacity < 0) return false;
  return static_cast<uint32_t>(capacity) >= SignEncodedSize(static_cast<uint32_t>(count));
}

}  // namespace

uint32_t SignEncodedSize(uint32_t count) {
  static const uint32_t kTail[3] = {0, 2, 3};
  return count / 3 * 4 + kTail[count % 3];
}

int SignDecodeText(const char* text, int count, uint8_t* output, int capacity) {
  if (text == nullptr || output == nullptr || count < 0 || capacity < 0) return 0;
  const uint32_t n = static_cast<uint32_t>(count);
  if (static_cast<uint32_t>(capacity) < n / 4 * 3 + n % 4) return 0;
  const DecodeTable& table = Table();
  uint32_t accumulator = 0;
  int bits = 0;
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t value = table.value[static_cast<uint8_t>(text[i])];
    if (value == 0xFF) break;
    accumulator |= static_cast<uint32_t>(value) << bits;
    bits += 6;
    if (bits >= 8) {
      output[written++] = static_cast<uint8_t>(accumulator);
      accumulator >>= 8;
      bits -= 8;
    }
  }
  return written;
}

int SignEncodeText(const uint8_t* data, int count, char* output, int capacity) {
  if (!EncodeArgumentsFit(data, count, output, capacity)) return 0;
  if (static_cast<const void*>(data) == static_cast<const void*>(output)) return 0;
  EncodeBits(data, static_cast<uint32_t>(count), output);
  return static_cast<int>(SignEncodedSize(static_cast<uint32_t>(count)));
}

int SignEncodeTextInPlace(const uint8_t* data, int count, char* output, int capacity) {
  if (!EncodeArgumentsFit(data, count, output, capacity) || count == 0) return 0;
  const uintptr_t in = reinterpret_cast<uintptr_t>(data);
  const uintptr_t out = reinterpret_cast<uintptr_t>(output);
  const uint32_t chars = SignEncodedSize(static_cast<uint32_t>(count));
  const bool overlap = out < in + static_cast<uint32_t>(count) && in < out + chars;
  if (!overlap) {
    EncodeBits(data, static_cast<uint32_t>(count), output);
    return static_cast<int>(chars);
  }
  if (out < in) return 0;
  // From the end: each group's text starts no earlier than its own input, so
  // no group overwrites input that an earlier group has yet to read.
  const int groups = count / kGroupBytes;
  const int rest = count % kGroupBytes;
  uint8_t work[kGroupBytes];
  if (rest > 0) {
    std::memcpy(work, data + groups * kGroupBytes, static_cast<size_t>(rest));
    EncodeBits(work, static_cast<uint32_t>(rest), output + groups * kGroupChars);
  }
  for (int g = groups - 1; g >= 0; --g) {
    std::memcpy(work, data + g * kGroupBytes, kGroupBytes);
    EncodeBits(work, kGroupBytes, output + g * kGroupChars);
  }
  return static_cast<int>(chars);
}
