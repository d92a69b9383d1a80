#include "locked_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "file_error.h"
#include "windows_family.h"
#include "mapped_bytes.h"
#include "test_files.h"

namespace {

constexpr DWORD kSharingViolation = ERROR_SHARING_VIOLATION;

// Wine's GetProcessHandleCount answers 0, so leaks are measured in two other
// ways. The handle table hands out its lowest free slot, so one handle kept
// open moves the value of the next new handle; and a view kept mapped shows
// as mapped memory (MappedBytes).
uintptr_t NextHandleValue() {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(event);
  return reinterpret_cast<uintptr_t>(event);
}


class LockedFileTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

// While the lock holds the file, a second process may read it but not write,
// delete or rename it; after the unlock it may do all of that. The lock maps
// nothing: it costs no address space, and answers its name and size.
TEST_F(LockedFileTest, KeepsOtherProcessesToReading) {
  const std::string path = folder / "base.dat";
  WriteBytes(path, "locked content");
  const std::wstring wide = Widen(path);
  const std::wstring quoted = L"\"" + wide + L"\"";
  const std::wstring renamed = L"\"" + folder / L"renamed.dat" + L"\"";

  const size_t mappedBefore = MappedBytes();
  std::unique_ptr<LockedFile> lock;
  ASSERT_EQ(LockBaseFile(wide, lock), FileError::Ok);
  ASSERT_TRUE(lock);
  EXPECT_EQ(MappedBytes(), mappedBefore);
  EXPECT_STREQ(lock->name, path.c_str());
  EXPECT_EQ(lock->size, 14u);
  EXPECT_EQ(RunProbe(L"open r rw " + quoted), 0u);
  EXPECT_EQ(RunProbe(L"open w rwd " + quoted), kSharingViolation);
  EXPECT_EQ(RunProbe(L"open rw rwd " + quoted), kSharingViolation);
  EXPECT_NE(RunProbe(L"delete " + quoted), 0u);
  EXPECT_NE(RunProbe(L"rename " + quoted + L" " + renamed), 0u);
  EXPECT_TRUE(PathExists(path));

  UnlockBaseFile(lock);
  EXPECT_FALSE(lock);
  EXPECT_EQ(RunProbe(L"open w rwd " + quoted), 0u);
  EXPECT_EQ(RunProbe(L"rename " + quoted + L" " + renamed), 0u);
  EXPECT_EQ(RunProbe(L"rename " + renamed + L" " + quoted), 0u);
  EXPECT_EQ(RunProbe(L"delete " + quoted), 0u);
  EXPECT_FALSE(PathExists(path));
}

TEST_F(LockedFileTest, FailuresAndTheirClassification) {
  WriteBytes(folder / "empty.dat", "");
  WriteBytes(folder / "held.dat", "held");
  HeldByProbe writer(L"w", L"rw", folder / L"held.dat");
  ASSERT_TRUE(writer.holding());

  const struct {
    std::wstring path;
    int reason;  // what the lock gives
    bool found;  // whether the classification finds the path
  } cases[] = {
      {folder / L"missing.dat", FileError::NotFound, false},
      {folder / L"no-dir\\missing.dat", FileError::BadName, false},
      {folder / L"empty.dat", FileError::EndOfFile, true},
      {folder / L"held.dat", FileError::Locked, true},
      {L"", FileError::BadName, false},
  };
  for (const auto& c : cases) {
    std::unique_ptr<LockedFile> lock(new LockedFile());  // replaced by the call
    EXPECT_EQ(LockBaseFile(c.path, lock), c.reason);
    EXPECT_FALSE(lock) << "the out reference is emptied on failure";
    EXPECT_EQ(GetLastFileError(), FileError::Ok) << "the reason is the result alone";
    EXPECT_EQ(ClassifyLockFailure(c.path) == FileError::Ok, c.found);
  }
  EXPECT_EQ(writer.Release(), 0u);
}

TEST_F(LockedFileTest, DeviceNameIsRefusedWithoutAPlatformOpen) {
  MapSystemError(87);  // a sentinel that any failed platform open would replace
  std::unique_ptr<LockedFile> lock;
  EXPECT_EQ(LockBaseFile(folder / L"LPT1.dat", lock), FileError::BadName);
  EXPECT_EQ(GetLastSystemError(), 87u);
  EXPECT_FALSE(lock);
}

// A folder or name that code page 1252 cannot carry is never locked, neither
// as the look-alike a plain conversion fits it to (a file an attacker may
// have placed) nor at all; the directory search then reports what each
// family can find: the wide path on the NT family, nothing on the older one.
TEST_F(LockedFileTest, PathsTheAnsiCodePageCannotCarry) {
  ASSERT_EQ(GetACP(), 1252u) << "the look-alikes are those of code page 1252";
  const struct {
    std::wstring folder;  // "" or a folder of the path, made wide
    std::wstring path;
    std::string lookAlike;  // what a fitting conversion opens; "" none
  } cases[] = {
      {L"\x0141" L"bases", L"\x0141" L"bases\\base.dat", "Lbases\\base.dat"},
      {L"\x0100" L"bases", L"\x0100" L"bases\\base.dat", "Abases\\base.dat"},
      {L"", L"\xFF21\xFF22.dat", "AB.dat"},
      {L"sub\\\xFF0E\xFF0E", L"sub\\\xFF0E\xFF0E\\base.dat", "base.dat"},
      {L"", L"\x4E00.dat", ""},
  };
  CreateDirectoryA((folder / "sub").c_str(), nullptr);
  CreateDirectoryA((folder / "Lbases").c_str(), nullptr);
  CreateDirectoryA((folder / "Abases").c_str(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lookAlike.empty() ? "no look-alike" : c.lookAlike);
    if (!c.lookAlike.empty()) WriteBytes(folder / c.lookAlike, "the attacker's file");
    const std::wstring path = folder / c.path;
    std::unique_ptr<LockedFile> lock;
    EXPECT_EQ(LockBaseFile(path, lock), FileError::BadName);
    EXPECT_NE(ClassifyLockFailure(path), FileError::Ok);

    // The file itself, made by its wide name.
    if (!c.folder.empty()) {
      ASSERT_TRUE(CreateDirectoryW((folder / c.folder).c_str(), nullptr));
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written;
    WriteFile(file, "x", 1, &written, nullptr);
    CloseHandle(file);
    EXPECT_EQ(LockBaseFile(path, lock), FileError::BadName);
    EXPECT_FALSE(lock);
    EXPECT_EQ(ClassifyLockFailure(path) == FileError::Ok, IsNtFamily);
    // The folder's ANSI clean-up cannot name these.
    DeleteFileW(path.c_str());
    if (!c.folder.empty()) RemoveDirectoryW((folder / c.folder).c_str());
  }
}

TEST_F(LockedFileTest, ReadLockedFileStreamsInChunks) {
  const struct {
    size_t fileSize;
    std::vector<int> results;
  } cases[] = {
      {10, {10, 0}},
      {4096, {4096, 0}},
      {4097, {4096, 1, 0}},
  };
  for (const auto& c : cases) {
    const std::string path = folder / ("stream" + std::to_string(c.fileSize) + ".dat");
    const std::string content = PatternBytes(c.fileSize);
    WriteBytes(path, content);
    std::unique_ptr<LockedFile> lock;
    ASSERT_EQ(LockBaseFile(Widen(path), lock), FileError::Ok);
    std::string got;
    for (int expected : c.results) {
      std::string buffer(4096, '\0');
      const int result = ReadLockedFile(lock.get(), &buffer[0], 4096);
      EXPECT_EQ(result, expected) << c.fileSize;
      if (result > 0) got.append(buffer, 0, result);
    }
    EXPECT_TRUE(got == content) << c.fileSize;
    UnlockBaseFile(lock);
  }
}

TEST_F(LockedFileTest, ReadFailureGivesMinusOne) {
  const std::string path = folder / "guarded.dat";
  WriteBytes(path, "0123456789");
  std::unique_ptr<LockedFile> lock;
  ASSERT_EQ(LockBaseFile(Widen(path), lock), FileError::Ok);
  void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(ReadLockedFile(lock.get(), page, 10), -1);
  VirtualFree(page, 0, MEM_RELEASE);
  char buffer[10];
  EXPECT_EQ(ReadLockedFile(lock.get(), buffer, 10), 10) << "the object stays usable";
  UnlockBaseFile(lock);
}

TEST(UnlockBaseFile, EmptyIsFine) {
  std::unique_ptr<LockedFile> none;
  UnlockBaseFile(none);
  EXPECT_FALSE(none);
}

// Every handle, mapping and view is released: many lock and unlock cycles,
// successful and failed, leave the handle table and the address space as
// they were.
TEST_F(LockedFileTest, RepeatedLockingLeaksNothing) {
  const std::string path = folder / "cycle.dat";
  WriteBytes(path, PatternBytes(300000));
  WriteBytes(folder / "empty.dat", "");
  const std::wstring wide = Widen(path);
  const uintptr_t handleBefore = NextHandleValue();
  const size_t mappedBefore = MappedBytes();
  for (int i = 0; i < 300; ++i) {
    std::unique_ptr<LockedFile> lock;
    ASSERT_EQ(LockBaseFile(wide, lock), FileError::Ok);
    char buffer[4096];
    while (ReadLockedFile(lock.get(), buffer, sizeof buffer) > 0) {
    }
    UnlockBaseFile(lock);
    ASSERT_EQ(LockBaseFile(folder / L"empty.dat", lock), FileError::EndOfFile);
    // Destroying an open object without unlocking must release it too.
    std::unique_ptr<LockedFile> dropped;
    ASSERT_EQ(LockBaseFile(wide, dropped), FileError::Ok);
  }
  EXPECT_EQ(NextHandleValue(), handleBefore);
  EXPECT_EQ(MappedBytes(), mappedBefore);

  // The handle measure sees a single leak; a lock maps nothing at all.
  HANDLE kept = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_NE(NextHandleValue(), handleBefore);
  CloseHandle(kept);
  std::unique_ptr<LockedFile> open;
  ASSERT_EQ(LockBaseFile(wide, open), FileError::Ok);
  EXPECT_EQ(MappedBytes(), mappedBefore);
  UnlockBaseFile(open);
}

}  // namespace
