#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_keys.h"
#include "key_record.h"
#include "sign.h"
#include "sign_test_util.h"
#include "test_signer.h"

namespace {

struct Source {
  const std::string* data;
  size_t offset = 0;
  int extra = 0;        // bytes claimed beyond what was asked for
  int failOnCall = -1;  // call number that returns -1
  int calls = 0;
};

int ReadSource(void* user, void* buffer, int size) {
  Source* s = static_cast<Source*>(user);
  if (s->calls++ == s->failOnCall) return -1;
  const size_t n = std::min(static_cast<size_t>(size), s->data->size() - s->offset);
  std::memcpy(buffer, s->data->data() + s->offset, n);
  s->offset += n;
  return static_cast<int>(n) + s->extra;
}

struct KeyArgs {
  int builtin = 1;
  std::vector<const uint8_t*> list;
  int every = 0;
  const uint8_t* const* keys() const { return list.empty() ? nullptr : list.data(); }
  int count() const { return static_cast<int>(list.size()); }
};

// The built-in keys when asked for, the list, and the counting allocator.
SignOptions KeyOptions(const KeyArgs& k) {
  return SignOptions{k.builtin ? &kSignBuiltinKeys : nullptr, k.keys(), k.count(), k.every,
                     &kCountingAllocator};
}

struct Outcome {
  int rc;
  int content;
};

Outcome Stream(const std::string& data, int bufferSize, const KeyArgs& k) {
  std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
  Source source{&data};
  Outcome out{0, -1};
  out.rc =
      SignCheckStream(ReadSource, &source, buffer.data(), bufferSize, KeyOptions(k), &out.content);
  return out;
}

Outcome Buffer(const std::string& data, const KeyArgs& k) {
  Outcome out{0, -1};
  out.rc = SignCheckBuffer(data.data(), static_cast<int>(data.size()), KeyOptions(k), &out.content);
  return out;
}

const TestKey& SecondKey() {
  static const TestKey key = MakeTestKey(2);
  return key;
}

const std::string kContent = "[Bases]\r\n0=base.bin\r\n0.sig=abc\r\n0.size=123\r\n";

TEST(SignDrivers, ArgumentChecksComeFirst) {
  const std::string data = SignContent(kContent, {&DevelopmentKey()});
  std::vector<uint8_t> buffer(100);
  Source source{&data};
  const uint8_t* oneKey[] = {Bytes(SecondKey().record)};
  EXPECT_EQ(SignBufferTooSmall,
            SignCheckStream(ReadSource, &source, buffer.data(), 64, SignOptions{}));
  EXPECT_EQ(0, source.calls);
  const SignKeySet& builtin = kSignBuiltinKeys;
  const SignKeySet noLegacyKey{builtin.legacy, 0, builtin.strong, 0};
  const SignKeySet noLegacyRecords{nullptr, 1, builtin.strong, 0};
  const SignKeySet strongCountWithoutRecords{builtin.legacy, builtin.legacyCount, nullptr, 1};
  const SignKeySet negativeStrongCount{builtin.legacy, builtin.legacyCount, builtin.strong, -1};
  struct Case {
    const char* name;
    const SignKeySet* keySet;
    const uint8_t* const* keys;
    int count;
  } cases[] = {
      {"no key at all", nullptr, nullptr, 0},
      {"list with count 0", &builtin, oneKey, 0},
      {"negative count", nullptr, oneKey, -1},
      {"count without list", &builtin, nullptr, 1},
      {"a key set without a legacy key", &noLegacyKey, nullptr, 0},
      {"a key set without its legacy records", &noLegacyRecords, oneKey, 1},
      {"a strong count without strong records", &strongCountWithoutRecords, nullptr, 0},
      {"a negative strong count", &negativeStrongCount, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SignOptions options{c.keySet, c.keys, c.count, 1};
    EXPECT_EQ(SignBadArgument,
              SignCheckStream(ReadSource, &source, buffer.data(), 100, options));
    EXPECT_EQ(SignBadArgument,
              SignCheckBuffer(data.data(), static_cast<int>(data.size()), options));
  }
  EXPECT_EQ(0, source.calls);
  EXPECT_EQ(SignBadArgument, SignCheckBuffer(data.data(), 0, {&kSignBuiltinKeys}));
  EXPECT_EQ(SignBadArgument, SignCheckBuffer(nullptr, 10, {&kSignBuiltinKeys}));
  EXPECT_EQ(SignBadArgument,
            SignCheckStream(ReadSource, &source, nullptr, 100, {&kSignBuiltinKeys}));
}

TEST(SignDrivers, StreamReadFailures) {
  const std::string data = SignContent(std::string(300, 'x'), {&DevelopmentKey()});
  std::vector<uint8_t> buffer(100);
  struct Case {
    const char* name;
    int extra;
    int failOnCall;
  } cases[] = {
      {"one byte more than asked", 1, -1},
      {"failure at once", 0, 0},
      {"failure in the middle", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source{&data};
    source.extra = c.extra;
    source.failOnCall = c.failOnCall;
    EXPECT_EQ(SignStreamError,
              SignCheckStream(ReadSource, &source, buffer.data(), 100, {&kSignBuiltinKeys}));
  }
  const std::string empty;
  Source source{&empty};
  EXPECT_EQ(SignNoSignature,
            SignCheckStream(ReadSource, &source, buffer.data(), 100, {&kSignBuiltinKeys}));
}

std::string WithByteChanged(std::string s, size_t at, char to) {
  s[at] = to;
  return s;
}

TEST(SignDrivers, AllDriversAgree) {
  const TestKey& dev = DevelopmentKey();
  const TestKey& second = SecondKey();
  const std::string byDev = SignContent(kContent, {&dev});
  const std::string byBoth = SignContent(kContent, {&dev, &second});
  const std::string bySecond = SignContent(kContent, {&second});
  const std::string badVersion = MakeKeyRecord(2, 24, 192);
  const std::string badChecksum = WithByteChanged(MakeKeyRecord(1, 24, 192), 0, 'x');
  const std::string secondText = KeyRecordText(second.record);
  const uint8_t* secondKey = Bytes(second.record);
  const size_t textAt = kContent.size() + 26;
  // 21 lines: the earliest is content, the others sign the content with it.
  const std::string firstLine = SignatureLine(dev, kContent);
  std::string longRun = kContent + firstLine;
  for (int i = 0; i < 20; ++i) longRun += SignatureLine(second, kContent + firstLine);

  struct Case {
    const char* name;
    std::string data;
    KeyArgs keys;
    int rc;
  } cases[] = {
      {"built-in key", byDev, {1, {}, 0}, SignOk},
      {"no signature lines", kContent + "plain", {1, {}, 0}, SignNoSignature},
      {"line names another key", bySecond, {1, {}, 0}, SignNoSignature},
      {"signature text changed", WithByteChanged(byDev, textAt + 5, byDev[textAt + 5] == 'A' ? 'B' : 'A'),
       {1, {}, 0}, SignBadSignature},
      {"stray character in the text", WithByteChanged(byDev, textAt + 30, '!'), {1, {}, 0},
       SignBadSignature},
      // Bytes no line may hold: the data ends in no line, so it is not signed.
      {"zero byte in the text", WithByteChanged(byDev, textAt + 30, '\0'), {1, {}, 0},
       SignNoSignature},
      {"line feed in the identifier", WithByteChanged(byDev, textAt - 1, '\n'), {1, {}, 0},
       SignNoSignature},
      {"a line with a line break after the run", byDev + "\r\n; \r\n1=old.dat,,140," +
       std::string(41, '_') + "\xAD\xAD", {1, {}, 0}, SignNoSignature},
      {"a line with a leading zero byte after the run", byDev + "\r\n; " + std::string(1, '\0') +
       std::string(57, 'z') + "\xAD\xAD", {1, {}, 0}, SignNoSignature},
      {"another key's line after the run", byDev + SignatureLine(second, "other"), {1, {}, 0},
       SignOk},
      {"content changed", WithByteChanged(byDev, 3, 'x'), {1, {}, 0}, SignBadSignature},
      {"second key, any", bySecond, {1, {secondKey}, 0}, SignOk},
      {"second key, every", bySecond, {1, {secondKey}, 1}, SignNoSignature},
      {"both keys, every", byBoth, {1, {secondKey}, 1}, SignOk},
      {"text-form key", bySecond, {0, {Bytes(secondText)}, 1}, SignOk},
      {"malformed after a good key, any", byDev, {1, {Bytes(badChecksum)}, 0}, SignOk},
      {"malformed after a good key, every", byDev, {1, {Bytes(badChecksum)}, 1}, SignBadKey},
      {"malformed before a good key", bySecond, {0, {Bytes(badChecksum), secondKey}, 0}, SignBadKey},
      {"key version 2", bySecond, {0, {Bytes(badVersion)}, 0}, SignKeyVersion},
      {"empty entry after a good key, any", byDev, {1, {nullptr}, 0}, SignOk},
      {"empty entry, every", byDev, {1, {nullptr}, 1}, SignBadArgument},
      {"content longer than one hashing piece", SignContent(std::string(100000, 'c'), {&dev}),
       {1, {}, 0}, SignOk},
      {"21-line run", longRun, {0, {secondKey}, 1}, SignOk},
      {"21-line run, first line's key", longRun, {1, {}, 0}, SignNoSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome buffer = Buffer(c.data, c.keys);
    EXPECT_EQ(c.rc, buffer.rc);
    const int size = static_cast<int>(c.data.size());
    for (int chunk : {65, 4096, std::max(65, size + 1)}) {
      const Outcome stream = Stream(c.data, chunk, c.keys);
      EXPECT_EQ(c.rc, stream.rc) << "chunks of " << chunk;
      if (buffer.content >= 0) {
        EXPECT_EQ(buffer.content, stream.content) << "chunks of " << chunk;
      }
    }
    // Without a callback the buffer holds the whole data, and the size rule still holds.
    std::string copy = c.data;
    int content = -1;
    EXPECT_EQ(size > 64 ? c.rc : SignBufferTooSmall,
              SignCheckStream(nullptr, nullptr, &copy[0], size, KeyOptions(c.keys), &content));
    if (buffer.content >= 0) {
      EXPECT_EQ(buffer.content, content);
    }
  }
}

TEST(SignDrivers, HashBufferArguments) {
  ShaContext context;
  const char bytes[] = "abc";
  EXPECT_EQ(SignBadArgument, SignHashBuffer(nullptr, bytes, 3));
  EXPECT_EQ(SignBadArgument, SignHashBuffer(&context, nullptr, 3));
  EXPECT_EQ(SignBadArgument, SignHashBuffer(&context, bytes, -1));
  ASSERT_EQ(SignOk, SignHashBuffer(&context, bytes, 3));
  ShaContext direct;
  ShaInit(&direct);
  ShaUpdate(&direct, bytes, 3);
  ShaFinal(&direct);
  EXPECT_EQ(0, std::memcmp(direct.digest, context.digest, sizeof direct.digest));
}

TEST(SignDrivers, TwoLinesOfOneKeyEachDriverTriesItsFirst) {
  // The earlier line has a bad signature, the later a good one.
  const std::string good = SignatureLine(DevelopmentKey(), kContent);
  const std::string bad = SignatureLine(DevelopmentKey(), kContent + "other");
  const std::string data = kContent + bad + good;
  const KeyArgs builtin;
  EXPECT_EQ(SignBadSignature, Stream(data, 4096, builtin).rc);
  EXPECT_EQ(SignOk, Buffer(data, builtin).rc);
}

TEST(SignDrivers, FalseOpeningsBeforeTheRunAtEveryChunkSize) {
  const std::vector<std::string> contents = {
      kContent + "\r\n; x",
      kContent + "\r\n; " + std::string(59, 'y'),
      kContent + "\r\n; " + std::string(30, 'y') + "\r\n; " + std::string(20, 'z'),
      kContent + "\r\n;",
      kContent + "\r\n; \r\n; \r",
      std::string(5000, 'w') + "\r\n; " + std::string(10, 'v'),
  };
  for (const std::string& content : contents) {
    const std::string data = SignContent(content, {&DevelopmentKey(), &SecondKey()});
    SCOPED_TRACE(Hex(content.substr(content.size() > 80 ? content.size() - 80 : 0)));
    KeyArgs both{1, {Bytes(SecondKey().record)}, 1};
    ASSERT_EQ(SignOk, Buffer(data, both).rc);
    std::vector<int> sizes;
    for (int s = 65; s <= 400; ++s) sizes.push_back(s);
    for (int s : {1000, 4096, 4097, 65536, static_cast<int>(data.size())}) sizes.push_back(s);
    for (int size : sizes) {
      const Outcome stream = Stream(data, size, both);
      ASSERT_EQ(SignOk, stream.rc) << "chunks of " << size;
      ASSERT_EQ(static_cast<int>(content.size()), stream.content) << "chunks of " << size;
    }
  }
}

TEST(SignDrivers, BufferReleasesItsStateOnEveryPath) {
  const std::string byDev = SignContent(kContent, {&DevelopmentKey()});
  const std::string badChecksum = WithByteChanged(MakeKeyRecord(1, 24, 192), 0, 'x');
  const std::string tampered = WithByteChanged(byDev, 2, 'q');
  struct Case {
    const char* name;
    const std::string* data;
    KeyArgs keys;
    int rc;
  } cases[] = {
      {"verified", &byDev, {1, {}, 0}, SignOk},
      {"bad signature", &tampered, {1, {}, 0}, SignBadSignature},
      {"bad key", &byDev, {1, {Bytes(badChecksum)}, 1}, SignBadKey},
      {"empty entry", &byDev, {1, {nullptr}, 1}, SignBadArgument},
      {"no line for the key", &byDev, {0, {Bytes(SecondKey().record)}, 0}, SignNoSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingHooks hooks;
    EXPECT_EQ(c.rc, Buffer(*c.data, c.keys).rc);
    EXPECT_EQ(1, CountingAllocator::calls);
    EXPECT_EQ(0, CountingAllocator::live);
  }
  CountingHooks failing(0);
  EXPECT_EQ(SignNoMemory, Buffer(byDev, KeyArgs()).rc);
  EXPECT_EQ(0, CountingAllocator::live);
}

// The stream driver's line store and work record come from the call's allocator too:
// refusing either gives -1003 and leaves nothing allocated.
TEST(SignDrivers, StreamTakesItsWorkAreasFromTheHooks) {
  const std::string byDev = SignContent(kContent, {&DevelopmentKey()});
  {
    CountingHooks hooks;
    EXPECT_EQ(SignOk, Stream(byDev, 100, KeyArgs()).rc);
    EXPECT_EQ(2, CountingAllocator::calls);
    EXPECT_EQ(0, CountingAllocator::live);
  }
  for (int refused : {0, 1}) {
    SCOPED_TRACE(refused);
    CountingHooks failing(refused);
    EXPECT_EQ(SignNoMemory, Stream(byDev, 100, KeyArgs()).rc);
    EXPECT_EQ(0, CountingAllocator::live);
  }
}

}  // namespace
