// The in-memory and the streaming driver over the same data: the same
// verdict and the same content length, with the keys, the policy and the
// stream's buffer size taken from the input. Two known differences are left
// out of the comparison: the buffer scan never takes a line that starts at
// the first byte, and the drivers try lines that name the same key in
// opposite orders.
#include <cstring>
#include <vector>

#include "builtin_keys.h"
#include "fuzz_common.h"
#include "fuzz_key_set.h"
#include "key_record.h"
#include "sign.h"
#include "sign_format.h"
#include "text_codec.h"

namespace {

struct Source {
  const uint8_t* data;
  int length;
  int offset;
};

// Delivers what is asked for, or the rest when less is left.
int ReadSource(void* user, void* buffer, int size) {
  Source* source = static_cast<Source*>(user);
  int n = source->length - source->offset;
  if (n > size) n = size;
  std::memcpy(buffer, source->data + source->offset, static_cast<size_t>(n));
  source->offset += n;
  return n;
}

// Lines at the end of the data, counted back as far as they go (offset 0 included).
int TrailingLines(const uint8_t* data, int length) {
  int lines = 0;
  for (int start = length - kSignLineSize; start >= 0 && SignIsLineAt(data + start);
       start -= kSignLineSize) {
    ++lines;
  }
  return lines;
}

bool TwoLinesNameTheBuiltinKey(const uint8_t* data, int length, int lines) {
  const uint8_t* identifier = kBuiltinKeyRecords[0] + kKeyIdentifierOffset;
  int naming = 0;
  for (int i = 1; i <= lines; ++i) {
    const uint8_t* line = data + length - i * kSignLineSize;
    if (std::memcmp(line + kSignIdentifierOffset, identifier, kSignIdentifierSize) == 0) ++naming;
  }
  return naming > 1;
}

// Key lists the input can choose: the built-in key's record in text form,
// and a record whose checksum is wrong.
struct KeyChoice {
  int useBuiltinKey;
  const uint8_t* list[2];
  int count;
};

KeyChoice ChooseKeys(uint8_t selector) {
  static const std::vector<uint8_t> text = [] {
    std::vector<uint8_t> out(kKeyTagSize + SignEncodedSize(kBuiltinKeySize) + 1, 0);
    std::memcpy(out.data(), "0001", kKeyTagSize);
    SignEncodeText(kBuiltinKeyRecords[0], kBuiltinKeySize, reinterpret_cast<char*>(out.data() + kKeyTagSize),
                   static_cast<int>(out.size()) - kKeyTagSize);
    return out;
  }();
  static const std::vector<uint8_t> broken = [] {
    std::vector<uint8_t> out(kBuiltinKeyRecords[0], kBuiltinKeyRecords[0] + kBuiltinKeySize);
    out[kKeyChecksumOffset] ^= 1;
    return out;
  }();
  KeyChoice choice{1, {nullptr, nullptr}, 0};
  if (selector & 2) choice.list[choice.count++] = text.data();
  if (selector & 4) choice.list[choice.count++] = broken.data();
  if ((selector & 8) && choice.count > 0) choice.useBuiltinKey = 0;
  return choice;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 4 || size > 1u << 20) return 0;
  const int everyKey = input[3] & 1;
  const KeyChoice keys = ChooseKeys(input[3]);
  const uint8_t* const* list = keys.count > 0 ? keys.list : nullptr;
  const SignOptions options{keys.useBuiltinKey ? &FuzzKeySet() : nullptr, list, keys.count,
                            everyKey};
  const uint8_t* data = input + 4;
  const int length = static_cast<int>(size - 4);
  const int bufferSize = 65 + (input[1] | input[2] << 8) % 5000;

  std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
  Source source{data, length, 0};
  int streamContent = -1;
  const int streamed =
      SignCheckStream(ReadSource, &source, buffer.data(), bufferSize, options, &streamContent);
  FUZZ_CHECK(source.offset == length);

  if (length == 0) {
    // No line names a key; a malformed key still stops the call when its turn comes.
    FUZZ_CHECK(streamed == SignNoSignature || (streamed == SignBadKey && (input[3] & 4)));
    return 0;
  }
  // All the data in the stream driver's buffer at once.
  std::vector<uint8_t> whole(data, data + length);
  int wholeContent = -1;
  const int streamedWhole =
      SignCheckStream(nullptr, nullptr, whole.data(), length, options, &wholeContent);
  if (length > kSignLineSize) {
    FUZZ_CHECK(streamedWhole == streamed);
    FUZZ_CHECK(wholeContent == streamContent);
  } else {
    FUZZ_CHECK(streamedWhole == SignBufferTooSmall);
  }

  int bufferContent = -1;
  const int checked = SignCheckBuffer(data, length, options, &bufferContent);

  const int lines = TrailingLines(data, length);
  const int taken = lines < kSignStoreLines ? lines : kSignStoreLines;
  if (lines > 0 && lines <= kSignStoreLines && lines * kSignLineSize == length) return 0;
  if (TwoLinesNameTheBuiltinKey(data, length, taken)) return 0;
  if (lines == 0 && (input[3] & 4)) {
    // Without lines the in-memory driver stops before loading any key; the
    // streaming one loads them and stops at the malformed one.
    FUZZ_CHECK(checked == SignNoSignature);
    FUZZ_CHECK(streamed == SignNoSignature || streamed == SignBadKey);
    return 0;
  }
  FUZZ_CHECK(checked == streamed);
  if (lines > 0) {
    FUZZ_CHECK(streamContent == length - taken * kSignLineSize);
    FUZZ_CHECK(bufferContent == streamContent);
  }
  return 0;
}
