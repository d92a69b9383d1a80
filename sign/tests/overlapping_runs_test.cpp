// Data whose earliest possible run of signature lines ends in a partial line
// while a later run, overlapping it, ends exactly at the last byte: that
// later run is the trailing run, for the streaming driver as for the
// in-memory one, whatever the chunk size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "key_record.h"
#include "sign.h"

namespace {

// 94 bytes. A line shape at 2 (closing at 64) followed by an opening at 66
// that the data cuts short; the real last line at 30, naming the built-in
// key, whose text holds those bytes and so cannot verify.
std::string OverlappingRuns() {
  std::string data(94, 'x');
  data.replace(2, 4, "\r\n; ");
  data.replace(30, 4, "\r\n; ");
  data.replace(34, 22, reinterpret_cast<const char*>(kBuiltinKeyRecord + kKeyIdentifierOffset), 22);
  data.replace(64, 2, "\xAD\xAD");
  data.replace(66, 4, "\r\n; ");
  data.replace(92, 2, "\xAD\xAD");
  return data;
}

struct Source {
  const std::string* data;
  size_t offset;
};

int Read(void* user, void* buffer, int size) {
  Source* source = static_cast<Source*>(user);
  const size_t n = std::min(static_cast<size_t>(size), source->data->size() - source->offset);
  std::memcpy(buffer, source->data->data() + source->offset, n);
  source->offset += n;
  return static_cast<int>(n);
}

TEST(OverlappingRunsTest, StreamTakesTheRunThatEndsTheData) {
  const std::string data = OverlappingRuns();
  int bufferContent = -1;
  EXPECT_EQ(SignCheckBuffer(data.data(), static_cast<int>(data.size()), &bufferContent, 1, nullptr,
                            0, 0),
            SignBadSignature);
  EXPECT_EQ(bufferContent, 30);

  for (int bufferSize : {65, 66, 70, 93, 94, 95, 4096}) {
    SCOPED_TRACE(bufferSize);
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    Source source{&data, 0};
    int streamContent = -1;
    EXPECT_EQ(SignCheckStream(Read, &source, buffer.data(), bufferSize, &streamContent, 1, nullptr,
                              0, 0),
              SignBadSignature);
    EXPECT_EQ(streamContent, 30);
  }
}

}  // namespace
