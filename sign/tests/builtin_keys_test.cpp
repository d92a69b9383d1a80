// Key sets: several legacy keys, any of which verifies a file, and the
// list of identifiers the library reports for a set.
#include "builtin_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sign.h"
#include "sign_format.h"
#include "test_key_set.h"
#include "test_signer.h"

namespace {

int Check(const SignKeySet& keys, const std::string& data) {
  return SignCheckBuffer(data.data(), static_cast<int>(data.size()), {&keys});
}

std::string Identifiers(const SignKeySet& keys) {
  int size = 0;
  EXPECT_EQ(SignListKeyIdentifiers(keys, nullptr, 0, &size), SignOk);
  std::string text(static_cast<size_t>(size), '\0');
  EXPECT_EQ(SignListKeyIdentifiers(keys, &text[0], size, nullptr), SignOk);
  EXPECT_EQ(text.back(), '\0');
  text.pop_back();
  return text;
}

// A library that carries an old and a new key accepts files of either,
// whichever line comes first, and no others.
TEST(BuiltinKeys, AFileVerifiesWithALineOfAnyKeyInForce) {
  const TestKey old = MakeTestKey(501);
  const TestKey young = MakeTestKey(502);
  const TestKey third = MakeTestKey(503);
  const TestKeySet keys = LegacyKeySet({old.record, young.record});
  const std::string content = "[main]\r\nversion=4\r\n";
  std::string spoiledOld = SignatureLine(old, content);
  spoiledOld[40] = spoiledOld[40] == 'j' ? 'W' : 'j';
  struct Case {
    const char* name;
    std::string data;
    int expected;
  };
  const Case cases[] = {
      {"old key", SignContent(content, {&old}), SignOk},
      {"new key", SignContent(content, {&young}), SignOk},
      {"both keys", SignContent(content, {&young, &old}), SignOk},
      {"a third key", SignContent(content, {&third}), SignNoSignature},
      {"the old key's line spoiled, the new one's good", content + spoiledOld + SignatureLine(young, content),
       SignOk},
      {"only a spoiled line", content + spoiledOld, SignBadSignature},
      {"the configured key, out of force", SignContent(content, {&DevelopmentKey()}),
       SignNoSignature},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(keys.keys(), c.data), c.expected) << c.name;
}

// The identifiers as signature lines carry them: 22 characters each.
TEST(BuiltinKeys, IdentifiersOfEveryKeyInForce) {
  const std::string first = DevelopmentKey().identifier.substr(0, kSignIdentifierSize);
  EXPECT_EQ(Identifiers(kSignBuiltinKeys), first);
  const TestKey second = MakeTestKey(504);
  const std::string secondId = second.identifier.substr(0, kSignIdentifierSize);
  const TestKeySet legacy = LegacyKeySet({DevelopmentKey().record, second.record});
  EXPECT_EQ(Identifiers(legacy.keys()), first + " " + secondId);
  const std::string strongRecord = DevelopmentStrongRecord();
  const std::string strongId = strongRecord.substr(12, 22);
  {
    const TestKeySet strong =
        TestKeySet({DevelopmentKey().record, second.record}, {strongRecord, strongRecord});
    EXPECT_EQ(Identifiers(strong.keys()),
              first + " " + secondId + "\t" + strongId + " " + strongId);
    int size = 0;
    char small[8];
    EXPECT_EQ(SignListKeyIdentifiers(strong.keys(), small, sizeof small, &size),
              SignBufferTooSmall);
    EXPECT_EQ(size, static_cast<int>(Identifiers(strong.keys()).size()) + 1);
  }
  EXPECT_EQ(kSignBuiltinKeys.strongCount, kBuiltinStrongKeyCount);
  EXPECT_EQ(kSignBuiltinKeys.legacyCount, kBuiltinKeyCount);
}

}  // namespace
