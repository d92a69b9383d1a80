// The exact ANSI path a base is opened by: joined once from the folder's
// form and an ASCII name's bytes, it must be what converting the base's
// whole wide path gives, and nothing where that path goes the long way.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bases_check.h"
#include "exact_ansi.h"

namespace {

TEST(ListedBaseTest, TheJoinedAnsiPathIsTheWholePathsExactForm) {
  ASSERT_EQ(GetACP(), 1252u) << "the folders' letters are chosen for code page 1252";
  struct Case {
    std::wstring folder;
    std::string name;
    bool joined;           // the path is known without converting it
    std::wstring hostName;  // as the path ends
  };
  // One record takes every case in turn, as a ring slot does, so a form
  // left from the case before would show.
  const Case cases[] = {
      {L"C:\\bases\\", "Main.DAT", true, L"main.dat"},
      // A name outside ASCII converts whole.
      {L"C:\\bases\\", "\xC9t\xE9.dat", false, L"\u00c9t\u00e9.dat"},
      // A folder letter the code page holds, then one it does not: no form.
      {L"C:\\b\u00e4ses\\", "sub\\\\..\\x.dat", true, L"sub\\..\\x.dat"},
      {L"C:\\\u0141\\", "main.dat", false, L"main.dat"},
      {L"\\\\server\\share\\b\u00e4ses\\", "a/b.dat", true, L"a\\b.dat"},
  };
  ListedBase base{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckFolder folder = CheckFolderOf(c.folder);
    const BasesEntry entry{7, c.name, "text", 10};
    FormListedBase(folder, entry, base);
    EXPECT_EQ(base.fullPath, folder.wide + c.hostName);
    std::unique_ptr<char[]> whole;
    const ExactAnsi converted = ExactAnsiPath(base.fullPath.c_str(), whole);
    if (c.joined) {
      ASSERT_EQ(converted, ExactAnsi::kOk);
      EXPECT_EQ(base.exactAnsiPath, std::string(whole.get()));
    } else {
      EXPECT_EQ(base.exactAnsiPath, "");
    }
    EXPECT_EQ(base.entryNumber, 7);
  }
}

}  // namespace
