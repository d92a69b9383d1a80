#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_error.h"
#include "mapped_file.h"
#include "path_checks.h"
#include "test_files.h"

namespace {

constexpr uint32_t kReadShared = 0x02030108;
constexpr uint32_t kWriteNew = kOpenWrite;                           // CREATE_ALWAYS, exclusive
// The disposition sits in bits 16 to 23. Left at zero, write mode would take CREATE_ALWAYS and
// empty the file these tests want to keep.
constexpr uint32_t kWriteExisting = kOpenWrite | (OPEN_EXISTING << 16);
constexpr uint32_t kReadAll = kOpenGenericRead | kOpenGenericAll;     // read mode, may resize

std::string ReadThroughMappedFile(const std::string& path) {
  MappedFile file(path.c_str(), kReadShared);
  EXPECT_EQ(GetLastFileError(), FileError::Ok) << path;
  uint32_t size = 0;
  file.GetSize(&size);
  std::string bytes(size, '\0');
  uint32_t got = 0;
  EXPECT_EQ(file.Read(&bytes[0], size, &got), FileError::Ok);
  bytes.resize(got);
  return bytes;
}

class MappedFileWrite : public ::testing::Test {
 protected:
  ScratchFolder folder;
  const uint32_t window = WindowSize();
};

TEST_F(MappedFileWrite, PiecesOfOddSizesOverSeveralWindowsReadBackAndCloseCutsToSize) {
  const std::string path = folder / "written.bin";
  const std::string content = PatternBytes(3 * window + 12345, 7);
  {
    MappedFile file(path.c_str(), kWriteNew);
    ASSERT_EQ(GetLastFileError(), FileError::Ok);
    const uint32_t pieces[] = {1, 7, 4093, window - 4101, 3, window + 17, 65537};
    size_t at = 0;
    for (size_t i = 0; at < content.size(); ++i) {
      const uint32_t piece = std::min<size_t>(pieces[i % 7], content.size() - at);
      uint32_t count = 0;
      ASSERT_EQ(file.Write(content.data() + at, piece, &count), FileError::Ok) << "at " << at;
      ASSERT_EQ(count, piece);
      at += piece;
      uint32_t size = 0;
      file.GetSize(&size);
      ASSERT_EQ(size, at);
    }
    file.Close();
    EXPECT_EQ(GetLastFileError(), FileError::Ok);
  }
  EXPECT_EQ(SizeOnDisk(path), content.size());
  EXPECT_TRUE(ReadThroughMappedFile(path) == content);
}

// With the position exactly at a window's end, Read slides inside its copy
// loop and Write before copying; both see the same bytes.
TEST_F(MappedFileWrite, PositionAtTheWindowEnd) {
  const std::string path = folder / "edge.bin";
  const std::string first = PatternBytes(window, 1);
  const std::string second = PatternBytes(100, 2);
  {
    MappedFile file(path.c_str(), kWriteNew);
    ASSERT_EQ(GetLastFileError(), FileError::Ok);
    ASSERT_EQ(file.Write(first.data(), window, nullptr), FileError::Ok);
    ASSERT_EQ(file.Write(second.data(), 100, nullptr), FileError::Ok);
    // Back over the border and through it again from the window end.
    uint32_t position = 0;
    ASSERT_EQ(file.Seek(static_cast<int32_t>(window), 0, &position), FileError::Ok);
    ASSERT_EQ(file.Write("XY", 2, nullptr), FileError::Ok);
    ASSERT_EQ(file.Seek(static_cast<int32_t>(window) - 2, 0, nullptr), FileError::Ok);
    char got[4];
    uint32_t count = 0;
    ASSERT_EQ(file.Read(got, 4, &count), FileError::Ok);
    EXPECT_EQ(std::string(got, 4), first.substr(window - 2) + "XY");
  }
  std::string expected = first + second;
  expected[window] = 'X';
  expected[window + 1] = 'Y';
  MappedFile file(path.c_str(), kReadShared);
  std::string head(window, '\0');
  uint32_t count = 0;
  ASSERT_EQ(file.Read(&head[0], window, &count), FileError::Ok);
  std::string tail(100, '\0');
  ASSERT_EQ(file.Read(&tail[0], 100, &count), FileError::Ok);
  EXPECT_TRUE(head + tail == expected);
}

TEST_F(MappedFileWrite, SeekTable) {
  const std::string path = folder / "seek.bin";
  WriteBytes(path, std::string(100, 's'));
  MappedFile reader(path.c_str(), kReadShared);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  MappedFile writer((folder / "seek-w.bin").c_str(), kWriteNew);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  ASSERT_EQ(writer.Write(std::string(100, 'w').data(), 100, nullptr), FileError::Ok);

  const struct {
    int32_t offset;
    int origin;
    int readResult;
    uint32_t readPosition;   // after the seek, when it succeeded; else unchanged
    int writeResult;
    uint32_t writePosition;
  } cases[] = {
      {10, 0, 0, 10, 0, 10},
      {-5, 0, 0, 0, 0, 0},
      {30, 1, 0, 40, 0, 40},
      {-50, 1, 0, 0, 0, 0},
      {0, 2, 0, 100, 0, 100},
      {-1, 2, 0, 99, 0, 99},
      {1, 2, FileError::BadPosition, 10, 0, 101},
      {101, 0, FileError::BadPosition, 10, 0, 101},
      {200, 1, FileError::BadPosition, 10, 0, 210},
      {0, 3, FileError::BadPosition, 10, FileError::BadPosition, 10},
      {0, -1, FileError::BadPosition, 10, FileError::BadPosition, 10},
  };
  for (const auto& c : cases) {
    // Each case starts from position 10, so the relative and refused cases
    // are comparable.
    ASSERT_EQ(reader.Seek(10, 0, nullptr), FileError::Ok);
    ASSERT_EQ(writer.Seek(10, 0, nullptr), FileError::Ok);
    uint32_t readPosition = 777, writePosition = 777;
    EXPECT_EQ(reader.Seek(c.offset, c.origin, &readPosition), c.readResult) << c.offset << " from " << c.origin;
    EXPECT_EQ(GetLastFileError(), c.readResult);
    EXPECT_EQ(writer.Seek(c.offset, c.origin, &writePosition), c.writeResult) << c.offset << " from " << c.origin;
    uint32_t position = 0;
    reader.Seek(0, 1, &position);
    EXPECT_EQ(position, c.readPosition) << c.offset << " from " << c.origin;
    const uint32_t expectedOut = c.readResult == 0 ? c.readPosition : 777u;  // untouched on failure
    EXPECT_EQ(readPosition, expectedOut);
    writer.Seek(0, 1, &position);
    EXPECT_EQ(position, c.writePosition) << c.offset << " from " << c.origin;
  }
}

TEST_F(MappedFileWrite, IsAtEndLeavesThePosition) {
  const std::string path = folder / "end.bin";
  WriteBytes(path, "0123456789");
  MappedFile file(path.c_str(), kReadShared);
  const struct {
    int32_t position;
    bool atEnd;
  } cases[] = {{0, false}, {9, false}, {10, true}, {3, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(file.Seek(c.position, 0, nullptr), FileError::Ok);
    EXPECT_EQ(file.IsAtEnd(), c.atEnd) << c.position;
    uint32_t position = 0;
    file.Seek(0, 1, &position);
    EXPECT_EQ(position, static_cast<uint32_t>(c.position));
  }
  char byte = 0;
  uint32_t count = 0;
  ASSERT_EQ(file.Read(&byte, 1, &count), FileError::Ok);
  EXPECT_EQ(byte, '3');
}

TEST_F(MappedFileWrite, SetSizeShrinksAndGrowsInWriteMode) {
  const std::string path = folder / "resize.bin";
  const std::string content = PatternBytes(window + 500, 3);
  WriteBytes(path, content);
  {
    MappedFile file(path.c_str(), kWriteExisting);
    ASSERT_EQ(GetLastFileError(), FileError::Ok);
    ASSERT_EQ(file.Seek(0, 2, nullptr), FileError::Ok);
    // Shrinking below the position pulls the position back.
    ASSERT_EQ(file.SetSize(1000), FileError::Ok);
    uint32_t size = 0, position = 0;
    file.GetSize(&size);
    file.Seek(0, 1, &position);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(position, 1000u);
    EXPECT_EQ(SizeOnDisk(path), 2 * window) << "room for the write reach while open";
    // Growing keeps the bytes and lets writes go on past the old end.
    ASSERT_EQ(file.SetSize(2 * window + 10), FileError::Ok);
    ASSERT_EQ(file.Seek(0, 2, nullptr), FileError::Ok);
    ASSERT_EQ(file.Write("end", 3, nullptr), FileError::Ok);
    file.GetSize(&size);
    EXPECT_EQ(size, 2 * window + 13);
  }
  EXPECT_EQ(SizeOnDisk(path), 2 * window + 13);
  const std::string after = ReadWholeFile(path);
  EXPECT_TRUE(after.substr(0, 1000) == content.substr(0, 1000));
  EXPECT_EQ(after.substr(2 * window + 10), "end");
}

TEST_F(MappedFileWrite, SetSizeInReadModeIsRefusedAndLeavesOnlyClose) {
  const std::string path = folder / "readonly.bin";
  WriteBytes(path, std::string(5000, 'r'));
  MappedFile file(path.c_str(), kReadShared);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  EXPECT_NE(file.SetSize(100), FileError::Ok) << "system error " << GetLastSystemError();
  uint32_t size = 0;
  file.GetSize(&size);
  EXPECT_EQ(size, 5000u) << "a refused size does not become the logical size";
  file.Close();
  file.Close();
  EXPECT_EQ(SizeOnDisk(path), 5000u);

  // With GENERIC_ALL a read-mode object may resize, and maps the new length.
  MappedFile all(path.c_str(), kReadAll);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  ASSERT_EQ(all.SetSize(100), FileError::Ok);
  ASSERT_EQ(all.Seek(0, 2, nullptr), FileError::Ok);
  EXPECT_TRUE(all.IsAtEnd());
  all.Close();
  EXPECT_EQ(SizeOnDisk(path), 100u);
}

TEST_F(MappedFileWrite, WriteOnAReadModeObjectFaultsIntoDeviceError) {
  const std::string path = folder / "ro.bin";
  WriteBytes(path, "unchanged");
  MappedFile file(path.c_str(), kReadShared);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  uint32_t count = 55;
  EXPECT_EQ(file.Write("XXXX", 4, &count), FileError::DeviceError);
  EXPECT_EQ(GetLastFileError(), FileError::DeviceError);
  EXPECT_EQ(count, 55u);
  char got[9];
  ASSERT_EQ(file.Seek(0, 0, nullptr), FileError::Ok);
  ASSERT_EQ(file.Read(got, 9, &count), FileError::Ok);
  EXPECT_EQ(std::string(got, 9), "unchanged");
}

// A write may start anywhere up to one window past the logical size, also
// in a window that starts past it; the gap reads as zeros. Each case starts
// from a file of `initial` bytes and then, step by step, seeks `gap` bytes
// past the end and writes `length` bytes.
TEST_F(MappedFileWrite, WritesWithinOneWindowPastTheEndLandExactly) {
  struct Step {
    uint32_t gap;
    uint32_t length;
  };
  const uint32_t w = window;
  const struct {
    const char* name;
    uint32_t initial;
    std::vector<Step> steps;
  } cases[] = {
      {"one byte ten past a nearly full window", 0, {{0, w - 5}, {10, 1}}},
      {"the last start inside the reach", 0, {{0, w - 5}, {w - 1, 1}}},
      {"the last start from a window-aligned size", 0, {{0, w}, {w - 1, 3}}},
      {"an existing file, then past its end", w - 5, {{10, 1}, {w - 1, w + 9}}},
      {"appends of several sizes over several borders", 0,
       {{0, 1}, {0, w - 2}, {0, 3}, {0, w + 17}, {0, 4093}, {0, 2 * w - 1}, {0, 65537}}},
      {"gaps and appends over several borders", 7,
       {{w / 2, w}, {w - 1, 7}, {3, 2 * w + 1}, {1, 1}, {w - 2, w - 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / "reach.bin";
    std::string expected = PatternBytes(c.initial, 4);
    WriteBytes(path, expected);
    {
      MappedFile file(path.c_str(), kWriteExisting);
      ASSERT_EQ(GetLastFileError(), FileError::Ok);
      for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        const std::string bytes = PatternBytes(step.length, static_cast<int>(i) + 10);
        ASSERT_EQ(file.Seek(static_cast<int32_t>(step.gap), 2, nullptr), FileError::Ok);
        uint32_t count = 0;
        ASSERT_EQ(file.Write(bytes.data(), step.length, &count), FileError::Ok)
            << "step " << i << ", system error " << GetLastSystemError();
        ASSERT_EQ(count, step.length);
        expected += std::string(step.gap, '\0') + bytes;
        uint32_t size = 0;
        file.GetSize(&size);
        ASSERT_EQ(size, expected.size()) << "step " << i;
      }
      file.Close();
      ASSERT_EQ(GetLastFileError(), FileError::Ok);
    }
    EXPECT_EQ(SizeOnDisk(path), expected.size());
    EXPECT_TRUE(ReadWholeFile(path) == expected);
  }
}

// A write that starts further than one window past the end fails with the
// layer's out-of-range code before any byte is written, also where the
// mapping would reach; the object can still be closed, and the file is as it
// was.
TEST_F(MappedFileWrite, WriteBeyondTheReachFailsAndWritesNothing) {
  const uint32_t fromEnd[] = {window, window + 1, 3 * window};
  for (const uint32_t gap : fromEnd) {
    SCOPED_TRACE(gap);
    const std::string path = folder / "far.bin";
    const std::string content = PatternBytes(1000, 9);
    WriteBytes(path, content);
    MappedFile file(path.c_str(), kWriteExisting);
    ASSERT_EQ(GetLastFileError(), FileError::Ok);
    ASSERT_EQ(file.Seek(static_cast<int32_t>(gap), 2, nullptr), FileError::Ok);
    uint32_t count = 55;
    EXPECT_EQ(file.Write("far", 3, &count), FileError::BadPosition);
    EXPECT_EQ(GetLastFileError(), FileError::BadPosition);
    EXPECT_EQ(count, 55u);
    uint32_t size = 0;
    file.GetSize(&size);
    EXPECT_EQ(size, 1000u);
    file.Close();
    file.Close();
    EXPECT_EQ(SizeOnDisk(path), 1000u);
    EXPECT_TRUE(ReadWholeFile(path) == content);
  }
}

TEST_F(MappedFileWrite, ObjectsThatAreNotOpenRefuseToWrite) {
  MappedFile failed((folder / "no-dir\\x.bin").c_str(), kWriteNew);
  ASSERT_NE(GetLastFileError(), FileError::Ok);
  EXPECT_NE(failed.Write("x", 1, nullptr), FileError::Ok);
  EXPECT_NE(failed.SetSize(10), FileError::Ok);
  MappedFile closed((folder / "closed.bin").c_str(), kWriteNew);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  closed.Close();
  EXPECT_NE(closed.Write("x", 1, nullptr), FileError::Ok);
  EXPECT_EQ(SizeOnDisk(folder / "closed.bin"), 0u);
}

TEST_F(MappedFileWrite, TemporaryFileIsGoneAfterClose) {
  const std::string path = folder / "temp.bin";
  MappedFile file(path.c_str(), kWriteNew | kOpenTemporary);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  ASSERT_EQ(file.Write("scratch", 7, nullptr), FileError::Ok);
  EXPECT_TRUE(PathExists(path));
  file.Close();
  EXPECT_FALSE(PathExists(path));
}

TEST_F(MappedFileWrite, SetTimesStampsTheFileAndLeavesTheLastError) {
  const std::string path = folder / "times.bin";
  MappedFile file(path.c_str(), kWriteNew);
  ASSERT_EQ(GetLastFileError(), FileError::Ok);
  ASSERT_EQ(file.Write("t", 1, nullptr), FileError::Ok);
  const SYSTEMTIME stamp = {2019, 12, 2, 31, 23, 59, 58, 0};
  FILETIME lastWrite;
  ASSERT_TRUE(SystemTimeToFileTime(&stamp, &lastWrite));
  SetLastFileError(FileError::DiskFull);
  EXPECT_EQ(file.SetTimes(nullptr, nullptr, &lastWrite), 1);
  EXPECT_EQ(GetLastFileError(), FileError::DiskFull);
  file.Close();
  FileInfo info{};
  ASSERT_EQ(QueryFileInfo(Widen(path).c_str(), &info), FileError::Ok);
  EXPECT_EQ(info.year, 2019u);
  EXPECT_EQ(info.day, 31u);
  EXPECT_EQ(info.second, 58u);
  EXPECT_EQ(file.SetTimes(nullptr, nullptr, &lastWrite), 0) << "closed: the platform refuses";
}

}  // namespace

namespace {

// A pipe opens like a file, but its size cannot be asked: the open is refused
// with the size query's own reason, not taken for a file of 4 GiB less one
// byte that the failed mapping's clean-up would then extend it to.
TEST(MappedFileSizeQuery, AFailedQueryRefusesTheOpen) {
  const char* const name = "\\\\.\\pipe\\quarmel_size_query";
  // The server end has to exist before the open below can find the name, and it stays open until
  // the client object is gone.
  HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  {
    // GENERIC_WRITE makes this a write-mode object, the mode whose closing sets the file's length.
    // The destructor at the end of the scope runs on the refused object too.
    MappedFile file(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(GetLastFileError(), FileError::Other);
    EXPECT_EQ(GetLastSystemError(), static_cast<uint32_t>(ERROR_INVALID_FUNCTION));
  }
  CloseHandle(pipe);
}

}  // namespace
