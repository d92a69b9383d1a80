#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builtin_keys.h"
#include "sign.h"
#include "sign_test_util.h"
#include "test_signer.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

unsigned long ProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

int OpenForTail(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
  return open(path.c_str(), O_RDONLY);
#endif
}

class SignFileDrivers : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process in the name: the native tests of every build on the
    // machine share one temp folder.
    dir_ = fs::temp_directory_path() /
           (std::string("quarmel-sign-") + std::to_string(ProcessId()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

const std::string kContent = "[Bases]\r\n0=base.bin\r\n";

TEST_F(SignFileDrivers, CheckFileResults) {
  const std::string signedFile = Write("signed.bin", SignContent(kContent, {&DevelopmentKey()}));
  const std::string plain = Write("plain.bin", kContent);
  const std::string empty = Write("empty.bin", "");
  const TestKey secondKey = MakeTestKey(2);
  const uint8_t* second[] = {Bytes(secondKey.record)};
  struct Case {
    const char* name;
    std::string path;
    int rc;
  } cases[] = {
      {"signed", signedFile, SignOk},
      {"unsigned", plain, SignNoSignature},
      {"empty", empty, SignBadArgument},
      {"missing", PathOf("missing.bin"), SignNotFound},
      {"a folder", dir_.string(), SignCannotRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingHooks hooks;
    EXPECT_EQ(c.rc, SignCheckFile(c.path.c_str(), kCountedBuiltin));
    EXPECT_EQ(0, CountingAllocator::live);
#ifdef _WIN32
    const std::wstring wide = fs::path(c.path).wstring();
    EXPECT_EQ(c.rc, SignCheckFileW(wide.c_str(), kCountedBuiltin));
    EXPECT_EQ(0, CountingAllocator::live);
#endif
  }
  EXPECT_EQ(SignNoSignature, SignCheckFile(signedFile.c_str(), SignOptions{nullptr, second, 1, 0}));
  EXPECT_EQ(SignBadArgument, SignCheckFile(signedFile.c_str(), SignOptions{}));
  EXPECT_EQ(SignBadArgument, SignCheckFile(nullptr, {&kSignBuiltinKeys}));
}

// The file drivers read a file's tail and then its content in blocks; their
// verdict and the bytes they hash must be those of the whole image in memory,
// whatever the file's size relative to the block and the tail.
TEST_F(SignFileDrivers, AgreeWithTheBufferDriverAcrossReadBorders) {
  const TestKey secondKey = MakeTestKey(7);
  const uint8_t* second[] = {Bytes(secondKey.record)};
  constexpr int kBlock = 64 * 1024;
  for (int contentSize : {1, 100, 1279, 1280, 1281, kBlock - 64, kBlock, kBlock + 1, 3 * kBlock + 17}) {
    std::string content(static_cast<size_t>(contentSize), '\0');
    for (int i = 0; i < contentSize; ++i) content[i] = static_cast<char>(i * 131 + contentSize);
    // One line; two keys' lines; more lines than the driver takes, so the
    // earliest become content.
    std::string many = content;
    for (int i = 0; i < 21; ++i) many = SignContent(many, {&DevelopmentKey()});
    for (const std::string& image : {SignContent(content, {&DevelopmentKey()}),
                                     SignContent(content, {&secondKey, &DevelopmentKey()}), many}) {
      for (int tamper : {-1, 0, contentSize / 2, contentSize - 1}) {
        SCOPED_TRACE(::testing::Message() << "content " << contentSize << ", image "
                                          << image.size() << ", tampered at " << tamper);
        std::string bytes = image;
        if (tamper >= 0) bytes[tamper] ^= 0x20;
        const std::string path = Write("agree.bin", bytes);
        for (bool secondOnly : {false, true}) {
          const int useBuiltin = secondOnly ? 0 : 1;
          const uint8_t* const* keys = secondOnly ? second : nullptr;
          const int count = secondOnly ? 1 : 0;
          const int expected = SignCheckBuffer(
              bytes.data(), static_cast<int>(bytes.size()),
              SignOptions{useBuiltin ? &kSignBuiltinKeys : nullptr, keys, count, 0});
          EXPECT_EQ(expected, SignCheckFile(path.c_str(),
                                            SignOptions{useBuiltin ? &kSignBuiltinKeys : nullptr,
                                                        keys, count, 0}));
#ifdef _WIN32
          const std::wstring wide = fs::path(path).wstring();
          EXPECT_EQ(expected, SignCheckFileW(wide.c_str(),
                                             SignOptions{useBuiltin ? &kSignBuiltinKeys : nullptr,
                                                         keys, count, 0}));
#endif
        }
      }
    }
  }
}

TEST_F(SignFileDrivers, ImageAllocationFailureReleasesEverything) {
  const std::string signedFile = Write("signed.bin", SignContent(kContent, {&DevelopmentKey()}));
  // The first allocation (the read block) fails, then the second (the state).
  for (int failFrom : {0, 1}) {
    SCOPED_TRACE(failFrom);
    CountingHooks hooks(failFrom);
    EXPECT_EQ(SignNoMemory, SignCheckFile(signedFile.c_str(), kCountedBuiltin));
    EXPECT_EQ(0, CountingAllocator::live);
#ifdef _WIN32
    CountingAllocator::calls = 0;
    const std::wstring wide = fs::path(signedFile).wstring();
    EXPECT_EQ(SignNoMemory, SignCheckFileW(wide.c_str(), kCountedBuiltin));
    EXPECT_EQ(0, CountingAllocator::live);
#endif
  }
}

#ifndef _WIN32
TEST_F(SignFileDrivers, OtherOpenFailuresAndOversizedFiles) {
  const std::string plain = Write("plain.bin", kContent);
  EXPECT_EQ(SignOpenFailed, SignCheckFile((plain + "/below").c_str(), {&kSignBuiltinKeys}));
  // A sparse file past 2 GiB is refused without reading it, not cut short.
  const std::string big = PathOf("big.bin");
  {
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, ftruncate(fileno(f), (1LL << 31) + 100));
    std::fclose(f);
  }
  CountingHooks hooks;
  EXPECT_EQ(SignCannotRead, SignCheckFile(big.c_str(), kCountedBuiltin));
  EXPECT_EQ(0, CountingAllocator::calls);
}
#endif

TEST_F(SignFileDrivers, ReadFileSignatureReturnsTheLastLine) {
  const TestKey second = MakeTestKey(2);
  const std::string data = SignContent(kContent, {&DevelopmentKey(), &second});
  const std::string twoKeys = Write("two.bin", data);
  const std::string secondOnly = Write("second.bin", SignContent(kContent, {&second}));
  const std::string expected = data.substr(data.size() - 60, 58);
  ASSERT_EQ(second.identifier.substr(0, 22), expected.substr(0, 22));

  char text[59] = {};
  EXPECT_EQ(SignOk, SignReadFileSignature(twoKeys.c_str(), text, {&kSignBuiltinKeys}));
  EXPECT_EQ(expected, std::string(text));
  EXPECT_EQ(SignNotFound,
            SignReadFileSignature(PathOf("missing.bin").c_str(), text, {&kSignBuiltinKeys}));
  EXPECT_EQ(SignNoSignature, SignReadFileSignature(secondOnly.c_str(), text, {&kSignBuiltinKeys}));
#ifdef _WIN32
  char wideText[59] = {};
  EXPECT_EQ(SignOk, SignReadFileSignatureW(fs::path(twoKeys).wstring().c_str(), wideText,
                                           {&kSignBuiltinKeys}));
  EXPECT_EQ(expected, std::string(wideText));
  EXPECT_EQ(SignNotFound, SignReadFileSignatureW(fs::path(PathOf("missing.bin")).wstring().c_str(),
                                                 wideText, {&kSignBuiltinKeys}));
  EXPECT_EQ(SignNoSignature, SignReadFileSignatureW(fs::path(secondOnly).wstring().c_str(),
                                                    wideText, {&kSignBuiltinKeys}));
#endif
  // A line after the run whose text starts with a zero byte is no line: the
  // file ends in none and is not signed, rather than yielding an empty text.
  const std::string injected =
      Write("injected.bin", data + "\r\n; " + std::string(1, '\0') + std::string(57, 'z') + "\xAD\xAD");
  EXPECT_EQ(SignNoSignature, SignReadFileSignature(injected.c_str(), text, {&kSignBuiltinKeys}));
}

#ifdef _WIN32
// Through a handle the caller holds, the file verified is the one held, even
// after its name has been given to another file.
TEST_F(SignFileDrivers, ReadHandleSignatureReadsTheHeldFile) {
  const std::string data = SignContent(kContent, {&DevelopmentKey()});
  const std::wstring path = fs::path(Write("held.bin", data)).wstring();
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MoveFileW(path.c_str(), (path + L".moved").c_str()));
  Write("held.bin", kContent + std::string(data.size() - kContent.size(), 'u'));
  SetFilePointer(held, 7, nullptr, FILE_BEGIN);  // wherever the caller left it

  char text[59] = {};
  EXPECT_EQ(SignOk, SignReadHandleSignature(held, text, {&kSignBuiltinKeys}));
  EXPECT_EQ(data.substr(data.size() - 60, 58), std::string(text));
  EXPECT_EQ(SignNoSignature, SignReadFileSignatureW(path.c_str(), text, {&kSignBuiltinKeys}));
  CloseHandle(held);
  EXPECT_EQ(SignBadArgument,
            SignReadHandleSignature(INVALID_HANDLE_VALUE, text, {&kSignBuiltinKeys}));
}

// Through the caller's block the outcome and the text are those of the
// driver's own block, for files within one chunk, at its size and beyond,
// signed and changed after signing; one block serves them all.
TEST_F(SignFileDrivers, ReadHandleSignatureWithTheCallersBlock) {
  std::vector<uint8_t> block(kSignHandleBlockSize, 0xcc);
  for (size_t contentSize : {size_t{100}, size_t{kSignReadChunk - 64}, size_t{kSignReadChunk},
                             size_t{300000}}) {
    for (bool changed : {false, true}) {
      SCOPED_TRACE(std::to_string(contentSize) + (changed ? " changed" : ""));
      std::string data = SignContent(std::string(contentSize, 'k'), {&DevelopmentKey()});
      if (changed) data[contentSize / 2] ^= 1;
      const std::wstring path = fs::path(Write("block.bin", data)).wstring();
      HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      char own[59] = {};
      char given[59] = {};
      const int expected = SignReadHandleSignature(held, own, {&kSignBuiltinKeys});
      EXPECT_EQ(expected, changed ? SignBadSignature : SignOk);
      EXPECT_EQ(SignReadHandleSignatureWith(held, given, block.data(), kSignHandleBlockSize,
                                            {&kSignBuiltinKeys}),
                expected);
      EXPECT_EQ(std::string(given), std::string(own));
      EXPECT_EQ(SignBadArgument,
                SignReadHandleSignatureWith(held, given, block.data(), kSignHandleBlockSize - 1,
                                            {&kSignBuiltinKeys}));
      EXPECT_EQ(SignBadArgument,
                SignReadHandleSignatureWith(held, given, nullptr, 0, {&kSignBuiltinKeys}));
      CloseHandle(held);
    }
  }
}

// A handle just opened is verified as the size its holder took from it:
// bytes beyond that size are not the file verified, and a file shorter than
// it fails as a short read.
TEST_F(SignFileDrivers, OpenedHandleIsVerifiedAtTheGivenSize) {
  std::vector<uint8_t> block(kSignHandleBlockSize);
  for (size_t contentSize : {size_t{100}, size_t{300000}}) {
    SCOPED_TRACE(contentSize);
    const std::string data = SignContent(std::string(contentSize, 'o'), {&DevelopmentKey()});
    const std::wstring path = fs::path(Write("opened.bin", data + "appended")).wstring();
    const uint32_t size = static_cast<uint32_t>(data.size());
    for (const auto& c : {std::make_pair(size, SignOk), std::make_pair(size + 8, SignNoSignature),
                          std::make_pair(size + 9, SignCannotRead)}) {
      HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      char text[59] = {};
      EXPECT_EQ(SignReadOpenedHandleSignature(held, c.first, text, block.data(),
                                              kSignHandleBlockSize, nullptr, {&kSignBuiltinKeys}),
                c.second)
          << c.first;
      if (c.second == SignOk) {
        EXPECT_EQ(std::string(text), data.substr(data.size() - 60, 58));
      }
      CloseHandle(held);
    }
  }
}

// Content long enough that the next chunk is read on a second thread while
// the current one is hashed gives the buffer driver's outcome and text, for
// a last chunk short or full and a change in the first, a middle and the
// last chunk; a raised stop cancels it, and every block goes back.
TEST_F(SignFileDrivers, ReadingAheadAgreesWithTheBufferDriver) {
  constexpr size_t kLong = size_t{8} << 20;  // where reading ahead starts
  std::vector<uint8_t> block(kSignHandleBlockSize);
  const struct {
    size_t contentSize;
    long changedAt;  // -1: unchanged
  } cases[] = {{kLong, -1}, {kLong + 12345, -1}, {kLong, 0},
               {kLong + 12345, static_cast<long>(kLong / 2) + 1}, {kLong + 12345, kLong + 12344}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.contentSize) + " changed at " + std::to_string(c.changedAt));
    std::string content(c.contentSize, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 >> 7);
    std::string data = SignContent(content, {&DevelopmentKey()});
    if (c.changedAt >= 0) data[static_cast<size_t>(c.changedAt)] ^= 0x20;
    const int expected = SignCheckBuffer(data.data(), static_cast<int>(data.size()), {&kSignBuiltinKeys});
    EXPECT_EQ(expected, c.changedAt < 0 ? SignOk : SignBadSignature);
    const std::wstring path = fs::path(Write("long.bin", data)).wstring();
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::atomic<int32_t> go{0};
    const std::atomic<int32_t> stop{1};
    for (void* given : {static_cast<void*>(block.data()), static_cast<void*>(nullptr)}) {
      CountingHooks hooks;
      char text[59] = {};
      EXPECT_EQ(SignReadHandleSignatureUntil(held, text, given, kSignHandleBlockSize, &go,
                                             kCountedBuiltin),
                expected);
      if (expected == SignOk) {
        EXPECT_EQ(std::string(text), data.substr(data.size() - 60, 58));
      }
      EXPECT_EQ(SignReadHandleSignatureUntil(held, text, given, kSignHandleBlockSize, &stop,
                                             kCountedBuiltin),
                SignCancelled);
      EXPECT_EQ(CountingAllocator::live, 0);
    }
    CloseHandle(held);
  }
}
#endif

