// The test signer's output must verify with the library: everything other
// tests build on rests on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtin_keys.h"
#include "key_record.h"
#include "sign.h"
#include "test_signer.h"
#include "text_codec.h"
#include "verify_fixture.h"
#include "verify_state.h"

namespace {

using verify_fixture::DecodeText;
using verify_fixture::Verify;

TEST(TestSigner, DevelopmentKeyIsTheBuiltInKey) {
  const TestKey& key = DevelopmentKey();
  ASSERT_EQ(228u, key.record.size());
  EXPECT_EQ(0, std::memcmp(kBuiltinKeyRecords[0], key.record.data(), 228));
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
  const std::string builtin(reinterpret_cast<const char*>(kBuiltinKeyRecords[0]), 228);
  for (const std::string& content :
       {std::string(), std::string("[Bases]\r\n0=a.dat\r\n"), std::string(100000, 'z')}) {
    SCOPED_TRACE(content.size());
    const std::string line = SignatureLine(DevelopmentKey(), content);
    EXPECT_EQ(0, Verify(builtin, content, line));
    EXPECT_EQ(SignBadSignature, Verify(builtin, content + "x", line));
  }
}

TEST(TestSigner, FreshKeysOfEveryIdentifierLengthSignAndVerify) {
  for (size_t length : {23, 24, 127, 128}) {
    SCOPED_TRACE(length);
    const TestKey key = MakeTestKey(static_cast<uint32_t>(length), std::string(length, 'Q'));
    ASSERT_EQ(12 + length + 192, key.record.size());
    EXPECT_EQ(0, Verify(key.record, "abc", SignatureLine(key, "abc")));
    // Another key's signature does not verify under this one.
    EXPECT_EQ(SignBadSignature, Verify(key.record, "abc", SignatureLine(DevelopmentKey(), "abc")));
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

TEST(TestSigner, AgreesWithTheLibraryCodecAndKeyLoader) {
  const std::string line = SignatureLine(DevelopmentKey(), "agree");
  uint8_t bytes[27];
  ASSERT_EQ(27, SignDecodeText(line.data() + 26, 36, bytes, sizeof bytes));
  char text[36];
  ASSERT_EQ(36, SignEncodeText(bytes, 27, text, sizeof text));
  EXPECT_EQ(line.substr(26, 36), std::string(text, 36));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 27), DecodeText(line.substr(26, 36)));

  for (const TestKey& key : {DevelopmentKey(), MakeTestKey(5, std::string(128, 'w'))}) {
    VerifyState byLayout, fromBytes, fromText;
    verify_fixture::LoadRecordByLayout(key.record, &byLayout);
    verify_fixture::LoadRecord(key.record, &fromBytes);
    verify_fixture::LoadRecord(KeyRecordText(key.record), &fromText);
    EXPECT_EQ(0, std::memcmp(&byLayout, &fromBytes, sizeof byLayout));
    EXPECT_EQ(0, std::memcmp(&byLayout, &fromText, sizeof byLayout));
  }
}

}  // namespace
