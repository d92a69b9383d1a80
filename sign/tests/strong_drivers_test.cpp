// Files that carry strong triples through every driver, with the development
// strong key in force and with no strong key: the first requires a verifying
// triple in the file's role beside the built-in key's line, the second reads
// files exactly as the library did before triples existed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "builtin_keys.h"
#include "sign.h"
#include "sign_format.h"
#include "strong_test_signer.h"
#include "test_key_set.h"
#include "test_signer.h"

namespace {

constexpr size_t kLine = kSignLineSize;
// A character of the first triple line's signature text.
constexpr size_t kSpoiledOffset = 40;

std::string Content(size_t size) {
  std::string content;
  for (size_t i = 0; content.size() < size; ++i) content += "entry " + std::to_string(i) + "\r\n";
  content.resize(size);
  return content;
}

// The strong triple of content whose lines are rearranged: indices into it.
std::string Rearranged(const std::string& triple, std::initializer_list<int> order) {
  std::string out;
  for (int i : order) out += triple.substr(static_cast<size_t>(i) * kLine, kLine);
  return out;
}

struct Case {
  const char* name;
  std::string data;
  int strongBuild;  // expected status of each driver with the strong key in force
  int legacyBuild;  // and with none
};

// The cases for a file of role: the buffer and stream drivers check the
// index's role, the file driver that hands out the last line a base's.
std::vector<Case> Cases(const std::string& content, SignRole role) {
  const TestKey& legacy = DevelopmentKey();
  const StrongTestKey& strong = DevelopmentStrongKey();
  const SignRole otherRole = role == SignRoleIndex ? SignRoleBase : SignRoleIndex;
  const std::string line = SignatureLine(legacy, content);
  const std::string triple = StrongTripleOf(strong, content, role);
  std::string changed = content;
  changed[changed.size() / 2] ^= 1;
  std::string spoiled = triple;
  spoiled[kSpoiledOffset] = spoiled[kSpoiledOffset] == 'j' ? 'W' : 'j';
  std::string badLegacy = line;
  badLegacy[40] = badLegacy[40] == 'j' ? 'W' : 'j';
  const TestKey other = MakeTestKey(77);
  return {
      {"legacy line and triple", content + line + triple, SignOk, SignOk},
      {"triple before the legacy line", content + triple + line, SignOk, SignOk},
      {"another key's line after the triple", content + line + triple + SignatureLine(other, content),
       SignOk, SignOk},
      {"legacy line only", content + line, SignBadSignature, SignOk},
      {"triple only", content + triple, SignNoSignature, SignNoSignature},
      {"content changed, legacy line made again, old triple kept",
       changed + SignatureLine(legacy, changed) + triple, SignBadSignature, SignOk},
      {"triple of another strong key",
       content + line + StrongTripleOf(MakeStrongTestKey(9), content, role), SignBadSignature,
       SignOk},
      {"triple of the other role", content + line + StrongTripleOf(strong, content, otherRole),
       SignBadSignature, SignOk},
      {"version 1 triple", content + line + StrongVersion1TripleOf(strong, content),
       SignBadSignature, SignOk},
      {"first triple line missing", content + line + Rearranged(triple, {1, 2}), SignBadSignature,
       SignOk},
      {"last triple line missing", content + line + Rearranged(triple, {0, 1}), SignBadSignature,
       SignOk},
      {"triple lines reordered", content + line + Rearranged(triple, {0, 2, 1}), SignBadSignature,
       SignOk},
      {"triple line changed", content + line + spoiled, SignBadSignature, SignOk},
      {"triple followed by more bytes", content + line + triple + "\r\n", SignNoSignature,
       SignNoSignature},
      {"bad legacy line beside a good triple", content + badLegacy + triple, SignBadSignature,
       SignBadSignature},
  };
}

int Stream(const SignKeySet& keys, const std::string& data, int bufferSize, int* contentLength) {
  struct Source {
    const std::string* data;
    size_t offset;
  } source{&data, 0};
  auto read = [](void* user, void* buffer, int size) {
    Source* s = static_cast<Source*>(user);
    const size_t n = std::min(static_cast<size_t>(size), s->data->size() - s->offset);
    std::memcpy(buffer, s->data->data() + s->offset, n);
    s->offset += n;
    return static_cast<int>(n);
  };
  std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
  return SignCheckStream(read, &source, buffer.data(), bufferSize, {&keys}, contentLength);
}

int File(const SignKeySet& keys, const std::string& data) {
  char path[] = "/tmp/strong_drivers_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) return 1;
  close(fd);
  char text[58];
  const int status = SignReadFileSignature(path, text, {&keys});
  unlink(path);
  return status;
}

void ExpectEveryDriver(const SignKeySet& keys) {
  const bool strongInForce = keys.strongCount > 0;
  // A small file is read whole; one above the 64 KiB read block is streamed.
  for (size_t size : {size_t{300}, size_t{70000}}) {
    const std::string content = Content(size);
    for (const Case& c : Cases(content, SignRoleIndex)) {
      const int expected = strongInForce ? c.strongBuild : c.legacyBuild;
      int length = -1;
      EXPECT_EQ(SignCheckBuffer(c.data.data(), static_cast<int>(c.data.size()), {&keys}, &length),
                expected)
          << c.name << ", " << size << " bytes, buffer driver";
      if (expected == SignOk) {
        EXPECT_EQ(length, static_cast<int>(content.size())) << c.name;
      }
      for (int bufferSize : {65, 4096}) {
        EXPECT_EQ(Stream(keys, c.data, bufferSize, &length), expected)
            << c.name << ", " << size << " bytes, stream driver in chunks of " << bufferSize;
      }
    }
    for (const Case& c : Cases(content, SignRoleBase)) {
      const int expected = strongInForce ? c.strongBuild : c.legacyBuild;
      EXPECT_EQ(File(keys, c.data), expected) << c.name << ", " << size << " bytes, file driver";
    }
  }
}

TEST(StrongDrivers, EveryDriverDecidesAlikeWithTheStrongKey) {
  const TestKeySet strong = StrongKeySet();
  ExpectEveryDriver(strong.keys());
}

TEST(StrongDrivers, EveryDriverReadsAsEverWithNoStrongKey) { ExpectEveryDriver(kSignBuiltinKeys); }

// Rotation: with two strong keys in force, a triple of either passes.
TEST(StrongDrivers, ATripleOfAnyStrongKeyInForcePasses) {
  const StrongTestKey second = MakeStrongTestKey(31);
  const TestKeySet strong = StrongKeySet({DevelopmentStrongRecord(), second.record});
  const std::string content = Content(500);
  const std::string line = SignatureLine(DevelopmentKey(), content);
  const std::pair<const char*, std::string> cases[] = {
      {"first key", content + line + StrongTripleOf(DevelopmentStrongKey(), content, SignRoleBase)},
      {"second key", content + line + StrongTripleOf(second, content, SignRoleBase)},
  };
  for (const auto& c : cases) EXPECT_EQ(File(strong.keys(), c.second), SignOk) << c.first;
  EXPECT_EQ(File(strong.keys(),
                 content + line + StrongTripleOf(MakeStrongTestKey(32), content, SignRoleBase)),
            SignBadSignature);
}

}  // namespace
