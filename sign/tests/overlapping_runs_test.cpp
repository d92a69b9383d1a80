// Candidate runs of signature lines out of step with each other: the earliest
// possible run ends in a partial line while a later one would end at the last
// byte, or 20 lines are followed by a run shifted by a few bytes. Of two
// overlapping shapes the earlier holds the later's opening among its text
// bytes, so it is no line; the streaming driver must read such data as the
// in-memory one does, whatever the chunk size, codes and content lengths alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_keys.h"
#include "key_record.h"
#include "sign.h"

namespace {

// 94 bytes. A line shape at 2 (closing at 64) followed by an opening at 66
// that the data cuts short; a line shape at 30, naming the built-in key,
// that ends at the last byte.
std::string PartialOverLine() {
  std::string data(94, 'x');
  data.replace(2, 4, "\r\n; ");
  data.replace(30, 4, "\r\n; ");
  data.replace(34, 22, reinterpret_cast<const char*>(kBuiltinKeyRecords[0] + kKeyIdentifierOffset), 22);
  data.replace(64, 2, "\xAD\xAD");
  data.replace(66, 4, "\r\n; ");
  data.replace(92, 2, "\xAD\xAD");
  return data;
}

// Content, then 20 line shapes, then shift bytes more: a second run of 20
// line shapes starts shift bytes into the first and ends the data. Were line
// text not examined, both would be runs, and the stream driver, letting the
// first shape go at the 20-line cap, would lose the second run's first line.
std::string TwentyLinesOutOfStep(int shift) {
  const int start = 210 - shift;
  std::string data(static_cast<size_t>(start + 20 * 64 + shift), '_');
  for (int i = 0; i < 20; ++i) {
    for (int at : {start + 64 * i, start + shift + 64 * i}) {
      data.replace(static_cast<size_t>(at), 4, "\r\n; ");
      data.replace(static_cast<size_t>(at + 62), 2, "\xAD\xAD");
    }
  }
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

TEST(OverlappingRunsTest, DriversAgreeOnCandidatesOutOfStep) {
  const struct {
    const char* name;
    std::string data;
    int bufferContent;  // -1: no line taken
    int streamContent;  // without a line: the bytes before a partial line that ends the data
  } cases[] = {
      {"partial over a line", PartialOverLine(), -1, 66},
      // Only the shifted run's last line holds no opening of the other run.
      {"20 lines, shifted by 10", TwentyLinesOutOfStep(10), 210 + 19 * 64, 210 + 19 * 64},
      {"20 lines, shifted by 20", TwentyLinesOutOfStep(20), 210 + 19 * 64, 210 + 19 * 64},
      {"20 lines, shifted by 30", TwentyLinesOutOfStep(30), 210 + 19 * 64, 210 + 19 * 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int bufferContent = -1;
    EXPECT_EQ(SignCheckBuffer(c.data.data(), static_cast<int>(c.data.size()), {&kSignBuiltinKeys},
                              &bufferContent),
              SignNoSignature);
    EXPECT_EQ(bufferContent, c.bufferContent);
    for (int bufferSize : {65, 66, 70, 93, 94, 95, 100, 4096, 100000}) {
      SCOPED_TRACE(bufferSize);
      std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
      Source source{&c.data, 0};
      int streamContent = -1;
      EXPECT_EQ(SignCheckStream(Read, &source, buffer.data(), bufferSize, {&kSignBuiltinKeys},
                                &streamContent),
                SignNoSignature);
      EXPECT_EQ(streamContent, c.streamContent);
    }
  }
}

}  // namespace
