// The test signer's output must verify with the library: everything other
// tests build on rests on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_signer.h"
#include "verify_fixture.h"
#include "verify_state.h"

extern const uint8_t kBuiltinKeyRecord[228];

namespace {

using verify_fixture::DecodeText;
using verify_fixture::Verify;

TEST(TestSigner, DevelopmentKeyIsTheBuiltInKey) {
  const TestKey& key = DevelopmentKey();
  ASSERT_EQ(228u, key.record.size());
  EXPECT_EQ(0, std::memcmp(kBuiltinKeyRecord, key.record.data(), 228));
}

TEST(TestSigner, LineHasTheSignedFileLayout) {
  const TestKey& key = DevelopmentKey();
  const std::string line = SignatureLine(key, "content");
  ASSERT_EQ(64u, line.size());
  EXPECT_EQ("\r\n; ", line.substr(0, 4));
  EXPECT_EQ(key.identifier.substr(0, 22), line.substr(4, 22));
  EXPECT_EQ("\xAD\xAD", line.substr(62));
  EXPECT_EQ(line, SignatureLine(key, "content"));  // deterministic
  EXPECT_EQ("content" + line, SignContent("content", {&key}));
}

TEST(TestSigner, DevelopmentSignaturesVerifyWithTheBuiltInKey) {
  const std::string builtin(reinterpret_cast<const char*>(kBuiltinKeyRecord), 228);
  for (const std::string& content :
       {std::string(), std::string("[Bases]\r\n0=a.dat\r\n"), std::string(100000, 'z')}) {
    SCOPED_TRACE(content.size());
    const std::string line = SignatureLine(DevelopmentKey(), content);
    EXPECT_EQ(0, Verify(builtin, content, line));
    EXPECT_EQ(kSignVerifyFailed, Verify(builtin, content + "x", line));
  }
}

TEST(TestSigner, FreshKeysOfEveryIdentifierLengthSignAndVerify) {
  for (size_t length : {23, 24, 127, 128}) {
    SCOPED_TRACE(length);
    const TestKey key = MakeTestKey(static_cast<uint32_t>(length), std::string(length, 'Q'));
    ASSERT_EQ(12 + length + 192, key.record.size());
    EXPECT_EQ(0, Verify(key.record, "abc", SignatureLine(key, "abc")));
    // Another key's signature does not verify under this one.
    EXPECT_EQ(kSignVerifyFailed, Verify(key.record, "abc", SignatureLine(DevelopmentKey(), "abc")));
  }
  const TestKey a = MakeTestKey(1);
  const TestKey b = MakeTestKey(2);
  EXPECT_EQ(24u, a.identifier.size());
  EXPECT_NE(a.identifier, b.identifier);
  EXPECT_NE(0, std::memcmp(a.x, b.x, sizeof a.x));
  EXPECT_EQ(a.record, MakeTestKey(1).record);
}

TEST(TestSigner, RecordTextDecodesToTheRecord) {
  const std::string& record = DevelopmentKey().record;
  const std::string text = KeyRecordText(record);
  EXPECT_EQ("0001", text.substr(0, 4));
  EXPECT_EQ(304u, text.size() - 4);
  EXPECT_EQ(record, DecodeText(text.substr(4)));
}

}  // namespace
