#include "path_checks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file_error.h"
#include "path_toolkit.h"
#include "windows_family.h"
#include "test_files.h"

namespace {

TEST(DupTrimmed, TrimsOnlyOuterBlanks) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\tx ", "\tx"}, {"x\t", "x\t"}, {"abc", "abc"}, {" a", "a"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<char[]> copy = DupTrimmed(c.input);
    ASSERT_TRUE(copy) << c.input;
    EXPECT_STREQ(copy.get(), c.expected) << "'" << c.input << "'";
  }
  EXPECT_FALSE(DupTrimmed(nullptr));
}

// The layer refuses every name the index may not list as a device: the
// table of base_names.h, CON, NUL, COM5 and the console names included.
TEST(IsDeviceName, MatchesTheReservedNamesIgnoringCase) {
  const char* devices[] = {"PRN",  "prn",  "Prn",  "LPT1", "lpt2", "LPT3", "LPT4", "LPT5",
                           "LPT6", "LPT7", "LPT8", "LPT9", "COM1", "com2", "COM3", "COM4",
                           "AUX",  "aux",  "CON",  "NUL",  "LPT0", "COM5", "PRN.txt", "CONIN$"};
  for (const char* name : devices) EXPECT_TRUE(IsDeviceName(name)) << name;
  const char* others[] = {"PRN1", "", "LPT", " PRN", "console", nullptr};
  for (const char* name : others) EXPECT_FALSE(IsDeviceName(name)) << (name ? name : "(null)");
}

struct PathCase {
  const char* path;
  int result;
  const char* expected;  // checked when result is 0
};

using PathFunction = int (*)(const char*, char*, size_t);

void CheckPathCases(PathFunction function, const char* functionName, const PathCase* cases, size_t count,
                    size_t capacity = 260) {
  for (size_t i = 0; i < count; ++i) {
    char out[300];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(function(cases[i].path, out, capacity), cases[i].result) << functionName << "(" << cases[i].path << ")";
    if (cases[i].result == 0) {
      EXPECT_STREQ(out, cases[i].expected) << functionName << "(" << cases[i].path << ")";
    }
  }
}

TEST(PathParts, NameAndExtension) {
  const PathCase cases[] = {
      {"C:\\dir\\name.ext", 0, "name.ext"}, {"dir/sub/a.b.c", 0, "a.b.c"}, {"C:name", 0, "name"},
      {"C:\\dir\\", 0, ""},                {"\\\\srv\\share\\f.x", 0, "f.x"}, {".profile", 0, ".profile"},
  };
  CheckPathCases(GetNameAndExt, "GetNameAndExt", cases, sizeof cases / sizeof cases[0]);
}

TEST(PathParts, BaseName) {
  const PathCase cases[] = {
      {"C:\\dir\\name.ext", 0, "name"},  {"archive.tar.gz", 0, "archive.tar"}, {".profile", 0, ".profile"},
      {"C:\\dir\\", 0, ""},             {"C:\\d.x\\noext", 0, "noext"},       {"a/b\\LPT1.dat", 0, "LPT1"},
      {"C:\\dir\\name.", 0, "name"},
  };
  CheckPathCases(GetBaseName, "GetBaseName", cases, sizeof cases / sizeof cases[0]);
}

TEST(PathParts, DriveAndDirectory) {
  const PathCase cases[] = {
      {"C:\\dir\\sub\\f.txt", 0, "C:\\dir\\sub"}, {"C:\\f.txt", 0, "C:\\"},  {"\\f.txt", 0, "\\"},
      {"f.txt", 0, ""},                           {"C:f.txt", 0, "C:"},      {"a/b/f", 0, "a/b/"},
      {"\\\\srv\\share\\f", 0, "\\\\srv\\share"},
  };
  CheckPathCases(GetDriveAndDir, "GetDriveAndDir", cases, sizeof cases / sizeof cases[0]);
}

