// The strong triple's layout and its parser, and the strong key record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "group_constants.h"
#include "key_record.h"
#include "sign.h"
#include "strong_key.h"
#include "strong_lines.h"
#include "text_codec.h"

namespace {

struct Triple {
  uint8_t identifier[kStrongIdentifierSize];
  uint8_t signature[kStrongSignatureSize];
  uint8_t lines[kStrongTripleLines][kSignLineSize];
};

Triple MakeTriple(uint8_t seed) {
  Triple t;
  uint8_t publicKey[kStrongPublicKeySize];
  for (int i = 0; i < kStrongPublicKeySize; ++i) publicKey[i] = static_cast<uint8_t>(seed + i);
  SignStrongIdentifier(publicKey, t.identifier);
  for (int i = 0; i < kStrongSignatureSize; ++i) t.signature[i] = static_cast<uint8_t>(seed * 7 + i);
  SignMakeStrongTriple(t.identifier, t.signature, t.lines);
  return t;
}

// A line of another key, as any legacy line looks to the parser.
std::vector<uint8_t> OtherLine() {
  std::vector<uint8_t> line(kSignLineSize, 'w');
  std::memcpy(line.data(), kSignOpening, kSignOpeningSize);
  line[kSignClosingOffset] = line[kSignClosingOffset + 1] = kSignClosingByte;
  return line;
}

// Re-encodes one payload byte of a line.
void SetPayloadByte(uint8_t* line, int index, uint8_t value) {
  uint8_t payload[kSignSignatureBytes];
  SignDecodeText(reinterpret_cast<const char*>(line + kSignTextOffset), kSignTextSize, payload,
                 kSignSignatureBytes);
  payload[index] = value;
  SignEncodeText(payload, kSignSignatureBytes, reinterpret_cast<char*>(line + kSignTextOffset),
                 kSignTextSize);
}

TEST(StrongLines, EachLineIsAnOrdinarySignatureLineInTheAlphabet) {
  const Triple t = MakeTriple(1);
  for (const auto& line : t.lines) {
    EXPECT_EQ(std::memcmp(line, kSignOpening, kSignOpeningSize), 0);
    EXPECT_EQ(std::memcmp(line + kSignIdentifierOffset, t.identifier, kStrongIdentifierSize), 0);
    for (int i = kSignLineTextOffset; i < kSignLineTextOffset + kSignLineTextSize; ++i)
      EXPECT_NE(std::memchr(kSignAlphabet, line[i], 64), nullptr) << "offset " << i;
    EXPECT_EQ(line[kSignClosingOffset], kSignClosingByte);
    EXPECT_EQ(line[kSignClosingOffset + 1], kSignClosingByte);
  }
}

// Each case arranges the run (indices into the triple, -1 for another key's
// line) and may spoil one payload byte of one triple line.
struct RunCase {
  const char* name;
  std::vector<int> order;
  int spoilLine = -1;
  int spoilByte = 0;
  uint8_t spoilValue = 0;
  int expected;
};

TEST(StrongLines, ParserTakesOnlyTheExactTriple) {
  const std::vector<RunCase> cases = {
      {"alone", {0, 1, 2}, -1, 0, 0, SignOk},
      {"after legacy lines", {-1, -1, 0, 1, 2}, -1, 0, 0, SignOk},
      {"before another line", {0, 1, 2, -1}, -1, 0, 0, SignOk},
      {"no line of the key", {-1, -1}, -1, 0, 0, SignNoSignature},
      {"first line missing", {1, 2}, -1, 0, 0, SignBadSignature},
      {"middle line missing", {0, 2}, -1, 0, 0, SignBadSignature},
      {"last line missing", {0, 1}, -1, 0, 0, SignBadSignature},
      {"two lines swapped", {0, 2, 1}, -1, 0, 0, SignBadSignature},
      {"reversed", {2, 1, 0}, -1, 0, 0, SignBadSignature},
      {"a line repeated", {0, 1, 2, 2}, -1, 0, 0, SignBadSignature},
      {"another line inside", {0, 1, -1, 2}, -1, 0, 0, SignBadSignature},
      {"version 1 line", {0, 1, 2}, 1, kStrongVersionByte, 1, SignBadSignature},
      {"version 3 line", {0, 1, 2}, 1, kStrongVersionByte, 3, SignBadSignature},
      {"wrong position", {0, 1, 2}, 2, kStrongPositionByte, 0, SignBadSignature},
      {"padding not zero", {0, 1, 2}, 2, kSignSignatureBytes - 1, 1, SignBadSignature},
  };
  const Triple t = MakeTriple(3);
  const std::vector<uint8_t> other = OtherLine();
  for (const RunCase& c : cases) {
    Triple copy = t;
    if (c.spoilLine >= 0) SetPayloadByte(copy.lines[c.spoilLine], c.spoilByte, c.spoilValue);
    std::vector<const uint8_t*> run;
    for (int index : c.order) run.push_back(index < 0 ? other.data() : copy.lines[index]);
    uint8_t signature[kStrongSignatureSize] = {};
    EXPECT_EQ(SignFindStrongTriple(run.data(), static_cast<int>(run.size()), t.identifier,
                                   signature),
              c.expected)
        << c.name;
    if (c.expected == SignOk) {
      EXPECT_EQ(std::memcmp(signature, t.signature, sizeof signature), 0) << c.name;
    }
  }
}

TEST(StrongLines, TextCutShortByAStrayCharacterIsRefused) {
  Triple t = MakeTriple(5);
  t.lines[1][kSignTextOffset + 20] = '\r';
  const uint8_t* run[] = {t.lines[0], t.lines[1], t.lines[2]};
  uint8_t signature[kStrongSignatureSize];
  EXPECT_EQ(SignFindStrongTriple(run, 3, t.identifier, signature), SignBadSignature);
}

// Writes the checksum that matches the record's bytes.
void Reseal(uint8_t record[kStrongKeyRecordSize]) {
  const uint32_t sum = SignKeyChecksum(record + kKeyLengthOffset, kStrongKeyRecordSize - kKeyLengthOffset);
  for (int i = 0; i < 4; ++i) record[kKeyChecksumOffset + i] = static_cast<uint8_t>(sum >> (8 * i));
}

TEST(StrongKeyRecord, LoadsAndRefusesWhatIsNotOne) {
  uint8_t publicKey[kStrongPublicKeySize];
  for (int i = 0; i < kStrongPublicKeySize; ++i) publicKey[i] = static_cast<uint8_t>(i * 5);
  uint8_t record[kStrongKeyRecordSize];
  SignMakeStrongKeyRecord(publicKey, record);
  StrongKey key;
  ASSERT_EQ(SignLoadStrongKey(record, &key), SignOk);
  EXPECT_EQ(std::memcmp(key.publicKey, publicKey, sizeof publicKey), 0);
  // A legacy loader refuses it as a newer record rather than misreading it.
  EXPECT_EQ(SignLoadKey(nullptr, record, nullptr), SignKeyVersion);

  struct Spoil {
    const char* name;
    int offset;
    int expected;
  };
  const Spoil spoils[] = {
      {"checksum", 0, SignBadKey},
      {"length", kKeyLengthOffset, SignBadKey},
      {"identifier", kKeyIdentifierOffset + 3, SignBadKey},
      {"public key", kKeyIdentifierOffset + kStrongIdentifierSize, SignBadKey},
  };
  for (const Spoil& s : spoils) {
    uint8_t copy[kStrongKeyRecordSize];
    std::memcpy(copy, record, sizeof copy);
    copy[s.offset] ^= 1;
    if (s.offset != 0) Reseal(copy);
    EXPECT_EQ(SignLoadStrongKey(copy, nullptr), s.expected) << s.name;
  }
  uint8_t other[kStrongKeyRecordSize];
  std::memcpy(other, record, sizeof other);
  other[kKeyVersionOffset] = 3;
  Reseal(other);
  EXPECT_EQ(SignLoadStrongKey(other, nullptr), SignKeyVersion);
  EXPECT_EQ(SignLoadStrongKey(nullptr, nullptr), SignBadArgument);
}

}  // namespace
