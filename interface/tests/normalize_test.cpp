// Path normalisation of joined bases paths.
#include <gtest/gtest.h>

#include "path_normalize.h"

namespace {

TEST(NormalizePathTest, Table) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  const Case cases[] = {
      {L"", L""},
      {L"C:\\bases\\file.dat", L"C:\\bases\\file.dat"},
      {L"C:\\bases\\\\file.dat", L"C:\\bases\\file.dat"},          // folder\ + \name
      {L"C:\\bases\\\\\\\\file.dat", L"C:\\bases\\file.dat"},      // a longer run
      {L"C:/bases/sub/file.dat", L"C:\\bases/sub/file.dat"},        // only the first slash
      {L"C:\\bases\\sub//file.dat", L"C:\\bases\\sub\\/file.dat"},  // second slash stays
      {L"C:\\b//c", L"C:\\b\\/c"},
      {L"\\\\server\\share\\\\f", L"\\\\server\\share\\f"},        // UNC start kept
      {L"\\\\\\server\\f", L"\\\\server\\f"},                     // three become two
      {L"\\\\\\\\\\x", L"\\\\x"},
      {L"\\", L"\\"},
      {L"\\\\", L"\\\\"},
      {L"\\\\\\", L"\\\\"},
      {L"C:\\bases/\\file", L"C:\\bases\\file"},                  // first slash meets a backslash
      {L"/\\server\\f", L"\\\\server\\f"},                         // leading pair left alone
      {L"a/b", L"a\\b"},
  };
  for (const Case& c : cases) {
    std::wstring path = c.in;
    NormalizePath(path);
    EXPECT_EQ(path, c.out) << "input length " << std::wstring(c.in).size();
  }
}

TEST(ApplyReplacementsTest, FirstOccurrenceOfEachKeyInKeyOrder) {
  std::wstring text = L"abcabc";
  // "a" runs before "b": the second sees what the first left.
  ApplyReplacements(text, {{L"a", L"bb"}, {L"b", L"X"}});
  EXPECT_EQ(text, L"Xbbcabc");
  std::wstring unchanged = L"xyz";
  ApplyReplacements(unchanged, {{L"q", L"r"}});
  EXPECT_EQ(unchanged, L"xyz");
}

}  // namespace
