#include "listed_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_code_page.h"

namespace {

// In the test code page 0x81 is a lead byte: "\x81\x5C" and "\x81\x41" are
// one character each, whose trail bytes are a backslash and a capital.
TEST(ListedPath, FromListedNameToHostNameKindAndComponents) {
  const struct Case {
    std::string listed;
    std::string hostName;
    ListedPathKind kind;
    std::vector<std::string> opened;  // for File
    std::string finalComponent;
  } cases[] = {
      {"Main.DAT", "main.dat", ListedPathKind::File, {"main.dat"}, "main.dat"},
      {"SUB/x/Other.dat", "sub\\x\\other.dat", ListedPathKind::File, {"sub", "x", "other.dat"}, "other.dat"},
      {"\\\\main.dat", "main.dat", ListedPathKind::File, {"main.dat"}, "main.dat"},
      {"sub\\\\/\\main.dat", "sub\\main.dat", ListedPathKind::File, {"sub", "main.dat"}, "main.dat"},
      {"main.dat. ", "main.dat.", ListedPathKind::File, {"main.dat"}, "main.dat."},
      {"sub. \\a.dat", "sub. \\a.dat", ListedPathKind::File, {"sub", "a.dat"}, "a.dat"},
      {"none\\..\\main.dat", "none\\..\\main.dat", ListedPathKind::File, {"main.dat"}, "main.dat"},
      {"..\\..\\x\\.\\y", "..\\..\\x\\.\\y", ListedPathKind::File, {"..", "..", "x", "y"}, "y"},
      {"a\\...\\b", "a\\...\\b", ListedPathKind::File, {"a", "b"}, "b"},
      {"\x81\x5C.dat", "\x81\x5C.dat", ListedPathKind::File, {"\x81\x5C.dat"}, "\x81\x5C.dat"},
      {"\x81\x5C\\\\a", "\x81\x5C\\a", ListedPathKind::File, {"\x81\x5C", "a"}, "a"},
      {"\x81\x5C" "B.DAT", "\x81\x5C" "b.dat", ListedPathKind::File, {"\x81\x5C" "b.dat"}, "\x81\x5C" "b.dat"},
      {"\x81\x41\x81\x2E", "\x81\x41\x81\x2E", ListedPathKind::File, {"\x81\x41\x81\x2E"}, "\x81\x41\x81\x2E"},
      {"\x81\x5C\x81\x3F", "\x81\x5C\x81\x3F", ListedPathKind::File, {"\x81\x5C\x81\x3F"}, "\x81\x5C\x81\x3F"},
      {"sub\\a.dat\\", "sub\\a.dat\\", ListedPathKind::NoFile, {}, ""},
      {"sub\\a.dat/ ", "sub\\a.dat\\", ListedPathKind::NoFile, {}, ""},
      {"\\/", "", ListedPathKind::NoFile, {}, ""},
      {"a?b.dat", "a?b.dat", ListedPathKind::NoFile, {}, "a?b.dat"},
      {"main.dat::$DATA", "main.dat::$data", ListedPathKind::NoFile, {}, "main.dat::$data"},
      {"a\tb", "a\tb", ListedPathKind::NoFile, {}, "a\tb"},
      {"CONIN$", "conin$", ListedPathKind::Device, {}, "conin$"},
      {"sub\\Nul .txt", "sub\\nul .txt", ListedPathKind::Device, {}, "nul .txt"},
      {"con\\a.dat", "con\\a.dat", ListedPathKind::File, {"con", "a.dat"}, "a.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    const std::string hostName = HostNameOf(c.listed, TestCodePage());
    EXPECT_EQ(hostName, c.hostName);
    EXPECT_EQ(ListedPathKindOf(hostName, TestCodePage()), c.kind);
    if (c.kind == ListedPathKind::File) {
      EXPECT_EQ(OpenedComponents(hostName, TestCodePage()), c.opened);
    }
    EXPECT_EQ(std::string(FinalComponentOf(hostName, TestCodePage())), c.finalComponent);
  }
}

}  // namespace
