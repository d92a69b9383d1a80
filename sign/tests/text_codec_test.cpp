#include "text_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "group_constants.h"
#include "sign_test_util.h"

namespace {

std::string Encode(const std::string& bytes) {
  std::string out(SignEncodedSize(static_cast<uint32_t>(bytes.size())) + 1, '#');
  const int n = SignEncodeText(Bytes(bytes), static_cast<int>(bytes.size()), &out[0],
                               static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Decode(const std::string& text, int capacity = 400) {
  std::string out(static_cast<size_t>(capacity), '\0');
  const int n = SignDecodeText(text.data(), static_cast<int>(text.size()),
                               reinterpret_cast<uint8_t*>(&out[0]), capacity);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Pattern(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i * 37 + 11);
  return s;
}

// Four copies of a character of the alphabet decode to its position four
// times over, 6 bits each; any other byte ends the text at once.
TEST(TextCodec, DecodeTableFollowsTheAlphabet) {
  int members = 0;
  for (int c = 0; c < 256; ++c) {
    const std::string text(4, static_cast<char>(c));
    const std::string bytes = Decode(text, 3);
    const void* at = std::memchr(kSignAlphabet, c, 64);
    if (at == nullptr) {
      EXPECT_EQ(bytes.size(), 0u) << c;
      continue;
    }
    ++members;
    const uint32_t v = static_cast<uint32_t>(static_cast<const char*>(at) - kSignAlphabet);
    const uint32_t bits = v | v << 6 | v << 12 | v << 18;
    EXPECT_EQ(bytes, std::string({static_cast<char>(bits), static_cast<char>(bits >> 8),
                                  static_cast<char>(bits >> 16)}))
        << c;
  }
  EXPECT_EQ(64, members);
  for (char c : std::string("\0 ;\r\n", 5)) EXPECT_EQ(std::memchr(kSignAlphabet, c, 64), nullptr);
}

TEST(TextCodec, LengthsAndRoundTrips) {
  struct Case {
    int bytes;
    int chars;
  } cases[] = {{1, 2}, {2, 3}, {3, 4}, {12, 16}, {27, 36}, {100, 134}};
  for (const Case& c : cases) {
    const std::string data = Pattern(c.bytes);
    const std::string text = Encode(data);
    EXPECT_EQ(c.chars, static_cast<int>(text.size())) << c.bytes;
    EXPECT_EQ(Hex(data), Hex(Decode(text))) << c.bytes;
  }
  // The bit order: the first character holds the low six bits of the first byte.
  const std::string one = Encode(std::string(1, '\xC5'));
  EXPECT_EQ(kSignAlphabet[0x05], one[0]);
  EXPECT_EQ(kSignAlphabet[0x03], one[1]);
}

TEST(TextCodec, DecodingStopsAtAForeignCharacter) {
  std::string text = Encode(Pattern(27));
  text[9] = ';';
  EXPECT_EQ(6, static_cast<int>(Decode(text).size()));
  EXPECT_EQ(Hex(Pattern(6)), Hex(Decode(text)));
  text[9] = '\0';
  EXPECT_EQ(6, static_cast<int>(Decode(text).size()));
}

TEST(TextCodec, CapacityAndMissingArguments) {
  const std::string text = Encode(Pattern(27));
  uint8_t out[40];
  EXPECT_EQ(0, SignDecodeText(text.data(), 36, out, 26));
  EXPECT_EQ(27, SignDecodeText(text.data(), 36, out, 27));
  EXPECT_EQ(0, SignDecodeText(nullptr, 36, out, 40));
  EXPECT_EQ(0, SignDecodeText(text.data(), 36, nullptr, 40));
  EXPECT_EQ(0, SignDecodeText(text.data(), -1, out, 40));
  EXPECT_EQ(0, SignDecodeText(text.data(), 36, out, -1));

  const std::string data = Pattern(27);
  char chars[40];
  std::memset(chars, '#', sizeof chars);
  EXPECT_EQ(0, SignEncodeText(Bytes(data), 27, chars, 35));
  EXPECT_EQ('#', chars[0]);
  EXPECT_EQ(36, SignEncodeText(Bytes(data), 27, chars, 36));
  EXPECT_EQ(0, SignEncodeText(nullptr, 27, chars, 40));
  EXPECT_EQ(0, SignEncodeText(Bytes(data), 27, nullptr, 40));
  EXPECT_EQ(0, SignEncodeText(Bytes(data), 27, chars, -1));
}

TEST(TextCodec, InPlaceEncodingOntoItself) {
  for (int n : {1, 11, 12, 13, 27, 100}) {
    const std::string data = Pattern(n);
    std::string buffer = data + std::string(SignEncodedSize(static_cast<uint32_t>(n)) - n, '\0');
    char* p = &buffer[0];
    EXPECT_EQ(0, SignEncodeText(reinterpret_cast<uint8_t*>(p), n, p, static_cast<int>(buffer.size())));
    const int chars = SignEncodeTextInPlace(reinterpret_cast<uint8_t*>(p), n, p,
                                            static_cast<int>(buffer.size()));
    EXPECT_EQ(Encode(data), buffer.substr(0, static_cast<size_t>(chars))) << n;
  }
  // Output starting a little after the input, overlapping it.
  const std::string data = Pattern(30);
  std::string buffer = std::string(5, '\0') + data + std::string(40, '\0');
  uint8_t* in = reinterpret_cast<uint8_t*>(&buffer[5]);
  EXPECT_EQ(40, SignEncodeTextInPlace(in, 30, &buffer[8], 40));
  EXPECT_EQ(Encode(data), buffer.substr(8, 40));
  // Output starting before the input would overwrite unread bytes: refused.
  EXPECT_EQ(0, SignEncodeTextInPlace(in, 30, &buffer[3], 40));
  EXPECT_EQ(0, SignEncodeTextInPlace(in, 0, &buffer[8], 40));
}

}  // namespace