#ifdef _WIN32
// A wide path names its own file, never the look-alike that a fitting ANSI
// conversion gives under code page 1252, here a signed file beside an
// unsigned one: the NT family opens the wide path, the older family refuses
// a path the code page cannot carry.
TEST_F(SignFileDrivers, WidePathsNeverReachALookAlike) {
  ASSERT_EQ(GetACP(), 1252u) << "the look-alikes are those of code page 1252";
  const bool ntFamily = (GetVersion() & 0x80000000u) == 0;
  const std::string image = SignContent(kContent, {&DevelopmentKey()});
  const struct {
    const wchar_t* name;
    const char* lookAlike;
  } cases[] = {
      {L"\x0141.bin", "L.bin"},
      {L"\x0100.bin", "A.bin"},
      {L"\xFF21\xFF22.bin", "AB.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lookAlike);
    Write(c.lookAlike, image);
    const fs::path own = dir_ / c.name;
    std::ofstream(own, std::ios::binary) << kContent;
    const int expected = ntFamily ? SignNoSignature : SignOpenFailed;
    char text[59] = {};
    EXPECT_EQ(expected, SignCheckFileW(own.wstring().c_str(), {&kSignBuiltinKeys}));
    EXPECT_EQ(expected, SignReadFileSignatureW(own.wstring().c_str(), text, {&kSignBuiltinKeys}));
  }
}
#endif

TEST_F(SignFileDrivers, ReadTail) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>(i);
  const std::string path = Write("hundred.bin", hundred);
  char text[58] = {};
  EXPECT_EQ(SignOk, SignReadTail(OpenForTail(path), text));
  EXPECT_EQ(Hex(hundred.substr(40, 58)), Hex(std::string(text, 58)));

  EXPECT_EQ(SignOk, SignReadTail(OpenForTail(Write("sixty.bin", hundred.substr(0, 60))), text));
  EXPECT_EQ(SignTailFailed, SignReadTail(OpenForTail(Write("short.bin", hundred.substr(0, 59))), text));
  EXPECT_EQ(SignTailFailed, SignReadTail(-1, text));
#ifndef _WIN32
  const int fd = OpenForTail(path);
  EXPECT_EQ(SignOk, SignReadTail(fd, text));
  EXPECT_EQ(-1, close(fd)) << "the descriptor was left open";
#endif
}

}  // namespace
