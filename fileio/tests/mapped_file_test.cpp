#include "mapped_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_error.h"
#include "test_files.h"

namespace {

// Opens an existing file for reading, shares it for reading and hints random access, as the first
// row of the table below spells out.
constexpr uint32_t kReadShared = 0x02030108;

class MappedFileRead : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

TEST_F(MappedFileRead, OpenFailuresAndTheirCodes) {
  WriteBytes(folder / "empty.bin", "");
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {"", FileError::BadName},
      {folder / "prn.txt", FileError::BadName},
      {folder / "LPT1", FileError::BadName},
      {folder / "aux.dat", FileError::BadName},
      {folder / "Com3.log ", FileError::BadName},
      {folder / (std::string(252, 'n') + ".txt"), FileError::NoMemory},
      {folder / "missing.bin", FileError::NotFound},
      {folder / "no-dir\\missing.bin", FileError::BadName},
      {folder / "empty.bin", FileError::DeviceError},
  };
  for (const auto& c : cases) {
    SetLastFileError(-1);
    MapSystemError(87);  // a sentinel: refusals before the platform open leave it
    MappedFile file(c.path.c_str(), kReadShared);
    EXPECT_EQ(GetLastFileError(), c.code) << c.path;
    if (c.code == FileError::BadName && c.path.find("no-dir") == std::string::npos) {
      EXPECT_EQ(GetLastSystemError(), 87u) << "no platform open for " << c.path;
    }
    file.Close();
    EXPECT_EQ(GetLastFileError(), FileError::Ok) << "Close after a failed open: " << c.path;
    file.Close();
  }
  SetLastFileError(-1);
  MappedFile nullPath(nullptr, 0x08u);
  EXPECT_EQ(GetLastFileError(), FileError::BadName);
}

TEST_F(MappedFileRead, OpensAndReportsItsTrimmedName) {
  const std::string path = folder / "named.bin";
  WriteBytes(path, "abc");
  MappedFile file(path.c_str(), kReadShared);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  EXPECT_STREQ(file.name(), path.c_str());
  uint32_t size = 0;
  EXPECT_EQ(file.GetSize(&size), FileError::Ok);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(file.GetSize(nullptr), FileError::NoMemory);
  file.Close();
  EXPECT_EQ(file.name(), nullptr);
  file.Close();
  EXPECT_EQ(GetLastFileError(), FileError::Ok);
}

TEST_F(MappedFileRead, PlatformParameterConstructorTakesTheModeFromTheAccess) {
  const std::string path = folder / "params.bin";
  {
    MappedFile writer(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_EQ(GetLastFileError(), FileError::Ok);
    uint32_t count = 0;
    ASSERT_EQ(writer.Write("written", 7, &count), FileError::Ok);
  }
  EXPECT_EQ(SizeOnDisk(path), 7u) << "closed as a write-mode object: cut to the logical size";
  MappedFile reader(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  char got[7];
  uint32_t count = 0;
  ASSERT_EQ(reader.Read(got, 7, &count), FileError::Ok);
  EXPECT_EQ(std::string(got, count), "written");
  SetLastFileError(-1);
  MappedFile device((folder / "lpt2.x").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(GetLastFileError(), FileError::BadName);
}

// Offsets are 32-bit: a file of 4 GiB or more is refused rather than seen
// by the low half of its size, which a write-mode Close would cut it to.
TEST_F(MappedFileRead, FileOfFourGibibytesIsRefusedAndKept) {
  const std::string path = folder / "huge.bin";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG high = 1;
  const bool grown = SetFilePointer(file, 100, &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER && SetEndOfFile(file);
  CloseHandle(file);
  if (!grown) GTEST_SKIP() << "the file system cannot hold a sparse 4 GiB file";
  const uint64_t hugeSize = (1ull << 32) + 100;
  ASSERT_EQ(SizeOnDisk(path), hugeSize);
  for (uint32_t flags : {kReadShared, kOpenWrite | (OPEN_EXISTING << 16)}) {
    MappedFile huge(path.c_str(), flags);
    EXPECT_EQ(GetLastFileError(), FileError::Other) << std::hex << flags;
    EXPECT_EQ(GetLastSystemError(), static_cast<uint32_t>(ERROR_FILE_TOO_LARGE));
    huge.Close();
    EXPECT_EQ(SizeOnDisk(path), hugeSize);
  }
}

// Reads a file of several windows in chunks of the given sizes (0 included)
// and checks every count and that the bytes equal the file.
TEST_F(MappedFileRead, WindowSlidingGivesTheFileBytes) {
  const uint32_t window = WindowSize();
  const uint32_t fileSize = 3 * window + window / 2 + 17;
  const std::string content = PatternBytes(fileSize);
  const std::string path = folder / "windows.bin";
  WriteBytes(path, content);
  const std::vector<std::vector<uint32_t>> plans = {
      // Crosses the first border, then ends exactly at the second one, reads
      // from exactly the window end (slide inside the copy), a zero count,
      // then more than remains.
      {window - 10, 20, window - 10, 1, 0, window, fileSize},
      // Spans two borders in one read.
      {5, 2 * window + 3, fileSize},
      // Small reads across every border.
      std::vector<uint32_t>(fileSize / 4093 + 2, 4093),
      // The whole file at once.
      {fileSize + 1000},
  };
  for (size_t p = 0; p < plans.size(); ++p) {
    MappedFile file(path.c_str(), kReadShared);
    ASSERT_EQ(GetLastFileError(), FileError::Ok);
    std::string got;
    uint32_t position = 0;
    for (uint32_t chunk : plans[p]) {
      std::string buffer(chunk + 1, '\0');
      uint32_t count = 0xDEADBEEF;
      ASSERT_EQ(file.Read(&buffer[0], chunk, &count), FileError::Ok) << "plan " << p;
      const uint32_t expected = std::min(chunk, fileSize - position);
      ASSERT_EQ(count, expected) << "plan " << p << " at " << position;
      got.append(buffer, 0, count);
      position += count;
    }
    EXPECT_EQ(position, fileSize) << "plan " << p;
    EXPECT_TRUE(got == content) << "plan " << p << ": bytes differ";
    // At the end: success and 0 bytes, which ends a streaming read.
    char byte;
    uint32_t count = 99;
    EXPECT_EQ(file.Read(&byte, 1, &count), FileError::Ok);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(file.Read(&byte, 0, &count), FileError::Ok);
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(MappedFileRead, FaultWhileCopyingGivesDeviceErrorAndTheProcessGoesOn) {
  const std::string path = folder / "fault.bin";
  WriteBytes(path, PatternBytes(100));
  MappedFile file(path.c_str(), kReadShared);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  auto* page = static_cast<char*>(VirtualAlloc(nullptr, info.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(page, nullptr);
  DWORD old;
  ASSERT_TRUE(VirtualProtect(page, info.dwPageSize, PAGE_NOACCESS, &old));
  for (uint32_t count : {1u, 8u, 50u}) {
    uint32_t outCount = 12345;
    EXPECT_EQ(file.Read(page, count, &outCount), FileError::DeviceError) << count;
    EXPECT_EQ(GetLastFileError(), FileError::DeviceError);
    EXPECT_EQ(outCount, 12345u) << "out count untouched";
  }
  ASSERT_TRUE(VirtualProtect(page, info.dwPageSize, PAGE_READWRITE, &old));
  uint32_t outCount = 0;
  EXPECT_EQ(file.Read(page, 10, &outCount), FileError::Ok);
  EXPECT_EQ(outCount, 10u);
  VirtualFree(page, 0, MEM_RELEASE);
}

}  // namespace