TEST(PathParts, RootPath) {
  const PathCase cases[] = {
      {"C:\\dir\\sub\\f.txt", 0, "C:\\"},
      {"d:f.txt", 0, "d:\\"},
      {"\\\\srv\\share\\dir\\f.txt", 0, "\\\\srv\\share\\"},
      {"\\\\srv\\share\\f.txt", 0, "\\\\srv\\share\\"},
      {"\\\\srv\\f.txt", 0, "\\\\srv"},
      {"\\dir\\f.txt", 0, "\\dir"},  // no server end: left as it is
      {"ab\\cd\\f.txt", 0, "ab\\"},
      {"f.txt", 0, "\\"},
  };
  CheckPathCases(GetRootPath, "GetRootPath", cases, sizeof cases / sizeof cases[0]);
}

TEST(PathParts, NullArgumentsAndSmallCapacities) {
  char out[8];
  for (PathFunction function : {GetNameAndExt, GetBaseName, GetDriveAndDir, GetRootPath}) {
    EXPECT_EQ(function(nullptr, out, sizeof out), FileError::BadName);
    EXPECT_EQ(function("C:\\a\\b.c", nullptr, sizeof out), FileError::BadName);
  }
  // The result and its terminator must fit: "name.ext" needs 9 bytes.
  EXPECT_EQ(GetNameAndExt("C:\\name.ext", out, 8), FileError::NoMemory);
  EXPECT_EQ(GetNameAndExt("C:\\name.ex", out, 8), FileError::Ok);
  EXPECT_EQ(GetBaseName("C:\\12345678.x", out, 8), FileError::NoMemory);
  EXPECT_EQ(GetDriveAndDir("C:\\123456\\f", out, 8), FileError::NoMemory);
  EXPECT_EQ(GetRootPath("C:\\f", out, 3), FileError::NoMemory);
  EXPECT_EQ(GetRootPath("C:\\f", out, 4), FileError::Ok);
}

TEST(PathParts, OverlongComponentsAreRefusedNotShortened) {
  char out[600];
  const std::string longName(255, 'n');
  EXPECT_EQ(GetNameAndExt(("C:\\" + longName).c_str(), out, sizeof out), FileError::Ok);
  EXPECT_EQ(GetNameAndExt(("C:\\" + longName + "n").c_str(), out, sizeof out), FileError::NoMemory);
  // Name and extension together reach 256 bytes.
  EXPECT_EQ(GetBaseName(("C:\\" + std::string(252, 'n') + ".txt").c_str(), out, sizeof out), FileError::NoMemory);
  EXPECT_EQ(GetBaseName(("C:\\" + std::string(251, 'n') + ".txt").c_str(), out, sizeof out), FileError::Ok);
  EXPECT_EQ(GetDriveAndDir(("C:\\" + std::string(300, 'd') + "\\f").c_str(), out, sizeof out), FileError::NoMemory);
}

TEST(FindExtension, LastDotOfTheFinalComponent) {
  const struct {
    const char* text;
    int dotIndex;  // -1: none
  } cases[] = {
      {"a.b", 1}, {"a.b.c", 3}, {".abc", -1}, {"dir.x\\file", -1}, {"dir.x/file", -1},
      {"d\\f.e", 3}, {"", -1}, {"abc.", 3},
  };
  for (const auto& c : cases) {
    const char* dot = FindExtension(c.text, false);
    const char* after = FindExtension(c.text, true);
    if (c.dotIndex < 0) {
      EXPECT_EQ(dot, nullptr) << c.text;
      EXPECT_EQ(after, nullptr) << c.text;
    } else {
      EXPECT_EQ(dot, c.text + c.dotIndex) << c.text;
      EXPECT_EQ(after, c.text + c.dotIndex + 1) << c.text;
    }
  }
  EXPECT_EQ(FindExtension(nullptr, false), nullptr);
}

class FileQueries : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

