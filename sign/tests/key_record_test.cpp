#include "key_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "builtin_keys.h"
#include "group_constants.h"
#include "sign.h"
#include "sign_test_util.h"
#include "test_signer.h"
#include "text_codec.h"

namespace {

std::string TextForm(const std::string& tag, const std::string& record) {
  std::string text(SignEncodedSize(static_cast<uint32_t>(record.size())), '\0');
  SignEncodeText(Bytes(record), static_cast<int>(record.size()), &text[0],
                 static_cast<int>(text.size()));
  return tag + text;  // std::string keeps a zero byte after its data
}

struct Loaded {
  int rc;
  int length;
  VerifyState state;
};

Loaded Load(const std::string& record) {
  Loaded out;
  out.length = -1;
  std::memset(&out.state, 0, sizeof out.state);
  out.rc = SignLoadKey(&out.state, Bytes(record), &out.length);
  return out;
}

TEST(KeyRecord, FormAndChecksum) {
  EXPECT_EQ(1, SignKeyForm(Bytes(std::string("0001abc"))));
  EXPECT_EQ(2, SignKeyForm(Bytes(std::string("0002abc"))));
  EXPECT_EQ(0, SignKeyForm(Bytes(std::string("0003abc"))));
  EXPECT_EQ(SignBadArgument, SignKeyForm(nullptr));
  const uint8_t bytes[] = {0xFF, 0xFF, 1, 0};
  EXPECT_EQ(0x1FFu, SignKeyChecksum(bytes, 4));
  EXPECT_EQ(0u, SignKeyChecksum(bytes, 0));
}

TEST(KeyRecord, ChecksOfTheByteForm) {
  std::string badChecksum = MakeKeyRecord(1, 24, 192);
  badChecksum[0] ^= 1;
  const std::string valid = MakeKeyRecord(1, 24, 192);
  struct Case {
    const char* name;
    std::string record;
    int rc;
    int length;  // -1: not written
    SignKeyCheck check;
  } cases[] = {
      {"valid", valid, 0, 228, SignKeyPasses},
      {"length 34", MakeKeyRecord(1, 22, 0, 34), SignBadKey, -1, SignKeyLengthOutOfRange},
      {"length 397", MakeKeyRecord(1, 24, 361), SignBadKey, -1, SignKeyLengthOutOfRange},
      {"length 396", MakeKeyRecord(1, 24, 360), 0, 396, SignKeyPasses},
      {"checksum", badChecksum, SignBadKey, 228, SignKeyChecksumMismatch},
      {"version 2", MakeKeyRecord(2, 24, 192), SignKeyVersion, 228, SignKeyVersionTooNew},
      {"version 0", MakeKeyRecord(0, 24, 192), 0, 228, SignKeyPasses},
      {"version -7", MakeKeyRecord(-7, 24, 192), 0, 228, SignKeyPasses},
      {"identifier 22", MakeKeyRecord(1, 22, 1), SignBadKey, 35, SignKeyIdentifierOutOfRange},
      {"identifier 23", MakeKeyRecord(1, 23, 0), 0, 35, SignKeyPasses},
      {"identifier 128", MakeKeyRecord(1, 128, 192), 0, 332, SignKeyPasses},
      {"identifier 129", MakeKeyRecord(1, 129, 192), SignBadKey, 333, SignKeyIdentifierOutOfRange},
      {"identifier -1", MakeKeyRecord(1, 0xFFFF, 0, 100).substr(0, 100), SignBadKey, 100,
       SignKeyIdentifierOutOfRange},
      {"identifier past the length", MakeKeyRecord(1, 100, 0, 40), SignBadKey, 40,
       SignKeyIdentifierPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded loaded = Load(c.record);
    EXPECT_EQ(c.rc, loaded.rc);
    EXPECT_EQ(c.length, loaded.length);
    int length = -1;
    EXPECT_EQ(c.check, SignCheckKeyBytes(Bytes(c.record), static_cast<int>(c.record.size()), &length));
    EXPECT_EQ(c.length, length);
    if (c.rc != 0) {
      const VerifyState zero = {};
      EXPECT_EQ(0, std::memcmp(&zero, &loaded.state, sizeof zero)) << "state touched";
    }
    EXPECT_EQ(c.rc, SignLoadKey(nullptr, Bytes(c.record), nullptr));
  }
  EXPECT_EQ(SignBadArgument, SignLoadKey(nullptr, nullptr, nullptr));

  // Held bytes the checker is told of: the fixed fields and the length given.
  EXPECT_EQ(SignKeyTruncated, SignCheckKeyBytes(Bytes(valid), 11, nullptr));
  EXPECT_EQ(SignKeyShorterThanLength, SignCheckKeyBytes(Bytes(valid), 227, nullptr));
  EXPECT_STREQ("checksum mismatch", SignKeyCheckText(SignKeyChecksumMismatch));
}

TEST(KeyRecord, LoadsLabelIdentifierAndNumbers) {
  // 23 characters and no number bytes: valid, nothing loaded into the numbers.
  Loaded small = Load(MakeKeyRecord(1, 23, 0));
  ASSERT_EQ(0, small.rc);
  EXPECT_EQ(0, std::memcmp(small.state.signerLabel, kSignerLabel, 20));
  EXPECT_EQ(0, small.state.signerLabel[20]);
  EXPECT_EQ(23u, std::strlen(reinterpret_cast<const char*>(small.state.keyIdentifier)));
  const uint8_t noNumbers[4][64] = {};
  EXPECT_EQ(0, std::memcmp(noNumbers, small.state.keyNumbers, sizeof noNumbers));

  // 128 characters: the terminator lands in the area's last byte.
  const std::string wide = MakeKeyRecord(1, 128, 10);
  Loaded big = Load(wide);
  ASSERT_EQ(0, big.rc);
  EXPECT_EQ(0, std::memcmp(big.state.keyIdentifier, wide.data() + 12, 128));
  EXPECT_EQ(0, big.state.keyIdentifier[128]);
  EXPECT_EQ(0, std::memcmp(big.state.keyNumbers[0], wide.data() + 140, 10));
  EXPECT_EQ(0, big.state.keyNumbers[0][10]);

  // More than four numbers' worth: the first four are taken, the rest ignored.
  const std::string many = MakeKeyRecord(1, 24, 300);
  Loaded four = Load(many);
  ASSERT_EQ(0, four.rc);
  EXPECT_EQ(0, std::memcmp(four.state.keyNumbers, many.data() + 36, 256));
}

TEST(KeyRecord, TextFormLoadsTheSameKey) {
  const std::string record = DevelopmentKey().record;
  const Loaded bytes = Load(record);
  ASSERT_EQ(0, bytes.rc);
  for (const char* tag : {"0001", "0002"}) {
    const Loaded text = Load(TextForm(tag, record));
    ASSERT_EQ(0, text.rc) << tag;
    EXPECT_EQ(228, text.length);
    EXPECT_EQ(0, std::memcmp(&bytes.state, &text.state, sizeof bytes.state)) << tag;
  }
  // The committed text form and the test signer's encoder agree with this codec.
  EXPECT_EQ(KeyRecordText(record), TextForm("0001", record));
  std::ifstream file(QUARMEL_SOURCE_DIR "/tests/keys/development.pub.txt", std::ios::binary);
  std::stringstream committed;
  committed << file.rdbuf();
  std::string text = committed.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  EXPECT_EQ(0, Load(text).rc);
}

TEST(KeyRecord, TextFormFailures) {
  const std::string record = MakeKeyRecord(1, 24, 360);  // 396 bytes: 528 characters
  const std::string longest = TextForm("0001", record);
  ASSERT_EQ(528u + 4, longest.size());
  EXPECT_EQ(0, Load(longest).rc);
  EXPECT_EQ(SignBadKey, Load(longest + "A").rc);
  EXPECT_EQ(SignBadKey, Load("0001" + std::string(70000, 'A')).rc);

  // The text stops before the record does: the length field promises more.
  const std::string valid = TextForm("0001", MakeKeyRecord(1, 24, 192));
  Loaded cut = Load(valid.substr(0, 200) + ";" + valid.substr(201));
  EXPECT_EQ(SignBadKey, cut.rc);
  EXPECT_EQ(SignBadKey, Load(valid.substr(0, 200)).rc);
  EXPECT_EQ(SignBadKey, Load("0001").rc);
  EXPECT_EQ(SignBadKey, Load("0001AB").rc);
}

TEST(KeyRecord, BuiltinKey) {
  uint8_t buffer[300];
  int size = 0;
  EXPECT_EQ(0, SignGetBuiltinKey(nullptr, 0, &size));
  EXPECT_EQ(228, size);
  size = 0;
  EXPECT_EQ(SignBufferTooSmall, SignGetBuiltinKey(buffer, 227, &size));
  EXPECT_EQ(228, size);
  ASSERT_EQ(0, SignGetBuiltinKey(buffer, 300, nullptr));
  EXPECT_EQ(0, std::memcmp(buffer, kBuiltinKeyRecords[0], 228));
  Loaded builtin = Load(std::string(reinterpret_cast<const char*>(buffer), 228));
  EXPECT_EQ(0, builtin.rc);
  EXPECT_EQ(24u, std::strlen(reinterpret_cast<const char*>(builtin.state.keyIdentifier)));
}

}  // namespace
