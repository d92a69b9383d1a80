// The test signer's output must verify with the library: everything other
// tests build on rests on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "group_constants.h"
#include "sha0.h"
#include "test_signer.h"
#include "verify_state.h"

extern const uint8_t kBuiltinKeyRecord[228];

namespace {

// An independent reading of the signature text: little-endian 6-bit groups.
std::string DecodeText(const std::string& text) {
  std::string out;
  uint32_t accumulator = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::strchr(kSignAlphabet, c);
    if (c == 0 || at == nullptr) break;
    accumulator |= static_cast<uint32_t>(at - kSignAlphabet) << bits;
    bits += 6;
    if (bits >= 8) {
      out.push_back(static_cast<char>(accumulator & 0xff));
      accumulator >>= 8;
      bits -= 8;
    }
  }
  return out;
}

// Loads a byte-form record into a cleared state by its fixed layout.
void LoadRecord(const std::string& record, VerifyState* state) {
  std::memset(state, 0, sizeof *state);
  std::memcpy(state->signerLabel, kSignerLabel, 20);
  const size_t idLength = static_cast<uint8_t>(record[10]) | static_cast<uint8_t>(record[11]) << 8;
  std::memcpy(state->keyIdentifier, record.data() + 12, idLength);
  for (int j = 0; j < 3; ++j) std::memcpy(state->keyNumbers[j], record.data() + 12 + idLength + 64 * j, 64);
}

// Fills the state's content hash and signature from content and one line.
void PlaceSignature(const std::string& content, const std::string& line, VerifyState* state) {
  ShaInit(&state->contentHash);
  for (size_t done = 0; done < content.size(); done += 32767) {
    const size_t piece = content.size() - done < 32767 ? content.size() - done : 32767;
    ShaUpdate(&state->contentHash, content.data() + done, static_cast<int16_t>(piece));
  }
  ShaFinal(&state->contentHash);
  const std::string bytes = DecodeText(line.substr(26, 36));
  ASSERT_EQ(27u, bytes.size());
  std::memset(state->sigS, 0, sizeof state->sigS);
  std::memset(state->sigE, 0, sizeof state->sigE);
  std::memcpy(state->sigS, bytes.data(), 18);
  std::memcpy(state->sigE, bytes.data() + 18, 9);
}

int Verify(const std::string& record, const std::string& content, const std::string& line) {
  VerifyState state;
  LoadRecord(record, &state);
  PlaceSignature(content, line, &state);
  return SignVerifyOne(&state);
}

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