TEST_F(FileQueries, SizeAndUtcWriteTimeOfAFile) {
  const std::string path = folder / "info.bin";
  WriteBytes(path, std::string(1234, 'x'));
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const SYSTEMTIME stamp = {2021, 3, 2, 9, 13, 45, 7, 250};  // Tuesday 9 March 2021 13:45:07.250
  FILETIME lastWrite;
  ASSERT_TRUE(SystemTimeToFileTime(&stamp, &lastWrite));
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &lastWrite));
  CloseHandle(file);

  FileInfo info{};
  ASSERT_EQ(QueryFileInfo(Widen(path).c_str(), &info), FileError::Ok);
  EXPECT_EQ(info.size, 1234u);
  EXPECT_EQ(info.year, 2021u);
  EXPECT_EQ(info.month, 3u);
  EXPECT_EQ(info.day, 9u);
  EXPECT_EQ(info.dayOfWeek, 2u);
  EXPECT_EQ(info.hour, 13u);
  EXPECT_EQ(info.minute, 45u);
  EXPECT_EQ(info.second, 7u);

  uint32_t size = 0;
  EXPECT_EQ(QueryFileSize(Widen(path).c_str(), &size), FileError::Ok);
  EXPECT_EQ(size, 1234u);
  EXPECT_EQ(QueryFileSize(Widen(path).c_str(), nullptr), FileError::Ok);
}

TEST_F(FileQueries, OutcomesByPath) {
  WriteBytes(folder / "present.txt", "p");
  const struct {
    std::string path;
    int result;
  } cases[] = {
      {folder / "present.txt", FileError::Ok},
      {folder.path, FileError::Ok},  // a directory is found too
      {folder / "missing.txt", FileError::NotFound},
      {folder / "no-such-dir\\missing.txt", FileError::BadName},
      // Wildcards would let the search report some other file as found.
      {folder / "*.txt", FileError::BadName},
      {folder / "presen?.txt", FileError::BadName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(Widen(c.path).c_str()), c.result) << c.path;
    EXPECT_EQ(GetLastFileError(), c.result) << c.path;
    uint32_t size = 77;
    EXPECT_EQ(QueryFileSize(Widen(c.path).c_str(), &size), c.result) << c.path;
  }
  SetLastFileError(FileError::DiskFull);
  EXPECT_EQ(FileExists(nullptr), FileError::BadName);
  EXPECT_EQ(QueryFileInfo(nullptr, nullptr), FileError::BadName);
  EXPECT_EQ(QueryFileSize(nullptr, nullptr), FileError::BadName);
  EXPECT_EQ(GetLastFileError(), FileError::DiskFull) << "a null path leaves the last error alone";
  EXPECT_EQ(QueryFileInfo(Widen(folder / "missing.txt").c_str(), nullptr), FileError::Ok)
      << "no record asked for: nothing is searched";
}

// Names that code page 1252 cannot carry: only the wide search can find
// them, and the older family's search never finds the look-alike that a
// fitting conversion would give (or anything that the default character '?'
// would match as a wildcard).
TEST_F(FileQueries, NameOutsideTheAnsiCodePageIsSearchedByFamily) {
  ASSERT_EQ(GetACP(), 1252u) << "the look-alikes are those of code page 1252";
  const struct {
    const wchar_t* name;
    const char* lookAlike;
  } cases[] = {
      {L"\x4E00.txt", "x.txt"},
      {L"\x0141" L"bases", "Lbases"},
      {L"\x0100" L"bases", "Abases"},
      {L"\xFF21\xFF22.txt", "AB.txt"},
      {L"e\x0301.txt", "\xE9.txt"},  // composed, é is in 1252
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lookAlike);
    WriteBytes(folder / c.lookAlike, "the look-alike");
    const std::wstring path = folder / c.name;
    EXPECT_EQ(FileExists(path.c_str()), FileError::NotFound);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(FileExists(path.c_str()) == FileError::Ok, IsNtFamily);
    DeleteFileW(path.c_str());  // the folder's ANSI clean-up cannot name it
  }
}

}  // namespace
