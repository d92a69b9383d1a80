// The path functions under a double-byte ANSI code page (932), where the
// character 0x95 0x5C has a trail byte equal to a backslash.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "exact_ansi.h"
#include "file_error.h"
#include "path_checks.h"
#include "path_toolkit.h"
#include "test_files.h"

namespace {

// One double-byte character whose trail byte is 0x5C.
#define DB "\x95\x5C"

TEST(DoubleByteCodePage, IsActive) { ASSERT_EQ(GetACP(), 932u) << "the test environment must select code page 932"; }

struct PathCase {
  const char* path;
  const char* expected;
};

void Check(int (*function)(const char*, char*, size_t), const char* name, const PathCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    char out[260];
    ASSERT_EQ(function(cases[i].path, out, sizeof out), FileError::Ok) << name << " case " << i;
    EXPECT_STREQ(out, cases[i].expected) << name << " case " << i;
  }
}

TEST(DoubleByteCodePage, TrailByteIsNeverASeparator) {
  if (GetACP() != 932) GTEST_SKIP();
  const PathCase names[] = {
      {"C:\\dir\\" DB ".txt", DB ".txt"},
      {"C:\\dir\\a" DB, "a" DB},
      {"C:\\" DB "\\f.txt", "f.txt"},
  };
  Check(GetNameAndExt, "GetNameAndExt", names, 3);
  const PathCase bases[] = {
      {"C:\\dir\\" DB ".txt", DB},
      {"C:\\dir\\a" DB, "a" DB},
      {DB, DB},
  };
  Check(GetBaseName, "GetBaseName", bases, 3);
  const PathCase dirs[] = {
      {"C:\\" DB "\\f.txt", "C:\\" DB},
      {"C:\\dir" DB "f.txt", "C:\\"},
      {"C:\\a" DB "\\", "C:\\a" DB},
  };
  Check(GetDriveAndDir, "GetDriveAndDir", dirs, 3);
  const PathCase roots[] = {
      {"\\\\srv" DB "\\share\\dir\\f", "\\\\srv" DB "\\share\\"},
      {"\\\\srv\\sh" DB "\\dir\\f", "\\\\srv\\sh" DB "\\"},
  };
  Check(GetRootPath, "GetRootPath", roots, 2);
  // FindExtension scans backwards through characters, not bytes.
  const char* text = "d" DB ".e";
  EXPECT_EQ(FindExtension(text, false), text + 3);
  const char* afterSeparatorLike = "a.b" DB;
  EXPECT_EQ(FindExtension(afterSeparatorLike, false), afterSeparatorLike + 1)
      << "the trail byte 0x5C must not end the search";
}

TEST(DoubleByteCodePage, TrimKeepsDoubleByteCharacters) {
  if (GetACP() != 932) GTEST_SKIP();
  std::unique_ptr<char[]> copy = DupTrimmed("  " DB " " DB "  ");
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy.get(), DB " " DB);
  // A lead byte at the very end stands alone and is not read past.
  copy = DupTrimmed("a\x95");
  EXPECT_STREQ(copy.get(), "a\x95");
}

TEST(DoubleByteCodePage, FileWithDoubleByteNameIsFoundInBothFamilies) {
  if (GetACP() != 932) GTEST_SKIP();
  ScratchFolder folder;
  const std::string path = folder / (DB ".txt");
  WriteBytes(path, "x");
  EXPECT_EQ(FileExists(Widen(path).c_str()), FileError::Ok);
}

// The exact conversion keeps double-byte characters, the one whose trail
// byte is a backslash and fullwidth letters (which code page 932 holds)
// included, and still refuses what 932 lacks.
TEST(DoubleByteCodePage, ExactConversionKeepsDoubleByteCharacters) {
  if (GetACP() != 932) GTEST_SKIP();
  const struct {
    const wchar_t* wide;
    std::string ansi;  // "" refused
  } cases[] = {
      {L"C:\\\x8868\\f.txt", "C:\\" DB "\\f.txt"},
      {L"\xFF21\xFF22", "\x82\x60\x82\x61"},
      {L"caf\x00E9", ""},
      {L"\x0141" L"bases", ""},
  };
  for (const auto& c : cases) {
    char out[64];
    const int written = WideToExactAnsi(c.wide, -1, out, sizeof out);
    EXPECT_EQ(written > 0 ? std::string(out, written - 1) : std::string(), c.ansi) << "case " << (&c - cases);
  }
  // An odd byte first, so that the pieces the text goes back in meet
  // characters at every offset: none is cut in two.
  std::wstring wide = L"a";
  std::string ansi = "a";
  for (int i = 0; i < 700; ++i) {
    wide += L"\x8868";
    ansi += DB;
  }
  std::string out(ansi.size() + 1, '\0');
  EXPECT_EQ(WideToExactAnsi(wide.c_str(), -1, &out[0], static_cast<int>(out.size())), static_cast<int>(out.size()));
  EXPECT_EQ(out.substr(0, ansi.size()), ansi);
}

}  // namespace
