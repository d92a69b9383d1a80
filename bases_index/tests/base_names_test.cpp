/*
 * Table tests for two name checks: one recognises device names in a single path component, the
 * other returns null for an acceptable listed name and a problem text otherwise. The second also
 * refuses device names in any component, as sub\con.dat shows.
 */
#include "base_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The stem ends at the first dot and loses trailing blanks, so "nul  .txt" counts as nul; a
// leading blank is kept, so " con" matches nothing.
TEST(IsReservedDeviceName, StemOfTheComponentAgainstTheTable) {
  const char* devices[] = {"con",   "CON",    "con.dat", "nul.tar.gz", "Aux",     "prn",
                           "com0",  "COM9",   "lpt1",    "LPT0.txt",   "conin$",  "CONOUT$.dat",
                           "clock$", "nul  .txt"};
  for (const char* name : devices) EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  const char* others[] = {"console", "com10", "lpt", "com", "xcon", "con_", "", ".con", "conin",
                          " con"};
  for (const char* name : others) EXPECT_FALSE(IsReservedDeviceName(name)) << name;
}

// components of 255 bytes, each fine alone
std::string LongPath(int components) {
  std::string path(255, 'a');
  for (int i = 1; i < components; ++i) path += "\\" + std::string(255, 'a');
  return path;
}

TEST(ListedNameProblem, OnlyNamesTheLibraryCanLockAndFind) {
  // The whole path has a limit too: LongPath(15) is 15 * 255 + 14 = 3839 bytes and passes,
  // LongPath(16) is 4095 and fails.
  const std::string fine[] = {"main.dat", "sub\\deep\\a-b_c.d~1", "x", LongPath(15)};
  for (const std::string& name : fine) EXPECT_EQ(ListedNameProblem(name), nullptr) << name;
  const std::string refused[] = {
      "",          " main.dat", "Main.dat",  "a,b",         "a;b",   "a/b",     "sub\\\\a",
      "sub\\",     "a.",        "a ",        "a\tb",        "a:b",   "a?b",     "caf\xE9",
      "conin$",    "sub\\con.dat", "conout$", std::string(256, 'a'), "sub\\" + std::string(256, 'a'),
      LongPath(16),
  };
  for (const std::string& name : refused) EXPECT_NE(ListedNameProblem(name), nullptr) << name;
}

}  // namespace
