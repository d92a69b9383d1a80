#include "typed_access.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file_error.h"
#include "test_files.h"

namespace {

constexpr uint32_t kReadShared = 0x02030108;

class TypedAccess : public ::testing::Test {
 protected:
  ScratchFolder folder;
  std::string path = folder / "typed.bin";
};

TEST_F(TypedAccess, RoundTripInLittleEndianLayout) {
  {
    MappedFile file(path.c_str(), kOpenWrite);
    ASSERT_EQ(GetLastFileError(), FileError::Ok);
    ASSERT_EQ(WriteU8(file, 0xA1), FileError::Ok);
    ASSERT_EQ(WriteU16(file, 0xB2C3), FileError::Ok);
    ASSERT_EQ(WriteU32(file, 0xD4E5F607u), FileError::Ok);
    ASSERT_EQ(WriteU64(file, 0x0102030405060708ull), FileError::Ok);
    ASSERT_EQ(WriteCountedString(file, "hello"), FileError::Ok);
    ASSERT_EQ(WriteCountedString(file, nullptr), FileError::Ok);
    ASSERT_EQ(WriteCountedString(file, ""), FileError::Ok);
    ASSERT_EQ(WriteText(file, "line one\nline two\n"), FileError::Ok);
    ASSERT_EQ(WriteText(file, nullptr), FileError::Ok);
  }
  const std::string expected = std::string("\xA1\xC3\xB2\x07\xF6\xE5\xD4\x08\x07\x06\x05\x04\x03\x02\x01", 15) +
                               std::string("\x05\0\0\0hello", 9) + std::string(8, '\0') +
                               "line one\nline two\n";
  ASSERT_TRUE(ReadWholeFile(path) == expected) << "on-disk layout";

  MappedFile file(path.c_str(), kReadShared);
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  EXPECT_EQ(ReadU8(file, &u8), FileError::Ok);
  EXPECT_EQ(ReadU16(file, &u16), FileError::Ok);
  EXPECT_EQ(ReadU32(file, &u32), FileError::Ok);
  EXPECT_EQ(ReadU64(file, &u64), FileError::Ok);
  EXPECT_EQ(u8, 0xA1);
  EXPECT_EQ(u16, 0xB2C3);
  EXPECT_EQ(u32, 0xD4E5F607u);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  for (const char* text : {"hello", "", ""}) {
    std::unique_ptr<char[]> got;
    uint32_t length = 99;
    ASSERT_EQ(ReadCountedString(file, got, &length), FileError::Ok);
    ASSERT_TRUE(got);
    EXPECT_STREQ(got.get(), text);
    EXPECT_EQ(length, std::strlen(text));
  }
  char line[32];
  uint32_t length = 0;
  EXPECT_EQ(ReadLine(file, line, sizeof line, &length), FileError::Ok);
  EXPECT_STREQ(line, "line one\n");
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(ReadLine(file, line, sizeof line, &length), FileError::Ok);
  EXPECT_STREQ(line, "line two\n");
  EXPECT_EQ(ReadLine(file, line, sizeof line, &length), FileError::EndOfFile);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(line, "");
}

TEST_F(TypedAccess, ShortReadsGiveEndOfFileAndKeepTheRestOfTheVariable) {
  WriteBytes(path, std::string("\x11\x22\x33", 3));
  MappedFile file(path.c_str(), kReadShared);
  uint64_t u64 = 0xFFFFFFFFFFFFFFFFull;
  EXPECT_EQ(ReadU64(file, &u64), FileError::EndOfFile);
  EXPECT_EQ(GetLastFileError(), FileError::EndOfFile);
  EXPECT_EQ(u64, 0xFFFFFFFFFF332211ull);
  uint8_t u8 = 7;
  EXPECT_EQ(ReadU8(file, &u8), FileError::EndOfFile);
  EXPECT_EQ(u8, 7);
  EXPECT_EQ(ReadU32(file, nullptr), FileError::BadName);
}

TEST_F(TypedAccess, CountedStringLongerThanTheRestIsRefusedBeforeAllocating) {
  const struct {
    std::string bytes;
    int result;
  } cases[] = {
      {std::string("\x06\0\0\0hello", 9), FileError::EndOfFile},      // one byte short
      {std::string("\xFF\xFF\xFF\xFF", 4), FileError::EndOfFile},     // would be a 4 GiB allocation
      {std::string("\x05\0", 2), FileError::EndOfFile},               // the count itself is cut
  };
  for (const auto& c : cases) {
    WriteBytes(path, c.bytes);
    MappedFile file(path.c_str(), kReadShared);
    std::unique_ptr<char[]> got(new char[1]);
    uint32_t length = 99;
    EXPECT_EQ(ReadCountedString(file, got, &length), c.result);
    EXPECT_FALSE(got) << "nothing allocated";
    EXPECT_EQ(length, 99u);
  }
}

TEST_F(TypedAccess, ReadLineKeepsLongLinesWholeAcrossCalls) {
  WriteBytes(path, "abcdefgh\nxy");
  MappedFile file(path.c_str(), kReadShared);
  char line[4];
  uint32_t length = 0;
  std::string pieces;
  // A line longer than the buffer comes in pieces of capacity - 1 bytes.
  for (const char* expected : {"abc", "def", "gh\n"}) {
    ASSERT_EQ(ReadLine(file, line, sizeof line, &length), FileError::Ok);
    EXPECT_STREQ(line, expected);
    EXPECT_EQ(length, std::strlen(expected));
  }
  // A capacity that holds no byte is refused and consumes nothing.
  char one[1] = {'#'};
  EXPECT_EQ(ReadLine(file, one, 1, &length), FileError::NoMemory);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(length, 0u);
  // The last line has no newline: end of file, but what came is terminated.
  EXPECT_EQ(ReadLine(file, line, sizeof line, &length), FileError::EndOfFile);
  EXPECT_STREQ(line, "xy");
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(ReadLine(file, nullptr, 4, &length), FileError::BadName);
}

// A read that fails after part of a line was stored returns that read's code
// with the stored part terminated. The fault is made real by making the
// second page of the object's view inaccessible.
TEST_F(TypedAccess, ReadLineFailingMidwayTerminatesWhatItStored) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uint32_t page = info.dwPageSize;
  WriteBytes(path, std::string(page - 6, 'a') + "\n" + std::string(200, 'b') + "\n");
  const std::vector<void*> before = MappedViews();
  MappedFile file(path.c_str(), kReadShared);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  auto* view = static_cast<char*>(NewMappedView(before));
  ASSERT_NE(view, nullptr);
  DWORD old;
  ASSERT_TRUE(VirtualProtect(view + page, page, PAGE_NOACCESS, &old));
  std::string skipped(page - 5, '\0');
  uint32_t count = 0;
  ASSERT_EQ(file.Read(&skipped[0], page - 5, &count), FileError::Ok);

  char line[64];
  std::memset(line, '#', sizeof line);
  uint32_t length = 0;
  EXPECT_EQ(ReadLine(file, line, sizeof line, &length), FileError::DeviceError);
  EXPECT_EQ(length, 5u);
  EXPECT_STREQ(line, "bbbbb");
  VirtualProtect(view + page, page, old, &old);
}

}  // namespace
